#include "platform/FileSystem.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace platform {

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

QString PathFromNative(const QByteArray& native) { return QFile::decodeName(native); }

qsizetype LastDelimiter(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (PathAndDriveDelimiters.contains(path[i]))
            return i;
    return -1;
}

QString ExtractFilePath(const QString& path) { return path.left(LastDelimiter(path) + 1); }

QString ExtractFileName(const QString& path) { return path.mid(LastDelimiter(path) + 1); }

QString IncludeTrailingPathDelimiter(const QString& path)
{
    return path.endsWith(PathDelim) ? path : path + PathDelim;
}

namespace {
bool StatPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0;
}
} // namespace

bool FileExists(const QString& path)
{
    struct stat st {};
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& path)
{
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

void CreateDir(const QString& path)
{
    const int error = path.isEmpty() ? ENOENT : (::mkdir(NativePath(path).constData(), 0777) == 0 ? 0 : errno);
    if (error)
        throw EInOutError(QStringLiteral("Cannot create folder \"%1\". %2").arg(path, SysErrorMessage(error)));
}

bool IsAbsolutePath(const QString& path)
{
#ifdef _WIN32
    return path.startsWith(u'\\') || path.startsWith(u'/')
        || (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/'));
#else
    return path.startsWith(u'/');
#endif
}

QString AbsolutePath(const QString& path)
{
    if (path.isEmpty() || IsAbsolutePath(path))
        return path;
    // The current folder put in front, nothing else changed: "link/.." must stay
    // for the system to resolve, as it would for the relative path.
    return IncludeTrailingPathDelimiter(QDir::toNativeSeparators(QDir::currentPath())) + path;
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return StatPath(a, sa) && StatPath(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

mode_t CurrentUmask()
{
    // The mask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::optional<mode_t> PermissionBitsOf(const QString& path)
{
    struct stat st {};
    if (!StatPath(path, st))
        return std::nullopt;
    return st.st_mode & 0777;
}

namespace {
#ifdef __linux__
bool HoldsNoBlocks(const struct statfs& fs)
{
    return fs.f_blocks == 0 && fs.f_type != RAMFS_MAGIC && fs.f_type != TMPFS_MAGIC;
}
#endif
} // namespace

bool IsKernelMadeFile(int handle)
{
#ifdef __linux__
    struct statfs fs {};
    return ::fstatfs(handle, &fs) == 0 && HoldsNoBlocks(fs);
#else
    (void)handle;
    return false;
#endif
}

bool IsKernelMadeFile(const QString& path)
{
#ifdef __linux__
    struct statfs fs {};
    return !path.isEmpty() && ::statfs(NativePath(path).constData(), &fs) == 0 && HoldsNoBlocks(fs);
#else
    (void)path;
    return false;
#endif
}

bool FileVersion::operator==(const FileVersion& other) const
{
    return stored == other.stored && size == other.size && modified.tv_sec == other.modified.tv_sec
        && modified.tv_nsec == other.modified.tv_nsec;
}

FileVersion VersionOf(int handle)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || IsKernelMadeFile(handle))
        return {};
    return {true, st.st_size, st.st_mtim};
}

} // namespace platform
