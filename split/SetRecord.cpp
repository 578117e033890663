// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/SetRecord.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "split/RecoveryCode.h"
#include "split/SplitPlan.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace split {

namespace {

// The first line is this prefix, a space and the format number; ParseSetRecord calls any text
// without this prefix foreign rather than damaged.
const QByteArray MagicPrefix = "# Parcelon set record";
// Format 3 adds the recovery lines. A record of a higher format is refused as damaged.
constexpr int CurrentFormat = 3;
// The format a record without recovery files keeps, for readers that know no later one.
constexpr int PlainFormat = 2;
const QString RecordEnding = QStringLiteral(".parcelon");
// A record of a million parts with MD5s stays well below this; anything larger
// is not ours, and is never read into memory.
constexpr int64_t LargestRecord = 256 << 20;
// Digests appear as 32 lowercase hex digits.
constexpr qsizetype HexLength = 32;
const QByteArray HashName = "xxh128";
// The last line of formats 2 and up: the XXH128 of every byte before it.
const QByteArray RecordLinePrefix = "# record xxh128 ";

// Accepts only plain decimal digits: no sign, no blank, nothing empty. Leading zeros pass, so
// "007" gives 7. Nineteen digits is the length of the int64 maximum; the check before each
// multiply refuses "9223372036854775808" at its last digit, while "9223372036854775807" passes.
std::optional<int64_t> ReadCount(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Lowercase only: a digest spelled with 'A' to 'F' is refused.
bool IsHex(QByteArrayView text)
{
    if (text.size() != HexLength)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// "xxh128 <hex>": the digest, or nothing.
std::optional<TinyHash::Xxh128Digest> ReadHash(QByteArrayView text)
{
    // Needs exactly "xxh128", one space and 32 characters; DigestFromHex then decides whether
    // those characters are a digest.
    if (!text.startsWith(HashName) || text.size() != HashName.size() + 1 + HexLength || text[HashName.size()] != ' ')
        return std::nullopt;
    return TinyHash::DigestFromHex(text.sliced(HashName.size() + 1));
}

QByteArray HashText(const TinyHash::Xxh128Digest& digest) { return HashName + ' ' + TinyHash::DigestHex(digest); }

// Writes in md5sum's own line form: the hex, two spaces, the name. A name that holds a backslash,
// LF or CR is written escaped and the line begins with a backslash, as md5sum marks such names.
QByteArray Md5Line(const QByteArray& hex, const QString& name)
{
    bool escaped = false;
    const QByteArray shown = EscapedName(platform::NameBytes(name), escaped);
    return (escaped ? QByteArray("\\") : QByteArray()) + hex + "  " + shown + '\n';
}

ReadRecord Damaged(const QString& problem) { return {RecordFileKind::Damaged, {}, problem}; }
ReadRecord Foreign(const QString& problem) { return {RecordFileKind::Foreign, {}, problem}; }
// Line numbers count from 1, the magic line included.
ReadRecord DamagedLine(qsizetype line) { return Damaged(QStringLiteral("its line %1 cannot be read").arg(line)); }

// A record that is a link counts only as the regular file it leads to in its
// own folder: a link elsewhere may describe other parts than these.
std::optional<ReadRecord> RefusedLink(const QString& path, platform::EntryInfo& entry)
{
    // entry is replaced by what the link leads to, so the caller's kind and size checks look at
    // the target. canonicalFilePath resolves every link on both sides, so a link to another file
    // in the same folder passes.
    entry = platform::EntryOf(path);
    if (!entry.Exists())
        return Foreign(QStringLiteral("it is a symbolic link that leads nowhere"));
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    const QString folder = QFileInfo(platform::ExtractFilePath(path)).canonicalFilePath();
    if (target.absolutePath() != folder)
        return Foreign(QStringLiteral("it is a symbolic link to a file outside its folder"));
    return std::nullopt;
}

} // namespace

QString SetRecordName(const QString& sourceName) { return sourceName + RecordEnding; }

QString SetRecordPath(const QString& folder, const QString& sourceName)
{
    return platform::IncludeTrailingPathDelimiter(folder) + SetRecordName(sourceName);
}

// Only backslash, LF and CR are escaped, as \\, \n and \r. For example, a name with a backslash
// comes out with two and sets escaped. ParseSetRecord turns a backslash followed by any other
// character into that character.
QByteArray EscapedName(const QByteArray& name, bool& escaped)
{
    QByteArray out;
    escaped = false;
    for (const char c : name) {
        if (c == '\\' || c == '\n' || c == '\r') {
            escaped = true;
            out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Lines are written in this order: magic, source, size, state, parts, each part, whole, recovery,
// MD5 lines, and last the record's own digest. Format 2 is written when there are no recovery
// files.
QByteArray FormatSetRecord(const SetRecord& record)
{
    bool escaped = false;
    const int format = record.RecoveryCount > 0 ? CurrentFormat : PlainFormat;
    QByteArray text = MagicPrefix + ' ' + QByteArray::number(format) + '\n';
    text += "# source " + EscapedName(platform::NameBytes(record.SourceName), escaped) + '\n';
    text += "# size " + QByteArray::number(static_cast<qlonglong>(record.SourceSize)) + '\n';
    text += QByteArray("# state ") + (record.Complete ? "complete" : "writing") + '\n';
    text += "# parts " + QByteArray::number(record.PartCount()) + '\n';
    // Part digests are written only when there is one for every part, and then so is the whole
    // file's digest.
    const bool hashes = record.HasHashes() && record.PartHashes.size() == record.PartSizes.size();
    for (size_t k = 0; k < record.PartSizes.size(); ++k) {
        text += "# part " + QByteArray::number(static_cast<qulonglong>(k) + 1) + ' '
                + QByteArray::number(static_cast<qlonglong>(record.PartSizes[k]));
        if (hashes)
            text += ' ' + HashText(record.PartHashes[k]);
        text += '\n';
    }
    if (hashes)
        text += "# whole " + HashText(*record.SourceHash) + '\n';
    if (record.RecoveryCount > 0) {
        text += "# recovery files " + QByteArray::number(record.RecoveryCount) + '\n';
        // RecoveryCount is above zero here. groups is zero only when no recovery digests are held
        // yet, and then the loop never divides. For example, with 2 files and 3 groups, entry 4 is
        // written as file 4 / 3 + 1 = 2, group 4 % 3 + 1 = 2.
        const size_t groups = record.RecoveryHashes.size() / size_t(record.RecoveryCount);
        for (size_t i = 0; i < record.RecoveryHashes.size(); ++i)
            text += "# recovery " + QByteArray::number(qulonglong(i / groups) + 1) + ' '
                    + QByteArray::number(qulonglong(i % groups) + 1) + ' ' + HashText(record.RecoveryHashes[i]) + '\n';
    }
    if (record.HasMd5s()) {
        for (size_t k = 0; k < record.PartMd5s.size(); ++k)
            text += Md5Line(record.PartMd5s[k], record.SourceName + PartSuffix(static_cast<int64_t>(k + 1)));
        text += Md5Line(record.SourceMd5, record.SourceName);
    }
    // Covers every byte written above, so that any later change to the text shows when the record
    // is parsed.
    text += RecordLinePrefix + TinyHash::DigestHex(TinyHash::Xxh128Of(text.constData(), text.size())) + '\n';
    return text;
}

ReadRecord ParseSetRecord(const QByteArray& text)
{
    // An empty record counts as damaged, not foreign: a write that was cut off leaves one.
    if (text.isEmpty())
        return Damaged(QStringLiteral("it is empty: its writing was cut off"));
    if (!text.startsWith(MagicPrefix))
        return Foreign(QStringLiteral("it does not begin with \"%1\"").arg(QString::fromLatin1(MagicPrefix)));
    if (!text.endsWith('\n'))
        return Damaged(QStringLiteral("its last line is cut off"));
    // Each line as a view into the text, nothing kept per line: a record may
    // hold a million of them, and a damaged one anything at all.
    QByteArrayView all(text);
    // The text ends in '\n', so this always finds one; from now starts the second line.
    qsizetype from = all.indexOf('\n') + 1;
    const QByteArrayView firstLine = all.first(from - 1);
    // The length test keeps at least one character after the space, so a bare prefix gives
    // DamagedLine(1).
    const auto format = firstLine.size() > MagicPrefix.size() + 1 && firstLine[MagicPrefix.size()] == ' '
                            ? ReadCount(firstLine.sliced(MagicPrefix.size() + 1))
                            : std::nullopt;
    if (!format || *format < 1)
        return DamagedLine(1);
    if (*format > CurrentFormat)
        return Damaged(QStringLiteral("it is of format %1, written by a newer version of this program").arg(*format));
    if (*format >= 2) {
        // The last line holds the digest of every byte before it.
        const qsizetype lastLine = all.lastIndexOf('\n', all.size() - 2) + 1;
        const QByteArrayView recordLine = all.sliced(lastLine, all.size() - 1 - lastLine);
        const auto recorded = recordLine.startsWith(RecordLinePrefix)
                                  ? TinyHash::DigestFromHex(recordLine.sliced(RecordLinePrefix.size()))
                                  : std::nullopt;
        if (!recorded)
            return Damaged(QStringLiteral("its last line is not the record's own digest"));
        if (*recorded != TinyHash::Xxh128Of(all.data(), lastLine))
            return Damaged(QStringLiteral("it was changed after the split wrote it"));
        // Drops the record line, so the loop below never sees it.
        all = all.first(lastLine);
    }

    SetRecord record;
    std::optional<int64_t> size, parts;
    std::vector<std::pair<int64_t, int64_t>> recoveryShards; // file and group of each recovery digest
    bool stateSeen = false;
    qsizetype lineNumber = 1;
    // Every line in all ends with '\n', because all ends at a line start after a final '\n', so
    // end is never -1.
    while (from < all.size()) {
        const qsizetype end = all.indexOf('\n', from);
        const QByteArrayView line = all.sliced(from, end - from);
        from = end + 1;
        ++lineNumber;
        if (!line.startsWith("# ")) {
            // An md5sum line: one per part in order, then the whole file's.
            QByteArrayView digest = line.startsWith('\\') ? line.sliced(1) : line;
            // Accepts an MD5 line only after the parts line, and at most parts + 1 of them. With
            // parts 2, three MD5 lines are held and a fourth is refused, because 3 > 2.
            if (!parts || qsizetype(record.PartMd5s.size()) > *parts || digest.size() < HexLength + 2
                || !IsHex(digest.first(HexLength)) || !digest.sliced(HexLength).startsWith("  "))
                return DamagedLine(lineNumber);
            record.PartMd5s.push_back(digest.first(HexLength).toByteArray());
            continue;
        }
        const QByteArrayView fact = line.sliced(2);
        if (fact.startsWith("source ")) {
            const QByteArrayView escaped = fact.sliced(7);
            QByteArray name;
            for (qsizetype j = 0; j < escaped.size(); ++j) {
                if (escaped[j] != '\\') {
                    name += escaped[j];
                    continue;
                }
                // A lone backslash at the end of the name is damage.
                if (++j == escaped.size())
                    return DamagedLine(lineNumber);
                name += escaped[j] == 'n' ? '\n' : escaped[j] == 'r' ? '\r' : escaped[j];
            }
            // A repeated source, size, parts or whole line replaces the earlier one; only the
            // recovery files line refuses to appear twice.
            record.SourceName = platform::NameFromBytes(name);
        } else if (fact.startsWith("size ")) {
            size = ReadCount(fact.sliced(5));
            if (!size)
                return DamagedLine(lineNumber);
        } else if (fact.startsWith("state ")) {
            const QByteArrayView state = fact.sliced(6);
            if (state != "complete" && state != "writing")
                return DamagedLine(lineNumber);
            record.Complete = state == "complete";
            stateSeen = true;
        } else if (fact.startsWith("parts ")) {
            parts = ReadCount(fact.sliced(6));
            if (!parts || *parts > std::numeric_limits<int32_t>::max())
                return DamagedLine(lineNumber);
            // Every part takes a line of the text.
            record.PartSizes.reserve(size_t(std::min<int64_t>(*parts, all.size() / 8)));
        } else if (fact.startsWith("part ")) {
            // "1 1000000", and in the second format optionally "xxh128 <hex>" after it.
            const QByteArrayView fields = fact.sliced(5);
            const qsizetype blank = fields.indexOf(' ');
            const qsizetype second = blank < 0 ? -1 : fields.indexOf(' ', blank + 1);
            const QByteArrayView sizeField =
                second < 0 ? fields.sliced(blank + 1) : fields.sliced(blank + 1, second - blank - 1);
            // Part numbers must run 1, 2, 3 … in order, each exactly one past those before it.
            const auto number = blank < 0 ? std::nullopt : ReadCount(fields.first(blank));
            const auto partSize = blank < 0 ? std::nullopt : ReadCount(sizeField);
            if (!number || !partSize || *number != static_cast<int64_t>(record.PartSizes.size()) + 1)
                return DamagedLine(lineNumber);
            if (second >= 0) {
                // A digest on a part line is accepted only in formats 2 and up, and only when
                // every earlier part had one. A later part without a digest is caught after the
                // loop by the all-or-none check.
                const auto hash = *format >= 2 ? ReadHash(fields.sliced(second + 1)) : std::nullopt;
                // Every part has its digest, or none has.
                if (!hash || record.PartHashes.size() != record.PartSizes.size())
                    return DamagedLine(lineNumber);
                record.PartHashes.push_back(*hash);
            }
            record.PartSizes.push_back(*partSize);
        } else if (*format >= 3 && fact.startsWith("recovery files ")) {
            const auto count = ReadCount(fact.sliced(15));
            // Between 1 and MostRecoveryFiles, and declared only once.
            if (!count || *count < 1 || *count > MostRecoveryFiles || record.RecoveryCount)
                return DamagedLine(lineNumber);
            record.RecoveryCount = int(*count);
        } else if (*format >= 3 && fact.startsWith("recovery ")) {
            // "<file> <group> xxh128 <hex>", file after file, group after group.
            const QByteArrayView fields = fact.sliced(9);
            const qsizetype blank = fields.indexOf(' ');
            const qsizetype second = blank < 0 ? -1 : fields.indexOf(' ', blank + 1);
            const auto file = second < 0 ? std::nullopt : ReadCount(fields.first(blank));
            const auto group = second < 0 ? std::nullopt : ReadCount(fields.sliced(blank + 1, second - blank - 1));
            const auto hash = second < 0 ? std::nullopt : ReadHash(fields.sliced(second + 1));
            // A recovery line needs the recovery files line before it and a file number in range;
            // the order of files and groups is checked after the loop.
            if (!file || !group || !hash || !record.RecoveryCount || *file < 1 || *file > record.RecoveryCount
                || *group < 1)
                return DamagedLine(lineNumber);
            record.RecoveryHashes.push_back(*hash);
            recoveryShards.emplace_back(*file, *group);
        } else if (fact.startsWith("whole ")) {
            // Format 1 knows no whole digest, so a whole line there is damage.
            record.SourceHash = *format >= 2 ? ReadHash(fact.sliced(6)) : std::nullopt;
            if (!record.SourceHash)
                return DamagedLine(lineNumber);
        }
        // Other comment lines are notes for people.
    }
    // The parts line must agree with the number of part lines read.
    if (!size || !parts || !stateSeen || *parts != record.PartCount() || record.SourceName.isEmpty())
        return Damaged(QStringLiteral("facts it must hold are missing"));
    record.SourceSize = *size;
    int64_t total = 0;
    for (const int64_t partSize : record.PartSizes) {
        // Subtracting instead of adding keeps the sum from overflowing. With size 10 and parts of
        // 6 and 5, the second check finds 5 > 10 - 6 and refuses.
        if (partSize > record.SourceSize - total)
            return Damaged(QStringLiteral("its parts are longer than the whole file"));
        total += partSize;
    }
    if (total != record.SourceSize)
        return Damaged(QStringLiteral("its parts do not add up to the whole file"));
    // The digests of every part and of the whole file, or none; a complete
    // record of the second format has them.
    const size_t hashedParts = record.HasHashes() ? record.PartSizes.size() : 0;
    // Part digests are all there together with the source's digest, or none are. A complete record
    // of format 2 or later must have them, while one that is still being written need not.
    if (record.PartHashes.size() != hashedParts || (*format >= 2 && record.Complete && !record.HasHashes()))
        return Damaged(QStringLiteral("digests it must hold are missing"));
    if (record.RecoveryCount > 0) {
        // Every shard of every recovery file in order once complete, none before.
        const RecoveryLayout layout(record.PartSizes, record.RecoveryCount);
        const size_t groups = size_t(layout.GroupCount());
        bool inOrder =
            record.Complete ? recoveryShards.size() == size_t(record.RecoveryCount) * groups : recoveryShards.empty();
        for (size_t i = 0; inOrder && i < recoveryShards.size(); ++i)
            inOrder =
                recoveryShards[i] == std::pair<int64_t, int64_t>(int64_t(i / groups + 1), int64_t(i % groups + 1));
        // A record with recovery files but no parts has an empty layout and is refused here.
        if (layout.Empty() || !inOrder)
            return Damaged(QStringLiteral("its recovery lines do not match its parts"));
    }
    if (!record.PartMd5s.empty()) {
        // One MD5 per part plus the source's; the last one is moved out of the part list.
        if (record.PartMd5s.size() != record.PartSizes.size() + 1)
            return Damaged(QStringLiteral("its MD5 lines do not match its parts"));
        record.SourceMd5 = record.PartMd5s.back();
        record.PartMd5s.pop_back();
    }
    return {RecordFileKind::Record, record, {}};
}

ReadRecord ReadSetRecord(const QString& path)
{
    // Looks at the path itself without following a link. A missing name is no record; any other
    // failure to look throws.
    platform::EntryInfo entry = platform::LinkEntryOf(path);
    if (!entry.Exists()) {
        if (entry.NamesNothing())
            return {RecordFileKind::None, {}, {}};
        throw platform::EFOpenError(platform::CannotOpenFileText(path, entry.error));
    }
    if (entry.kind == platform::EntryKind::Link)
        if (auto refused = RefusedLink(path, entry))
            return *refused;
    // Looked at, never opened: opening a pipe would wait for a writer.
    if (entry.kind == platform::EntryKind::Folder)
        return Foreign(QStringLiteral("it is a folder"));
    if (entry.kind != platform::EntryKind::File)
        return Foreign(QStringLiteral("it is a device, a pipe or a socket"));
    // The size is checked again after opening, because the file may have grown in between.
    if (entry.size > LargestRecord)
        return Foreign(QStringLiteral("it is larger than any set record"));
    platform::FileStream stream(path, platform::FileMode::OpenRead);
    const int64_t size = stream.Size();
    if (size > LargestRecord)
        return Foreign(QStringLiteral("it is larger than any set record"));
    QByteArray text(static_cast<qsizetype>(size), Qt::Uninitialized);
    // A single Read call: anything short of the size is reported as a change during reading.
    const int64_t got = text.isEmpty() ? 0 : stream.Read(text.data(), text.size());
    text.truncate(static_cast<qsizetype>(std::max<int64_t>(got, 0)));
    // A record is written whole and renamed into place; a short read means it changed under us.
    if (got != size)
        return Damaged(QStringLiteral("it changed while it was read"));
    return ParseSetRecord(text);
}

QString ForeignRecordText(const QString& path)
{
    return QStringLiteral("\"%1\" is not a set record of this program and was left alone.").arg(path);
}

void WriteSetRecord(const QString& path, const SetRecord& record, std::optional<mode_t> permissions)
{
    // May throw when the path cannot be examined. A damaged record or an earlier one is replaced;
    // only a foreign file stops the write.
    const ReadRecord existing = ReadSetRecord(path);
    if (existing.Kind == RecordFileKind::Foreign)
        throw platform::EFCreateError(ForeignRecordText(path));
    // The parts' readers may be other users of the folder: the record is as
    // readable as the parts (a new file's bits when none are given), no more.
    WriteFileInOneStep(path, FormatSetRecord(record), permissions ? *permissions & 0666 : 0666);
}

// The text goes to a new file beside path, which is then renamed over it, so readers of path see
// the old file or the whole new one. Every failure removes the temporary file and throws.
void WriteFileInOneStep(const QString& path, const QByteArray& text, mode_t permissions)
{
    const QString folder = platform::ExtractFilePath(path);
    // Written beside the file under a hidden name of its own, a short one
    // where the file's name leaves no room for more.
    QString temporaryName = u'.' + platform::ExtractFileName(path) + u'.';
    // When ".<name>." plus six more characters would exceed the folder's longest name, the short
    // name is used instead.
    if (platform::NameLength(temporaryName + QStringLiteral("XXXXXX")) > platform::LongestNameIn(folder))
        temporaryName = QStringLiteral(".parcelon.");
    QString temporary;
    const platform::NativeHandle handle = platform::CreateUniqueFile(folder + temporaryName, temporary);
    if (handle == platform::FileStream::InvalidHandle)
        throw platform::EFCreateError(platform::CannotCreateFileText(path, platform::LastError()));
    const auto fail = [&](int error) {
        platform::CloseFile(handle);
        platform::RemoveFile(temporary);
        throw platform::EFCreateError(platform::CannotCreateFileText(path, error));
    };
    // The caller's permission bits are narrowed by the umask, as a newly created file would be.
    if (const int error = platform::SetPermissionBits(handle, permissions & ~platform::CurrentUmask()))
        fail(error);
    if (const int error = platform::WriteAll(handle, text.constData(), text.size()))
        fail(error);
    // The handle is closed already, even when closing fails, so only the temporary file is left to
    // remove.
    if (const int error = platform::CloseFile(handle)) {
        platform::RemoveFile(temporary);
        throw platform::EFCreateError(platform::CannotCreateFileText(path, error));
    }
    if (const int error = platform::ReplaceFileByRename(temporary, path)) {
        platform::RemoveFile(temporary);
        throw platform::EFCreateError(platform::CannotCreateFileText(path, error));
    }
}

// Removes a record or a damaged one, and leaves a foreign file alone. ReadSetRecord throws here
// when the path cannot be examined.
void RemoveSetRecord(const QString& path)
{
    if (ReadSetRecord(path).Kind != RecordFileKind::Foreign)
        platform::RemoveFile(path);
}

} // namespace split
