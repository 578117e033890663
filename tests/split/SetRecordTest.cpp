#include "platform/Exceptions.h"
#include "split/SetRecord.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace split;

namespace {

SetRecord Sample(bool complete, bool digests)
{
    SetRecord record;
    record.SourceName = QStringLiteral("movie.avi");
    record.SourceSize = 2500;
    record.Complete = complete;
    record.PartSizes = {1000, 1000, 500};
    if (digests) {
        record.PartMd5s = {QByteArray(32, 'a'), QByteArray(32, 'b'), QByteArray(32, 'c')};
        record.SourceMd5 = QByteArray(32, 'd');
    }
    return record;
}

void ExpectSame(const SetRecord& a, const SetRecord& b)
{
    EXPECT_EQ(a.SourceName, b.SourceName);
    EXPECT_EQ(a.SourceSize, b.SourceSize);
    EXPECT_EQ(a.Complete, b.Complete);
    EXPECT_EQ(a.PartSizes, b.PartSizes);
    EXPECT_EQ(a.PartMd5s, b.PartMd5s);
    EXPECT_EQ(a.SourceMd5, b.SourceMd5);
}

} // namespace

TEST(SetRecord, RoundTripsThroughTheFolder)
{
    TempFolder dir;
    const QString path = SetRecordPath(dir.Path(), QStringLiteral("movie.avi"));
    EXPECT_EQ(path, dir(QStringLiteral("movie.avi.parcelon")));
    EXPECT_EQ(ReadSetRecord(path).Kind, RecordFileKind::None);
    for (const bool complete : {false, true})
        for (const bool digests : {false, true}) {
            WriteSetRecord(path, Sample(complete, digests));
            const ReadRecord read = ReadSetRecord(path);
            ASSERT_EQ(read.Kind, RecordFileKind::Record);
            ExpectSame(read.Record, Sample(complete, digests));
        }
    // Nothing but the record is left in the folder: the temporary file was renamed.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("movie.avi.parcelon")});
}

TEST(SetRecord, NamesAreEscapedAsMd5sumEscapesThem)
{
    SetRecord record = Sample(true, true);
    record.SourceName = QStringLiteral("a\\b\nc");
    const QByteArray text = FormatSetRecord(record);
    EXPECT_TRUE(text.contains("# source a\\\\b\\nc\n"));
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
    record.PartMd5s = {"900150983cd24fb0d6963f7d28e17f72"};
    record.SourceMd5 = "900150983cd24fb0d6963f7d28e17f72";
    WriteSetRecord(SetRecordPath(dir.Path(), record.SourceName), record);

    QProcess md5sum;
    md5sum.setWorkingDirectory(dir.Path());
    md5sum.start(QStringLiteral("md5sum"), {QStringLiteral("--strict"), QStringLiteral("-c"), QStringLiteral("f.bin.parcelon")});
    ASSERT_TRUE(md5sum.waitForFinished());
    EXPECT_EQ(md5sum.exitCode(), 0) << md5sum.readAllStandardError().toStdString();
    EXPECT_EQ(md5sum.readAllStandardOutput(), QByteArray("f.bin.001: OK\nf.bin: OK\n"));
#endif
}

TEST(SetRecord, TellsDamagedAndForeignFilesApart)
{
    const QByteArray good = FormatSetRecord(Sample(true, false));
    struct Case {
        const char* what;
        QByteArray text;
        RecordFileKind kind;
    };
    const Case cases[] = {
        {"a user's own file", "movie notes\n", RecordFileKind::Foreign},
        {"empty: cut off while written", "", RecordFileKind::Damaged},
        {"cut off mid-line", good.chopped(3), RecordFileKind::Damaged},
        {"a newer format", QByteArray(good).replace("record 1", "record 2"), RecordFileKind::Damaged},
        {"sizes that do not add up", QByteArray(good).replace("# part 3 500", "# part 3 501"), RecordFileKind::Damaged},
        {"a count that disagrees", QByteArray(good).replace("# parts 3", "# parts 4"), RecordFileKind::Damaged},
        {"parts out of order", QByteArray(good).replace("# part 2 ", "# part 7 "), RecordFileKind::Damaged},
        {"an unknown state", QByteArray(good).replace("complete", "done"), RecordFileKind::Damaged},
        {"a size beyond 63 bits", QByteArray(good).replace("# size 2500", "# size 9223372036854775808"),
         RecordFileKind::Damaged},
        {"a part line of three fields", QByteArray(good).replace("# part 3 500", "# part 3  500"),
         RecordFileKind::Damaged},
        {"a bad digest line", good + "xyz  movie.avi.001\n", RecordFileKind::Damaged},
        {"a digest line run into its name", FormatSetRecord(Sample(true, true)).replace("cc  movie", "cc"),
         RecordFileKind::Damaged},
        {"a blank line", QByteArray(good).insert(good.indexOf('\n') + 1, "\n"), RecordFileKind::Damaged},
        {"a note line", QByteArray(good).insert(good.indexOf('\n') + 1, "# written by hand\n"), RecordFileKind::Record},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSetRecord(c.text).Kind, c.kind) << c.what;
}

TEST(SetRecord, NeverReplacesOrRemovesAFileThatIsNotOne)
{
    TempFolder dir;
    const QString path = dir.MakeFile(QStringLiteral("movie.avi.parcelon"), QByteArray("my own notes\n"));
    try {
        WriteSetRecord(path, Sample(true, false));
        FAIL() << "a foreign file was replaced";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(), ForeignRecordText(path));
    }
    RemoveSetRecord(path);
    EXPECT_EQ(ReadWholeFile(path), QByteArray("my own notes\n"));

    // A damaged record is ours: it is replaced, and removed on request.
    dir.MakeFile(QStringLiteral("movie.avi.parcelon"), QByteArray("# Parcelon set record 1\n# size"));
    WriteSetRecord(path, Sample(true, false));
    EXPECT_EQ(ReadSetRecord(path).Kind, RecordFileKind::Record);
    RemoveSetRecord(path);
    EXPECT_FALSE(QFile::exists(path));
}
