// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Faults met by the split, join and digest runs through the real window: one
// table per run, each row one fault, each checking the message shown, the files
// on disk (nothing that existed is lost, what was written so far is intact,
// nothing unfinished passes for finished) and the window's state afterwards.
// Faults the page tests already cover are not repeated here: the split's
// missing, locked and shrinking source, missing parent folder, read-only part,
// full medium mid-part and bad volumes (SplitPageTest); the join's part removed
// after the choice and its refusals (JoinPageTest); the digest's locked file
// and read error (ChecksumPageTest).
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "join/PartFiles.h"
#include "platform/Fonts.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"
#include "support/Faults.h"
#include "support/WindowHarness.h"

#include <QAbstractButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

// The stream errors name the file and the system's reason.
QString WriteError(const char* file, const char* reason)
{
    return QStringLiteral("Stream write error on \"%1\". %2.").arg(QLatin1String(file), QLatin1String(reason));
}
QString ReadError(const char* file)
{
    return QStringLiteral("Stream read error on \"%1\". The file ended before the bytes expected.")
        .arg(QLatin1String(file));
}
const char* const FileTooLarge = "File too large";
const char* const NoSpace = "No space left on device";
const QString InUse = QStringLiteral("The file is being used by another process.");

// Runs a step in every pump of a run (a zero timer fires in each).
struct WhilePumping {
    explicit WhilePumping(std::function<void()> step)
    {
        QObject::connect(&timer, &QTimer::timeout, std::move(step));
        timer.start(0);
    }
    QTimer timer;
};

bool IsOpen(const TempFolder& dir, const QString& path) { return OpenFilesUnder(dir.Path()).contains(path); }

// True when file holds bytes [offset, offset + length) of source; with
// prefixOnly, when it holds the beginning of that range (nothing else).
bool HoldsRange(const QString& file, const QString& source, int64_t offset, int64_t length, bool prefixOnly = false)
{
    QFile a(file), b(source);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || !b.seek(offset))
        return false;
    if (a.size() > length || (!prefixOnly && a.size() != length))
        return false;
    constexpr qint64 chunk = 4 << 20;
    while (!a.atEnd()) {
        const QByteArray got = a.read(chunk);
        if (got != b.read(got.size()))
            return false;
    }
    return true;
}

// Files that existed before a run, as they were, to be found unchanged after it.
class Kept {
public:
    void Add(const QString& path)
    {
        const QFileInfo info(path);
        files_[path] =
            info.isSymLink() ? QByteArray("link to ") + QFile::encodeName(info.symLinkTarget()) : ReadWholeFile(path);
    }
    void Remove(const QString& path) { files_.erase(path); }
    bool Has(const QString& path) const { return files_.count(path) != 0; }
    void Verify() const
    {
        for (const auto& [path, content] : files_) {
            const QFileInfo info(path);
            const QByteArray now = info.isSymLink() ? QByteArray("link to ") + QFile::encodeName(info.symLinkTarget())
                                   : info.exists()  ? ReadWholeFile(path)
                                                    : QByteArray("<gone>");
            QVERIFY2(now == content, qPrintable(path));
        }
    }

private:
    std::map<QString, QByteArray> files_;
};

void SetReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}
void SetReadAndEnter(const QString& folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::ExeOther);
}
void SetWritable(const QString& path) { QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner); }

// The window and what a row arranges around one run.
struct FaultCase {
    WindowHarness h;
    Kept kept;
    std::unique_ptr<HeldLock> lock;
    rlim_t limitBytes = RLIM_INFINITY; // a file-size limit for the run
    std::unique_ptr<PermissionBitsApply> permissions;
    std::unique_ptr<WhilePumping> watcher;
    std::optional<FileSizeLimit> lateLimit; // a file-size limit set during the run
    bool done = false;                      // a fault injected during the run acts once

    // Root keeps its right to ignore permission bits where the system refuses to lower it.
    bool PermissionBitsIgnored() const { return permissions && !permissions->Applied(); }
    // Starts the run with the button and takes the faults away when it has ended.
    void Run(QAbstractButton* start)
    {
        h.dialogs.Clear();
        {
            std::optional<FileSizeLimit> limit;
            if (limitBytes != RLIM_INFINITY)
                limit.emplace(limitBytes);
            QTest::mouseClick(start, Qt::LeftButton);
        }
        permissions.reset();
        watcher.reset();
        lateLimit.reset();
        lock.reset();
    }
};

