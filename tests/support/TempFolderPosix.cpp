// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "support/TempFolder.h"

#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// QTemporaryDir replaces the trailing XXXXXX with a unique suffix and, by default, removes the
// folder and all it holds when dir_ is destroyed.
TempFolder::TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/parcelon-test-XXXXXX"))
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::MakeNativeFile(const QByteArray& name, const QByteArray& content) const
{
    // The name's bytes are appended untouched, so a name that is not UTF-8 reaches the system as
    // given; a name with "sub/" needs that folder to exist already, since open makes no folders.
    const QByteArray path = QFile::encodeName(Path()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as failure; write runs only when open gave a descriptor.
    const bool written =
        fd >= 0 && ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    // The descriptor is closed before any throw, so a failed write leaves none open.
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot create a test file");
    return platform::PathFromNative(path);
}

// QFile would read the name as UTF-8; the system takes its bytes.
bool OpenForReading(QFile& file, const QString& path)
{
    // NativePath yields the system's bytes; once QFile takes the descriptor, AutoCloseHandle makes
    // closing the QFile close it.
    const int fd = ::open(platform::NativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    // When QFile refuses the descriptor it is still this function's to close.
    if (fd >= 0)
        ::close(fd);
    return false;
}

namespace {

void AddEntries(const QByteArray& folder, const QByteArray& prefix, QByteArrayList& entries)
{
    // A folder that cannot be opened adds nothing, without error.
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        const QByteArray path = folder + '/' + name;
        // lstat describes a link itself rather than its target, so a link to a folder is neither
        // sized as one nor entered; an entry gone meanwhile is skipped.
        if (::lstat(path.constData(), &st) != 0)
            continue;
        QByteArray line = prefix + name + ' ' + QByteArray::number(S_ISDIR(st.st_mode) ? -1 : qint64(st.st_size));
        // Only files are read: a pipe would wait for a writer.
        if (S_ISREG(st.st_mode)) {
            QFile file;
            QCryptographicHash md5(QCryptographicHash::Md5);
            // If the file cannot be opened, the line carries the MD5 of empty input.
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
    // readdir gives no fixed order; a bytewise sort makes two snapshots comparable line by line.
    std::sort(entries.begin(), entries.end());
    return entries;
}

int64_t FileSize(const QString& path)
{
    struct stat st {};
    // A missing file reads as size 0.
    return ::stat(platform::NativePath(path).constData(), &st) == 0 ? st.st_size : 0;
}

int PermissionBits(const QString& path)
{
    struct stat st {};
    // lstat reads a link's own bits; the mask keeps setuid, setgid, sticky and the rwx bits.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString Md5sumUpper(const QString& path)
{
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {QStringLiteral("-b"), path});
    // Waits up to 300000 ms; a timeout or a nonzero exit gives a marker no digest can equal.
    if (!md5sum.waitForFinished(300000) || md5sum.exitCode() != 0)
        return QStringLiteral("<md5sum failed>");
    // md5sum prints 32 hex digits, then " *" and the path; left(32) keeps the digits.
    return QString::fromLatin1(md5sum.readAllStandardOutput().left(32)).toUpper();
}

HeldLock::HeldLock(const QString& path)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes the call fail at once when another holder has the lock, instead of waiting.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot lock a test file");
}

HeldLock::~HeldLock()
{
    // Closing the descriptor also releases the flock.
    if (fd_ >= 0)
        ::close(fd_);
}
