// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/JoinRun.h"
#include "PartFiles.h"
#include "join/JoinPlan.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "support/Faults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace join;
using platform::CopyBufferSize;

namespace {

// Joins parts with a copy mode; the events are recorded in order.
struct RecordedJoin {
    // Each run appends "created" when the output is made, then "k path" for every part joined, k
    // counting from 1. A second Run on the same object adds to the entries already here rather
    // than starting over.
    QStringList events;
    // Raised before onPump runs, so a hook that compares against it sees the current pump counted,
    // and the first pump reads 1.
    int pumps = 0;
    // Optional hook called from every pump. Tests use it to remove, shrink or rewrite a part, or
    // to throw, at a chosen point of the run.
    std::function<void()> onPump;

    // Only the parts, output path, copy mode and expectations are set, so every other JoinJob
    // field keeps its default. Exceptions thrown by RunJoin reach the caller unchanged.
    void Run(const QStringList& parts, const QString& output, bool kernelCopy, const PartExpectations& expected = {})
    {
        JoinJob job;
        job.Parts = parts;
        job.OutputPath = output;
        job.Copy.kernelCopy = kernelCopy;
        job.Expected = expected;
        JoinEvents on;
        // The handlers capture this, so the RecordedJoin must outlive the RunJoin call.
        on.Pump = [this] {
            ++pumps;
            if (onPump)
                onPump();
        };
        on.OutputCreated = [this] { events << QStringLiteral("created"); };
        on.PartJoined = [this](int k, const QString& path) { events << QStringLiteral("%1 %2").arg(k).arg(path); };
        RunJoin(job, on);
    }
};

} // namespace

// The bool parameter sets kernelCopy. Each TEST_P runs once with the kernel's copy and once with
// the buffered copy, named by the instantiation below.
class JoinRunTest : public ::testing::TestWithParam<bool> {
protected:
    bool Kernel() const { return GetParam(); }
    // A fresh folder for each test and parameter, so parts and outputs from one run never reach
    // another.
    TempFolder dir;
};

TEST_P(JoinRunTest, JoinsEveryPartWholeInOrderAndPumpsAfterEveryBuffer)
{
    // The sizes cover an empty first part, one byte, exactly one buffer, one byte past a buffer,
    // several buffers plus a remainder, an empty part in the middle and a short last part.
    const std::vector<int64_t> sizes{0, 1, CopyBufferSize, CopyBufferSize + 1, (3 << 20) + 5, 0, 7};
    // Passing the base name as the source name writes the unsplit file under that name, beside its
    // parts, for the comparison below.
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), sizes, QStringLiteral("movie.avi"));
    // An existing output is emptied first.
    const QString output = dir.MakeFile(QStringLiteral("out"), 5 << 20, 9);

    RecordedJoin join;
    join.Run(parts, output, Kernel());
    EXPECT_TRUE(ConcatenationEquals({output}, dir(QStringLiteral("movie.avi"))));
    QStringList expected{QStringLiteral("created")};
    // The expected events are built the way RecordedJoin formats them: "created", then each part's
    // 1-based index and path, in listing order.
    for (int k = 1; k <= parts.size(); ++k)
        expected << QStringLiteral("%1 %2").arg(k).arg(parts[k - 1]);
    EXPECT_EQ(join.events, expected);

    // Without the kernel's copy: one pump before and after each part, one per buffer.
    if (!Kernel()) {
        int pumps = 0;
        for (int64_t size : sizes)
            pumps += 2 + static_cast<int>((size + CopyBufferSize - 1) / CopyBufferSize);
        EXPECT_EQ(join.pumps, pumps);
    }
}

