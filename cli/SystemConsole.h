// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// What parcelon-cli takes from the system before any command runs.
#include <QStringList>

namespace cli {

// A path typed on the command line, with the system's own delimiter: on
// Windows a "/" typed becomes "\", so that messages and names show the
// path as the system writes it. Unchanged elsewhere.
QString SystemPathText(const QString& path);

// Settings of the process for the whole run: a write beyond a file-size limit
// fails as an error instead of ending the process.
void PrepareProcess();

// True when standard error is a terminal that can show the progress line,
// whose escape sequences a Windows console takes only once asked to.
bool ErrorIsProgressTerminal();

// The columns of the terminal standard error shows on; 0 where none is known.
int ErrorColumns();

} // namespace cli
