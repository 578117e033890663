// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The process's arguments exactly as the user gave them, kept before Qt sees
// (and might consume) any of them.
#include <QStringList>

namespace platform {

// The arguments main() was given, each whole: on Windows read again from the
// system's UTF-16 command line (argv is in the ANSI code page there, which
// cannot spell every name); elsewhere argv's bytes, which need not be UTF-8.
QStringList SystemArguments(int argc, char* argv[]);

void SetCommandLine(const QStringList& arguments);
// Argument i (0 is the program's own path); an absent argument reads as empty text.
QString ParamStr(int index);
int ParamCount();

// The running program's executable as an absolute path, wherever it was
// started from; argument0 made absolute where the system cannot tell.
QString OwnExecutablePath(const QString& argument0);

} // namespace platform