TEST_P(JoinRunTest, APartRemovedAfterTheListingEndsTheRunAndLeavesNothing)
{
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), {1000, 2000, 3000});
    RecordedJoin join;
    // Two events means "created" and the first part are done. The second part goes before it is
    // opened, so the run fails with an open error that names it.
    join.onPump = [&] {
        if (join.events.size() == 2)
            QFile::remove(parts[1]);
    };
    EXPECT_EQ(ErrorText<platform::EFOpenError>([&] { join.Run(parts, dir(QStringLiteral("out")), Kernel()); }),
              platform::CannotOpenFileText(parts[1], platform::ErrorNotFound));
    // Neither the output name nor the unfinished name the run writes under may survive the
    // failure.
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out"))));
    EXPECT_FALSE(QFile::exists(UnfinishedPath(dir(QStringLiteral("out")))));
}

TEST_P(JoinRunTest, APartShrunkDuringTheRunIsAReadError)
{
#ifdef _WIN32
    GTEST_SKIP() << "a part is read with share mode none: no other program can shrink it meanwhile";
#else
    // The second part is 3 MiB, so the third pump inside it falls after its first step, with more
    // of it still to read.
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), {1000, 3 << 20, 1000});
    RecordedJoin join;
    int pumpsInSecondPart = 0;
    join.onPump = [&] {
        // Pumps after the first part: after it, before the second, after the second's first step.
        if (join.events.size() == 2 && ++pumpsInSecondPart == 3)
            QFile::resize(parts[1], 100000);
    };
    EXPECT_EQ(ErrorText<platform::EReadError>([&] { join.Run(parts, dir(QStringLiteral("out")), Kernel()); }),
              platform::ReadErrorText(parts[1], platform::ErrorEndOfFile));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out"))));
    EXPECT_FALSE(QFile::exists(UnfinishedPath(dir(QStringLiteral("out")))));
#endif
}

TEST_P(JoinRunTest, AWriteThatStoresLessIsAWriteError)
{
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full and RLIMIT_FSIZE are Linux only; WindowsFileStream fails a write at the stream";
#else
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), {4000, 4000, 4000});
    RecordedJoin join;
    // /dev/full can be opened, but each write fails with "No space left on device"; the expected
    // message carries that system text.
    EXPECT_EQ(ErrorText<platform::EWriteError>([&] { join.Run(parts, QStringLiteral("/dev/full"), Kernel()); }),
              QStringLiteral("Stream write error on \"/dev/full\". No space left on device"));
    // A file the run writes is named as it is written, before it is whole.
    {
        // The file size limit of 4146 bytes lies inside the second 4000-byte part, so a write past
        // it fails with "File too large". The inner block ends the limit before the checks below.
        FileSizeLimit limit(4096 + 50);
        // The message names the unfinished path, not the output path: the run writes under the
        // unfinished name until the output is whole.
        EXPECT_EQ(ErrorText<platform::EWriteError>([&] { join.Run(parts, dir(QStringLiteral("out")), Kernel()); }),
                  QStringLiteral("Stream write error on \"%1\". File too large")
                      .arg(UnfinishedPath(dir(QStringLiteral("out")))));
    }
    // After both failed runs, neither name is left in the folder.
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out"))));
    EXPECT_FALSE(QFile::exists(UnfinishedPath(dir(QStringLiteral("out")))));
#endif
}

TEST_P(JoinRunTest, AnOutputHeldByAnotherProgramIsNotTouched)
{
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), {10, 10});
    // The existing output holds 100 pattern bytes; they are checked below to show that the refused
    // run kept its content.
    const QString output = dir.MakeFile(QStringLiteral("out"), 100, 5);
    RecordedJoin join;
    {
        // While the lock is held, creating the output fails with a sharing violation.
        HeldLock lock(output);
        EXPECT_EQ(ErrorText<platform::EFCreateError>([&] { join.Run(parts, output, Kernel()); }),
                  platform::CannotCreateFileText(output, platform::ErrorSharingViolation));
    }
    // An empty events list proves the refusal came before "created" was recorded.
    EXPECT_EQ(ReadWholeFile(output), PatternBytes(0, 100, 5));
    EXPECT_TRUE(join.events.isEmpty());

    // Nor can a folder take the joined file's place: refused before a byte is written.
    const QString folder = dir(QStringLiteral("folder"));
    QDir().mkdir(folder);
    EXPECT_EQ(ErrorText<platform::EFCreateError>([&] { join.Run(parts, folder, Kernel()); }),
              platform::CannotCreateFileText(folder, platform::ErrorIsFolder));
    EXPECT_FALSE(QFile::exists(UnfinishedPath(folder)));
    EXPECT_TRUE(join.events.isEmpty());
}

