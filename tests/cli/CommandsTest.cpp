// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli: the commands called in process against real files, and the
// real executable run a few times beside md5sum.
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/StopOnSignals.h"
#include "cli/VolumeSize.h"
#include "join/JoinPlan.h"
#include "join/SetCheck.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"
#include "support/CommandHarness.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <functional>
#include <optional>
#ifdef _WIN32
#include <windows.h>
#endif
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString ErrorLine(const QString& text)
{
    return QStringLiteral("parcelon-cli: ") + QString(text).replace("\r\n", "\n") + u'\n';
}

// What --version says: the version, then the licence in GNU's words.
QString VersionText()
{
    return QStringLiteral("parcelon-cli %1\n"
                          "Copyright (C) 2026 The Parcelon developers.\n"
                          "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n")
        .arg(PARCELON_VERSION);
}

// Every entry below the folder with its size, to show that a refused command wrote nothing.
QStringList Snapshot(const QString& folder)
{
    QStringList entries;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        entries << info.fileName() + u' ' + QString::number(info.isDir() ? -1 : info.size());
    entries.sort();
    return entries;
}

const QString EmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
const QString AMd5 = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");   // "a"
const QString AbcMd5 = QStringLiteral("900150983cd24fb0d6963f7d28e17f72"); // "abc"

class CommandLineTool : public InTemporaryFolder {};

TEST_F(CommandLineTool, UsageErrorsExitWithTwoAndSayWhy)
{
    struct Case {
        QStringList arguments;
        const char* reason;
        int status = cli::UsageError;
    };
    const Case cases[] = {
        {{}, "missing command"},
        {{"cut", "f"}, "unknown command 'cut'"},
        {{"split", "f"}, "split needs either --parts or --volume"},
        {{"split", "f", "--parts", "2", "--volume", "4MB"}, "split needs either --parts or --volume"},
        {{"split", "f", "g", "--parts", "2"}, "split takes one FILE"},
        {{"split", "f", "--parts"}, "option '--parts' requires an argument"},
        {{"split", "f", "--parts", "2", "--parts", "3"}, "option '--parts' given twice"},
        {{"split", "f", "--parts", "2", "--fast"}, "unrecognized option '--fast'"},
        {{"split", "f", "-n", "2"}, "invalid option '-n'"},
        {{"split", "f", "--parts", "2", "--md5=yes"}, "option '--md5' doesn't allow an argument"},
        // Standard input, refused before a byte of it is read.
        {{"split", "-", "--volume", "1MB"}, "split - needs --name NAME: the parts are named NAME.001, NAME.002, ..."},
        {{"split", "-", "--parts", "2", "--name", "x"},
         "--parts needs the size of the whole file, which standard input tells only at its end: give --volume SIZE"},
        {{"split", "-", "--volume", "1MB", "--name", "x", "--recovery", "1"},
         "--recovery cannot be given for standard input: the recovery files are laid out by the number of parts, "
         "known only at its end"},
        {{"split", "-", "--volume", "1MB", "--name", "a/b"}, "--name takes a file name without a folder, not 'a/b'"},
        {{"split", "-", "--volume", "1MB", "--name", ".."}, "--name takes a file name without a folder, not '..'"},
        {{"split", "f", "--volume", "1MB", "--name", "x"},
         "--name is for standard input or a pipe: a file's parts take its name"},
        {{"join", "x.001", "--out", "-", "--replace"},
         "--replace is for a file: standard output has nothing to replace"},
        {{"join"}, "join takes one FIRST.001"},
        {{"join", "movie.avi.002"}, "'movie.avi.002' is no first part: it needs a name before \".001\""},
        {{"join", ".001"}, "'.001' is no first part: it needs a name before \".001\""},
        {{"join", "x.001", "--force=yes"}, "option '--force' doesn't allow an argument"},
        {{"check"}, "check takes one FIRST.001"},
        {{"check", "x.001", "y.001"}, "check takes one FIRST.001"},
        {{"check", "movie.avi"}, "'movie.avi' is no first part: it needs a name before \".001\""},
        {{"check", "x.001", "--quiet=yes"}, "option '--quiet' doesn't allow an argument"},
        {{"check", "x.001", "-c"}, "invalid option '-c'"},
        {{"check", "x.001", "--strict=yes"}, "option '--strict' doesn't allow an argument"},
        // md5's are md5sum's, with its status 1; refused before any file is read.
        {{"md5", "-x", "f"}, "invalid option -- 'x'", cli::Failure},
        {{"md5", "-cx", "f"}, "invalid option -- 'x'", cli::Failure},
        {{"md5", "--fast", "f"}, "unrecognized option '--fast'", cli::Failure},
        {{"md5", "--check=yes", "f"}, "option '--check' doesn't allow an argument", cli::Failure},
        {{"md5", "--tag", "-t", "f"}, "--tag does not support --text mode", cli::Failure},
        {{"md5", "-cz", "f"}, "the --zero option is not supported when verifying checksums", cli::Failure},
        {{"md5", "-c", "--tag", "f"}, "the --tag option is meaningless when verifying checksums", cli::Failure},
        {{"md5", "-t", "-c", "f"},
         "the --binary and --text options are meaningless when verifying checksums",
         cli::Failure},
        {{"md5", "--ignore-missing", "f"},
         "the --ignore-missing option is meaningful only when verifying checksums",
         cli::Failure},
        {{"md5", "--status", "f"}, "the --status option is meaningful only when verifying checksums", cli::Failure},
        {{"md5", "--status", "-w", "f"}, "the --warn option is meaningful only when verifying checksums", cli::Failure},
        {{"md5", "--quiet", "f"}, "the --quiet option is meaningful only when verifying checksums", cli::Failure},
        {{"md5", "--strict", "f"}, "the --strict option is meaningful only when verifying checksums", cli::Failure},
    };
    for (const Case& c : cases) {
        const Outcome o = Execute(c.arguments);
        EXPECT_EQ(o.status, c.status) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(o.out, QString());
        // A command's errors point to its own help; md5's say what md5sum says.
        const QString command = c.arguments.value(0);
        const bool ownHelp = QStringList{"split", "join", "check", "repair"}.contains(command);
        EXPECT_EQ(o.err, QStringLiteral("parcelon-cli: %1\nTry 'parcelon-cli%2 --help' for more information.\n")
                             .arg(QString::fromUtf8(c.reason), ownHelp ? u' ' + command : QString()));
    }
    // Help and version are results: stdout, status 0. After "--" a name is just a name.
    EXPECT_TRUE(Execute({"--help"}).out.startsWith("Usage: parcelon-cli COMMAND"));
    // A command's help is its own usage.
    for (const char* command : {"split", "join", "check", "repair", "md5"}) {
        const QString help = Execute({command, "--help"}).out;
        EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: parcelon-cli %1 ").arg(command))) << help.toStdString();
        EXPECT_TRUE(help.endsWith("Full help: parcelon-cli --help\n")) << help.toStdString();
    }
    EXPECT_TRUE(Execute({"split", "--help"}).out.contains("--recovery N"));
    EXPECT_FALSE(Execute({"split", "--help"}).out.contains("repair"));
    EXPECT_TRUE(Execute({"md5", "--help"}).out.contains("md5 -c"));
    EXPECT_EQ(Execute({"--version"}).out, VersionText());
    EXPECT_EQ(Execute({"md5", "-c", "--version"}).out, VersionText());
    const Outcome named = Execute({"md5", "--", "--help"});
    EXPECT_EQ(named.status, cli::Failure);
    EXPECT_EQ(named.err, ErrorLine(platform::CannotOpenFileText(dir("--help"), platform::ErrorNotFound)));
}

TEST_F(CommandLineTool, FailuresExitWithOneAndTheWindowsTextWritingNothing)
{
    dir.MakeFile("src.bin", 10);
    dir.MakeFile("gap.bin.001", 1);
    dir.MakeFile("gap.bin.003", 1);
    dir.MakeFile("lone.bin", 1);
    dir.MakeFile("lone.bin.md5", 1);
    dir.MakeFile("pair.bin.001", 1);
    dir.MakeFile("pair.bin.002", 1);
    dir.MakeFile("pair.bin", QByteArray("unsplit"));
    dir.MakeFile("pair_joined.bin", QByteArray("an earlier join"));
    dir.MakeFile("a.001", 2);
    dir.MakeFile("a.001.001", 1);
    dir.MakeFile("a.001.002", 1);
    struct Case {
        QStringList arguments;
        QString text;
    };
    const Case cases[] = {
        {{"split", "missing.bin", "--parts", "2"},
         platform::CannotOpenFileText(dir("missing.bin"), platform::ErrorNotFound)},
        {{"split", ".", "--parts", "2"}, platform::CannotOpenFileText(dir("."), platform::ErrorIsFolder)},
        {{"split", "src.bin", "--parts", "abc"}, "'abc' is not a valid integer value"},
        {{"split", "src.bin", "--parts", "0x2"}, "'0x2' is not a valid integer value"},
        {{"split", "src.bin", "--parts", "0"}, "The part count must lie between 1 and 1500 for this file"},
        {{"split", "src.bin", "--parts=1501"}, "The part count must lie between 1 and 1500 for this file"},
        {{"split", "src.bin", "--volume", "abcMB"}, "'abcMB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "4 GBMB"}, "'4 GBMB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "0.5GB"}, "'0.5GB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "0KB"}, "'0KB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "-5"}, "'-5' is not a valid volume size"},
        {{"split", "src.bin", "--volume", ""}, "'' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "KB"}, "'KB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "0.5GiB"}, "'0.5GiB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "0KiB"}, "'0KiB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "9999999999GiB"}, "'9999999999GiB' is not a valid volume size"},
        {{"split", "src.bin", "--volume", "fat16"}, "'fat16' is not a valid volume size"},
        // Ten bytes in six parts would make five of two bytes and an empty one.
        {{"split", "src.bin", "--parts", "6"}, "6 parts of a file of 10 bytes would leave a part empty"},
        {{"split", "src.bin", "--parts", "20"}, "20 parts of a file of 10 bytes would leave a part empty"},
        {{"split", "src.bin", "--parts", "2", "--out", "no/such"},
#ifdef _WIN32
         QStringLiteral("Cannot create folder \"%1\". %2")
             .arg(dir("no/such"), platform::SysErrorMessage(ERROR_PATH_NOT_FOUND))},
#else
         QStringLiteral("Cannot create folder \"%1\". No such file or directory").arg(dir("no/such"))},
#endif
        {{"join", "gap.bin.001"}, join::MissingPartBeforeText(dir("gap.bin.002"), dir("gap.bin.003"))},
        {{"join", "none.bin.001"}, join::FileNotFoundText},
        {{"join", "lone.bin.001"}, join::FileNotFoundText},
        {{"join", "a.001.001.bak"}, join::NotAFirstPartText(dir("a.001.001.bak"))},
        {{"join", "pair.bin.001", "--out", "./pair.bin.002"}, join::OutputIsAPartText(dir("./pair.bin.002"))},
        {{"join", "pair.bin.001", "--out", "./PAIR.BIN.003"}, join::OutputNamedAsAPartText(dir("./PAIR.BIN.003"))},
        {{"join", "pair.bin.001", "--out", "pair_joined.bin"},
         join::OutputExistsText(dir("pair_joined.bin")) + "\r\nGive --replace to replace it."},
#ifndef _WIN32 // /dev/full is Linux only
        {{"join", "pair.bin.001", "--out", "/dev/full", "--replace"}, platform::WriteErrorText("/dev/full", ENOSPC)},
#endif
        {{"join", "pair.bin.001", "--out", ""}, platform::CannotCreateFileText("", platform::ErrorNotFound)},
        {{"md5", "missing.bin"}, platform::CannotOpenFileText(dir("missing.bin"), platform::ErrorNotFound)},
        {{"md5", "-c", "missing.md5"}, platform::CannotOpenFileText(dir("missing.md5"), platform::ErrorNotFound)},
    };
    const QStringList before = Snapshot(dir.Path());
    for (const Case& c : cases) {
        const Outcome o = Execute(c.arguments);
        EXPECT_EQ(o.status, cli::Failure) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(o.out, QString()) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(o.err, ErrorLine(c.text));
        EXPECT_EQ(Snapshot(dir.Path()), before) << c.arguments.join(u' ').toStdString();
    }
}

