// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/ShellDrops.h"

namespace platform {

void AcceptShellDrops(QWidget*, std::function<void(ShellDrop&)>) {}

} // namespace platform
