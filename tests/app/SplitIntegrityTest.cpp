// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// A split leaves a whole set or a clear refusal, never a partial set that
// passes for whole: stale parts of an earlier split, stops and signals, a full
// disk, a name too long, a source that changes, pseudo-files and devices, a
// missing file, permission bits, a read-only set, links and pipes named like
// parts, two splits of one set at once. One row per fault, run through the real
// window and through parcelon-cli where both apply; each checks the files
// left on disk (the set record's state, the parts present or removed, their
// modes), the same whichever way the run went, and then the words used.
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/ErrorReport.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"
#include "support/Faults.h"
#include "support/WindowHarness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Scene {
    Scene()
    {
        h = std::make_unique<WindowHarness>();
        h->Show();
    }
    WindowView f() const { return h->View(); }
    QString operator()(const QString& name) const { return dir(name); }

    UmaskScope mask{022};
    TempFolder dir;
    std::unique_ptr<WindowHarness> h;
    QByteArray content; // the source's bytes as the parts must hold them
    // What the run said: the window's boxes, or parcelon-cli's status and error stream.
    QStringList boxes;
    bool errorReported = false;
    int status = -1;
    QString err;
    QByteArrayList before; // every file below the folder before the run, for a run that must change nothing
};

// ------------------------------------------------------------ the two routes

// Runs one step in every pump of a window run, until it says it is done.
struct WhilePumping {
    explicit WhilePumping(std::function<bool()> step)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, step] { done = done || step(); });
        timer.start(0);
    }
    QTimer timer;
    bool done = false;
};

// The source typed into the field (no 1 MiB floor there), cut in equal parts.
void WindowSplit(Scene& s, const QString& source, int parts, const QString& out = {})
{
    const WindowView f = s.f();
    f.split.sourceEdit->setText(source);
    if (!out.isEmpty())
        f.split.outputFolderEdit->setText(out);
    f.split.partCountSpin->SetValue(parts);
    QTest::mouseClick(f.split.splitButton, Qt::LeftButton);
}

void WindowJoin(Scene& s, const QString& firstPart, const QString& output)
{
    const WindowView f = s.f();
    s.h->dialogs.FileAnswers.push_back(firstPart);
    QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
    f.join.outputEdit->setText(output);
    QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
}

// Closes the window once `when` holds during a run, answering the stop question with Yes.
void StopTheWindowWhen(Scene& s, std::function<bool()> when, const std::function<void()>& start)
{
    s.h->dialogs.MessageAnswers.push_back(platform::mrYes);
    WhilePumping stop([&s, when] {
        if (!when())
            return false;
        s.f().window.close();
        return true;
    });
    start();
    QTRY_VERIFY(!s.f().window.isVisible());
    QVERIFY(stop.done);
}

// parcelon-cli in the scene's folder. act runs once, as soon as ready holds
// while the command runs; fileSizeLimit applies to the command alone.
void RunCli(Scene& s, const QStringList& arguments, std::function<bool()> ready = {},
            std::function<void(qint64 processId)> act = {}, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    QProcess process;
    process.setWorkingDirectory(s.dir.Path());
    process.setChildProcessModifier([fileSizeLimit] {
        if (fileSizeLimit != RLIM_INFINITY) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    process.start(QStringLiteral(PARCELON_CLI_EXECUTABLE), arguments);
    QVERIFY(process.waitForStarted());
    bool acted = !act;
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(acted ? 1000 : 1)) {
        if (!acted && ready()) {
            act(process.processId());
            acted = true;
        }
        if (clock.hasExpired(300000)) {
            process.kill();
            QFAIL("parcelon-cli did not end");
        }
    }
    QVERIFY2(acted, "parcelon-cli ended before the moment to act came");
    s.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    s.err = QString::fromUtf8(process.readAllStandardError());
}

// Sends the signal to a running parcelon-cli once the file exists.
std::function<void(qint64)> Signal(int signal)
{
    return [signal](qint64 processId) { ::kill(pid_t(processId), signal); };
}
std::function<bool()> Exists(const QString& path)
{
    return [path] { return QFileInfo::exists(path); };
}

// ------------------------------------------------------------ the files left

// Files of the folder named as parts of name, by number; the record apart.
QStringList PartsOnDisk(const QString& folder, const QString& name)
{
    QStringList parts;
    for (const QString& entry : QDir(folder).entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::System))
        if (entry != split::SetRecordName(name))
            parts << entry;
    return parts;
}

