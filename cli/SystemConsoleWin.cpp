// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/SystemConsole.h"

#include <windows.h>
#include <shellapi.h>

namespace cli {

QString SystemPathText(const QString& path) { return QString(path).replace(u'/', u'\\'); }

void PrepareProcess() {}

ClosedPipeAsError::ClosedPipeAsError() {}
ClosedPipeAsError::~ClosedPipeAsError() {}

bool ErrorIsProgressTerminal()
{
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!err || err == INVALID_HANDLE_VALUE || !::GetConsoleMode(err, &mode))
        return false;
    // Without virtual terminal processing the line's escapes would show as text.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
           || ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int ErrorColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace cli
