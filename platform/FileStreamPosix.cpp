// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// at: the folder a relative path starts from.
int OpenNoInterrupt(const QByteArray& path, int flags, mode_t mode = 0, int at = AT_FDCWD)
{
    for (;;) {
        const int fd = ::openat(at, path.constData(), flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR)
            return fd;
        CheckInterruption();
    }
}

// Takes the advisory lock that stands in for "no sharing"; returns 0 or an error code.
int LockNoSharing(int fd, bool exclusive)
{
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return 0;
    if (errno == EWOULDBLOCK)
        return ErrorSharingViolation;
    return 0; // file systems without locks: open without one, as the original does on them
}

// A named pipe would hold the window until some other program opened its other
// end, and a pipe has no size to cut or show progress by: it is opened without
// waiting and refused, unless the caller reads it to its end like a filter.
bool IsPipe(const struct stat& st) { return S_ISFIFO(st.st_mode); }

void ClearNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// A file without any write permission stands for the read-only attribute,
// which stops even an administrator from replacing it.
bool IsReadOnlyFile(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Narrows an existing file's bits to those allowed, then empties it; 0 or the
// system's reason. A file that cannot be narrowed keeps its bytes.
int NarrowAndEmpty(int fd, mode_t mode, std::optional<mode_t> permissions)
{
    if (permissions) {
        const mode_t allowed = *permissions & 0777 & ~CurrentUmask();
        if ((mode & 07777 & ~allowed) != 0 && ::fchmod(fd, mode & allowed) != 0)
            return errno;
    }
    return ::ftruncate(fd, 0) == 0 ? 0 : errno;
}

// Why an entry cannot be written as a file of the name's own; 0 when it can.
int OwnFileReason(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return ErrorIsLink;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (S_ISFIFO(st.st_mode))
        return ErrorIsPipe;
    if (!S_ISREG(st.st_mode))
        return ErrorNotAFile;
    if (st.st_nlink > 1)
        return ErrorHasOtherNames;
    if (IsReadOnlyFile(st))
        return EACCES;
    return 0;
}

// Opens the file a name already has for writing, unchanged and locked: its
// handle, or -1 with the reason in error.
int OpenExistingOwnFile(const QByteArray& native, int& error)
{
    struct stat st {};
    // Looked at before it is opened: opening a pipe or a device may wait, or
    // set something going.
    if (::lstat(native.constData(), &st) != 0) {
        error = errno;
        return -1;
    }
    if ((error = OwnFileReason(st)))
        return -1;
    // Whatever took the name since is neither followed nor waited for.
    const int fd = OpenNoInterrupt(native, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ELOOP ? ErrorIsLink : errno;
        return -1;
    }
    error = ::fstat(fd, &st) != 0 ? errno : OwnFileReason(st);
    if (!error)
        error = LockNoSharing(fd, true);
    if (error) {
        ::close(fd);
        return -1;
    }
    ClearNonBlocking(fd);
    return fd;
}

// Opens an existing file for reading: its handle and, for a stored file, its size.
struct OpenedForReading {
    int handle;
    int64_t size;
};

OpenedForReading OpenForReading(const QString& path, const QByteArray& native, FileMode mode, int at = AT_FDCWD)
{
    struct stat st {};
    int handle = OpenNoInterrupt(native, mode == FileMode::OpenRead ? O_RDONLY | O_NONBLOCK : O_RDONLY, 0, at);
    // A file under another program's lease answers a non-blocking open at
    // once; it is opened as usual, waiting for the lease to be broken.
    if (handle < 0 && errno == EWOULDBLOCK)
        handle = OpenNoInterrupt(native, O_RDONLY, 0, at);
    int error = handle < 0 ? errno : 0;
    if (!error && ::fstat(handle, &st) != 0)
        error = errno;
    if (!error && S_ISDIR(st.st_mode))
        error = EISDIR;
    if (!error && mode == FileMode::OpenRead && IsPipe(st))
        error = ErrorIsPipe;
    // Reads of a stored file never wait, whatever the flag says: only other
    // kinds of file need it cleared.
    if (!error && mode == FileMode::OpenRead && !S_ISREG(st.st_mode))
        ClearNonBlocking(handle);
    const bool replacing = mode == FileMode::OpenForReplace;
    if (!error && replacing && S_ISREG(st.st_mode) && IsReadOnlyFile(st))
        error = EACCES;
    if (!error && S_ISREG(st.st_mode))
        error = LockNoSharing(handle, replacing);
    if (error) {
        if (handle >= 0)
            ::close(handle);
        if (replacing)
            throw EFCreateError(CannotCreateFileText(path, error));
        throw EFOpenError(CannotOpenFileText(path, error));
    }
    return {handle, S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1};
}

} // namespace

FileStream::FileStream(const HeldFolder& folder, const QString& path) : fileName_(path)
{
    const QByteArray name = folder.NameOf(path);
    const OpenedForReading opened = name.isEmpty() ? OpenForReading(path, NativePath(path), FileMode::OpenRead)
                                                   : OpenForReading(path, name, FileMode::OpenRead, folder.Handle());
    handle_ = opened.handle;
    sizeAtOpen_ = opened.size;
}

