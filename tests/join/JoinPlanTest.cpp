#include "join/JoinPlan.h"
#include "PartFiles.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace join;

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
        {"/v/x.001.001", "x", "/v/x", "/v/_joinedx"},
        // The first ".001" anywhere in the path, folders included.
        {"/a.001/clip.mp4.001", "a", "/a.001/a", "/a.001/_joineda"},
        // Without ".001" the output is the folder alone.
        {"/v/movie.avi.003", "", "/v/", "/v/_joined"},
    };
    for (const Case& c : cases) {
        const QString firstPart = QString::fromUtf8(c.firstPart);
        EXPECT_EQ(BaseNameOf(firstPart), QString::fromUtf8(c.baseName)) << c.firstPart;
        EXPECT_EQ(OutputNameFor(firstPart), QString::fromUtf8(c.output)) << c.firstPart;
        EXPECT_EQ(JoinedName(OutputNameFor(firstPart)), QString::fromUtf8(c.joined)) << c.firstPart;
        EXPECT_EQ(PartMask(firstPart), QString::fromUtf8(c.output) + QStringLiteral(".*")) << c.firstPart;
    }
    // A relative path's folder is the current one; the name is read as given.
    const QString here = platform::IncludeTrailingPathDelimiter(QDir::currentPath());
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
    // The moved name is proposed whether or not it exists.
    dir.MakeFile(QStringLiteral("movie_joined.avi"), 1);
    EXPECT_EQ(proposal(), std::make_pair(dir(QStringLiteral("movie_joined.avi")), true));
}

TEST(JoinPlan, WorkListTakesIntegerEndingsInNumberOrder)
{
    const QStringList listing{"[movie.avi.old]", "movie.avi",      "movie.avi. 12", "movie.avi.$1F",
                              "movie.avi.001",   "movie.avi.001.bak", "MOVIE.AVI.002", "movie.avi.099",
                              "movie.avi.1000",  "movie.avi.101",  "movie.avi.md5", "movie.avi.x86"};
    EXPECT_EQ(BuildWorkList(listing, QStringLiteral("Movie.AVI"), QStringLiteral("/v/")),
              (QStringList{"/v/movie.avi. 12", "/v/movie.avi.$1F", "/v/movie.avi.001", "/v/MOVIE.AVI.002",
                           "/v/movie.avi.099", "/v/movie.avi.101", "/v/movie.avi.x86", "/v/movie.avi.1000"}));

    // An unsplit file whose own name ends in digits is still left out.
    EXPECT_EQ(BuildWorkList({"data.123", "data.123.001", "data.123.123"}, QStringLiteral("data.123"), QStringLiteral("d/")),
              (QStringList{"d/data.123.001", "d/data.123.123"}));
    // Names shorter than three characters are read whole.
    EXPECT_EQ(BuildWorkList({"7", "ab"}, {}, {}), QStringList{"7"});
}

// "*", "?" and ";" are allowed in names, and the listing's mask reads them as
// wildcards and separators: the parts of other files must not slip in.
TEST(JoinPlan, ABaseNameWithWildcardsTakesOnlyItsOwnParts)
{
    TempFolder dir;
    for (const char* name : {"a*b.001", "a*b.002", "aXb.001", "aXb.002", "aXb.003", "a?b.001", "x;y.001", "y.001",
                             "y.002", "x"})
        dir.MakeFile(QString::fromUtf8(name), 10);
    const struct {
        const char* firstPart;
        QStringList parts;
    } cases[] = {
        {"a*b.001", {"a*b.001", "a*b.002"}},
        {"a?b.001", {"a?b.001"}},
        // The mask falls apart at ";": nothing of its own is listed, and
        // nothing is joined rather than the parts of "y".
        {"x;y.001", {}},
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
}

TEST(JoinPlan, RefusesMissingRepeatedAndStrayPartNumbers)
{
    const QString base = QStringLiteral("movie.avi");
    const QString output = QStringLiteral("/nowhere/movie.avi");
    const auto check = [&](const QStringList& names) {
        QStringList workList;
        for (const QString& name : names)
            workList << QStringLiteral("/v/") + name;
        return CheckJoin(workList, base, output).value_or(QStringLiteral("<joins>"));
    };
    EXPECT_EQ(check({}), QStringLiteral("File Not Found..!"));
    EXPECT_EQ(check({"movie.avi.001", "movie.avi.002", "movie.avi.004"}), MissingPartText("/v/movie.avi.003"));
    EXPECT_EQ(check({"movie.avi.002", "movie.avi.003"}), MissingPartText("/v/movie.avi.001"));
    EXPECT_EQ(MissingPartText("/v/movie.avi.003"),
              QStringLiteral("Part \"/v/movie.avi.003\" is missing.\r\nThe parts were not joined."));
    EXPECT_EQ(check({"MOVIE.AVI.001", "movie.avi.001", "movie.avi.002"}), OutOfSequenceText("/v/movie.avi.001"));
    EXPECT_EQ(check({"movie.avi.000", "movie.avi.001"}), OutOfSequenceText("/v/movie.avi.000"));
    EXPECT_EQ(check({"movie.avi.001", "movie.avi.99999999999999999999999"}),
              MissingPartText("/v/movie.avi.002"));

    // Only base name, ".", digits are counted: the rest joins as listed.
    EXPECT_EQ(check({"movie.avi.x86"}), QStringLiteral("<joins>"));
    EXPECT_EQ(check({"movie.avi.001", "MOVIE.AVI.002", "movie.avi.x86", "movie.avi.002.123"}), QStringLiteral("<joins>"));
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
    QFile::link(second, dir(QStringLiteral("link")));
    ASSERT_EQ(::link(QFile::encodeName(second).constData(), QFile::encodeName(dir(QStringLiteral("hard"))).constData()), 0);
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.Path());

    for (const QString& output : {second, dir.Path() + QStringLiteral("//movie.avi.002"),
                                  dir.Path() + QStringLiteral("/./movie.avi.002"), QStringLiteral("movie.avi.002"),
                                  dir(QStringLiteral("link")), dir(QStringLiteral("hard"))})
        EXPECT_EQ(CheckJoin(parts, QStringLiteral("movie.avi"), output), OutputIsAPartText(output)) << qPrintable(output);
    // Another file, a name that differs in case, or the unsplit file itself may be written.
    for (const QString& output : {dir(QStringLiteral("MOVIE.AVI.002")), dir(QStringLiteral("movie.avi")),
                                  dir(QStringLiteral("out"))})
        EXPECT_EQ(CheckJoin(parts, QStringLiteral("movie.avi"), output), std::nullopt) << qPrintable(output);
    QDir::setCurrent(saved);
}

TEST(JoinPlan, DiscoversTwelveHundredPartsInNumberOrder)
{
    TempFolder dir;
    const QStringList parts = WriteParts(dir, QStringLiteral("movie.avi"), std::vector<int64_t>(1200, 1),
                                         QStringLiteral("movie.avi"));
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