TEST_F(CommandLineTool, SplitCutsByTheWindowsSizingRules)
{
    struct Case {
        int64_t sourceSize;
        QStringList sizing;
        std::vector<int64_t> partSizes;
    };
    const Case cases[] = {
        // 10 / 3 rounds to 3: three parts fall short, an extra part takes the rest.
        {10, {"--parts", "3"}, {3, 3, 3, 1}},
        // 2.5 rounds to the even 2.
        {10, {"--parts=4"}, {2, 2, 2, 2, 2}},
        {10, {"--parts", "1"}, {10}},
        // Below the window's 1 MiB floor, even empty.
        {0, {"--parts", "2"}, {0, 0}},
        {0, {"--volume", "1"}, {}},
        {10, {"--volume", "4"}, {4, 4, 2}},
        {10000, {"--volume", "4kb"}, {4000, 4000, 2000}},
        {2500000, {"--volume", " 1MB"}, {1000000, 1000000, 500000}},
        {1001, {"--volume=1"}, std::vector<int64_t>(1001, 1)},
        {10000, {"--volume", "3KiB"}, {3072, 3072, 3072, 784}},
        {3000000, {"--volume", "1 mib"}, {1048576, 1048576, 902848}},
    };
    int run = 0;
    for (const Case& c : cases) {
        const QString out = QStringLiteral("out%1").arg(++run);
        const QString source = dir.MakeFile(QStringLiteral("src%1.bin").arg(run), c.sourceSize, run);
        const Outcome o =
            Execute(QStringList{"split", QFileInfo(source).fileName()} + c.sizing + QStringList{"--out", out});
        ASSERT_EQ(o.status, cli::Success) << o;
        EXPECT_EQ(o.out + o.err, QString());
        QStringList expected, parts;
        for (size_t k = 1; k <= c.partSizes.size(); ++k) {
            const QString name = QFileInfo(source).fileName() + split::PartSuffix(int64_t(k));
            expected << name + u' ' + QString::number(c.partSizes[k - 1]);
            parts << dir(out + u'/' + name);
        }
        expected.sort();
        // Beside the parts, the set's record, complete.
        const QString recordName = QFileInfo(source).fileName() + QStringLiteral(".parcelon");
        const split::ReadRecord record = split::ReadSetRecord(dir(out + u'/' + recordName));
        EXPECT_EQ(record.Kind, split::RecordFileKind::Record);
        EXPECT_TRUE(record.Record.Complete);
        EXPECT_EQ(record.Record.PartSizes, c.partSizes);
        QStringList snapshot = Snapshot(dir(out));
        snapshot.removeIf([&](const QString& entry) { return entry.startsWith(recordName + u' '); });
        EXPECT_EQ(snapshot, expected) << c.sizing.join(u' ').toStdString();
        EXPECT_TRUE(ConcatenationEquals(parts, source));
    }
    // Without --out the parts go beside the source; names pass .999 without a gap.
    ASSERT_EQ(Execute({"split", "src9.bin", "--volume", "1"}).status, cli::Success);
    EXPECT_EQ(ReadWholeFile(dir("src9.bin.1000")), ReadWholeFile(dir("out9/src9.bin.1000")));
}

// --md5 puts md5sum's lines for every part and the whole file into the set
// record, so that md5sum -c checks the set with the record alone.
TEST_F(CommandLineTool, SplitWithMd5RecordsWhatMd5sumChecks)
{
    const QString source = dir.MakeFile("clip.mp4", 250000);
    const Outcome o = Execute({"split", "clip.mp4", "--volume", "100KB", "--md5"});
    ASSERT_EQ(o.status, cli::Success) << o;
    const split::ReadRecord record = split::ReadSetRecord(dir("clip.mp4.parcelon"));
    ASSERT_EQ(record.Kind, split::RecordFileKind::Record);
    EXPECT_TRUE(record.Record.Complete);
    ASSERT_EQ(record.Record.PartMd5s.size(), 3u);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(record.Record.PartMd5s[size_t(k - 1)],
                  Md5sumUpper(dir("clip.mp4" + split::PartSuffix(k))).toLower().toLatin1());
    EXPECT_EQ(record.Record.SourceMd5, Md5sumUpper(source).toLower().toLatin1());
#ifndef _WIN32 // no md5sum on Windows
    QProcess md5sum;
    md5sum.setWorkingDirectory(dir.Path());
    md5sum.start(QStringLiteral("md5sum"),
                 {QStringLiteral("--quiet"), QStringLiteral("-c"), QStringLiteral("clip.mp4.parcelon")});
    ASSERT_TRUE(md5sum.waitForFinished(60000));
    EXPECT_EQ(md5sum.exitCode(), 0);
#endif
    // Without --md5 the record holds no digests.
    ASSERT_EQ(Execute({"split", "clip.mp4", "--volume", "100KB"}).status, cli::Success);
    EXPECT_FALSE(split::ReadSetRecord(dir("clip.mp4.parcelon")).Record.HasMd5s());
}

TEST_F(CommandLineTool, JoinProposesTheWindowsOutputAndNeverOverwritesTheUnsplitFile)
{
    const QString source = dir.MakeFile("movie.avi", 100000);
    QDir().mkdir("parts");
    ASSERT_EQ(Execute({"split", "movie.avi", "--parts", "3", "--out", "parts"}).status, cli::Success);
    dir.MakeFile("parts/movie.avi.md5", QByteArray("not a part"));

    Outcome o = Execute({"join", "parts/movie.avi.001"});
    ASSERT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.out + o.err, QString());
    EXPECT_EQ(ReadWholeFile(dir("parts/movie.avi")), ReadWholeFile(source));

    // The unsplit file is there now: moved aside, and said so on stderr.
    dir.MakeFile("parts/movie.avi", QByteArray("keep me"));
    o = Execute({"join", "parts/movie.avi.001"});
    ASSERT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.out, QString());
    EXPECT_EQ(o.err, ErrorLine(join::JoinFileExistsText(dir("parts/movie_joined.avi"))));
    EXPECT_EQ(ReadWholeFile(dir("parts/movie_joined.avi")), ReadWholeFile(source));
    EXPECT_EQ(ReadWholeFile(dir("parts/movie.avi")), QByteArray("keep me"));

    // That name is taken now as well: the next free one, never an earlier output.
    dir.MakeFile("parts/movie_joined.avi", QByteArray("an earlier join"));
    o = Execute({"join", "parts/movie.avi.001"});
    ASSERT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err, ErrorLine(join::JoinFileExistsText(dir("parts/movie_joined2.avi"))));
    EXPECT_EQ(ReadWholeFile(dir("parts/movie_joined2.avi")), ReadWholeFile(source));
    EXPECT_EQ(ReadWholeFile(dir("parts/movie_joined.avi")), QByteArray("an earlier join"));

    // --out names any file, relative to the caller's folder; one that exists
    // is replaced only with --replace.
    dir.MakeFile("whole.avi", QByteArray("old"));
    o = Execute({"join", "parts/movie.avi.001", "--out", "whole.avi"});
    EXPECT_EQ(o.status, cli::Failure) << o;
    EXPECT_EQ(o.err, ErrorLine(join::OutputExistsText(dir("whole.avi")) + "\r\nGive --replace to replace it."));
    EXPECT_EQ(ReadWholeFile(dir("whole.avi")), QByteArray("old"));
    o = Execute({"join", "parts/movie.avi.001", "--out", "whole.avi", "--replace"});
    ASSERT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.out + o.err, QString());
    EXPECT_EQ(ReadWholeFile(dir("whole.avi")), ReadWholeFile(source));
    EXPECT_EQ(Execute({"join", "parts/movie.avi.001", "--out", "new.avi", "--replace"}).status, cli::Success);
    EXPECT_EQ(ReadWholeFile(dir("new.avi")), ReadWholeFile(source));
}

