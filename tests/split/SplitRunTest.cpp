// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/SplitRun.h"
#include "platform/Exceptions.h"
#include "split/SetRecord.h"
#include "support/Faults.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace split;
using platform::CopyOptions;

namespace {

QStringList PartPaths(const TempFolder& dir, const QString& folder, const QString& name, int count)
{
    QStringList paths;
    for (int k = 1; k <= count; ++k)
        paths << dir(folder + u'/' + name + PartSuffix(k));
    return paths;
}

struct Recorder {
    QStringList log;
    std::function<void()> duringPump;
    SplitEvents Events()
    {
        SplitEvents events;
        events.Pump = [this] {
            if (duringPump)
                duringPump();
        };
        events.PartStarting = [this](int32_t k, const QString& name) {
            log << QStringLiteral("start %1 %2").arg(k).arg(name);
        };
        events.PartWritten = [this](int32_t k) { log << QStringLiteral("done %1").arg(k); };
        return events;
    }
};

SplitJob Job(const TempFolder& dir, const QString& source, int64_t size, SplitPlan plan, int64_t bufferSize,
             bool kernel)
{
    QDir(dir.Path()).mkpath(QStringLiteral("out"));
    return {source, dir(QStringLiteral("out")), size, plan, CopyOptions{bufferSize, kernel, {}, {}}};
}

// Dates the file back, so that any write from now on shows in its time
// (the system's clock moves in steps of a few milliseconds).
#ifndef _WIN32 // only a test that Windows' share modes make moot dates a file back
void Backdate(const QString& path)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {946684800, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}
#endif

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

template <typename Error> QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class SplitRunTest : public ::testing::TestWithParam<bool> {};

TEST_P(SplitRunTest, PartsConcatenateToTheSourceForEveryPlan)
{
    TempFolder dir;
    const int64_t size = 10007;
    const QString source = dir.MakeFile(QStringLiteral("data.bin"), size);
    const SplitPlan plans[] = {PlanEqualParts(size, 1),
                               PlanEqualParts(size, 3),
                               PlanEqualParts(size, 7),
                               PlanEqualParts(size, 1500),
                               PlanVolume(size, QStringLiteral("1"), QStringLiteral("KB")),
                               PlanVolume(size, QStringLiteral("10007"), QString())};
    for (const SplitPlan& plan : plans) {
        QDir(dir(QStringLiteral("out"))).removeRecursively();
        Recorder recorder;
        RunSplit(Job(dir, source, size, plan, 1000, GetParam()), recorder.Events());
        const QStringList parts = PartPaths(dir, QStringLiteral("out"), QStringLiteral("data.bin"), plan.PartCount);
        EXPECT_TRUE(ConcatenationEquals(parts, source)) << plan.PartCount;
        EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out/data.bin")) + PartSuffix(plan.PartCount + 1)));
        EXPECT_EQ(recorder.log.size(), 2 * plan.PartCount);
        EXPECT_EQ(recorder.log.value(0), QStringLiteral("start 1 data.bin.001"));
        EXPECT_EQ(recorder.log.value(1), QStringLiteral("done 1"));
    }
}

// Splitting the old size of a grown file would lose its end and call the
// parts whole; splitting a shrunk one would fail halfway.
TEST_P(SplitRunTest, ASourceOfAnotherSizeThanChosenIsRefusedBeforeAnythingIsCreated)
{
    TempFolder dir;
    for (const int64_t now : {5000, 2000}) {
        const QString source = dir.MakeFile(QStringLiteral("changed.bin"), now);
        QDir(dir(QStringLiteral("out"))).removeRecursively();
        const SplitJob job = Job(dir, source, 3000, PlanEqualParts(3000, 2), 700, GetParam());
        EXPECT_EQ(ErrorOf<platform::Exception>([&] { RunSplit(job, {}); }),
                  QStringLiteral("The file \"%1\" changed after it was chosen (3000 bytes then, %2 now).\r\n"
                                 "The file was not split; please choose it again.")
                      .arg(source)
                      .arg(now));
        EXPECT_EQ(Entries(dir(QStringLiteral("out"))), QStringList());
    }
}

// The record says "writing" from before the first part until the last is
// whole, with every part's planned size; a stop or a failure leaves it so.
TEST_P(SplitRunTest, TheRecordSaysWritingUntilTheLastPartIsWhole)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("rec.bin"), 10007);
    const QString recordPath = dir(QStringLiteral("out/rec.bin.parcelon"));
    Recorder recorder;
    std::vector<ReadRecord> seen;
    recorder.duringPump = [&] { seen.push_back(ReadSetRecord(recordPath)); };
    RunSplit(Job(dir, source, 10007, PlanEqualParts(10007, 3), 1000, GetParam()), recorder.Events());
    ASSERT_FALSE(seen.empty());
    for (const ReadRecord& during : seen) {
        ASSERT_EQ(during.Kind, RecordFileKind::Record);
        EXPECT_FALSE(during.Record.Complete);
        EXPECT_EQ(during.Record.PartSizes, (std::vector<int64_t>{3336, 3336, 3335}));
    }
    const ReadRecord after = ReadSetRecord(recordPath);
    ASSERT_EQ(after.Kind, RecordFileKind::Record);
    EXPECT_TRUE(after.Record.Complete);
    EXPECT_EQ(after.Record.SourceName, QStringLiteral("rec.bin"));
    EXPECT_EQ(after.Record.SourceSize, 10007);
    EXPECT_EQ(after.Record.PartSizes, (std::vector<int64_t>{3336, 3336, 3335}));
    EXPECT_FALSE(after.Record.HasMd5s());

    // Split again into the same folder: the record is replaced, never appended to.
    SplitJob again = Job(dir, source, 10007, PlanEqualParts(10007, 2), 1000, GetParam());
    again.RemoveStaleParts = true;
    RunSplit(again, {});
    EXPECT_EQ(ReadSetRecord(recordPath).Record.PartSizes, (std::vector<int64_t>{5004, 5003}));
}

