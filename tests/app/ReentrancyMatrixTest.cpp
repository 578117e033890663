// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Actions started inside the pumping of a running split, join or digest: one
// table per running operation, each row one action, each checking that the
// running operation's output is exact and that its fields and bars agree
// afterwards, and what the nested action itself did. Closing the window is
// one of the actions: the user is asked whether to stop; a stop ends every run
// at its next pump, removes the file left unfinished, closes every file, and
// the window closes once the runs have ended.
// Not repeated here: drops on the three fields during each run
// (StartupAndDropTest), and a second digest or a split inside a digest
// (ChecksumPageTest).
#include "join/JoinPlan.h"
#include "join/PartFiles.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "split/SplitPlan.h"
#include "support/Faults.h"
#include "support/WindowHarness.h"

#include <QAbstractButton>
#include <QTimer>
#include <functional>

using platform::MsgDlgType;

namespace {

const QString SplitCompleted = QStringLiteral("Split Completed");
const QString JoinCompleted = join::JoinCompletedText(join::NoRecordNote());
const QString InUse = platform::SysErrorMessage(platform::ErrorSharingViolation) + u'.';
const QString AbcDigest = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");

// The window, and files in a folder of their own for the nested actions.
struct Scene : WindowHarness {
    Scene()
    {
        Show();
        QDir().mkpath(dir(QStringLiteral("elsewhere")));
        otherSource = dir.MakeFile(QStringLiteral("elsewhere/other.bin"), 2 << 20, 5);
        otherParts =
            WriteParts(dir, QStringLiteral("elsewhere/x.bin"), {70000, 70000, 7}, QStringLiteral("elsewhere/x.src"));
        abc = dir.MakeFile(QStringLiteral("elsewhere/abc.txt"), QByteArray("abc"));
    }
    WindowView f() const { return View(); }

