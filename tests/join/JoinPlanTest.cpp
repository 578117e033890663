// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/JoinPlan.h"
#include "PartFiles.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "split/SetRecord.h"
#include "support/Faults.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace join;

namespace {

// A folder of the system's kind for the tests of names alone.
#ifdef _WIN32
#define V_FOLDER "C:\\v\\"
#else
#define V_FOLDER "/v/"
#endif

// A second name for a file (a hard link); true when the system made it.
bool HardLink(const QString& existing, const QString& link)
{
#ifdef _WIN32
    return ::CreateHardLinkW(platform::NativePath(link).c_str(), platform::NativePath(existing).c_str(), nullptr);
#else
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

// A Linux path of the table as Windows writes it: "/v/x" → "C:\v\x".
QString SystemPath(const char* path)
{
#ifdef _WIN32
    return QStringLiteral("C:") + QString::fromUtf8(path).replace(u'/', u'\\');
#else
    return QString::fromUtf8(path);
#endif
}

} // namespace

TEST(JoinPlan, NamesFromTheFirstPart)
{
    struct Case {
        const char* firstPart;
        const char* baseName;
        const char* output;
        const char* joined;
    };
    const Case cases[] = {
        {"/v/movie.avi.001", "movie.avi", "/v/movie.avi", "/v/movie_joined.avi"},
        {"/v/archive.gz.001", "archive.gz", "/v/archive.gz", "/v/archiv_joinede.gz"},
        {"/v/README.001", "README", "/v/README", "/v/RE_joinedADME"},
        // The file name's last ".001"; the folders never count.
        {"/v/x.001.001", "x.001", "/v/x.001", "/v/x_joined.001"},
        {"/a.001/clip.mp4.001", "clip.mp4", "/a.001/clip.mp4", "/a.001/clip_joined.mp4"},
        {"/v/clip.001.mp4", "clip", "/v/clip", "/v/_joinedclip"},
        // Without ".001" in the file name the output is the folder alone.
        {"/v/movie.avi.003", "", "/v/", "/v/_joined"},
        {"/a.001/clip.mp4", "", "/a.001/", "/a.001/_joined"},
    };
    for (const Case& c : cases) {
        const QString firstPart = SystemPath(c.firstPart);
        EXPECT_EQ(BaseNameOf(firstPart), QString::fromUtf8(c.baseName)) << c.firstPart;
        EXPECT_EQ(OutputNameFor(firstPart), SystemPath(c.output)) << c.firstPart;
        EXPECT_EQ(JoinedName(OutputNameFor(firstPart)), SystemPath(c.joined)) << c.firstPart;
        EXPECT_EQ(PartMask(firstPart), SystemPath(c.output) + QStringLiteral(".*")) << c.firstPart;
    }
    // A relative path's folder is the current one; the name is read as given.
    const QString here = platform::IncludeTrailingPathDelimiter(QDir::toNativeSeparators(QDir::currentPath()));
    EXPECT_EQ(BaseNameOf(QStringLiteral("movie.avi.001")), QStringLiteral("movie.avi"));
    EXPECT_EQ(OutputNameFor(QStringLiteral("movie.avi.001")), here + QStringLiteral("movie.avi"));
    EXPECT_EQ(OutputNameFor(QStringLiteral("sub/movie.avi.001")), here + QStringLiteral("sub/movie.avi"));
    // A name that starts with ":" is a plain relative name here, not one of Qt's resources.
    EXPECT_EQ(OutputNameFor(QStringLiteral(":clip.mp4.001")), here + QStringLiteral(":clip.mp4"));
    EXPECT_EQ(JoinFileExistsText(QStringLiteral("/v/movie_joined.avi")),
              QStringLiteral("Join File Exists Rename File\r\n/v/movie_joined.avi"));
}

TEST(JoinPlan, ProposesTheOutputNameMovedAsideOnlyForAnExistingFile)
{
    TempFolder dir;
    const QString firstPart = dir.MakeFile(QStringLiteral("movie.avi.001"), 1);
    const auto proposal = [&] {
        const OutputProposal p = ProposeOutput(firstPart);
        return std::make_pair(p.Path, p.MovedAside);
    };
    EXPECT_EQ(proposal(), std::make_pair(dir(QStringLiteral("movie.avi")), false));
    // A folder of that name is no existing file.
    QDir(dir.Path()).mkdir(QStringLiteral("movie.avi"));
    EXPECT_EQ(proposal(), std::make_pair(dir(QStringLiteral("movie.avi")), false));
    QDir(dir.Path()).rmdir(QStringLiteral("movie.avi"));
    dir.MakeFile(QStringLiteral("movie.avi"), 1);
    EXPECT_EQ(proposal(), std::make_pair(dir(QStringLiteral("movie_joined.avi")), true));
    // A moved name that names anything at all (a file, a folder, a link to
    // nowhere) moves on: the proposal never names an existing entry.
    dir.MakeFile(QStringLiteral("movie_joined.avi"), 1);
    EXPECT_EQ(proposal(), std::make_pair(dir(QStringLiteral("movie_joined2.avi")), true));
    QDir(dir.Path()).mkdir(QStringLiteral("movie_joined2.avi"));
#ifndef _WIN32 // QFile::link makes a shortcut file there
    QFile::link(dir(QStringLiteral("nowhere")), dir(QStringLiteral("movie_joined3.avi")));
    EXPECT_EQ(proposal(), std::make_pair(dir(QStringLiteral("movie_joined4.avi")), true));
#else
    EXPECT_EQ(proposal(), std::make_pair(dir(QStringLiteral("movie_joined3.avi")), true));
#endif
    EXPECT_EQ(JoinedName(QStringLiteral(V_FOLDER "README"), 12), QStringLiteral(V_FOLDER "RE_joined12ADME"));
}

TEST(JoinPlan, WorkListTakesOnlyTheBaseNamesNumberedPartsInNumberOrder)
{
    const QStringList listing{"[movie.avi.004]", "[movie.avi.old]", "movie.avi",         "movie.avi. 12",
                              "movie.avi.$1F",   "movie.avi.0002",  "movie.avi.001",     "movie.avi.001.bak",
                              "movie.avi.01",    "MOVIE.AVI.002",   "movie.avi.099",     "movie.avi.1000",
                              "movie.avi.101",   "movie.avi.md5",   "movie.avi.old.001", "movie.avi.parcelon",
                              "movie.avi.x86",   "movie.avi.-01"};
    const QStringList expected{"/v/movie.avi.001", "/v/MOVIE.AVI.002", "/v/movie.avi.099", "/v/movie.avi.101",
                               "/v/movie.avi.1000"};
    EXPECT_EQ(BuildWorkList(listing, QStringLiteral("Movie.AVI"), QStringLiteral("/v/")), expected);
    // A folder read in the system's order gives the same list; names of one
    // number keep listing order, which the checks then refuse by name.
    QStringList reversed(listing.rbegin(), listing.rend());
    EXPECT_EQ(BuildWorkList(reversed, QStringLiteral("Movie.AVI"), QStringLiteral("/v/")), expected);
    for (const QStringList& twice :
         {QStringList{"movie.avi.001", "MOVIE.AVI.001"}, QStringList{"MOVIE.AVI.001", "movie.avi.001"}})
        EXPECT_EQ(BuildWorkList(twice, QStringLiteral("movie.avi"), QStringLiteral("/v/")),
                  (QStringList{"/v/MOVIE.AVI.001", "/v/movie.avi.001"}));

    // Numbers too long to count still come in the order of their digits.
    EXPECT_EQ(BuildWorkList({"m.100000000000000000000", "m.99999999999999999999", "m.99999999999999999998", "m.002"},
                            QStringLiteral("m"), {}),
              (QStringList{"m.002", "m.99999999999999999998", "m.99999999999999999999", "m.100000000000000000000"}));

    // Neighbours' sets in one folder: each takes its own parts only.
    const QStringList neighbours{"data.tar",        "data.tar.001",     "data.tar.002", "data.tar.gz.001",
                                 "data.tar.gz.002", "data.tar.old.001", "data.tar.gz",  "data.tar.gz.003"};
    EXPECT_EQ(BuildWorkList(neighbours, QStringLiteral("data.tar"), QStringLiteral("d/")),
              (QStringList{"d/data.tar.001", "d/data.tar.002"}));
    EXPECT_EQ(BuildWorkList(neighbours, QStringLiteral("data.tar.gz"), QStringLiteral("d/")),
              (QStringList{"d/data.tar.gz.001", "d/data.tar.gz.002", "d/data.tar.gz.003"}));
    // An unsplit file whose own name ends in digits is left out.
    EXPECT_EQ(
        BuildWorkList({"data.123", "data.123.001", "data.123.123"}, QStringLiteral("data.123"), QStringLiteral("d/")),
        (QStringList{"d/data.123.001", "d/data.123.123"}));
    // Without a base name, only names that are "." and a number.
    EXPECT_EQ(BuildWorkList({".001", ".bashrc", "7", "a.002"}, {}, {}), QStringList{".001"});
}

// "*", "?" and ";" are allowed in names, and the listing's mask reads them as
// wildcards and separators: the parts of other files must not slip in.
TEST(JoinPlan, ABaseNameWithWildcardsTakesOnlyItsOwnParts)
{
#ifdef _WIN32
    GTEST_SKIP() << "\"*\" and \"?\" cannot be in Windows names";
#else
    TempFolder dir;
    for (const char* name :
         {"a*b.001", "a*b.002", "aXb.001", "aXb.002", "aXb.003", "a?b.001", "x;y.001", "y.001", "y.002", "x"})
        dir.MakeFile(QString::fromUtf8(name), 10);
    const struct {
        const char* firstPart;
        QStringList parts;
    } cases[] = {
        {"a*b.001", {"a*b.001", "a*b.002"}},
        {"a?b.001", {"a?b.001"}},
        // A ";" is part of the name, not a separator of patterns: its own
        // parts, never those of "y".
        {"x;y.001", {"x;y.001"}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const QString& part : c.parts)
            expected << dir(part);
        const PartDiscovery found = DiscoverParts(dir(QString::fromUtf8(c.firstPart)));
        EXPECT_EQ(found.WorkList, expected) << c.firstPart;
        EXPECT_EQ(CheckJoin(found.WorkList, found.BaseName, dir(QStringLiteral("out"))),
                  expected.isEmpty() ? std::optional(FileNotFoundText) : std::nullopt)
            << c.firstPart;
    }
#endif
}

TEST(JoinPlan, RefusesMissingRepeatedAndStrayPartNumbers)
{
    const QString base = QStringLiteral("movie.avi");
    const QString output = QStringLiteral("/nowhere/movie.avi");
    const auto check = [&](const QStringList& names) {
        QStringList workList;
        for (const QString& name : names)
            workList << QStringLiteral(V_FOLDER) + name;
        return CheckJoin(workList, base, output).value_or(QStringLiteral("<joins>"));
    };
    EXPECT_EQ(check({}), QStringLiteral("File Not Found..!"));
    // A gap names the part found after it, as it is spelled.
    EXPECT_EQ(check({"movie.avi.001", "movie.avi.002", "MOVIE.AVI.005"}),
              MissingPartBeforeText(V_FOLDER "movie.avi.003", V_FOLDER "MOVIE.AVI.005"));
    EXPECT_EQ(check({"movie.avi.002", "movie.avi.003"}),
              MissingPartBeforeText(V_FOLDER "movie.avi.001", V_FOLDER "movie.avi.002"));
    EXPECT_EQ(MissingPartBeforeText(V_FOLDER "movie.avi.003", V_FOLDER "MOVIE.AVI.005"),
              QStringLiteral("Part \"" V_FOLDER "movie.avi.003\" is missing; \"MOVIE.AVI.005\" was found after it.\r\n"
                             "The parts were not joined."));
    EXPECT_EQ(MissingPartText(V_FOLDER "movie.avi.003"),
              QStringLiteral("Part \"" V_FOLDER "movie.avi.003\" is missing.\r\nThe parts were not joined."));
    EXPECT_EQ(LeftOverPartText(V_FOLDER "movie.avi.002", 1),
              QStringLiteral("Part \"" V_FOLDER "movie.avi.002\" is left from an earlier split: the set has 1 part.\r\n"
                             "The parts were not joined."));
    EXPECT_EQ(check({"MOVIE.AVI.001", "movie.avi.001", "movie.avi.002"}), OutOfSequenceText(V_FOLDER "movie.avi.001"));
    EXPECT_EQ(check({"movie.avi.000", "movie.avi.001"}), OutOfSequenceText(V_FOLDER "movie.avi.000"));
    EXPECT_EQ(check({"movie.avi.001", "movie.avi.99999999999999999999999"}),
              MissingPartBeforeText(V_FOLDER "movie.avi.002", V_FOLDER "movie.avi.99999999999999999999999"));

    // A name that is no part of the base name cannot stand in for one.
    EXPECT_EQ(check({"movie.avi.001", "movie.avi.x86"}), OutOfSequenceText(V_FOLDER "movie.avi.x86"));
    EXPECT_EQ(check({"movie.avi.001", "MOVIE.AVI.002"}), QStringLiteral("<joins>"));
    // The chosen first part must be the set's part 1 by its name.
    for (const char* chosen : {V_FOLDER "movie.avi.001.bak", V_FOLDER "movie.avi.0012"})
        EXPECT_EQ(CheckJoin({V_FOLDER "movie.avi.001"}, base, output, QString::fromUtf8(chosen)),
                  NotAFirstPartText(QString::fromUtf8(chosen)));
    EXPECT_EQ(CheckJoin({V_FOLDER "movie.avi.001"}, base, output, QStringLiteral(V_FOLDER "movie.avi.001")),
              std::nullopt);
    QStringList many;
    for (int k = 1; k <= 1200; ++k)
        many << base + split::PartSuffix(k);
    EXPECT_EQ(check(many), QStringLiteral("<joins>"));
}

TEST(JoinPlan, RefusesAnOutputThatIsOnePartHoweverItIsSpelled)
{
    TempFolder dir;
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), {10, 10, 10}, QStringLiteral("movie.avi"));
    const QString second = parts[1];
    ASSERT_TRUE(HardLink(second, dir(QStringLiteral("hard"))));
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.Path());
#ifdef _WIN32
    // Names differ in case only in their spelling: the part itself.
    const QStringList spellings{second,
                                dir.Path() + QStringLiteral("\\\\movie.avi.002"),
                                dir.Path() + QStringLiteral("\\.\\movie.avi.002"),
                                QStringLiteral("movie.avi.002"),
                                dir(QStringLiteral("MOVIE.AVI.002")),
                                dir(QStringLiteral("hard"))};
