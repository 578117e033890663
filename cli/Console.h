// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// What every command writes through: the two streams, the error line and the
// progress line a terminal shows.
#include <QString>
#include <QTextStream>
#include <chrono>

namespace cli {

enum ExitStatus { Success = 0, Failure = 1, UsageError = 2 };

struct Console {
    QTextStream& out;
    QTextStream& err;
    // A progress line goes to err only when it is a terminal.
    bool errIsTerminal = false;
};

// The name messages begin with: the file name the program was called by,
// "parcelon-cli" unless NameProgram was told another.
extern QString ProgramName;
void NameProgram(const QString& argument0);

// A message on the error stream, after the results written so far. The window's
// texts break their lines with CR LF; a terminal takes LF.
void ReportError(Console& console, const QString& message);

class Progress {
public:
    explicit Progress(Console& console) : console_(console) {}
    ~Progress() { Clear(); }
    bool Enabled() const { return console_.errIsTerminal; }
    // Whether a step's line is worth making: only on a terminal, there at most
    // ten times a second (runs of many small parts pass thousands a second),
    // and always for the last step.
    bool Due(bool last)
    {
        if (!Enabled())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (!last && shown_ && now - shownAt_ < std::chrono::milliseconds(100))
            return false;
        shownAt_ = now;
        return true;
    }
    void Show(const QString& text)
    {
        if (!Enabled())
            return;
        console_.err << '\r' << text << QStringLiteral("\x1b[K");
        console_.err.flush();
        shown_ = true;
    }
    void Clear()
    {
        if (shown_) {
            console_.err << QStringLiteral("\r\x1b[K");
            console_.err.flush();
        }
        shown_ = false;
    }

private:
    Console& console_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point shownAt_;
};

} // namespace cli