const char* const NoPermissionBitsText =
    "this system does not let a thread set aside root's right to ignore permission bits";

// ---------------------------------------------------------------- split

struct SplitCase : FaultCase {
    QString source;
    QString out;
};

struct SplitFault {
    const char* name;
    QString report; // %source and %out stand for the paths
    int whole;      // parts whole on disk afterwards
    QString sourceName = QStringLiteral("s.bin");
    int64_t sourceSize = 3 << 20;
    int count = 3;       // equal parts; 0: the volume below
    QString volume = {}; // in MB
    std::function<void(SplitCase&)> arrange = {};
    bool large = false;
    QString status = {}; // the status text left; the failing part's name when empty
};

const std::vector<SplitFault>& SplitFaults()
{
    static const std::vector<SplitFault> faults{
        // The set record is the first file a split writes.
        {.name = "disk full at the first byte",
         .report = QStringLiteral("Cannot create file \"%out/s.bin.parcelon\". File too large."),
         .whole = 0,
         .arrange = [](SplitCase& c) { c.limitBytes = 0; },
         .status = QStringLiteral("File Split...")},
        {.name = "disk full at a part's last byte",
         .report = WriteError("%out/s.bin.001", FileTooLarge),
         .whole = 0,
         .arrange = [](SplitCase& c) { c.limitBytes = (1 << 20) - 1; }},
        {.name = "size limit from the second part on",
         .report = WriteError("%out/s.bin.002", FileTooLarge),
         .whole = 1,
         .arrange =
             [](SplitCase& c) {
                 c.watcher = std::make_unique<WhilePumping>([&c] {
                     if (!c.lateLimit && c.h.View().split.progressBar->value() == 1)
                         c.lateLimit.emplace(1000);
                 });
             }},
        // Writing through it would fill someone else's file, or a device.
        {.name = "a link to a device where the second part goes",
         .report = QStringLiteral("Cannot create file \"%out/s.bin.002\". It is a link to another file, which is left "
                                  "alone."),
         .whole = 0,
         .arrange =
             [](SplitCase& c) {
                 QFile::link(QStringLiteral("/dev/full"), c.out + QStringLiteral("/s.bin.002"));
                 c.kept.Add(c.out + QStringLiteral("/s.bin.002"));
             },
         .status = QStringLiteral("File Split...")},
        {.name = "source grows during the run",
         .report = QStringLiteral("The file \"%source\" changed while it was split.\r\nThe split is unfinished."),
         .whole = 1,
         .arrange =
             [](SplitCase& c) {
                 c.watcher = std::make_unique<WhilePumping>([&c] {
                     if (!c.done && c.h.View().split.progressBar->value() == 1) {
                         c.done = true;
                         QFile grown(c.source);
                         grown.open(QIODevice::Append);
                         grown.write(PatternBytes(3 << 20, 100000, 9));
                     }
                 });
             }},
        // Every part's name is tried before the record or any part changes.
        {.name = "a part held by another program",
         .report = "Cannot create file \"%out/s.bin.002\". " + InUse,
         .whole = 0,
         .arrange =
             [](SplitCase& c) {
                 const QString held = c.h.dir.MakeFile(QStringLiteral("out/s.bin.002"), 5000, 7);
                 c.kept.Add(held);
                 c.lock = std::make_unique<HeldLock>(held);
             },
         .status = QStringLiteral("File Split...")},
        {.name = "output folder without write permission",
         .report = QStringLiteral("Cannot create file \"%out/s.bin.001\". Permission denied."),
         .whole = 0,
         .arrange =
             [](SplitCase& c) {
                 SetReadAndEnter(c.out);
                 c.permissions = std::make_unique<PermissionBitsApply>();
             },
         .status = QStringLiteral("File Split...")},
        {.name = "output folder inside a folder without write permission",
         .report = QStringLiteral("Cannot create folder \"%out\". Permission denied."),
         .whole = 0,
         .arrange =
             [](SplitCase& c) {
                 const QString parent = c.h.dir(QStringLiteral("locked"));
                 QDir().mkpath(parent);
                 SetReadAndEnter(parent);
                 c.out = parent + QStringLiteral("/out");
                 c.permissions = std::make_unique<PermissionBitsApply>();
             },
         .status = QStringLiteral("...")},
        {.name = "1,500 + 1 parts, the last cannot be created",
         .report = QStringLiteral("Cannot create file \"%out/s.bin.1501\". Is a directory."),
         .whole = 0,
         .sourceSize = 1049240,
         .count = 1500,
         .arrange =
             [](SplitCase& c) {
                 QDir().mkpath(c.out + QStringLiteral("/s.bin.1501"));
                 c.h.dir.MakeFile(QStringLiteral("out/s.bin.1501/inside"), 10);
                 c.kept.Add(c.out + QStringLiteral("/s.bin.1501/inside"));
             },
         .status = QStringLiteral("File Split...")},
        {.name = "5 GiB sparse source shrinks in its last part",
         .report = ReadError("%source"),
         .whole = 2,
         .sourceName = QStringLiteral("huge.img"),
         .sourceSize = 5LL << 30,
         .count = 0,
         .volume = QStringLiteral("2500"),
         .arrange =
             [](SplitCase& c) {
                 c.watcher = std::make_unique<WhilePumping>([&c] {
                     if (!c.done && IsOpen(c.h.dir, c.out + QStringLiteral("/huge.img.003"))) {
                         c.done = true;
                         QFile::resize(c.source, 5000000000LL + 4096);
                     }
                 });
             },
         .large = true},
    };
    return faults;
}

