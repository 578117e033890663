// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "PartFiles.h"
#include "join/JoinPlan.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"
#include "support/WindowHarness.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#ifndef Q_OS_WIN
#include <sys/inotify.h>
#include <unistd.h>
#endif

using platform::MsgDlgType;

namespace {

// What the page shows while a run pumps messages, recorded from a timer that
// fires inside the pumping.
struct RunWatcher {
    explicit RunWatcher(const WindowView& form)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, form] {
            const QString text = form.join.statusLabel->text();
            if (statuses.isEmpty() || statuses.back() != text)
                statuses << text;
            buttonEverEnabled = buttonEverEnabled || form.join.joinButton->isEnabled();
            positions << form.join.progressBar->value();
        });
        timer.start();
    }
    QTimer timer;
    QStringList statuses;
    QList<int> positions;
    bool buttonEverEnabled = false;
};

#ifndef Q_OS_WIN
// How often a folder is opened to be listed while it is watched.
class FolderReads {
public:
    explicit FolderReads(const QString& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~FolderReads() { ::close(fd_); }
    int Count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The folder's own opening has no name; its entries' openings have theirs.
                if ((event->mask & IN_ISDIR) && event->len == 0)
                    ++count_;
                at += sizeof(inotify_event) + event->len;
            }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};
