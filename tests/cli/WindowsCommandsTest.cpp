// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli on Windows: names from the wide command line, results as UTF-8
// on pipes, standard input, and the console's Ctrl+C stopping a run.
#include "cli/Commands.h"
#include "cli/StopOnSignals.h"
#include "split/SetRecord.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QProcess>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include <windows.h>

namespace {

struct Result {
    int status;
    QByteArray out;
    QByteArray err;
};

Result RunCli(const QString& folder, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(BuiltProgram(QStringLiteral(PARCELON_CLI_EXECUTABLE)), arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

} // namespace

// Any Unicode name reaches the program whole (CommandLineToArgvW), and its
// results leave it as UTF-8 on a pipe.
TEST(WindowsCommands, NonLatinNamesInAndUtf8Out)
{
    TempFolder dir;
    const QString name = QStringLiteral(u"Ελληνικά файл 日本 😀.txt");
    dir.MakeFile(name, QByteArray("abc"));
    const Result md5 = RunCli(dir.Path(), {QStringLiteral("md5"), name});
    EXPECT_EQ(md5.status, 0) << md5.err.constData();
    EXPECT_EQ(md5.out, QByteArray("900150983cd24fb0d6963f7d28e17f72  ") + name.toUtf8() + '\n');

    const Result split =
        RunCli(dir.Path(), {QStringLiteral("split"), name, QStringLiteral("--parts"), QStringLiteral("3"),
                            QStringLiteral("--out"), QStringLiteral(u"части"), QStringLiteral("--md5")});
    ASSERT_EQ(split.status, 0) << split.err.constData();
    const Result join =
        RunCli(dir.Path(), {QStringLiteral("join"), QStringLiteral(u"части/") + name + QStringLiteral(".001"),
                            QStringLiteral("--out"), QStringLiteral(u"合并.txt")});
    ASSERT_EQ(join.status, 0) << join.err.constData();
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral(u"合并.txt"))), QByteArray("abc"));

    // An error names the file in UTF-8 too.
    const Result missing = RunCli(dir.Path(), {QStringLiteral("md5"), QStringLiteral(u"нет.bin")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.startsWith(QByteArray("parcelon-cli: Cannot open file \"")
                                       + dir(QStringLiteral(u"нет.bin")).toUtf8() + "\". "))
        << missing.err.constData();
}

TEST(WindowsCommands, StandardInputAndListsFromIt)
{
    TempFolder dir;
    const Result piped = RunCli(dir.Path(), {QStringLiteral("md5"), QStringLiteral("-")}, QByteArray("abc"));
    EXPECT_EQ(piped.status, 0) << piped.err.constData();
    EXPECT_EQ(piped.out, QByteArray("900150983cd24fb0d6963f7d28e17f72  -\n"));
    dir.MakeFile(QStringLiteral(u"ä"), QByteArray("a"));
    const Result checked = RunCli(dir.Path(), {QStringLiteral("md5"), QStringLiteral("-c"), QStringLiteral("-")},
                                  QStringLiteral(u"0cc175b9c0f1b6a831c399e269772661  ä\r\n").toUtf8());
    EXPECT_EQ(checked.status, 0) << checked.err.constData();
    EXPECT_EQ(checked.out, QStringLiteral(u"ä: OK\n").toUtf8());
}

// Ctrl+C in the console stops a split at its next pump as SIGINT does on
// Linux: the part cut short is removed, the record says unfinished, and the
// status is 128 + SIGINT.
TEST(WindowsCommands, CtrlCStopsASplitAndRemovesTheUnfinishedPart)
{
    TempFolder dir;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    dir.MakeFile(QStringLiteral("big.bin"), 64 << 20);
    std::atomic<bool> running = true;
    // The handler is what the console calls on its own thread; it is called
    // until the run has taken it, whenever that is.
    std::thread console([&] {
        while (running) {
            cli::StopOnSignals::ConsoleEvent(CTRL_C_EVENT);
            ::Sleep(1);
        }
    });
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const int status = cli::Execute({QStringLiteral("split"), QStringLiteral("big.bin"), QStringLiteral("--volume"),
                                     QStringLiteral("1MB"), QStringLiteral("--out"), QStringLiteral("parts")},
                                    {outStream, errStream, false});
    running = false;
    console.join();
    EXPECT_EQ(status, 128 + SIGINT);
    const split::ReadRecord record = split::ReadSetRecord(dir(QStringLiteral("parts\\big.bin.parcelon")));
    ASSERT_EQ(record.Kind, split::RecordFileKind::Record);
    EXPECT_FALSE(record.Record.Complete);
    // Whole parts only, numbered from 1 without a gap.
    const QStringList parts =
        QDir(dir(QStringLiteral("parts"))).entryList({QStringLiteral("big.bin.0*")}, QDir::Files, QDir::Name);
    EXPECT_LT(parts.size(), 64);
    for (int k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(parts[k], QStringLiteral("big.bin.%1").arg(k + 1, 3, 10, QChar(u'0')));
        EXPECT_EQ(FileSize(dir(QStringLiteral("parts\\") + parts[k])), 1000000);
    }
    EXPECT_TRUE(QDir::setCurrent(saved));
    EXPECT_EQ(cli::StopOnSignals::ConsoleEvent(CTRL_BREAK_EVENT), TRUE);
    EXPECT_EQ(cli::StopSignal, SIGBREAK);
    cli::StopSignal = 0;
}