// ---------------------------------------------------------------- join

struct JoinCase : FaultCase {
    QStringList parts;
    QString source; // the parts' bytes in one file
    QString output;
};

struct JoinFault {
    const char* name;
    QString report;      // %out and %part<k> stand for the paths
    int joined;          // parts whole in the output afterwards
    int64_t outputBytes; // bytes of the parts' concatenation joined before the fault; -1: no output begun
    std::vector<int64_t> sizes = {3 << 20, 3 << 20, 3 << 20};
    std::function<void(JoinCase&)> arrange = {};
    bool large = false;
    bool sparse = false;
};

// Acts once, when the part is open for copying.
void WhenOpen(JoinCase& c, int part, std::function<void()> act)
{
    c.watcher = std::make_unique<WhilePumping>([&c, part, act] {
        if (!c.done && IsOpen(c.h.dir, c.parts[part])) {
            c.done = true;
            act();
        }
    });
}

const std::vector<JoinFault>& JoinFaults()
{
    static const std::vector<JoinFault> faults{
        {.name = "disk full at the first byte",
         .report = WriteError("/dev/full", NoSpace),
         .joined = 0,
         .outputBytes = -1,
         .arrange = [](JoinCase& c) { c.output = QStringLiteral("/dev/full"); }},
        // The output is written under its unfinished name until it is whole.
        {.name = "disk full mid-part",
         .report = WriteError("%unfinished", FileTooLarge),
         .joined = 1,
         .outputBytes = (3 << 20) + 300000,
         .arrange = [](JoinCase& c) { c.limitBytes = (3 << 20) + 300000; }},
        {.name = "disk full at the last byte",
         .report = WriteError("%unfinished", FileTooLarge),
         .joined = 2,
         .outputBytes = (9 << 20) - 1,
         .arrange = [](JoinCase& c) { c.limitBytes = (9 << 20) - 1; }},
        {.name = "a part shrinks while it is joined",
         .report = ReadError("%part2"),
         .joined = 1,
         .outputBytes = 3 << 20,
         .arrange =
             [](JoinCase& c) {
                 c.kept.Remove(c.parts[1]);
                 WhenOpen(c, 1, [&c] { QFile::resize(c.parts[1], 1000); });
             }},
        {.name = "a part taken by another program during the run",
         .report = "Cannot open file \"%part3\". " + InUse,
         .joined = 2,
         .outputBytes = 6 << 20,
         .arrange = [](JoinCase& c) { WhenOpen(c, 1, [&c] { c.lock = std::make_unique<HeldLock>(c.parts[2]); }); }},
        {.name = "output held by another program",
         .report = "Cannot create file \"%out\". " + InUse,
         .joined = 0,
         .outputBytes = -1,
         .arrange =
             [](JoinCase& c) {
                 c.h.dir.MakeFile(QStringLiteral("movie.avi"), 1000, 5);
                 c.kept.Add(c.output);
                 c.lock = std::make_unique<HeldLock>(c.output);
             }},
        {.name = "read-only output",
         .report = QStringLiteral("Cannot create file \"%out\". Permission denied."),
         .joined = 0,
         .outputBytes = -1,
         .arrange =
             [](JoinCase& c) {
                 c.h.dir.MakeFile(QStringLiteral("movie.avi"), 1000, 5);
                 SetReadOnly(c.output);
                 c.kept.Add(c.output);
             }},
        {.name = "output folder without write permission",
         .report = QStringLiteral("Cannot create file \"%unfinished\". Permission denied."),
         .joined = 0,
         .outputBytes = -1,
         .arrange =
             [](JoinCase& c) {
                 const QString folder = c.h.dir(QStringLiteral("locked"));
                 QDir().mkpath(folder);
                 SetReadAndEnter(folder);
                 c.output = folder + QStringLiteral("/movie.avi");
                 c.permissions = std::make_unique<PermissionBitsApply>();
             }},
        // Met by the checks before the output is created.
        {.name = "1,500 + 1 parts, the last removed after the choice",
         .report = QStringLiteral("Cannot open file \"%part1501\". No such file or directory."),
         .joined = 0,
         .outputBytes = -1,
         .sizes = std::vector<int64_t>(1501, 100),
         .arrange =
             [](JoinCase& c) {
                 c.kept.Remove(c.parts.back());
                 QFile::remove(c.parts.back());
             }},
        {.name = "5 GiB of sparse parts, the last removed during the run",
         .report = QStringLiteral("Cannot open file \"%part3\". No such file or directory."),
         .joined = 2,
         .outputBytes = 5000000000LL,
         .sizes = {2500000000LL, 2500000000LL, 368709120LL},
         .arrange = [](JoinCase& c) { WhenOpen(c, 1, [&c] { QFile::remove(c.parts[2]); }); },
         .large = true,
         .sparse = true},
    };
    return faults;
}