#endif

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
        const WindowView f = h.View();
        const std::pair<const char*, QRect> places[] = {
            {"firstPartEdit", {11, 21, 400, 23}}, {"firstPartButton", {415, 14, 35, 35}},
            {"outputEdit", {11, 63, 400, 23}},    {"outputButton", {415, 55, 35, 35}},
            {"separator", {13, 205, 349, 1}},     {"helpLabel", {13, 224, 349, 75}},
            {"joinButton", {360, 224, 87, 77}},   {"workListView", {246, 280, 106, 41}}};
        for (const auto& [name, geometry] : places)
            QCOMPARE(ControlOf<QWidget>(f.join.page, name)->geometry(), geometry);
        QCOMPARE(platform::Tag(f.join.firstPartEdit), 2);
        QCOMPARE(platform::Tag(f.join.outputEdit), 0);
        QCOMPARE(f.join.firstPartEdit->EditLabel()->text(), QStringLiteral("Select first part of the file :"));
        QCOMPARE(f.join.outputEdit->EditLabel()->text(), QStringLiteral("Output file name :"));
        QCOMPARE(f.join.stepOneLabel->text(), QStringLiteral("1. Select the first part of the file."));
        QCOMPARE(f.join.stepTwoLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(
            f.join.helpLabel->text().startsWith(QStringLiteral("To join files, please specify the first part (.001)")));
        QCOMPARE(f.join.joinButton->text(), QStringLiteral("Join"));
        QCOMPARE(f.join.statusLabel->text(), QStringLiteral("..."));
        QVERIFY(f.join.statusLabel->font().bold());
        QCOMPARE(f.join.statusLabel->pos(), QPoint(2, 310));
        QVERIFY(f.join.workListView->isHidden());
        QCOMPARE(f.join.page->partListing().Mask(), QStringLiteral("*.0*"));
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
        const WindowView f = h.View();
        const QStringList parts =
            WriteParts(h.dir, QStringLiteral("t.bin"), std::vector<int64_t>(3000, 10), QStringLiteral("source"));
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);

        RunWatcher watcher(f);
        int barAtTheEnd = 0;
        h.dialogs.WhileOpen = [&](const platform::MessageBoxRequest&) { barAtTheEnd = f.join.progressBar->value(); };
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        const qint64 elapsed = clock.elapsed();
        watcher.timer.stop();
        QCOMPARE(h.dialogs.Texts(), QStringList{join::JoinCompletedText(join::NoRecordNote())});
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
        const WindowView f = h.View();
        const QStringList parts =
            WriteParts(h.dir, QStringLiteral("movie.avi"), {70000, 70000, 5}, QStringLiteral("source"));
        h.dir.MakeFile(QStringLiteral("movie.avi.md5"), 3);
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.FileDialogs.at(0).filter, QStringLiteral("Kestrin Split|*.001|All Files|*.*"));
        QCOMPARE(f.join.firstPartEdit->text(), parts[0]);
        QCOMPARE(f.join.outputEdit->text(), h.dir(QStringLiteral("movie.avi")));
        QCOMPARE(f.join.page->partListing().Items(),
                 (QStringList{"movie.avi.001", "movie.avi.002", "movie.avi.003", "movie.avi.md5"}));
        QCOMPARE(platform::CurrentFolder(), h.dir.Path());
        QVERIFY(h.dialogs.Messages.empty());

        RunWatcher watcher(f);
        h.dialogs.WhileOpen = [&](const platform::MessageBoxRequest&) {
            QCOMPARE(f.join.statusLabel->text(), QStringLiteral("Join Completed"));
            QVERIFY(!f.join.joinButton->isEnabled());
        };
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        watcher.timer.stop();
        QCOMPARE(h.dialogs.Texts(), QStringList{join::JoinCompletedText(join::NoRecordNote())});
        QCOMPARE(h.dialogs.Messages.at(0).type, MsgDlgType::Information);
        QCOMPARE(watcher.statuses, (QStringList{" Working...", parts[0] + " Joined...", parts[1] + " Joined...",
                                                parts[2] + " Joined...", "Join Completed"}));
        QVERIFY(!watcher.buttonEverEnabled);
        QCOMPARE(watcher.positions.back(), 3);
        QVERIFY(ConcatenationEquals({h.dir(QStringLiteral("movie.avi"))}, h.dir(QStringLiteral("source"))));
        QCOMPARE(f.join.workListView->toPlainText(), parts.join(u'\n'));
        QCOMPARE(f.join.progressBar->maximum(), 3);
        QCOMPARE(f.join.progressBar->value(), 0);
        QCOMPARE(f.join.statusLabel->text(), QStringLiteral("..."));
        QVERIFY(f.join.joinButton->isEnabled());
    }

    // A first part given relative to the current folder (as on the command
    // line) names the same files after the listing has entered their folder.
    void aRelativeFirstPartJoinsItsOwnParts()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        QDir().mkpath(h.dir(QStringLiteral("sub")));
        const QStringList parts = WriteParts(h.dir, QStringLiteral("sub/movie.avi"), {7, 5}, QStringLiteral("source"));
        QDir::setCurrent(h.dir.Path());
        f.join.page->chooseFirstPart(QStringLiteral("sub/movie.avi.001"));
        // The typed path is taken against the current folder, its text kept.
        const QString typed = platform::IncludeTrailingPathDelimiter(h.dir.Path()) + QStringLiteral("sub/movie.avi");
        QCOMPARE(f.join.firstPartEdit->text(), typed + QStringLiteral(".001"));
        QCOMPARE(f.join.outputEdit->text(), typed);
        QCOMPARE(f.join.page->partListing().Mask(), typed + QStringLiteral(".*"));
        QCOMPARE(f.join.page->partListing().Items(), (QStringList{"movie.avi.001", "movie.avi.002"}));
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{join::JoinCompletedText(join::NoRecordNote())});
        QVERIFY(ConcatenationEquals({h.dir(QStringLiteral("sub/movie.avi"))}, h.dir(QStringLiteral("source"))));
    }

    // Choosing a first part reads its folder once, and never the folder the
    // window started in, however many entries either holds.
    void choosingAFirstPartReadsItsFolderOnce()
    {
#ifdef Q_OS_WIN
        QSKIP("counts the folder's openings with inotify, which is Linux's");
#else
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QStringList parts = WriteParts(h.dir, QStringLiteral("movie.avi"), {10, 10, 3});
        FolderReads partsFolder(h.dir.Path()), startFolder(QDir::currentPath());
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        QCOMPARE(f.join.page->partListing().Items(), (QStringList{"movie.avi.001", "movie.avi.002", "movie.avi.003"}));
        QCOMPARE(partsFolder.Count(), 1);
        QCOMPARE(startFolder.Count(), 0);
#endif
    }

    // The moved name skips the names in use (an earlier join's output), so
    // that the join it proposes replaces nothing and asks nothing.
    void anExistingOutputIsMovedAsideOnce()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QStringList parts = WriteParts(h.dir, QStringLiteral("movie.avi"), {10, 20}, QStringLiteral("movie.avi"));
        const QString earlier = h.dir.MakeFile(QStringLiteral("movie_joined.avi"), 4);
        for (int round = 0; round < 2; ++round) {
            h.dialogs.FileAnswers.push_back(parts[0]);
            QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        }
        const QString joined = h.dir(QStringLiteral("movie_joined2.avi"));
        QCOMPARE(h.dialogs.Texts(), QStringList(2, join::JoinFileExistsText(joined)));
        QCOMPARE(f.join.outputEdit->text(), joined);
        QCOMPARE(f.join.page->partListing().Items(), (QStringList{"movie.avi", "movie.avi.001", "movie.avi.002"}));

        h.dialogs.Clear();
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{join::JoinCompletedText(join::NoRecordNote())});
        QVERIFY(ConcatenationEquals({joined}, h.dir(QStringLiteral("movie.avi"))));
        QCOMPARE(ReadWholeFile(earlier), PatternBytes(0, 4));

        // Cancelled dialogs change nothing; a confirmed save dialog names the output.
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        QTest::mouseClick(f.join.outputButton, Qt::LeftButton);
        QCOMPARE(f.join.firstPartEdit->text(), parts[0]);
        QCOMPARE(f.join.outputEdit->text(), joined);
        h.dialogs.FileAnswers.push_back(h.dir(QStringLiteral("elsewhere.avi")));
        QTest::mouseClick(f.join.outputButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.FileDialogs.back().kind, platform::FileDialogKind::Save);
        QCOMPARE(f.join.outputEdit->text(), h.dir(QStringLiteral("elsewhere.avi")));
    }

    void errorsAndRefusalsGiveTheButtonBack()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        // Nothing chosen, an empty start-up folder.
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{"File Not Found..!"});
        QCOMPARE(h.dialogs.Messages.at(0).type, MsgDlgType::Warning);

        const QStringList parts =
            WriteParts(h.dir, QStringLiteral("movie.avi"), {10, 20, 30}, QStringLiteral("source"));
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        const QString output = f.join.outputEdit->text();

        // The output typed as one of the parts, in another spelling.
        h.dialogs.Clear();
        f.join.outputEdit->setText(h.dir.Path() + QStringLiteral("//movie.avi.002"));
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{join::OutputIsAPartText(f.join.outputEdit->text())});
        QVERIFY(ConcatenationEquals(parts, h.dir(QStringLiteral("source"))));
        QVERIFY(f.join.joinButton->isEnabled());

        // A part removed after the choice: the checks meet it before anything is written.
        h.dialogs.Clear();
        f.join.outputEdit->setText(output);
        QFile::remove(parts[1]);
        const int progress = f.join.progressBar->value();
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(),
                 QStringList{QStringLiteral("Cannot open file \"%1\". %2.")
                                 .arg(parts[1], platform::SysErrorMessage(platform::ErrorNotFound))});
        QVERIFY(h.dialogs.Messages.at(0).isErrorReport);
        QVERIFY(!QFile::exists(output));
        QCOMPARE(f.join.statusLabel->text(), QStringLiteral("..."));
        QCOMPARE(f.join.progressBar->value(), progress);
        QVERIFY(f.join.joinButton->isEnabled());

        // Chosen again, the gap is seen by its name.
        h.dialogs.Clear();
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(), QStringList{join::MissingPartBeforeText(parts[1], parts[2])});
        QCOMPARE(h.dialogs.Messages.at(0).type, MsgDlgType::Warning);
        QVERIFY(!QFile::exists(output));
        QVERIFY(f.join.joinButton->isEnabled());

        // A file named like a first part, split again ("a.001" into "a.001.001",
        // …): its parts join back beside it, and it is never taken in.
        h.dialogs.Clear();
        const QString again = h.dir.MakeFile(QStringLiteral("a.001"), 100);
        const QStringList its = WriteParts(h.dir, QStringLiteral("a.001"), {60, 40});
        h.dialogs.FileAnswers.push_back(its[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        const QString movedAside = h.dir(QStringLiteral("a_joined.001"));
        QCOMPARE(f.join.outputEdit->text(), movedAside);
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(),
                 (QStringList{join::JoinFileExistsText(movedAside), join::JoinCompletedText(join::NoRecordNote())}));
        QVERIFY(ConcatenationEquals({movedAside}, again));
        QVERIFY(ConcatenationEquals(its, again));
    }

    // A file at the output is the user's: the join replaces it only after a
    // Yes, the question's or the save dialog's own, given for that very file.
    void anExistingOutputIsReplacedOnlyAfterAYes()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QStringList parts = WriteParts(h.dir, QStringLiteral("movie.avi"), {10, 20}, QStringLiteral("source"));
        h.dialogs.FileAnswers.push_back(parts[0]);
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        const QByteArray whole = ReadWholeFile(h.dir(QStringLiteral("source")));
        const QByteArray mine("the user's own file");
        const QString typed = h.dir.MakeFile(QStringLiteral("mine.avi"), mine);
        const auto runJoin = [&](std::optional<int> answer) {
            h.dialogs.Clear();
            if (answer)
                h.dialogs.MessageAnswers.push_back(*answer);
            QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
            return h.dialogs.Texts();
        };

        // Typed: asked, and No (the default) leaves it as it was.
        f.join.outputEdit->setText(typed);
        QCOMPARE(runJoin(std::nullopt), QStringList{join::ReplaceOutputQuestion(typed)});
        const platform::MessageBoxRequest& question = h.dialogs.Messages.front();
        QCOMPARE(question.buttons, platform::mbYes | platform::mbNo);
        QCOMPARE(question.defaultButton, platform::mbNo);
        QCOMPARE(ReadWholeFile(typed), mine);
        QCOMPARE(f.join.statusLabel->text(), QStringLiteral("..."));
        QCOMPARE(runJoin(platform::mrYes),
                 (QStringList{join::ReplaceOutputQuestion(typed), join::JoinCompletedText(join::NoRecordNote())}));
        QCOMPARE(ReadWholeFile(typed), whole);

        // Chosen in the save dialog, which asked itself: no second question,
        // for one join; the next one asks again.
        const QString chosen = h.dir.MakeFile(QStringLiteral("chosen.avi"), mine);
        h.dialogs.FileAnswers.push_back(chosen);
        QTest::mouseClick(f.join.outputButton, Qt::LeftButton);
        QCOMPARE(runJoin(std::nullopt), QStringList{join::JoinCompletedText(join::NoRecordNote())});
        QCOMPARE(ReadWholeFile(chosen), whole);
        QCOMPARE(runJoin(std::nullopt), QStringList{join::ReplaceOutputQuestion(chosen)});

        // A file put in its place since the dialog is another file: asked.
        h.dialogs.FileAnswers.push_back(chosen);
        QTest::mouseClick(f.join.outputButton, Qt::LeftButton);
        const QString newer = h.dir.MakeFile(QStringLiteral("newer.avi"), mine);
        QVERIFY(QFile::remove(chosen) && QFile::rename(newer, chosen));
        QCOMPARE(runJoin(std::nullopt), QStringList{join::ReplaceOutputQuestion(chosen)});
        QCOMPARE(ReadWholeFile(chosen), mine);