// A stray part in other letters beside a whole set: the join names it as it is,
// a split without --replace refuses over it, and --replace removes it, so
// that the set joins again.
TEST_F(CommandLineTool, SplitReplaceRemovesWhatTheJoinWouldRefuse)
{
    const QString source = dir.MakeFile("f.bin", 3000);
    ASSERT_EQ(Execute({"split", "f.bin", "--parts", "3"}).status, cli::Success);
    const QString stray = dir.MakeFile("F.BIN.004", 1000);
    Outcome o = Execute({"join", "f.bin.001", "--out", "joined.bin"});
    EXPECT_EQ(o.status, cli::Failure);
    EXPECT_EQ(o.err, ErrorLine(join::LeftOverPartText(stray, 3)));

    o = Execute({"split", "f.bin", "--parts", "3"});
    EXPECT_EQ(o.status, cli::Failure);
    EXPECT_EQ(o.err, ErrorLine(split::StalePartsText(platform::IncludeTrailingPathDelimiter(dir.Path()), {stray})
                               + "\r\nThe file was not split; --replace removes them."));
    EXPECT_TRUE(QFile::exists(stray));

    o = Execute({"split", "f.bin", "--parts", "3", "--replace"});
    ASSERT_EQ(o.status, cli::Success) << o;
    EXPECT_FALSE(QFile::exists(stray));
    o = Execute({"join", "f.bin.001", "--out", "joined.bin"});
    ASSERT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(ReadWholeFile(dir("joined.bin")), ReadWholeFile(source));
}

TEST_F(CommandLineTool, PathsStayRelativeToTheCallersFolderAcrossCommands)
{
    // The engines may move the process's current folder (the window's part
    // listing enters the parts' folder); each command must still read and
    // write where the caller stands.
    QDir().mkpath("caller");
    QDir().mkpath("elsewhere/parts");
    QDir().mkpath("lists");
    dir.MakeFile("elsewhere/clip.mp4", 70000);
    ASSERT_TRUE(QDir::setCurrent(dir("caller")));
    ASSERT_EQ(Execute({"split", "../elsewhere/clip.mp4", "--volume", "30KB", "--out", "../elsewhere/parts"}).status,
              cli::Success);
    ASSERT_EQ(Execute({"join", "../elsewhere/parts/clip.mp4.001", "--out", "joined.mp4"}).status, cli::Success);
    EXPECT_EQ(QDir::toNativeSeparators(QDir::currentPath()), dir("caller"));
    EXPECT_EQ(ReadWholeFile(dir("caller/joined.mp4")), ReadWholeFile(dir("elsewhere/clip.mp4")));

    const Outcome sums = Execute({"md5", "joined.mp4", "../elsewhere/clip.mp4"});
    ASSERT_EQ(sums.status, cli::Success) << sums;
    const QString digest = sums.out.left(32);
    EXPECT_EQ(sums.out, QStringLiteral("%1  joined.mp4\n%1  ../elsewhere/clip.mp4\n").arg(digest));
    // The names in a list are taken from the caller's folder, not the list's.
    dir.MakeFile("lists/sums.md5", sums.out.toUtf8());
    const Outcome checked = Execute({"md5", "-c", "../lists/sums.md5"});
    EXPECT_EQ(checked.status, cli::Success) << checked;
    EXPECT_EQ(checked.out, QStringLiteral("joined.mp4: OK\n../elsewhere/clip.mp4: OK\n"));
}

// Paths mean what they mean to the system from the caller's folder: ".." after
// a link, ".001" in the caller's own folder path, and pipes.
TEST_F(CommandLineTool, PathsAreTakenAsTheSystemTakesThem)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and FIFOs are Linux only";
#else
    QDir().mkpath("real/sub");
    ASSERT_TRUE(QFile::link(dir("real/sub"), dir("link")));
    dir.MakeFile("real/f", QByteArray("a"));
    dir.MakeFile("f", QByteArray("abc"));
    EXPECT_EQ(Execute({"md5", "link/../f"}).out, AMd5 + "  link/../f\n");

    QDir().mkpath("disc.001");
    const QString source = dir.MakeFile("disc.001/movie.avi", 5000);
    ASSERT_TRUE(QDir::setCurrent(dir("disc.001")));
    ASSERT_EQ(Execute({"split", "movie.avi", "--parts", "2"}).status, cli::Success);
    ASSERT_TRUE(QFile::rename(source, dir("disc.001/orig.avi")));
    const Outcome joined = Execute({"join", "movie.avi.001"});
    ASSERT_EQ(joined.status, cli::Success) << joined;
    EXPECT_EQ(ReadWholeFile(source), ReadWholeFile(dir("disc.001/orig.avi")));

    // A file and a list that come through pipes are read to their end.
    const QString pipe = dir("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const auto feed = [&](const QByteArray& bytes) {
        return std::thread([pipe, bytes] {
            QFile writer(pipe);
            if (writer.open(QIODevice::WriteOnly))
                writer.write(bytes);
        });
    };
    std::thread writer = feed("abc");
    const Outcome piped = Execute({"md5", pipe});
    writer.join();
    EXPECT_EQ(piped.out, AbcMd5 + "  " + pipe + "\n") << piped;
    writer = feed((AMd5 + "  " + dir("real/f") + "\n").toUtf8());
    const Outcome checked = Execute({"md5", "-c", pipe});
    writer.join();
    EXPECT_EQ(checked.out, dir("real/f") + ": OK\n") << checked;
#endif
}

TEST_F(CommandLineTool, Md5WritesMd5sumLinesAndGoesOnAfterAFailure)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names hold no backslash, line feed or carriage return";
#else
    dir.MakeFile("empty", QByteArray());
    dir.MakeFile("a b", QByteArray("a"));
    dir.MakeFile("back\\slash", QByteArray("abc"));
    dir.MakeFile("new\nline", QByteArray("a"));
    dir.MakeFile("carriage\rreturn", QByteArray("abc"));
    const Outcome o = Execute({"md5", "empty", "missing", "a b", "back\\slash", "new\nline", dir("carriage\rreturn")});
    EXPECT_EQ(o.status, cli::Failure);
    EXPECT_EQ(o.out, QStringLiteral("%1  empty\n"
                                    "%2  a b\n"
                                    "\\%3  back\\\\slash\n"
                                    "\\%2  new\\nline\n"
                                    "\\%3  %4\\rreturn\n")
                         .arg(EmptyMd5, AMd5, AbcMd5, QString(dir("carriage")).replace("\\", "\\\\")));
    EXPECT_EQ(o.err, ErrorLine(platform::CannotOpenFileText(dir("missing"), ENOENT)));
#endif
}

TEST_F(CommandLineTool, Md5CheckReportsOkFailedAndUnreadableAsMd5sumDoes)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names hold no line feed";
#else
    dir.MakeFile("good", QByteArray("a"));
    dir.MakeFile("changed", QByteArray("b"));
    dir.MakeFile("new\nline", QByteArray("abc"));
    dir.MakeFile("star", QByteArray("abc"));
    QDir().mkdir("folder");
    const QString list = "# made by hand\n" + AMd5 + "  good\n" + AMd5 + "  changed\n" + "\\" + AbcMd5
                         + "  new\\nline\n" + AbcMd5.toUpper() + " *star\r\n" + "\n" + EmptyMd5 + "  missing\n"
                         + "not a checksum line\n" + "MD5 (good) = " + AMd5 + "\n" + EmptyMd5 + "  folder";
    dir.MakeFile("sums.md5", list.toUtf8());

    const Outcome o = Execute({"md5", "-c", "sums.md5"});
    EXPECT_EQ(o.status, cli::Failure);
    EXPECT_EQ(o.out, QStringLiteral("good: OK\nchanged: FAILED\n\\new\\nline: OK\nstar: OK\n"
                                    "missing: FAILED open or read\ngood: OK\nfolder: FAILED open or read\n"));
    EXPECT_EQ(o.err, ErrorLine(platform::CannotOpenFileText(dir("missing"), ENOENT))
                         + ErrorLine(platform::CannotOpenFileText(dir("folder"), EISDIR))
                         + ErrorLine("WARNING: 1 line is improperly formatted")
                         + ErrorLine("WARNING: 2 listed files could not be read")
                         + ErrorLine("WARNING: 1 computed checksum did NOT match"));

    // Only mismatches and unreadable files fail a check; a stray line warns.
    dir.MakeFile("fine.md5", (AMd5 + "  good\nrubbish\n" + AMd5 + "  good\n").toUtf8());
    const Outcome fine = Execute({"md5", "--check", "fine.md5"});
    EXPECT_EQ(fine.status, cli::Success) << fine;
    EXPECT_EQ(fine.out, QStringLiteral("good: OK\ngood: OK\n"));
    EXPECT_EQ(fine.err, ErrorLine("WARNING: 1 line is improperly formatted"));

    dir.MakeFile("nothing.md5", ("abc\n\\" + AMd5 + "  bad\\escape\n").toUtf8());
    const Outcome nothing = Execute({"md5", "-c", "nothing.md5"});
    EXPECT_EQ(nothing.status, cli::Failure);
    EXPECT_EQ(nothing.out, QString());
    EXPECT_EQ(nothing.err, ErrorLine("nothing.md5: no properly formatted checksum lines found"));
#endif
}

// A list is read one line at a time: a line too long to name any file ends
// the reading (a stream without line ends would never end), and a line with
// a NUL in it is no line of a list (its name would stop at the NUL).
TEST_F(CommandLineTool, Md5CheckReadsItsListLineByLine)
{
    dir.MakeFile("a", QByteArray("a"));
    const QByteArray good = (AMd5 + "  a\n").toUtf8();
    dir.MakeFile("long.md5", good + AMd5.toUtf8() + "  " + QByteArray(70000, 'a') + "\n" + good);
    const Outcome cut = Execute({"md5", "-c", "long.md5"});
    EXPECT_EQ(cut.status, cli::Failure);
    EXPECT_EQ(cut.out, QStringLiteral("a: OK\n"));
    EXPECT_EQ(cut.err, ErrorLine("long.md5: line 2 is longer than 65536 bytes; the rest of the list was not read")
                           + ErrorLine("WARNING: 1 line is improperly formatted"));

    // The longest line that can still name a file is read as any other.
    const QByteArray longName = QByteArray(200, 'n') + '/' + QByteArray(200, 'n');
    dir.MakeFile("limit.md5", AMd5.toUtf8() + "  " + longName + QByteArray(65536 - 34 - longName.size(), '/') + "\n");
    const Outcome limit = Execute({"md5", "-c", "limit.md5"});
    EXPECT_EQ(limit.status, cli::Failure);
    EXPECT_TRUE(limit.out.endsWith(": FAILED open or read\n")) << limit;

    dir.MakeFile("withnul.md5", AMd5.toUtf8() + "  a" + QByteArray(1, '\0') + "b\n");
    const Outcome nul = Execute({"md5", "-c", "withnul.md5"});
    EXPECT_EQ(nul.status, cli::Failure);
    EXPECT_EQ(nul.out, QString());
    EXPECT_EQ(nul.err, ErrorLine("withnul.md5: no properly formatted checksum lines found"));
}