split::SetRecord RecordOf(const QString& folder, const QString& name, bool complete)
{
    const split::ReadRecord read = split::ReadSetRecord(split::SetRecordPath(folder, name));
    [&] {
        QCOMPARE(read.Kind, split::RecordFileKind::Record);
        QCOMPARE(read.Record.Complete, complete);
    }();
    return read.Record;
}

// A whole set: the record says complete, and the parts are the source's bytes.
void VerifyWholeSet(const QString& folder, const QString& name, const QByteArray& content, int count)
{
    const split::SetRecord record = RecordOf(folder, name, true);
    QCOMPARE(record.SourceSize, int64_t(content.size()));
    QCOMPARE(record.PartCount(), count);
    QCOMPARE(PartsOnDisk(folder, name).size(), count);
    int64_t offset = 0;
    for (int k = 1; k <= count; ++k) {
        const QByteArray part = ReadWholeFile(folder + u'/' + name + split::PartSuffix(k));
        QCOMPARE(part, content.mid(offset, part.size()));
        QCOMPARE(int64_t(part.size()), record.PartSizes[size_t(k - 1)]);
        offset += part.size();
    }
    QCOMPARE(offset, int64_t(content.size()));
}

// An unfinished set: the record says "writing" with every planned part; the
// parts on disk are 1 to m, whole (the last one may be cut short when the run
// failed rather than stopped), and none after them.
void VerifyUnfinishedSet(const QString& folder, const QString& name, const QByteArray& content, bool lastMayBeShort)
{
    const split::SetRecord record = RecordOf(folder, name, false);
    QCOMPARE(record.SourceSize, int64_t(content.size()));
    const qsizetype present = PartsOnDisk(folder, name).size();
    QVERIFY(present < record.PartCount());
    int64_t offset = 0;
    for (int k = 1; k <= present; ++k) {
        const QString path = folder + u'/' + name + split::PartSuffix(k);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        const QByteArray part = ReadWholeFile(path);
        QCOMPARE(part, content.mid(offset, part.size()));
        if (k < present || !lastMayBeShort)
            QCOMPARE(int64_t(part.size()), record.PartSizes[size_t(k - 1)]);
        offset += part.size();
    }
}

// Nothing but the files named is left in the folder.
void VerifyOnly(const QString& folder, QStringList names)
{
    names.sort();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name),
             names);
}

// ------------------------------------------------------------ the rows

const QString StopSplitQuestion = QStringLiteral(
    "The split is not finished: the part being written will be removed, the parts already written stay.\r\n\r\n"
    "Stop and close the window?");
const QString StopJoinQuestion = QStringLiteral(
    "The join is not finished: its unfinished output file will be removed.\r\n\r\nStop and close the window?");
const QString StaleParts = QStringLiteral("Parts of an earlier split are in \"%dir/\": \"data.bin.004\" to "
                                          "\"data.bin.005\" (2 files).\r\nThey would be joined with the new parts.");
const QString NoSize = QStringLiteral(
    "\"%1\" has no size to split by: it is a device, a pipe or a file that the system makes up as it is read.");
const QString ChangedWhileSplit =
    QStringLiteral("The file \"%dir/live.bin\" changed while it was split.\r\nThe split is unfinished.");
const QString LongName = QString(251, u'n');

struct Row {
    const char* name;
    std::function<void(Scene&)> arrange = {}; // files on disk before either run
    std::function<void(Scene&)> window = {};  // the action through the window; none: parcelon-cli only
    std::function<void(Scene&)> cli = {};     // the same through parcelon-cli; none: the window only
    std::function<void(Scene&)> verify = {};  // the files left, whichever way
    // The words: the window's boxes, parcelon-cli's status and error stream
    // (%dir stands for the folder). anyError: a failure whose words are not
    // this table's business, only that it is one.
    QStringList boxes = {};
    int status = 0;
    QString err = {};
    bool anyError = false;
};

