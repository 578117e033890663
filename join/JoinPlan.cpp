#include "join/JoinPlan.h"

#include "join/PartListing.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/IntParse.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"

#include <algorithm>
#include <future>
#include <limits>
#include <utility>
#include <vector>

namespace join {

namespace {

const QString FirstPartSuffix = QStringLiteral(".001");
const QString JoinedInsert = QStringLiteral("_joined");
constexpr qsizetype KeptAfterInsert = 4;
constexpr qsizetype PaddedDigits = 3;
const QString NotJoinedTail = QStringLiteral("\r\nThe parts were not joined.");

// The part number of a name made of the base name, "." and a number written as
// the split writes it (PartSuffix): each number has one name, so that no two
// names count as the same part and name length orders the numbers.
std::optional<int64_t> PartNumberOf(const QString& name, const QString& baseName)
{
    const qsizetype digitsAt = baseName.size() + 1;
    if (name.size() < digitsAt + PaddedDigits || name[digitsAt - 1] != u'.'
        || !name.startsWith(baseName, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = QStringView(name).mid(digitsAt);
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

QString OutOfSequenceText(const QString& partPath)
{
    return QStringLiteral("Part \"%1\" is out of sequence: its number is 0 or used by another part.").arg(partPath)
        + NotJoinedTail;
}

QString OutputIsAPartText(const QString& outputPath)
{
    return QStringLiteral("The output file \"%1\" is one of the parts.").arg(outputPath) + NotJoinedTail;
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

QString DamagedRecordText(const QString& recordPath)
{
    return QStringLiteral("The set record \"%1\" is damaged: the parts cannot be checked.").arg(recordPath)
        + NotJoinedTail;
}

QString UnfinishedSplitText(const QString& recordPath)
{
    return QStringLiteral("The set record \"%1\" says that the split which wrote these parts did not finish.")
               .arg(recordPath)
        + NotJoinedTail;
}

QString LeftOverPartText(const QString& partPath, int32_t setPartCount)
{
    const QString count = setPartCount == 0 ? QStringLiteral("no parts")
        : setPartCount == 1                 ? QStringLiteral("1 part")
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
    return QStringLiteral("Part \"%1\" does not match its MD5 in the set record \"%2\".").arg(partPath, recordPath)
        + NotJoinedTail;
}

QString OutputDigestText(const QString& outputPath, const QString& recordPath)
{
    return QStringLiteral("The joined file \"%1\" does not match its MD5 in the set record \"%2\".")
               .arg(outputPath, recordPath)
        + NotJoinedTail;
}

QString UnevenPartQuestion(const UnevenPart& part) { return UnevenPartFact(part) + QStringLiteral("\r\nJoin anyway?"); }

QString UnevenPartText(const UnevenPart& part) { return UnevenPartFact(part) + NotJoinedTail; }

QString JoinFileExistsText(const QString& proposedPath)
{
    return QStringLiteral("Join File Exists Rename File\r\n") + proposedPath;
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

QString JoinedName(const QString& outputPath)
{
    // Only the file name is cut, so that a short name never sends the output
    // into another folder.
    const QString name = platform::ExtractFileName(outputPath);
    const qsizetype kept = std::max<qsizetype>(name.size() - KeptAfterInsert, 0);
    return platform::ExtractFilePath(outputPath) + name.left(kept) + JoinedInsert + name.mid(kept);
}

OutputProposal ProposeOutput(const FirstPartNames& names)
{
    const QString outputName = names.OutputName();
    if (platform::FileExists(outputName))
        return {JoinedName(outputName), true};
    return {outputName, false};
}

OutputProposal ProposeOutput(const QString& firstPartPath) { return ProposeOutput(NamesOf(firstPartPath)); }

QString PartMask(const QString& firstPartPath) { return NamesOf(firstPartPath).Mask(); }

QStringList BuildWorkList(const QStringList& listing, const QString& baseName, const QString& partFolder)
{
    QStringList names;
    // The listing's mask reads "*", "?" and ";" in a base name as wildcards and
    // separators (all three are allowed in names here): what they let in
    // belongs to other files, and so does every other ending.
    for (const QString& name : listing)
        if (PartNumberOf(name, baseName))
            names << name;
    // The listing's order among these names, whatever order they came in:
    // their bases are one name in any case, so equal lengths go by their
    // digits, and names of one number by listing order.
    const qsizetype digitsAt = baseName.size() + 1;
    std::sort(names.begin(), names.end(), [digitsAt](const QString& a, const QString& b) {
        if (a.size() != b.size())
            return a.size() < b.size();
        const int digits = QStringView(a).sliced(digitsAt).compare(QStringView(b).sliced(digitsAt));
        return digits != 0 ? digits < 0 : ListingLess(a, b);
    });
    QStringList workList;
    for (const QString& name : names)
        workList << partFolder + name;
    return workList;
}

std::optional<QString> CheckJoin(const QStringList& workList, const QString& baseName, const QString& outputPath,
                                 const QString& chosenFirstPart)
{
    if (workList.isEmpty())
        return FileNotFoundText;
    int64_t expected = 1;
    for (const QString& path : workList) {
        // A name that is no part of the base name cannot take a part's place.
        const int64_t number = PartNumberOf(platform::ExtractFileName(path), baseName).value_or(0);
        if (number > expected)
            return MissingPartText(platform::ExtractFilePath(path) + baseName + split::PartSuffix(expected));
        if (number < expected)
            return OutOfSequenceText(path);
        ++expected;
    }
    // "clip.001.mp4" or "x.001.bak" names the parts of "clip" or "x", not itself.
    if (!chosenFirstPart.isEmpty() && !platform::ExtractFileName(chosenFirstPart).endsWith(FirstPartSuffix))
        return NotAFirstPartText(chosenFirstPart);
    // The output's identity is read once: an output that does not exist yet
    // (the usual case) cannot be a part.
    const platform::EntryInfo output = platform::EntryOf(outputPath);
    if (output.Exists())
        for (const QString& path : workList) {
            const platform::EntryInfo part = platform::EntryOf(path);
            if (part.Exists() && part.identity == output.identity)
                return OutputIsAPartText(outputPath);
        }
    return std::nullopt;
}

namespace {

// From this many parts on, half of them are looked at on a second thread: a
// look-up is the system's work, which a second processor can share, and for
// 20,000 small parts the look-ups took a quarter of the join.
constexpr qsizetype ManyParts = 2000;

// What the disk says of each part, in work-list order; the first part that
// cannot be looked at throws. Links are followed: the identity is that of the
// file the join would read.
std::vector<platform::EntryInfo> StatParts(const QStringList& workList)
{
    const platform::HeldFolder folder(platform::ExtractFilePath(workList.front()));
    std::vector<platform::EntryInfo> parts(size_t(workList.size()));
    const auto look = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            parts[size_t(i)] = folder.EntryOf(workList[i]);
    };
    const qsizetype half = workList.size() >= ManyParts ? workList.size() / 2 : workList.size();
    std::future<void> later;
    if (half < workList.size())
        later = std::async(std::launch::async, look, half, workList.size());
    look(0, half);
    if (later.valid())
        later.get();
    for (qsizetype i = 0; i < workList.size(); ++i)
        if (!parts[size_t(i)].Exists())
            throw platform::EFOpenError(platform::CannotOpenFileText(workList[i], parts[size_t(i)].error));
    return parts;
}

std::optional<QString> CheckAgainstRecord(const split::SetRecord& record, const QString& recordPath,
                                          const QStringList& workList, const std::vector<int64_t>& sizes,
                                          const QString& baseName)
{
    if (!record.Complete)
        return UnfinishedSplitText(recordPath);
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
    verdict.Refusal = CheckJoin(workList, baseName, outputPath, chosenFirstPart);
    if (verdict.Refusal)
        return verdict;

    std::vector<int64_t>& sizes = verdict.Expected.Sizes;
    sizes.reserve(size_t(workList.size()));
    // Each identity with its place in the work list; sorted, a file named twice
    // lies next to itself.
    std::vector<std::pair<platform::FileIdentity, qsizetype>> identities;
    identities.reserve(size_t(workList.size()));
    for (const platform::EntryInfo& part : StatParts(workList)) {
        identities.emplace_back(part.identity, qsizetype(sizes.size()));
        sizes.push_back(part.size);
    }
    std::sort(identities.begin(), identities.end());
    // The later name of the first file found twice, against its earlier one.
    std::optional<std::pair<qsizetype, qsizetype>> twice;
    for (size_t i = 1; i < identities.size(); ++i)
        if (identities[i].first == identities[i - 1].first
            && (!twice || identities[i].second < twice->first))
            twice = std::pair(identities[i].second, identities[i - 1].second);
    if (twice) {
        verdict.Refusal = SamePartTwiceText(workList[twice->first], workList[twice->second]);
        return verdict;
    }

    const QString recordPath = split::SetRecordPath(platform::ExtractFilePath(workList.front()), baseName);
    const split::ReadRecord found = split::ReadSetRecord(recordPath);
    switch (found.Kind) {
    case split::RecordFileKind::Damaged:
        verdict.Refusal = DamagedRecordText(recordPath);
        break;
    case split::RecordFileKind::Record:
        verdict.Refusal = CheckAgainstRecord(found.Record, recordPath, workList, sizes, baseName);
        if (found.Record.HasDigests()) {
            verdict.Expected.Digests = found.Record.PartDigests;
            verdict.Expected.OutputDigest = found.Record.SourceDigest;
            verdict.Expected.RecordPath = recordPath;
        }
        break;
    case split::RecordFileKind::None:
    case split::RecordFileKind::Foreign:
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
    found.WorkList = BuildWorkList(ReadUnorderedListing(names.Folder, names.Mask()), names.BaseName, names.Folder);
    return found;
}

} // namespace join
