// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "support/TempFolder.h"

#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>

// What reads and makes files by the system's names lives in TempFolderPosix.cpp
// and TempFolderWin.cpp; the rest is here.

QString TempFolder::operator()(const QString& name) const
{
#ifdef _WIN32
    // Slashes in the name become backslashes, so "a/b.bin" gives "<folder>\a\b.bin".
    return Path() + u'\\' + QDir::toNativeSeparators(name);
#else
    return dir_.filePath(name);
#endif
}

QString TempFolder::Path() const
{
#ifdef _WIN32
    return QDir::toNativeSeparators(dir_.path());
#else
    return dir_.path();
#endif
}

// The bytes depend only on the absolute offset and the seed, so any slice can be made again on its
// own, for instance to check a piece cut out at offset N.
QByteArray PatternBytes(int64_t offset, int64_t count, uint32_t seed)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int64_t i = 0; i < count; ++i) {
        // A cheap hash of the absolute offset: every 4-byte word differs.
        uint64_t x = static_cast<uint64_t>(offset + i) / 4 * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull;
        // Folds the high bits into the low ones before a byte is picked.
        x ^= x >> 31;
        // All four bytes of a word come from the same x, byte (offset+i)%4 of it: offset 5 is word
        // 1, bits 8 to 15.
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(x >> (8 * ((offset + i) % 4)));
    }
    return bytes;
}

namespace {
// A failed seek or a short write throws, so no test goes on with a truncated file.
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
        throw std::runtime_error("cannot create the test file " + path.toStdString());
    // Writes in 1 MiB chunks so a multi-GiB file needs no buffer of its size; the last chunk is
    // cut to what remains, so 2.5 MiB writes 1, 1 and 0.5 MiB, and size 0 leaves an empty file.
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
        throw std::runtime_error("cannot create the test file " + path.toStdString());
    WriteAt(file, 0, content);
    return path;
}

QString TempFolder::MakeSparseFile(const QString& name, int64_t size, int64_t markEvery) const
{
    const QString path = (*this)(name);
    QFile file(path);
    // resize gives the file its length with holes; 4 KiB marks then go at offset 0 and every
    // markEvery bytes after it, so a reader crossing the gaps meets both pattern bytes and zeros.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        throw std::runtime_error("cannot create a sparse test file");
    constexpr int64_t mark = 4096;
    for (int64_t offset = 0; offset < size; offset += markEvery)
        WriteAt(file, offset, PatternBytes(offset, std::min(mark, size - offset)));
    // The tail mark is written only when the file is longer than one mark, since a shorter file is
    // covered by the mark at offset 0.
    if (size > mark)
        WriteAt(file, size - mark, PatternBytes(size - mark, mark));
    return path;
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
            // Each chunk of a part is checked against the reference's running position; once the
            // reference runs out, the read comes back short and compares unequal.
            if (expected.read(got.size()) != got)
                return false;
        }
    }
    // Fails when the reference still has bytes left, so parts that make only a prefix of it do not
    // count as equal.
    return expected.atEnd();
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file;
    if (!OpenForReading(file, path))
        throw std::runtime_error("cannot read a test file");
    return file.readAll();
}

bool FlipByte(const QString& path, int64_t offset)
{
    QFile file(path);
    char byte = 0;
    // XOR with 0x5a always changes the byte; the second seek is needed because getChar advanced
    // the position, and an offset at or past the end fails at getChar.
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.getChar(&byte) && file.seek(offset)
           && file.putChar(char(byte ^ 0x5a));
}