// Digests are taken as the bytes pass, in md5sum's form: md5sum -c checks the
// parts and the source with the record itself.
TEST_P(SplitRunTest, RecordedDigestsAreMd5sumsThatMd5sumChecks)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("sum.bin"), 10007);
    SplitJob job = Job(dir, source, 10007, PlanEqualParts(10007, 3), 1000, GetParam());
    job.OutputFolder = dir.Path(); // beside the source, where md5sum finds both
    job.RecordMd5s = true;
    RunSplit(job, {});
    const SetRecord record = ReadSetRecord(dir(QStringLiteral("sum.bin.parcelon"))).Record;
    ASSERT_EQ(record.PartMd5s.size(), 3u);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(record.PartMd5s[size_t(k - 1)],
                  Md5sumUpper(dir(QStringLiteral("sum.bin") + PartSuffix(k))).toLower().toLatin1());
    EXPECT_EQ(record.SourceMd5, Md5sumUpper(source).toLower().toLatin1());
#ifndef _WIN32 // no md5sum on Windows
    QProcess md5sum;
    md5sum.setWorkingDirectory(dir.Path());
    md5sum.start(QStringLiteral("md5sum"), {QStringLiteral("-c"), QStringLiteral("sum.bin.parcelon")});
    ASSERT_TRUE(md5sum.waitForFinished(60000));
    EXPECT_EQ(md5sum.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(md5sum.readAllStandardOutput()),
              QStringLiteral("sum.bin.001: OK\nsum.bin.002: OK\nsum.bin.003: OK\nsum.bin: OK\n"));
#endif
}

// Every split records each part's XXH3-128 and the whole file's, as xxh128sum
// prints them, whether a step is hashed on the copying thread or handed to
// the watch's (from 64 KiB on) and across buffer edges.
TEST_P(SplitRunTest, EveryRecordHoldsTheDigestsXxh128sumGives)
{
    // Small parts: every step is hashed where it is copied.
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("x.bin"), 100);
    SplitJob job = Job(dir, source, 100, PlanEqualParts(100, 3), 1 << 20, GetParam());
    RunSplit(job, {});
    const SetRecord small = ReadSetRecord(dir(QStringLiteral("out/x.bin.parcelon"))).Record;
    ASSERT_EQ(small.PartHashes.size(), small.PartSizes.size());
    const QByteArray bytes = ReadWholeFile(source);
    for (size_t i = 0, offset = 0; i < small.PartSizes.size(); offset += size_t(small.PartSizes[i++]))
        EXPECT_EQ(small.PartHashes[i], TinyHash::Xxh128Of(bytes.constData() + offset, small.PartSizes[i])) << i;
    EXPECT_EQ(*small.SourceHash, TinyHash::Xxh128Of(bytes.constData(), bytes.size()));

    TempFolder many;
    const QString manySource = many.MakeFile(QStringLiteral("m.bin"), (5 << 20) + 7);
    SplitJob parts = Job(many, manySource, (5 << 20) + 7, PlanVolume((5 << 20) + 7, QStringLiteral("1100000"), {}),
                         1 << 20, GetParam());
    parts.OutputFolder = many.Path();
    RunSplit(parts, {});
    const SetRecord record = ReadSetRecord(many(QStringLiteral("m.bin.parcelon"))).Record;
    ASSERT_EQ(record.PartHashes.size(), 5u);
    QString expected;
    for (int k = 1; k <= 5; ++k) {
        const QString name = QStringLiteral("m.bin") + PartSuffix(k);
        const QByteArray part = ReadWholeFile(many(name));
        EXPECT_EQ(record.PartHashes[size_t(k - 1)], TinyHash::Xxh128Of(part.constData(), part.size())) << k;
        expected += TinyHash::DigestHex(record.PartHashes[size_t(k - 1)]) + QStringLiteral("  ") + name + u'\n';
    }
    const QByteArray all = ReadWholeFile(manySource);
    EXPECT_EQ(*record.SourceHash, TinyHash::Xxh128Of(all.constData(), all.size()));
