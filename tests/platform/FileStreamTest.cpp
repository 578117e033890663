// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileStream.h"
#include "platform/Exceptions.h"
#include "platform/FileCopy.h"
#include "platform/MappedFile.h"
#include "support/Faults.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace platform;

TEST(FileStream, OpenFailuresCarryThePathAndTheSystemsReason)
{
#ifdef _WIN32
    GTEST_SKIP() << "Linux texts, flock and FIFOs; WindowsFileStream has the share modes and the system texts";
#else
    TempFolder dir;
    const QString missing = dir(QStringLiteral("missing.bin"));
    EXPECT_EQ(ErrorText<EFOpenError>([&] { FileStream s(missing, FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    EXPECT_EQ(ErrorText<EFOpenError>([&] { FileStream s(dir.Path(), FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". Is a directory").arg(dir.Path()));

    const QString held = dir.MakeFile(QStringLiteral("held.bin"), 10);
    HeldLock lock(held);
    EXPECT_EQ(ErrorText<EFOpenError>([&] { FileStream s(held, FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". The file is being used by another process").arg(held));

    // A named pipe is refused at once instead of holding the window until
    // another program opens its other end.
    const QString pipe = dir(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(ErrorText<EFOpenError>([&] { FileStream s(pipe, FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". It is a pipe, not a file").arg(pipe));
#endif
}

TEST(FileStream, CreateFailuresLeaveExistingFilesUntouched)
{
#ifdef _WIN32
    GTEST_SKIP() << "Linux texts and flock; WindowsFileStream has the share modes and the system texts";
#else
    TempFolder dir;
    const QString inMissingFolder = dir(QStringLiteral("no/such.bin"));
    EXPECT_EQ(ErrorText<EFCreateError>([&] { FileStream s(inMissingFolder, FileMode::CreateReadWrite); }),
              QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(inMissingFolder));

    const QString readOnly = dir.MakeFile(QStringLiteral("ro.bin"), 100);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_EQ(ErrorText<EFCreateError>([&] { FileStream s(readOnly, FileMode::CreateReadWrite); }),
              QStringLiteral("Cannot create file \"%1\". Permission denied").arg(readOnly));
    EXPECT_EQ(FileSize(readOnly), 100);

    // Held by another program: refused before a byte of it is lost.
    const QString held = dir.MakeFile(QStringLiteral("held.bin"), 100);
    {
        HeldLock lock(held);
        EXPECT_EQ(ErrorText<EFCreateError>([&] { FileStream s(held, FileMode::CreateReadWrite); }),
                  QStringLiteral("Cannot create file \"%1\". The file is being used by another process").arg(held));
        EXPECT_EQ(ReadWholeFile(held), PatternBytes(0, 100));
    }
    {
        FileStream emptied(held, FileMode::CreateReadWrite);
    }
    EXPECT_EQ(FileSize(held), 0);
#endif
}

TEST(FileStream, ReadingAndWritingAFileMeanwhileIsRefused)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("a.bin"), 10);
    {
        FileStream reader(path, FileMode::OpenRead);
#ifdef _WIN32
        // Share mode none keeps out a second reader as well.
        EXPECT_THROW(FileStream secondReader(path, FileMode::OpenRead), EFOpenError);
#else
        FileStream secondReader(path, FileMode::OpenRead);
#endif
        EXPECT_THROW(FileStream writer(path, FileMode::CreateReadWrite), EFCreateError);
    }
    FileStream writer(path, FileMode::CreateReadWrite);
    EXPECT_THROW(FileStream reader(path, FileMode::OpenRead), EFOpenError);
}

// A held folder opens the files directly in it by name, and every other path
// as a path: nothing read through it may differ from what the path names.
TEST(FileStream, AHeldFolderReachesItsOwnFilesAndLeavesOtherPathsAlone)
{
    TempFolder dir;
    ASSERT_TRUE(QDir(dir.Path()).mkdir(QStringLiteral("sub")) && QDir(dir.Path()).mkdir(QStringLiteral("subway")));
    const QString in = dir.MakeFile(QStringLiteral("in.bin"), 10, 1);
    const QString below = dir.MakeFile(QStringLiteral("sub/below.bin"), 20, 2);
    const QString beside = dir.MakeFile(QStringLiteral("subway/beside.bin"), 30, 3);
    const HeldFolder folder(dir(QStringLiteral("sub")) + PathDelim);
    for (const QString& path : {below, beside, in}) {
        const QByteArray expected = ReadWholeFile(path);
        {
            // Windows keeps every other reader out meanwhile.
            FileStream stream(folder, path);
            EXPECT_EQ(stream.SizeAtOpen(), expected.size()) << qPrintable(path);
            QByteArray bytes(expected.size(), '\0');
            stream.ReadBuffer(bytes.data(), bytes.size());
            EXPECT_EQ(bytes, expected) << qPrintable(path);
        }
        const EntryInfo entry = folder.EntryOf(path);
        EXPECT_EQ(entry.kind, EntryKind::File) << qPrintable(path);
        EXPECT_EQ(entry.size, FileSize(path)) << qPrintable(path);
    }
    // Missing names and locked files fail as they do by path.
    const QString missing = dir(QStringLiteral("sub/missing.bin"));
    EXPECT_EQ(ErrorText<EFOpenError>([&] { FileStream s(folder, missing); }),
              ErrorText<EFOpenError>([&] { FileStream s(missing, FileMode::OpenRead); }));
    EXPECT_TRUE(folder.EntryOf(missing).NamesNothing());
    {
        FileStream writer(below, FileMode::CreateReadWrite);
        EXPECT_THROW(FileStream s(folder, below), EFOpenError);
    }
    // A folder that cannot be held sends every path the usual way.
    const HeldFolder none(dir(QStringLiteral("no-such-folder")) + PathDelim);
    EXPECT_EQ(FileStream(none, beside).SizeAtOpen(), 30);
}

// The bits a created file may have: a new file takes them less the umask; a
// replaced file loses what it has beyond them and never gains any.
TEST(FileStream, CreatedFilesAreNeverWiderThanTheBitsGiven)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits and the umask are Linux only";
#else
    struct Case {
        const char* name;
        int existing; // -1: no file yet
        std::optional<mode_t> given;
        mode_t umask;
        int expected;
    };
    const Case cases[] = {
        {"new, private", -1, 0600, 022, 0600},
        {"new, the umask applies", -1, 0644, 027, 0640},
        {"new, special bits never pass", -1, 04755, 022, 0755},
        {"new, no bits given", -1, std::nullopt, 022, 0644},
        {"replaced wider file is narrowed", 0644, 0600, 022, 0600},
        {"replaced narrower file stays narrower", 0600, 0644, 022, 0600},
        {"replaced file takes the umask", 0666, 0666, 022, 0644},
        {"replaced set-user-ID file loses it", 04755, 0755, 022, 0755},
        {"replaced without bits keeps its own", 0664, std::nullopt, 077, 0664},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        const QString path = dir(QString::fromUtf8(c.name));
        if (c.existing >= 0) {
            dir.MakeFile(QString::fromUtf8(c.name), 100);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.existing)), 0);
        }
        UmaskScope mask(c.umask);
        {
            FileStream created(path, FileMode::CreateReadWrite, c.given);
        }
        EXPECT_EQ(PermissionBits(path), c.expected) << c.name;
        EXPECT_EQ(FileSize(path), 0) << c.name;
    }
#endif
}

// A file that must lose bits its owner alone may take away is refused before a
// byte of it is lost.
TEST(FileStream, AFileThatCannotBeNarrowedIsNotEmptied)
{
#ifdef _WIN32
    GTEST_SKIP() << "file owners and permission bits are Linux only";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("theirs.bin"), 100);
    ::chmod(QFile::encodeName(dir.Path()).constData(), 0777);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    UmaskScope mask(022);
    PermissionBitsApply permissions;
    if (!permissions.Applied())
        GTEST_SKIP() << "this system does not let a thread set aside root's rights";
    EXPECT_EQ(ErrorText<EFCreateError>([&] { FileStream s(path, FileMode::CreateReadWrite, 0600); }),
              QStringLiteral("Cannot create file \"%1\". Operation not permitted").arg(path));
    EXPECT_EQ(ReadWholeFile(path), PatternBytes(0, 100));
    EXPECT_EQ(PermissionBits(path), 0666);
    // A file already within the bits needs no owner's right.
    UmaskScope noMask(0);
    {
        FileStream s(path, FileMode::CreateReadWrite, 0666);
    }
    EXPECT_EQ(FileSize(path), 0);
#endif
}

TEST(FileStream, ReadBufferRequiresEveryByte)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("a.bin"), 10);
    FileStream s(path, FileMode::OpenRead);
    char buffer[16];
    s.ReadBuffer(buffer, 6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(ErrorText<EReadError>([&] { s.ReadBuffer(buffer, 5); }),
#ifdef _WIN32
              QStringLiteral("Stream read error on \"%1\". %2").arg(path, SystemReason(ERROR_HANDLE_EOF)));
#else
              QStringLiteral("Stream read error on \"%1\". The file ended before the bytes expected").arg(path));
#endif
}

// Every copy path, at every boundary of a deliberately small buffer: each way
// alone, the choice among them that measures, and the buffer's steps taken
// from views of the source for a watch that sees every byte.
enum class Ways { Chosen, RangeCopy, Splice, Buffer, Viewed };

class CopyBytesTest : public ::testing::TestWithParam<Ways> {
protected:
    CopyOptions Options(int64_t bufferSize)
    {
        CopyOptions options{bufferSize, GetParam() != Ways::Buffer, {}, {}};
        if (GetParam() == Ways::RangeCopy)
            options.only = CopyMethod::RangeCopy;
        if (GetParam() == Ways::Splice)
            options.only = CopyMethod::Splice;
        if (GetParam() == Ways::Viewed) {
            seen.clear();
            options.watches = {&watch};
            options.viewSource = true;
        }
        return options;
    }
    bool Buffered() const { return GetParam() == Ways::Buffer || GetParam() == Ways::Viewed; }

    QByteArray seen;
    ByteWatch watch{[this](const char* data, int64_t count) { seen.append(data, qsizetype(count)); }};
};

TEST_P(CopyBytesTest, CopiesExactRangesAndPumpsAfterEachStep)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("src.bin"), 1000);
    for (int64_t count : {0, 1, 99, 100, 101, 500, 1000}) {
        int pumps = 0;
        {
            FileStream from(source, FileMode::OpenRead);
            from.SetPosition(1000 - count);
            FileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
            CopyBytes(
                from, to, count, [&] { ++pumps; }, Options(100));
        }
        EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("dst.bin"))), PatternBytes(1000 - count, count)) << count;
        if (GetParam() == Ways::Viewed) {
            EXPECT_EQ(seen, PatternBytes(1000 - count, count)) << count;
        }
        if (Buffered())
            EXPECT_EQ(pumps, (count + 99) / 100) << count;
        else
            EXPECT_EQ(pumps > 0, count > 0) << count;
    }
}