TEST_F(CommandLineTool, Md5WritesMd5sumsLineStyles)
{
    dir.MakeFile("a", QByteArray("a"));
    struct Case {
        QStringList options;
        QString out;
    };
    const QString nul(QChar(0));
    const Case cases[] = {
        {{}, AMd5 + "  a\n"},
        {{"--text"}, AMd5 + "  a\n"},
        {{"-b"}, AMd5 + " *a\n"},
        {{"--binary", "-t"}, AMd5 + "  a\n"}, // the last counts
        {{"--tag"}, "MD5 (a) = " + AMd5 + "\n"},
        {{"-t", "--tag"}, "MD5 (a) = " + AMd5 + "\n"},
        {{"--zero"}, AMd5 + "  a" + nul},
        {{"-bz"}, AMd5 + " *a" + nul},
        {{"--tag", "-z"}, "MD5 (a) = " + AMd5 + nul},
    };
    for (const Case& c : cases) {
        const Outcome o = Execute(QStringList{"md5"} + c.options + QStringList{"a"});
        EXPECT_EQ(o.status, cli::Success) << c.options.join(u' ').toStdString() << '\n' << o;
        EXPECT_EQ(o.out, c.out) << c.options.join(u' ').toStdString();
    }
}

TEST_F(CommandLineTool, Md5CheckTakesMd5sumsOptions)
{
    dir.MakeFile("a", QByteArray("a"));
    dir.MakeFile(" a", QByteArray("a"));
    dir.MakeFile("b", QByteArray("b"));
    QDir().mkdir("folder");
    const QString ok = AMd5 + "  a\n", changed = AMd5 + "  b\n", missing = AMd5 + "  missing\n";
    const QString warnFormat = ErrorLine("WARNING: 1 line is improperly formatted");
    const QString warnMatch = ErrorLine("WARNING: 1 computed checksum did NOT match");
    const QString missingError = ErrorLine(platform::CannotOpenFileText(dir("missing"), platform::ErrorNotFound));
    struct Case {
        const char* what;
        QStringList options;
        QString list;
        QString out;
        QString err;
        int status;
    };
    const Case cases[] = {
        {"quiet: what failed only", {"--quiet"}, ok + changed, "b: FAILED\n", warnMatch, cli::Failure},
        {"quiet, all matched", {"--quiet"}, ok, {}, {}, cli::Success},
        {"status: the open error alone",
         {"--status"},
         ok + changed + "junk\n" + missing,
         {},
         missingError,
         cli::Failure},
        {"status, all matched", {"--status"}, "junk\n" + ok, {}, {}, cli::Success},
        {"warn names the line",
         {"-w"},
         ok + "junk\n",
         "a: OK\n",
         ErrorLine("sums.md5: 2: improperly formatted MD5 checksum line") + warnFormat,
         cli::Success},
        {"the last of warn, status and quiet counts",
         {"-w", "--status", "--quiet"},
         ok + "junk\n" + changed,
         "b: FAILED\n",
         warnFormat + warnMatch,
         cli::Failure},
        {"strict fails on an improper line", {"--strict"}, "junk\n" + ok, "a: OK\n", warnFormat, cli::Failure},
        {"missing files passed over",
         {"--ignore-missing"},
         missing + ok + AMd5 + "  nowhere/a\n",
         "a: OK\n",
         {},
         cli::Success},
        {"nothing there to verify",
         {"--ignore-missing"},
         missing,
         {},
         ErrorLine("sums.md5: no file was verified"),
         cli::Failure},
        {"nothing there to verify, status", {"--ignore-missing", "--status"}, missing, {}, {}, cli::Failure},
        {"a folder is no missing file",
         {"--ignore-missing"},
         ok + EmptyMd5 + "  folder\n",
         "a: OK\nfolder: FAILED open or read\n",
         ErrorLine(platform::CannotOpenFileText(dir("folder"), platform::ErrorIsFolder))
             + ErrorLine("WARNING: 1 listed file could not be read"),
         cli::Failure},
        // BSD md5 -r's lines: the first line that tells decides for the list,
        // so that a name beginning with a blank is its own.
        {"unmarked names", {}, AMd5 + " a\n" + AMd5 + "  a\n", "a: OK\n a: OK\n", {}, cli::Success},
        {"marked names", {}, AMd5 + "  a\n" + AMd5 + " a\n", "a: OK\n", warnFormat, cli::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.MakeFile("sums.md5", c.list.toUtf8());
        const Outcome o = Execute(QStringList{"md5", "-c"} + c.options + QStringList{"sums.md5"});
        EXPECT_EQ(o.status, c.status) << o;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

// A set as the split writes it, record and all: movie.avi cut into parts of
// 100,000 bytes (the last of 50,000) in the folder "set", which is made anew.
void SplitSet(const TempFolder& dir, bool md5)
{
    QDir(dir("set")).removeRecursively();
    split::SplitJob job;
    job.SourcePath = dir.MakeFile("movie.avi", 350000);
    job.OutputFolder = dir("set");
    job.SourceFileSize = 350000;
    job.Plan = split::SplitPlan{100000, 4};
    job.RecordMd5s = md5;
    split::RunSplit(job, {});
}

// The first line of a join's refusal: the rest says the parts were not joined.
QString FirstLine(const QString& text) { return text.section(QStringLiteral("\r\n"), 0, 0); }

// Result lines of the set "set/movie.avi", each given after that name.
QString Lines(std::initializer_list<const char*> lines)
{
    QString text;
    for (const char* line : lines)
        text += QStringLiteral("set/movie.avi") + QLatin1String(line) + u'\n';
    return text;
}

TEST(VolumeSize, MediaAndBinaryUnitsComeToBytes)
{
    const std::pair<const char*, int64_t> rows[] = {
        {"fat32", 4294967295}, {"FAT32", 4294967295}, {"cd", 734003200}, {"dvd", 4700000000},
        {"4KiB", 4096},        {"2 gib", 2147483648}, {"1MiB", 1048576},
    };
    for (const auto& [text, bytes] : rows)
        EXPECT_EQ(cli::VolumeBytes(QString::fromLatin1(text)), bytes) << text;
    // Decimal units and plain numbers go the window's way.
    EXPECT_EQ(cli::VolumeBytes(QStringLiteral("4MB")), std::nullopt);
    EXPECT_EQ(cli::VolumeBytes(QStringLiteral("4096")), std::nullopt);
}

TEST_F(CommandLineTool, RecoveryFilesRebuildWhatCheckFindsLostAndRepairPutsBack)
{
    dir.MakeFile("r.bin", 45000, 5);
    const QByteArray bytes = ReadWholeFile(dir("r.bin"));
    EXPECT_EQ(Execute({"split", "r.bin", "--volume", "10KB", "--recovery", "255"}).err,
              ErrorLine("The recovery file count must lie between 0 and 254"));
    ASSERT_EQ(Execute({"split", "r.bin", "--volume", "10KB", "--recovery", "1", "--out", "set"}).status, cli::Success);
    ASSERT_TRUE(QFile::remove(dir("set/r.bin.003")));
    // Names come back with the platform's delimiter, as the first part's path reads there.
    const auto native = [](QString text) { return text.replace(u'/', platform::PathDelim); };

    Outcome o = Execute({"check", "set/r.bin.001", "--quiet"});
    EXPECT_EQ(o.out, native("set/r.bin.003: MISSING\n"));
    EXPECT_EQ(o.err, ErrorLine("WARNING: 1 part is missing")
                         + native(ErrorLine(
                             "the recovery files can rebuild what is lost: parcelon-cli repair set/r.bin.001")));
    EXPECT_EQ(o.status, cli::Failure);

    // The join rebuilds it beside its output and leaves the set as it is.
    o = Execute({"join", "set/r.bin.001", "--out", "joined.bin"});
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(ReadWholeFile(dir("joined.bin")), bytes);
    EXPECT_FALSE(QFile::exists(dir("set/r.bin.003")));
    EXPECT_TRUE(o.err.endsWith(ErrorLine(join::RebuiltPartsNote({dir("set/r.bin.003")})))) << o;

    o = Execute({"repair", "set/r.bin.001"});
    EXPECT_EQ(o.out, native("set/r.bin.003: REBUILT\nset/r.bin: repaired, every file proven by r.bin.parcelon\n"));
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(Execute({"check", "set/r.bin.001", "--status"}).status, cli::Success);
    o = Execute({"repair", "set/r.bin.001"});
    EXPECT_EQ(o.out, native("set/r.bin: nothing to repair, every file proven by r.bin.parcelon\n"));

    // One more lost than the recovery files rebuild: nothing changes.
    ASSERT_TRUE(QFile::remove(dir("set/r.bin.001")));
    ASSERT_TRUE(QFile::remove(dir("set/r.bin.002")));
    o = Execute({"repair", "set/r.bin.001"});
    EXPECT_EQ(o.status, cli::Failure);
    EXPECT_TRUE(o.err.contains("1 more would have been needed")) << o;
    EXPECT_FALSE(QFile::exists(dir("set/r.bin.001")));
}

TEST_F(CommandLineTool, CheckProvesASetOrSaysWhatIsWrongWithIt)
{
    const QString record = dir("set/movie.avi.parcelon");
    const auto flipByte = [&](const char* part, qint64 at) {
        QFile file(dir(QStringLiteral("set/movie.avi") + QLatin1String(part)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(at));
        const char byte = file.read(1).at(0);
        ASSERT_TRUE(file.seek(at));
        file.write(QByteArray(1, char(byte ^ 0x20)));
    };
    const QString proven = QStringLiteral("set/movie.avi: whole, 4 parts proven by set/movie.avi.parcelon\n");
    const QString allOk = Lines({".001: OK", ".002: OK", ".003: OK", ".004: OK", ": OK"});
    const QString oneChanged = Lines({".001: OK", ".002: FAILED", ".003: OK", ".004: OK", ": FAILED"});
    struct Case {
        const char* what;
        bool md5;
        std::function<void()> change;
        QStringList options;
        QString out;
        QString err;
        int status;
        const char* held = nullptr; // a part another program holds open during the check
    };
    const Case cases[] = {
        {"whole", false, [] {}, {}, allOk + proven, {}, cli::Success},
        {"whole with MD5 lines", true, [] {}, {}, allOk + proven, {}, cli::Success},
        {"a byte changed in a middle part",
         false,
         [&] { flipByte(".002", 50000); },
         {},
         oneChanged,
         ErrorLine("WARNING: 2 computed checksums did NOT match"),
         cli::Failure},
        {"the last byte of the last part changed",
         true,
         [&] { flipByte(".004", 49999); },
         {},
         Lines({".001: OK", ".002: OK", ".003: OK", ".004: FAILED", ": FAILED"}),
         ErrorLine("WARNING: 2 computed checksums did NOT match"),
         cli::Failure},
        {"two parts swapped",
         false,
         [&] {
             ASSERT_TRUE(QFile::rename(dir("set/movie.avi.002"), dir("set/x")));
             ASSERT_TRUE(QFile::rename(dir("set/movie.avi.003"), dir("set/movie.avi.002")));
             ASSERT_TRUE(QFile::rename(dir("set/x"), dir("set/movie.avi.003")));
         },
         {},
         Lines({".001: OK", ".002: FAILED (holds the bytes of set/movie.avi.003)",
                ".003: FAILED (holds the bytes of set/movie.avi.002)", ".004: OK", ": FAILED"}),
         ErrorLine("WARNING: 3 computed checksums did NOT match"),
         cli::Failure},
        {"a middle part missing",
         false,
         [&] { ASSERT_TRUE(QFile::remove(dir("set/movie.avi.002"))); },
         {},
         Lines({".001: OK", ".002: MISSING", ".003: OK", ".004: OK"}),
         ErrorLine("WARNING: 1 part is missing"),
         cli::Failure},
        {"the last part missing",
         false,
         [&] { ASSERT_TRUE(QFile::remove(dir("set/movie.avi.004"))); },
         {},
         Lines({".001: OK", ".002: OK", ".003: OK", ".004: MISSING"}),
         ErrorLine("WARNING: 1 part is missing"),
         cli::Failure},
        {"a part left from an earlier split",
         false,
         [&] { dir.MakeFile("set/movie.avi.005", 100); },
         {},
         Lines({".001: OK", ".002: OK", ".003: OK", ".004: OK", ".005: LEFT OVER (the set has 4 parts)", ": OK"}),
         ErrorLine("WARNING: 1 part is left over from an earlier split"),
         cli::Failure},
        {"a part cut short",
         false,
         [&] { ASSERT_TRUE(QFile::resize(dir("set/movie.avi.003"), 99999)); },
         {},
         Lines({".001: OK", ".002: OK", ".003: FAILED (99999 bytes, the record says 100000)", ".004: OK"}),
         ErrorLine("WARNING: 1 part is not of its recorded size"),
         cli::Failure},
        {"a part held by another program",
         false,
         [] {},
         {},
         Lines({".001: OK", ".002: FAILED open or read", ".003: OK", ".004: OK"}),
         ErrorLine(platform::CannotOpenFileText(dir("set/movie.avi.002"), platform::ErrorSharingViolation))
             + ErrorLine("WARNING: 1 part could not be read"),
         cli::Failure,
         ".002"},
        // The bytes give the XXH3 digests: only the MD5 lines tell.
        {"MD5 lines that do not match",
         true,
         [&] {
             split::SetRecord edited = split::ReadSetRecord(record).Record;
             edited.PartMd5s[1] = "0123456789abcdef0123456789abcdef";
             split::WriteSetRecord(record, edited);
         },
         {},
         Lines({".001: OK", ".002: FAILED", ".003: OK", ".004: OK", ": OK"}),
         ErrorLine("WARNING: 1 computed checksum did NOT match"),
         cli::Failure},
        {"the whole file's MD5 line that does not match",
         true,
         [&] {
             split::SetRecord edited = split::ReadSetRecord(record).Record;
             edited.SourceMd5 = "0123456789abcdef0123456789abcdef";
             split::WriteSetRecord(record, edited);
         },
         {},
         Lines({".001: OK", ".002: OK", ".003: OK", ".004: OK", ": FAILED"}),
         ErrorLine("WARNING: 1 computed checksum did NOT match"),
         cli::Failure},
        {"a record of the first format",
         false,
         [&] {
             dir.MakeFile("set/movie.avi.parcelon",
                          QByteArray("# Parcelon set record 1\n# source movie.avi\n# size 350000\n# state complete\n"
                                     "# parts 4\n# part 1 100000\n# part 2 100000\n# part 3 100000\n"
                                     "# part 4 50000\n"));
             flipByte(".002", 0);
         },
         {},
         Lines({".001: size OK", ".002: size OK", ".003: size OK", ".004: size OK"}),
         ErrorLine(join::SizesOnlyNote(record)),
         cli::Failure},
        {"no record",
         false,
         [&] { ASSERT_TRUE(QFile::remove(record)); },
         {},
         {},
         ErrorLine(join::NoRecordText(record)),
         cli::Failure},
        {"a record changed by hand",
         false,
         [&] {
             QByteArray text = ReadWholeFile(record);
             const qsizetype digest = text.indexOf("# part 2 100000 xxh128 ") + 23;
             text[digest] = text[digest] == '0' ? '1' : '0';
             dir.MakeFile("set/movie.avi.parcelon", text);
         },
         {},
         {},
         ErrorLine(FirstLine(join::DamagedRecordText(record, "it was changed after the split wrote it"))),
         cli::Failure},
        {"a record of another file's set",
         false,
         [&] {
             split::SetRecord other = split::ReadSetRecord(record).Record;
             other.SourceName = QStringLiteral("movie.avj");
             split::WriteSetRecord(record, other);
         },
         {},
         {},
         ErrorLine(FirstLine(join::OtherSourceRecordText(record, "movie.avj"))),
         cli::Failure},
        {"a split that did not finish",
         false,
         [&] {
             split::SetRecord unfinished = split::ReadSetRecord(record).Record;
             unfinished.Complete = false;
             split::WriteSetRecord(record, unfinished);
         },
         {},
         {},
         ErrorLine(FirstLine(join::UnfinishedSplitText(record))),
         cli::Failure},
        // md5sum's --quiet: failures only, nothing for a whole set; --status: nothing on stdout.
        {"whole, quiet", false, [] {}, {"--quiet"}, {}, {}, cli::Success},
        {"a byte changed, quiet",
         false,
         [&] { flipByte(".002", 50000); },
         {"--quiet"},
         Lines({".002: FAILED", ": FAILED"}),
         ErrorLine("WARNING: 2 computed checksums did NOT match"),
         cli::Failure},
        {"whole, status only", true, [] {}, {"--status"}, {}, {}, cli::Success},
        {"a byte changed, status only", false, [&] { flipByte(".002", 50000); }, {"--status"}, {}, {}, cli::Failure},
        {"a part held, status only",
         false,
         [] {},
         {"--status", "--quiet"},
         {},
         ErrorLine(platform::CannotOpenFileText(dir("set/movie.avi.002"), platform::ErrorSharingViolation)),
         cli::Failure,
         ".002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitSet(dir, c.md5);
        c.change();
        std::optional<HeldLock> held;
        if (c.held)
            held.emplace(dir(QStringLiteral("set/movie.avi") + QLatin1String(c.held)));
        const QStringList before = Snapshot(dir("set"));
        const Outcome o = Execute(QStringList{"check", "set/movie.avi.001"} + c.options);
        EXPECT_EQ(o.status, c.status) << o;
        // Names come back with the platform's delimiter, as the first part's path reads there.
        EXPECT_EQ(o.out, QString(c.out).replace(u'/', platform::PathDelim));
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(Snapshot(dir("set")), before);
    }

    // A first part given by its full path gives full names.
    SplitSet(dir, false);
    const Outcome full = Execute({"check", dir("set/movie.avi.001")});
    EXPECT_EQ(full.status, cli::Success) << full;
    EXPECT_EQ(full.out, QString(allOk + proven).replace(QStringLiteral("set/"), dir("set/")));
}

TEST_F(CommandLineTool, ProgressGoesToATerminalOnlyAndIsClearedBeforeResults)
{
    dir.MakeFile("big", 3 * 65536 + 2);
    // A clock that stands still: the first line and the last are due.
    const auto still = [] { return cli::ProgressClock::time_point{}; };
    Outcome o = Execute({"md5", "big"}, true, still);
    EXPECT_EQ(o.status, cli::Success);
    EXPECT_EQ(o.out.size(), 32 + 2 + 3 + 1);
    EXPECT_EQ(o.err,
              QStringLiteral("\r64 KiB of 192 KiB (33%): big\x1b[K\r192 KiB of 192 KiB (100%), in 0:00: big\x1b[K"
                             "\r\x1b[K"));
    o = Execute({"split", "big", "--parts", "2"}, true, still);
    EXPECT_EQ(o.err, QStringLiteral("\r0 B of 192 KiB (0%): big.001 (1 of 2)\x1b[K"
                                    "\r192 KiB of 192 KiB (100%), in 0:00: big.002 (2 of 2)\x1b[K\r\x1b[K"));
    EXPECT_EQ(Execute({"split", "big", "--parts", "2"}, false).err, QString());
    o = Execute({"check", "big.001"}, true, still);
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err, QStringLiteral("\r96 KiB of 192 KiB (50%): big.001 (1 of 2)\x1b[K\r\x1b[K"
                                    "\r192 KiB of 192 KiB (100%), in 0:00: big.002 (2 of 2)\x1b[K\r\x1b[K"));
    EXPECT_EQ(o.out, QStringLiteral("big.001: OK\nbig.002: OK\nbig: OK\nbig: whole, 2 parts proven by big.parcelon\n"));

    // Hundreds of parts a second: a few lines, the last one always.
    ASSERT_TRUE(QDir().mkdir("many"));
    ASSERT_EQ(Execute({"split", "big", "--volume", "1000", "--out", "many"}).status, cli::Success);
    o = Execute({"join", "many/big.001", "--out", "joined"}, true);
    EXPECT_EQ(o.status, cli::Success) << o;
    // A real clock: the speed and the time taken depend on the machine.
    EXPECT_TRUE(o.err.endsWith(QStringLiteral(": big.197 (197 of 197)\x1b[K\r\x1b[K"))) << o;
    EXPECT_TRUE(o.err.contains(QStringLiteral("\r192 KiB of 192 KiB (100%), "))) << o;
    EXPECT_LT(o.err.count(u'\r'), 50) << o;
}

// --join-scripts writes both scripts beside the parts, and says why a name no
// Windows file can have gets none for Windows.
TEST_F(CommandLineTool, SplitWritesJoinScriptsWhenAsked)
{
    dir.MakeFile("plain.bin", 2500);
    Outcome o = Execute({"split", "plain.bin", "--volume", "1000", "--join-scripts"});
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err, QString());
    EXPECT_TRUE(QFile::exists("plain.bin.join.sh"));
    EXPECT_TRUE(QFile::exists("plain.bin.join.cmd"));
#ifndef _WIN32
    dir.MakeFile("a:b.bin", 2500);
    o = Execute({"split", "a:b.bin", "--volume", "1000", "--join-scripts"});
    EXPECT_EQ(o.status, cli::Success) << o;
    EXPECT_EQ(o.err,
              ErrorLine(QStringLiteral("No Windows command script was written: \"a:b.bin\" cannot be a file name on "
                                       "Windows.")));
    EXPECT_TRUE(QFile::exists("a:b.bin.join.sh"));
    EXPECT_FALSE(QFile::exists("a:b.bin.join.cmd"));
#endif
}

// An interrupt stops a split or join within a second even where a read or
// write waits on another program (a pipe that nobody empties, or one nobody
// fills): the call it cut short ends the run with ERunStopped rather than
// waiting again. Should the call wait again all the same, the pipe is let go
// after a few seconds, so that the test fails rather than hangs.
TEST_F(CommandLineTool, AnInterruptEndsAReadOrWriteThatWaits)
{
#ifdef _WIN32
    GTEST_SKIP() << "signals that cut calls short are Linux's; the console's events set the stop between calls";
#else
    using namespace std::chrono_literals;
    const QString pipe = dir("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The other program's end, open for the whole test.
    const int otherEnd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(otherEnd, 0);
    const auto drain = [otherEnd] {
        char bytes[65536];
        while (::read(otherEnd, bytes, sizeof bytes) > 0) {}
    };
    struct Case {
        const char* what;
        std::function<void()> wait;
        std::function<void()> letGo;
    };
    const Case cases[] = {
        {"a write to a full pipe",
         [&] {
             platform::FileStream to(pipe, platform::FileMode::CreateReadWrite);
             const QByteArray bytes(4 << 20, 'x');
             to.WriteBuffer(bytes.constData(), bytes.size());
         },
         drain},
        {"a read of an empty pipe",
         [&] {
             platform::FileStream from(pipe, platform::FileMode::OpenReadWaiting);
             char bytes[10];
             from.ReadBuffer(bytes, sizeof bytes);
         },
         [otherEnd] { (void)!::write(otherEnd, "0123456789", 10); }},
    };
    for (const Case& c : cases) {
        drain();
        const cli::StopOnSignals stopOnSignals;
        std::atomic<bool> ended = false;
        const pthread_t waiting = ::pthread_self();
        std::thread other([&] {
            // Sent until the call has ended: the first may come before the call waits.
            const auto giveUp = std::chrono::steady_clock::now() + 3s;
            for (std::this_thread::sleep_for(200ms); !ended && std::chrono::steady_clock::now() < giveUp;
                 std::this_thread::sleep_for(100ms))
                ::pthread_kill(waiting, SIGINT);
            while (!ended) {
                c.letGo();
                std::this_thread::sleep_for(10ms);
            }
        });
        const auto started = std::chrono::steady_clock::now();
        bool stopped = false;
        try {
            c.wait();
        } catch (const platform::ERunStopped&) {
            stopped = true;
        }
        const auto took = std::chrono::steady_clock::now() - started;
        ended = true;
        other.join();
        EXPECT_TRUE(stopped) << c.what;
        EXPECT_LT(took, 1200ms) << c.what;
        EXPECT_EQ(cli::StopSignal, SIGINT) << c.what;
    }
    ::close(otherEnd);
#endif
}

// "-" is standard output only where a file is named for --out: a file of that
// name is "./-", as for coreutils; a terminal never gets the joined bytes.
TEST_F(CommandLineTool, DashIsStandardOutputAndAFileNamedDashIsDotSlashDash)
{
    const QByteArray original = ReadWholeFile(dir.MakeFile("-", 2500, 7));
    Outcome o = Execute({"split", "./-", "--volume", "1000"});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(ReadWholeFile(dir("-.001")) + ReadWholeFile(dir("-.002")) + ReadWholeFile(dir("-.003")), original);
    ASSERT_TRUE(QFile::remove(dir("-")));
    o = Execute({"join", "./-.001", "--out", "./-"});
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_EQ(ReadWholeFile(dir("-")), original);

#ifndef _WIN32
    // Standard output on a terminal of its own, for this one command.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int screen = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(screen, 0);
    std::fflush(stdout);
    const int savedOutput = ::dup(STDOUT_FILENO);
    ::dup2(screen, STDOUT_FILENO);
    o = Execute({"join", "./-.001", "--out", "-"});
    ::dup2(savedOutput, STDOUT_FILENO);
    for (const int fd : {savedOutput, screen, terminal})
        ::close(fd);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, QString());
    EXPECT_EQ(o.err, ErrorLine("Standard output is a terminal: the join would write binary data to the terminal.\r\n"
                               "Send it to a pipe or a file."));
#endif
}

// The real executable, as scripts run it.
class CommandLineExecutable : public CommandLineTool {
protected:
    Outcome Run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setWorkingDirectory(dir.Path());
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    Outcome Cli(const QStringList& arguments, const QByteArray& input = {})
    {
        return Run(BuiltProgram(QStringLiteral(PARCELON_CLI_EXECUTABLE)), arguments, input);
    }
    // A shell script in the test's folder, with the executable as $0: names
    // that are not UTF-8 come from printf, as no QString argument carries them.
    struct ByteOutcome {
        int status;
        QByteArray out;
        QByteArray err;
    };
    ByteOutcome Shell(const QString& script)
    {
        QProcess process;
        process.setWorkingDirectory(dir.Path());
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral(PARCELON_CLI_EXECUTABLE)});
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
                process.readAllStandardError()};
    }
};