#ifndef _WIN32
    if (QStandardPaths::findExecutable(QStringLiteral("xxh128sum")).isEmpty())
        GTEST_SKIP() << "xxh128sum is not installed";
    QProcess xxh128sum;
    xxh128sum.setWorkingDirectory(many.Path());
    QStringList names;
    for (int k = 1; k <= 5; ++k)
        names << QStringLiteral("m.bin") + PartSuffix(k);
    xxh128sum.start(QStringLiteral("xxh128sum"), names);
    ASSERT_TRUE(xxh128sum.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(xxh128sum.readAllStandardOutput()), expected);
#endif
}

// A source written to during the run gives parts of two different files.
TEST_P(SplitRunTest, ASourceChangedDuringTheRunFailsItAndTheRecordStaysUnfinished)
{
#ifdef _WIN32
    GTEST_SKIP() << "the source is held with share mode none: no other program can write it during the run";
#else
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("live.bin"), 6000);
    Backdate(source);
    Recorder recorder;
    recorder.duringPump = [&] {
        if (recorder.log.size() == 3) { // part 2 under way
            QFile file(source);
            file.open(QIODevice::ReadWrite);
            file.write("changed");
            recorder.log << QStringLiteral("written");
        }
    };
    EXPECT_EQ(ErrorOf<platform::EReadError>([&] {
                  RunSplit(Job(dir, source, 6000, PlanEqualParts(6000, 3), 500, GetParam()), recorder.Events());
              }),
              QStringLiteral("The file \"%1\" changed while it was split.\r\nThe split is unfinished.").arg(source));
    EXPECT_FALSE(recorder.log.contains(QStringLiteral("done 2")));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out/live.bin.003"))));
    const ReadRecord record = ReadSetRecord(dir(QStringLiteral("out/live.bin.parcelon")));
    ASSERT_EQ(record.Kind, RecordFileKind::Record);
    EXPECT_FALSE(record.Record.Complete);
#endif
}

TEST_P(SplitRunTest, ASourceThatShrinksMidRunIsAReadErrorAndEarlierPartsStay)
{
#ifdef _WIN32
    GTEST_SKIP() << "the source is held with share mode none: no other program can shrink it during the run";
#else
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("shrink.bin"), 4000);
    Recorder recorder;
    recorder.duringPump = [&] {
        if (recorder.log.contains(QStringLiteral("done 1")))
            QFile::resize(source, 2500);
    };
    EXPECT_EQ(ErrorOf<platform::EReadError>([&] {
                  RunSplit(Job(dir, source, 4000, PlanEqualParts(4000, 2), 500, GetParam()), recorder.Events());
              }),
              QStringLiteral("Stream read error on \"%1\". The file ended before the bytes expected").arg(source));
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("out/shrink.bin.001"))), PatternBytes(0, 2000));
    const QByteArray second = ReadWholeFile(dir(QStringLiteral("out/shrink.bin.002")));
    EXPECT_LE(second.size(), 500);
    EXPECT_EQ(second, PatternBytes(2000, second.size()));
#endif
}

TEST_P(SplitRunTest, AFullMediumIsAWriteErrorAfterTheWholePartsBeforeIt)
{
#ifdef _WIN32
    GTEST_SKIP() << "RLIMIT_FSIZE is Linux only; WindowsFileStream fails a write at the stream";
#else
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("big.bin"), 30000);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = 12000;
    setrlimit(RLIMIT_FSIZE, &lowered);
    const QString error = ErrorOf<platform::EWriteError>(
        [&] { RunSplit(Job(dir, source, 30000, PlanEqualParts(30000, 2), 4096, GetParam()), {}); });
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(
        error,
        QStringLiteral("Stream write error on \"%1\". File too large").arg(dir(QStringLiteral("out/big.bin.001"))));
    const QByteArray kept = ReadWholeFile(dir(QStringLiteral("out/big.bin.001")));
    EXPECT_EQ(kept, PatternBytes(0, 12000));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out/big.bin.002"))));
    EXPECT_FALSE(ReadSetRecord(dir(QStringLiteral("out/big.bin.parcelon"))).Record.Complete);