#ifndef Q_OS_WIN // QFile::link makes a shortcut file there
        // A link that leads nowhere is no file to the dialog, which asked nothing.
        const QString dangling = h.dir(QStringLiteral("dangling.avi"));
        QVERIFY(QFile::link(h.dir(QStringLiteral("nowhere")), dangling));
        h.dialogs.FileAnswers.push_back(dangling);
        QTest::mouseClick(f.join.outputButton, Qt::LeftButton);
        QCOMPARE(runJoin(std::nullopt), QStringList{join::ReplaceOutputQuestion(dangling)});
#endif
        // A name typed in the field after the dialog is asked about as well.
        h.dialogs.FileAnswers.push_back(chosen);
        QTest::mouseClick(f.join.outputButton, Qt::LeftButton);
        f.join.outputEdit->setText(typed);
        QCOMPARE(runJoin(std::nullopt), QStringList{join::ReplaceOutputQuestion(typed)});
        QVERIFY(f.join.joinButton->isEnabled());
    }

    // Qt's own save dialog, as the window shows it: an existing file is given
    // back only after its own question, which No answers here.
    void theRealSaveDialogAsksBeforeItGivesBackAnExistingFile()
    {
        TempFolder dir;
        const QString taken = dir.MakeFile(QStringLiteral("taken.bin"), 3);
        QString asked;
        bool typed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                asked = box->text();
                if (QAbstractButton* no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->reject();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!typed && name) {
                    typed = true;
                    name->setText(QStringLiteral("taken.bin"));
                    // Outside this slot, so that the box it may open meets the next poll.
                    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
                } else if (!asked.isEmpty()) {
                    dialog->reject();
                }
            }
        });
        poll.start(20);
        platform::SaveDialog save;
        save.FileName = dir(QStringLiteral("new.bin"));
        const bool chosen = save.Execute();
        poll.stop();
        QVERIFY(!chosen);
        QVERIFY2(asked.contains(QStringLiteral("taken.bin")), qPrintable(asked));
        QCOMPARE(FileSize(taken), 3);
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

    // A set whose record lists recovery files joins with a part missing and
    // another damaged: the completion box names both, and their files stay
    // as they were.
    void lostPartsAreRebuiltAndNamedInTheCompletionBox()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString source = h.dir.MakeFile(QStringLiteral("r.bin"), 50000, 3);
        split::SplitJob job{source, h.dir.Path(), 50000, split::PlanVolume(50000, QStringLiteral("10000"), {}), {}};
        job.RecoveryCount = 2;
        split::RunSplit(job, {});
        const QByteArray bytes = ReadWholeFile(source);
        QVERIFY(QFile::remove(source));
        QVERIFY(QFile::remove(h.dir(QStringLiteral("r.bin.002"))));
        QFile damaged(h.dir(QStringLiteral("r.bin.004")));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        damaged.seek(9999);
        damaged.putChar('!');
        damaged.close();
        const QByteArray damagedBytes = ReadWholeFile(h.dir(QStringLiteral("r.bin.004")));

        h.dialogs.FileAnswers.push_back(h.dir(QStringLiteral("r.bin.001")));
        QTest::mouseClick(f.join.firstPartButton, Qt::LeftButton);
        QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.Texts(),
                 QStringList{join::JoinCompletedText(
                     std::nullopt, {h.dir(QStringLiteral("r.bin.002")), h.dir(QStringLiteral("r.bin.004"))})});
        QCOMPARE(ReadWholeFile(h.dir(QStringLiteral("r.bin"))), bytes);
        QVERIFY(!QFile::exists(h.dir(QStringLiteral("r.bin.002"))));
        QCOMPARE(ReadWholeFile(h.dir(QStringLiteral("r.bin.004"))), damagedBytes);
    }

private:
    std::unique_ptr<EmptyCurrentFolder> start_;
};

QTEST_MAIN(JoinPageTest)
#include "JoinPageTest.moc"
