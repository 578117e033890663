// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/ErrorReport.h"
#include "support/ScriptedDialogs.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

using namespace platform;

// Cases show the rule: text ending in a letter gets a full stop; ones ending in '.', '!' or ')'
// keep their ending, since '!' and ')' come before '.' in ASCII; empty text stays empty.
TEST(ErrorReport, AppendsAFullStopOnlyAfterCharactersThatSortAfterIt)
{
    EXPECT_EQ(ErrorReportText(QStringLiteral("Stream read error")), QStringLiteral("Stream read error."));
    EXPECT_EQ(ErrorReportText(QStringLiteral("Cannot open file \"/a/b\". No such file or directory")),
              QStringLiteral("Cannot open file \"/a/b\". No such file or directory."));
    EXPECT_EQ(ErrorReportText(QStringLiteral("Done.")), QStringLiteral("Done."));
    EXPECT_EQ(ErrorReportText(QStringLiteral("Really!")), QStringLiteral("Really!"));
    EXPECT_EQ(ErrorReportText(QStringLiteral("'abc' is not a valid integer value")),
              QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_EQ(ErrorReportText(QStringLiteral("(1)")), QStringLiteral("(1)"));
    EXPECT_EQ(ErrorReportText(QString()), QString());
}

// ScriptedDialogs records each message box instead of showing it.
TEST(ErrorReport, GuardedShowsTheReportAndSwallowsAbort)
{
    ScriptedDialogs dialogs;
    Guarded([] { throw EWriteError(StreamWriteErrorText); });
    Guarded([] { Abort(); });
    Guarded([] { throw std::runtime_error("plain"); });
    // Two dialogs from three calls: Abort shows nothing, while both the platform exception and a
    // plain std::exception are reported.
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    const MessageBoxRequest& report = dialogs.Messages[0];
    EXPECT_TRUE(report.isErrorReport);
    EXPECT_EQ(report.type, MsgDlgType::Error);
    EXPECT_EQ(report.caption, QStringLiteral("Parcelon"));
    // The report text passes through the full-stop rule above.
    EXPECT_EQ(report.text, QStringLiteral("Stream write error."));
    EXPECT_EQ(report.buttons, mbOK);
    EXPECT_EQ(dialogs.Messages[1].text, QStringLiteral("plain."));
}

// The window and parcelon-cli show the same words for an exception: the
// library's own name for one ("std::bad_alloc") tells a user nothing.
TEST(ErrorReport, ExceptionsReadInPlainWords)
{
    // CurrentExceptionText is called inside the catch, where the exception in flight is current;
    // the empty string is returned only if nothing is thrown.
    const auto textOf = [](auto&& thrower) {
        try {
            thrower();
        } catch (...) {
            return CurrentExceptionText();
        }
        return QString();
    };
    EXPECT_EQ(textOf([] { throw std::bad_alloc(); }), QStringLiteral("Out of memory"));
    EXPECT_EQ(textOf([] { throw EReadError(ReadErrorText(QStringLiteral("/p"), platform::ErrorInputOutput)); }),
              QStringLiteral("Stream read error on \"/p\". ") + SysErrorMessage(platform::ErrorInputOutput));
    EXPECT_EQ(textOf([] { throw std::runtime_error("plain"); }), QStringLiteral("plain"));
    // A thrown value that is not an exception still gets a text.
    EXPECT_EQ(textOf([] { throw 1; }), QStringLiteral("Unknown error"));
    // A stream without a name says what happened all the same.
    EXPECT_EQ(WriteErrorText(QString(), platform::ErrorDiskFull),
              QStringLiteral("Stream write error. ") + SysErrorMessage(platform::ErrorDiskFull));
#ifndef _WIN32
    // On Linux the system message is checked against the C library's wording for ENOSPC.
    EXPECT_EQ(SysErrorMessage(ENOSPC), QStringLiteral("No space left on device"));
#endif
}