TEST_P(CopyBytesTest, ASourceThatEndsEarlyIsAReadError)
{
    TempFolder dir;
    {
        FileStream from(dir.MakeFile(QStringLiteral("src.bin"), 250), FileMode::OpenRead);
        FileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
        EXPECT_EQ(ErrorText<EReadError>([&] { CopyBytes(from, to, 300, {}, Options(100)); }),
                  ReadErrorText(dir(QStringLiteral("src.bin")), ErrorEndOfFile));
    }
    // What was copied before the end stays: whole steps, at least up to the last full buffer.
    const QByteArray kept = ReadWholeFile(dir(QStringLiteral("dst.bin")));
    EXPECT_GE(kept.size(), 200);
    EXPECT_EQ(kept, PatternBytes(0, kept.size()));
}

TEST_P(CopyBytesTest, AFullDeviceIsAWriteError)
{
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full is Linux only; WindowsFileStream fails a write at the stream";
#else
    TempFolder dir;
    FileStream from(dir.MakeFile(QStringLiteral("src.bin"), 250), FileMode::OpenRead);
    FileStream full(QStringLiteral("/dev/full"), FileMode::CreateReadWrite);
    EXPECT_EQ(ErrorText<EWriteError>([&] { CopyBytes(from, full, 250, {}, Options(100)); }),
              QStringLiteral("Stream write error on \"/dev/full\". No space left on device"));
#endif
}