// ---------------------------------------------------------------- digest

struct DigestCase : FaultCase {
    QString file;
};

struct DigestFault {
    const char* name;
    QString report;  // %file stands for the path; empty: no message
    bool resultKept; // the previous result stays (the file never opened)
    std::function<void(DigestCase&)> arrange = {};
    int64_t size = 13107200;
    bool large = false;
};

// Acts once, at the first progress the digest shows.
void InFirstProgress(DigestCase& c, std::function<void()> act)
{
    c.watcher = std::make_unique<WhilePumping>([&c, act] {
        if (!c.done && c.h.View().checksum.page->digestRunning() && c.h.View().checksum.percentBar->value() > 0
            && c.h.View().checksum.percentBar->value() < 100) {
            c.done = true;
            act();
        }
    });
}

const QString ChangedText = QStringLiteral("The file \"%file\" changed while its checksum was computed.");

const std::vector<DigestFault>& DigestFaults()
{
    static const std::vector<DigestFault> faults{
        {.name = "permission denied",
         .report = QStringLiteral("Cannot open file \"%file\". Permission denied."),
         .resultKept = true,
         .arrange =
             [](DigestCase& c) {
                 QFile::setPermissions(c.file, {});
                 c.permissions = std::make_unique<PermissionBitsApply>();
             }},
        {.name = "a folder",
         .report = QStringLiteral("Cannot open file \"%file\". Is a directory."),
         .resultKept = true,
         .arrange =
             [](DigestCase& c) {
                 QFile::remove(c.file);
                 QDir().mkpath(c.file);
             }},
        {.name = "the file shrinks while it is read",
         .report = ChangedText,
         .resultKept = false,
         .arrange = [](DigestCase& c) { InFirstProgress(c, [&c] { QFile::resize(c.file, 1 << 20); }); }},
        {.name = "the file grows while it is read",
         .report = ChangedText,
         .resultKept = false,
         .arrange =
             [](DigestCase& c) {
                 InFirstProgress(c, [&c] {
                     QFile grown(c.file);
                     grown.open(QIODevice::Append);
                     grown.write(QByteArray(1000, 'x'));
                 });
             }},
        {.name = "the file is rewritten in place while it is read",
         .report = ChangedText,
         .resultKept = false,
         .arrange =
             [](DigestCase& c) {
                 InFirstProgress(c, [&c] {
                     QFile rewritten(c.file);
                     rewritten.open(QIODevice::ReadWrite);
                     rewritten.seek(8 << 20);
                     rewritten.write(QByteArray(1000, 'x'));
                 });
             }},
        {.name = "the file is removed while it is read (the open file is still whole)",
         .report = {},
         .resultKept = false,
         .arrange = [](DigestCase& c) { InFirstProgress(c, [&c] { QFile::remove(c.file); }); }},
        {.name = "5 GiB sparse file", .report = {}, .resultKept = false, .size = 5LL << 30, .large = true},
    };
    return faults;
}