#else
    QFile::link(second, dir(QStringLiteral("link")));
    const QStringList spellings{second,
                                dir.Path() + QStringLiteral("//movie.avi.002"),
                                dir.Path() + QStringLiteral("/./movie.avi.002"),
                                QStringLiteral("movie.avi.002"),
                                dir(QStringLiteral("link")),
                                dir(QStringLiteral("hard"))};
#endif
    // The unsplit file itself, another file, and names that no join takes
    // for a part of this set or for its record may be written.
    QDir(dir.Path()).mkdir(QStringLiteral("sub"));
    const QStringList others{dir(QStringLiteral("movie.avi")),
                             dir(QStringLiteral("out")),
                             dir(QStringLiteral("movie.avi.0004")),
                             dir(QStringLiteral("movie.avi.004.bak")),
                             dir(QStringLiteral("movie.avi.parcelon.bak")),
                             dir(QStringLiteral("sub/movie.avi.004")),
                             dir(QStringLiteral("sub/movie.avi.parcelon")),
                             dir(QStringLiteral("gone/movie.avi.004"))};
    for (const QString& output : spellings)
        EXPECT_EQ(CheckJoin(parts, QStringLiteral("movie.avi"), output), OutputIsAPartText(output))
            << qPrintable(output);
    for (const QString& output : others)
        EXPECT_EQ(CheckJoin(parts, QStringLiteral("movie.avi"), output), std::nullopt) << qPrintable(output);
    QDir::setCurrent(saved);
}