TEST_P(CopyBytesTest, AFileSizeLimitMidwayIsAWriteErrorAndKeepsWhatFit)
{
#ifdef _WIN32
    GTEST_SKIP() << "RLIMIT_FSIZE is Linux only; WindowsFileStream fails a write at the stream";
#else
    TempFolder dir;
    FileStream from(dir.MakeFile(QStringLiteral("src.bin"), 10000), FileMode::OpenRead);
    FileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
    {
        FileSizeLimit limit(4096 + 50);
        EXPECT_EQ(ErrorText<EWriteError>([&] { CopyBytes(from, to, 10000, {}, Options(1000)); }),
                  QStringLiteral("Stream write error on \"%1\". File too large").arg(dir(QStringLiteral("dst.bin"))));
    }
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("dst.bin"))), PatternBytes(0, 4096 + 50));
#endif
}

// A run's later copies take the way its first one measured, and still move every byte.
TEST(CopyBytes, LaterCopiesOfARunTakeTheMeasuredWay)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("src.bin"), 9000);
    CopyHistory history;
    CopyOptions options{100, true, {}, {}, &history};
    FileStream from(source, FileMode::OpenRead);
    for (int k = 0; k < 3; ++k) {
        {
            FileStream to(dir(QStringLiteral("part%1").arg(k)), FileMode::CreateReadWrite);
            CopyBytes(from, to, 3000, {}, options);
        }
        EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("part%1").arg(k))), PatternBytes(3000 * k, 3000)) << k;
    }