FileStream::FileStream(const QString& path, FileMode mode, std::optional<mode_t> permissions) : fileName_(path)
{
    const QByteArray native = NativePath(path);
    if (mode == FileMode::OpenRead || mode == FileMode::OpenReadWaiting || mode == FileMode::OpenForReplace) {
        const OpenedForReading opened = OpenForReading(path, native, mode);
        handle_ = opened.handle;
        sizeAtOpen_ = opened.size;
        return;
    }

    if (mode == FileMode::CreateOwnFile || mode == FileMode::HoldOwnFile) {
        // A new file in one call, which never follows a link; what exists is
        // taken only as the name's own regular file.
        int error = 0;
        handle_ = OpenNoInterrupt(native, O_RDWR | O_CREAT | O_EXCL, permissions ? *permissions & 0777 : 0666);
        created_ = handle_ >= 0;
        if (created_)
            error = LockNoSharing(handle_, true);
        else if (errno == EEXIST)
            handle_ = OpenExistingOwnFile(native, error);
        else
            error = errno;
        struct stat st {};
        if (!error && !created_ && mode == FileMode::CreateOwnFile)
            error = ::fstat(handle_, &st) != 0 ? errno : NarrowAndEmpty(handle_, st.st_mode, permissions);
        if (error) {
            // A file made here fails only at its lock: another run took it
            // between the two calls, and it is that run's file now.
            if (handle_ >= 0)
                ::close(handle_);
            handle_ = -1;
            created_ = false;
            throw EFCreateError(CannotCreateFileText(path, error));
        }
        return;
    }

    struct stat st {};
    // Create: a new file in one call (the usual case: every part of a split);
    // what exists is opened without emptying it yet, so that a file held by
    // another program is refused before a byte of it is lost.
    handle_ = OpenNoInterrupt(native, O_RDWR | O_CREAT | O_EXCL, permissions ? *permissions & 0777 : 0666);
    int error = handle_ < 0 ? errno : 0;
    const bool created = handle_ >= 0;
    if (error == EEXIST) {
        handle_ = OpenNoInterrupt(native, O_RDWR);
        error = handle_ < 0 ? errno : 0;
    }
    if (!error && ::fstat(handle_, &st) != 0)
        error = errno;
    // Devices (such as /dev/null) are shared by nature: only files are locked.
    if (!error && S_ISREG(st.st_mode) && !created && IsReadOnlyFile(st))
        error = EACCES;
    if (!error && S_ISREG(st.st_mode))
        error = LockNoSharing(handle_, true);
    if (!error && !created && S_ISREG(st.st_mode))
        error = NarrowAndEmpty(handle_, st.st_mode, permissions);
    if (error) {
        if (handle_ >= 0)
            ::close(handle_);
        handle_ = -1;
        if (created)
            ::unlink(native.constData());
        throw EFCreateError(CannotCreateFileText(path, error));
    }
    created_ = created;
}

FileStream::FileStream(NativeHandle handle, const QString& name) : fileName_(name)
{
    handle_ = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (handle_ < 0)
        throw EFOpenError(CannotOpenFileText(name, errno));
}

FileStream::~FileStream()
{
    if (handle_ >= 0)
        ::close(handle_);
}

int OwnFileRefusal(const QString& path)
{
    int error = 0;
    const int fd = OpenExistingOwnFile(NativePath(path), error);
    if (fd >= 0)
        ::close(fd);
    return error == ENOENT ? 0 : error;
}

void FileStream::Empty(std::optional<mode_t> permissions)
{
    struct stat st {};
    const int error = ::fstat(handle_, &st) != 0 ? errno : NarrowAndEmpty(handle_, st.st_mode, permissions);
    if (error)
        throw EFCreateError(CannotCreateFileText(fileName_, error));
    Seek(0, SEEK_SET);
}

void FileStream::CloseAndRemove()
{
    if (handle_ < 0)
        return;
    struct stat opened {
    }, named{};
    const QByteArray native = NativePath(fileName_);
    const bool same = ::fstat(handle_, &opened) == 0 && ::lstat(native.constData(), &named) == 0
                      && S_ISREG(named.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    ::close(handle_);
    handle_ = -1;
    if (same)
        ::unlink(native.constData());
}

int FileStream::Close()
{
    if (handle_ < 0)
        return 0;
    // Linux closes the file even when the call is interrupted: never again.
    const int result = ::close(std::exchange(handle_, -1));
    return result == 0 || errno == EINTR ? 0 : errno;
}

int64_t FileStream::Read(void* buffer, int64_t count)
{
    ssize_t n;
    // A signal's stop ends a read that waits (a pipe) rather than making it again.
    while ((n = ::read(handle_, buffer, static_cast<size_t>(count))) < 0 && errno == EINTR)
        CheckInterruption();
    // A failed read is an error, never a silent end of the file.
    if (n < 0)
        throw EReadError(ReadErrorText(fileName_, errno));
    return n;
}

int64_t FileStream::Write(const void* buffer, int64_t count)
{
    ssize_t n;
    while ((n = ::write(handle_, buffer, static_cast<size_t>(count))) < 0 && errno == EINTR)
        CheckInterruption();
    return n; // -1 leaves the reason in errno
}

int64_t FileStream::Seek(int64_t offset, int origin)
{
    const off_t result = ::lseek(handle_, offset, origin);
    if (result < 0)
        throw EStreamError(ReadErrorText(fileName_, errno));
    return result;
}

int64_t FileStream::Size()
{
    struct stat st {};
    if (::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode))
        return st.st_size;
    return Stream::Size();
}

} // namespace platform
