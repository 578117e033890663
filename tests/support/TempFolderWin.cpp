// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "support/TempFolder.h"

#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <stdexcept>

#include <windows.h>

namespace {
// The system's temporary folder (GetTempPathW), with its own delimiters.
QString SystemTempFolder()
{
    wchar_t buffer[MAX_PATH + 1]{};
    // GetTempPathW returns the length without the terminating null, or the size it would need when
    // the buffer is too small, hence the check against MAX_PATH.
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        throw std::runtime_error("the system names no temporary folder");
    // The returned path ends with a backslash, which the constructor relies on.
    return QString::fromWCharArray(buffer, length);
}
} // namespace

// No delimiter is added: SystemTempFolder's path already ends in "\\".
TempFolder::TempFolder() : dir_(SystemTempFolder() + QStringLiteral("parcelon-test-XXXXXX"))
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::MakeNativeFile(const QByteArray& name, const QByteArray& content) const
{
    // Names are UTF-8 here, and operator() turns "/" into "\\" like any other name.
    const QString path = (*this)(QString::fromUtf8(name));
    QFile file(path);
    // Truncate empties an existing file; a short write throws too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot create a test file");
    return path;
}

bool OpenForReading(QFile& file, const QString& path)
{
    // QFile takes Windows names as UTF-16, so no descriptor is needed.
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

QByteArrayList TempFolder::NativeSnapshot() const
{
    QByteArrayList entries;
    // The trailing backslash lets mid(root.size()) leave just the relative name.
    const QString root = Path() + u'\\';
    // Hidden and System keep entries the POSIX listing would show; Subdirectories makes the walk
    // recursive.
    QDirIterator it(Path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // next() returns "/" delimiters; converting them lets the root prefix match.
        const QString path = QDir::toNativeSeparators(it.next());
        const QFileInfo info = it.fileInfo();
        // For example "<root>\\sub\\a.txt" becomes "sub/a.txt", the same form as the POSIX
        // listing.
        const QByteArray name = path.mid(root.size()).replace(u'\\', u'/').toUtf8();
        QByteArray line = name + ' ' + QByteArray::number(info.isDir() ? -1 : qint64(info.size()));
        if (info.isFile()) {
            QFile file;
            QCryptographicHash md5(QCryptographicHash::Md5);
            if (OpenForReading(file, path))
                md5.addData(&file);
            line += ' ' + md5.result().toHex();
        }
        entries << line;
    }
    // The walk's order is not fixed; sorting makes snapshots comparable.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// QFileInfo reports 0 for a missing file.
int64_t FileSize(const QString& path) { return QFileInfo(path).size(); }

int PermissionBits(const QString& path)
{
    const std::optional<mode_t> bits = platform::PermissionBitsOf(path);
    return bits ? int(*bits) : -1;
}

// No md5sum here: Qt's own MD5, which shares no code with the system's.
QString Md5sumUpper(const QString& path)
{
    QFile file;
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Failing to open or to read returns a marker no digest can equal.
    if (!OpenForReading(file, path) || !md5.addData(&file))
        return QStringLiteral("<md5 failed>");
    return QString::fromLatin1(md5.result().toHex()).toUpper();
}

HeldLock::HeldLock(const QString& path)
{
    // Share mode 0 refuses every other open while the handle lives; OPEN_EXISTING fails on a
    // missing file rather than making one.
    handle_ = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot hold a test file");
}

HeldLock::~HeldLock()
{
    // Closing the handle ends the exclusive hold.
    if (handle_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle_);
}
