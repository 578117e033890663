// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The progress line: its text, its pace, and how it shares standard error
// with messages, through the commands on real files with a clock of the
// test's own.
#include "cli/Progress.h"
#include "cli/Commands.h"
#include "cli/StopOnSignals.h"
#include "support/CommandHarness.h"
#include "support/TempFolder.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using cli::ProgressClock;

TEST(ProgressLine, TellsBytesPerCentSpeedTimeLeftAndTheItem)
{
    struct Case {
        int64_t done, total;
        std::chrono::milliseconds elapsed;
        const char* item;
        int columns;
        const char* line;
    };
    const Case cases[] = {
        // Before half a second there is no speed to tell.
        {0, 3000, 0ms, "f.001 (1 of 3)", 0, "0 B of 2.9 KiB (0%): f.001 (1 of 3)"},
        {1023, 1024, 499ms, "", 0, "1023 B of 1.0 KiB (99%)"},
        {1, 1000, 0ms, "x", 0, "1 B of 1000 B (0%): x"},
        // Units: one decimal below ten, whole numbers above, 1024 of one is 1.0 of the next.
        {10 << 20, int64_t(30) << 30, 2000ms, "big.003 (3 of 7)", 0,
         "10 MiB of 30 GiB (0%), 5.0 MiB/s, 1:42:22 left: big.003 (3 of 7)"},
        {(int64_t(3) << 30) / 2, int64_t(3) << 30, 10000ms, "a", 0,
         "1.5 GiB of 3.0 GiB (50%), 154 MiB/s, 0:10 left: a"},
        {1048575, 2097152, 1000ms, "a", 0, "1.0 MiB of 2.0 MiB (49%), 1.0 MiB/s, 0:02 left: a"},
        {10239, 10240, 1000ms, "a", 0, "10 KiB of 10 KiB (99%), 10 KiB/s, 0:01 left: a"},
        {10188, 10240, 1000ms, "a", 0, "9.9 KiB of 10 KiB (99%), 9.9 KiB/s, 0:01 left: a"},
        // Done: the time it took; 100% only then.
        {5 << 20, 5 << 20, 2500ms, "m.iso.002 (2 of 2)", 0,
         "5.0 MiB of 5.0 MiB (100%), 2.0 MiB/s, in 0:02: m.iso.002 (2 of 2)"},
        {0, 0, 0ms, "empty", 0, "0 B of 0 B (100%), in 0:00: empty"},
        // More than there was (a file that grew) stays at the total.
        {2000, 1000, 1000ms, "g", 0, "1000 B of 1000 B (100%), 1000 B/s, in 0:01: g"},
        // A pipe: no total, no per cent, no time left.
        {3 << 20, -1, 1000ms, "-", 0, "3.0 MiB, 3.0 MiB/s: -"},
        // A narrow terminal: the item loses its beginning, wide letters take two columns.
        {0, 3000, 0ms, "a-very-long-name.bin.001 (1 of 3)", 40, "0 B of 2.9 KiB (0%): \u2026.bin.001 (1 of 3)"},
        {0, 3000, 0ms, "\u6587\u66f8\u6587\u66f8.001", 30, "0 B of 2.9 KiB (0%): \u2026\u66f8.001"},
        {0, 3000, 0ms, "fits.001", 30, "0 B of 2.9 KiB (0%): fits.001"},
        {0, 3000, 0ms, "x", 12, "0 B of 2.9 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::ProgressLineText(c.done, c.total, c.elapsed, QString::fromUtf8(c.item), c.columns),
                  QString::fromUtf8(c.line))
            << c.line;
}

TEST(ProgressLine, IsDueTenTimesASecondAndAlwaysAtTheEnd)
{
    cli::ProgressThrottle throttle;
    const ProgressClock::time_point t0{};
    // (time, last step, due)
    const struct {
        std::chrono::milliseconds at;
        bool last, due;
    } steps[] = {{0ms, false, true},    {1ms, false, false},  {99ms, false, false}, {100ms, false, true},
                 {150ms, false, false}, {150ms, true, true},  {151ms, true, true},  {250ms, false, false},
                 {251ms, false, true},  {5000ms, false, true}};
    for (const auto& step : steps)
        EXPECT_EQ(throttle.Due(t0 + step.at, step.last), step.due) << step.at.count();
}

// A command in process with a clock that stands still unless told otherwise.
Outcome ExecuteStill(const QStringList& arguments, bool terminal, std::function<ProgressClock::time_point()> clock = {})
{
    if (!clock)
        clock = [] { return ProgressClock::time_point{}; };
    return Execute(arguments, terminal, std::move(clock));
}

// Every message on standard error begins a line of its own.
void ExpectMessagesOnLinesOfTheirOwn(const Outcome& o)
{
    for (qsizetype at = o.err.indexOf(QStringLiteral("parcelon-cli: ")); at >= 0;
         at = o.err.indexOf(QStringLiteral("parcelon-cli: "), at + 1))
        EXPECT_TRUE(at == 0 || o.err[at - 1] == u'\n' || o.err.mid(at - 3, 3) == QStringLiteral("\x1b[K")) << o;
}

class ProgressOfCommands : public InTemporaryFolder {};

// --progress draws the line where standard error is no terminal: redrawn
// after a carriage return, ended by a line feed before anything follows.
// --quiet leaves it out, on a terminal too.
TEST_F(ProgressOfCommands, ProgressShowsTheLineAnywhereAndQuietNowhere)
{
    dir.MakeFile("f", 3000);
    Outcome o = ExecuteStill({"split", "f", "--volume", "1000", "--progress"}, false);
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err, QStringLiteral("\r0 B of 2.9 KiB (0%): f.001 (1 of 3)"
                                    "\r2.9 KiB of 2.9 KiB (100%), in 0:00: f.003 (3 of 3)\n"));
    o = ExecuteStill({"check", "f.001", "--progress", "--quiet"}, false);
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err, QStringLiteral("\r1000 B of 2.9 KiB (33%): f.001 (1 of 3)"
                                    "\r2.9 KiB of 2.9 KiB (100%), in 0:00: f.003 (3 of 3)\n"));
    EXPECT_EQ(o.out, QString());
    // A shorter line covers the longer one before it with blanks.
    o = ExecuteStill({"md5", "--progress", "f", "f.001"}, false);
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err, QStringLiteral("\r2.9 KiB of 2.9 KiB (100%), in 0:00: f\n"
                                    "\r1000 B of 1000 B (100%), in 0:00: f.001\n"));
    ASSERT_TRUE(QFile::rename("f", "f.orig"));
    o = ExecuteStill({"join", "f.001", "--progress"}, false);
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err, QStringLiteral("\r1000 B of 2.9 KiB (33%): f.001 (1 of 3)"
                                    "\r2.9 KiB of 2.9 KiB (100%), in 0:00: f.003 (3 of 3)\n"));

    dir.MakeFile("list", ExecuteStill({"md5", "f.orig"}, false).out.toUtf8());
    for (const bool terminal : {false, true}) {
        EXPECT_EQ(ExecuteStill({"split", "f.orig", "--volume", "1000", "--quiet", "--replace"}, terminal).err,
                  QString());
        EXPECT_EQ(ExecuteStill({"join", "f.orig.001", "--out", "g", "--quiet", "--replace"}, terminal).err, QString());
        EXPECT_EQ(ExecuteStill({"check", "f.orig.001", "--quiet"}, terminal).err, QString());
        EXPECT_EQ(ExecuteStill({"md5", "-c", "--quiet", "list"}, terminal).err, QString());
    }
}

