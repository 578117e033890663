// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/SetRecord.h"
#include "platform/Exceptions.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace split;

namespace {

// A record as a split writes it: digests of every part once it is complete.
SetRecord Sample(bool complete, bool digests)
{
    // Sample fills every field that ExpectSame compares, so a round trip that drops or garbles any
    // of them fails. The sizes 1000 + 1000 + 500 add up to SourceSize 2500, which the parser
    // checks.
    SetRecord record;
    record.SourceName = QStringLiteral("movie.avi");
    record.SourceSize = 2500;
    record.Complete = complete;
    record.PartSizes = {1000, 1000, 500};
    // An incomplete record carries no xxh128 digests. Sample(false, false) is therefore the record
    // of a split still being written, and the damage cases rely on it as a valid record.
    if (complete) {
        record.PartHashes = {{0x11}, {0x22}, {0x33}};
        record.SourceHash = TinyHash::Xxh128Digest{0x44};
    }
    if (digests) {
        // Each MD5 field is 32 characters, the width of an MD5 in hex. The letters 'a' to 'd' let
        // the escaping test pick out the first part's line by its run of 'a's.
        record.PartMd5s = {QByteArray(32, 'a'), QByteArray(32, 'b'), QByteArray(32, 'c')};
        record.SourceMd5 = QByteArray(32, 'd');
    }
    return record;
}

// ExpectSame compares field by field, so a failure names the field that the write and read did not
// keep.
void ExpectSame(const SetRecord& a, const SetRecord& b)
{
    EXPECT_EQ(a.SourceName, b.SourceName);
    EXPECT_EQ(a.SourceSize, b.SourceSize);
    EXPECT_EQ(a.Complete, b.Complete);
    EXPECT_EQ(a.PartSizes, b.PartSizes);
    EXPECT_EQ(a.PartHashes, b.PartHashes);
    EXPECT_EQ(a.SourceHash, b.SourceHash);
    EXPECT_EQ(a.PartMd5s, b.PartMd5s);
    EXPECT_EQ(a.SourceMd5, b.SourceMd5);
}

// The text with its last line, the record's own digest, made again: an edit
// that the parser must judge by the facts themselves.
QByteArray Sealed(QByteArray text)
{
    // This drops the last line and keeps the newline before it. For "a\nb\n" (size 4),
    // lastIndexOf('\n', 2) is 1 and chop(2) leaves "a\n". The text must end in a newline. If it
    // has no earlier newline, lastIndexOf gives -1 and everything is chopped.
    text.chop(text.size() - text.lastIndexOf('\n', text.size() - 2) - 1);
    // The new digest covers every byte before its own line. An edit that is sealed again therefore
    // passes the digest check and must be caught by the content rules.
    return text + "# record xxh128 " + TinyHash::DigestHex(TinyHash::Xxh128Of(text.constData(), text.size())) + '\n';
}

} // namespace

TEST(SetRecord, RoundTripsThroughTheFolder)
{
    TempFolder dir;
    // The record's name is the source's name with ".parcelon" added, inside the given folder.
    const QString path = SetRecordPath(dir.Path(), QStringLiteral("movie.avi"));
    EXPECT_EQ(path, dir(QStringLiteral("movie.avi.parcelon")));
    // A missing record reads as None, not as an error, so a folder that never held a split can be
    // probed.
    EXPECT_EQ(ReadSetRecord(path).Kind, RecordFileKind::None);
    // All four mixes of complete and digests are written over the same path. Each write replaces
    // the one before.
    for (const bool complete : {false, true})
        for (const bool digests : {false, true}) {
            WriteSetRecord(path, Sample(complete, digests));
            const ReadRecord read = ReadSetRecord(path);
            ASSERT_EQ(read.Kind, RecordFileKind::Record);
            ExpectSame(read.Record, Sample(complete, digests));
        }
    // Nothing but the record is left in the folder: the temporary file was renamed.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("movie.avi.parcelon")});
}

TEST(SetRecord, NamesAreEscapedAsMd5sumEscapesThem)
{
    SetRecord record = Sample(true, true);
    record.SourceName = QStringLiteral("a\\b\nc");
    const QByteArray text = FormatSetRecord(record);
    // In the C++ literals "\\\\" is two backslashes and "\\n" is a backslash and an n. The
    // backslash is doubled and the newline written as \n on the same line.
    EXPECT_TRUE(text.contains("# source a\\\\b\\nc\n"));
    // The leading backslash marks a digest line whose name holds escapes, the way md5sum writes
    // it. The part's name ends in .001.
    EXPECT_TRUE(text.contains("\\" + QByteArray(32, 'a') + "  a\\\\b\\nc.001\n"));
    const ReadRecord read = ParseSetRecord(text);
    ASSERT_EQ(read.Kind, RecordFileKind::Record);
    EXPECT_EQ(read.Record.SourceName, record.SourceName);
}

