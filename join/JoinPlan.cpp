// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/JoinPlan.h"

#include "join/PartListing.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/IntParse.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"

#include <algorithm>
#include <exception>
#include <future>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace join {

namespace {

const QString FirstPartSuffix = QStringLiteral(".001");
const QString JoinedInsert = QStringLiteral("_joined");
constexpr qsizetype KeptAfterInsert = 4;
constexpr qsizetype PaddedDigits = 3;
const QString NotJoinedTail = QStringLiteral("\r\nThe parts were not joined.");
// Moved names are tried up to "_joined9999"; a folder that holds them all
// gets the last one, which the join asks about before replacing it.
constexpr int LastJoinedNumber = 9999;

// The part number of a name made of the base name, "." and a number written as
// the split writes it (PartSuffix): each number has one name, so that no two
// names count as the same part and name length orders the numbers.
std::optional<int64_t> PartNumberOf(QStringView name, const QString& baseName)
{
    const qsizetype digitsAt = baseName.size() + 1;
    if (name.size() < digitsAt + PaddedDigits || name[digitsAt - 1] != u'.'
        || !name.startsWith(baseName, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = name.sliced(digitsAt);
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    if (digits.size() > PaddedDigits && digits.front() == u'0')
        return std::nullopt;
    // Too many digits to count stands for a number far past any gap.
    return platform::TryParseInteger(digits, 0, std::numeric_limits<int64_t>::max(), platform::IntSyntax::DecimalOnly)
        .value_or(std::numeric_limits<int64_t>::max());
}

QString UnevenPartFact(const UnevenPart& part)
{
    return QStringLiteral("Part \"%1\" is %2 bytes long, the first part %3 bytes: only the last part of a set may "
                          "differ.")
        .arg(part.Path)
        .arg(part.Size)
        .arg(part.FirstPartSize);
}

} // namespace

QString MissingPartText(const QString& missingPartPath)
{
    return QStringLiteral("Part \"%1\" is missing.").arg(missingPartPath) + NotJoinedTail;
}

QString MissingPartBeforeText(const QString& missingPartPath, const QString& foundPartPath)
{
    return QStringLiteral("Part \"%1\" is missing; \"%2\" was found after it.")
               .arg(missingPartPath, platform::ExtractFileName(foundPartPath))
           + NotJoinedTail;
}

QString OutOfSequenceText(const QString& partPath)
{
    return QStringLiteral("Part \"%1\" is out of sequence: its number is 0 or used by another part.").arg(partPath)
           + NotJoinedTail;
}

QString OutputIsAPartText(const QString& outputPath)
{
    return QStringLiteral("The output file \"%1\" is one of the parts.").arg(outputPath) + NotJoinedTail;
}

QString OutputNamedAsAPartText(const QString& outputPath)
{
    return QStringLiteral("The output file \"%1\" is named as a part of the set: a later join would take it for one.")
               .arg(outputPath)
           + NotJoinedTail;
}

QString OutputIsTheRecordText(const QString& outputPath)
{
    return QStringLiteral("The output file \"%1\" is the set record of the parts.").arg(outputPath) + NotJoinedTail;
}

QString NotAFirstPartText(const QString& chosenFirstPart)
{
    return QStringLiteral("\"%1\" is not a first part: its name does not end in \".001\".").arg(chosenFirstPart)
           + NotJoinedTail;
}

QString SamePartTwiceText(const QString& partPath, const QString& samePartPath)
{
    return QStringLiteral("Part \"%1\" is the same file as part \"%2\".").arg(partPath, samePartPath) + NotJoinedTail;
}

QString DamagedRecordText(const QString& recordPath, const QString& problem)
{
    if (problem.isEmpty())
        return QStringLiteral("The set record \"%1\" is damaged: the parts cannot be checked.").arg(recordPath)
               + NotJoinedTail;
    return QStringLiteral("The set record \"%1\" is damaged (%2): the parts cannot be checked.")
               .arg(recordPath, problem)
           + NotJoinedTail;
}

QString NotARecordText(const QString& recordPath, const QString& problem)
{
    return QStringLiteral("\"%1\" stands where the set record of these parts belongs, but it is not one (%2): the "
                          "parts cannot be checked.")
               .arg(recordPath, problem)
           + NotJoinedTail;
}

QString OtherSourceRecordText(const QString& recordPath, const QString& sourceName)
{
    return QStringLiteral("The set record \"%1\" is that of \"%2\", not of these parts.").arg(recordPath, sourceName)
           + NotJoinedTail;
}

QString TwoRecordsText(const QString& recordPath, const QString& otherRecordPath)
{
    return QStringLiteral("The set records \"%1\" and \"%2\" both name these parts: the parts cannot be checked.")
               .arg(recordPath, otherRecordPath)
           + NotJoinedTail;
}

QString NoRecordNote()
{
    return QStringLiteral("The parts were joined as found; without a set record nothing could be checked.");
}

QString JoinCompletedText(const std::optional<QString>& unproven, const QStringList& rebuiltParts)
{
    QString text = QStringLiteral("Join Completed");
    if (!rebuiltParts.isEmpty())
        text += QStringLiteral("\r\n\r\n") + RebuiltPartsNote(rebuiltParts);
    if (unproven)
        text += QStringLiteral("\r\n\r\n") + *unproven;
    return text;
}

namespace {

QString QuotedList(const QStringList& paths)
{
    QStringList quoted;
    for (const QString& path : paths)
        quoted << u'"' + path + u'"';
    return quoted.join(QStringLiteral(", "));
}

} // namespace

QString CannotRebuildText(const QStringList& lostFiles, int recoveryCount, int moreNeeded)
{
    return QStringLiteral("Missing or damaged: %1.\r\nThe set's %2 recovery file(s) rebuild at most %2 lost files of "
                          "a group of parts; %3 more would have been needed.\r\nThe parts were not joined.")
        .arg(QuotedList(lostFiles))
        .arg(recoveryCount)
        .arg(moreNeeded);
}

QString StreamStoppedText(const QString& problem, const QString& outputName)
{
    const QString fact = problem.endsWith(NotJoinedTail) ? problem.chopped(NotJoinedTail.size()) : problem;
    return fact
           + QStringLiteral("\r\nThe join into %1 stopped there: what it took is not the whole file.").arg(outputName);
}

QString RebuiltPartsNote(const QStringList& rebuiltParts)
{
    return QStringLiteral("Rebuilt from the recovery files and proven by their digests: %1. The files at those "
                          "names were left as they are.")
        .arg(QuotedList(rebuiltParts));
}

QString SizesOnlyNote(const QString& recordPath)
{
    return QStringLiteral("The set record \"%1\" holds no digests: only the parts' count and sizes could be checked.")
        .arg(recordPath);
}

QString UnfinishedSplitText(const QString& recordPath)
{
    return QStringLiteral("The set record \"%1\" says that the split which wrote these parts did not finish.")
               .arg(recordPath)
           + NotJoinedTail;
}

QString LeftOverPartText(const QString& partPath, int32_t setPartCount)
{
    const QString count = setPartCount == 0   ? QStringLiteral("no parts")
                          : setPartCount == 1 ? QStringLiteral("1 part")
                                              : QStringLiteral("%1 parts").arg(setPartCount);
    return QStringLiteral("Part \"%1\" is left from an earlier split: the set has %2.").arg(partPath, count)
           + NotJoinedTail;
}

QString PartSizeText(const QString& partPath, int64_t size, int64_t recordedSize)
{
    return QStringLiteral("Part \"%1\" is %2 bytes long; the set record says %3 bytes.")
               .arg(partPath)
               .arg(size)
               .arg(recordedSize)
           + NotJoinedTail;
}

QString PartChangedText(const QString& partPath)
{
    return QStringLiteral("Part \"%1\" changed after it was checked.").arg(partPath) + NotJoinedTail;
}

QString PartDigestText(const QString& partPath, const QString& recordPath)
{
    return QStringLiteral("Part \"%1\" does not hold the bytes the set record \"%2\" gives for it: it is damaged, "
                          "or it is a part of another file.")
               .arg(partPath, recordPath)
           + NotJoinedTail;
}

QString PartHoldsOtherPartText(const QString& partPath, const QString& otherPartPath)
{
    return QStringLiteral("Part \"%1\" holds the bytes of part \"%2\": the parts were renamed or copied over each "
                          "other.")
               .arg(partPath, otherPartPath)
           + NotJoinedTail;
}

QString OutputDigestText(const QString& outputPath, const QString& recordPath)
{
    return QStringLiteral("The joined file \"%1\" does not match its digest in the set record \"%2\".")
               .arg(outputPath, recordPath)
           + NotJoinedTail;
}

QString UnevenPartQuestion(const UnevenPart& part) { return UnevenPartFact(part) + QStringLiteral("\r\nJoin anyway?"); }

QString UnevenPartText(const UnevenPart& part) { return UnevenPartFact(part) + NotJoinedTail; }

QString JoinFileExistsText(const QString& proposedPath)
{
    return QStringLiteral("Join File Exists Rename File\r\n") + proposedPath;
}

QString ReplaceOutputQuestion(const QString& outputPath)
{
    return QStringLiteral("The output file \"%1\" exists.\r\nReplace it with the joined parts?").arg(outputPath);
}

QString OutputExistsText(const QString& outputPath)
{
    return QStringLiteral("The output file \"%1\" exists.").arg(outputPath) + NotJoinedTail;
}

QString BaseNameOf(const QString& firstPartPath)
{
    const QString name = platform::ExtractFileName(firstPartPath);
    const qsizetype at = name.lastIndexOf(FirstPartSuffix);
    return at < 0 ? QString() : name.left(at);
}

FirstPartNames NamesOf(const QString& firstPartPath)
{
    FirstPartNames names;
    names.FirstPart = platform::AbsolutePath(firstPartPath);
    names.Folder = platform::ExtractFilePath(names.FirstPart);
    names.BaseName = BaseNameOf(firstPartPath);
    return names;
}

QString OutputNameFor(const QString& firstPartPath) { return NamesOf(firstPartPath).OutputName(); }

QString JoinedName(const QString& outputPath, int number)
{
    // Only the file name is cut, so that a short name never sends the output
    // into another folder.
    const QString name = platform::ExtractFileName(outputPath);
    const qsizetype kept = std::max<qsizetype>(name.size() - KeptAfterInsert, 0);
    const QString insert = number > 1 ? JoinedInsert + QString::number(number) : JoinedInsert;
    return platform::ExtractFilePath(outputPath) + name.left(kept) + insert + name.mid(kept);
}

OutputProposal ProposeOutput(const FirstPartNames& names)
{
    const QString outputName = names.OutputName();
    if (!platform::FileExists(outputName))
        return {outputName, false};
    // An earlier join's output, a folder or a link there is the user's: the
    // name moves on until it names nothing.
    QString moved = JoinedName(outputName);
    for (int number = 2; !platform::LinkEntryOf(moved).NamesNothing() && number <= LastJoinedNumber; ++number)
        moved = JoinedName(outputName, number);
    return {moved, true};
}

OutputProposal ProposeOutput(const QString& firstPartPath) { return ProposeOutput(NamesOf(firstPartPath)); }

QString PartMask(const QString& firstPartPath) { return NamesOf(firstPartPath).Mask(); }

QStringList BuildWorkList(const QStringList& listing, const QString& baseName, const QString& partFolder)
{
    struct NumberedName {
        int64_t number;
        const QString* name;
    };
    std::vector<NumberedName> parts;
    // The listing's mask reads "*" and "?" in a base name as wildcards (both
    // are allowed in names here): what they let in belongs to other files, and
    // so does every other ending.
    for (const QString& name : listing)
        if (const std::optional<int64_t> number = PartNumberOf(name, baseName))
            parts.push_back({*number, &name});
    // The listing's order among these names, whatever order they came in:
    // their bases are one name in any case, so the numbers order them; names
    // of one number (or too long to count) go by length, digits, then listing order.
    const qsizetype digitsAt = baseName.size() + 1;
    std::sort(parts.begin(), parts.end(), [digitsAt](const NumberedName& a, const NumberedName& b) {
        if (a.number != b.number)
            return a.number < b.number;
        if (a.name->size() != b.name->size())
            return a.name->size() < b.name->size();
        const int digits = QStringView(*a.name).sliced(digitsAt).compare(QStringView(*b.name).sliced(digitsAt));
        return digits != 0 ? digits < 0 : ListingLess(*a.name, *b.name);
    });
    QStringList workList;
    workList.reserve(qsizetype(parts.size()));
    for (const NumberedName& part : parts)
        workList << partFolder + *part.name;
    return workList;
}

namespace {

// The part count of the finished split whose record lies beside the parts, if
// one does. Asked only when the numbers break off, to name what is there.
std::optional<int32_t> FinishedSetPartCount(const QString& folder, const QString& baseName)
{
    try {
        const FoundRecord found = FindRecord(folder, baseName);
        if (found.Read.Kind == split::RecordFileKind::Record && found.Read.Record.Complete)
            return found.Read.Record.PartCount();
    } catch (const platform::Exception&) {
        // A record that cannot be read tells nothing here; the gap is named as it is.
    }
    return std::nullopt;
}

// The refusal for work-list entry at, whose number breaks the run 1, 2, 3, …
// that the entries before it make.
QString BrokenSequenceText(const QStringList& workList, qsizetype at, int64_t expected, const QString& baseName)
{
    const QString folder = platform::ExtractFilePath(workList[at]);
    // The parts above a finished set's last one, gap or not, are an earlier
    // split's: the first of them is named, not a gap among them.
    if (const std::optional<int32_t> count = FinishedSetPartCount(folder, baseName);
        count && *count <= at && PartNumberOfPath(workList[*count], baseName) > *count)
        return LeftOverPartText(workList[*count], *count);
    if (PartNumberOfPath(workList[at], baseName) > expected)
        return MissingPartBeforeText(folder + baseName + split::PartSuffix(expected), workList[at]);
    return OutOfSequenceText(workList[at]);
}

// An output in the parts' folder named as one of their set's parts or as its
// record: a later join would take it for a part, or read it as the record.
std::optional<QString> OutputNameRefusal(const QString& outputPath, const QString& partFolder, const QString& baseName)
{
    const QString name = platform::ExtractFileName(outputPath);
    const bool asPart = PartNumberOf(name, baseName).has_value();
    const bool asRecord = name.compare(split::SetRecordName(baseName), Qt::CaseInsensitive) == 0;
    if (!asPart && !asRecord)
        return std::nullopt;
    // The folder may be spelled otherwise, or reached through a link: the
    // same folder is the same file. A relative output lies in the current one.
    const QString outputFolder = platform::ExtractFilePath(outputPath);
    if (!platform::SameFile(outputFolder.isEmpty() ? QStringLiteral(".") : outputFolder, partFolder))
        return std::nullopt;
    return asPart ? OutputNamedAsAPartText(outputPath) : OutputIsTheRecordText(outputPath);
}

// The output's own refusals: one of the parts or the set record, or named as one.
std::optional<QString> OutputRefusal(const QStringList& workList, const QString& baseName, const QString& outputPath);

} // namespace

int64_t PartNumberOfPath(const QString& path, const QString& baseName)
{
    return PartNumberOf(QStringView(path).sliced(platform::LastDelimiter(path) + 1), baseName).value_or(0);
}

std::optional<QString> UnusableRecordText(const split::SetRecord& record, const QString& recordPath,
                                          const QString& baseName)
{
    // A record copied beside parts of another file of the same sizes.
    if (record.SourceName.compare(baseName, Qt::CaseInsensitive) != 0)
        return OtherSourceRecordText(recordPath, record.SourceName);
    if (!record.Complete)
        return UnfinishedSplitText(recordPath);
    return std::nullopt;
}

std::optional<QString> CheckJoin(const QStringList& workList, const QString& baseName, const QString& outputPath,
                                 const QString& chosenFirstPart)
{
    if (workList.isEmpty())
        return FileNotFoundText;
    int64_t expected = 1;
    for (qsizetype i = 0; i < workList.size(); ++i, ++expected)
        // A name that is no part of the base name cannot take a part's place.
        if (PartNumberOfPath(workList[i], baseName) != expected)
            return BrokenSequenceText(workList, i, expected, baseName);
    // "clip.001.mp4" or "x.001.bak" names the parts of "clip" or "x", not itself.
    if (!chosenFirstPart.isEmpty() && !platform::ExtractFileName(chosenFirstPart).endsWith(FirstPartSuffix))
        return NotAFirstPartText(chosenFirstPart);
    return OutputRefusal(workList, baseName, outputPath);
}

namespace {

std::optional<QString> OutputRefusal(const QStringList& workList, const QString& baseName, const QString& outputPath)
{
    // The output's identity is read once: an output that does not exist yet
    // (the usual case) cannot be a part or the record.
    const QString partFolder = platform::ExtractFilePath(workList.front());
    const platform::EntryInfo output = platform::EntryOf(outputPath);
    if (output.Exists()) {
        for (const QString& path : workList) {
            const platform::EntryInfo part = platform::EntryOf(path);
            if (part.Exists() && part.identity == output.identity)
                return OutputIsAPartText(outputPath);
        }
        const platform::EntryInfo record = platform::EntryOf(split::SetRecordPath(partFolder, baseName));
        if (record.Exists() && record.identity == output.identity)
            return OutputIsTheRecordText(outputPath);
    }
    return OutputNameRefusal(outputPath, partFolder, baseName);
}

} // namespace

bool OutputWouldReplace(const QString& outputPath)
{
    const platform::EntryInfo entry = platform::LinkEntryOf(outputPath);
    return entry.Exists() && entry.kind != platform::EntryKind::Folder;
}

namespace {

// From this many parts on, half of them are looked at on a second thread: a
// look-up is the system's work, which a second processor can share, and for
// 20,000 small parts the look-ups took a quarter of the join.
constexpr qsizetype ManyParts = 2000;

// What the disk says of the parts and their set record, found on two threads:
// the record (a long file of its own for many parts) and the later half of the
// parts on a second one while the names are checked. Links are followed: a
// part's identity is that of the file the join would read.
} // namespace

PartExpectations ExpectationsOf(const split::SetRecord& record, const QString& recordPath)
{
    PartExpectations expected;
    expected.RecordPath = recordPath;
    if (record.HasHashes()) {
        expected.Hashes = record.PartHashes;
        expected.OutputHash = record.SourceHash;
    }
    if (record.HasMd5s()) {
        expected.Md5s = record.PartMd5s;
        expected.OutputMd5 = record.SourceMd5;
    }
    return expected;
}

FoundRecord FindRecord(const QString& folder, const QString& baseName)
{
    const QString exact = split::SetRecordPath(folder, baseName);
    const platform::EntryInfo entry = platform::LinkEntryOf(exact);
    FoundRecord found;
    if (entry.Exists() || !entry.NamesNothing() || platform::NameCase == Qt::CaseInsensitive) {
        found.Paths << exact;
    } else {
        const QString wanted = split::SetRecordName(baseName);
        for (const platform::FolderEntry& listed : platform::ListFolder(folder))
            if (listed.exactName && listed.name.compare(wanted, Qt::CaseInsensitive) == 0)
                found.Paths << platform::IncludeTrailingPathDelimiter(folder) + listed.name;
        found.Paths.sort();
    }
    if (found.Paths.size() == 1)
        found.Read = split::ReadSetRecord(found.Paths.front());
    return found;
}

namespace {

class DiskLook {
public:
    DiskLook(const QStringList& workList, const QString& baseName)
        : workList_(workList), folder_(platform::ExtractFilePath(workList.front())), parts_(size_t(workList.size())),
          half_(workList.size() >= ManyParts ? workList.size() / 2 : workList.size())
    {
        record_ = std::async(std::launch::async, [this, baseName] {
            Look(half_, workList_.size());
            return FindRecord(platform::ExtractFilePath(workList_.front()), baseName);
        });
    }
    DiskLook(const DiskLook&) = delete;
    DiskLook& operator=(const DiskLook&) = delete;

    // Each part in work-list order; the first part that cannot be looked at throws.
    const std::vector<platform::EntryInfo>& Parts()
    {
        Look(0, half_);
        if (record_.valid())
            record_.wait();
        for (qsizetype i = 0; i < workList_.size(); ++i)
            if (!parts_[size_t(i)].Exists())
                throw platform::EFOpenError(platform::CannotOpenFileText(workList_[i], parts_[size_t(i)].error));
        return parts_;
    }
    // The platform's error where the record cannot be read.
    const FoundRecord& Record()
    {
        if (!found_ && !failure_) {
            try {
                found_ = record_.get();
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        if (failure_)
            std::rethrow_exception(failure_);
        return *found_;
    }

private:
    void Look(qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i)
            parts_[size_t(i)] = folder_.EntryOf(workList_[i]);
    }

    const QStringList& workList_;
    const platform::HeldFolder folder_;
    std::vector<platform::EntryInfo> parts_;
    const qsizetype half_;
    std::optional<FoundRecord> found_;
    std::exception_ptr failure_;
    // Last, so that it is the first to go: its end waits for the second thread.
    std::future<FoundRecord> record_;
};

// One file named as two parts (a link, or names that differ in letter case
// on a system that ignores it): the later name against the earlier one.
std::optional<QString> SameFileTwiceText(const QStringList& workList, const std::vector<platform::EntryInfo>& parts)
{
    // Each identity with its place in the work list; sorted, a file named twice
    // lies next to itself. The file's index tells most files apart at once.
    struct Placed {
        platform::FileIdentity identity;
        qsizetype place;
    };
    std::vector<Placed> identities;
    identities.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].Exists())
            identities.push_back({parts[i].identity, qsizetype(i)});
    std::sort(identities.begin(), identities.end(), [](const Placed& a, const Placed& b) {
        if (a.identity.index != b.identity.index)
            return a.identity.index < b.identity.index;
        return std::tie(a.identity.volume, a.place) < std::tie(b.identity.volume, b.place);
    });
    std::optional<std::pair<qsizetype, qsizetype>> twice;
    for (size_t i = 1; i < identities.size(); ++i)
        if (identities[i].identity == identities[i - 1].identity && (!twice || identities[i].place < twice->first))
            twice = std::pair(identities[i].place, identities[i - 1].place);
    if (twice)
        return SamePartTwiceText(workList[twice->first], workList[twice->second]);
    return std::nullopt;
}

// A finished record with digests and recovery files vouches for its set even
// with parts missing, of another size or that cannot be looked at, as long as
// the recovery files can rebuild them. Nothing for any other set or record:
// the usual checks then speak.
std::optional<JoinVerdict> VerifyRecoverableJoin(const FoundRecord& found, const QString& folder,
                                                 const QStringList& workList, const QString& baseName,
                                                 const QString& outputPath, const QString& chosenFirstPart)
{
    if (folder.isEmpty() || baseName.isEmpty()
        || (!chosenFirstPart.isEmpty() && !platform::ExtractFileName(chosenFirstPart).endsWith(FirstPartSuffix)))
        return std::nullopt;
    if (found.Paths.size() != 1 || found.Read.Kind != split::RecordFileKind::Record)
        return std::nullopt;
    const split::SetRecord& record = found.Read.Record;
    const QString& recordPath = found.Paths.front();
    if (record.RecoveryCount == 0 || !record.Complete || !record.HasHashes() || record.PartCount() == 0
        || UnusableRecordText(record, recordPath, baseName))
        return std::nullopt;
    // Parts numbered 0, twice or above the record's count: the usual refusals.
    int64_t previous = 0;
    for (const QString& path : workList) {
        const int64_t number = PartNumberOfPath(path, baseName);
        if (number <= previous || number > record.PartCount())
            return std::nullopt;
        previous = number;
    }

    JoinVerdict verdict;
    verdict.Refusal = OutputRefusal(workList, baseName, outputPath);
    std::vector<platform::EntryInfo> entries;
    for (const QString& path : workList)
        entries.push_back(platform::EntryOf(path));
    if (!verdict.Refusal)
        verdict.Refusal = SameFileTwiceText(workList, entries);
    if (verdict.Refusal)
        return verdict;

    RecoverySet set = RecoverySetOf(record, folder, baseName, workList);
    std::vector<const platform::EntryInfo*> byNumber(size_t(record.PartCount()), nullptr);
    for (qsizetype i = 0; i < workList.size(); ++i)
        byNumber[size_t(PartNumberOfPath(workList[i], baseName) - 1)] = &entries[size_t(i)];
    std::vector<int32_t> lost;
    for (int32_t k = 0; k < record.PartCount(); ++k) {
        const platform::EntryInfo* entry = byNumber[size_t(k)];
        if (!entry || entry->kind != platform::EntryKind::File || entry->size != record.PartSizes[size_t(k)])
            lost.push_back(k);
    }
    std::vector<int> lostRecovery;
    for (int i = 0; i < record.RecoveryCount; ++i)
        if (!RecoveryFileUsable(set, i))
            lostRecovery.push_back(i);
    // Each group can lose as many of its files as there are recovery files.
    int moreNeeded = 0;
    for (int32_t g = 0; g < set.Layout.GroupCount(); ++g) {
        const auto inGroup =
            std::count_if(lost.begin(), lost.end(), [&](int32_t k) { return set.Layout.GroupOf(k) == g; });
        moreNeeded = std::max(moreNeeded, int(inGroup) + int(lostRecovery.size()) - record.RecoveryCount);
    }
    if (moreNeeded > 0) {
        QStringList lostFiles;
        for (const int32_t k : lost)
            lostFiles << set.PartPaths[k];
        for (const int i : lostRecovery)
            lostFiles << set.RecoveryPaths[i];
        verdict.Refusal = CannotRebuildText(lostFiles, record.RecoveryCount, moreNeeded);
        return verdict;
    }
    verdict.Expected = ExpectationsOf(record, recordPath);
    verdict.Expected.Sizes = record.PartSizes;
    verdict.Parts = set.PartPaths;
    verdict.Expected.LostParts = std::move(lost);
    verdict.Expected.Recovery = std::move(set);
    return verdict;
}

std::optional<QString> CheckAgainstRecord(const split::SetRecord& record, const QString& recordPath,
                                          const QStringList& workList, const std::vector<int64_t>& sizes,
                                          const QString& baseName)
{
    if (auto unusable = UnusableRecordText(record, recordPath, baseName))
        return unusable;
    // CheckJoin has seen the parts numbered 1, 2, 3, … without a gap.
    const qsizetype count = record.PartCount();
    if (workList.size() < count)
        return MissingPartText(platform::ExtractFilePath(workList.front()) + baseName
                               + split::PartSuffix(workList.size() + 1));
    if (workList.size() > count)
        return LeftOverPartText(workList[count], record.PartCount());
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] != record.PartSizes[i])
            return PartSizeText(workList[static_cast<qsizetype>(i)], sizes[i], record.PartSizes[i]);
    return std::nullopt;
}

} // namespace