// Nor may the output be the set record, or be named beside the parts as a part
// or as the record, which later joins would take in or read: in any letter
// case (the join takes parts whatever theirs), through any path to the folder.
TEST(JoinPlan, RefusesAnOutputNamedAsAPartOrAsTheRecord)
{
    TempFolder dir;
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), {10, 10, 10});
    const QString record = dir.MakeFile(QStringLiteral("movie.avi.parcelon"), QByteArray("# Parcelon set record 1\n"));
    ASSERT_TRUE(HardLink(record, dir(QStringLiteral("notes.txt"))));
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.Path());
    const QString delimiter(platform::PathDelim);
    const QStringList asRecord{record, dir(QStringLiteral("MOVIE.AVI.Parcelon")),
                               dir.Path() + delimiter + delimiter + QStringLiteral("movie.avi.parcelon"),
                               QStringLiteral("movie.avi.parcelon"), dir(QStringLiteral("notes.txt"))};
    QStringList asPart{dir(QStringLiteral("movie.avi.004")),
                       dir(QStringLiteral("MOVIE.AVI.004")),
                       dir(QStringLiteral("movie.avi.000")),
                       dir(QStringLiteral("movie.avi.1000")),
                       dir.Path() + delimiter + QStringLiteral(".") + delimiter + QStringLiteral("movie.avi.007"),
                       QStringLiteral("movie.avi.004")};