// "-" reads standard input from where it stands, -c takes several lists, and
// list lines md5sum reads besides its own output are read alike.
TEST_F(CommandLineExecutable, StandardInputAndListsAsMd5sumTakesThem)
{
#ifdef _WIN32
    GTEST_SKIP() << "compared with md5sum and sh, which Windows lacks; WindowsCommands reads standard input";
#else
    const QByteArray abc("abc");
    const Outcome piped = Cli({"md5", "-"}, abc);
    EXPECT_EQ(piped.status, 0) << piped;
    EXPECT_EQ(piped.out, Run("md5sum", {"-"}, abc).out);
    dir.MakeFile("xabc", QByteArray("xabc"));
    const QString afterOneByte = QStringLiteral("(head -c1 >/dev/null; %1 md5 -) < xabc");
    EXPECT_EQ(Run("sh", {"-c", afterOneByte.arg(QStringLiteral(PARCELON_CLI_EXECUTABLE))}).out,
              Run("sh", {"-c", afterOneByte.arg(QStringLiteral("md5sum"))}).out);

    dir.MakeFile("tab.md5", (AMd5 + "\tgood\n").toUtf8());
    dir.MakeFile("tight.md5", ("MD5(good)= " + AMd5 + "\nMD5 (good)=" + AMd5 + "\n").toUtf8());
    dir.MakeFile("good", QByteArray("a"));
    for (const char* list : {"tab.md5", "tight.md5"}) {
        const Outcome ours = Cli({"md5", "-c", list});
        EXPECT_EQ(ours.status, 0) << ours;
        EXPECT_EQ(ours.out, Run("md5sum", {"-c", list}).out) << list;
    }

    dir.MakeFile("a", QByteArray("a"));
    dir.MakeFile("b", QByteArray("b"));
    dir.MakeFile("b.md5", Run("md5sum", {"b"}).out.toUtf8());
    const QByteArray listA = Run("md5sum", {"a"}).out.toUtf8();
    const Outcome checked = Cli({"md5", "-c", "-", "b.md5"}, listA);
    EXPECT_EQ(checked.status, 0) << checked;
    EXPECT_EQ(checked.out, Run("md5sum", {"-c", "-", "b.md5"}, listA).out);
    EXPECT_EQ(checked.out, QStringLiteral("a: OK\nb: OK\n"));
#endif
}

