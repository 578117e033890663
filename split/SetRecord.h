#pragma once
// The record of one split, written beside its parts: what the source was, how
// many parts it gave and how long each is, and whether the split finished.
// Raw parts carry no header, so this small text file is what tells a whole
// set from a partial one, or from parts left by an earlier split.
//
// Format (UTF-8 or the file system's bytes for names, LF line ends), one fact
// per comment line, so that md5sum -c passes over them:
//
//   # Parcelon set record 1
//   # source movie.avi
//   # size 5000000
//   # state complete            ("writing" until the last part is whole)
//   # parts 5
//   # part 1 1000000            (one line per part, in number order)
//   ...
//   0123…cdef  movie.avi.001    (optional: md5sum lines of each part and of
//   ...                          the whole file, names escaped as md5sum does)
//   0123…cdef  movie.avi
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
    // Lower-case hexadecimal MD5s: one per part and the whole file's, or none.
    std::vector<QByteArray> PartDigests;
    QByteArray SourceDigest;

    int32_t PartCount() const { return static_cast<int32_t>(PartSizes.size()); }
    bool HasDigests() const { return !SourceDigest.isEmpty(); }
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
};
// None: no such file. Foreign: a file that is not a record of ours (the
// first line differs). Damaged: it begins like a record but does not read as one.
ReadRecord ParseSetRecord(const QByteArray& text);
ReadRecord ReadSetRecord(const QString& path);

// Replaces the record at path in one step (a temporary file renamed over it),
// so that a reader sees the old record or the new one, never half of one.
// A file at path that is not a record of ours is never replaced: EFCreateError
// with ForeignRecordText. Other failures throw the platform's errors.
// permissions: the read and write bits the record may have at most (those of
// the parts it describes); without them, those of any new file.
void WriteSetRecord(const QString& path, const SetRecord& record, std::optional<mode_t> permissions = std::nullopt);
QString ForeignRecordText(const QString& path);

// Removes the record at path when it is one of ours; anything else stays.
void RemoveSetRecord(const QString& path);

// md5sum's escaping of a name in a digest line: "\\", "\n" and "\r".
QByteArray EscapedName(const QByteArray& name, bool& escaped);

} // namespace split