TEST(SetRecord, Md5sumChecksTheDigestLinesAndPassesOverTheFacts)
{
#ifdef _WIN32
    GTEST_SKIP() << "no md5sum on Windows";
#else
    TempFolder dir;
    dir.MakeFile(QStringLiteral("f.bin.001"), QByteArray("abc"));
    dir.MakeFile(QStringLiteral("f.bin"), QByteArray("abc"));
    SetRecord record;
    record.SourceName = QStringLiteral("f.bin");
    record.SourceSize = 3;
    record.Complete = true;
    record.PartSizes = {3};
    record.PartHashes = {TinyHash::Xxh128Of("abc", 3)};
    record.SourceHash = TinyHash::Xxh128Of("abc", 3);
    // Both files hold "abc", so the part and the whole source share one MD5.
    record.PartMd5s = {"900150983cd24fb0d6963f7d28e17f72"};
    record.SourceMd5 = "900150983cd24fb0d6963f7d28e17f72";
    WriteSetRecord(SetRecordPath(dir.Path(), record.SourceName), record);

    QProcess md5sum;
    md5sum.setWorkingDirectory(dir.Path());
    // With --strict, md5sum exits non-zero on a line it cannot read as a digest line. Exit code 0
    // therefore shows that the record's "#" lines are passed over.
    md5sum.start(QStringLiteral("md5sum"),
                 {QStringLiteral("--strict"), QStringLiteral("-c"), QStringLiteral("f.bin.parcelon")});
    ASSERT_TRUE(md5sum.waitForFinished());
    EXPECT_EQ(md5sum.exitCode(), 0) << md5sum.readAllStandardError().toStdString();
    // The order of the output shows that part lines come before the whole file's line.
    EXPECT_EQ(md5sum.readAllStandardOutput(), QByteArray("f.bin.001: OK\nf.bin: OK\n"));
#endif
}

TEST(SetRecord, TellsDamagedAndForeignFilesApart)
{
    const QByteArray good = FormatSetRecord(Sample(true, false));
    const QByteArray withMd5s = FormatSetRecord(Sample(true, true));
    const QByteArray writing = FormatSetRecord(Sample(false, false));
    // replaced edits the text and then seals it again, so only the record's content rules can
    // reject it. The "digest edited by hand" and "own digest missing" cases are built without
    // sealing, so the record digest itself fails.
    const auto replaced = [](QByteArray text, const char* from, const char* to) {
        return Sealed(text.replace(from, to));
    };
    struct Case {
        const char* what;
        QByteArray text;
        RecordFileKind kind;
    };
    // Text that does not begin exactly with the header line is Foreign, even if the header follows
    // a byte-order mark or a blank line. Text that begins like a record but breaks its rules is
    // Damaged, and an empty file counts as Damaged. 9223372036854775808 is 2^63, one past the
    // largest int64_t. The "# part 3 501" edit makes the parts total 2501, not 2500. In "a bad MD5
    // line", the trailing "#\n" is the last line that Sealed drops.
    const Case cases[] = {
        {"a user's own file", "movie notes\n", RecordFileKind::Foreign},
        {"a byte-order mark before the first line", "\xef\xbb\xbf" + good, RecordFileKind::Foreign},
        {"a blank line before the first line", "\n" + good, RecordFileKind::Foreign},
        {"empty: cut off while written", "", RecordFileKind::Damaged},
        {"cut off mid-line", good.chopped(3), RecordFileKind::Damaged},
        {"a newer format", replaced(good, "record 2", "record 4"), RecordFileKind::Damaged},
        {"a digest edited by hand", QByteArray(good).replace("# whole xxh128 44", "# whole xxh128 45"),
         RecordFileKind::Damaged},
        {"its own digest missing", good.first(good.lastIndexOf("# record")), RecordFileKind::Damaged},
        {"sizes that do not add up", replaced(good, "# part 3 500", "# part 3 501"), RecordFileKind::Damaged},
        {"a count that disagrees", replaced(good, "# parts 3", "# parts 4"), RecordFileKind::Damaged},
        {"parts out of order", replaced(good, "# part 2 ", "# part 7 "), RecordFileKind::Damaged},
        {"an unknown state", replaced(good, "complete", "done"), RecordFileKind::Damaged},
        {"a size beyond 63 bits", replaced(good, "# size 2500", "# size 9223372036854775808"), RecordFileKind::Damaged},
        {"a part line of four fields", replaced(good, "# part 3 500 xxh128", "# part 3  500 xxh128"),
         RecordFileKind::Damaged},
        {"a part without its digest", replaced(good, "# part 2 1000 xxh128 22", "# part 2 1000 #"),
         RecordFileKind::Damaged},
        {"complete, without the whole file's digest", replaced(good, "# whole", "# hole"), RecordFileKind::Damaged},
        {"a bad MD5 line", Sealed(good.first(good.lastIndexOf("# record")) + "xyz  movie.avi.001\n#\n"),
         RecordFileKind::Damaged},
        {"an MD5 line run into its name", replaced(withMd5s, "cc  movie", "cc"), RecordFileKind::Damaged},
        {"a blank line", Sealed(QByteArray(good).insert(good.indexOf('\n') + 1, "\n")), RecordFileKind::Damaged},
        {"a note line", Sealed(QByteArray(good).insert(good.indexOf('\n') + 1, "# written by hand\n")),
         RecordFileKind::Record},
        {"still writing, no digests yet", writing, RecordFileKind::Record},
        // Records of the first format have no digests of their own.
        {"the first format",
         "# Parcelon set record 1\n# source movie.avi\n# size 3\n# state complete\n# parts 1\n"
         "# part 1 3\n",
         RecordFileKind::Record},
        {"the first format with a digest on a part line",
         "# Parcelon set record 1\n# source movie.avi\n# size 3\n# state complete\n# parts 1\n# part 1 3 xxh128 "
             + QByteArray(32, '0') + "\n",
         RecordFileKind::Damaged},
    };
    // Problem carries a reason exactly when the kind is not Record.
    for (const Case& c : cases) {
        const ReadRecord read = ParseSetRecord(c.text);
        EXPECT_EQ(read.Kind, c.kind) << c.what;
        EXPECT_EQ(read.Problem.isEmpty(), c.kind == RecordFileKind::Record) << c.what;
    }
    // A mismatch of the record's own digest has a fixed message of its own.
    EXPECT_EQ(ParseSetRecord(QByteArray(good).replace("# whole xxh128 44", "# whole xxh128 45")).Problem,
              QStringLiteral("it was changed after the split wrote it"));
}