TEST_F(CommandLineExecutable, SplitsAndJoinsWithExitStatusesAndQuietStreams)
{
    dir.MakeFile("data.bin", 300000);
    Outcome o = Cli({"split", "data.bin", "--volume", "100KB", "--out", "parts"});
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out + o.err, QString());
    o = Cli({"join", "parts/data.bin.001", "--out", "back.bin"});
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(o.out + o.err, QString());
    EXPECT_EQ(ReadWholeFile(dir("back.bin")), ReadWholeFile(dir("data.bin")));

    QFile::remove(dir("parts/data.bin.002"));
    o = Cli({"join", "parts/data.bin.001", "--out", "again.bin"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, QString());
    EXPECT_EQ(o.err, ErrorLine(join::MissingPartBeforeText(dir("parts/data.bin.002"), dir("parts/data.bin.003"))));
    EXPECT_FALSE(QFile::exists(dir("again.bin")));

#ifndef _WIN32 // /dev/full is Linux only
    // Results that cannot be written are a failure, not a success.
    QProcess full;
    full.setWorkingDirectory(dir.Path());
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(QStringLiteral(PARCELON_CLI_EXECUTABLE), {"md5", "data.bin"});
    ASSERT_TRUE(full.waitForFinished(60000));
    EXPECT_EQ(full.exitCode(), 1);
    const QString standardOutputFull = ErrorLine(platform::WriteErrorText("standard output", ENOSPC));
    EXPECT_EQ(QString::fromUtf8(full.readAllStandardError()), standardOutputFull);
    // Said even when another file failed already.
    full.start(QStringLiteral(PARCELON_CLI_EXECUTABLE), {"md5", "data.bin", "missing"});
    ASSERT_TRUE(full.waitForFinished(60000));
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(full.readAllStandardError()).endsWith(standardOutputFull));
#endif

    o = Cli({"split"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, QString());
    EXPECT_EQ(Cli({"--version"}).out, VersionText());
}