template <typename Fault> void AddRows(const std::vector<Fault>& faults)
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < faults.size(); ++i)
        QTest::newRow(faults[i].name) << int(i);
}

} // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }
    // The join's listing enters folders: leave every window an empty start folder.
    void init() { start_ = std::make_unique<EmptyCurrentFolder>(); }
    void cleanup() { start_.reset(); }

    void splitFaults_data() { AddRows(SplitFaults()); }
    void splitFaults()
    {
        QFETCH(int, row);
        const SplitFault& fault = SplitFaults()[size_t(row)];
        if (fault.large && LargeTestsSkipped())
            QSKIP("runs in the suite's large entry");
        SplitCase c;
        c.h.Show();
        const WindowView f = c.h.View();
        c.source = fault.sourceSize > (64 << 20)
                       ? c.h.dir.MakeSparseFile(fault.sourceName, fault.sourceSize, 1000000007)
                       : c.h.dir.MakeFile(fault.sourceName, fault.sourceSize);
        c.out = c.h.dir(QStringLiteral("out"));
        QDir().mkpath(c.out);
        // The source as it was, to compare the parts with when the fault changes it.
        const QString original = fault.sourceSize > (64 << 20)
                                     ? c.h.dir.MakeSparseFile(QStringLiteral("original"), fault.sourceSize, 1000000007)
                                     : c.h.dir.MakeFile(QStringLiteral("original"), fault.sourceSize);
        f.split.sourceEdit->setText(c.source); // typed: the 1 MiB floor is the browse button's
        const split::SplitPlan plan = fault.count
                                          ? split::PlanEqualParts(fault.sourceSize, fault.count)
                                          : split::PlanVolume(fault.sourceSize, fault.volume, QStringLiteral("MB"));
        if (fault.count) {
            f.split.partCountSpin->MaxValue = std::max(f.split.partCountSpin->MaxValue, fault.count);
            f.split.partCountSpin->SetValue(fault.count);
        } else {
            QTest::mouseClick(f.split.volumeRadio, Qt::LeftButton);
            f.split.volumeCombo->setEditText(fault.volume);
        }
        c.kept.Add(c.h.dir.MakeFile(QStringLiteral("out/unrelated.txt"), 100, 3));
        if (fault.arrange)
            fault.arrange(c);
        if (c.PermissionBitsIgnored())
            QSKIP(NoPermissionBitsText);
        f.split.outputFolderEdit->setText(c.out);
        c.Run(f.split.splitButton);

        const bool completed = fault.report == QLatin1String("Split Completed");
        QString report = fault.report;
        report.replace(QLatin1String("%source"), c.source).replace(QLatin1String("%out"), c.out);
        QCOMPARE(c.h.dialogs.Texts(), QStringList{report});
        QCOMPARE(c.h.dialogs.Messages[0].isErrorReport, !completed);
        QVERIFY(f.split.splitButton->isEnabled());
        QCOMPARE(f.window.cursor().shape(), Qt::ArrowCursor);
        const QString failingPart = fault.sourceName + split::PartSuffix(fault.whole + 1);
        QCOMPARE(f.split.statusLabel->text(), fault.status.isEmpty() ? failingPart : fault.status);
        QCOMPARE(std::max(f.split.progressBar->value(), 0),
                 completed ? 0 : fault.whole); // a bar never set shows nothing

        // The parts written are whole and right; the one the fault stopped
        // holds the beginning of its range; none after it exists.
        int64_t offset = 0;
        for (int32_t k = 1; k <= plan.PartCount; ++k) {
            const QString part = c.out + u'/' + fault.sourceName + split::PartSuffix(k);
            const int64_t length = plan.PartLength(k, offset, fault.sourceSize);
            if (k <= fault.whole)
                QVERIFY2(HoldsRange(part, original, offset, length), qPrintable(part));
            else if (k == fault.whole + 1 && QFileInfo(part).isFile() && !c.kept.Has(part))
                QVERIFY2(HoldsRange(part, original, offset, length, true), qPrintable(part));
            else if (k > fault.whole + 1)
                QVERIFY2(!QFileInfo(part).isFile() || c.kept.Has(part), qPrintable(part));
            offset += length;
        }
        // A run refused before its first part made no file of the set at all.
        if (fault.status == QLatin1String("File Split...") && !c.kept.Has(c.out + QStringLiteral("/s.bin.001")))
            QVERIFY(!QFileInfo::exists(c.out + u'/' + fault.sourceName + split::PartSuffix(1)));
        QVERIFY(!QFileInfo::exists(c.out + u'/' + fault.sourceName + split::PartSuffix(plan.PartCount + 1)));
        // The set's record never calls an unfinished set whole.
        const split::ReadRecord record = split::ReadSetRecord(split::SetRecordPath(c.out, fault.sourceName));
        if (completed)
            QVERIFY(record.Kind == split::RecordFileKind::Record && record.Record.Complete);
        else
            QVERIFY(record.Kind == split::RecordFileKind::None || !record.Record.Complete);
        c.kept.Verify();
        QCOMPARE(OpenFilesUnder(c.h.dir.Path()), QStringList{});
        SetWritable(c.h.dir(QStringLiteral("locked")));
        SetWritable(c.out);
    }

    void joinFaults_data() { AddRows(JoinFaults()); }
    void joinFaults()
    {
        QFETCH(int, row);
        const JoinFault& fault = JoinFaults()[size_t(row)];
        if (fault.large && LargeTestsSkipped())
            QSKIP("runs in the suite's large entry");
        JoinCase c;
        c.h.Show();
        const WindowView f = c.h.View();
        if (fault.sparse) {
            for (size_t i = 0; i < fault.sizes.size(); ++i)
                c.parts << c.h.dir.MakeSparseFile(QStringLiteral("movie.avi") + split::PartSuffix(int64_t(i + 1)),
                                                  fault.sizes[i], 300000007);
        } else {
            c.parts = WriteParts(c.h.dir, QStringLiteral("movie.avi"), fault.sizes, QStringLiteral("movie.src"));
            c.source = c.h.dir(QStringLiteral("movie.src"));
            for (const QString& part : c.parts)
                c.kept.Add(part);
        }
        c.h.dialogs.FileAnswers.push_back(c.parts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        c.output = f.join.outputEdit->text();
        QCOMPARE(c.output, c.h.dir(QStringLiteral("movie.avi")));
        if (fault.arrange)
            fault.arrange(c);
        if (c.PermissionBitsIgnored())
            QSKIP(NoPermissionBitsText);
        f.join.outputEdit->setText(c.output);
        // An output there already is replaced after the user's Yes, and fails then.
        QStringList boxes;
        if (join::OutputWouldReplace(c.output)) {
            c.h.dialogs.MessageAnswers.push_back(platform::mrYes);
            boxes << join::ReplaceOutputQuestion(c.output);
        }
        c.Run(f.join.joinButton);

        QString report = fault.report;
        report.replace(QLatin1String("%unfinished"), join::UnfinishedPath(c.output))
            .replace(QLatin1String("%out"), c.output);
        for (qsizetype k = c.parts.size(); k >= 1; --k)
            report.replace(QStringLiteral("%part%1").arg(k), c.parts[k - 1]);
        QCOMPARE(c.h.dialogs.Texts(), boxes << report);
        QVERIFY(c.h.dialogs.Messages.back().isErrorReport);
        QVERIFY(f.join.joinButton->isEnabled());
        QVERIFY(f.window.cursor().shape() != Qt::WaitCursor);
        // A join its checks end never set the bar, which a new window shows empty (-1).
        QCOMPARE(std::max(f.join.progressBar->value(), 0), fault.joined);
        QCOMPARE(f.join.statusLabel->text(), fault.joined ? c.parts[fault.joined - 1] + QStringLiteral(" Joined...")
                                             : fault.outputBytes < 0 && c.output != QLatin1String("/dev/full")
                                                 ? QStringLiteral("...")
                                                 : QStringLiteral(" Working..."));
        // However far the run got, nothing is left that could pass for the
        // joined file: a file that stood at the output's name is as it was.
        if (c.output != QLatin1String("/dev/full")) {
            QVERIFY(c.kept.Has(c.output) || !QFileInfo::exists(c.output));
            QVERIFY(!QFileInfo::exists(join::UnfinishedPath(c.output)));
        }

        c.kept.Verify();
        QCOMPARE(OpenFilesUnder(c.h.dir.Path()), QStringList{});
        SetWritable(c.h.dir(QStringLiteral("locked")));
        if (fault.sparse)
            QFile::remove(c.output);
    }

    void digestFaults_data() { AddRows(DigestFaults()); }
    void digestFaults()
    {
        QFETCH(int, row);
        const DigestFault& fault = DigestFaults()[size_t(row)];
        if (fault.large && LargeTestsSkipped())
            QSKIP("runs in the suite's large entry");
        DigestCase c;
        c.h.Show();
        const WindowView f = c.h.View();
        f.tabs->setCurrentIndex(2);
        const QString previous = c.h.dir.MakeFile(QStringLiteral("previous.bin"), QByteArray("abc"));
        c.h.dialogs.FileAnswers.push_back(previous);
        QTest::mouseClick(f.checksum.fileButton, Qt::LeftButton);
        const QString previousDigest = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
        QCOMPARE(f.checksum.digestEdit->text(), previousDigest);

        c.file = fault.size > (64 << 20) ? c.h.dir.MakeSparseFile(QStringLiteral("data.bin"), fault.size, 1000000007)
                                         : c.h.dir.MakeFile(QStringLiteral("data.bin"), fault.size);
        // An old time, so that a change during the run shows in it.
        QFile touched(c.file);
        touched.open(QIODevice::ReadWrite);
        touched.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
        touched.close();
        const QString expected = fault.report.isEmpty() ? Md5sumUpper(c.file) : QString();
        if (fault.arrange)
            fault.arrange(c);
        if (c.PermissionBitsIgnored())
            QSKIP(NoPermissionBitsText);
        c.h.dialogs.FileAnswers.push_back(c.file);
        c.Run(f.checksum.fileButton);

        QString report = fault.report;
        report.replace(QLatin1String("%file"), c.file);
        QCOMPARE(c.h.dialogs.Texts(), report.isEmpty() ? QStringList{} : QStringList{report});
        if (!report.isEmpty())
            QVERIFY(c.h.dialogs.Messages[0].isErrorReport);
        QCOMPARE(f.checksum.fileEdit->text(), c.file);
        QCOMPARE(f.checksum.digestEdit->text(), fault.resultKept ? previousDigest : expected);
        QVERIFY(!f.checksum.page->digestRunning());
        QVERIFY(!f.checksum.marqueeBar->Marquee());
        QVERIFY(f.checksum.fileButton->isEnabled());
        QVERIFY(f.checksum.percentBar->isVisible());
        QCOMPARE(OpenFilesUnder(c.h.dir.Path()), QStringList{});
    }

private:
    std::unique_ptr<EmptyCurrentFolder> start_;
};

QTEST_MAIN(FaultMatrixTest)
#include "FaultMatrixTest.moc"