#ifndef _WIN32
    // Another name of the same folder; on Linux "MOVIE.AVI.002" is no part,
    // but a later join would take it for one.
    QFile::link(dir.Path(), dir(QStringLiteral("again")));
    asPart << dir(QStringLiteral("again/movie.avi.004")) << dir(QStringLiteral("MOVIE.AVI.002"));
#endif
    for (const QString& output : asRecord)
        EXPECT_EQ(CheckJoin(parts, QStringLiteral("movie.avi"), output), OutputIsTheRecordText(output))
            << qPrintable(output);
    for (const QString& output : asPart)
        EXPECT_EQ(CheckJoin(parts, QStringLiteral("movie.avi"), output), OutputNamedAsAPartText(output))
            << qPrintable(output);
    QDir::setCurrent(saved);
    EXPECT_EQ(OutputNamedAsAPartText(QStringLiteral(V_FOLDER "f.bin.004")),
              QStringLiteral("The output file \"" V_FOLDER "f.bin.004\" is named as a part of the set: a later join "
                             "would take it for one.\r\nThe parts were not joined."));
}

TEST(JoinPlan, DiscoversTwelveHundredPartsInNumberOrder)
{
    TempFolder dir;
    const QStringList parts =
        WriteParts(dir, QStringLiteral("movie.avi"), std::vector<int64_t>(1200, 1), QStringLiteral("movie.avi"));
    dir.MakeFile(QStringLiteral("movie.avi.md5"), 1);
    dir.MakeFile(QStringLiteral("movie.avi.001.bak"), 1);
    QDir(dir.Path()).mkdir(QStringLiteral("movie.avi.old"));
    QDir(dir.Path()).mkdir(QStringLiteral("movie.avi.004.d"));

    const PartDiscovery found = DiscoverParts(parts[0]);
    EXPECT_EQ(found.BaseName, QStringLiteral("movie.avi"));
    EXPECT_EQ(found.OutputPath, dir(QStringLiteral("movie.avi")));
    EXPECT_EQ(found.WorkList, parts);
    EXPECT_EQ(CheckJoin(found.WorkList, found.BaseName, dir(QStringLiteral("out"))), std::nullopt);

    // A relative first part is found from the current folder, whose own path
    // may hold ".001" without changing the base name.
    const QString saved = QDir::currentPath();
    QDir(dir.Path()).mkdir(QStringLiteral("disc.001"));
    const QStringList inner = WriteParts(dir, QStringLiteral("disc.001/movie.avi"), {1, 1});
    QDir::setCurrent(dir.Path());
    EXPECT_EQ(DiscoverParts(QStringLiteral("movie.avi.001")).WorkList, parts);
    QDir::setCurrent(dir(QStringLiteral("disc.001")));
    const PartDiscovery relative = DiscoverParts(QStringLiteral("movie.avi.001"));
    EXPECT_EQ(relative.BaseName, QStringLiteral("movie.avi"));
    EXPECT_EQ(relative.OutputPath, dir(QStringLiteral("disc.001/movie.avi")));
    EXPECT_EQ(relative.WorkList, inner);
    QDir::setCurrent(saved);
}

