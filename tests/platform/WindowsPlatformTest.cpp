// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The platform layer on Windows: share modes, the system's error texts, a
// write that fails at the stream, drive and share paths, entries and their
// identity, and sizes past 4 GiB.
#include "platform/Exceptions.h"
#include "platform/FileCopy.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "support/Faults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

using namespace platform;

namespace {

// Another program's open of the file, with the sharing it allows: the error
// code, or 0 when the open succeeded.
DWORD OpenAsAnotherProgram(const QString& path, DWORD access, DWORD share)
{
    HANDLE handle =
        ::CreateFileW(NativePath(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    ::CloseHandle(handle);
    return 0;
}

} // namespace

TEST(WindowsErrors, ReasonsAreTheSystemsTextsWithoutTheirFullStop)
{
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                             ERROR_HANDLE_EOF, ERROR_DISK_FULL, ERROR_FILENAME_EXCED_RANGE}) {
        const QString reason = SysErrorMessage(int(code));
        EXPECT_FALSE(reason.isEmpty()) << code;
        EXPECT_FALSE(reason.endsWith(u'.') || reason.back().isSpace()) << code << ": " << reason.toStdString();
        EXPECT_EQ(reason, SystemReason(code)) << code;
    }
    EXPECT_EQ(ErrorSharingViolation, int(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(CannotOpenFileText(QStringLiteral("C:\\x.bin"), ERROR_SHARING_VIOLATION),
              QStringLiteral("Cannot open file \"C:\\x.bin\". %1").arg(SystemReason(ERROR_SHARING_VIOLATION)));
    // Our own reasons keep their words.
    EXPECT_EQ(SysErrorMessage(ErrorIsPipe), QStringLiteral("It is a pipe, not a file"));
}

TEST(WindowsFileStream, OpenFailuresCarryThePathAndTheSystemsReason)
{
    TempFolder dir;
    const struct {
        QString path;
        DWORD reason;
    } cases[] = {
        {dir(QStringLiteral("missing.bin")), ERROR_FILE_NOT_FOUND},
        {dir(QStringLiteral("no\\such.bin")), ERROR_PATH_NOT_FOUND},
        {dir.Path(), ERROR_ACCESS_DENIED}, // a folder is no file to read
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText<EFOpenError>([&] { FileStream s(c.path, FileMode::OpenRead); }),
                  QStringLiteral("Cannot open file \"%1\". %2").arg(c.path, SystemReason(c.reason)));
    const QString inMissingFolder = dir(QStringLiteral("no\\such.bin"));
    EXPECT_EQ(ErrorText<EFCreateError>([&] { FileStream s(inMissingFolder, FileMode::CreateReadWrite); }),
              QStringLiteral("Cannot create file \"%1\". %2").arg(inMissingFolder, SystemReason(ERROR_PATH_NOT_FOUND)));

    const QString readOnly = dir.MakeFile(QStringLiteral("ro.bin"), 100);
    ASSERT_TRUE(::SetFileAttributesW(NativePath(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ErrorText<EFCreateError>([&] { FileStream s(readOnly, FileMode::CreateReadWrite); }),
              QStringLiteral("Cannot create file \"%1\". %2").arg(readOnly, SystemReason(ERROR_ACCESS_DENIED)));
    EXPECT_EQ(FileSize(readOnly), 100);
    EXPECT_EQ(PermissionBitsOf(readOnly), mode_t(0444));
    ::SetFileAttributesW(NativePath(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file another program holds without sharing: our opens fail with the
// system's text for a sharing violation, and the file keeps every byte.
TEST(WindowsFileStream, AFileHeldWithoutSharingIsRefusedUntouched)
{
    TempFolder dir;
    const QString held = dir.MakeFile(QStringLiteral("held.bin"), 100);
    const QString violation = SystemReason(ERROR_SHARING_VIOLATION);
    {
        HeldLock lock(held);
        EXPECT_EQ(ErrorText<EFOpenError>([&] { FileStream s(held, FileMode::OpenRead); }),
                  QStringLiteral("Cannot open file \"%1\". %2").arg(held, violation));
        EXPECT_EQ(ErrorText<EFCreateError>([&] { FileStream s(held, FileMode::CreateReadWrite); }),
                  QStringLiteral("Cannot create file \"%1\". %2").arg(held, violation));
    }
    EXPECT_EQ(ReadWholeFile(held), PatternBytes(0, 100));
    {
        FileStream emptied(held, FileMode::CreateReadWrite);
    }
    EXPECT_EQ(FileSize(held), 0);
}

// Our own opens share nothing: while we read or write a file, another
// program can neither read nor write it; closed, it can.
TEST(WindowsFileStream, OurOpensKeepOtherProgramsOut)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("a.bin"), 10);
    const DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const FileMode mode : {FileMode::OpenRead, FileMode::CreateReadWrite}) {
        {
            FileStream ours(path, mode);
            EXPECT_EQ(OpenAsAnotherProgram(path, GENERIC_READ, everyShare), DWORD(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(OpenAsAnotherProgram(path, GENERIC_WRITE, everyShare), DWORD(ERROR_SHARING_VIOLATION));
            // Looking at its entry needs no data access and stays possible.
            EXPECT_EQ(EntryOf(path).kind, EntryKind::File);
        }
        EXPECT_EQ(OpenAsAnotherProgram(path, GENERIC_READ | GENERIC_WRITE, 0), DWORD(0));
    }
}

// A write that the system refuses part way through a copy: the stream's
// error names the file and carries the system's reason; what was read is
// not passed off as written.
TEST(WindowsFileStream, AWriteTheSystemRefusesIsAWriteError)
{
    TempFolder dir;
    const QString target = dir.MakeFile(QStringLiteral("target.bin"), 10);
    HANDLE readOnly = ::CreateFileW(NativePath(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    {
        FileStream from(dir.MakeFile(QStringLiteral("src.bin"), 250), FileMode::OpenRead);
        FileStream to(readOnly, target);
        EXPECT_EQ(ErrorText<EWriteError>([&] {
                      CopyBytes(from, to, 250, {}, {100, true, {}, {}});
                  }),
                  QStringLiteral("Stream write error on \"%1\". %2").arg(target, SystemReason(ERROR_ACCESS_DENIED)));
    }
    ::CloseHandle(readOnly);
    EXPECT_EQ(ReadWholeFile(target), PatternBytes(0, 10));
}

TEST(WindowsFileStream, CloseAndRemoveTakesOnlyTheFileItWrote)
{
    TempFolder dir;
    const QString path = dir(QStringLiteral("out.bin"));
    {
        FileStream out(path, FileMode::CreateReadWrite);
        out.WriteBuffer("abc", 3);
        out.CloseAndRemove();
    }
    EXPECT_FALSE(FileExists(path));
}

TEST(WindowsPaths, DelimitersDrivesAndShares)
{
    const struct {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* name;
        bool absolute;
    } cases[] = {
        {u"C:\\data\\movie.avi.001", u"C:\\data\\", u"movie.avi.001", true},
        {u"C:\\movie.avi", u"C:\\", u"movie.avi", true},
        {u"C:movie.avi", u"C:", u"movie.avi", false}, // the drive's current folder
        {u"\\\\server\\share\\parts\\a.001", u"\\\\server\\share\\parts\\", u"a.001", true},
        {u"\\rooted\\a.bin", u"\\rooted\\", u"a.bin", true},
        {u"parts\\a.001", u"parts\\", u"a.001", false},
        {u"a.001", u"", u"a.001", false},
        {u"C:\\folder\\", u"C:\\folder\\", u"", true},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(ExtractFilePath(path), QString::fromUtf16(c.folder)) << path.toStdString();
        EXPECT_EQ(ExtractFileName(path), QString::fromUtf16(c.name)) << path.toStdString();
        EXPECT_EQ(IsAbsolutePath(path), c.absolute) << path.toStdString();
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("C:\\data")), QStringLiteral("C:\\data\\"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("C:\\data\\")), QStringLiteral("C:\\data\\"));
}

TEST(WindowsPaths, LongAbsolutePathsTakeTheLongForm)
{
    const QString folder = QStringLiteral("C:\\") + QString(300, u'x');
    EXPECT_EQ(QString::fromStdWString(NativePath(folder + QStringLiteral("\\a.bin"))),
              QStringLiteral("\\\\?\\") + folder + QStringLiteral("\\a.bin"));
    EXPECT_EQ(QString::fromStdWString(NativePath(QStringLiteral("\\\\server\\share\\") + QString(300, u'y'))),
              QStringLiteral("\\\\?\\UNC\\server\\share\\") + QString(300, u'y'));
    // Short and relative paths stay as they are.
    EXPECT_EQ(QString::fromStdWString(NativePath(QStringLiteral("C:\\a.bin"))), QStringLiteral("C:\\a.bin"));
    EXPECT_EQ(QString::fromStdWString(NativePath(QString(300, u'z'))), QString(300, u'z'));

    // A real file below a folder whose path is longer than MAX_PATH.
    TempFolder dir;
    QString deep = dir.Path();
    while (deep.size() < MAX_PATH + 20) {
        deep += QStringLiteral("\\") + QString(40, u'd');
        CreateDir(deep);
    }
    const QString file = deep + QStringLiteral("\\long.bin");
    {
        FileStream out(file, FileMode::CreateReadWrite);
        out.WriteBuffer("0123456789", 10);
    }
    EXPECT_EQ(EntryOf(file).size, 10);
    FileStream in(file, FileMode::OpenRead);
    EXPECT_EQ(in.Size(), 10);
}

TEST(WindowsFileSystem, EntriesListingsAndIdentity)
{
    TempFolder dir;
    const QString file = dir.MakeFile(QStringLiteral("Movie.avi.001"), 1234);
    CreateDir(dir(QStringLiteral("sub")));
    EXPECT_EQ(EntryOf(file).kind, EntryKind::File);
    EXPECT_EQ(EntryOf(file).size, 1234);
    EXPECT_EQ(EntryOf(dir(QStringLiteral("sub"))).kind, EntryKind::Folder);
    EXPECT_TRUE(EntryOf(dir(QStringLiteral("none"))).NamesNothing());
    EXPECT_TRUE(EntryOf(dir(QStringLiteral("none\\deeper"))).NamesNothing());
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir(QStringLiteral("sub"))));
    EXPECT_TRUE(DirectoryExists(dir(QStringLiteral("sub"))));

    // One file however it is spelled; another file is another.
    EXPECT_TRUE(SameFile(file, dir(QStringLiteral("MOVIE.AVI.001"))));
    EXPECT_TRUE(SameFile(file, dir(QStringLiteral("sub\\..\\Movie.avi.001"))));
    EXPECT_FALSE(SameFile(file, dir.MakeFile(QStringLiteral("other"), 1234)));

    QStringList names;
    for (const FolderEntry& entry : ListFolder(dir.Path())) {
        names << entry.name;
        EXPECT_EQ(IsFolderEntry(dir.Path(), entry), entry.name == u"sub") << entry.name.toStdString();
    }
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Movie.avi.001"), QStringLiteral("other"), QStringLiteral("sub")}));

    // A rename replaces the file in place; removal takes files, not folders.
    const QString fresh = dir.MakeFile(QStringLiteral("fresh"), 7);
    EXPECT_EQ(ReplaceFileByRename(fresh, file), 0);
    EXPECT_EQ(EntryOf(file).size, 7);
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_EQ(RemoveFile(file), 0);
    EXPECT_FALSE(FileExists(file));
    EXPECT_NE(RemoveFile(dir(QStringLiteral("sub"))), 0);
    EXPECT_EQ(RemoveFile(file), int(ERROR_FILE_NOT_FOUND));

    // The current folder as the system keeps it, relative paths against it.
    const QString saved = CurrentFolder();
    ASSERT_EQ(EnterFolder(dir(QStringLiteral("sub"))), 0);
    EXPECT_EQ(CurrentFolder().toLower(), dir(QStringLiteral("sub")).toLower());
    EXPECT_EQ(AbsolutePath(QStringLiteral("x.bin")), CurrentFolder() + QStringLiteral("\\x.bin"));
    EXPECT_EQ(AbsolutePath(QStringLiteral("D:\\x.bin")), QStringLiteral("D:\\x.bin"));
    EnterFolder(saved);
}

// Sizes and positions are 64-bit: a sparse file of 5 GiB shows its size and
// reads its last bytes where they are.
TEST(WindowsFileSystem, SizesBeyondFourGibibytes)
{
    TempFolder dir;
    const QString path = dir(QStringLiteral("big.bin"));
    constexpr int64_t size = 5LL << 30;
    {
        HANDLE handle = ::CreateFileW(NativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD returned = 0;
        // Sparse where the file system can; otherwise the size is still set.
        ::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER end{};
        end.QuadPart = size - 4;
        ASSERT_TRUE(::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(handle, "tail", 4, &written, nullptr));
        ::CloseHandle(handle);
    }
    EXPECT_EQ(EntryOf(path).size, size);
    FileStream in(path, FileMode::OpenRead);
    EXPECT_EQ(in.SizeAtOpen(), size);
    EXPECT_EQ(in.Size(), size);
    in.SetPosition(size - 4);
    char tail[4];
    in.ReadBuffer(tail, 4);
    EXPECT_EQ(QByteArray(tail, 4), QByteArray("tail"));
    EXPECT_EQ(in.Position(), size);
    EXPECT_EQ(VersionOf(in.Handle()).size, size);
}
