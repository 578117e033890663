// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// A temporary folder with helpers to make and compare real files in it.
#include "support/QtPrinting.h"
#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

// Paths come with the platform's delimiter ("\\" on Windows, where the folder
// is made under GetTempPathW), so that the path helpers read them as the
// program's own paths; names given with "/" are turned likewise.
class TempFolder {
public:
    TempFolder();
    QString Path() const;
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
    // On Windows the bytes are UTF-8.
    QString MakeNativeFile(const QByteArray& name, const QByteArray& content) const;
    // Every entry below the folder as "name size" (a folder's size -1), a
    // file's followed by its MD5; names as the system's bytes, sorted: what a
    // run left on disk.
    QByteArrayList NativeSnapshot() const;

private:
    QTemporaryDir dir_;
};

QByteArray PatternBytes(int64_t offset, int64_t count, uint32_t seed = 1);
// These take the path as the program carries it: a name need not be UTF-8.
bool OpenForReading(QFile& file, const QString& path);
QByteArray ReadWholeFile(const QString& path);
// Changes the byte at offset in place, the file's size kept, as a bad sector
// or a careless editor would; false when it cannot.
bool FlipByte(const QString& path, int64_t offset);
int64_t FileSize(const QString& path);
// The permission bits of a file (07777), not following a link; -1 when it is missing.
int PermissionBits(const QString& path);
// The file's MD5 as md5sum computes it, in upper case.
QString Md5sumUpper(const QString& path);
// True when the files, concatenated in order, equal the reference byte for byte.
bool ConcatenationEquals(const QStringList& parts, const QString& reference);
// A program the build made, by the path CMake gave: a cross build's Linux
// path reads as Wine's drive Z: when the tests run on Windows.
inline QString BuiltProgram(const QString& path)
{
#ifdef _WIN32
    if (path.startsWith(u'/'))
        return QStringLiteral("Z:") + path;
#endif
    return path;
}

// An empty temporary folder made the process's current folder while it lives
// (the join's listing starts there and enters folders); the root afterwards.
class EmptyCurrentFolder {
public:
    EmptyCurrentFolder() { QDir::setCurrent(folder_.Path()); }
    ~EmptyCurrentFolder() { QDir::setCurrent(QDir::rootPath()); }

private:
    TempFolder folder_;
};

// Holds an exclusive lock on a file, as another program holding it open would
// (on Windows: the file open with share mode none).
class HeldLock {
public:
    explicit HeldLock(const QString& path);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
