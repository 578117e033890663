#include "join/JoinPlan.h"

#include "join/PartListing.h"
#include "platform/FileSystem.h"
#include "platform/IntParse.h"
#include "split/SplitPlan.h"

#include <algorithm>
#include <limits>

namespace join {

namespace {

const QString FirstPartSuffix = QStringLiteral(".001");
const QString JoinedInsert = QStringLiteral("_joined");
constexpr qsizetype KeptAfterInsert = 4;
constexpr qsizetype PartTestLength = 3;
const QString NotJoinedTail = QStringLiteral("\r\nThe parts were not joined.");

// The part number of a name made of the base name, "." and decimal digits.
std::optional<int64_t> DecimalPartNumber(const QString& name, const QString& baseName)
{
    const qsizetype digitsAt = baseName.size() + 1;
    if (name.size() <= digitsAt || !name.startsWith(baseName + u'.', Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = QStringView(name).mid(digitsAt);
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Too many digits to count stands for a number far past any gap.
    return platform::TryParseInteger(digits, 0, std::numeric_limits<int64_t>::max(), platform::IntSyntax::DecimalOnly)
        .value_or(std::numeric_limits<int64_t>::max());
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

QString JoinFileExistsText(const QString& proposedPath)
{
    return QStringLiteral("Join File Exists Rename File\r\n") + proposedPath;
}

QString BaseNameOf(const QString& firstPartPath)
{
    const qsizetype at = firstPartPath.indexOf(FirstPartSuffix);
    return at < 0 ? QString() : platform::ExtractFileName(firstPartPath.left(at));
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
    for (const QString& name : listing) {
        if (name.compare(baseName, Qt::CaseInsensitive) == 0)
            continue;
        // The listing's mask reads "*", "?" and ";" in a base name as wildcards
        // and separators (all three are allowed in names here): what they let
        // in belongs to other files.
        if (!baseName.isEmpty() && !name.startsWith(baseName + u'.', Qt::CaseInsensitive))
            continue;
        if (platform::TryParseInteger(QStringView(name).right(PartTestLength), std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()))
            names << name;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    QStringList workList;
    for (const QString& name : names)
        workList << partFolder + name;
    return workList;
}

QString NotFirstText(const QString& chosenFirstPart, const QString& firstListed)
{
    return QStringLiteral("\"%1\" would be joined before the first part \"%2\".\r\nThe parts were not joined.")
        .arg(firstListed, chosenFirstPart);
}

std::optional<QString> CheckJoin(const QStringList& workList, const QString& baseName, const QString& outputPath,
                                 const QString& chosenFirstPart)
{
    if (workList.isEmpty())
        return FileNotFoundText;
    int64_t expected = 1;
    for (const QString& path : workList) {
        const auto number = DecimalPartNumber(platform::ExtractFileName(path), baseName);
        if (!number)
            continue;
        if (*number > expected)
            return MissingPartText(platform::ExtractFilePath(path) + baseName + split::PartSuffix(expected));
        if (*number < expected)
            return OutOfSequenceText(path);
        ++expected;
    }
    if (!chosenFirstPart.isEmpty() && !platform::SameFile(workList.front(), chosenFirstPart)
        && std::any_of(workList.begin() + 1, workList.end(),
                       [&](const QString& path) { return platform::SameFile(path, chosenFirstPart); }))
        return NotFirstText(chosenFirstPart, workList.front());
    for (const QString& path : workList)
        if (platform::SameFile(outputPath, path))
            return OutputIsAPartText(outputPath);
    return std::nullopt;
}

PartDiscovery DiscoverParts(const QString& firstPartPath)
{
    const FirstPartNames names = NamesOf(firstPartPath);
    PartDiscovery found;
    found.BaseName = names.BaseName;
    found.OutputPath = names.OutputName();
    found.WorkList = BuildWorkList(ReadListing(names.Folder, names.Mask()), names.BaseName, names.Folder);
    return found;
}

} // namespace join