// Memory and time stay bounded by the text, whatever it holds: a record of a
// quarter of a gigabyte of blank lines is refused at its first one.
TEST(SetRecord, ADamagedRecordCostsNoMoreThanItsText)
{
    // The header is of the first format, which has no record digest, so the blank line alone must
    // cause the refusal. 64 << 20 is 67,108,864 newlines.
    QByteArray text = "# Parcelon set record 1\n";
    text += QByteArray(64 << 20, '\n');
    EXPECT_EQ(ParseSetRecord(text).Kind, RecordFileKind::Damaged);
}

// What stands at the record's name may be no file of bytes at all: it is
// looked at without being opened, and a link counts only as a file of its folder.
TEST(SetRecord, OnlyARegularFileOfItsFolderIsRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "pipes and symbolic links among files are Linux's";
#else
    TempFolder dir;
    const QString path = dir(QStringLiteral("movie.avi.parcelon"));
    // elsewhere/ holds a valid record, so the link to it is refused for where it leads, not for
    // what it holds.
    QDir().mkpath(dir(QStringLiteral("elsewhere")));
    const QString outside =
        dir.MakeFile(QStringLiteral("elsewhere/movie.avi.parcelon"), FormatSetRecord(Sample(true, false)));
    // kept.parcelon is a valid record in the same folder, the one link target that reads as
    // Record.
    const QString beside = dir.MakeFile(QStringLiteral("kept.parcelon"), FormatSetRecord(Sample(true, false)));
    struct Case {
        const char* what;
        std::function<void()> make;
        RecordFileKind kind;
    };
    const Case cases[] = {
        {"a folder", [&] { QDir().mkdir(path); }, RecordFileKind::Foreign},
        {"a pipe", [&] { ::mkfifo(QFile::encodeName(path).constData(), 0600); }, RecordFileKind::Foreign},
        {"a link to a device", [&] { QFile::link(QStringLiteral("/dev/zero"), path); }, RecordFileKind::Foreign},
        {"a link to another folder's record", [&] { QFile::link(outside, path); }, RecordFileKind::Foreign},
        {"a link that leads nowhere", [&] { QFile::link(dir(QStringLiteral("gone")), path); }, RecordFileKind::Foreign},
        {"a link to a record beside it", [&] { QFile::link(beside, path); }, RecordFileKind::Record},
    };
    // Every case makes something at the same path, so it is cleared after each. QFile::remove
    // handles files and links, and rmdir handles the folder case. The call that does not apply
    // just fails.
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(ReadSetRecord(path).Kind, c.kind) << c.what;
        QFile::remove(path);
        QDir().rmdir(path);
    }
#endif
}

TEST(SetRecord, NeverReplacesOrRemovesAFileThatIsNotOne)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("movie.avi.parcelon"), QByteArray("my own notes\n"));
    try {
        // WriteSetRecord must refuse to write over a file that is neither a record nor damaged,
        // and report it with ForeignRecordText.
        WriteSetRecord(path, Sample(true, false));
        FAIL() << "a foreign file was replaced";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(), ForeignRecordText(path));
    }
    // RemoveSetRecord leaves the foreign file as it was, and does not throw.
    RemoveSetRecord(path);
    EXPECT_EQ(ReadWholeFile(path), QByteArray("my own notes\n"));

    // A damaged record is ours: it is replaced, and removed on request.
    dir.MakeFile(QStringLiteral("movie.avi.parcelon"), QByteArray("# Parcelon set record 1\n# size"));
    WriteSetRecord(path, Sample(true, false));
    EXPECT_EQ(ReadSetRecord(path).Kind, RecordFileKind::Record);
    RemoveSetRecord(path);
    EXPECT_FALSE(QFile::exists(path));
}
