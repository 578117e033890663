// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Exceptions.h"

#include <cstring>

namespace platform {

QString SystemErrorText(int errorCode) { return QString::fromLocal8Bit(std::strerror(errorCode)); }

} // namespace platform