// Thousands of parts are looked at two halves at a time: what is found must be
// what one look at a time finds, the earliest fault in work-list order first.
TEST(JoinPlan, ManyPartsAreCheckedInWorkListOrder)
{
    TempFolder dir;
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), std::vector<int64_t>(2400, 1));
    const auto verify = [&] { return VerifyJoin(parts, QStringLiteral("movie.avi"), dir(QStringLiteral("out"))); };
    const JoinVerdict whole = verify();
    EXPECT_EQ(whole.Refusal, std::nullopt);
    EXPECT_EQ(whole.Expected.Sizes, std::vector<int64_t>(2400, 1));

    // Three names of part 1300 (the last two far apart) and two of part 50.
    const auto linkAs = [&](int target, int name) {
        QFile::remove(parts[name - 1]);
        ASSERT_TRUE(HardLink(parts[target - 1], parts[name - 1]));
    };
    linkAs(1300, 2300);
    linkAs(50, 2100);
    linkAs(1300, 2000);
    EXPECT_EQ(verify().Refusal, SamePartTwiceText(parts[1999], parts[1299]));

    // Parts gone in both halves: the earlier one is named.
    QFile::remove(parts[2199]);
    EXPECT_EQ(ErrorText<platform::EFOpenError>(verify),
              platform::CannotOpenFileText(parts[2199], platform::ErrorNotFound));
    QFile::remove(parts[9]);
    EXPECT_EQ(ErrorText<platform::EFOpenError>(verify),
              platform::CannotOpenFileText(parts[9], platform::ErrorNotFound));
}

