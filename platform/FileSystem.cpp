#include "platform/FileSystem.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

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

} // namespace platform
