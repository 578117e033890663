// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/ShellDrops.h"

namespace platform {

// Taken by value as the interface declares it: the Windows side keeps it.
void AcceptShellDrops(QWidget*, std::function<void(ShellDrop&)>) {} // NOLINT(performance-unnecessary-value-param)

} // namespace platform