#endif
}

// Stopped at any pump, the run leaves only whole parts, numbered from 1 on.
TEST_P(SplitRunTest, AStopAtAnyPumpLeavesOnlyWholeParts)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("stop.bin"), 4000);
    const SplitPlan plan = PlanEqualParts(4000, 3);
    for (int stopAt = 1;; ++stopAt) {
        QDir(dir(QStringLiteral("out"))).removeRecursively();
        int pumps = 0;
        Recorder recorder;
        recorder.duringPump = [&] {
            if (++pumps == stopAt)
                throw platform::ERunStopped();
        };
        const SplitJob job = Job(dir, source, 4000, plan, 500, GetParam());
        bool stopped = true;
        try {
            RunSplit(job, recorder.Events());
            stopped = false;
        } catch (const platform::ERunStopped&) {
        }
        int64_t offset = 0;
        bool gone = false;
        for (int32_t k = 1; k <= plan.PartCount; ++k) {
            const QString part = dir(QStringLiteral("out/stop.bin") + PartSuffix(k));
            const int64_t length = plan.PartLength(k, offset, 4000);
            if (QFile::exists(part)) {
                EXPECT_FALSE(gone) << "part " << k << ", stop at pump " << stopAt;
                EXPECT_EQ(ReadWholeFile(part), PatternBytes(offset, length))
                    << "part " << k << ", stop at pump " << stopAt;
            }
            gone = gone || !QFile::exists(part);
            offset += length;
        }
        const ReadRecord record = ReadSetRecord(dir(QStringLiteral("out/stop.bin.parcelon")));
        EXPECT_EQ(record.Kind, RecordFileKind::Record) << "stop at pump " << stopAt;
        EXPECT_EQ(record.Record.Complete, !stopped) << "stop at pump " << stopAt;
        if (!stopped)
            break;
    }
}

TEST_P(SplitRunTest, OpenAndCreateFailuresNameTheFile)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("s.bin"), 3000);
    const SplitJob job = Job(dir, source, 3000, PlanEqualParts(3000, 3), 1000, GetParam());
    {
        HeldLock lock(source);
        EXPECT_EQ(ErrorOf<platform::EFOpenError>([&] { RunSplit(job, {}); }),
                  platform::CannotOpenFileText(source, platform::ErrorSharingViolation));
    }
    // A read-only file where the second part goes: found before anything is written.
    const QString blocker = dir.MakeFile(QStringLiteral("out/s.bin.002"), QByteArray("keep me"));
    QFile::setPermissions(blocker, QFile::ReadOwner);
    EXPECT_EQ(ErrorOf<platform::EFCreateError>([&] { RunSplit(job, {}); }),
              platform::CannotCreateFileText(blocker, platform::ErrorAccessDenied));
    EXPECT_EQ(Entries(dir(QStringLiteral("out"))), QStringList{QStringLiteral("s.bin.002")});
    EXPECT_EQ(ReadWholeFile(blocker), QByteArray("keep me"));
    // Any other file of a part's name is replaced.
    QFile::setPermissions(blocker, QFile::ReadOwner | QFile::WriteOwner);
    RunSplit(job, {});
    EXPECT_EQ(ReadWholeFile(blocker), PatternBytes(1000, 1000));
}

