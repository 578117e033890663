#include "split/SetRecord.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "split/SplitPlan.h"

#include <QList>
#include <algorithm>
#include <limits>

namespace split {

namespace {

const QByteArray FirstLine = "# Parcelon set record 1";
const QByteArray MagicPrefix = "# Parcelon set record";
const QString RecordEnding = QStringLiteral(".parcelon");
// A record of a million parts stays well below this; anything larger is not ours.
constexpr int64_t LargestRecord = 256 << 20;
constexpr qsizetype HexLength = 32;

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

bool IsHex(QByteArrayView text)
{
    if (text.size() != HexLength)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

QByteArray DigestLine(const QByteArray& hex, const QString& name)
{
    bool escaped = false;
    const QByteArray shown = EscapedName(platform::NameBytes(name), escaped);
    return (escaped ? QByteArray("\\") : QByteArray()) + hex + "  " + shown + '\n';
}

ReadRecord Damaged() { return {RecordFileKind::Damaged, {}}; }

} // namespace

QString SetRecordName(const QString& sourceName) { return sourceName + RecordEnding; }

QString SetRecordPath(const QString& folder, const QString& sourceName)
{
    return platform::IncludeTrailingPathDelimiter(folder) + SetRecordName(sourceName);
}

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

QByteArray FormatSetRecord(const SetRecord& record)
{
    bool escaped = false;
    QByteArray text = FirstLine + '\n';
    text += "# source " + EscapedName(platform::NameBytes(record.SourceName), escaped) + '\n';
    text += "# size " + QByteArray::number(static_cast<qlonglong>(record.SourceSize)) + '\n';
    text += QByteArray("# state ") + (record.Complete ? "complete" : "writing") + '\n';
    text += "# parts " + QByteArray::number(record.PartCount()) + '\n';
    for (size_t k = 0; k < record.PartSizes.size(); ++k)
        text += "# part " + QByteArray::number(static_cast<qulonglong>(k + 1)) + ' '
            + QByteArray::number(static_cast<qlonglong>(record.PartSizes[k])) + '\n';
    if (record.HasDigests()) {
        for (size_t k = 0; k < record.PartDigests.size(); ++k)
            text += DigestLine(record.PartDigests[k], record.SourceName + PartSuffix(static_cast<int64_t>(k + 1)));
        text += DigestLine(record.SourceDigest, record.SourceName);
    }
    return text;
}

ReadRecord ParseSetRecord(const QByteArray& text)
{
    // An empty file in the record's place is one whose writing was cut off.
    if (text.isEmpty())
        return Damaged();
    if (!text.startsWith(MagicPrefix))
        return {RecordFileKind::Foreign, {}};
    if (!text.endsWith('\n'))
        return Damaged();
    // Each line as a view into the text: a record may hold a million of them.
    const QByteArrayView all(text);
    qsizetype from = all.indexOf('\n') + 1;
    if (all.first(from - 1) != FirstLine)
        return Damaged();

    SetRecord record;
    std::optional<int64_t> size, parts;
    bool stateSeen = false;
    std::vector<QByteArrayView> digestLines;
    while (from < all.size()) {
        const qsizetype end = all.indexOf('\n', from);
        const QByteArrayView line = all.sliced(from, end - from);
        from = end + 1;
        if (!line.startsWith("# ")) {
            digestLines.push_back(line);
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
                if (++j == escaped.size())
                    return Damaged();
                name += escaped[j] == 'n' ? '\n' : escaped[j] == 'r' ? '\r' : escaped[j];
            }
            record.SourceName = platform::NameFromBytes(name);
        } else if (fact.startsWith("size ")) {
            size = ReadCount(fact.sliced(5));
            if (!size)
                return Damaged();
        } else if (fact.startsWith("state ")) {
            const QByteArrayView state = fact.sliced(6);
            if (state != "complete" && state != "writing")
                return Damaged();
            record.Complete = state == "complete";
            stateSeen = true;
        } else if (fact.startsWith("parts ")) {
            parts = ReadCount(fact.sliced(6));
            if (!parts || *parts > std::numeric_limits<int32_t>::max())
                return Damaged();
            // Every part takes a line of the text.
            record.PartSizes.reserve(size_t(std::min<int64_t>(*parts, all.size())));
        } else if (fact.startsWith("part ")) {
            const QByteArrayView fields = fact.sliced(5);
            const qsizetype blank = fields.indexOf(' ');
            if (blank < 0 || fields.indexOf(' ', blank + 1) >= 0)
                return Damaged();
            const auto number = ReadCount(fields.first(blank));
            const auto partSize = ReadCount(fields.sliced(blank + 1));
            if (!number || !partSize || *number != static_cast<int64_t>(record.PartSizes.size()) + 1)
                return Damaged();
            record.PartSizes.push_back(*partSize);
        }
        // Other comment lines are notes for people.
    }
    if (!size || !parts || !stateSeen || *parts != record.PartCount() || record.SourceName.isEmpty())
        return Damaged();
    record.SourceSize = *size;
    int64_t total = 0;
    for (const int64_t partSize : record.PartSizes) {
        if (partSize > record.SourceSize - total)
            return Damaged();
        total += partSize;
    }
    if (total != record.SourceSize)
        return Damaged();