JoinVerdict VerifyJoin(const QStringList& workList, const QString& baseName, const QString& outputPath,
                       const QString& chosenFirstPart)
{
    JoinVerdict verdict;
    verdict.Parts = workList;
    if (workList.isEmpty()) {
        // Every part lost: only a record with recovery files beside the chosen first part can tell.
        const QString folder = platform::ExtractFilePath(chosenFirstPart);
        if (!folder.isEmpty() && !baseName.isEmpty())
            if (auto recoverable = VerifyRecoverableJoin(FindRecord(folder, baseName), folder, workList, baseName,
                                                         outputPath, chosenFirstPart))
                return std::move(*recoverable);
        verdict.Refusal = CheckJoin(workList, baseName, outputPath, chosenFirstPart);
        return verdict;
    }
    // The disk is asked while the names are checked; what it says counts only
    // when the names pass.
    DiskLook disk(workList, baseName);
    // A record with recovery files speaks for parts that are missing or cannot
    // be looked at; a record that cannot be read is refused in its turn below.
    const FoundRecord* early = nullptr;
    try {
        early = &disk.Record();
    } catch (const platform::Exception&) {
    }
    if (early)
        if (auto recoverable = VerifyRecoverableJoin(*early, platform::ExtractFilePath(workList.front()), workList,
                                                     baseName, outputPath, chosenFirstPart))
            return std::move(*recoverable);
    verdict.Refusal = CheckJoin(workList, baseName, outputPath, chosenFirstPart);
    if (verdict.Refusal)
        return verdict;

    std::vector<int64_t>& sizes = verdict.Expected.Sizes;
    sizes.reserve(size_t(workList.size()));
    for (const platform::EntryInfo& part : disk.Parts())
        sizes.push_back(part.size);
    verdict.Refusal = SameFileTwiceText(workList, disk.Parts());
    if (verdict.Refusal)
        return verdict;

    const FoundRecord& found = disk.Record();
    const QString recordPath = found.Paths.value(0);
    if (found.Paths.size() > 1) {
        verdict.Refusal = TwoRecordsText(found.Paths[0], found.Paths[1]);
        return verdict;
    }
    switch (found.Read.Kind) {
    case split::RecordFileKind::Damaged:
        verdict.Refusal = DamagedRecordText(recordPath, found.Read.Problem);
        break;
    case split::RecordFileKind::Foreign:
        verdict.Refusal = NotARecordText(recordPath, found.Read.Problem);
        break;
    case split::RecordFileKind::Record: {
        const split::SetRecord& record = found.Read.Record;
        verdict.Refusal = CheckAgainstRecord(record, recordPath, workList, sizes, baseName);
        std::vector<int64_t> seen = std::move(sizes);
        verdict.Expected = ExpectationsOf(record, recordPath);
        verdict.Expected.Sizes = std::move(seen);
        if (!verdict.Expected.Digests())
            verdict.Unproven = SizesOnlyNote(recordPath);
        break;
    }
    case split::RecordFileKind::None:
        verdict.Unproven = NoRecordNote();
        // Every splitter of plain byte ranges writes parts of one size, the
        // last one aside.
        for (qsizetype i = 1; i + 1 < workList.size(); ++i)
            if (sizes[static_cast<size_t>(i)] != sizes.front()) {
                verdict.Uneven = UnevenPart{workList[i], sizes[static_cast<size_t>(i)], sizes.front()};
                break;
            }
        break;
    }
    return verdict;
}

PartDiscovery DiscoverParts(const QString& firstPartPath)
{
    const FirstPartNames names = NamesOf(firstPartPath);
    PartDiscovery found;
    found.BaseName = names.BaseName;
    found.OutputPath = names.OutputName();
    // The work list puts the names in order itself.
    found.WorkList = BuildWorkList(ReadUnorderedListing(names.Folder, names.Mask(), MaskKind::OnePattern),
                                   names.BaseName, names.Folder);
    return found;
}

} // namespace join