#ifdef __linux__
    struct stat status {};
    ASSERT_EQ(::fstat(from.Handle(), &status), 0);
    EXPECT_TRUE(history.Find(status.st_dev, status.st_dev).has_value());
    EXPECT_FALSE(history.Find(status.st_dev, status.st_dev + 1).has_value());
#endif
}

// A long copy reserves its room on the disk ahead of the bytes; one that fails
// must not leave that room held beyond the file's end.
TEST(CopyBytes, ALongCopyThatFailsGivesBackTheRoomItReserved)
{
#ifndef __linux__
    GTEST_SKIP() << "disk reservations are made on Linux only";
#else
    TempFolder dir;
    const int64_t sourceSize = 12 << 20;
    const QString destination = dir(QStringLiteral("dst.bin"));
    const auto bytesHeld = [&] {
        struct stat status {};
        ::stat(QFile::encodeName(destination).constData(), &status);
        return int64_t(status.st_blocks) * 512;
    };
    int64_t mostHeld = 0;
    {
        FileStream from(dir.MakeSparseFile(QStringLiteral("src.bin"), sourceSize, 1 << 20), FileMode::OpenRead);
        FileStream to(destination, FileMode::CreateReadWrite);
        EXPECT_THROW(CopyBytes(from, to, 20 << 20, [&] { mostHeld = std::max(mostHeld, bytesHeld()); }), EReadError);
    }
    if (mostHeld < (19 << 20))
        GTEST_SKIP() << "this file system reserves no room ahead of the writes";
    EXPECT_EQ(QFileInfo(destination).size(), sourceSize);
    EXPECT_LE(bytesHeld(), sourceSize + (64 << 10));
#endif
}

// A watch slower than the copy: the copy runs ahead of it by as many steps
// as it may, and the watch must still see every step's bytes as they were.
struct SlowWatch {
    static constexpr int64_t Step = 64 << 10, Size = 40 * Step + 123;
    QByteArray seen;
    ByteWatch watch{[this](const char* data, int64_t count) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        seen.append(data, qsizetype(count));
    }};
    CopyOptions Options()
    {
        CopyOptions options;
        options.bufferSize = Step;
        options.watches = {&watch};
        return options;
    }
};

// From the buffers and from the view alike (on Linux; elsewhere the view
// falls back to the buffers).
TEST(CopyBytes, ASlowWatchSeesEveryStepAsItWas)
{
    for (const bool viewSource : {false, true}) {
        TempFolder dir;
        const QString source = dir.MakeFile(QStringLiteral("src.bin"), SlowWatch::Size);
        SlowWatch slow;
        CopyOptions options = slow.Options();
        options.viewSource = viewSource;
        {
            FileStream from(source, FileMode::OpenRead);
            FileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
            CopyBytes(from, to, SlowWatch::Size, {}, options);
        }
        EXPECT_EQ(slow.seen, PatternBytes(0, SlowWatch::Size)) << viewSource;
        EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("dst.bin"))), PatternBytes(0, SlowWatch::Size)) << viewSource;
    }
}