INSTANTIATE_TEST_SUITE_P(KernelAndBuffered, SplitRunTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kernel" : "Buffered"; });

TEST(SplitRun, PartPathsTolerateATrailingDelimiter)
{
#ifdef _WIN32
    GTEST_SKIP() << "\"/\" paths and symbolic links; WindowsPaths has the drive paths";
#else
    EXPECT_EQ(PartPath(QStringLiteral("/d/out"), QStringLiteral("a.001")), QStringLiteral("/d/out/a.001"));
    EXPECT_EQ(PartPath(QStringLiteral("/d/out/"), QStringLiteral("a.001")), QStringLiteral("/d/out/a.001"));
    EXPECT_EQ(FirstPartName(QStringLiteral("/d/movie.iso")), QStringLiteral("movie.iso.001"));
    TempFolder dir;
    EXPECT_EQ(ProbeFileSize(dir.MakeFile(QStringLiteral("ten"), 10)), 10);
    EXPECT_EQ(ProbeFileSize(dir.Path()), 0);
    EXPECT_EQ(ProbeFileSize(dir(QStringLiteral("missing"))), 0);
    QFile::link(dir(QStringLiteral("ten")), dir(QStringLiteral("link")));
    EXPECT_EQ(ProbeFileSize(dir(QStringLiteral("link"))), 10);
#endif
}

// A caller that holds the source open since its checks hands it to the run,
// which reads through it: a second open of a file held without sharing fails
// on Windows. A held source of another size than chosen is refused unsplit.
TEST(SplitRun, TheRunReadsTheSourceItsCallerHolds)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("held.bin"), 3000);
    SplitJob job = Job(dir, source, 3000, PlanEqualParts(3000, 3), 1000, true);
    {
        SplitSource held(source);
        job.HeldSource = &held;
        RunSplit(job, {});
    }
    EXPECT_TRUE(ConcatenationEquals(PartPaths(dir, QStringLiteral("out"), QStringLiteral("held.bin"), 3), source));

    QDir(dir(QStringLiteral("out"))).removeRecursively();
    SplitSource held(source);
    job.HeldSource = &held;
    job.SourceFileSize = 2000;
    job.Plan = PlanEqualParts(2000, 2);
    EXPECT_EQ(ErrorOf<platform::Exception>([&] { RunSplit(job, {}); }),
              QStringLiteral("The file \"%1\" changed after it was chosen (2000 bytes then, 3000 now).\r\n"
                             "The file was not split; please choose it again.")
                  .arg(source));
    EXPECT_FALSE(QFileInfo::exists(dir(QStringLiteral("out/held.bin.001"))));
}

// Parts and record are as private as the source, whatever was there before.
TEST(SplitRun, PartsTakeTheSourcesPermissionBits)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits and the umask are Linux only";
#else
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("key.pem"), 3000);
    ::chmod(QFile::encodeName(source).constData(), 0600);
    QDir().mkpath(dir(QStringLiteral("out")));
    const QString replaced = dir.MakeFile(QStringLiteral("out/key.pem.002"), 10);
    ::chmod(QFile::encodeName(replaced).constData(), 0644);
    UmaskScope mask(022);
    RunSplit(Job(dir, source, 3000, PlanEqualParts(3000, 3), 1000, true), {});
    for (const QString& name : {QStringLiteral("key.pem.001"), QStringLiteral("key.pem.002"),
                                QStringLiteral("key.pem.003"), QStringLiteral("key.pem.parcelon")})
        EXPECT_EQ(PermissionBits(dir(QStringLiteral("out/") + name)), 0600) << name.toStdString();
#endif
}

// Only regular files named exactly as parts numbered above the new last part
// are stale; they refuse the split, or go when it is told to remove them.
TEST(SplitRun, StalePartsAreFoundExactlyAndRemovedOnlyWhenAsked)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("x.bin"), 3000);
    const QString out = dir(QStringLiteral("out"));
    QDir().mkpath(out);
    const QStringList others{"x.bin.001",     "x.bin.003", "x.bin.0004", "x.bin.04",  "x.bin.4", "x.bin.004.bak",
                             "x.bin.old.004", "y.bin.004", "xx.bin.004", "x.bin.1e3", "x.bin.",  "x.bin.parcelon.004"};
    for (const QString& name : others)
        dir.MakeFile(QStringLiteral("out/") + name, 5);
    QDir(out).mkdir(QStringLiteral("x.bin.006"));
    const QString target = dir.MakeFile(QStringLiteral("elsewhere.bin"), 5);
#ifndef _WIN32 // Qt makes a shortcut file of a link on Windows
    QFile::link(target, out + QStringLiteral("/x.bin.007"));
#endif
    dir.MakeFile(QStringLiteral("out/x.bin.004"), 5);
    dir.MakeFile(QStringLiteral("out/x.bin.1000"), 5);
    dir.MakeFile(QStringLiteral("out/x.bin.10000000000000000000000"), 5);

    const QString slash(platform::PathDelim);
    const QStringList stale{out + slash + QStringLiteral("x.bin.004"), out + slash + QStringLiteral("x.bin.1000"),
                            out + slash + QStringLiteral("x.bin.10000000000000000000000")};
    EXPECT_EQ(FindStaleParts(out, QStringLiteral("x.bin"), 3), stale);
    EXPECT_EQ(FindStaleParts(out + slash, QStringLiteral("x.bin"), 1000), stale.mid(2));
    EXPECT_EQ(FindStaleParts(dir(QStringLiteral("missing")), QStringLiteral("x.bin"), 3), QStringList());

    const QStringList before = Entries(out);
    SplitJob job = Job(dir, source, 3000, PlanEqualParts(3000, 3), 1000, true);
    EXPECT_EQ(ErrorOf<platform::Exception>([&] { RunSplit(job, {}); }),
              QStringLiteral("Parts of an earlier split are in \"%1\": \"x.bin.004\" to "
                             "\"x.bin.10000000000000000000000\" (3 files).\r\nThey would be joined with the new "
                             "parts.\r\nThe file was not split.")
                  .arg(out));
    EXPECT_EQ(Entries(out), before);

    job.RemoveStaleParts = true;
    RunSplit(job, {});
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
#ifdef _WIN32
    for (const QString& name : others + QStringList{"x.bin.006"})
