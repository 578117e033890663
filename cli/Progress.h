// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The progress line of split, join, check and md5 on standard error: bytes
// done of all, per cent, speed, time left and the file at hand, redrawn at
// most ten times a second, and gone or ended before any other text.
#include "cli/Console.h"

#include <QString>
#include <chrono>
#include <cstdint>

namespace cli {

// Bytes in binary units as people read them: "512 B", "1.5 KiB", "12 MiB",
// "3.0 GiB": one decimal below ten, whole numbers from ten on.
QString ByteSizeText(int64_t bytes);

// The line for done bytes of total (negative: not known, as for a pipe) after
// elapsed time, with the item (the part or file at hand) at its end, e.g.
// "1.5 MiB of 10 MiB (15%), 3.0 MiB/s, 0:03 left: movie.avi.002 (2 of 7)".
// Speed and time left appear once there is a speed to tell; a finished line
// tells the time taken. columns: the terminal's width (0: none), which the
// line stays below by shortening the item's beginning.
QString ProgressLineText(int64_t done, int64_t total, std::chrono::milliseconds elapsed, const QString& item,
                         int columns = 0);

// Whether a line is due: the first, the last, and then one per interval.
class ProgressThrottle {
public:
    static constexpr std::chrono::milliseconds Interval{100};
    bool Due(ProgressClock::time_point now, bool last)
    {
        if (!last && shown_ && now - shownAt_ < Interval)
            return false;
        shown_ = true;
        shownAt_ = now;
        return true;
    }

private:
    bool shown_ = false;
    ProgressClock::time_point shownAt_;
};

// A command's progress line. On a terminal it is redrawn in place and erased
// when it ends; elsewhere (--progress into a file or a pipe) it is redrawn
// with a carriage return and ended by a line feed, so that what follows starts
// a line of its own. Error messages (ReportError) end it first; a command
// ends it before its results.
class Progress {
public:
    Progress(Console& console, bool shown);
    // Shown on a terminal only.
    explicit Progress(Console& console) : Progress(console, console.errIsTerminal) {}
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool Enabled() const { return shown_; }

    // A run of total bytes (negative: not known) starts now.
    void Start(int64_t total);
    void SetTotal(int64_t total) { total_ = total; }
    void SetItem(const QString& item) { item_ = item; }
    void SetDone(int64_t done) { done_ = done; }
    void Add(int64_t bytes) { done_ += bytes; }
    // Draws the line when it is due.
    void Update();
    // The run is over: a file gets its last state as a line of its own (when
    // the run had any to tell); a terminal's line is erased.
    void Finish();

    // A text of the caller's own, for runs counted in other units than bytes.
    bool Due(bool last);
    void Show(const QString& text);
    // Erases the line on a terminal, ends it elsewhere.
    void Clear();

private:
    ProgressClock::time_point Now() const;

    Console& console_;
    Progress* outer_;
    bool shown_;
    bool drawn_ = false;
    bool updated_ = false; // since Start
    qsizetype drawnLength_ = 0;
    QString drawnText_;
    ProgressThrottle throttle_;
    ProgressClock::time_point started_;
    int64_t total_ = -1;
    int64_t done_ = 0;
    QString item_;
};

// Whether a command draws the line: --progress always, --quiet never,
// otherwise when standard error is a terminal.
inline bool ShowsProgress(const Console& console, bool progress, bool quiet)
{
    return progress || (!quiet && console.errIsTerminal);
}

} // namespace cli