#ifndef _WIN32
// A source cut shorter while a copy views it is a read error on the source,
// whatever met the missing bytes first (the system's write, or the watch on
// its own thread), and never the end of the process.
TEST(CopyBytes, ASourceCutShorterUnderItsViewIsAReadError)
{
    for (const int64_t cutTo : {int64_t(0), int64_t(10), int64_t(100000)}) {
        TempFolder dir;
        const QString source = dir.MakeFile(QStringLiteral("src.bin"), 1 << 20);
        FileStream from(source, FileMode::OpenRead);
        FileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
        bool cut = false;
        ByteWatch watch([&](const char*, int64_t) {
            if (!std::exchange(cut, true)) {
                ASSERT_EQ(::truncate(QFile::encodeName(source).constData(), off_t(cutTo)), 0);
            }
        });
        CopyOptions options;
        options.bufferSize = 64 << 10;
        options.watches = {&watch};
        options.viewSource = true;
        EXPECT_EQ(ErrorText<EReadError>([&] { CopyBytes(from, to, 1 << 20, {}, options); }),
                  ReadErrorText(source, ErrorEndOfFile))
            << cutTo;
    }
}

// Views a page long, taken in steps that cross their edges: each step's
// bytes, and those of the steps before it that the view keeps.
TEST(MappedFile, StepsAcrossWindowsKeepTheLastStepsInView)
{
    TempFolder dir;
    const int64_t size = 9 * 4096 + 123;
    const QString path = dir.MakeFile(QStringLiteral("a.bin"), size);
    FileStream file(path, FileMode::OpenRead);
    const int kept = 3;
    MappedFile view(file.Handle(), 4096, kept);
    struct Seen {
        const char* bytes;
        int64_t at, count;
    };
    std::deque<Seen> last;
    for (int64_t at = 0, step = 3000; at < size; at += step) {
        const int64_t count = std::min(step, size - at);
        const char* bytes = view.View(at, count);
        ASSERT_NE(bytes, nullptr) << at;
        last.push_back({bytes, at, count});
        if (last.size() > size_t(kept))
            last.pop_front();
        for (const Seen& seen : last) {
            EXPECT_EQ(QByteArray(seen.bytes, qsizetype(seen.count)), PatternBytes(seen.at, seen.count)) << at;
        }
    }
    // Beyond the file's end nothing is viewed: the caller reads, and meets the end.
    EXPECT_EQ(view.View(size - 10, 20), nullptr);
    EXPECT_FALSE(view.Failed());
}

// The guard: bytes of a view that the file no longer has read as zeros, and
// the view says so.
TEST(MappedFile, BytesBeyondANewEndReadAsZerosAndMarkTheView)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("a.bin"), 3 * 4096);
    FileStream file(path, FileMode::OpenRead);
    MappedFile view(file.Handle());
    const char* bytes = view.View(0, 3 * 4096);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(QByteArray(bytes, 4096), PatternBytes(0, 4096));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 4096), 0);
    EXPECT_EQ(QByteArray(bytes + 2 * 4096, 4096), QByteArray(4096, '\0'));
    EXPECT_TRUE(view.Failed());
    EXPECT_EQ(view.CurrentSize(), 4096);
}
#endif

std::string WayName(const ::testing::TestParamInfo<Ways>& info)
{
    constexpr const char* names[] = {"Chosen", "RangeCopy", "Splice", "Buffer", "Viewed"};
    return names[static_cast<int>(info.param)];
}

#ifndef _WIN32
// A pipe's two ends as file streams, and a thread on the other side: writing
// bytes in uneven pieces, or reading everything that comes.
struct PipeEnds {
    PipeEnds()
    {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        reader.emplace(ends[0], QStringLiteral("pipe"));
        writer.emplace(ends[1], QStringLiteral("pipe"));
        ::close(ends[0]);
        ::close(ends[1]);
    }
    std::optional<FileStream> reader, writer;
};