#else
    for (const QString& name : others + QStringList{"x.bin.006", "x.bin.007"})
#endif
        EXPECT_TRUE(QFileInfo(out + slash + name).exists() || QFileInfo(out + slash + name).isSymLink())
            << name.toStdString();
    EXPECT_EQ(ReadWholeFile(target), PatternBytes(0, 5));
    EXPECT_TRUE(ConcatenationEquals(PartPaths(dir, QStringLiteral("out"), QStringLiteral("x.bin"), 3), source));
    const QString o = QStringLiteral("o").prepend(platform::PathDelim);
    EXPECT_EQ(StalePartsText(o, {o + platform::PathDelim + QStringLiteral("a.004")}),
              QStringLiteral(
                  "Parts of an earlier split are in \"%1\": \"a.004\".\r\nThey would be joined with the new parts.")
                  .arg(o));
}

// The join takes parts whatever the case of their names: an earlier split's
// "X.BIN.004" beside the new parts of "x.bin" is one of its stale parts, and so
// is part 0. Where names in other letters are other files, so is "X.Bin.002"
// beside the new "x.bin.002"; on Windows that is the part the split writes.
TEST(SplitRun, StalePartsAreFoundWhateverTheCaseOfTheirName)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("x.bin"), 3000);
    QDir().mkpath(dir(QStringLiteral("out")));
    QStringList stale{dir.MakeFile(QStringLiteral("out/x.bin.000"), 5),
                      dir.MakeFile(QStringLiteral("out/X.BIN.004"), 5)};
    const QString secondPart = dir.MakeFile(QStringLiteral("out/X.Bin.002"), 5);
#ifndef _WIN32
    stale.insert(1, secondPart);
#endif
    dir.MakeFile(QStringLiteral("out/x.bin.001"), 5);
    EXPECT_EQ(FindStaleParts(dir(QStringLiteral("out")), QStringLiteral("x.bin"), 3), stale);
    SplitJob job = Job(dir, source, 3000, PlanEqualParts(3000, 3), 1000, true);
    job.RemoveStaleParts = true;
    RunSplit(job, {});
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(ConcatenationEquals(PartPaths(dir, QStringLiteral("out"), QStringLiteral("x.bin"), 3), source));
    EXPECT_EQ(FindStaleParts(dir(QStringLiteral("out")), QStringLiteral("x.bin"), 3), QStringList());
}

// Refusals that come before anything is created: nothing new in the folder.
TEST(SplitRun, RefusalsBeforeTheFirstPartCreateNothing)
{
    TempFolder dir;
    const QString out = dir(QStringLiteral("out"));
    QDir().mkpath(out);

    // Someone's own file where the record goes is never replaced.
    const QString source = dir.MakeFile(QStringLiteral("notes.txt"), 3000);
    dir.MakeFile(QStringLiteral("out/notes.txt.parcelon"), QByteArray("my own notes"));
    const SplitJob job = Job(dir, source, 3000, PlanEqualParts(3000, 3), 1000, true);
    const QString record = dir(QStringLiteral("out/notes.txt.parcelon"));
    EXPECT_EQ(ErrorOf<platform::EFCreateError>([&] { RunSplit(job, {}); }), ForeignRecordText(record));
    EXPECT_EQ(Entries(out), QStringList{QStringLiteral("notes.txt.parcelon")});
    EXPECT_EQ(ReadWholeFile(record), QByteArray("my own notes"));

    // Names too long for the last part, or for the set record beside parts
    // that fit: a set that could never say whether it is whole is not begun.
    struct LongName {
        qsizetype length;
        int32_t parts;
        const char* refusedEnding;
    };
    for (const LongName& c : {LongName{251, 1000, ".1000"}, LongName{249, 2, ".parcelon"}}) {
        const QString name(c.length, u'n');
        const QString source = dir.MakeFile(name, 2000);
        EXPECT_EQ(ErrorOf<platform::EFCreateError>(
                      [&] { RunSplit(Job(dir, source, 2000, PlanEqualParts(2000, c.parts), 1000, true), {}); }),
                  platform::CannotCreateFileText(out + platform::PathDelim + name + QLatin1String(c.refusedEnding),
                                                 platform::ErrorNameTooLong))
            << c.refusedEnding;
    }
    EXPECT_EQ(Entries(out), QStringList{QStringLiteral("notes.txt.parcelon")});
}

