// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/PartListing.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace join;

TEST(PartListing, PatternMatching)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        // The join's pattern: the base name itself, or it followed by "." and anything.
        {"movie.avi", "movie.avi.*", true},
        {"movie.avi.001", "movie.avi.*", true},
        {"MOVIE.AVI.002", "movie.avi.*", true},
        {"movie.avi.001.bak", "movie.avi.*", true},
        {"movie.avi.", "movie.avi.*", true},
        {"movie.avi2", "movie.avi.*", false},
        {"movie.avix", "movie.avi.*", false},
        {"movie.av", "movie.avi.*", false},
        {"xmovie.avi.001", "movie.avi.*", false},
        // An empty base name: only names that begin with ".".
        {".hidden", ".*", true},
        {"hidden", ".*", false},
        // The start-up mask: the last extension begins with "0".
        {"a.001", "*.0*", true},
        {"A.0X", "*.0*", true},
        {"a.0", "*.0*", true},
        {"a.001.bak", "*.0*", false},
        {"a.0b.c", "*.0*", false},
        {"a.1", "*.0*", false},
        {"a0", "*.0*", false},
        // Everything, with or without a dot.
        {"a", "*.*", true},
        {"a.b.c", "*.*", true},
        {"a.b.txt", "*.txt", true},
        {"a.txt.b", "*.txt", false},
        {"a.001", "?.001", true},
        {"ab.001", "?.001", false},
        // Names may hold "*" and "?" themselves; in the pattern they stay wildcards.
        {"*.0Z", "*", true},
        {"*x.001", "*.0*", true},
        {"a*b.001", "a*.001", true},
        {"?", "*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.matches)
            << c.name << " against " << c.pattern;
}

TEST(PartListing, OrderIgnoresCaseComparesDigitsAsCharactersAndPutsPrefixesFirst)
{
    const QStringList expected{"[movie.avi.old]", "movie.avi",      "movie.avi.001",  "MOVIE.AVI.002",
                               "movie.avi.099",   "movie.avi.100",  "movie.avi.1000", "movie.avi.1009",
                               "movie.avi.101",   "movie.avi.1010", "Movie.avi.md5",  "movie.avi2"};
    QStringList shuffled = expected;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::sort(shuffled.begin(), shuffled.end(), ListingLess);
    EXPECT_EQ(shuffled, expected);

    // Names that differ only in case keep one fixed order.
    EXPECT_TRUE(ListingLess(QStringLiteral("A.001"), QStringLiteral("a.001")));
    EXPECT_FALSE(ListingLess(QStringLiteral("a.001"), QStringLiteral("A.001")));
}

// The listing is sorted by keys made once per name; they must give exactly
// the order of the case-insensitive comparison, letters that fold, pairs of
// surrogates and all.
TEST(PartListing, ReadListingSortsAsListingLess)
{
    TempFolder dir;
    const QStringList names{"b.001",          "B.002",          "a.001",      "A.001",          "\u00c4.001",
                            "\u00e4.001",     "\u00df.001",     "SS.001",     "\u0130.001",     "i.001",
                            "\u03a3.001",     "\u03c3.001",     "\u03c2.001", "\U00010400.001", "\U00010428.001",
                            "\U0001e900.001", "\U0001e922.001", "\uff21.001", "\uff41.001",     "z",
                            "_.001",          "~.001",          "0.001",      "9.001"};
    for (const QString& name : names)
        dir.MakeFile(name, 1);
    // Names that differ only in case are one file where names are compared so.
    QStringList expected = QDir(dir.Path()).entryList(QDir::Files);
    ASSERT_GE(expected.size(), 20);
    std::sort(expected.begin(), expected.end(), ListingLess);
    EXPECT_EQ(ReadListing(dir.Path(), QStringLiteral("*")), expected);
}

TEST(PartListing, ListsEveryKindOfEntryThatMatches)
{
    TempFolder dir;
    for (const char* name : {"movie.avi", "movie.avi.001", "MOVIE.AVI.002", ".movie.avi.003", "movie.avi.md5",
                             "movie.avi.001.bak", "movie.avi2", "other.001"})
        dir.MakeFile(QString::fromUtf8(name), 3);
    QFile::setPermissions(dir(QStringLiteral("MOVIE.AVI.002")), QFile::ReadOwner);
    QDir(dir.Path()).mkdir(QStringLiteral("movie.avi.old"));
    QFile::link(dir(QStringLiteral("nowhere")), dir(QStringLiteral("movie.avi.lnk")));

    EXPECT_EQ(ReadListing(dir.Path(), QStringLiteral("movie.avi.*")),
              (QStringList{"[movie.avi.old]", "movie.avi", "movie.avi.001", "movie.avi.001.bak", "MOVIE.AVI.002",
                           "movie.avi.lnk", "movie.avi.md5"}));
    // The pattern may carry its folder; a dot file counts like any other.
    EXPECT_EQ(ReadListing(QStringLiteral("/"), dir(QStringLiteral(".movie.avi.*"))), QStringList{".movie.avi.003"});
    // Several patterns, separated by ";".
    EXPECT_EQ(ReadListing(dir.Path(), QStringLiteral("other.*;movie.avi2")), (QStringList{"movie.avi2", "other.001"}));
    EXPECT_TRUE(ReadListing(dir(QStringLiteral("missing")), QStringLiteral("*.*")).isEmpty());
}