namespace {

// A set record beside the parts of movie.avi, as a split writes it, with the
// digests of the parts on disk; under another name where one is given.
void WriteRecord(const TempFolder& dir, const std::vector<int64_t>& sizes, bool complete = true,
                 const QString& sourceName = QStringLiteral("movie.avi"), const QString& recordName = {})
{
    split::SetRecord record;
    record.SourceName = sourceName;
    for (const int64_t size : sizes)
        record.SourceSize += size;
    record.Complete = complete;
    record.PartSizes = sizes;
    if (complete) {
        for (size_t k = 1; k <= sizes.size(); ++k) {
            const QString part = dir(QStringLiteral("movie.avi") + split::PartSuffix(int64_t(k)));
            record.PartHashes.push_back(QFile::exists(part) ? XxhOfFile(part) : TinyHash::Xxh128Digest{});
        }
        record.SourceHash = TinyHash::Xxh128Digest{};
    }
    split::WriteSetRecord(recordName.isEmpty() ? split::SetRecordPath(dir.Path(), record.SourceName) : dir(recordName),
                          record);
}

// What the checks say of the parts of movie.avi in the folder.
QString VerdictOf(const TempFolder& dir)
{
    const PartDiscovery found = DiscoverParts(dir(QStringLiteral("movie.avi.001")));
    const JoinVerdict verdict =
        VerifyJoin(found.WorkList, found.BaseName, dir(QStringLiteral("out")), dir(QStringLiteral("movie.avi.001")));
    if (verdict.Refusal)
        return *verdict.Refusal;
    if (verdict.Uneven)
        return UnevenPartQuestion(*verdict.Uneven);
    return QStringLiteral("<joins>");
}

} // namespace

TEST(JoinPlan, VerifiesTheSetAgainstItsRecordOrElseAsksForUnevenParts)
{
    using Sizes = std::vector<int64_t>;
    const auto part = [](const TempFolder& dir, int k) {
        return dir(QStringLiteral("movie.avi") + split::PartSuffix(k));
    };
    const auto record = [](const TempFolder& dir) {
        return split::SetRecordPath(dir.Path(), QStringLiteral("movie.avi"));
    };
    struct Case {
        const char* name;
        Sizes onDisk;
        std::function<void(const TempFolder&)> arrange;
        std::function<QString(const TempFolder&)> verdict;
    };
    const auto joins = [](const TempFolder&) { return QStringLiteral("<joins>"); };
    const Case cases[] = {
        {"record, whole set",
         {1000, 1000, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
         },
         joins},
        // Sizes the record vouches for need no question (an equal-parts split can end so).
        {"record, uneven sizes it gives",
         {700, 676, 0},
         [](auto& d) {
             WriteRecord(d, {700, 676, 0});
         },
         joins},
        {"record of an unfinished split",
         {1000, 1000, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500}, false);
         },
         [&](auto& d) { return UnfinishedSplitText(record(d)); }},
        {"record, the last part missing",
         {1000, 1000},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
         },
         [&](auto& d) { return MissingPartText(part(d, 3)); }},
        {"record, a part inside missing",
         {1000, 1000, 500},
         [&](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
             QFile::remove(part(d, 2));
         },
         [&](auto& d) { return MissingPartBeforeText(part(d, 2), part(d, 3)); }},
        {"record, parts left from an earlier split",
         {1000, 1000, 500, 1000, 700},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
         },
         [&](auto& d) { return LeftOverPartText(part(d, 4), 3); }},
        // Parts above the record's last one are leftovers, whatever gaps lie among them.
        {"record, a stray part after a gap",
         {1000, 1000, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
             d.MakeFile(QStringLiteral("movie.avi.005"), 1000);
         },
         [&](auto& d) { return LeftOverPartText(part(d, 5), 3); }},
        {"record, leftovers with a gap among them",
         {1000, 1000, 500, 1000},
         [](auto& d) {
             WriteRecord(d, {1000, 1000});
             d.MakeFile(QStringLiteral("movie.avi.006"), 1000);
         },
         [&](auto& d) { return LeftOverPartText(part(d, 3), 2); }},
        // Below the record's last part a gap is a gap, and a second name of a
        // part stays out of sequence.
        {"record, a gap before its last part",
         {1000, 1000},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 1000, 1000});
             d.MakeFile(QStringLiteral("movie.avi.004"), 1000);
         },
         [&](auto& d) { return MissingPartBeforeText(part(d, 3), part(d, 4)); }},