// A message never joins a progress line: the line is ended (or, on a
// terminal, erased) first, and the run's clean-up on an interrupt ends it too.
TEST_F(ProgressOfCommands, MessagesAndInterruptsEndTheLineFirst)
{
    dir.MakeFile("f", 3000);
    ASSERT_EQ(ExecuteStill({"split", "f", "--volume", "1000"}, false).status, cli::Success);
    ASSERT_TRUE(QFile::rename("f", "f.orig"));
    // Bytes of the second part change after the check before the join.
    QFile part("f.002");
    ASSERT_TRUE(part.open(QIODevice::ReadWrite));
    part.seek(10);
    part.write("X");
    part.close();
    for (const bool terminal : {false, true}) {
        const Outcome o = ExecuteStill({"join", "f.001", "--progress"}, terminal);
        EXPECT_EQ(o.status, cli::Failure) << o;
        ExpectMessagesOnLinesOfTheirOwn(o);
        EXPECT_TRUE(o.err.startsWith(QStringLiteral("\r1000 B of 2.9 KiB (33%): f.001 (1 of 3)")
                                     + (terminal ? QStringLiteral("\x1b[K\r\x1b[K") : QStringLiteral("\n"))
                                     + QStringLiteral("parcelon-cli: ")))
            << o;
        EXPECT_FALSE(QFile::exists("f"));
    }
    // A check's results and its messages: each on a line of its own.
    const Outcome checked = ExecuteStill({"check", "f.001", "--progress"}, false);
    EXPECT_EQ(checked.status, cli::Failure) << checked;
    ExpectMessagesOnLinesOfTheirOwn(checked);
    EXPECT_TRUE(checked.err.endsWith(QStringLiteral("\n"))) << checked;

    // An interrupt in the middle: the unfinished output goes, the line ends.
    ASSERT_TRUE(QFile::remove("f.002"));
    ASSERT_EQ(ExecuteStill({"split", "f.orig", "--volume", "1000", "--replace"}, false).status, cli::Success);
    for (const bool terminal : {false, true}) {
        int ticks = 0;
        const auto interrupting = [&ticks] {
            if (++ticks == 3)
                cli::StopSignal = SIGINT;
            return ProgressClock::time_point{} + ticks * 1ms;
        };
        const Outcome o = ExecuteStill({"join", "f.orig.001", "--out", "g", "--progress"}, terminal, interrupting);
        EXPECT_EQ(o.status, 128 + SIGINT) << o;
        EXPECT_TRUE(o.err.endsWith(terminal ? QStringLiteral("\r\x1b[K") : QStringLiteral("\n"))) << o;
        EXPECT_EQ(QDir().entryList({"g*"}), QStringList()) << o;
    }
}

} // namespace
