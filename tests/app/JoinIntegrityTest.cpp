// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Joins that must end with the right file or a clear refusal, one table run
// through the real window and through parcelon-cli alike: parts of neighbouring
// sets, base names taken from folders, parts left from an earlier split, parts
// cut short, one file named as two parts, a missing last part, bytes that do
// not match the set record's MD5s, a stray part after a gap, ";" in names, and
// outputs named as a part or as the record. Each row checks the files left on disk.
#include "checksum/TinyHash.h"
#include "cli/Commands.h"
#include "join/JoinPlan.h"
#include "join/PartFiles.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "split/SetRecord.h"
#include "support/WindowHarness.h"

#include <QDirIterator>
#include <QFile>
#include <functional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

using join::UnevenPart;

namespace {

// Every entry below the folder: its size, or where a link leads.
QStringList Snapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = info.filePath().mid(folder.size() + 1);
        entries << name + u' '
                       + (info.isSymLink() ? info.symLinkTarget()
                          : info.isDir()   ? QStringLiteral("<dir>")
                                           : QString::number(info.size()));
    }
    entries.sort();
    return entries;
}

QByteArray Md5Hex(const QByteArray& bytes)
{
    TinyHash::Md5 md5;
    md5.Update(bytes.constData(), bytes.size());
    return TinyHash::DigestToHex(md5.Final()).toLatin1();
}

// The record a split writes for these parts as they are now.
void WriteRecord(const TempFolder& dir, const QString& name, const QStringList& parts, bool complete, bool md5s = false)
{
    split::SetRecord record;
    record.SourceName = platform::ExtractFileName(name);
    record.Complete = complete;
    QByteArray whole;
    for (const QString& part : parts) {
        const QByteArray bytes = ReadWholeFile(dir(part));
        whole += bytes;
        record.PartSizes.push_back(bytes.size());
        record.PartHashes.push_back(TinyHash::Xxh128Of(bytes.constData(), bytes.size()));
        if (md5s)
            record.PartMd5s.push_back(Md5Hex(bytes));
    }
    record.SourceSize = whole.size();
    record.SourceHash = TinyHash::Xxh128Of(whole.constData(), whole.size());
    if (md5s)
        record.SourceMd5 = Md5Hex(whole);
    split::WriteSetRecord(split::SetRecordPath(dir(platform::ExtractFilePath(name)), record.SourceName), record);
}

// Whether the set of a first part (relative to the folder) has a record beside it.
bool RecordOf(const TempFolder& dir, const QString& firstPart)
{
    const join::FirstPartNames names = join::NamesOf(dir(firstPart));
    return QFile::exists(split::SetRecordPath(names.Folder, names.BaseName));
}

QStringList Names(const QString& base, int count)
{
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names << base + split::PartSuffix(k);
    return names;
}

// A second name for the same file (a hard link).
void Link(const QString& target, const QString& name)
{
#ifdef Q_OS_WIN
    QVERIFY(::CreateHardLinkW(reinterpret_cast<const wchar_t*>(name.utf16()),
                              reinterpret_cast<const wchar_t*>(target.utf16()), nullptr));
#else
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0);
#endif
}

enum class Verdict {
    Joins,        // the output holds the joined parts
    Refused,      // a warning, the same text from the CLI; nothing written
    Uneven,       // the window asks and its default (No) stands; the CLI refuses without --force
    UnevenForced, // the window's Yes, the CLI's --force: joined as the parts are
    RunFails,     // the run stops with the error and removes what it wrote
};

struct Row {
    const char* name;
    QString firstPart; // relative to the folder
    QString output;    // the proposed output, relative
    std::function<void(const TempFolder&)> arrange;
    Verdict verdict;
    // Joins: the parts the output is made of (relative).
    QStringList joined = {};
    // Refused, RunFails: the text; Uneven: the part the question names.
    std::function<QString(const TempFolder&)> text = {};
    std::function<UnevenPart(const TempFolder&)> uneven = {};
    // The output typed in the field and given as --out instead of the proposed one (relative).
    QString out = {};
    // Joins: what could not be proven, when that is not the lack of a record.
    std::function<QString(const TempFolder&)> note = {};
};

// Flips one byte of a file in place, its size kept.
void ChangeByte(const TempFolder& dir, const QString& name, qint64 offset) { QVERIFY(FlipByte(dir(name), offset)); }