// A mask made from a path is one pattern: a ";" in the folder's or the file's
// name is a character of it. Masks of patterns keep ";" as their separator.
TEST(PartListing, AMaskMadeFromAPathKeepsItsSemicolons)
{
    TempFolder dir;
    for (const char* folder : {"a;b", "a"})
        QDir(dir.Path()).mkdir(QString::fromUtf8(folder));
    for (const char* name : {"a;b/x;y.001", "a;b/X;Y.002", "a;b/y.001", "a;b/x", "a;b/x;y2.001", "a/b"})
        dir.MakeFile(QString::fromUtf8(name), 3);
    const QString folder = platform::IncludeTrailingPathDelimiter(dir(QStringLiteral("a;b")));
    const QString mask = folder + QStringLiteral("x;y.*");
    EXPECT_EQ(ReadListing(dir.Path(), mask, MaskKind::OnePattern), (QStringList{"x;y.001", "X;Y.002"}));
    EXPECT_EQ(ReadListing(dir(QStringLiteral("a;b")), QStringLiteral("x;y.*"), MaskKind::OnePattern),
              (QStringList{"x;y.001", "X;Y.002"}));

    const QString saved = QDir::currentPath();
    PartListing list;
    list.Show(folder, mask, MaskKind::OnePattern);
    EXPECT_EQ(list.Items(), (QStringList{"x;y.001", "X;Y.002"}));
    // A mask set as such goes back to the control's habit.
    list.SetMask(QStringLiteral("x.*;y.*"));
    EXPECT_EQ(list.Items(), (QStringList{"x", "y.001"}));
    QDir::setCurrent(saved);
}

// The process's current folder with the system's delimiters, as the listing reports it.
QString CurrentPath() { return QDir::toNativeSeparators(QDir::currentPath()); }

class ListBoxTest : public ::testing::Test {
protected:
    ~ListBoxTest() override { QDir::setCurrent(saved_); }
    TempFolder dir;

private:
    QString saved_ = QDir::currentPath();
};

TEST_F(ListBoxTest, FillsLazilyAndEveryReadingEntersItsFolder)
{
    const QString startFolder = CurrentPath();
    PartListing list;
    EXPECT_EQ(list.Directory(), startFolder);
    EXPECT_EQ(list.Mask(), QStringLiteral("*.*"));

    dir.MakeFile(QStringLiteral("a.001"), 1);
    QDir(dir.Path()).mkdir(QStringLiteral("sub"));
    // Before the first use, changes read nothing, and the folder is entered only to resolve it.
    list.SetMask(QStringLiteral("*.0*"));
    list.Update();
    list.ApplyFilePath(dir.Path() + QStringLiteral("/sub/"));
    EXPECT_EQ(list.Directory(), dir(QStringLiteral("sub")));
    QDir::setCurrent(QStringLiteral("/"));

    // The first use reads the folder and mask current then, and enters the folder.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(CurrentPath(), dir(QStringLiteral("sub")));
    list.ApplyFilePath(dir.Path() + u'/');
    EXPECT_EQ(list.Items(), QStringList{"a.001"});

    // From then on every change and every Update reads the folder at once.
    dir.MakeFile(QStringLiteral("a.002"), 1);
    EXPECT_EQ(list.Count(), 1);
    QDir::setCurrent(QStringLiteral("/"));
    list.Update();
    EXPECT_EQ(list.Items(), (QStringList{"a.001", "a.002"}));
    EXPECT_EQ(list.Item(1), QStringLiteral("a.002"));
    EXPECT_EQ(CurrentPath(), dir.Path());
    list.SetMask(QStringLiteral("*.002"));
    EXPECT_EQ(list.Items(), QStringList{"a.002"});
}

TEST_F(ListBoxTest, AFolderThatCannotBeEnteredChangesNothing)
{
    PartListing list;
    list.ApplyFilePath(dir.Path() + u'/');
    list.SetMask(QStringLiteral("*.*"));
    dir.MakeFile(QStringLiteral("kept.001"), 1);
    EXPECT_EQ(list.Items(), QStringList{"kept.001"});

    const QString missing = dir.Path() + QStringLiteral("/missing/");
    try {
        list.ApplyFilePath(missing);
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open folder \"%1\". %2")
                                   .arg(missing, platform::SysErrorMessage(platform::ErrorNotFound)));
    }
    EXPECT_EQ(list.Directory(), dir.Path());
    EXPECT_EQ(list.Items(), QStringList{"kept.001"});

#ifndef _WIN32 // Windows keeps a current folder from being removed
    // A listing folder removed meanwhile lists nothing.
    QDir(dir.Path()).removeRecursively();
    list.Update();
    EXPECT_EQ(list.Count(), 0);
#endif
}
