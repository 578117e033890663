// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/SystemConsole.h"

#include "platform/FileSystem.h"

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

QString SystemPathText(const QString& path) { return path; }

// Ignoring SIGXFSZ makes a write past the file-size limit fail with EFBIG instead of ending the
// process.
void PrepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

ClosedPipeAsError::ClosedPipeAsError()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &saved_);
}

ClosedPipeAsError::~ClosedPipeAsError() { ::sigaction(SIGPIPE, &saved_, nullptr); }

bool ErrorIsProgressTerminal() { return platform::IsTerminal(platform::StandardError()); }

int ErrorColumns()
{
    struct winsize size {};
    // The ioctl fails when standard error is no terminal, which gives 0 columns.
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

} // namespace cli