// Stopped at any pump, the run leaves no output that lacks parts; an output
// that is not a plain file of its own (a pipe, a link) is never removed.
TEST_P(JoinRunTest, AStopAtAnyPumpLeavesNoUnfinishedOutput)
{
    const QStringList parts =
        WriteParts(dir, QStringLiteral("movie.avi"), {100000, 0, 60000}, QStringLiteral("source"));
    // Each round throws at pump number stopAt. The loop ends with the first round that finishes
    // before reaching that pump. For example, if a full run pumps N times, rounds 1 to N stop, and
    // round N + 1 completes.
    for (int stopAt = 1;; ++stopAt) {
        RecordedJoin join;
        join.onPump = [&] {
            if (join.pumps == stopAt)
                throw platform::ERunStopped();
        };
        const QString output = dir(QStringLiteral("out"));
        // Stays true only when Run throws ERunStopped. Any other exception leaves the test.
        bool stopped = true;
        try {
            join.Run(parts, output, Kernel());
            stopped = false;
        } catch (const platform::ERunStopped&) {
        }
        // Whatever output does exist must equal the whole source, never a prefix.
        if (QFile::exists(output)) {
            EXPECT_TRUE(ConcatenationEquals({output}, dir(QStringLiteral("source")))) << "stop at pump " << stopAt;
        }
        // The output exists exactly when the round ran to its end.
        EXPECT_EQ(QFile::exists(output), !stopped) << "stop at pump " << stopAt;
        EXPECT_FALSE(QFile::exists(UnfinishedPath(output))) << "stop at pump " << stopAt;
        if (!stopped)
            break;
    }

#ifndef _WIN32 // named pipes among files and symbolic links are Linux's
    const QString pipe = dir(QStringLiteral("pipe"));
    // A named pipe as the output; the assertion requires mkfifo to succeed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = dir(QStringLiteral("link"));
    // The link points at a 10-byte file, so the output name refers to an entry that is not a plain
    // file of its own.
    QFile::link(dir.MakeFile(QStringLiteral("target"), 10), link);
    for (const QString& output : {pipe, link}) {
        RecordedJoin join;
        // Stops at the very first pump, after the output has been opened.
        join.onPump = [] { throw platform::ERunStopped(); };
        EXPECT_THROW(join.Run(parts, output, Kernel()), platform::ERunStopped);
        // exists() follows the link to its target, so isSymLink() also accepts the link itself
        // still standing.
        EXPECT_TRUE(QFileInfo(output).exists() || QFileInfo(output).isSymLink()) << output.toStdString();
    }
#endif
}

