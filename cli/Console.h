// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// What every command writes through: the two streams, the error line, and
// what the progress line (Progress.h) needs.
#include <QString>
#include <QTextStream>
#include <chrono>
#include <functional>

namespace cli {

class Progress;
using ProgressClock = std::chrono::steady_clock;

enum ExitStatus { Success = 0, Failure = 1, UsageError = 2 };

struct Console {
    QTextStream& out;
    QTextStream& err;
    // A progress line goes to err when it is a terminal, unless asked otherwise.
    bool errIsTerminal = false;
    // The terminal's width, which the line stays below; 0: not known.
    int errColumns = 0;
    // The progress line's clock; none: the system's steady clock.
    std::function<ProgressClock::time_point()> clock = nullptr;
    // The progress line on err while one is drawn, for messages to end first.
    Progress* progress = nullptr;
};

// The name messages begin with: the file name the program was called by,
// "parcelon-cli" unless NameProgram was told another.
extern QString ProgramName;
void NameProgram(const QString& argument0);

// A message on the error stream, after the results written so far and on a
// line of its own, a progress line ended first. The window's texts break their
// lines with CR LF; a terminal takes LF.
void ReportError(Console& console, const QString& message);

} // namespace cli
