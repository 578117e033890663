#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int64_t Stream::Size()
{
    const int64_t position = Seek(0, SEEK_CUR);
    const int64_t size = Seek(0, SEEK_END);
    Seek(position, SEEK_SET);
    return size;
}

void Stream::ReadBuffer(void* buffer, int64_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    while (count > 0) {
        const int64_t n = Read(bytes, count);
        if (n <= 0)
            throw EReadError(ReadErrorText(Name(), n < 0 ? EIO : ErrorEndOfFile));
        bytes += n;
        count -= n;
    }
}

void Stream::WriteBuffer(const void* buffer, int64_t count)
{
    auto* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        const int64_t n = Write(bytes, count);
        // A device that takes nothing and says nothing is as full as one that says so.
        if (n <= 0)
            throw EWriteError(WriteErrorText(Name(), n < 0 ? errno : ENOSPC));
        bytes += n;
        count -= n;
    }
}

namespace {

int OpenNoInterrupt(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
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

} // namespace

FileStream::FileStream(const QString& path, FileMode mode, std::optional<mode_t> permissions) : fileName_(path)
{
    const QByteArray native = NativePath(path);
    struct stat st {};
    if (mode == FileMode::OpenRead || mode == FileMode::OpenReadWaiting) {
        fd_ = OpenNoInterrupt(native, mode == FileMode::OpenRead ? O_RDONLY | O_NONBLOCK : O_RDONLY);
        // A file under another program's lease answers a non-blocking open at
        // once; it is opened as usual, waiting for the lease to be broken.
        if (fd_ < 0 && errno == EWOULDBLOCK)
            fd_ = OpenNoInterrupt(native, O_RDONLY);
        int error = fd_ < 0 ? errno : 0;
        if (!error && ::fstat(fd_, &st) != 0)
            error = errno;
        if (!error && S_ISDIR(st.st_mode))
            error = EISDIR;
        if (!error && mode == FileMode::OpenRead && IsPipe(st))
            error = ErrorIsPipe;
        // Reads of a stored file never wait, whatever the flag says: only other
        // kinds of file need it cleared.
        if (!error && mode == FileMode::OpenRead && !S_ISREG(st.st_mode))
            ClearNonBlocking(fd_);
        if (!error && S_ISREG(st.st_mode))
            error = LockNoSharing(fd_, false);
        if (error) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
            throw EFOpenError(CannotOpenFileText(path, error));
        }
        sizeAtOpen_ = S_ISREG(st.st_mode) ? st.st_size : -1;
        return;
    }

    // Create: open what exists without emptying it yet, so that a file held by
    // another program is refused before a byte of it is lost.
    bool created = false;
    fd_ = OpenNoInterrupt(native, O_RDWR);
    int error = fd_ < 0 ? errno : 0;
    if (error == ENOENT) {
        fd_ = OpenNoInterrupt(native, O_RDWR | O_CREAT | O_EXCL, permissions ? *permissions & 0777 : 0666);
        error = fd_ < 0 ? errno : 0;
        created = fd_ >= 0;
    }
    if (!error && ::fstat(fd_, &st) != 0)
        error = errno;
    // Devices (such as /dev/null) are shared by nature: only files are locked.
    if (!error && S_ISREG(st.st_mode) && !created && IsReadOnlyFile(st))
        error = EACCES;
    if (!error && S_ISREG(st.st_mode))
        error = LockNoSharing(fd_, true);
    // Narrowed before it is emptied: a file that cannot be narrowed keeps its bytes.
    if (!error && !created && S_ISREG(st.st_mode) && permissions) {
        const mode_t allowed = *permissions & 0777 & ~CurrentUmask();
        if ((st.st_mode & 07777 & ~allowed) != 0 && ::fchmod(fd_, st.st_mode & allowed) != 0)
            error = errno;
    }
    if (!error && !created && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0)
        error = errno;
    if (error) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (created)
            ::unlink(native.constData());
        throw EFCreateError(CannotCreateFileText(path, error));
    }
}

FileStream::FileStream(int handle, const QString& name) : fileName_(name)
{
    fd_ = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0)
        throw EFOpenError(CannotOpenFileText(name, errno));
}

FileStream::~FileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void FileStream::CloseAndRemove()
{
    if (fd_ < 0)
        return;
    struct stat opened {}, named {};
    const QByteArray native = NativePath(fileName_);
    const bool same = ::fstat(fd_, &opened) == 0 && ::lstat(native.constData(), &named) == 0
        && S_ISREG(named.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    ::close(fd_);
    fd_ = -1;
    if (same)
        ::unlink(native.constData());
}

int64_t FileStream::Read(void* buffer, int64_t count)
{
    ssize_t n;
    do
        n = ::read(fd_, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    // A failed read is an error, never a silent end of the file.
    if (n < 0)
        throw EReadError(ReadErrorText(fileName_, errno));
    return n;
}

int64_t FileStream::Write(const void* buffer, int64_t count)
{
    ssize_t n;
    do
        n = ::write(fd_, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n; // -1 leaves the reason in errno
}

int64_t FileStream::Seek(int64_t offset, int origin)
{
    const off_t result = ::lseek(fd_, offset, origin);
    if (result < 0)
        throw EStreamError(ReadErrorText(fileName_, errno));
    return result;
}

int64_t FileStream::Size()
{
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        return st.st_size;
    return Stream::Size();
}

} // namespace platform