// A set as a split writes it: f.bin in three parts of 70,000 bytes and a last
// one of 10, with its record.
void WriteSet(const TempFolder& d)
{
    WriteParts(d, "f.bin", {70000, 70000, 70000, 10});
    WriteRecord(d, "f.bin", Names("f.bin", 4), true);
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows{
        // 1: a part is the base name, "." and a part number, nothing more.
        {"neighbours' sets: data.tar beside data.tar.gz and data.tar.old", "data.tar.001", "data.tar",
         [](auto& d) {
             WriteParts(d, "data.tar", {1000, 1000, 1000});
             WriteParts(d, "data.tar.gz", {700, 700});
             WriteParts(d, "data.tar.old", {300});
         },
         Verdict::Joins, Names("data.tar", 3)},
        {"movie.avi.x86 and movie.avi.$1F beside the parts", "movie.avi.001", "movie.avi",
         [](auto& d) {
             WriteParts(d, "movie.avi", {500, 500, 500, 20});
             d.MakeFile("movie.avi.x86", 500);
             d.MakeFile("movie.avi.$1F", 500);
             d.MakeFile("movie.avi.0005", 500);
         },
         Verdict::Joins, Names("movie.avi", 4)},
        // 2: the base name comes from the file name, at its last ".001".
        {"a first part inside a folder named a.001", "a.001/clip.mp4.001", "a.001/clip.mp4",
         [](auto& d) {
             QDir(d.Path()).mkdir("a.001");
             WriteParts(d, "a.001/clip.mp4", {400, 100});
         },
         Verdict::Joins, Names("a.001/clip.mp4", 2)},
        {"the parts of a file named x.001", "x.001.001", "x.001",
         [](auto& d) {
             WriteParts(d, "x.001.bak", {9}); // "x.001.bak.001" is no part of "x.001"
             WriteParts(d, "x.001", {300, 300, 7});
         },
         Verdict::Joins, Names("x.001", 3)},
        // 3: parts of an earlier split of the same name, told apart by the set record.
        {"parts left from an earlier split",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             // Five parts, then a shorter file of that name split in three over them.
             WriteParts(d, "f.bin", {1000, 1000, 1000, 1000, 1000});
             WriteRecord(d, "f.bin", Names("f.bin", 3), true);
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::LeftOverPartText(d("f.bin.004"), 3); }},
        {"a set whose split did not finish",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000});
             WriteRecord(d, "f.bin", Names("f.bin", 2), false);
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::UnfinishedSplitText(d("f.bin.parcelon")); }},
        // 5: a part before the last cut short, without a record.
        {"a part cut short, not joined",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             QFile::resize(d("f.bin.002"), 400);
         },
         Verdict::Uneven,
         {},
         {},
         [](auto& d) {
             return UnevenPart{d("f.bin.002"), 400, 1000};
         }},
        {"a part cut short, joined as asked",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             QFile::resize(d("f.bin.002"), 400);
         },
         Verdict::UnevenForced,
         Names("f.bin", 3),
         {},
         [](auto& d) {
             return UnevenPart{d("f.bin.002"), 400, 1000};
         }},
        // 6: one file named as two parts.
        {"a hard link of one part named as the next",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             Link(d("f.bin.003"), d("f.bin.004"));
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::SamePartTwiceText(d("f.bin.004"), d("f.bin.003")); }},
#ifndef Q_OS_WIN // QFile::link makes a shortcut file there, a file of its own
        {"a soft link of one part named as the next",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             QFile::link("f.bin.003", d("f.bin.004"));
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::SamePartTwiceText(d("f.bin.004"), d("f.bin.003")); }},
#endif
        // 7: what only the record can tell.
        {"the last part missing",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000, 10});
             WriteRecord(d, "f.bin", Names("f.bin", 4), true);
             QFile::remove(d("f.bin.004"));
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::MissingPartText(d("f.bin.004")); }},
        {"parts that match the record's MD5s", "f.bin.001", "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {70000, 70000, 10});
             WriteRecord(d, "f.bin", Names("f.bin", 3), true, true);
         },
         Verdict::Joins, Names("f.bin", 3)},
        {"a part whose bytes changed, its size kept",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {70000, 70000, 10});
             WriteRecord(d, "f.bin", Names("f.bin", 3), true, true);
             QFile part(d("f.bin.002"));
             QVERIFY(part.open(QIODevice::ReadWrite) && part.seek(69999) && part.write("#") == 1);
         },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartDigestText(d("f.bin.002"), d("f.bin.parcelon")); }},
        // 8: what every record's digests catch, sizes kept.
        {"the first byte of a middle part changed",
         "f.bin.001",
         "f.bin",
         [](auto& d) { WriteSet(d), ChangeByte(d, "f.bin.002", 0); },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartDigestText(d("f.bin.002"), d("f.bin.parcelon")); }},
        {"a byte in the middle of a middle part changed",
         "f.bin.001",
         "f.bin",
         [](auto& d) { WriteSet(d), ChangeByte(d, "f.bin.002", 35000); },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartDigestText(d("f.bin.002"), d("f.bin.parcelon")); }},
        {"the last byte of a middle part changed",
         "f.bin.001",
         "f.bin",
         [](auto& d) { WriteSet(d), ChangeByte(d, "f.bin.003", 69999); },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartDigestText(d("f.bin.003"), d("f.bin.parcelon")); }},
        {"the first byte of the last part changed",
         "f.bin.001",
         "f.bin",
         [](auto& d) { WriteSet(d), ChangeByte(d, "f.bin.004", 0); },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartDigestText(d("f.bin.004"), d("f.bin.parcelon")); }},
        {"the last byte of the last part changed",
         "f.bin.001",
         "f.bin",
         [](auto& d) { WriteSet(d), ChangeByte(d, "f.bin.004", 9); },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartDigestText(d("f.bin.004"), d("f.bin.parcelon")); }},
        {"two parts of one size swapped by renaming",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteSet(d);
             QVERIFY(QFile::rename(d("f.bin.002"), d("swap")) && QFile::rename(d("f.bin.003"), d("f.bin.002"))
                     && QFile::rename(d("swap"), d("f.bin.003")));
         },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartHoldsOtherPartText(d("f.bin.002"), d("f.bin.003")); }},
        {"a part of another file of the same size mixed in",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteSet(d);
             d.MakeFile("f.bin.003", 70000, 7);
         },
         Verdict::RunFails,
         {},
         [](auto& d) { return join::PartDigestText(d("f.bin.003"), d("f.bin.parcelon")); }},
        {"a record whose digest line was edited",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteSet(d);
             QByteArray text = ReadWholeFile(d("f.bin.parcelon"));
             const qsizetype at = text.indexOf("# part 2 70000 xxh128 ") + 22;
             text[at] = text[at] == '0' ? '1' : '0';
             d.MakeFile("f.bin.parcelon", text);
         },
         Verdict::Refused,
         {},
         [](auto& d) {
             return join::DamagedRecordText(d("f.bin.parcelon"),
                                            QStringLiteral("it was changed after the split wrote it"));
         }},
        {"a record of the first format, which holds no digests",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {70000, 70000, 10});
             d.MakeFile("f.bin.parcelon", QByteArray("# Parcelon set record 1\n# source f.bin\n# size 140010\n"
                                                     "# state complete\n# parts 3\n# part 1 70000\n"
                                                     "# part 2 70000\n# part 3 10\n"));
         },
         Verdict::Joins,
         Names("f.bin", 3),
         {},
         {},
         {},
         [](auto& d) { return join::SizesOnlyNote(d("f.bin.parcelon")); }},
        // A stray part beyond a gap is named as it is: a leftover when the
        // record ends the set before it, else the part found after the gap.
        {"a stray part after a gap beside a whole set",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             WriteRecord(d, "f.bin", Names("f.bin", 3), true);
             d.MakeFile("f.bin.005", 1000);
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::LeftOverPartText(d("f.bin.005"), 3); }},
        {"a stray part after a gap, no record",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             d.MakeFile("F.BIN.005", 1000);
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::MissingPartBeforeText(d("f.bin.004"), d("F.BIN.005")); }},
        // A ";" in names is no separator of listing patterns.
        {"a ';' in the folder's and the file's names", "a;b/x;y.bin.001", "a;b/x;y.bin",
         [](auto& d) {
             QDir(d.Path()).mkdir("a;b");
             WriteParts(d, "a;b/x;y.bin", {400, 400, 10});
             WriteRecord(d, "a;b/x;y.bin", Names("a;b/x;y.bin", 3), true, true);
             WriteParts(d, "a;b/y.bin", {7, 7});
             WriteParts(d, "a", {5});
         },
         Verdict::Joins, Names("a;b/x;y.bin", 3)},
        // The output is never a file a later join would take for a part or read as the record.
        {"the output typed as the next part's name",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::OutputNamedAsAPartText(d("f.bin.004")); },
         {},
         "f.bin.004"},
        {"the output typed as a part's name in other letters",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             WriteRecord(d, "f.bin", Names("f.bin", 3), true);
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::OutputNamedAsAPartText(d("F.BIN.004")); },
         {},
         "F.BIN.004"},
        {"the output typed as the set record",
         "f.bin.001",
         "f.bin",
         [](auto& d) {
             WriteParts(d, "f.bin", {1000, 1000, 1000});
             WriteRecord(d, "f.bin", Names("f.bin", 3), true);
         },
         Verdict::Refused,
         {},
         [](auto& d) { return join::OutputIsTheRecordText(d("f.bin.parcelon")); },
         {},
         "f.bin.parcelon"},
    };
    return rows;
}