// The earlier split: data.bin of 5 MiB in five parts, then a new data.bin of 3 MiB.
void ArrangeEarlierSet(Scene& s)
{
    const QString source = s.dir.MakeFile(QStringLiteral("data.bin"), 5 << 20, 7);
    split::RunSplit({source, s.dir.Path(), 5 << 20, split::PlanEqualParts(5 << 20, 5), {}}, {});
    s.content = PatternBytes(0, 3 << 20, 8);
    s.dir.MakeFile(QStringLiteral("data.bin"), s.content);
}

// A set of many one-byte parts in "parts", so that a join runs long enough to stop.
void ArrangeLongSet(Scene& s, int64_t parts)
{
    s.content = PatternBytes(0, parts, 3);
    const QString source = s.dir.MakeFile(QStringLiteral("long.bin"), s.content);
    split::RunSplit({source, s(QStringLiteral("parts")), parts, split::PlanVolume(parts, QStringLiteral("1"), {}), {}},
                    {});
}

// 200,000 parts of one byte, stopped by the signal once the fiftieth exists.
void CliSplitStoppedBy(Scene& s, int signal)
{
    s.content = PatternBytes(0, 200000);
    s.dir.MakeFile(QStringLiteral("stop.bin"), s.content);
    RunCli(s, {"split", "stop.bin", "--volume", "1"}, Exists(s(QStringLiteral("stop.bin.050"))), Signal(signal));
}

void VerifySplitStopped(Scene& s) { VerifyUnfinishedSet(s.dir.Path(), QStringLiteral("stop.bin"), s.content, false); }

// A join of 50,000 one-byte parts, stopped by the signal once 100 are joined.
void CliJoinStoppedBy(Scene& s, int signal)
{
    ArrangeLongSet(s, 50000);
    RunCli(
        s, {"join", "parts/long.bin.001", "--out", "joined.bin"},
        [&s] { return FileSize(join::UnfinishedPath(s(QStringLiteral("joined.bin")))) >= 100; }, Signal(signal));
}

void VerifyJoinStopped(Scene& s)
{
    QVERIFY(!QFileInfo::exists(s(QStringLiteral("joined.bin"))));
    QVERIFY(!QFileInfo::exists(join::UnfinishedPath(s(QStringLiteral("joined.bin")))));
    const split::SetRecord record = RecordOf(s(QStringLiteral("parts")), QStringLiteral("long.bin"), true);
    QCOMPARE(PartsOnDisk(s(QStringLiteral("parts")), QStringLiteral("long.bin")).size(), record.PartCount());
}

// f.bin of 30,000 bytes beside an entry made where its second part goes, and
// keep/thesis.txt outside the set; everything as it is then is kept in before.
void ArrangeNamedLikeAPart(Scene& s,
                           const std::function<void(const QByteArray& part, const QByteArray& elsewhere)>& make)
{
    s.content = PatternBytes(0, 30000);
    s.dir.MakeFile(QStringLiteral("f.bin"), s.content);
    QDir(s.dir.Path()).mkpath(QStringLiteral("keep"));
    const QString thesis = s.dir.MakeFile(QStringLiteral("keep/thesis.txt"), QByteArray("my thesis"));
    make(QFile::encodeName(s(QStringLiteral("f.bin.002"))), QFile::encodeName(thesis));
    s.before = s.dir.NativeSnapshot();
}

void VerifyNothingChanged(Scene& s) { QCOMPARE(s.dir.NativeSnapshot(), s.before); }

const QString SetInUse = QStringLiteral("The parts of \"same.bin\" in \"%dir/out\" are in use by another run: a split "
                                        "or a join of them has not ended.\r\nThe file was not split.");

