// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The record of one split, written beside its parts: what the source was, how
// many parts it gave, how long each is and what its bytes hash to, and whether
// the split finished. Raw parts carry no header, so this small text file is
// what tells a whole set from a partial, damaged or mixed one.
//
// Format (UTF-8 or the file system's bytes for names, LF line ends), one fact
// per comment line, so that md5sum -c passes over them:
//
//   # Parcelon set record 2
//   # source movie.avi
//   # size 5000000
//   # state complete            ("writing" until the last part is whole)
//   # parts 5
//   # part 1 1000000 xxh128 <32 hex digits>   (one line per part, in number
//   ...                                        order; the digests once complete)
//   # whole xxh128 <32 hex digits>            (the whole file, once complete)
//   # recovery files 2                        (format 3: recovery files, and
//   # recovery 1 1 xxh128 <32 hex digits>      the digest of each one's shard
//   ...                                        of each group, once complete)
//   0123…cdef  movie.avi.001    (optional: md5sum lines of each part and of
//   ...                          the whole file, names escaped as md5sum does)
//   0123…cdef  movie.avi
//   # record xxh128 <32 hex digits>           (every byte above this line)
//
// The last line makes any change to the record itself show as damage rather
// than as a damaged part. Records of the first format have neither XXH3
// digests nor this line; they are still read. A set without recovery files
// gets a record of the second format, which earlier versions read.
#include "checksum/Xxh128.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace split {

struct SetRecord {
    QString SourceName; // file name of the source, without its folder
    int64_t SourceSize = 0;
    bool Complete = false;
    std::vector<int64_t> PartSizes; // part k at index k - 1
    // XXH3-128 of each part and of the whole file: in every complete record
    // this program writes now; none in a record of the first format.
    std::vector<TinyHash::Xxh128Digest> PartHashes;
    std::optional<TinyHash::Xxh128Digest> SourceHash;
    // Lower-case hexadecimal MD5s: one per part and the whole file's, or none.
    std::vector<QByteArray> PartMd5s;
    QByteArray SourceMd5;
    // Recovery files (RecoveryCode.h) and the XXH3-128 of each one's shard of
    // each group, file after file; the digests once complete.
    int RecoveryCount = 0;
    std::vector<TinyHash::Xxh128Digest> RecoveryHashes;

    int32_t PartCount() const { return static_cast<int32_t>(PartSizes.size()); }
    bool HasHashes() const { return SourceHash.has_value(); }
    bool HasMd5s() const { return !SourceMd5.isEmpty(); }
};

// "<source name>.parcelon": the record's name beside the parts. Its ending is
// never a part number, so a join's listing passes over it.
QString SetRecordName(const QString& sourceName);
QString SetRecordPath(const QString& folder, const QString& sourceName);

QByteArray FormatSetRecord(const SetRecord& record);

// What a file at the record's place turned out to be.
enum class RecordFileKind { None, Record, Damaged, Foreign };
struct ReadRecord {
    RecordFileKind Kind = RecordFileKind::None;
    SetRecord Record; // valid when Kind is Record
    QString Problem;  // Damaged, Foreign: why, as the end of a sentence about the file
};
// None: no such file. Foreign: a file that is not a record of ours (it does
// not begin as one). Damaged: it begins like a record but does not read as one.
ReadRecord ParseSetRecord(const QByteArray& text);
// As ParseSetRecord, for the file at path. A link counts only when it leads
// to a regular file in the same folder; a folder, a pipe, a device or a file
// too large for any set is Foreign, looked at without being opened.
ReadRecord ReadSetRecord(const QString& path);

// Replaces the record at path in one step (a temporary file renamed over it),
// so that a reader sees the old record or the new one, never half of one.
// A file at path that is not a record of ours is never replaced: EFCreateError
// with ForeignRecordText. Other failures throw the platform's errors.
// permissions: the read and write bits the record may have at most (those of
// the parts it describes); without them, those of any new file.
void WriteSetRecord(const QString& path, const SetRecord& record, std::optional<mode_t> permissions = std::nullopt);
QString ForeignRecordText(const QString& path);

// Writes text as the whole file at path in one step (a temporary file beside
// it renamed over it), with the permission bits given less the umask's.
// Failures throw EFCreateError naming path.
void WriteFileInOneStep(const QString& path, const QByteArray& text, mode_t permissions);

// Removes the record at path when it is one of ours; anything else stays.
void RemoveSetRecord(const QString& path);

// md5sum's escaping of a name in a digest line: "\\", "\n" and "\r".
QByteArray EscapedName(const QByteArray& name, bool& escaped);

} // namespace split
