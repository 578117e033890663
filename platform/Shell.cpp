// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Shell.h"

namespace platform {

namespace {
IShell* overrideShell = nullptr;
} // namespace

IShell& Shell() { return overrideShell ? *overrideShell : SystemShell(); }

IShell* SetShell(IShell* shell)
{
    IShell* previous = overrideShell;
    overrideShell = shell;
    return previous;
}

} // namespace platform
