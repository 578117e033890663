#include "platform/Fonts.h"
#include "split/SplitPlan.h"
#include "support/Faults.h"
#include "support/WindowHarness.h"

#include <QTimer>
#include <csignal>
#include <sys/resource.h>

using platform::MsgDlgType;

namespace {

const QString TooSmall = QStringLiteral("The selected File Size is lower than 1MB ");

// Samples what the page shows while a run pumps messages.
struct RunWatcher {
    explicit RunWatcher(Tmainformf* form) : form_(form)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const QString text = form_->Label4->text();
            if (statuses.isEmpty() || statuses.back() != text)
                statuses << text;
            if (form_->pr1->value() > 0 && (positions.isEmpty() || positions.back() != form_->pr1->value()))
                positions << form_->pr1->value();
            buttonEnabledDuringRun &= !form_->Btn_SplitStart->isEnabled();
            if (whilePumping)
                whilePumping();
        });
        timer_.start(0);
    }
    QStringList statuses;
    QList<int> positions;
    bool buttonEnabledDuringRun = true;
    std::function<void()> whilePumping;

private:
    Tmainformf* form_;
    QTimer timer_;
};

QStringList Parts(const QString& folder, const QString& name, int count)
{
    QStringList parts;
    for (int k = 1; k <= count; ++k)
        parts << folder + u'/' + name + split::PartSuffix(k);
    return parts;
}

} // namespace

class SplitPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }

    void loadingASourceFillsThePage()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QString exact = h.dir.MakeFile(QStringLiteral("exact.bin"), 1048576);
        f.se->SetText(QStringLiteral("7"));
        h.dialogs.FileAnswers.push_back(exact);
        QTest::mouseClick(f.Btn_SplitOpenFileSource, Qt::LeftButton);
        QCOMPARE(h.dialogs.FileDialogs.at(0).filter, QStringLiteral("All Files|*.*|Kestrin Split|*.001"));
        QCOMPARE(f.LabeledEdit1->text(), exact);
        QCOMPARE(f.LabeledEdit2->text(), h.dir.Path() + u'/');
        QCOMPARE(f.Label8->text(), QStringLiteral("1,048,576"));
        QCOMPARE(f.SourceFileSize, int64_t(1048576));
        QCOMPARE(f.se->MinValue, 1);
        QCOMPARE(f.se->MaxValue, 1500);
        QCOMPARE(f.se->Text(), QStringLiteral("1"));
        QCOMPARE(f.OpenDialog1.FileName, exact);

        // Limits follow the size: no equal part above 2 GiB.
        const std::pair<int64_t, int> limits[] = {{1073741824LL, 2}, {4294967296LL, 3}};
        for (const auto& [size, minimum] : limits) {
            const QString big = h.dir.MakeSparseFile(QStringLiteral("big%1").arg(size), size, size);
            QVERIFY(f.LoadSplitSource(big));
            QCOMPARE(f.se->MinValue, minimum);
            QCOMPARE(f.se->Text(), QString::number(minimum));
            QCOMPARE(f.SourceFileSize, size);
        }

        // The same path again still refreshes everything.
        f.LabeledEdit2->setText(QStringLiteral("elsewhere"));
        f.se->SetText(QStringLiteral("9"));
        QVERIFY(f.LoadSplitSource(f.LabeledEdit1->text()));
        QCOMPARE(f.LabeledEdit2->text(), h.dir.Path() + u'/');
        QCOMPARE(f.se->Text(), QStringLiteral("3"));
        QVERIFY(h.dialogs.Messages.empty());
    }

    void refusedSourcesChangeNothing()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QString good = h.dir.MakeFile(QStringLiteral("good.bin"), 2 << 20);
        QVERIFY(f.LoadSplitSource(good));
        const QString small = h.dir.MakeFile(QStringLiteral("small.bin"), 1048575);
        const QString missing = h.dir(QStringLiteral("missing.bin"));
        // A missing file is said to be missing, not small; what has no size
        // to cut by is said to have none.
        const struct {
            QString path;
            QString text;
            platform::MsgDlgButtons buttons;
        } refused[] = {
            {small, TooSmall, platform::mbOK | platform::mbCancel},
            {h.dir.Path(), TooSmall, platform::mbOK | platform::mbCancel},
            {missing, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing), platform::mbOK},
            {QStringLiteral("/dev/zero"),
             QStringLiteral("\"/dev/zero\" has no size to split by: it is a device, a pipe or a file that the "
                            "system makes up as it is read."),
             platform::mbOK},
        };
        for (const auto& [path, text, buttons] : refused) {
            for (int answer : {platform::mrOk, platform::mrCancel}) {
                h.dialogs.Clear();
                h.dialogs.MessageAnswers.push_back(answer);
                QVERIFY(!f.LoadSplitSource(path));
                QCOMPARE(h.dialogs.Texts(), QStringList{text});
                QCOMPARE(h.dialogs.Messages[0].type, MsgDlgType::Warning);
                QCOMPARE(h.dialogs.Messages[0].buttons, buttons);
                QCOMPARE(f.LabeledEdit1->text(), good);
                QCOMPARE(f.SourceFileSize, int64_t(2 << 20));
                QCOMPARE(f.Label8->text(), QStringLiteral("2,097,152"));
            }
        }
        // A cancelled browse dialog changes nothing either.
        QTest::mouseClick(f.Btn_SplitOpenFileSource, Qt::LeftButton);
        QCOMPARE(f.SourceFileSize, int64_t(2 << 20));
        QCOMPARE(f.LabeledEdit1->text(), good);
    }

    void typedSourcePathsFollowTheFileSystem()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QString ten = h.dir.MakeFile(QStringLiteral("ten.bin"), 10);
        QTest::keyClicks(f.LabeledEdit1, ten);
        QCOMPARE(f.SourceFileSize, int64_t(10));
        QCOMPARE(f.Label8->text(), QStringLiteral("      10"));
        QCOMPARE(f.LabeledEdit2->text(), h.dir.Path() + u'/');
        QCOMPARE(f.se->MinValue, 1);
        QCOMPARE(f.se->Text(), QStringLiteral("2"));

        for (const QString& path : {h.dir.Path(), h.dir(QStringLiteral("nothing"))}) {
            f.LabeledEdit1->setText(path);
            QCOMPARE(f.SourceFileSize, int64_t(0));
            QCOMPARE(f.Label8->text(), QStringLiteral("      10"));
            QCOMPARE(f.LabeledEdit2->text(), h.dir.Path() + u'/');
        }
    }

    void countAndVolumeFieldsStayInRange()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const std::pair<const char*, const char*> counts[] = {{"", "1"}, {"0", "1"}, {"9999", "1500"}, {"-", "1"},
                                                             {"x", "1"}, {"12", "12"}};
        for (const auto& [typed, shown] : counts) {
            f.se->lineEdit()->selectAll();
            QTest::keyClicks(f.se->lineEdit(), QString::fromLatin1(typed));
            if (!*typed)
                QTest::keyClick(f.se->lineEdit(), Qt::Key_Delete);
            QCOMPARE(f.se->Text(), QString::fromLatin1(shown));
        }
        f.se->stepBy(1);
        QCOMPARE(f.se->Text(), QStringLiteral("13"));

        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("400 "));
        RadioButtonsSwitchTheFields(f);
        const std::pair<const char*, const char*> volumes[] = {{"3000", "2500"}, {"0", "1"}, {"-5", "1"},
                                                              {"650", "650"}};
        for (const auto& [typed, shown] : volumes) {
            f.ComboBox1->setEditText(QString::fromLatin1(typed));
            QCOMPARE(f.ComboBox1->currentText(), QString::fromLatin1(shown));
        }
        f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(QStringLiteral("2500")));
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("2500"));
        QVERIFY(h.dialogs.Messages.empty());

        f.ComboBox1->setEditText(QStringLiteral("abc"));
        QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("abc"));
        QCOMPARE(h.dialogs.Texts(), QStringList{QStringLiteral("'abc' is not a valid integer value.")});
        QVERIFY(h.dialogs.Messages[0].isErrorReport);
    }

    void folderPickerTakesOnlyExistingFolders()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        h.dialogs.FileAnswers = {h.dir.Path(), h.dir(QStringLiteral("gone")), std::nullopt};
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(f.Btn_SplitOutputFolder, Qt::LeftButton);
        QCOMPARE(f.LabeledEdit2->text(), h.dir.Path());
        QCOMPARE(h.dialogs.FileDialogs.at(0).kind, platform::FileDialogKind::Folder);
        QCOMPARE(h.dialogs.FileDialogs.at(0).title, QStringLiteral("Select Directory"));
        QCOMPARE(h.dialogs.FileDialogs.at(0).acceptLabel, QStringLiteral("Select"));
    }

    void splitRunWritesPartsAndReportsProgress()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QString source = h.dir.MakeFile(QStringLiteral("movie.iso"), 10485760);
        QVERIFY(f.LoadSplitSource(source));
        f.LabeledEdit2->setText(h.dir(QStringLiteral("out")));
        f.se->SetText(QStringLiteral("3"));

        bool boxSeenWithRunState = false;
        h.dialogs.WhileOpen = [&](const platform::MessageBoxRequest&) {
            boxSeenWithRunState = f.Label4->text() == QStringLiteral("Split Completed...")
                && !f.Btn_SplitStart->isEnabled() && f.cursor().shape() == Qt::ArrowCursor;
        };
        RunWatcher watcher(&f);
        QTest::mouseClick(f.Btn_SplitStart, Qt::LeftButton);

        const QStringList parts = Parts(h.dir(QStringLiteral("out")), QStringLiteral("movie.iso"), 4);
        QVERIFY(ConcatenationEquals(parts, source));
        QCOMPARE(FileSize(parts[0]), int64_t(3495253));
        QCOMPARE(FileSize(parts[3]), int64_t(1));
        QCOMPARE(h.dialogs.Texts(), QStringList{QStringLiteral("Split Completed")});
        QCOMPARE(h.dialogs.Messages[0].type, MsgDlgType::Information);
        QVERIFY(boxSeenWithRunState);
        QCOMPARE(h.shell.Revealed, QStringList{parts[0]});
        QCOMPARE(watcher.statuses.mid(0, 5), (QStringList{QStringLiteral("File Split..."), QStringLiteral("movie.iso.001"),
                                                           QStringLiteral("movie.iso.002"), QStringLiteral("movie.iso.003"),
                                                           QStringLiteral("movie.iso.004")}));
        QCOMPARE(watcher.positions, (QList<int>{1, 2, 3, 4}));
        QVERIFY(watcher.buttonEnabledDuringRun);
        QCOMPARE(f.Label4->text(), QStringLiteral("..."));
        QCOMPARE(f.pr1->value(), 0);
        QCOMPARE(f.pr1->maximum(), 4);
        QVERIFY(f.Btn_SplitStart->isEnabled());
        QCOMPARE(f.cursor().shape(), Qt::ArrowCursor);
    }

    void volumeModeAndSmallTypedSources()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QString source = h.dir.MakeFile(QStringLiteral("v.bin"), 2500000);
        QVERIFY(f.LoadSplitSource(source));
        QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
        f.ComboBox1->setEditText(QStringLiteral("1"));
        QTest::mouseClick(f.Btn_SplitStart, Qt::LeftButton);
        const QStringList parts = Parts(h.dir.Path(), QStringLiteral("v.bin"), 3);
        QVERIFY(ConcatenationEquals(parts, source));
        QCOMPARE(FileSize(parts[2]), int64_t(500000));

        // A typed empty source: no part in volume mode, empty parts in equal-parts mode.
        h.dialogs.Clear();
        const QString empty = h.dir.MakeFile(QStringLiteral("empty.bin"), QByteArray());
        f.LabeledEdit1->setText(empty);
        QTest::mouseClick(f.Btn_SplitStart, Qt::LeftButton);
        QVERIFY(!QFile::exists(empty + QStringLiteral(".001")));
        QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
        f.se->SetText(QStringLiteral("2"));
        QTest::mouseClick(f.Btn_SplitStart, Qt::LeftButton);
        QCOMPARE(FileSize(empty + QStringLiteral(".002")), int64_t(0));
        QVERIFY(!QFile::exists(empty + QStringLiteral(".003")));
        QCOMPARE(h.dialogs.Texts(), (QStringList{QStringLiteral("Split Completed"), QStringLiteral("Split Completed")}));
    }

    void largeSparseSourceAtTheLargestVolume()
    {
        if (LargeTestsSkipped())
            QSKIP("runs in the suite's large entry");
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const int64_t size = 5LL << 30;
        const QString source = h.dir.MakeSparseFile(QStringLiteral("huge.img"), size, 1000000007);
        QVERIFY(f.LoadSplitSource(source));
        QCOMPARE(f.se->MinValue, 4);
        QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
        f.ComboBox1->setEditText(QStringLiteral("2500"));
        QTest::mouseClick(f.Btn_SplitStart, Qt::LeftButton);
        const QStringList parts = Parts(h.dir.Path(), QStringLiteral("huge.img"), 3);
        QCOMPARE(FileSize(parts[0]), int64_t(2500000000));
        QCOMPARE(FileSize(parts[1]), int64_t(2500000000));
        QCOMPARE(FileSize(parts[2]), size - 5000000000);
        QVERIFY(ConcatenationEquals(parts, source));
        QCOMPARE(h.dialogs.Texts(), QStringList{QStringLiteral("Split Completed")});
    }

    void faultsEndTheRunWithAReportAndKeepWhatWasWritten_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("bytesKept");
        QTest::newRow("empty source field") << "empty" << "Please Select a File..!" << 0;
        QTest::newRow("source gone") << "gone" << "Cannot open file \"%source\". No such file or directory." << 0;
        QTest::newRow("source locked") << "locked" << "Cannot open file \"%source\". The file is being used by another process." << 0;
        QTest::newRow("folder parent missing") << "noparent" << "Cannot create folder \"%out\". No such file or directory." << 0;
        QTest::newRow("part read-only") << "readonly" << "Cannot create file \"%out/s.bin.002\". Permission denied." << (1 << 20);
        QTest::newRow("source shrinks") << "shrinks" << "Stream read error on \"%source\". The file ended before the bytes expected." << (1 << 20);
        QTest::newRow("medium full") << "full" << "Stream write error on \"%out/s.bin.001\". File too large." << (1 << 19);
        QTest::newRow("volume not a number") << "volume abc" << "'abc000000' is not a valid integer value." << 0;
        QTest::newRow("volume zero") << "volume 0 " << "'0 MB' is not a valid volume size." << 0;
    }

    void faultsEndTheRunWithAReportAndKeepWhatWasWritten()
    {
        QFETCH(QString, fault);
        QFETCH(QString, report);
        QFETCH(int, bytesKept);
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        const QString source = h.dir.MakeFile(QStringLiteral("s.bin"), 3 << 20);
        QString out = h.dir(QStringLiteral("out"));
        QVERIFY(f.LoadSplitSource(source));
        f.se->SetText(QStringLiteral("3"));
        std::unique_ptr<HeldLock> lock;
        std::unique_ptr<RunWatcher> watcher;
        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        if (fault == QLatin1String("empty")) {
            f.LabeledEdit1->clear();
        } else if (fault == QLatin1String("gone")) {
            QFile::remove(source);
        } else if (fault == QLatin1String("locked")) {
            lock = std::make_unique<HeldLock>(source);
        } else if (fault == QLatin1String("noparent")) {
            out = h.dir(QStringLiteral("missing/out"));
        } else if (fault == QLatin1String("readonly")) {
            QDir().mkpath(out);
            QFile::setPermissions(h.dir.MakeFile(QStringLiteral("out/s.bin.002"), 5), QFile::ReadOwner);
        } else if (fault == QLatin1String("shrinks")) {
            watcher = std::make_unique<RunWatcher>(&f);
            watcher->whilePumping = [&] {
                if (f.pr1->value() == 1)
                    QFile::resize(source, (1 << 20) + 1000);
            };
        } else if (fault == QLatin1String("full")) {
            rlimit lowered = saved;
            lowered.rlim_cur = 1 << 19;
            setrlimit(RLIMIT_FSIZE, &lowered);
        } else if (fault.startsWith(QLatin1String("volume "))) {
            QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
            f.ComboBox1->lineEdit()->setText(fault.mid(7));
            h.dialogs.Clear();
        }
        f.LabeledEdit2->setText(out);
        QTest::mouseClick(f.Btn_SplitStart, Qt::LeftButton);
        setrlimit(RLIMIT_FSIZE, &saved);

        report.replace(QLatin1String("%source"), source).replace(QLatin1String("%out"), out);
        QCOMPARE(h.dialogs.Texts(), QStringList{report});
        QVERIFY(f.Btn_SplitStart->isEnabled());
        QVERIFY(f.cursor().shape() != Qt::WaitCursor);
        // What was written stays, and is the source's beginning.
        QByteArray written;
        for (const QString& part : Parts(out, QStringLiteral("s.bin"), 3))
            if (QFile::exists(part) && !(fault == QLatin1String("readonly") && part.endsWith(QLatin1String(".002"))))
                written += ReadWholeFile(part);
        QVERIFY(written.size() >= bytesKept);
        QCOMPARE(written, PatternBytes(0, written.size()));
        // Input faults are found before anything is created.
        if (bytesKept == 0)
            QVERIFY(!QDir(out).exists());
    }

private:
    static void RadioButtonsSwitchTheFields(Tmainformf& f)
    {
        QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
        QVERIFY(!f.RadioButton1->isChecked() && f.RadioButton2->isChecked());
        QVERIFY(!f.se->isEnabled() && f.ComboBox1->isEnabled() && f.ComboBox3->isEnabled());
        QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
        QVERIFY(f.RadioButton1->isChecked() && !f.RadioButton2->isChecked());
        QVERIFY(f.se->isEnabled() && !f.ComboBox1->isEnabled() && f.ComboBox3->isEnabled());
        QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
    }
};

QTEST_MAIN(SplitPageTest)
#include "SplitPageTest.moc"