// A record whose name only just fits is written through a hidden file of a
// shorter name, which is gone afterwards.
TEST(SplitRun, ANameThatLeavesJustRoomForTheRecordKeepsIt)
{
    TempFolder dir;
    const QString name = QString(246, u'j');
    const QString source = dir.MakeFile(name, 2500);
    RunSplit(Job(dir, source, 2500, PlanEqualParts(2500, 2), 1000, true), {});
    const QString out = dir(QStringLiteral("out"));
    EXPECT_EQ(Entries(out), (QStringList{name + QStringLiteral(".001"), name + QStringLiteral(".002"),
                                         name + QStringLiteral(".parcelon")}));
    const ReadRecord found = ReadSetRecord(out + platform::PathDelim + name + QStringLiteral(".parcelon"));
    ASSERT_EQ(found.Kind, RecordFileKind::Record);
    EXPECT_TRUE(found.Record.Complete);
    EXPECT_EQ(found.Record.PartSizes, (std::vector<int64_t>{1250, 1250}));
}

// What has no size to cut by is refused by name before the folder is made; an
// empty stored file still splits.
TEST(SplitRun, DevicesPipesAndMadeUpFilesAreNoSources)
{
    TempFolder dir;
#ifdef _WIN32
    // Windows has devices by name; no named pipes among files, nor files made up as they are read.
    for (const QString& path : {QStringLiteral("NUL"), QStringLiteral("\\\\.\\NUL")}) {
#else
    const QString pipe = dir(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/dev/zero"), QStringLiteral("/proc/cpuinfo"), pipe,
                                QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")}) {
        if (!QFileInfo::exists(path))
            continue;
#endif
        const QString refusal = QStringLiteral("\"%1\" has no size to split by: it is a device, a pipe or a file "
                                               "that the system makes up as it is read.")
                                    .arg(path);
        EXPECT_EQ(SplitSourceRefusal(path), refusal);
        SplitJob job{path, dir(QStringLiteral("out")), ProbeFileSize(path), PlanEqualParts(0, 2), {}};
        EXPECT_EQ(ErrorOf<platform::EFOpenError>([&] { RunSplit(job, {}); }), refusal);
        EXPECT_FALSE(QFileInfo::exists(dir(QStringLiteral("out"))));
    }
    EXPECT_EQ(SplitSourceRefusal(dir(QStringLiteral("missing"))),
              platform::CannotOpenFileText(dir(QStringLiteral("missing")), platform::ErrorNotFound));
    EXPECT_EQ(SplitSourceRefusal(dir.Path()), std::nullopt);
    const QString empty = dir.MakeFile(QStringLiteral("empty"), QByteArray());
    EXPECT_EQ(SplitSourceRefusal(empty), std::nullopt);
    RunSplit({empty, dir(QStringLiteral("out")), 0, PlanEqualParts(0, 2), {}}, {});
    EXPECT_EQ(
        Entries(dir(QStringLiteral("out"))),
        (QStringList{QStringLiteral("empty.001"), QStringLiteral("empty.002"), QStringLiteral("empty.parcelon")}));
}

// A part's name taken by what is not a file of its own (no part is written
// through a link, into a file with other names or into a pipe), or by a file
// the run could not write: refused before anything of the set changes. The
// earlier set there, its record with the MD5s included, stays as it was, and
// so does every file outside it.
TEST(SplitRun, PartNamesTheRunCouldNotWriteAreRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* what;
        int32_t part;
        int reason;
        // Puts it where the earlier set's part was; elsewhere: a file outside the set.
        std::function<void(const QString& part, const QString& elsewhere)> arrange;
    };
    std::unique_ptr<HeldLock> lock;
    const Case cases[] = {
        {"a read-only part", 1, platform::ErrorAccessDenied,
         [](const QString& part, const QString&) { QFile::setPermissions(part, QFile::ReadOwner); }},
        {"a part another program holds", 3, platform::ErrorSharingViolation,
         [&lock](const QString& part, const QString&) { lock = std::make_unique<HeldLock>(part); }},
#ifndef _WIN32 // links, pipes and sockets made as Linux makes them
        {"a link to a file outside the set", 2, platform::ErrorIsLink,
         [](const QString& part, const QString& elsewhere) {
             QFile::remove(part);
             QFile::link(elsewhere, part);
         }},
        {"a link that leads nowhere", 1, platform::ErrorIsLink,
         [](const QString& part, const QString& elsewhere) {
             QFile::remove(part);
             QFile::link(elsewhere + QStringLiteral(".gone"), part);
         }},
        {"a file with another name outside the set", 3, platform::ErrorHasOtherNames,
         [](const QString& part, const QString& elsewhere) {
             QFile::remove(part);
             ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(part).constData());
         }},
        {"a pipe", 2, platform::ErrorIsPipe,
         [](const QString& part, const QString&) {
             QFile::remove(part);
             ::mkfifo(QFile::encodeName(part).constData(), 0600);
         }},
        {"a socket", 2, platform::ErrorNotAFile,
         [](const QString& part, const QString&) {
             QFile::remove(part);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray path = QFile::encodeName(part);
             ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
             std::copy(path.begin(), path.end(), address.sun_path);
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             ::close(s);
         }},
#endif
        {"a folder", 3, platform::ErrorIsFolder,
         [](const QString& part, const QString&) {
             QFile::remove(part);
             QDir().mkpath(part + QStringLiteral("/inside"));
         }},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        QDir(dir.Path()).mkpath(QStringLiteral("keep"));
        const QString elsewhere = dir.MakeFile(QStringLiteral("keep/thesis.txt"), QByteArray("my thesis"));
        SplitJob job =
            Job(dir, dir.MakeFile(QStringLiteral("set.bin"), 3000, 1), 3000, PlanEqualParts(3000, 3), 1000, true);
        job.RecordMd5s = true;
        RunSplit(job, {});
        dir.MakeFile(QStringLiteral("set.bin"), 3000, 2);
        const QString part = dir(QStringLiteral("out/set.bin") + PartSuffix(c.part));
        // A held part changes nothing on disk, and Windows lets no one read it
        // while it is held: the folder is taken as it was before.
        const bool held = c.reason == platform::ErrorSharingViolation;
        QByteArrayList before = held ? dir.NativeSnapshot() : QByteArrayList();
        c.arrange(part, elsewhere);
        if (!held)
            before = dir.NativeSnapshot();
        EXPECT_EQ(ErrorOf<platform::EFCreateError>([&] { RunSplit(job, {}); }),
                  platform::CannotCreateFileText(part, c.reason))
            << c.what;
        lock.reset();
        EXPECT_EQ(dir.NativeSnapshot(), before) << c.what;
        EXPECT_EQ(ReadWholeFile(elsewhere), QByteArray("my thesis")) << c.what;
        const ReadRecord record = ReadSetRecord(dir(QStringLiteral("out/set.bin.parcelon")));
        EXPECT_TRUE(record.Record.Complete && record.Record.HasMd5s()) << c.what;
        QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// One split of a set at a time, whichever program runs it: while one runs, a
// second split of a source of the same name into the same folder is refused
// before it writes anything; a split of another name there is not.
TEST(SplitRun, ASecondSplitOfTheSameSetIsRefusedWhileTheFirstRuns)
{
    TempFolder dir;
    QDir(dir.Path()).mkpath(QStringLiteral("a"));
    QDir(dir.Path()).mkpath(QStringLiteral("b"));
    const QString first = dir.MakeFile(QStringLiteral("a/same.bin"), 3000, 1);
    const QString second = dir.MakeFile(QStringLiteral("b/same.bin"), 3000, 2);
    const QString other = dir.MakeFile(QStringLiteral("b/other.bin"), 2000, 3);
    const QString out = dir(QStringLiteral("out"));
    Recorder recorder;
    QString refusal;
    QByteArrayList before, after;
    recorder.duringPump = [&] {
        if (recorder.log.size() != 2 || !refusal.isEmpty()) // the first part written, the second not begun
            return;
        before = dir.NativeSnapshot();
        refusal = ErrorOf<platform::EFCreateError>([&] {
            RunSplit({second, out, 3000, PlanEqualParts(3000, 3), {}}, {});
        });
        after = dir.NativeSnapshot();
        RunSplit({other, out, 2000, PlanEqualParts(2000, 2), {}}, {});
    };
    RunSplit(Job(dir, first, 3000, PlanEqualParts(3000, 3), 1000, true), recorder.Events());
    EXPECT_EQ(refusal,
              QStringLiteral("The parts of \"same.bin\" in \"%1\" are in use by another run: a split or a join of "
                             "them has not ended.\r\nThe file was not split.")
                  .arg(out));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(ConcatenationEquals(PartPaths(dir, QStringLiteral("out"), QStringLiteral("same.bin"), 3), first));
    EXPECT_TRUE(ReadSetRecord(dir(QStringLiteral("out/same.bin.parcelon"))).Record.Complete);
    EXPECT_TRUE(ConcatenationEquals(PartPaths(dir, QStringLiteral("out"), QStringLiteral("other.bin"), 2), other));
}
