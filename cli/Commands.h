// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// parcelon-cli: the window's split, join and MD5 engines without a window, for
// scripts, servers and SSH sessions, and a check of a set against its record.
#include "cli/Console.h"

#include <QStringList>

namespace cli {

// Runs one command; arguments come without the program's name.
int Execute(const QStringList& arguments, Console console);

// The commands, each given its arguments after the command's name.
int Split(const QStringList& arguments, Console& console);
int Join(const QStringList& arguments, Console& console);
int Md5(const QStringList& arguments, Console& console);
int Check(const QStringList& arguments, Console& console);
int Repair(const QStringList& arguments, Console& console);

} // namespace cli
