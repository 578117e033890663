#include "platform/Exceptions.h"
#include "platform/FileCopy.h"
#include "platform/FileStream.h"
#include "support/Faults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

TEST(FileStream, OpenFailuresCarryThePathAndTheSystemsReason)
{
    TempFolder dir;
    const QString missing = dir(QStringLiteral("missing.bin"));
    EXPECT_EQ(ErrorText<EFOpenError>([&] { TFileStream s(missing, FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    EXPECT_EQ(ErrorText<EFOpenError>([&] { TFileStream s(dir.Path(), FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". Is a directory").arg(dir.Path()));

    const QString held = dir.MakeFile(QStringLiteral("held.bin"), 10);
    HeldLock lock(held);
    EXPECT_EQ(ErrorText<EFOpenError>([&] { TFileStream s(held, FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". The file is being used by another process").arg(held));

    // A named pipe is refused at once instead of holding the window until
    // another program opens its other end.
    const QString pipe = dir(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(ErrorText<EFOpenError>([&] { TFileStream s(pipe, FileMode::OpenRead); }),
              QStringLiteral("Cannot open file \"%1\". It is a pipe, not a file").arg(pipe));
}

TEST(FileStream, CreateFailuresLeaveExistingFilesUntouched)
{
    TempFolder dir;
    const QString inMissingFolder = dir(QStringLiteral("no/such.bin"));
    EXPECT_EQ(ErrorText<EFCreateError>([&] { TFileStream s(inMissingFolder, FileMode::CreateReadWrite); }),
              QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(inMissingFolder));

    const QString readOnly = dir.MakeFile(QStringLiteral("ro.bin"), 100);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_EQ(ErrorText<EFCreateError>([&] { TFileStream s(readOnly, FileMode::CreateReadWrite); }),
              QStringLiteral("Cannot create file \"%1\". Permission denied").arg(readOnly));
    EXPECT_EQ(FileSize(readOnly), 100);

    // Held by another program: refused before a byte of it is lost.
    const QString held = dir.MakeFile(QStringLiteral("held.bin"), 100);
    {
        HeldLock lock(held);
        EXPECT_EQ(ErrorText<EFCreateError>([&] { TFileStream s(held, FileMode::CreateReadWrite); }),
                  QStringLiteral("Cannot create file \"%1\". The file is being used by another process").arg(held));
        EXPECT_EQ(ReadWholeFile(held), PatternBytes(0, 100));
    }
    { TFileStream emptied(held, FileMode::CreateReadWrite); }
    EXPECT_EQ(FileSize(held), 0);
}

TEST(FileStream, ReadingAndWritingAFileMeanwhileIsRefused)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("a.bin"), 10);
    {
        TFileStream reader(path, FileMode::OpenRead);
        TFileStream secondReader(path, FileMode::OpenRead);
        EXPECT_THROW(TFileStream writer(path, FileMode::CreateReadWrite), EFCreateError);
    }
    TFileStream writer(path, FileMode::CreateReadWrite);
    EXPECT_THROW(TFileStream reader(path, FileMode::OpenRead), EFOpenError);
}

TEST(FileStream, ReadBufferRequiresEveryByte)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("a.bin"), 10);
    TFileStream s(path, FileMode::OpenRead);
    char buffer[16];
    s.ReadBuffer(buffer, 6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(ErrorText<EReadError>([&] { s.ReadBuffer(buffer, 5); }),
              QStringLiteral("Stream read error on \"%1\". The file ended before the bytes expected").arg(path));
}

// Every copy path, at every boundary of a deliberately small buffer.
class CopyBytesTest : public ::testing::TestWithParam<bool> {
protected:
    CopyOptions Options(int64_t bufferSize) const { return {bufferSize, GetParam(), {}}; }
};

TEST_P(CopyBytesTest, CopiesExactRangesAndPumpsAfterEachStep)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("src.bin"), 1000);
    for (int64_t count : {0, 1, 99, 100, 101, 500, 1000}) {
        TFileStream from(source, FileMode::OpenRead);
        from.SetPosition(1000 - count);
        TFileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
        int pumps = 0;
        CopyBytes(from, to, count, [&] { ++pumps; }, Options(100));
        EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("dst.bin"))), PatternBytes(1000 - count, count)) << count;
        if (!GetParam())
            EXPECT_EQ(pumps, (count + 99) / 100) << count;
        else
            EXPECT_EQ(pumps > 0, count > 0) << count;
    }
}

TEST_P(CopyBytesTest, ASourceThatEndsEarlyIsAReadError)
{
    TempFolder dir;
    TFileStream from(dir.MakeFile(QStringLiteral("src.bin"), 250), FileMode::OpenRead);
    TFileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
    EXPECT_EQ(ErrorText<EReadError>([&] { CopyBytes(from, to, 300, {}, Options(100)); }),
              ReadErrorText(dir(QStringLiteral("src.bin")), ErrorEndOfFile));
    // What was copied before the end stays: whole steps, at least up to the last full buffer.
    const QByteArray kept = ReadWholeFile(dir(QStringLiteral("dst.bin")));
    EXPECT_GE(kept.size(), 200);
    EXPECT_EQ(kept, PatternBytes(0, kept.size()));
}

TEST_P(CopyBytesTest, AFullDeviceIsAWriteError)
{
    TempFolder dir;
    TFileStream from(dir.MakeFile(QStringLiteral("src.bin"), 250), FileMode::OpenRead);
    TFileStream full(QStringLiteral("/dev/full"), FileMode::CreateReadWrite);
    EXPECT_EQ(ErrorText<EWriteError>([&] { CopyBytes(from, full, 250, {}, Options(100)); }),
              QStringLiteral("Stream write error on \"/dev/full\". No space left on device"));
}

TEST_P(CopyBytesTest, AFileSizeLimitMidwayIsAWriteErrorAndKeepsWhatFit)
{
    TempFolder dir;
    TFileStream from(dir.MakeFile(QStringLiteral("src.bin"), 10000), FileMode::OpenRead);
    TFileStream to(dir(QStringLiteral("dst.bin")), FileMode::CreateReadWrite);
    {
        FileSizeLimit limit(4096 + 50);
        EXPECT_EQ(ErrorText<EWriteError>([&] { CopyBytes(from, to, 10000, {}, Options(1000)); }),
                  QStringLiteral("Stream write error on \"%1\". File too large").arg(dir(QStringLiteral("dst.bin"))));
    }
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("dst.bin"))), PatternBytes(0, 4096 + 50));
}

INSTANTIATE_TEST_SUITE_P(KernelAndBuffered, CopyBytesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kernel" : "Buffered"; });