// A record with MD5 lines is a list md5sum -c reads: the check writes the
// lines md5sum writes for it, escaped names and all, before its summary.
TEST_F(CommandLineExecutable, CheckWritesMd5sumsLinesForASetWithMd5s)
{
#ifdef _WIN32
    GTEST_SKIP() << "compared with md5sum, which Windows lacks; Windows names hold no line feed";
#else
    dir.MakeFile("new\nline.bin", 250000);
    ASSERT_EQ(Cli({"split", "new\nline.bin", "--volume", "100KB", "--md5"}).status, 0);
    const QStringList check{"check", "new\nline.bin.001"};
    const QStringList md5sum{"-c", "new\nline.bin.parcelon"};
    Outcome ours = Cli(check);
    Outcome theirs = Run("md5sum", md5sum);
    EXPECT_EQ(ours.status, 0) << ours;
    EXPECT_EQ(theirs.status, 0) << theirs;
    EXPECT_EQ(ours.out, theirs.out + "\\new\\nline.bin: whole, 3 parts proven by new\\nline.bin.parcelon\n");
    EXPECT_EQ(ours.err, QString());

    // md5sum checks the source beside the parts where the check proves the
    // parts' bytes in order: the parts' lines agree.
    QFile part(dir("new\nline.bin.002"));
    ASSERT_TRUE(part.open(QIODevice::ReadWrite) && part.seek(7) && part.write("x") == 1);
    part.close();
    ours = Cli(check);
    theirs = Run("md5sum", md5sum);
    EXPECT_EQ(ours.status, 1);
    EXPECT_EQ(theirs.status, 1);
    EXPECT_EQ(ours.out, theirs.out.section(u'\n', 0, 2) + "\n\\new\\nline.bin: FAILED\n");
    EXPECT_TRUE(theirs.out.contains("\\new\\nline.bin.002: FAILED\n")) << theirs;
#endif
}

TEST_F(CommandLineExecutable, Md5sumReadsOurListsAndWeReadMd5sums)
{
#ifdef _WIN32
    GTEST_SKIP() << "compared with md5sum, which Windows lacks";
#else
    dir.MakeFile("plain", 100000);
    dir.MakeFile("sp ace", QByteArray("a"));
    dir.MakeFile("back\\slash", QByteArray("abc"));
    dir.MakeFile("new\nline", QByteArray("abc"));
    const QStringList names{"plain", "sp ace", "back\\slash", "new\nline"};

    const Outcome ours = Cli(QStringList{"md5"} + names);
    ASSERT_EQ(ours.status, 0) << ours;
    EXPECT_EQ(ours.out, Run("md5sum", names).out);
    dir.MakeFile("ours.md5", ours.out.toUtf8());
    const Outcome theirCheck = Run("md5sum", {"-c", "ours.md5"});
    EXPECT_EQ(theirCheck.status, 0) << theirCheck;
    EXPECT_EQ(theirCheck.out, Cli({"md5", "-c", "ours.md5"}).out);

    // md5sum's own list, with a file changed and one gone: the same lines on
    // stdout, the same warnings, the same status.
    dir.MakeFile("theirs.md5", (Run("md5sum", {"--tag", "plain"}).out + Run("md5sum", names.mid(1)).out).toUtf8());
    dir.MakeFile("sp ace", QByteArray("b"));
    QFile::remove(dir("plain"));
    const Outcome expected = Run("md5sum", {"-c", "theirs.md5"});
    const Outcome checked = Cli({"md5", "-c", "theirs.md5"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.status, expected.status);
    EXPECT_EQ(checked.out, expected.out);
    const auto warnings = [](const QString& err) {
        QStringList lines = err.split(u'\n').filter(QStringLiteral(": WARNING: "));
        for (QString& line : lines)
            line = line.section(u':', 1);
        return lines;
    };
    EXPECT_EQ(warnings(checked.err), warnings(expected.err));
    EXPECT_EQ(warnings(checked.err).size(), 2);
#endif
}

// md5sum's options against md5sum itself: the same bytes out, the same
// warnings, the same status; and md5 called by md5sum's name speaks as it.
TEST_F(CommandLineExecutable, Md5TakesMd5sumsOptionsAsMd5sumDoes)
{
#ifdef _WIN32
    GTEST_SKIP() << "compared with md5sum, which Windows lacks";
#else
    dir.MakeFile("plain", QByteArray("a"));
    dir.MakeFile("new\nline", QByteArray("abc"));
    dir.MakeFile("back\\slash", QByteArray(""));
    const QStringList names{"plain", "new\nline", "back\\slash"};
    for (const QStringList& options : {QStringList{"-b"}, {"--tag"}, {"-z"}, {"--tag", "-z"}, {"-bz"}}) {
        const Outcome ours = Cli(QStringList{"md5"} + options + names);
        const Outcome theirs = Run("md5sum", options + names);
        EXPECT_EQ(ours.status, theirs.status) << options.join(u' ').toStdString();
        EXPECT_EQ(ours.out, theirs.out) << options.join(u' ').toStdString();
    }

    // A list md5sum wrote, one file changed, one gone and a line of rubbish.
    dir.MakeFile("sums.md5", Run("md5sum", names).out.toUtf8() + "rubbish\n");
    dir.MakeFile("plain", QByteArray("b"));
    QFile::remove(dir("back\\slash"));
    // The words after the program's name, without the open errors, whose texts differ.
    const auto messages = [](const QString& err) {
        QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        lines.removeIf([](const QString& line) { return line.contains("slash"); });
        for (QString& line : lines)
            line = line.section(u':', 1);
        return lines;
    };
    for (const QStringList& options :
         {QStringList{"--quiet"}, {"--status"}, {"-w"}, {"--strict"}, {"--ignore-missing"}, {"-w", "--quiet"}}) {
        const QStringList arguments = QStringList{"-c"} + options + QStringList{"sums.md5"};
        const Outcome ours = Cli(QStringList{"md5"} + arguments);
        const Outcome theirs = Run("md5sum", arguments);
        EXPECT_EQ(ours.status, theirs.status) << options.join(u' ').toStdString();
        EXPECT_EQ(ours.out, theirs.out) << options.join(u' ').toStdString();
        EXPECT_EQ(messages(ours.err), messages(theirs.err)) << options.join(u' ').toStdString();
    }

    // No name: standard input, a list on it too, which cannot name standard input again.
    EXPECT_EQ(Cli({"md5"}, "abc").out, Run("md5sum", {}, "abc").out);
    const QByteArray list = ("\\" + AMd5 + "  new\\nline\n").toUtf8();
    const Outcome fromInput = Cli({"md5", "-c"}, list);
    EXPECT_EQ(fromInput.out, Run("md5sum", {"-c"}, list).out);
    EXPECT_EQ(fromInput.out, QStringLiteral("\\new\\nline: FAILED\n"));
    const Outcome itself = Cli({"md5", "-c", "-"}, (EmptyMd5 + "  -\n").toUtf8());
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.err, ErrorLine("standard input: no properly formatted checksum lines found"));

    ASSERT_TRUE(QFile::link(QStringLiteral(PARCELON_CLI_EXECUTABLE), dir("md5sum")));
    const Outcome renamed = Run(dir("md5sum"), {"md5", "-x"});
    EXPECT_EQ(renamed.status, 1);
    EXPECT_EQ(renamed.err,
              QStringLiteral("md5sum: invalid option -- 'x'\nTry 'md5sum --help' for more information.\n"));
#endif
}

// Names as the system's bytes: md5sum's output byte for byte, beside a decoy
// whose name is the UTF-8 of U+FFFD where the other has a byte that is not UTF-8.
TEST_F(CommandLineExecutable, NamesThatAreNotUtf8AreTakenAndWrittenAsMd5sumDoes)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16 text; WindowsCommands passes non-Latin names";
#else
    dir.MakeNativeFile("r\xe9port.bin", "a");
    const QString decoy = dir.MakeNativeFile("r\xef\xbf\xbdport.bin", "b");
    dir.MakeNativeFile("a\xff", "abc");
    const QString names = QStringLiteral(R"(r=$(printf 'r\351port.bin'); a=$(printf 'a\377'); )");
    for (const QString& command : {QStringLiteral("md5 \"$r\" \"$a\""), QStringLiteral("md5 -- \"$a\"")}) {
        const ByteOutcome ours = Shell(names + "\"$0\" " + command);
        const ByteOutcome theirs = Shell(names + "md5sum " + QString(command).remove(QStringLiteral("md5 ")));
        EXPECT_EQ(ours.status, 0) << ours.err.constData();
        EXPECT_EQ(ours.out, theirs.out) << command.toStdString();
        EXPECT_TRUE(ours.out.contains("  r\xe9port.bin\n") || ours.out.contains("  a\xff\n"));
    }
    // Their list checked by us, after the file changed: FAILED for both, not
    // the decoy's OK.
    ASSERT_EQ(Shell(names + "md5sum \"$r\" \"$a\" > sums.md5").status, 0);
    dir.MakeNativeFile("r\xe9port.bin", "changed");
    const ByteOutcome ours = Shell("\"$0\" md5 -c sums.md5");
    const ByteOutcome theirs = Shell("md5sum -c sums.md5");
    EXPECT_EQ(ours.status, 1);
    EXPECT_EQ(ours.status, theirs.status);
    EXPECT_EQ(ours.out, QByteArray("r\xe9port.bin: FAILED\na\xff: OK\n"));
    EXPECT_EQ(ours.out, theirs.out);
    EXPECT_EQ(ReadWholeFile(decoy), QByteArray("b"));

    // A missing name is said as it was given.
    const ByteOutcome missing = Shell(R"sh("$0" md5 "$(printf 'nope\377')")sh");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "parcelon-cli: Cannot open file \"" + QFile::encodeName(dir.Path())
                               + "/nope\xff\". No such file or directory\n");
#endif
}

// A list that is no list (a large file of short lines) is read in bounded
// memory; one without line ends (/dev/zero) ends: NamesAndMessagesTest.
TEST_F(CommandLineExecutable, AListThatIsNoListIsReadInBoundedMemory)
{
#ifdef _WIN32
    GTEST_SKIP() << "measured through sh and getrusage, which are Linux only";
#else
    QFile big(dir("big"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    const QByteArray lines = QByteArray("not a checksum line\n").repeated(1 << 16);
    for (int i = 0; i < 32; ++i) // 40 MiB, two million lines
        big.write(lines);
    big.close();
    const ByteOutcome checked = Shell(R"("$0" md5 -c big)");
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, "parcelon-cli: big: no properly formatted checksum lines found\n");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak tells nothing here";
#else
    // The largest child so far: this run, and the small ones before. Held
    // whole, the list would take some 200 MiB.
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 96 * 1024) << "KiB";
#endif
#endif
}