    // Digest lines: one per part in order, then the whole file's; or none.
    if (!digestLines.empty()) {
        if (digestLines.size() != record.PartSizes.size() + 1)
            return Damaged();
        record.PartDigests.reserve(digestLines.size());
        for (QByteArrayView line : digestLines) {
            if (line.startsWith('\\'))
                line = line.sliced(1);
            if (line.size() < HexLength + 2 || !IsHex(line.first(HexLength)) || !line.sliced(HexLength).startsWith("  "))
                return Damaged();
            record.PartDigests.push_back(line.first(HexLength).toByteArray());
        }
        record.SourceDigest = record.PartDigests.back();
        record.PartDigests.pop_back();
    }
    return {RecordFileKind::Record, record};
}

ReadRecord ReadSetRecord(const QString& path)
{
    const platform::EntryInfo entry = platform::LinkEntryOf(path);
    if (!entry.Exists()) {
        if (entry.NamesNothing())
            return {RecordFileKind::None, {}};
        throw platform::EFOpenError(platform::CannotOpenFileText(path, entry.error));
    }
    // Only a plain file can be ours: a link or a device at this name is someone else's.
    if (entry.kind != platform::EntryKind::File || entry.size > LargestRecord)
        return {RecordFileKind::Foreign, {}};
    platform::FileStream stream(path, platform::FileMode::OpenRead);
    QByteArray text(static_cast<qsizetype>(stream.Size()), Qt::Uninitialized);
    const int64_t got = text.isEmpty() ? 0 : stream.Read(text.data(), text.size());
    text.truncate(static_cast<qsizetype>(std::max<int64_t>(got, 0)));
    // A record is written whole and renamed into place; a short read means it changed under us.
    if (got != entry.size)
        return Damaged();
    return ParseSetRecord(text);
}

QString ForeignRecordText(const QString& path)
{
    return QStringLiteral("\"%1\" is not a set record of this program and was left alone.").arg(path);
}

void WriteSetRecord(const QString& path, const SetRecord& record, std::optional<mode_t> permissions)
{
    const ReadRecord existing = ReadSetRecord(path);
    if (existing.Kind == RecordFileKind::Foreign)
        throw platform::EFCreateError(ForeignRecordText(path));

    const QByteArray text = FormatSetRecord(record);
    const QString folder = platform::ExtractFilePath(path);
    // Written beside the record under a hidden name of its own, a short one
    // where the record's name leaves no room for more.
    QString temporaryName = u'.' + platform::ExtractFileName(path) + u'.';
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
    // The parts' readers may be other users of the folder: the record is as
    // readable as the parts (a new file's bits when none are given), no more.
    if (const int error =
            platform::SetPermissionBits(handle, (permissions ? *permissions & 0666 : 0666) & ~platform::CurrentUmask()))
        fail(error);
    if (const int error = platform::WriteAll(handle, text.constData(), text.size()))
        fail(error);
    if (const int error = platform::CloseFile(handle)) {
        platform::RemoveFile(temporary);
        throw platform::EFCreateError(platform::CannotCreateFileText(path, error));
    }
    if (const int error = platform::ReplaceFileByRename(temporary, path)) {
        platform::RemoveFile(temporary);
        throw platform::EFCreateError(platform::CannotCreateFileText(path, error));
    }
}

void RemoveSetRecord(const QString& path)
{
    if (ReadSetRecord(path).Kind != RecordFileKind::Foreign)
        platform::RemoveFile(path);
}

} // namespace split