#ifndef _WIN32 // names that differ in case alone are two files only here
        {"record, a second name of its last part",
         {1000, 1000, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
             d.MakeFile(QStringLiteral("MOVIE.AVI.003"), 500);
         },
         [&](auto& d) { return OutOfSequenceText(part(d, 3)); }},
#endif
        {"no record, a stray part after a gap",
         {1000, 1000, 500},
         [](auto& d) { d.MakeFile(QStringLiteral("movie.avi.005"), 1000); },
         [&](auto& d) { return MissingPartBeforeText(part(d, 4), part(d, 5)); }},
        // An empty file split in volumes has no parts at all.
        {"record of no parts, a stray part",
         {10},
         [](auto& d) { WriteRecord(d, {}); },
         [&](auto& d) { return LeftOverPartText(part(d, 1), 0); }},
        {"record, a part cut short",
         {1000, 400, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
         },
         [&](auto& d) { return PartSizeText(part(d, 2), 400, 1000); }},
        {"record, the last part grown",
         {1000, 1000, 501},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500});
         },
         [&](auto& d) { return PartSizeText(part(d, 3), 501, 500); }},
        {"damaged record",
         {1000, 1000, 500},
         [&](auto& d) {
             d.MakeFile(QStringLiteral("movie.avi.parcelon"), QByteArray("# Parcelon set record 1\n# parts 3"));
         },
         [&](auto& d) { return DamagedRecordText(record(d), QStringLiteral("its last line is cut off")); }},
        // Whatever stands at the record's name is read as one or refuses:
        // passing over it would join the parts unchecked.
        {"a file that is not a record",
         {1000, 1000, 1},
         [&](auto& d) { d.MakeFile(QStringLiteral("movie.avi.parcelon"), QByteArray("my notes")); },
         [&](auto& d) {
             return NotARecordText(record(d), QStringLiteral("it does not begin with \"# Parcelon set record\""));
         }},
        {"another file's record of the same sizes",
         {1000, 1000, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500}, true, QStringLiteral("other.avi"), QStringLiteral("movie.avi.parcelon"));
         },
         [&](auto& d) { return OtherSourceRecordText(record(d), QStringLiteral("other.avi")); }},
#ifndef _WIN32 // names that differ only in case are one name on Windows
        // The record is found as the parts are, whatever the case of its name.
        {"a record named in other letters",
         {1000, 400, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500}, true, QStringLiteral("Movie.AVI"), QStringLiteral("MOVIE.avi.parcelon"));
         },
         [&](auto& d) { return PartSizeText(part(d, 2), 400, 1000); }},
        {"two records that differ in case",
         {1000, 1000, 500},
         [](auto& d) {
             WriteRecord(d, {1000, 1000, 500}, true, QStringLiteral("movie.avi"), QStringLiteral("MOVIE.avi.parcelon"));
             WriteRecord(d, {1000, 1000, 500}, true, QStringLiteral("movie.avi"), QStringLiteral("Movie.avi.parcelon"));
         },
         [&](auto& d) {
             return TwoRecordsText(d(QStringLiteral("MOVIE.avi.parcelon")), d(QStringLiteral("Movie.avi.parcelon")));
         }},