// The current folder removed, or too long for a path: a relative name is
// refused, never taken from "/".
TEST_F(CommandLineExecutable, ARelativeNameNeedsTheRealCurrentFolder)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps a current folder from being removed; sh and deep chdir are Linux only";
#else
    const QString relativeToRoot = dir("x").mid(1);
    dir.MakeFile("x", QByteArray("a"));
    const ByteOutcome gone =
        Shell(QStringLiteral(R"(mkdir gone && cd gone && rmdir ../gone && "$0" md5 '%1')").arg(relativeToRoot));
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.out, QByteArray());
    EXPECT_EQ(gone.err, "parcelon-cli: Cannot read the current folder for \"" + relativeToRoot.toUtf8()
                            + "\". No such file or directory\n");

    // 18 levels of 250 characters: more than the longest path the system
    // opens. The child starts there, in the folder this process enters step by step.
    const QByteArray level(250, 'd');
    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE(::mkdir(level.constData(), 0755) == 0 && ::chdir(level.constData()) == 0);
    const int x = ::open("x", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_TRUE(x >= 0 && ::write(x, "abc", 3) == 3);
    ::close(x);
    QProcess child;
    child.start(QStringLiteral(PARCELON_CLI_EXECUTABLE), {QStringLiteral("md5"), QStringLiteral("x")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_EQ(child.readAllStandardOutput(), QByteArray());
    QString deepFolder = dir.Path();
    for (int i = 0; i < 18; ++i)
        deepFolder += u'/' + QString::fromLatin1(level);
    EXPECT_EQ(child.readAllStandardError(),
              "parcelon-cli: " + platform::CannotOpenFileText(deepFolder + "/x", ENAMETOOLONG).toUtf8() + '\n');
#endif
}

// What standard input brings is split as it comes, into the parts and the
// record the same bytes split as a file give, and joined back into a pipe.
TEST_F(CommandLineExecutable, PipesAreSplitAsTheyComeAndJoinedBackIntoAPipe)
{
#ifdef _WIN32
    GTEST_SKIP() << "sh, head and cmp are Linux's";
#else
    struct Case {
        int64_t size;
        int parts;
    };
    // A short last part, parts that end with the stream, one byte, nothing.
    const Case cases[] = {{2500000, 3}, {2000000, 2}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        const QString folder = QString::number(c.size);
        ASSERT_TRUE(QDir(dir.Path()).mkdir(folder));
        const ByteOutcome split = Shell(QStringLiteral(R"(cd %1 && head -c %2 /dev/urandom > original &&
            cat original | "$0" split - --volume 1MB --name x.bin --md5 &&
            "$0" split original --volume 1MB --md5 --out byfile)")
                                            .arg(folder)
                                            .arg(c.size));
        ASSERT_EQ(split.status, 0) << split.err.toStdString();
        EXPECT_EQ(split.out + split.err, QByteArray()) << c.size;
        const split::ReadRecord streamed = split::ReadSetRecord(dir(folder + "/x.bin.parcelon"));
        const split::ReadRecord filed = split::ReadSetRecord(dir(folder + "/byfile/original.parcelon"));
        ASSERT_EQ(streamed.Kind, split::RecordFileKind::Record) << c.size;
        EXPECT_TRUE(streamed.Record.Complete);
        EXPECT_EQ(streamed.Record.SourceName, "x.bin");
        EXPECT_EQ(streamed.Record.SourceSize, c.size);
        EXPECT_EQ(streamed.Record.PartCount(), c.parts);
        EXPECT_EQ(streamed.Record.PartSizes, filed.Record.PartSizes);
        EXPECT_EQ(streamed.Record.PartHashes, filed.Record.PartHashes);
        EXPECT_EQ(streamed.Record.SourceHash, filed.Record.SourceHash);
        EXPECT_EQ(streamed.Record.PartMd5s, filed.Record.PartMd5s);
        EXPECT_EQ(streamed.Record.SourceMd5, filed.Record.SourceMd5);
        for (int k = 1; k <= c.parts + 1; ++k)
            EXPECT_EQ(QFile::exists(dir(folder + "/x.bin" + split::PartSuffix(k))), k <= c.parts) << c.size << ' ' << k;
        if (c.parts == 0)
            continue;
        const ByteOutcome joined =
            Shell(QStringLiteral(R"(cd %1 && "$0" join x.bin.001 --out - | cmp - original)").arg(folder));
        EXPECT_EQ(joined.status, 0) << joined.out.toStdString() << joined.err.toStdString();
        EXPECT_EQ(joined.out + joined.err, QByteArray());
    }

    // Without a record the parts go out as cat writes them, with the note.
    ASSERT_TRUE(QFile::remove(dir("2500000/x.bin.parcelon")));
    const ByteOutcome unproven = Shell(R"(cd 2500000 && "$0" join x.bin.001 --out - | cmp - original)");
    EXPECT_EQ(unproven.status, 0);
    EXPECT_EQ(QString::fromUtf8(unproven.err), ErrorLine(join::NoRecordNote()));

    // Parts of an earlier split of the name would mix with the new ones.
    const ByteOutcome again = Shell(R"(cd 2000000 && cat original | "$0" split - --volume 1MB --name x.bin)");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(QString::fromUtf8(again.err),
              ErrorLine(split::StreamStalePartsText(dir("2000000") + u'/',
                                                    {dir("2000000/x.bin.001"), dir("2000000/x.bin.002")})
                        + "\r\nNothing was read from standard input; --replace removes them."));
    const ByteOutcome replaced =
        Shell(R"(cd 2000000 && head -c 1000 original | "$0" split - --volume 1MB --name x.bin --replace && ls)");
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_EQ(replaced.out, "byfile\noriginal\nx.bin.001\nx.bin.parcelon\n");
#endif
}

// A pipe cannot be taken back: a damaged part stops the join before any of
// its bytes go out, and an input that fails or is stopped leaves the record
// unfinished.
TEST_F(CommandLineExecutable, APipeGetsOnlyProvenPartsAndAFailedInputLeavesTheSetUnfinished)
{
#ifdef _WIN32
    GTEST_SKIP() << "sh, head and signals are Linux's";
#else
    ASSERT_EQ(Shell(R"(head -c 2500000 /dev/urandom | "$0" split - --volume 1MB --name x.bin)").status, 0);
    const QByteArray first = ReadWholeFile(dir("x.bin.001"));
    QByteArray second = ReadWholeFile(dir("x.bin.002"));
    second[500000] = char(second[500000] ^ 1);
    dir.MakeFile("x.bin.002", second);
    const ByteOutcome damaged = Shell(R"("$0" join x.bin.001 --out - > joined)");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(QString::fromUtf8(damaged.err),
              ErrorLine(join::StreamStoppedText(join::PartDigestText(dir("x.bin.002"), dir("x.bin.parcelon")),
                                                "standard output")));
    EXPECT_EQ(ReadWholeFile(dir("joined")), first);

    // With recovery files a part lost before the join, or found damaged on
    // the way, is rebuilt before its turn, and no byte of the damaged one goes out.
    dir.MakeFile("r.bin", 3000, 5);
    ASSERT_EQ(Cli({"split", "r.bin", "--volume", "1000", "--recovery", "1"}).status, 0);
    const QByteArray third = ReadWholeFile(dir("r.bin.003"));
    struct Loss {
        const char* part;
        std::function<void()> lose;
    };
    const Loss losses[] = {
        {"r.bin.002", [&] { ASSERT_TRUE(QFile::remove(dir("r.bin.002"))); }},
        {"r.bin.003",
         [&] { dir.MakeFile("r.bin.003", QByteArray(third).replace(0, 1, third.left(1) == "x" ? "y" : "x")); }},
    };
    for (const Loss& loss : losses) {
        loss.lose();
        const ByteOutcome rebuilt = Shell(R"("$0" join r.bin.001 --out - | cmp - r.bin)");
        EXPECT_EQ(rebuilt.status, 0) << loss.part << rebuilt.out.toStdString();
        EXPECT_EQ(QString::fromUtf8(rebuilt.err),
                  ErrorLine(QStringLiteral("rebuilding from the recovery files: ") + dir(loss.part))
                      + ErrorLine(join::RebuiltPartsNote({dir(loss.part)})))
            << loss.part;
        ASSERT_EQ(Cli({"repair", "r.bin.001", "--quiet"}).status, 0) << loss.part;
    }

    // The reader gone: one line, and a writer's status for SIGPIPE.
    dir.MakeFile("big.bin", 4 << 20, 6);
    ASSERT_EQ(Cli({"split", "big.bin", "--volume", "1MiB"}).status, 0);
    const ByteOutcome closed =
        Shell(R"({ "$0" join big.bin.001 --out - 2>err; echo $? >status; } | head -c 10 >/dev/null;
        cat status err)");
    EXPECT_EQ(closed.out, "141\nparcelon-cli: standard output was closed by its reader before the join ended\n");

    // A read that fails: standard input is a folder.
    const ByteOutcome unreadable = Shell(R"(mkdir folder && "$0" split - --volume 1MB --name y.bin < folder)");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(QString::fromUtf8(unreadable.err), ErrorLine(platform::ReadErrorText("standard input", EISDIR)));
    EXPECT_FALSE(QFile::exists(dir("y.bin.001")));
    const split::ReadRecord failed = split::ReadSetRecord(dir("y.bin.parcelon"));
    ASSERT_EQ(failed.Kind, split::RecordFileKind::Record);
    EXPECT_FALSE(failed.Record.Complete);

    // Stopped while it waits for more: the whole part stays, the one cut short goes.
    const ByteOutcome stopped =
        Shell(R"((head -c 1500000 /dev/urandom; sleep 3) | "$0" split - --volume 1MB --name z.bin &
        split=$!
        while [ ! -e z.bin.002 ]; do sleep 0.05; done
        kill -TERM $split
        wait $split
        echo $?)");
    EXPECT_EQ(stopped.out, "143\n");
    EXPECT_EQ(QFileInfo(dir("z.bin.001")).size(), 1000000);
    EXPECT_FALSE(QFile::exists(dir("z.bin.002")));
    const split::ReadRecord cut = split::ReadSetRecord(dir("z.bin.parcelon"));
    ASSERT_EQ(cut.Kind, split::RecordFileKind::Record);
    EXPECT_FALSE(cut.Record.Complete);
    const Outcome refused = Cli({"join", "z.bin.001", "--out", "-"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, ErrorLine(join::UnfinishedSplitText(dir("z.bin.parcelon"))));
#endif
}

} // namespace
