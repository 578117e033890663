// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// What parcelon-cli takes from the system before any command runs.
#include <QStringList>
#include <csignal>

namespace cli {

// A path typed on the command line, with the system's own delimiter: on
// Windows a "/" typed becomes "\", so that messages and names show the
// path as the system writes it. Unchanged elsewhere.
QString SystemPathText(const QString& path);

// Settings of the process for the whole run: a write beyond a file-size limit
// fails as an error instead of ending the process.
void PrepareProcess();

// While a command writes its data to standard output: a write to a pipe
// whose reader has closed it fails (EPIPE) instead of ending the process, so
// that the command says so once and ends as it should. Nothing on Windows,
// where such a write always fails.
class ClosedPipeAsError {
public:
    ClosedPipeAsError();
    ~ClosedPipeAsError();
    ClosedPipeAsError(const ClosedPipeAsError&) = delete;
    ClosedPipeAsError& operator=(const ClosedPipeAsError&) = delete;

private:
#ifndef _WIN32
    struct sigaction saved_ {};
#endif
};
// The status a shell gives a writer that a closed pipe's signal (SIGPIPE) ended.
inline constexpr int ClosedPipeStatus = 128 + 13;

// True when standard error is a terminal that can show the progress line,
// whose escape sequences a Windows console takes only once asked to.
bool ErrorIsProgressTerminal();

// The columns of the terminal standard error shows on; 0 where none is known.
int ErrorColumns();

} // namespace cli
