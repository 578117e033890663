#include "support/TempFolder.h"

#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TempFolder::TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/parcelon-test-XXXXXX"))
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::operator()(const QString& name) const { return dir_.filePath(name); }

QByteArray PatternBytes(int64_t offset, int64_t count, uint32_t seed)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int64_t i = 0; i < count; ++i) {
        // A cheap hash of the absolute offset: every 4-byte word differs.
        uint64_t x = static_cast<uint64_t>(offset + i) / 4 * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull;
        x ^= x >> 31;
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(x >> (8 * ((offset + i) % 4)));
    }
    return bytes;
}

namespace {
void WriteAt(QFile& file, int64_t offset, const QByteArray& bytes)
{
    if (!file.seek(offset) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}
} // namespace

QString TempFolder::MakeFile(const QString& name, int64_t size, uint32_t seed) const
{
    const QString path = (*this)(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot create a test file");
    constexpr int64_t chunk = 1 << 20;
    for (int64_t offset = 0; offset < size; offset += chunk)
        WriteAt(file, offset, PatternBytes(offset, std::min(chunk, size - offset), seed));
    return path;
}

QString TempFolder::MakeFile(const QString& name, const QByteArray& content) const
{
    const QString path = (*this)(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot create a test file");
    WriteAt(file, 0, content);
    return path;
}

QString TempFolder::MakeSparseFile(const QString& name, int64_t size, int64_t markEvery) const
{
    const QString path = (*this)(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        throw std::runtime_error("cannot create a sparse test file");
    constexpr int64_t mark = 4096;
    for (int64_t offset = 0; offset < size; offset += markEvery)
        WriteAt(file, offset, PatternBytes(offset, std::min(mark, size - offset)));
    if (size > mark)
        WriteAt(file, size - mark, PatternBytes(size - mark, mark));
    return path;
}

QString TempFolder::MakeNativeFile(const QByteArray& name, const QByteArray& content) const
{
    const QByteArray path = QFile::encodeName(Path()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot create a test file");
    return platform::PathFromNative(path);
}

namespace {
// QFile would read the name as UTF-8; the system takes its bytes.
bool OpenForReading(QFile& file, const QString& path)
{
    const int fd = ::open(platform::NativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0)
        ::close(fd);
    return false;
}

void AddEntries(const QByteArray& folder, const QByteArray& prefix, QByteArrayList& entries)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        const QByteArray path = folder + '/' + name;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        QByteArray line = prefix + name + ' ' + QByteArray::number(S_ISDIR(st.st_mode) ? -1 : qint64(st.st_size));
        // Only files are read: a pipe would wait for a writer.
        if (S_ISREG(st.st_mode)) {
            QFile file;
            QCryptographicHash md5(QCryptographicHash::Md5);
            if (OpenForReading(file, platform::PathFromNative(path)))
                md5.addData(&file);
            line += ' ' + md5.result().toHex();
        }
        entries << line;
        if (S_ISDIR(st.st_mode))
            AddEntries(path, prefix + name + '/', entries);
    }
    ::closedir(dir);
}
} // namespace

QByteArrayList TempFolder::NativeSnapshot() const
{
    QByteArrayList entries;
    AddEntries(QFile::encodeName(Path()), {}, entries);
    std::sort(entries.begin(), entries.end());
    return entries;
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file;
    if (!OpenForReading(file, path))
        throw std::runtime_error("cannot read a test file");
    return file.readAll();
}

int64_t FileSize(const QString& path)
{
    struct stat st {};
    return ::stat(platform::NativePath(path).constData(), &st) == 0 ? st.st_size : 0;
}

int PermissionBits(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString Md5sumUpper(const QString& path)
{
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {QStringLiteral("-b"), path});
    if (!md5sum.waitForFinished(300000) || md5sum.exitCode() != 0)
        return QStringLiteral("<md5sum failed>");
    return QString::fromLatin1(md5sum.readAllStandardOutput().left(32)).toUpper();
}

bool ConcatenationEquals(const QStringList& parts, const QString& reference)
{
    QFile expected;
    if (!OpenForReading(expected, reference))
        return false;
    constexpr int64_t chunk = 1 << 20;
    for (const QString& part : parts) {
        QFile actual;
        if (!OpenForReading(actual, part))
            return false;
        while (!actual.atEnd()) {
            const QByteArray got = actual.read(chunk);
            if (expected.read(got.size()) != got)
                return false;
        }
    }
    return expected.atEnd();
}

HeldLock::HeldLock(const QString& path)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot lock a test file");
}

HeldLock::~HeldLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}
