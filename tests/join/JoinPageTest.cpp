#include "join/JoinPlan.h"
#include "PartFiles.h"
#include "platform/Fonts.h"
#include "support/WindowHarness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

using platform::MsgDlgType;

namespace {

// What the page shows while a run pumps messages, recorded from a timer that
// fires inside the pumping.
struct RunWatcher {
    explicit RunWatcher(Tmainformf& form)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &form] {
            const QString text = form.Label1->text();
            if (statuses.isEmpty() || statuses.back() != text)
                statuses << text;
            buttonEverEnabled = buttonEverEnabled || form.Btn_JoinStart->isEnabled();
            positions << form.pr2->value();
        });
        timer.start();
    }
    QTimer timer;
    QStringList statuses;
    QList<int> positions;
    bool buttonEverEnabled = false;
};

} // namespace

class JoinPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }
    // The listing starts in the current folder: give every window an empty one.
    void init() { start_ = std::make_unique<EmptyCurrentFolder>(); }
    void cleanup() { start_.reset(); }

    void pageHoldsItsControls()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const std::pair<const char*, QRect> places[] = {
            {"LabeledEdit3", {11, 21, 400, 23}},   {"Btn_JoinOpenFirstFile", {415, 14, 35, 35}},
            {"LabeledEdit4", {11, 63, 400, 23}},   {"Btn_JoinOutputFilename", {415, 55, 35, 35}},
            {"Panel3", {13, 205, 349, 1}},         {"Label7", {13, 224, 349, 75}},
            {"Btn_JoinStart", {360, 224, 87, 77}}, {"Memo1", {246, 280, 106, 41}}};
        for (const auto& [name, geometry] : places)
            QCOMPARE(h.Find(name)->geometry(), geometry);
        QCOMPARE(platform::Tag(f.LabeledEdit3), 2);
        QCOMPARE(platform::Tag(f.LabeledEdit4), 0);
        QCOMPARE(f.LabeledEdit3->EditLabel()->text(), QStringLiteral("Select first part of the file :"));
        QCOMPARE(f.LabeledEdit4->EditLabel()->text(), QStringLiteral("Output file name :"));
        QCOMPARE(f.Label3->text(), QStringLiteral("1. Select the first part of the file."));
        QCOMPARE(f.Label5->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(f.Label7->text().startsWith(QStringLiteral("To join files, please specify the first part (.001)")));
        QCOMPARE(f.Btn_JoinStart->text(), QStringLiteral("Join"));
        QCOMPARE(f.Label1->text(), QStringLiteral("..."));
        QVERIFY(f.Label1->font().bold());
        QCOMPARE(f.Label1->pos(), QPoint(2, 310));
        QVERIFY(f.Memo1->isHidden());
        QCOMPARE(f.FileListBox1.Mask(), QStringLiteral("*.0*"));
    }

    // Thousands of tiny parts are not repainted one by one: the status and the
    // bar show about 30 times a second, and the full bar at the end.
    void manyTinyPartsRepaintAtMostThirtyTimesASecond()
    {
        const auto everyPart = RunDisplay::Interval;
        RunDisplay::Interval = std::chrono::milliseconds(33);
        const auto restore = qScopeGuard([&] { RunDisplay::Interval = everyPart; });
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QStringList parts =
            WriteParts(h.dir, QStringLiteral("t.bin"), std::vector<int64_t>(3000, 10), QStringLiteral("source"));
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.Btn_JoinOpenFirstFile, Qt::LeftButton);

        RunWatcher watcher(f);
        int barAtTheEnd = 0;
        h.dialogs.WhileOpen = [&](const platform::MessageBoxRequest&) { barAtTheEnd = f.pr2->value(); };
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        const qint64 elapsed = clock.elapsed();
        watcher.timer.stop();
        QCOMPARE(h.dialogs.Texts(), QStringList{"Join Completed"});
        QVERIFY(ConcatenationEquals({h.dir(QStringLiteral("t.bin"))}, h.dir(QStringLiteral("source"))));
        // " Working...", the showings and "Join Completed".
        QVERIFY2(watcher.statuses.size() <= elapsed / 33 + 5,
                 qPrintable(QStringLiteral("%1 statuses in %2 ms").arg(watcher.statuses.size()).arg(elapsed)));
        QCOMPARE(watcher.statuses.front(), QStringLiteral(" Working..."));
        QCOMPARE(watcher.statuses.back(), QStringLiteral("Join Completed"));
        QCOMPARE(barAtTheEnd, 3000);
    }

    void choosesTheFirstPartAndJoins()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QStringList parts = WriteParts(h.dir, QStringLiteral("movie.avi"), {70000, 70000, 5}, QStringLiteral("source"));
        h.dir.MakeFile(QStringLiteral("movie.avi.md5"), 3);
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.Btn_JoinOpenFirstFile, Qt::LeftButton);
        QCOMPARE(h.dialogs.FileDialogs.at(0).filter, QStringLiteral("Kestrin Split|*.001|All Files|*.*"));
        QCOMPARE(f.LabeledEdit3->text(), parts[0]);
        QCOMPARE(f.LabeledEdit4->text(), h.dir(QStringLiteral("movie.avi")));
        QCOMPARE(f.FileListBox1.Items(),
                 (QStringList{"movie.avi.001", "movie.avi.002", "movie.avi.003", "movie.avi.md5"}));
        QCOMPARE(QDir::currentPath(), h.dir.Path());
        QVERIFY(h.dialogs.Messages.empty());

        RunWatcher watcher(f);
        h.dialogs.WhileOpen = [&](const platform::MessageBoxRequest&) {
            QCOMPARE(f.Label1->text(), QStringLiteral("Join Completed"));
            QVERIFY(!f.Btn_JoinStart->isEnabled());
        };
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        watcher.timer.stop();
        QCOMPARE(h.dialogs.Texts(), QStringList{"Join Completed"});
        QCOMPARE(h.dialogs.Messages.at(0).type, MsgDlgType::Information);
        QCOMPARE(watcher.statuses, (QStringList{" Working...", parts[0] + " Joined...", parts[1] + " Joined...",
                                                parts[2] + " Joined...", "Join Completed"}));
        QVERIFY(!watcher.buttonEverEnabled);
        QCOMPARE(watcher.positions.back(), 3);
        QVERIFY(ConcatenationEquals({h.dir(QStringLiteral("movie.avi"))}, h.dir(QStringLiteral("source"))));
        QCOMPARE(f.Memo1->toPlainText(), parts.join(u'\n'));
        QCOMPARE(f.pr2->maximum(), 3);
        QCOMPARE(f.pr2->value(), 0);
        QCOMPARE(f.Label1->text(), QStringLiteral("..."));
        QVERIFY(f.Btn_JoinStart->isEnabled());
    }

    // A first part given relative to the current folder (as on the command
    // line) names the same files after the listing has entered their folder.
    void aRelativeFirstPartJoinsItsOwnParts()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        QDir().mkpath(h.dir(QStringLiteral("sub")));
        const QStringList parts = WriteParts(h.dir, QStringLiteral("sub/movie.avi"), {7, 5}, QStringLiteral("source"));
        QDir::setCurrent(h.dir.Path());
        f.OpenDialog2.FileName = QStringLiteral("sub/movie.avi.001");
        f.jfile();
        QCOMPARE(f.LabeledEdit3->text(), h.dir.Path() + QStringLiteral("/sub/movie.avi.001"));
        QCOMPARE(f.LabeledEdit4->text(), h.dir.Path() + QStringLiteral("/sub/movie.avi"));
        QCOMPARE(f.FileListBox1.Mask(), h.dir.Path() + QStringLiteral("/sub/movie.avi.*"));
        QCOMPARE(f.FileListBox1.Items(), (QStringList{"movie.avi.001", "movie.avi.002"}));
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{"Join Completed"});
        QVERIFY(ConcatenationEquals({h.dir(QStringLiteral("sub/movie.avi"))}, h.dir(QStringLiteral("source"))));
    }

    void anExistingOutputIsMovedAsideOnce()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QStringList parts = WriteParts(h.dir, QStringLiteral("movie.avi"), {10, 20}, QStringLiteral("movie.avi"));
        h.dir.MakeFile(QStringLiteral("movie_joined.avi"), 4);
        for (int round = 0; round < 2; ++round) {
            h.dialogs.FileAnswers.push_back(parts[0]);
            QTest::mouseClick(f.Btn_JoinOpenFirstFile, Qt::LeftButton);
        }
        const QString joined = h.dir(QStringLiteral("movie_joined.avi"));
        QCOMPARE(h.dialogs.Texts(), QStringList(2, join::JoinFileExistsText(joined)));
        QCOMPARE(f.LabeledEdit4->text(), joined);
        QCOMPARE(f.FileListBox1.Items(), (QStringList{"movie.avi", "movie.avi.001", "movie.avi.002"}));

        h.dialogs.Clear();
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{"Join Completed"});
        QVERIFY(ConcatenationEquals({joined}, h.dir(QStringLiteral("movie.avi"))));

        // Cancelled dialogs change nothing; a confirmed save dialog names the output.
        QTest::mouseClick(f.Btn_JoinOpenFirstFile, Qt::LeftButton);
        QTest::mouseClick(f.Btn_JoinOutputFilename, Qt::LeftButton);
        QCOMPARE(f.LabeledEdit3->text(), parts[0]);
        QCOMPARE(f.LabeledEdit4->text(), joined);
        h.dialogs.FileAnswers.push_back(h.dir(QStringLiteral("elsewhere.avi")));
        QTest::mouseClick(f.Btn_JoinOutputFilename, Qt::LeftButton);
        QCOMPARE(h.dialogs.FileDialogs.back().kind, platform::FileDialogKind::Save);
        QCOMPARE(f.LabeledEdit4->text(), h.dir(QStringLiteral("elsewhere.avi")));
    }

    void errorsAndRefusalsGiveTheButtonBack()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        // Nothing chosen, an empty start-up folder.
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{"File Not Found..!"});
        QCOMPARE(h.dialogs.Messages.at(0).type, MsgDlgType::Warning);

        const QStringList parts = WriteParts(h.dir, QStringLiteral("movie.avi"), {10, 20, 30}, QStringLiteral("source"));
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.Btn_JoinOpenFirstFile, Qt::LeftButton);
        const QString output = f.LabeledEdit4->text();

        // The output typed as one of the parts, in another spelling.
        h.dialogs.Clear();
        f.LabeledEdit4->setText(h.dir.Path() + QStringLiteral("//movie.avi.002"));
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{join::OutputIsAPartText(f.LabeledEdit4->text())});
        QVERIFY(ConcatenationEquals(parts, h.dir(QStringLiteral("source"))));
        QVERIFY(f.Btn_JoinStart->isEnabled());

        // A part removed after the choice: the checks meet it before anything is written.
        h.dialogs.Clear();
        f.LabeledEdit4->setText(output);
        QFile::remove(parts[1]);
        const int progress = f.pr2->value();
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(),
                 QStringList{QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(parts[1])});
        QVERIFY(h.dialogs.Messages.at(0).isErrorReport);
        QVERIFY(!QFile::exists(output));
        QCOMPARE(f.Label1->text(), QStringLiteral("..."));
        QCOMPARE(f.pr2->value(), progress);
        QVERIFY(f.Btn_JoinStart->isEnabled());

        // Chosen again, the gap is seen by its name.
        h.dialogs.Clear();
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.Btn_JoinOpenFirstFile, Qt::LeftButton);
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{join::MissingPartText(parts[1])});
        QCOMPARE(h.dialogs.Messages.at(0).type, MsgDlgType::Warning);
        QVERIFY(!QFile::exists(output));
        QVERIFY(f.Btn_JoinStart->isEnabled());

        // A file named like a first part, split again ("a.001" into "a.001.001",
        // …): its parts join back beside it, and it is never taken in.
        h.dialogs.Clear();
        const QString again = h.dir.MakeFile(QStringLiteral("a.001"), 100);
        const QStringList its = WriteParts(h.dir, QStringLiteral("a.001"), {60, 40});
        h.dialogs.FileAnswers.push_back(its[0]);
        QTest::mouseClick(f.Btn_JoinOpenFirstFile, Qt::LeftButton);
        const QString movedAside = h.dir(QStringLiteral("a_joined.001"));
        QCOMPARE(f.LabeledEdit4->text(), movedAside);
        QTest::mouseClick(f.Btn_JoinStart, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), (QStringList{join::JoinFileExistsText(movedAside), "Join Completed"}));
        QVERIFY(ConcatenationEquals({movedAside}, again));
        QVERIFY(ConcatenationEquals(its, again));
    }

    // The real box: Return presses its default, which Qt would make Yes; a
    // question whether to join uneven parts anyway makes it No.
    void returnInTheRealQuestionBoxPressesItsDefault()
    {
        const auto answerWithReturn = [](platform::MsgDlgButton defaultButton) {
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&poll] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    poll.stop();
                    QTest::keyClick(box, Qt::Key_Return);
                }
            });
            poll.start(10);
            return platform::MessageDlg(QStringLiteral("Join anyway?"), MsgDlgType::Warning,
                                        platform::mbYes | platform::mbNo, defaultButton);
        };
        QCOMPARE(answerWithReturn(platform::mbNo), int(platform::mrNo));
        QCOMPARE(answerWithReturn(platform::MsgDlgButton(0)), int(platform::mrYes));
    }

private:
    std::unique_ptr<EmptyCurrentFolder> start_;
};

QTEST_MAIN(JoinPageTest)
#include "JoinPageTest.moc"