    QString otherSource;
    QStringList otherParts;
    QString abc;
    QString running; // the running operation's main file (source, output, digested file)
    QStringList runningParts;
    QString stopQuestion; // the question a close asks, once asked
};

// ------------------------------------------------------------ nested actions

void BrowseSplitSource(Scene& s)
{
    s.dialogs.FileAnswers.push_back(s.otherSource);
    QTest::mouseClick(s.f().split.sourceButton, Qt::LeftButton);
}
void LoadSplitSource(Scene& s) { s.f().split.page->loadSource(s.otherSource); }
void SwitchMode(Scene& s) { QTest::mouseClick(s.f().split.volumeRadio, Qt::LeftButton); }
void ChooseFirstPart(Scene& s)
{
    s.dialogs.FileAnswers.push_back(s.otherParts[0]);
    QTest::mouseClick(s.f().join.firstPartButton, Qt::LeftButton);
}
void StartJoin(Scene& s)
{
    ChooseFirstPart(s);
    QTest::mouseClick(s.f().join.joinButton, Qt::LeftButton);
}
void StartSplit(Scene& s)
{
    s.f().split.page->loadSource(s.otherSource);
    s.f().split.partCountSpin->SetValue(2);
    QTest::mouseClick(s.f().split.splitButton, Qt::LeftButton);
}
void StartDigest(Scene& s)
{
    s.dialogs.FileAnswers.push_back(s.abc);
    QTest::mouseClick(s.f().checksum.fileButton, Qt::LeftButton);
}
void CloseAnswering(Scene& s, int answer)
{
    s.dialogs.MessageAnswers.push_back(answer);
    s.dialogs.WhileOpen = [&s](const platform::MessageBoxRequest& box) {
        if (box.type == MsgDlgType::Confirmation) {
            s.stopQuestion = box.text;
            QCOMPARE(box.buttons, platform::mbYes | platform::mbNo);
        }
    };
    s.f().window.close();
}
void CloseNo(Scene& s) { CloseAnswering(s, platform::mrNo); }
void CloseYes(Scene& s) { CloseAnswering(s, platform::mrYes); }

// What the nested actions leave behind, when they ran to their end.
void VerifyNestedJoin(Scene& s)
{
    QVERIFY(ConcatenationEquals({s.dir(QStringLiteral("elsewhere/x.bin"))}, s.dir(QStringLiteral("elsewhere/x.src"))));
}
void VerifyNestedSplit(Scene& s)
{
    QVERIFY(ConcatenationEquals({s.otherSource + QStringLiteral(".001"), s.otherSource + QStringLiteral(".002")},
                                s.otherSource));
}
void VerifyNestedDigest(Scene& s)
{
    QCOMPARE(s.f().checksum.fileEdit->text(), s.abc);
    QCOMPARE(s.f().checksum.digestEdit->text(), AbcDigest);
}
void VerifyOtherSourceLoaded(Scene& s)
{
    QCOMPARE(s.f().split.sourceEdit->text(), s.otherSource);
    QCOMPARE(s.f().split.page->sourceFileSize(), int64_t(2 << 20));
}
void VerifyFirstPartChosen(Scene& s)
{
    QCOMPARE(s.f().join.firstPartEdit->text(), s.otherParts[0]);
    QCOMPARE(s.f().join.outputEdit->text(), s.dir(QStringLiteral("elsewhere/x.bin")));
    QCOMPARE(s.f().join.page->partListing().Items(), (QStringList{"x.bin.001", "x.bin.002", "x.bin.003"}));
}

struct Reentry {
    const char* name;
    std::function<void(Scene&)> act;
    QStringList
        messages; // the nested action's boxes; %running stands for the running file, %joined for its "_joined" name
    std::function<void(Scene&)> verify = {};
    bool stops = false;       // the close was answered with a stop
    bool insideACopy = false; // acts while a part is open, not between two parts
};

void AddRows(const std::vector<Reentry>& rows)
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

// Runs the action once, from the first pump that meets the condition.
struct ActOnce {
    ActOnce(Scene& s, const Reentry& row, std::function<bool()> when)
    {
        QObject::connect(&timer, &QTimer::timeout, [&s, &row, when, this] {
            if (acted || !when())
                return;
            acted = true;
            running = s.f().runs.runningCount();
            row.act(s);
        });
        timer.start(0);
    }
    QTimer timer;
    bool acted = false;
    int running = 0;
};

QStringList Expected(const Reentry& row, const Scene& s, const QString& completed)
{
    QStringList texts;
    for (QString text : row.messages)
        texts << text.replace(QLatin1String("%joined"), join::JoinedName(s.running))
                     .replace(QLatin1String("%unfinished"), join::UnfinishedPath(s.running))
                     .replace(QLatin1String("%running"), s.running);
    if (!row.stops && !completed.isEmpty())
        texts << completed;
    return texts;
}

// After a stop: the window closes once the runs have ended, no file stays open.
void VerifyStopped(Scene& s)
{
    QTRY_VERIFY(!s.f().window.isVisible());
    QCOMPARE(s.f().runs.runningCount(), 0);
    QVERIFY(!s.f().runs.stopRequested());
    QCOMPARE(OpenFilesUnder(s.dir.Path()), QStringList{});
}

// A join of another file's parts into the running operation's own file.
// The user says to replace the running file; the system keeps it from being written.
void JoinIntoTheRunningFile(Scene& s)
{
    ChooseFirstPart(s);
    s.f().join.outputEdit->setText(s.running);
    s.dialogs.MessageAnswers.push_back(platform::mrYes);
    QTest::mouseClick(s.f().join.joinButton, Qt::LeftButton);
}

// The rows every running operation meets, then its own.
std::vector<Reentry> WithEveryRun(std::vector<Reentry> own)
{
    std::vector<Reentry> rows{
        {"browse for a split source", BrowseSplitSource, {}, VerifyOtherSourceLoaded},
        {"load a split source", LoadSplitSource, {}, VerifyOtherSourceLoaded},
        {"switch the sizing mode",
         SwitchMode,
         {},
         [](Scene& s) { QVERIFY(s.f().split.volumeRadio->isChecked() && s.f().split.volumeCombo->isEnabled()); }},
        {"choose a first part (enters its folder)", ChooseFirstPart, {}, VerifyFirstPartChosen},
        {"close the window and go on",
         CloseNo,
         {QStringLiteral("<question>")},
         [](Scene& s) { QVERIFY(s.f().window.isVisible()); }},
        {"close the window and stop", CloseYes, {QStringLiteral("<question>")}, VerifyStopped, true, true},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

const std::vector<Reentry>& DuringSplit()
{
    static const std::vector<Reentry> rows = WithEveryRun({
        {"start a join", StartJoin, {JoinCompleted}, VerifyNestedJoin},
        {"start a digest", StartDigest, {}, VerifyNestedDigest},
        {"press Split again", [](Scene& s) { QTest::mouseClick(s.f().split.splitButton, Qt::LeftButton); }, {}},
        {"join the parts being written",
         [](Scene& s) {
             s.dialogs.FileAnswers.push_back(s.runningParts[0]);
             QTest::mouseClick(s.f().join.firstPartButton, Qt::LeftButton);
             QTest::mouseClick(s.f().join.joinButton, Qt::LeftButton);
         },
         {join::JoinFileExistsText(QStringLiteral("%joined")),
          QStringLiteral(
              "The parts of \"src.bin\" are still being written by the split.\r\nThe parts were not joined.")},
         [](Scene& s) { QVERIFY(!QFileInfo::exists(s.f().join.outputEdit->text())); }},
        {"join into the source being split",
         JoinIntoTheRunningFile,
         {join::ReplaceOutputQuestion(QStringLiteral("%running")), "Cannot create file \"%running\". " + InUse}},
    });
    return rows;
}

const std::vector<Reentry>& DuringJoin()
{
    static const std::vector<Reentry> rows = WithEveryRun({
        {"press Join again", [](Scene& s) { QTest::mouseClick(s.f().join.joinButton, Qt::LeftButton); }, {}},
        {"start a split", StartSplit, {SplitCompleted}, VerifyNestedSplit},
        {"start a digest", StartDigest, {}, VerifyNestedDigest},
        // The output takes its name only once it is whole: until then it is
        // the unfinished file, held by the join.
        {"split the file being joined",
         [](Scene& s) {
             QVERIFY(s.f().split.page->loadSource(join::UnfinishedPath(s.running)));
             QTest::mouseClick(s.f().split.splitButton, Qt::LeftButton);
         },
         {"Cannot open file \"%unfinished\". " + InUse}},
        {"split another src.bin over the parts being joined",
         [](Scene& s) {
             QDir().mkpath(s.dir(QStringLiteral("other")));
             QVERIFY(s.f().split.page->loadSource(s.dir.MakeFile(QStringLiteral("other/src.bin"), 2 << 20, 99)));
             s.f().split.outputFolderEdit->setText(s.dir(QStringLiteral("parts")));
             QTest::mouseClick(s.f().split.splitButton, Qt::LeftButton);
         },
         {QStringLiteral("The parts of \"src.bin\" are being joined.\r\nThe file was not split.")},
         [](Scene& s) { QVERIFY(ConcatenationEquals(s.runningParts, s.dir(QStringLiteral("parts/src.orig")))); }},
    });
    return rows;
}

const std::vector<Reentry>& DuringDigest()
{
    static const std::vector<Reentry> rows = WithEveryRun({
        {"start a join", StartJoin, {JoinCompleted}, VerifyNestedJoin},
        {"join into the file being digested",
         JoinIntoTheRunningFile,
         {join::ReplaceOutputQuestion(QStringLiteral("%running")), "Cannot create file \"%running\". " + InUse}},
    });
    return rows;
}

// The boxes shown, with the stop question in a fixed form.
QStringList Shown(const Scene& s)
{
    QStringList texts = s.dialogs.Texts();
    for (QString& text : texts)
        if (text == s.stopQuestion)
            text = QStringLiteral("<question>");
    return texts;
}

} // namespace

class ReentrancyMatrixTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }
    void cleanup() { QDir::setCurrent(QDir::rootPath()); }