// Pieces of a stream across the buffers' edges, seen in order by a watch on
// its own thread (pieces from 64 KiB) and on the copying one (smaller ones);
// the end is found by the read ahead, also where it falls on a piece's edge.
TEST(StreamCopy, HandsOutPiecesOfTheLengthsAskedForUntilTheStreamEnds)
{
    struct Case {
        int64_t size;
        std::vector<int64_t> pieces; // the last one asked for is cut short at the end, or comes back empty
    };
    const Case cases[] = {
        {1000000, {100000, 300000, 65536, 1, 262144, 500000}},
        {524288, {262144, 262144, 1}},
        {0, {10}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        PipeEnds pipe;
        const QByteArray bytes = PatternBytes(0, c.size);
        std::thread writer([&] {
            for (int64_t at = 0, step = 1; at < c.size; at += step, step = step * 7 % 200003 + 1)
                pipe.writer->WriteBuffer(bytes.constData() + at, std::min(step, c.size - at));
            pipe.writer.reset();
        });
        QByteArray seen;
        ByteWatch watch([&](const char* data, int64_t count) { seen.append(data, qsizetype(count)); });
        CopyOptions options;
        options.bufferSize = 256 << 10;
        options.watches = {&watch};
        StreamCopy copy(*pipe.reader, options);
        int64_t at = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const QString path = dir(QStringLiteral("piece%1").arg(i));
            FileStream to(path, FileMode::CreateReadWrite);
            const int64_t got = copy.CopyUpTo(to, c.pieces[i], {});
            EXPECT_EQ(got, std::min(c.pieces[i], c.size - at)) << c.size << ' ' << i;
            EXPECT_EQ(ReadWholeFile(path), bytes.mid(at, got)) << c.size << ' ' << i;
            at += got;
            EXPECT_EQ(seen, bytes.left(at)) << c.size << ' ' << i;
            EXPECT_EQ(copy.AtEnd(), at == c.size) << c.size << ' ' << i;
        }
        EXPECT_EQ(at, c.size);
        writer.join();
    }
}

// A slow watch on a pipe's copy: its buffers are read into again and again,
// each only once the watch is done with it.
TEST(StreamCopy, ASlowWatchSeesEveryStepAsItWas)
{
    TempFolder dir;
    const QByteArray bytes = PatternBytes(0, SlowWatch::Size);
    PipeEnds pipe;
    std::thread writer([&] {
        pipe.writer->WriteBuffer(bytes.constData(), bytes.size());
        pipe.writer.reset();
    });
    SlowWatch slow;
    {
        StreamCopy copy(*pipe.reader, slow.Options());
        FileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
        EXPECT_EQ(copy.CopyUpTo(to, SlowWatch::Size, {}), SlowWatch::Size);
    }
    writer.join();
    EXPECT_EQ(slow.seen, bytes);
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("dst.bin"))), bytes);
}

// A long copy into a pipe: a pipe has no position to reserve room from or to
// ask about clones at, whichever way the bytes go.
TEST(CopyBytes, ALongCopyIntoAPipeTakesAWayThatAPipeTakes)
{
    TempFolder dir;
    const int64_t size = 20 << 20;
    const QString source = dir.MakeFile(QStringLiteral("src.bin"), size);
    PipeEnds pipe;
    QByteArray arrived;
    std::thread reader([&] {
        char buffer[65536];
        for (int64_t n; (n = pipe.reader->Read(buffer, sizeof buffer)) > 0;)
            arrived.append(buffer, qsizetype(n));
    });
    {
        FileStream from(source, FileMode::OpenRead);
        EXPECT_NO_THROW(CopyBytes(from, *pipe.writer, size, {}));
        pipe.writer.reset();
    }
    reader.join();
    EXPECT_TRUE(arrived == ReadWholeFile(source));
}
#endif

INSTANTIATE_TEST_SUITE_P(EveryWay, CopyBytesTest,
                         ::testing::Values(Ways::Chosen, Ways::RangeCopy, Ways::Splice, Ways::Buffer, Ways::Viewed),
                         WayName);