// Two sources named same.bin, in a and in b, of the same size; the output folder out.
void ArrangeSameNames(Scene& s, int64_t size)
{
    for (const char* folder : {"a", "b", "out"})
        QDir(s.dir.Path()).mkpath(QString::fromLatin1(folder));
    s.content = PatternBytes(0, size, 4);
    s.dir.MakeFile(QStringLiteral("a/same.bin"), s.content);
    s.dir.MakeFile(QStringLiteral("b/same.bin"), size, 5);
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows{
        {.name = "stale parts of an earlier split, removed when asked",
         .arrange = ArrangeEarlierSet,
         .window =
             [](Scene& s) {
                 s.h->dialogs.MessageAnswers.push_back(platform::mrYes);
                 WindowSplit(s, s(QStringLiteral("data.bin")), 3);
             },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "data.bin", "--parts", "3", "--replace"});
             },
         .verify =
             [](Scene& s) {
                 VerifyWholeSet(s.dir.Path(), QStringLiteral("data.bin"), s.content, 3);
                 QVERIFY(!QFileInfo::exists(s(QStringLiteral("data.bin.004"))));
             },
         .boxes = {StaleParts
                       + QStringLiteral("\r\n\r\nRemove them and split? No leaves the folder as it is and "
                                        "splits nothing."),
                   QStringLiteral("Split Completed")}},
        {.name = "stale parts of an earlier split, kept: nothing is split",
         .arrange = ArrangeEarlierSet,
         .window =
             [](Scene& s) {
                 s.h->dialogs.MessageAnswers.push_back(platform::mrNo);
                 WindowSplit(s, s(QStringLiteral("data.bin")), 3);
             },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "data.bin", "--parts", "3"});
             },
         .verify =
             [](Scene& s) { VerifyWholeSet(s.dir.Path(), QStringLiteral("data.bin"), PatternBytes(0, 5 << 20, 7), 5); },
         .boxes = {StaleParts
                   + QStringLiteral("\r\n\r\nRemove them and split? No leaves the folder as it is and "
                                    "splits nothing.")},
         .status = 1,
         .err = StaleParts + QStringLiteral("\r\nThe file was not split; --replace removes them.")},
        {.name = "split stopped: the window's stop, SIGINT",
         .window =
             [](Scene& s) {
                 s.content = PatternBytes(0, 4 << 20);
                 const QString source = s.dir.MakeFile(QStringLiteral("stop.bin"), s.content);
                 StopTheWindowWhen(
                     s, [&s] { return s.f().split.statusLabel->text() == QLatin1String("stop.bin.002"); },
                     [&] { WindowSplit(s, source, 4); });
             },
         .cli = [](Scene& s) { CliSplitStoppedBy(s, SIGINT); },
         .verify = VerifySplitStopped,
         .boxes = {StopSplitQuestion},
         .status = 128 + SIGINT},
        {.name = "split stopped by SIGTERM",
         .cli = [](Scene& s) { CliSplitStoppedBy(s, SIGTERM); },
         .verify = VerifySplitStopped,
         .status = 128 + SIGTERM},
        {.name = "disk full in the first part",
         .arrange =
             [](Scene& s) {
                 s.content = PatternBytes(0, 3 << 20);
                 s.dir.MakeFile(QStringLiteral("full.bin"), s.content);
             },
         .window =
             [](Scene& s) {
                 FileSizeLimit limit(300000);
                 WindowSplit(s, s(QStringLiteral("full.bin")), 3);
             },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "full.bin", "--parts", "3"}, {}, {}, 300000);
             },
         .verify =
             [](Scene& s) {
                 VerifyUnfinishedSet(s.dir.Path(), QStringLiteral("full.bin"), s.content, true);
                 QCOMPARE(FileSize(s(QStringLiteral("full.bin.001"))), int64_t(300000));
             },
         .status = 1,
         .anyError = true},
        {.name = "a part name too long at .1000: refused before anything is written",
         .arrange = [](Scene& s) { s.dir.MakeFile(LongName, 2000); },
         .window = [](Scene& s) { WindowSplit(s, s(LongName), 1000); },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", LongName, "--parts", "1000"});
             },
         .verify = [](Scene& s) { VerifyOnly(s.dir.Path(), {LongName}); },
         .boxes = {QStringLiteral("Cannot create file \"%dir/%1.1000\". File name too long.").arg(LongName)},
         .status = 1,
         .err = QStringLiteral("Cannot create file \"%dir/%1.1000\". File name too long").arg(LongName)},
        {.name = "source grown between its choice and Split",
         .arrange = [](Scene& s) { s.dir.MakeFile(QStringLiteral("grow.bin"), 2000000); },
         .window =
             [](Scene& s) {
                 QVERIFY(s.f().split.page->loadSource(s(QStringLiteral("grow.bin"))));
                 s.dir.MakeFile(QStringLiteral("grow.bin"), 5000000);
                 QTest::mouseClick(s.f().split.splitButton, Qt::LeftButton);
             },
         .verify = [](Scene& s) { VerifyOnly(s.dir.Path(), {QStringLiteral("grow.bin")}); },
         .boxes = {QStringLiteral("The file \"%dir/grow.bin\" changed after it was chosen (2000000 bytes then, "
                                  "5000000 now).\r\nThe file was not split; please choose it again.")}},
        {.name = "source changed during the run",
         .window =
             [](Scene& s) {
                 s.content = PatternBytes(0, 3 << 20);
                 const QString source = s.dir.MakeFile(QStringLiteral("live.bin"), s.content);
                 WhilePumping grow([&s, source] {
                     if (s.f().split.progressBar->value() != 1)
                         return false;
                     QFile file(source);
                     file.open(QIODevice::Append);
                     file.write("more");
                     return true;
                 });
                 WindowSplit(s, source, 3);
             },
         .cli =
             [](Scene& s) {
                 s.content = PatternBytes(0, 200000);
                 const QString source = s.dir.MakeFile(QStringLiteral("live.bin"), s.content);
                 RunCli(s, {"split", "live.bin", "--volume", "1"}, Exists(s(QStringLiteral("live.bin.050"))),
                        [source](qint64) {
                            QFile file(source);
                            file.open(QIODevice::Append);
                            file.write("more");
                        });
             },
         .verify = [](Scene& s) { VerifyUnfinishedSet(s.dir.Path(), QStringLiteral("live.bin"), s.content, false); },
         .boxes = {ChangedWhileSplit},
         .status = 1,
         .err = ChangedWhileSplit},
        {.name = "parts and the joined file are as private as the source",
         .arrange =
             [](Scene& s) {
                 s.content = PatternBytes(0, 2 << 20);
                 ::chmod(QFile::encodeName(s.dir.MakeFile(QStringLiteral("key.bin"), s.content)).constData(), 0600);
                 QDir().mkpath(s(QStringLiteral("parts")));
                 // Files the runs replace, readable by everyone until then.
                 for (const char* name : {"parts/key.bin.002", "joined.bin"})
                     ::chmod(QFile::encodeName(s.dir.MakeFile(QString::fromLatin1(name), 10)).constData(), 0644);
             },
         .window =
             [](Scene& s) {
                 WindowSplit(s, s(QStringLiteral("key.bin")), 2, s(QStringLiteral("parts")));
                 s.h->dialogs.MessageAnswers.push_back(platform::mrYes);
                 WindowJoin(s, s(QStringLiteral("parts/key.bin.001")), s(QStringLiteral("joined.bin")));
             },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "key.bin", "--parts", "2", "--out", "parts"});
                 if (s.status == 0)
                     RunCli(s, {"join", "parts/key.bin.001", "--out", "joined.bin", "--replace"});
             },
         .verify =
             [](Scene& s) {
                 VerifyWholeSet(s(QStringLiteral("parts")), QStringLiteral("key.bin"), s.content, 2);
                 QCOMPARE(ReadWholeFile(s(QStringLiteral("joined.bin"))), s.content);
                 for (const char* name :
                      {"parts/key.bin.001", "parts/key.bin.002", "parts/key.bin.parcelon", "joined.bin"})
                     QVERIFY2(PermissionBits(s(QString::fromLatin1(name))) == 0600, name);
             },
         .boxes = {QStringLiteral("Split Completed"), join::ReplaceOutputQuestion(QStringLiteral("%dir/joined.bin")),
                   QStringLiteral("Join Completed")}},
        {.name = "join stopped: the window's stop, SIGINT",
         .window =
             [](Scene& s) {
                 ArrangeLongSet(s, 3000);
                 StopTheWindowWhen(
                     s, [&s] { return s.f().join.progressBar->value() == 100; },
                     [&] { WindowJoin(s, s(QStringLiteral("parts/long.bin.001")), s(QStringLiteral("joined.bin"))); });
             },
         .cli = [](Scene& s) { CliJoinStoppedBy(s, SIGINT); },
         .verify = VerifyJoinStopped,
         .boxes = {StopJoinQuestion},
         .status = 128 + SIGINT},
        {.name = "join stopped by SIGTERM",
         .cli = [](Scene& s) { CliJoinStoppedBy(s, SIGTERM); },
         .verify = VerifyJoinStopped,
         .status = 128 + SIGTERM},
        // A kill leaves only a file whose name says it is unfinished, and the
        // next join into that output takes its place.
        {.name = "join killed, then joined again",
         .cli =
             [](Scene& s) {
                 CliJoinStoppedBy(s, SIGKILL);
                 QCOMPARE(s.status, -1);
                 QVERIFY(!QFileInfo::exists(s(QStringLiteral("joined.bin"))));
                 QVERIFY(QFileInfo::exists(join::UnfinishedPath(s(QStringLiteral("joined.bin")))));
                 RunCli(s, {"join", "parts/long.bin.001", "--out", "joined.bin"});
             },
         .verify =
             [](Scene& s) {
                 QCOMPARE(ReadWholeFile(s(QStringLiteral("joined.bin"))), s.content);
                 QVERIFY(!QFileInfo::exists(join::UnfinishedPath(s(QStringLiteral("joined.bin")))));
             }},
        {.name = "a pseudo-file as the source (/proc/cpuinfo)",
         .window =
             [](Scene& s) {
                 s.h->dialogs.FileAnswers.push_back(QStringLiteral("/proc/cpuinfo"));
                 QTest::mouseClick(s.f().split.sourceButton, Qt::LeftButton);
                 QCOMPARE(s.f().split.sourceEdit->text(), QString());
             },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "/proc/cpuinfo", "--parts", "2", "--out", "out"});
             },
         .verify = [](Scene& s) { VerifyOnly(s.dir.Path(), {}); },
         .boxes = {NoSize.arg(QStringLiteral("/proc/cpuinfo"))},
         .status = 1,
         .err = NoSize.arg(QStringLiteral("/proc/cpuinfo"))},
        {.name = "a device as the source (/dev/zero)",
         .window = [](Scene& s) { WindowSplit(s, QStringLiteral("/dev/zero"), 2, s(QStringLiteral("out"))); },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "/dev/zero", "--parts", "2", "--out", "out"});
             },
         .verify = [](Scene& s) { VerifyOnly(s.dir.Path(), {}); },
         .boxes = {NoSize.arg(QStringLiteral("/dev/zero"))},
         .status = 1,
         .err = NoSize.arg(QStringLiteral("/dev/zero"))},
        // The old set stays joinable: nothing of it, record included, changes
        // before every part's name is known to take the new part.
        {.name = "a write-protected set (its parts read-only): refused, nothing of it changes",
         .arrange =
             [](Scene& s) {
                 const QString source = s.dir.MakeFile(QStringLiteral("ro.bin"), 30000, 7);
                 split::SplitJob earlier{source, s.dir.Path(), 30000, split::PlanEqualParts(30000, 3), {}};
                 earlier.RecordMd5s = true;
                 split::RunSplit(earlier, {});
                 for (const char* part : {"ro.bin.001", "ro.bin.002", "ro.bin.003"})
                     ::chmod(QFile::encodeName(s(QString::fromLatin1(part))).constData(), 0444);
                 s.dir.MakeFile(QStringLiteral("ro.bin"), 30000, 8);
                 s.before = s.dir.NativeSnapshot();
             },
         .window = [](Scene& s) { WindowSplit(s, s(QStringLiteral("ro.bin")), 3); },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "ro.bin", "--parts", "3"});
             },
         .verify = VerifyNothingChanged,
         .boxes = {QStringLiteral("Cannot create file \"%dir/ro.bin.001\". Permission denied.")},
         .status = 1,
         .err = QStringLiteral("Cannot create file \"%dir/ro.bin.001\". Permission denied")},
        // Not written through, not replaced: refused, and the file it leads to left alone.
        {.name = "a link named like a part, to a file outside the set",
         .arrange =
             [](Scene& s) {
                 ArrangeNamedLikeAPart(s, [](const QByteArray& part, const QByteArray&) {
                     QVERIFY(::symlink("keep/thesis.txt", part.constData()) == 0);
                 });
             },
         .window = [](Scene& s) { WindowSplit(s, s(QStringLiteral("f.bin")), 3); },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "f.bin", "--parts", "3"});
             },
         .verify = VerifyNothingChanged,
         .boxes = {QStringLiteral("Cannot create file \"%dir/f.bin.002\". It is a link to another file, which is left "
                                  "alone.")},
         .status = 1,
         .err = QStringLiteral(
             "Cannot create file \"%dir/f.bin.002\". It is a link to another file, which is left alone")},
        {.name = "a part that is another name of a file outside the set (a hard link)",
         .arrange =
             [](Scene& s) {
                 ArrangeNamedLikeAPart(s, [](const QByteArray& part, const QByteArray& elsewhere) {
                     QVERIFY(::link(elsewhere.constData(), part.constData()) == 0);
                 });
             },
         .window = [](Scene& s) { WindowSplit(s, s(QStringLiteral("f.bin")), 3); },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "f.bin", "--parts", "3"});
             },
         .verify = VerifyNothingChanged,
         .boxes = {QStringLiteral("Cannot create file \"%dir/f.bin.002\". It is a file with other names as well (a "
                                  "hard link), which is left alone.")},
         .status = 1,
         .err = QStringLiteral("Cannot create file \"%dir/f.bin.002\". It is a file with other names as well (a hard "
                               "link), which is left alone")},
        // Parts small enough for the pipe to take: nothing waits, and the
        // split would call a set whole whose second part went down the pipe.
        {.name = "a pipe named like a part",
         .arrange =
             [](Scene& s) {
                 ArrangeNamedLikeAPart(s, [](const QByteArray& part, const QByteArray&) {
                     QVERIFY(::mkfifo(part.constData(), 0600) == 0);
                 });
             },
         .window = [](Scene& s) { WindowSplit(s, s(QStringLiteral("f.bin")), 3); },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "f.bin", "--parts", "3"});
             },
         .verify = VerifyNothingChanged,
         .boxes = {QStringLiteral("Cannot create file \"%dir/f.bin.002\". It is a pipe, not a file.")},
         .status = 1,
         .err = QStringLiteral("Cannot create file \"%dir/f.bin.002\". It is a pipe, not a file")},
        // One split owns a set's names from start to end, whichever program
        // runs each: the one that comes second, while the first is paused
        // between two parts, is refused before it writes, and so is a join.
        {.name = "two splits of sources of the same name into one folder",
         .window =
             [](Scene& s) {
                 ArrangeSameNames(s, 3 << 20);
                 int status = -1;
                 QString err;
                 WhilePumping second([&] {
                     if (s.f().split.progressBar->value() != 1)
                         return false;
                     RunCli(s, {"split", "b/same.bin", "--parts", "3", "--out", "out"});
                     status = s.status;
                     err = s.err;
                     RunCli(s, {"join", "out/same.bin.001", "--out", "joined.bin"});
                     return true;
                 });
                 WindowSplit(s, s(QStringLiteral("a/same.bin")), 3, s(QStringLiteral("out")));
                 QVERIFY(second.done);
                 QCOMPARE(status, 1);
                 const QString refusal = QString(SetInUse).replace(QStringLiteral("%dir"), s.dir.Path());
                 QCOMPARE(err, QStringLiteral("parcelon-cli: ")
                                   + QString(refusal).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + u'\n');
                 QCOMPARE(s.status, 1);
                 QVERIFY(!QFileInfo::exists(s(QStringLiteral("joined.bin"))));
             },
         .cli =
             [](Scene& s) {
                 // As many parts of one byte each way, so that neither sees the other's as stale.
                 ArrangeSameNames(s, 50000);
                 QStringList boxes;
                 RunCli(s, {"split", "a/same.bin", "--volume", "1", "--out", "out"},
                        Exists(s(QStringLiteral("out/same.bin.050"))), [&s, &boxes](qint64 processId) {
                            ::kill(pid_t(processId), SIGSTOP);
                            s.f().split.partCountSpin->MaxValue = 50000;
                            WindowSplit(s, s(QStringLiteral("b/same.bin")), 50000, s(QStringLiteral("out")));
                            boxes = s.h->dialogs.Texts();
                            ::kill(pid_t(processId), SIGCONT);
                        });
                 QCOMPARE(boxes, QStringList{QString(SetInUse).replace(QStringLiteral("%dir"), s.dir.Path())});
             },
         .verify =
             [](Scene& s) {
                 VerifyWholeSet(s(QStringLiteral("out")), QStringLiteral("same.bin"), s.content,
                                RecordOf(s(QStringLiteral("out")), QStringLiteral("same.bin"), true).PartCount());
             },
         .boxes = {QStringLiteral("Split Completed")}},
        {.name = "a missing file given at start-up, then dropped",
         .window =
             [](Scene& s) {
                 const QString missing = s(QStringLiteral("missing.iso"));
                 s.h.reset();
                 s.h = std::make_unique<WindowHarness>(QStringList{QStringLiteral("parcelon"), missing});
                 s.h->Show();
                 DropMessage drop{s.f().split.sourceEdit->mapTo(&s.f().window, s.f().split.sourceEdit->rect().center()),
                                  {missing},
                                  {}};
                 s.f().window.takeDrop(drop);
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
                 QCOMPARE(s.f().split.sourceEdit->text(), QString());
                 QCOMPARE(s.f().tabs->currentIndex(), 0);
             },
         .cli =
             [](Scene& s) {
                 RunCli(s, {"split", "missing.iso", "--parts", "2"});
             },
         .verify = [](Scene& s) { VerifyOnly(s.dir.Path(), {}); },
         .boxes = {QStringLiteral("Cannot open file \"%dir/missing.iso\". No such file or directory."),
                   QStringLiteral("Cannot open file \"%dir/missing.iso\". No such file or directory.")},
         .status = 1,
         .err = QStringLiteral("Cannot open file \"%dir/missing.iso\". No such file or directory")},
    };
    return rows;
}

} // namespace

class SplitIntegrityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }
    // The join's listing enters folders: leave every window an empty start folder.
    void init() { start_ = std::make_unique<EmptyCurrentFolder>(); }
    void cleanup() { start_.reset(); }

    void rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("throughTheWindow");
        for (size_t i = 0; i < Rows().size(); ++i) {
            if (Rows()[i].window)
                QTest::addRow("%s, window", Rows()[i].name) << int(i) << true;
            if (Rows()[i].cli)
                QTest::addRow("%s, parcelon-cli", Rows()[i].name) << int(i) << false;
        }
    }

    void rows()
    {
        QFETCH(int, row);
        QFETCH(bool, throughTheWindow);
        const Row& r = Rows()[size_t(row)];
        Scene s;
        if (r.arrange)
            r.arrange(s);
        if (QTest::currentTestFailed())
            return;
        (throughTheWindow ? r.window : r.cli)(s);
        if (QTest::currentTestFailed())
            return;
        r.verify(s);
        if (QTest::currentTestFailed())
            return;

        const auto withFolder = [&](QString text) { return text.replace(QLatin1String("%dir"), s.dir.Path()); };
        if (throughTheWindow) {
            const auto& messages = s.h->dialogs.Messages;
            if (r.anyError) {
                QCOMPARE(int(messages.size()), 1);
                QVERIFY(messages[0].isErrorReport);
            } else {
                QStringList expected;
                for (const QString& box : r.boxes)
                    expected << withFolder(box);
                QCOMPARE(s.h->dialogs.Texts(), expected);
            }
            QCOMPARE(OpenFilesUnder(s.dir.Path()), QStringList());
        } else {
            QCOMPARE(s.status, r.status);
            if (r.anyError)
                QVERIFY(!s.err.isEmpty());
            else
                QCOMPARE(s.err, r.err.isEmpty()
                                    ? QString()
                                    : QStringLiteral("parcelon-cli: ")
                                          + withFolder(r.err).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                          + u'\n');
        }
    }

private:
    std::unique_ptr<EmptyCurrentFolder> start_;
};

QTEST_MAIN(SplitIntegrityTest)
#include "SplitIntegrityTest.moc"