// What the checks saw and the record's digests are held against the parts as
// they are read: a mismatch names the part (and the part whose bytes it holds,
// for a swap) and leaves the output as it was.
TEST_P(JoinRunTest, APartOrOutputUnlikeTheCheckedOneLeavesTheOutputAsItWas)
{
    // The two 70000-byte parts give the swap case two parts of equal size whose digests can trade
    // places.
    const QStringList parts =
        WriteParts(dir, QStringLiteral("movie.avi"), {70000, 70000, 123}, QStringLiteral("source"));
    // The record path is not written here; it appears only inside the expected digest messages.
    const QString record = dir(QStringLiteral("movie.avi.parcelon"));
    PartExpectations right;
    right.Sizes = {70000, 70000, 123};
    for (const QString& part : parts) {
        right.Hashes.push_back(XxhOfFile(part));
        // The MD5 is stored as lowercase hex bytes: Md5sumUpper's text is lowered and encoded as
        // Latin-1.
        right.Md5s.push_back(Md5sumUpper(part).toLower().toLatin1());
    }
    // Digests of the unsplit source stand for the joined output's expected digests.
    right.OutputHash = XxhOfFile(dir(QStringLiteral("source")));
    right.OutputMd5 = Md5sumUpper(dir(QStringLiteral("source"))).toLower().toLatin1();
    right.RecordPath = record;
    const QString output = dir(QStringLiteral("out"));
    {
        RecordedJoin join;
        join.Run(parts, output, Kernel(), right);
        EXPECT_TRUE(ConcatenationEquals({output}, dir(QStringLiteral("source"))));
        // With correct expectations the run succeeds: "created" plus three parts gives 4 events.
        EXPECT_EQ(join.events.size(), 4);
    }

    struct Case {
        const char* name;
        std::function<void(PartExpectations&)> change;
        QString text;
        // This counts the parts joined before the failure, checked below against the events minus
        // "created".
        int joined;
    };
    // In the swap case, part one's bytes match the digest listed for part two, so the first part
    // already fails. In the two whole-file cases all three parts pass and only the output digest
    // fails.
    const Case cases[] = {
        {"a part changed after the check", [](auto& e) { e.Sizes[1] = 69999; }, PartChangedText(parts[1]), 1},
        {"a part's bytes differ", [](auto& e) { e.Hashes[1][0] ^= 1; }, PartDigestText(parts[1], record), 1},
        {"the last part's bytes differ", [](auto& e) { e.Hashes[2] = {}; }, PartDigestText(parts[2], record), 2},
        {"a part holds another part's bytes", [](auto& e) { std::swap(e.Hashes[0], e.Hashes[1]); },
         PartHoldsOtherPartText(parts[0], parts[1]), 0},
        {"a part's MD5 differs", [](auto& e) { e.Md5s[1][0] = e.Md5s[1][0] == 'a' ? 'b' : 'a'; },
         PartDigestText(parts[1], record), 1},
        {"the whole file's bytes differ", [](auto& e) { e.OutputHash->back() ^= 1; }, OutputDigestText(output, record),
         3},
        {"the whole file's MD5 differs", [](auto& e) { e.OutputMd5 = QByteArray(32, '0'); },
         OutputDigestText(output, record), 3},
    };
    // Each case starts from the correct expectations and alters exactly one value.
    for (const Case& c : cases) {
        PartExpectations expected = right;
        c.change(expected);
        // The output is reset to 10 known bytes before each case, so a case cannot pass on a file
        // left by the case before it.
        dir.MakeFile(QStringLiteral("out"), 10, 4);
        RecordedJoin join;
        EXPECT_EQ(ErrorText<platform::EReadError>([&] { join.Run(parts, output, Kernel(), expected); }), c.text)
            << c.name;
        EXPECT_EQ(ReadWholeFile(output), PatternBytes(0, 10, 4)) << c.name;
        EXPECT_FALSE(QFile::exists(UnfinishedPath(output))) << c.name;
        EXPECT_EQ(join.events.size(), c.joined + 1) << c.name;
    }
    // No case may alter the parts themselves.
    EXPECT_TRUE(ConcatenationEquals(parts, dir(QStringLiteral("source"))));
}

// A part rewritten while the join reads it, its size kept: the bytes that
// reached the output are not the checked ones, and the digest says so.
TEST_P(JoinRunTest, APartRewrittenDuringTheRunIsCaughtByItsDigest)
{
#ifdef _WIN32
    GTEST_SKIP() << "a part is read with share mode none: no other program can write it meanwhile";
#else
    const QStringList parts =
        WriteParts(dir, QStringLiteral("movie.avi"), {3 << 20, 3 << 20, 10}, QStringLiteral("source"));
    const QString record = dir(QStringLiteral("movie.avi.parcelon"));
    PartExpectations expected;
    expected.Sizes = {3 << 20, 3 << 20, 10};
    for (const QString& part : parts)
        expected.Hashes.push_back(XxhOfFile(part));
    expected.OutputHash = XxhOfFile(dir(QStringLiteral("source")));
    expected.RecordPath = record;
    RecordedJoin join;
    int pumpsInSecondPart = 0;
    join.onPump = [&] {
        // After the second part's first step: its last byte, not read yet, changes.
        if (join.events.size() == 2 && ++pumpsInSecondPart == 3) {
            QFile part(parts[1]);
            ASSERT_TRUE(part.open(QIODevice::ReadWrite) && part.seek((3 << 20) - 1) && part.putChar('#'));
        }
    };
    EXPECT_EQ(ErrorText<platform::EReadError>([&] { join.Run(parts, dir(QStringLiteral("out")), Kernel(), expected); }),
              PartDigestText(parts[1], record));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out"))));
    EXPECT_FALSE(QFile::exists(UnfinishedPath(dir(QStringLiteral("out")))));
#endif
}

