// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The names a join derives from its first part: the base name before the file
// name's last ".001", the output name, the listing mask, and "_joined" put
// before the last four characters of the file name without ever leaving its
// folder. Round trip with the split's first part name, whatever the source's
// name and folder hold.
#include "FuzzCheck.h"
#include "join/JoinPlan.h"
#include "join/PartListing.h"
#include "platform/FileSystem.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"

#include <QDir>

using platform::ExtractFileName;
using platform::ExtractFilePath;

namespace {

const QString Joined = QStringLiteral("_joined");

void CheckJoinedName(const QString& path)
{
    const QString joined = join::JoinedName(path);
    const QString name = ExtractFileName(path);
    FUZZ_CHECK(ExtractFilePath(joined) == ExtractFilePath(path), path, joined);
    FUZZ_CHECK(joined.size() == path.size() + Joined.size(), path, joined);
    const QString joinedName = ExtractFileName(joined);
    const qsizetype at = std::max<qsizetype>(name.size() - 4, 0);
    FUZZ_CHECK(joinedName.mid(at, Joined.size()) == Joined, path, joined);
    FUZZ_CHECK(joinedName.left(at) + joinedName.mid(at + Joined.size()) == name, path, joined);
    FUZZ_CHECK(joined != path, path);
}

void CheckFirstPartNames(const QString& path)
{
    const QString base = join::BaseNameOf(path);
    const QString name = ExtractFileName(path);
    const qsizetype at = name.lastIndexOf(QStringLiteral(".001"));
    if (at < 0) {
        FUZZ_CHECK(base.isEmpty(), path, base);
    } else {
        FUZZ_CHECK(base == name.left(at), path, base);
        FUZZ_CHECK(!name.mid(at + 1).contains(QStringLiteral(".001")), path, base);
    }
    // The folder never counts: another folder gives the same base name.
    FUZZ_CHECK(join::BaseNameOf(QStringLiteral("/x.001/") + name) == base, path, base);
    // A relative path's folder is the current one with the path's own folder
    // behind it; the name comes from the path as given.
    const QString anchor = path.isEmpty() || path.startsWith(u'/') ? QString() : QDir::currentPath() + u'/';
    FUZZ_CHECK(join::OutputNameFor(path) == anchor + ExtractFilePath(path) + base, path);
    FUZZ_CHECK(join::PartMask(path) == join::OutputNameFor(path) + QStringLiteral(".*"), path);
}

// A source split and its first part chosen again give back the source's name,
// ".001" in it or its folder included, and the listing mask takes every part of it.
void CheckRoundTrip(const QString& folder, const QString& fileName)
{
    if (fileName.isEmpty() || fileName.contains(u'/'))
        return;
    const QString source = platform::IncludeTrailingPathDelimiter(folder) + fileName;
    const QString firstPart = split::PartPath(ExtractFilePath(source), split::FirstPartName(source));
    FUZZ_CHECK(join::BaseNameOf(firstPart) == fileName, source, firstPart);
    FUZZ_CHECK(join::OutputNameFor(firstPart) == platform::AbsolutePath(source), source, firstPart);
    if (fileName.contains(u'*') || fileName.contains(u'?'))
        return;
    const QString mask = ExtractFileName(join::PartMask(firstPart));
    QStringList parts;
    for (const int64_t k : {1, 2, 9, 10, 999, 1000, 1501}) {
        parts << fileName + split::PartSuffix(k);
        FUZZ_CHECK(join::MatchesPattern(parts.back(), mask), source, mask);
    }
    FUZZ_CHECK(join::MatchesPattern(fileName, mask), source, mask);
    // The work list takes back exactly these parts, never the unsplit file.
    FUZZ_CHECK(join::BuildWorkList(parts + QStringList{fileName}, fileName, QString()) == parts, source);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 512)
        return 0;
    const QStringList lines = fuzz::Lines(data, size, 2);
    const QString path = lines.value(0);
    CheckJoinedName(path);
    CheckFirstPartNames(path);
    CheckRoundTrip(path, lines.value(1));
    CheckRoundTrip(ExtractFilePath(path), ExtractFileName(path));
    return 0;
}