    void duringSplit_data() { AddRows(DuringSplit()); }
    void duringSplit()
    {
        QFETCH(int, row);
        const Reentry& r = DuringSplit()[size_t(row)];
        Scene s;
        const WindowView f = s.f();
        // The source typed as a path relative to the current folder.
        QDir().mkpath(s.dir(QStringLiteral("sub")));
        s.running = s.dir.MakeFile(QStringLiteral("sub/src.bin"), 8 << 20);
        for (int k = 1; k <= 4; ++k)
            s.runningParts << s.running + split::PartSuffix(k);
        QDir::setCurrent(s.dir.Path());
        f.split.sourceEdit->setText(QStringLiteral("sub/src.bin"));
        QCOMPARE(f.split.outputFolderEdit->text(), QStringLiteral("sub/"));
        f.split.partCountSpin->SetValue(4);

        StartAndReenter(s, r, f.split.splitButton, SplitCompleted, [&] {
            return f.split.statusLabel->text() == QLatin1String("src.bin.002")
                   && IsOpenNow(s, s.runningParts[1]) == r.insideACopy;
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f.split.splitButton->isEnabled());
        QCOMPARE(f.window.cursor().shape(), Qt::ArrowCursor);
        if (r.stops) {
            // The first part is whole, the one cut short is gone, none follows.
            QVERIFY(HoldsStart(s.runningParts[0], s.running, 2 << 20));
            for (int k = 1; k < 4; ++k)
                QVERIFY(!QFileInfo::exists(s.runningParts[k]));
            QVERIFY(s.stopQuestion.contains(QLatin1String("The split is not finished")));
            return;
        }
        QVERIFY(ConcatenationEquals(s.runningParts, s.running));
        QCOMPARE(f.split.statusLabel->text(), QStringLiteral("..."));
        QCOMPARE(f.split.progressBar->value(), 0);
        QCOMPARE(f.split.progressBar->maximum(), 4);
        // The page describes one file: whatever it names now, with that file's size.
        QCOMPARE(f.split.page->sourceFileSize(), QFileInfo(QDir(s.dir.Path()), f.split.sourceEdit->text()).size());
        QCOMPARE(f.split.fileSizeLabel->text(), split::FileSizeText(f.split.page->sourceFileSize()));
        QVERIFY(f.runs.splitPartsInProgress == std::nullopt);
    }

    void duringJoin_data() { AddRows(DuringJoin()); }
    void duringJoin()
    {
        QFETCH(int, row);
        const Reentry& r = DuringJoin()[size_t(row)];
        Scene s;
        const WindowView f = s.f();
        QDir().mkpath(s.dir(QStringLiteral("parts")));
        s.runningParts = WriteParts(s.dir, QStringLiteral("parts/src.bin"), {3 << 20, 3 << 20, 3 << 20, 3 << 20},
                                    QStringLiteral("parts/src.orig"));
        s.dialogs.FileAnswers.push_back(s.runningParts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        // The fields edited by hand to paths relative to the listing's folder.
        QCOMPARE(platform::CurrentFolder(), s.dir(QStringLiteral("parts")));
        f.join.firstPartEdit->setText(QStringLiteral("src.bin.001"));
        f.join.outputEdit->setText(QStringLiteral("joined.bin"));
        s.running = s.dir(QStringLiteral("parts/joined.bin"));

        StartAndReenter(s, r, f.join.joinButton, JoinCompleted, [&] {
            return f.join.progressBar->value() == 1 && IsOpenNow(s, s.runningParts[1]) == r.insideACopy;
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f.join.joinButton->isEnabled());
        if (r.stops) {
            QVERIFY(!QFileInfo::exists(s.running)); // the unfinished output is gone
            QVERIFY(ConcatenationEquals(s.runningParts, s.dir(QStringLiteral("parts/src.orig"))));
            QVERIFY(s.stopQuestion.contains(QLatin1String("The join is not finished")));
            return;
        }
        QVERIFY(ConcatenationEquals({s.running}, s.dir(QStringLiteral("parts/src.orig"))));
        QCOMPARE(f.join.statusLabel->text(), QStringLiteral("..."));
        QCOMPARE(f.join.progressBar->value(), 0);
        QCOMPARE(f.join.progressBar->maximum(), 4);
        QCOMPARE(f.join.workListView->toPlainText(), s.runningParts.join(u'\n'));
    }

    void duringDigest_data() { AddRows(DuringDigest()); }
    void duringDigest()
    {
        QFETCH(int, row);
        const Reentry& r = DuringDigest()[size_t(row)];
        Scene s;
        const WindowView f = s.f();
        f.tabs->setCurrentIndex(2);
        s.running = s.dir.MakeFile(QStringLiteral("digested.bin"), 13107200);
        s.dialogs.FileAnswers.push_back(s.running);
        StartAndReenter(s, r, f.checksum.fileButton, {}, [&] {
            return f.checksum.page->digestRunning() && f.checksum.percentBar->value() > 0
                   && f.checksum.percentBar->value() < 100;
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.checksum.fileEdit->text(), s.running);
        QVERIFY(!f.checksum.page->digestRunning());
        QVERIFY(!f.checksum.marqueeBar->Marquee());
        QVERIFY(f.checksum.fileButton->isEnabled());
        if (r.stops) {
            QVERIFY(f.checksum.digestEdit->text().isEmpty()); // no digest for a file not read to its end
            QVERIFY(s.stopQuestion.contains(QLatin1String("The MD5 checksum is not finished")));
            return;
        }
        QCOMPARE(f.checksum.digestEdit->text(), Md5sumUpper(s.running));
        QCOMPARE(f.checksum.percentBar->value(), 100);
    }

private:
    // Starts the run with its button, acts in the first pump that meets the
    // condition, and checks what the action and the run showed.
    static void StartAndReenter(Scene& s, const Reentry& r, QAbstractButton* start, const QString& completed,
                                std::function<bool()> when)
    {
        ActOnce once(s, r, std::move(when));
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(once.acted);
        QCOMPARE(once.running, 1);
        if (r.verify)
            r.verify(s);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Shown(s), Expected(r, s, completed));
    }
    static bool IsOpenNow(const Scene& s, const QString& path) { return OpenFilesUnder(s.dir.Path()).contains(path); }
    static bool HoldsStart(const QString& file, const QString& source, int64_t length)
    {
        return FileSize(file) == length && ReadWholeFile(file) == ReadWholeFile(source).left(length);
    }
};

QTEST_MAIN(ReentrancyMatrixTest)
#include "ReentrancyMatrixTest.moc"