INSTANTIATE_TEST_SUITE_P(KernelAndBuffered, JoinRunTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kernel" : "Buffered"; });

// A stream cannot be taken back: a part is proven before any of its bytes go
// out, and the bytes written are hashed again, so that a part changed after
// its proof stops the stream too, right after it.
TEST(StreamJoin, APartChangedBeforeOrAfterItsProofStopsTheStreamThere)
{
#ifdef _WIN32
    GTEST_SKIP() << "a part is read with share mode none: no other program can write it meanwhile";
#else
    struct Case {
        const char* what;
        // Of the pumps after the first part: two before the second's proof,
        // one after each of its three buffers read, then those of its copy.
        int pump;
        bool secondPartWritten;
    };
    // Pump 2 falls before the second part's proof, so its digest fails and only the first part
    // reaches the stream. Pump 5 is two pumps plus three buffers, after the proof, so the changed
    // part is written and then caught by its rehash.
    const Case cases[] = {{"before its proof", 2, false}, {"after its proof", 5, true}};
    for (const Case& c : cases) {
        TempFolder dir;
        const QStringList parts =
            WriteParts(dir, QStringLiteral("movie.avi"), {3 << 20, 3 << 20, 10}, QStringLiteral("source"));
        const QByteArray first = ReadWholeFile(parts[0]);
        JoinJob job;
        job.Parts = parts;
        // The stream passed to StreamJoin receives the bytes; this path is not opened by the test.
        job.OutputPath = QStringLiteral("standard output");
        job.Expected.Sizes = {3 << 20, 3 << 20, 10};
        for (const QString& part : parts)
            job.Expected.Hashes.push_back(XxhOfFile(part));
        job.Expected.OutputHash = XxhOfFile(dir(QStringLiteral("source")));
        job.Expected.RecordPath = dir(QStringLiteral("movie.avi.parcelon"));
        // joined keeps the last part index reported. Pumps are counted only while it is 1, that
        // is, while the second part is handled.
        int joined = 0, pumpsInSecondPart = 0;
        JoinEvents events;
        events.PartJoined = [&](int k, const QString&) { joined = k; };
        events.Pump = [&] {
            if (joined == 1 && ++pumpsInSecondPart == c.pump) {
                QFile part(parts[1]);
                ASSERT_TRUE(part.open(QIODevice::ReadWrite) && part.seek((3 << 20) - 1) && part.putChar('#'));
            }
        };
        platform::FileStream output(dir(QStringLiteral("out")), platform::FileMode::CreateReadWrite);
        const QString problem =
            c.secondPartWritten ? PartChangedText(parts[1]) : PartDigestText(parts[1], job.Expected.RecordPath);
        EXPECT_EQ(ErrorText<platform::EReadError>([&] { StreamJoin(job, output, events); }),
                  StreamStoppedText(problem, dir(QStringLiteral("out"))))
            << c.what;
        // The stream is closed before its file is read back whole.
        output.Close();
        // Bytes already written stay: the first part alone, or the first part followed by the
        // changed second part.
        EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("out"))),
                  c.secondPartWritten ? first + ReadWholeFile(parts[1]) : first)
            << c.what;
    }
#endif
}