QByteArray Concatenation(const TempFolder& dir, const QStringList& parts)
{
    QByteArray bytes;
    for (const QString& part : parts)
        bytes += ReadWholeFile(dir(part));
    return bytes;
}

bool Joins(const Row& row) { return row.verdict == Verdict::Joins || row.verdict == Verdict::UnevenForced; }

// What a join of the row says it could not prove.
std::optional<QString> Unproven(const Row& row, const TempFolder& dir)
{
    if (row.note)
        return row.note(dir);
    if (!RecordOf(dir, row.firstPart))
        return join::NoRecordNote();
    return std::nullopt;
}

// What is on disk afterwards: the joined bytes under the output name, or no
// output at all; every other file as it was.
void CheckFiles(const Row& row, const TempFolder& dir, const QStringList& before, const QByteArray& joined)
{
    const QString output = dir(row.out.isEmpty() ? row.output : row.out);
    if (Joins(row)) {
        QCOMPARE(ReadWholeFile(output), joined);
        QFile::remove(output);
    } else if (row.out.isEmpty()) {
        QVERIFY(!QFileInfo::exists(output));
    }
    QCOMPARE(Snapshot(dir.Path()), before);
}

} // namespace

class JoinIntegrityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }
    // The join's listing enters folders: leave every window an empty start folder.
    void init() { start_ = std::make_unique<EmptyCurrentFolder>(); }
    void cleanup() { start_.reset(); }

    void throughTheWindow_data() { AddRows(); }
    void throughTheWindow()
    {
        QFETCH(int, row);
        const Row& r = Rows()[size_t(row)];
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        r.arrange(h.dir);
        const QByteArray joined = Concatenation(h.dir, r.joined);
        const QStringList before = Snapshot(h.dir.Path());
        h.dialogs.FileAnswers.push_back(h.dir(r.firstPart));
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        QCOMPARE(f.join.outputEdit->text(), h.dir(r.output));
        if (!r.out.isEmpty())
            f.join.outputEdit->setText(h.dir(r.out));
        if (r.verdict == Verdict::UnevenForced)
            h.dialogs.MessageAnswers.push_back(platform::mrYes);
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);

        QStringList texts;
        if (r.uneven)
            texts << join::UnevenPartQuestion(r.uneven(h.dir));
        if (Joins(r))
            texts << join::JoinCompletedText(Unproven(r, h.dir));
        else if (r.verdict == Verdict::RunFails)
            texts << platform::ErrorReportText(r.text(h.dir));
        else if (r.text)
            texts << r.text(h.dir);
        QCOMPARE(h.dialogs.Texts(), texts);
        // Refusals warn; the question about uneven parts keeps No as its default.
        const auto& first = h.dialogs.Messages.front();
        if (r.verdict == Verdict::Refused || r.uneven)
            QCOMPARE(first.type, platform::MsgDlgType::Warning);
        if (r.uneven) {
            QCOMPARE(first.buttons, platform::mbYes | platform::mbNo);
            QCOMPARE(first.defaultButton, platform::mbNo);
        }
        CheckFiles(r, h.dir, before, joined);
        QVERIFY(f.join.joinButton->isEnabled());
    }

    void throughTheCommandLine_data() { AddRows(); }
    void throughTheCommandLine()
    {
        QFETCH(int, row);
        const Row& r = Rows()[size_t(row)];
        TempFolder dir;
        r.arrange(dir);
        const QByteArray joined = Concatenation(dir, r.joined);
        const QStringList before = Snapshot(dir.Path());
        QStringList arguments{QStringLiteral("join"), r.firstPart};
        if (!r.out.isEmpty())
            arguments << QStringLiteral("--out") << r.out;
        if (r.verdict == Verdict::UnevenForced)
            arguments << QStringLiteral("--force");
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        QDir::setCurrent(dir.Path());
        const int status = cli::Execute(arguments, {outStream, errStream, false});
        outStream.flush();
        errStream.flush();

        QString text;
        if (r.verdict == Verdict::Uneven)
            text = join::UnevenPartText(r.uneven(dir)) + QStringLiteral("\r\nGive --force to join them all the same.");
        else if (!Joins(r))
            text = r.text(dir);
        else if (const auto unproven = Unproven(r, dir))
            text = *unproven;
        QCOMPARE(err,
                 text.isEmpty() ? QString() : QStringLiteral("parcelon-cli: %1\n").arg(text.replace("\r\n", "\n")));
        QCOMPARE(out, QString());
        QCOMPARE(status, Joins(r) ? int(cli::Success) : int(cli::Failure));
        CheckFiles(r, dir, before, joined);
    }

private:
    static void AddRows()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < Rows().size(); ++i)
            QTest::newRow(Rows()[i].name) << int(i);
    }

    std::unique_ptr<EmptyCurrentFolder> start_;
};

QTEST_MAIN(JoinIntegrityTest)
#include "JoinIntegrityTest.moc"