#endif
        {"no record, a part cut short",
         {1000000, 400000, 1000000, 5},
         {},
         [&](auto& d) {
             return UnevenPartQuestion({part(d, 2), 400000, 1000000});
         }},
        {"no record, a longer last part", {1000, 1000, 1740}, {}, joins},
        {"one part", {5}, {}, joins},
        {"a hard link of one part named as another",
         {1000, 1000},
         [&](auto& d) { ASSERT_TRUE(HardLink(part(d, 2), part(d, 3))); },
         [&](auto& d) { return SamePartTwiceText(part(d, 3), part(d, 2)); }},
#ifndef _WIN32 // symbolic links need a privilege on Windows
        {"a soft link of one part named as another",
         {1000, 1000, 1000},
         [&](auto& d) {
             QFile::remove(part(d, 2));
             QFile::link(QStringLiteral("movie.avi.003"), part(d, 2));
         },
         [&](auto& d) { return SamePartTwiceText(part(d, 3), part(d, 2)); }},
        {"a soft link to a file of its own",
         {1000, 1000},
         [&](auto& d) { QFile::link(d.MakeFile(QStringLiteral("elsewhere"), 1000), part(d, 3)); },
         joins},
#endif
    };
    for (const Case& c : cases) {
        TempFolder dir;
        WriteParts(dir, QStringLiteral("movie.avi"), c.onDisk);
        if (c.arrange)
            c.arrange(dir);
        EXPECT_EQ(VerdictOf(dir), c.verdict(dir)) << c.name;
    }

    // The run is told what the checks saw, and the record's MD5s when it has them.
    TempFolder dir;
    WriteParts(dir, QStringLiteral("movie.avi"), {1000, 1000, 500});
    split::SetRecord withDigests;
    withDigests.SourceName = QStringLiteral("movie.avi");
    withDigests.SourceSize = 2500;
    withDigests.Complete = true;
    withDigests.PartSizes = {1000, 1000, 500};
    withDigests.PartHashes = {{1}, {2}, {3}};
    withDigests.SourceHash = TinyHash::Xxh128Digest{4};
    withDigests.PartMd5s = {QByteArray(32, 'a'), QByteArray(32, 'b'), QByteArray(32, 'c')};
    withDigests.SourceMd5 = QByteArray(32, 'd');
    split::WriteSetRecord(record(dir), withDigests);
    const PartDiscovery found = DiscoverParts(dir(QStringLiteral("movie.avi.001")));
    const JoinVerdict verdict = VerifyJoin(found.WorkList, found.BaseName, dir(QStringLiteral("out")));
    EXPECT_EQ(verdict.Expected.Sizes, withDigests.PartSizes);
    EXPECT_EQ(verdict.Expected.Hashes, withDigests.PartHashes);
    EXPECT_EQ(verdict.Expected.OutputHash, withDigests.SourceHash);
    EXPECT_EQ(verdict.Expected.Md5s, withDigests.PartMd5s);
    EXPECT_EQ(verdict.Expected.OutputMd5, withDigests.SourceMd5);
    EXPECT_FALSE(verdict.Unproven);
    EXPECT_EQ(verdict.Expected.RecordPath, record(dir));
    // A part gone since the listing was read cannot be checked: the platform's error, nothing written.
    QFile::remove(found.WorkList[1]);
    EXPECT_EQ(ErrorText<platform::EFOpenError>(
                  [&] { VerifyJoin(found.WorkList, found.BaseName, dir(QStringLiteral("out"))); }),
              platform::CannotOpenFileText(found.WorkList[1], platform::ErrorNotFound));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out"))));
    // The names are judged first, though the disk is asked meanwhile: a part
    // numbered above the record's last one is the answer, not the part that
    // went missing.
    QStringList withGap = found.WorkList;
    withGap << dir(QStringLiteral("movie.avi.005"));
    EXPECT_EQ(VerifyJoin(withGap, found.BaseName, dir(QStringLiteral("out"))).Refusal,
              LeftOverPartText(dir(QStringLiteral("movie.avi.005")), 3));

    // Parts of a name too long to have a set record beside it (another
    // program's) go by the rules without one.
    TempFolder longDir;
    const QString longName(249, u'p');
    WriteParts(longDir, longName, {1000, 1000, 10});
    const PartDiscovery longFound = DiscoverParts(longDir(longName + QStringLiteral(".001")));
    EXPECT_EQ(longFound.WorkList.size(), 3);
    EXPECT_FALSE(VerifyJoin(longFound.WorkList, longFound.BaseName, longDir(QStringLiteral("out"))).Refusal);
}
