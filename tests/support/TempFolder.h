#pragma once
// A temporary folder with helpers to make and compare real files in it.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QDir>
#include <QTemporaryDir>
#include "support/QtPrinting.h"
#include <cstdint>

class TempFolder {
public:
    TempFolder();
    QString Path() const { return dir_.path(); }
    // Full path of a name inside the folder.
    QString operator()(const QString& name) const;

    // A file of size bytes whose content depends on the offset and the seed,
    // so that misplaced ranges show.
    QString MakeFile(const QString& name, int64_t size, uint32_t seed = 1) const;
    QString MakeFile(const QString& name, const QByteArray& content) const;
    // A sparse file of size bytes with a few marked blocks (at the start, the
    // end and every markEvery bytes), cheap for sizes above 4 GiB.
    QString MakeSparseFile(const QString& name, int64_t size, int64_t markEvery) const;
    // A file named by the system's bytes, which need not be UTF-8 ("sub/r\xe9port");
    // returns its path as the program carries it (platform::PathFromNative).
    QString MakeNativeFile(const QByteArray& name, const QByteArray& content) const;
    // Every entry below the folder as "name size" (a folder's size -1), a
    // file's followed by its MD5; names as the system's bytes, sorted: what a
    // run left on disk.
    QByteArrayList NativeSnapshot() const;

private:
    QTemporaryDir dir_;
};

QByteArray PatternBytes(int64_t offset, int64_t count, uint32_t seed = 1);
// Both take the path as the program carries it: a name need not be UTF-8.
QByteArray ReadWholeFile(const QString& path);
int64_t FileSize(const QString& path);
// The permission bits of a file (07777), not following a link; -1 when it is missing.
int PermissionBits(const QString& path);
// The file's MD5 as md5sum computes it, in upper case.
QString Md5sumUpper(const QString& path);
// True when the files, concatenated in order, equal the reference byte for byte.
bool ConcatenationEquals(const QStringList& parts, const QString& reference);
// An empty temporary folder made the process's current folder while it lives
// (the join's listing starts there and enters folders); the root afterwards.
class EmptyCurrentFolder {
public:
    EmptyCurrentFolder() { QDir::setCurrent(folder_.Path()); }
    ~EmptyCurrentFolder() { QDir::setCurrent(QDir::rootPath()); }

private:
    TempFolder folder_;
};

// Holds an exclusive lock on a file, as another program holding it open would.
class HeldLock {
public:
    explicit HeldLock(const QString& path);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_ = -1;
};