// Discovery and run together, as a front end without a window does it.
QString DiscoverAndJoin(const QString& firstPart, const QString& output)
{
    // Discovery lists the parts from the first part's name, and VerifyJoin decides whether the
    // join may run.
    const PartDiscovery found = DiscoverParts(firstPart);
    const JoinVerdict verdict = VerifyJoin(found.WorkList, found.BaseName, output, firstPart);
    // A refusal returns its text before RunJoin is called, so nothing is written.
    if (verdict.Refusal)
        return *verdict.Refusal;
    // Default copy settings and empty events; the verdict's expectations are checked during the
    // run. A run failure propagates to the test as an exception.
    RunJoin({found.WorkList, output, {}, verdict.Expected}, {});
    return QStringLiteral("joined %1").arg(found.WorkList.size());
}

TEST(JoinRoundTrip, AnUnsplitFileNamedLikeAPartIsLeftOut)
{
    TempFolder dir;
    // 150 parts of 997 bytes, then a last part of 13 bytes.
    std::vector<int64_t> sizes(150, 997);
    sizes.back() = 13;
    const QStringList parts = WriteParts(dir, QStringLiteral("data.123"), sizes, QStringLiteral("source"));
    // The unsplit file holds other bytes; as the output it is emptied and rewritten, never read.
    dir.MakeFile(QStringLiteral("data.123"), 500, 3);
    EXPECT_EQ(DiscoverAndJoin(parts[0], dir(QStringLiteral("data.123"))), QStringLiteral("joined 150"));
    EXPECT_TRUE(ConcatenationEquals({dir(QStringLiteral("data.123"))}, dir(QStringLiteral("source"))));
}

TEST(JoinRoundTrip, HiddenAndReadOnlyPartsAndTwelveHundredParts)
{
    TempFolder dir;
    const QStringList hidden =
        WriteParts(dir, QStringLiteral(".config.tar"), {5000, 5000, 17}, QStringLiteral("hidden"));
    for (const QString& part : hidden)
        QFile::setPermissions(part, QFile::ReadOwner);
    EXPECT_EQ(DiscoverAndJoin(hidden[0], dir(QStringLiteral("out1"))), QStringLiteral("joined 3"));
    EXPECT_TRUE(ConcatenationEquals({dir(QStringLiteral("out1"))}, dir(QStringLiteral("hidden"))));

    // 1200 parts need suffixes beyond .999, which discovery must still list in order.
    std::vector<int64_t> sizes(1200, 33);
    sizes.back() = 1;
    const QStringList many = WriteParts(dir, QStringLiteral("movie.avi"), sizes, QStringLiteral("movie.avi"));
    EXPECT_EQ(DiscoverAndJoin(many[0], dir(QStringLiteral("out2"))), QStringLiteral("joined 1200"));
    EXPECT_TRUE(ConcatenationEquals({dir(QStringLiteral("out2"))}, dir(QStringLiteral("movie.avi"))));
}

TEST(JoinRoundTrip, RefusedJoinsWriteNothing)
{
    TempFolder dir;
    const QStringList parts =
        WriteParts(dir, QStringLiteral("movie.avi"), {100, 100, 100, 100}, QStringLiteral("source"));
    // Removing the third part leaves a gap before the fourth, so both joins below are refused for
    // the missing part.
    QFile::remove(parts[2]);
    EXPECT_EQ(DiscoverAndJoin(parts[0], dir(QStringLiteral("out"))), MissingPartBeforeText(parts[2], parts[3]));
    EXPECT_EQ(DiscoverAndJoin(parts[0], parts[3]), MissingPartBeforeText(parts[2], parts[3]));
    // The recreated third part holds the source's bytes 200 to 299, its original content, so the
    // only remaining refusal is the output path.
    dir.MakeFile(QStringLiteral("movie.avi.003"), PatternBytes(200, 100));
    // The doubled separator still names the fourth part, and the output is refused as a part.
    EXPECT_EQ(DiscoverAndJoin(parts[0], dir.Path() + QStringLiteral("//movie.avi.004")),
              OutputIsAPartText(dir.Path() + QStringLiteral("//movie.avi.004")));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out"))));
    // The refusals wrote nothing: the parts still join to the source.
    EXPECT_TRUE(ConcatenationEquals(parts, dir(QStringLiteral("source"))));

    // Only the unsplit file and names that are no parts: nothing to join.
    TempFolder lone;
    lone.MakeFile(QStringLiteral("movie.avi"), 10);
    lone.MakeFile(QStringLiteral("movie.avi.md5"), 10);
    // The named first part does not exist, and the only other files are the unsplit file and one
    // that is not a part.
    EXPECT_EQ(DiscoverAndJoin(lone(QStringLiteral("movie.avi.001")), lone(QStringLiteral("out"))),
              QStringLiteral("File Not Found..!"));
    EXPECT_FALSE(QFile::exists(lone(QStringLiteral("out"))));
}

