// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/SystemConsole.h"

#include "platform/FileSystem.h"

#include <csignal>

namespace cli {

QString SystemPathText(const QString& path) { return path; }

void PrepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

bool ErrorIsProgressTerminal() { return platform::IsTerminal(platform::StandardError()); }

} // namespace cli