TEST(JoinRoundTrip, PartsMadeByGnuSplitJoinBack)
{
#ifdef _WIN32
    GTEST_SKIP() << "no GNU split on Windows";
#else
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("backup.tar"), 123457);
    // The 123457-byte source is split at three piece sizes, each giving a different number of
    // parts and a short last part.
    for (const char* bytes : {"1000", "65536", "200000"}) {
        TempFolder parts;
        // split writes numeric, three-digit suffixes starting at 001, matching the parts this
        // program joins.
        ASSERT_EQ(QProcess::execute(QStringLiteral("split"),
                                    {QStringLiteral("-b"), QString::fromLatin1(bytes), QStringLiteral("-d"),
                                     QStringLiteral("-a"), QStringLiteral("3"), QStringLiteral("--numeric-suffixes=1"),
                                     source, parts(QStringLiteral("backup.tar."))}),
                  0);
        // One output path is used for all three rounds, so each join must replace the previous
        // result.
        const QString output = dir(QStringLiteral("joined"));
        EXPECT_TRUE(DiscoverAndJoin(parts(QStringLiteral("backup.tar.001")), output).startsWith(u"joined")) << bytes;
        EXPECT_TRUE(ConcatenationEquals({output}, source)) << bytes;
    }
#endif
}

// Parts above 2 GiB, made sparse so that they cost no disk; the output is real.
TEST(JoinRoundTrip, PartsOfTwoAndAHalfGigabytes)
{
    TempFolder dir;
    // 2500000000 exceeds 2^31, and the three sizes sum to 5368709120 bytes.
    const std::vector<int64_t> sizes{2500000000, 2500000000, 368709120}; // 5 GiB in all
    constexpr int64_t markEvery = 300000007;
    QStringList parts;
    for (size_t i = 0; i < sizes.size(); ++i)
        parts << dir.MakeSparseFile(QStringLiteral("big.img") + split::PartSuffix(static_cast<int64_t>(i + 1)),
                                    sizes[i], markEvery);
    const QString output = dir(QStringLiteral("big.img"));
    EXPECT_EQ(DiscoverAndJoin(parts[0], output), QStringLiteral("joined 3"));
    EXPECT_EQ(FileSize(output), 5368709120);

    // Every marked block of every part sits at its place in the output.
    QFile joined(output);
    ASSERT_TRUE(joined.open(QIODevice::ReadOnly));
    // The offset in the output where part i begins.
    int64_t partOffset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        QFile part(parts[static_cast<qsizetype>(i)]);
        ASSERT_TRUE(part.open(QIODevice::ReadOnly));
        // The marks, the holes between them, and the end.
        std::vector<int64_t> places{sizes[i] - 4096};
        for (int64_t at = 0; at < sizes[i]; at += markEvery)
            places.insert(places.end(), {at, std::min(at + markEvery / 2, sizes[i] - 1)});
        for (int64_t at : places) {
            // The length is held to the part's end; for example, a place at sizes[i] - 1 reads 1
            // byte.
            const int64_t n = std::min<int64_t>(4096, sizes[i] - at);
            part.seek(at);
            joined.seek(partOffset + at);
            ASSERT_EQ(joined.read(n), part.read(n)) << "part " << i + 1 << " at " << at;
        }
        partOffset += sizes[i];
    }
    joined.close();
    // The 5 GiB output is real, so it is removed at once.
    QFile::remove(output);
}
