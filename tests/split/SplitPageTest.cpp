// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "split/SplitPlan.h"
#include "support/Faults.h"
#include "support/WindowHarness.h"

#include <QTimer>
#include <csignal>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using platform::MsgDlgType;

namespace {

// The trailing space belongs to the message, which is compared exactly.
const QString TooSmall = QStringLiteral("The selected File Size is lower than 1MB ");

// Samples what the page shows while a run pumps messages.
struct RunWatcher {
    // A zero-interval timer fires whenever the event loop runs. It therefore samples the page only
    // while the split pumps messages, and once more after the split ends.
    explicit RunWatcher(const WindowView& view) : view_(view)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const QString text = view_.split.statusLabel->text();
            // A status is recorded only when it differs from the last one, so the list shows each
            // change once.
            if (statuses.isEmpty() || statuses.back() != text)
                statuses << text;
            // Progress positions are kept only when above zero and changed. A run of four parts
            // shows up as 1, 2, 3, 4.
            if (view_.split.progressBar->value() > 0
                && (positions.isEmpty() || positions.back() != view_.split.progressBar->value()))
                positions << view_.split.progressBar->value();
            // The flag starts true and stays true only while every sample finds the split button
            // disabled.
            buttonEnabledDuringRun &= !view_.split.splitButton->isEnabled();
            // whilePumping lets a test act in the middle of a run, for example to shrink the
            // source after the first part.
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
    // The view is held by value, so the watcher does not depend on the caller's copy living on.
    WindowView view_;
    QTimer timer_;
};

// Parts gives the paths of parts 1 to count in folder, with the suffixes that split::PartSuffix
// makes.
QStringList Parts(const QString& folder, const QString& name, int count)
{
    QStringList parts;
    for (int k = 1; k <= count; ++k)
        parts << platform::IncludeTrailingPathDelimiter(folder) + name + split::PartSuffix(k);
    return parts;
}

} // namespace

class SplitPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all the slots, so every harness starts from the same window setup.
    void initTestCase() { PrepareWindowTests(); }

    void loadingASourceFillsThePage()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString exact = h.dir.MakeFile(QStringLiteral("exact.bin"), 1048576);
        // The count is set to 7 before loading, to show that loading a source resets it.
        f.split.partCountSpin->SetText(QStringLiteral("7"));
        h.dialogs.FileAnswers.push_back(exact);
        QTest::mouseClick(f.split.sourceButton, Qt::LeftButton);
        QCOMPARE(h.dialogs.FileDialogs.at(0).filter, QStringLiteral("All Files|*.*|Kestrin Split|*.001"));
        QCOMPARE(f.split.sourceEdit->text(), exact);
        QCOMPARE(f.split.outputFolderEdit->text(), platform::IncludeTrailingPathDelimiter(h.dir.Path()));
        QCOMPARE(f.split.fileSizeLabel->text(), QStringLiteral("1,048,576"));
        QCOMPARE(f.split.page->sourceFileSize(), int64_t(1048576));
        // A source of exactly 1 MiB is accepted. It allows 1 to 1500 parts, and the count falls
        // back to its minimum of 1.
        QCOMPARE(f.split.partCountSpin->MinValue, 1);
        QCOMPARE(f.split.partCountSpin->MaxValue, 1500);
        QCOMPARE(f.split.partCountSpin->Text(), QStringLiteral("1"));
        QCOMPARE(f.window.fileDialog().FileName, exact);

        // Limits follow the size: no equal part above 2 GiB.
        const std::pair<int64_t, int> limits[] = {{1073741824LL, 2}, {4294967296LL, 3}};
        // A 1 GiB source needs at least 2 parts and a 4 GiB source at least 3. Each load sets the
        // count to that minimum.
        for (const auto& [size, minimum] : limits) {
            const QString big = h.dir.MakeSparseFile(QStringLiteral("big%1").arg(size), size, size);
            QVERIFY(f.split.page->loadSource(big));
            QCOMPARE(f.split.partCountSpin->MinValue, minimum);
            QCOMPARE(f.split.partCountSpin->Text(), QString::number(minimum));
            QCOMPARE(f.split.page->sourceFileSize(), size);
        }

        // The same path again still refreshes everything.
        f.split.outputFolderEdit->setText(QStringLiteral("elsewhere"));
        f.split.partCountSpin->SetText(QStringLiteral("9"));
        QVERIFY(f.split.page->loadSource(f.split.sourceEdit->text()));
        QCOMPARE(f.split.outputFolderEdit->text(), platform::IncludeTrailingPathDelimiter(h.dir.Path()));
        QCOMPARE(f.split.partCountSpin->Text(), QStringLiteral("3"));
        QVERIFY(h.dialogs.Messages.empty());
    }

    void refusedSourcesChangeNothing()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString good = h.dir.MakeFile(QStringLiteral("good.bin"), 2 << 20);
        QVERIFY(f.split.page->loadSource(good));
        // 1048575 bytes is one byte under 1 MiB.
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
            {missing,
             QStringLiteral("Cannot open file \"%1\". %2.")
                 .arg(missing, platform::SysErrorMessage(platform::ErrorNotFound)),
             platform::mbOK},
#ifndef Q_OS_WIN // devices have no path of a file there
            {QStringLiteral("/dev/zero"),
             QStringLiteral("\"/dev/zero\" has no size to split by: it is a device, a pipe or a file that the "
                            "system makes up as it is read."),
             platform::mbOK},
#endif
        };
        // Each refusal is tried with both OK and Cancel as the answer. Neither answer may replace
        // the 2 MiB source loaded before.
        for (const auto& [path, text, buttons] : refused) {
            for (int answer : {platform::mrOk, platform::mrCancel}) {
                h.dialogs.Clear();
                h.dialogs.MessageAnswers.push_back(answer);
                QVERIFY(!f.split.page->loadSource(path));
                QCOMPARE(h.dialogs.Texts(), QStringList{text});
                QCOMPARE(h.dialogs.Messages[0].type, MsgDlgType::Warning);
                QCOMPARE(h.dialogs.Messages[0].buttons, buttons);
                QCOMPARE(f.split.sourceEdit->text(), good);
                QCOMPARE(f.split.page->sourceFileSize(), int64_t(2 << 20));
                QCOMPARE(f.split.fileSizeLabel->text(), QStringLiteral("2,097,152"));
            }
        }
        // A cancelled browse dialog changes nothing either.
        QTest::mouseClick(f.split.sourceButton, Qt::LeftButton);
        QCOMPARE(f.split.page->sourceFileSize(), int64_t(2 << 20));
        QCOMPARE(f.split.sourceEdit->text(), good);
    }

    void typedSourcePathsFollowTheFileSystem()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString ten = h.dir.MakeFile(QStringLiteral("ten.bin"), 10);
        QTest::keyClicks(f.split.sourceEdit, ten);
        QCOMPARE(f.split.page->sourceFileSize(), int64_t(10));
        // The size label is padded to eight characters for small sizes. It is not reset when a
        // later typed path has no size.
        QCOMPARE(f.split.fileSizeLabel->text(), QStringLiteral("      10"));
        QCOMPARE(f.split.outputFolderEdit->text(), platform::IncludeTrailingPathDelimiter(h.dir.Path()));
        QCOMPARE(f.split.partCountSpin->MinValue, 1);
        QCOMPARE(f.split.partCountSpin->Text(), QStringLiteral("2"));

        // A folder or a missing path typed into the field sets the size to 0. The size label and
        // output folder keep what the last real file gave them.
        for (const QString& path : {h.dir.Path(), h.dir(QStringLiteral("nothing"))}) {
            f.split.sourceEdit->setText(path);
            QCOMPARE(f.split.page->sourceFileSize(), int64_t(0));
            QCOMPARE(f.split.fileSizeLabel->text(), QStringLiteral("      10"));
            QCOMPARE(f.split.outputFolderEdit->text(), platform::IncludeTrailingPathDelimiter(h.dir.Path()));
        }
    }

    void countAndVolumeFieldsStayInRange()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const std::pair<const char*, const char*> counts[] = {{"", "1"},  {"0", "1"}, {"9999", "1500"},
                                                              {"-", "1"}, {"x", "1"}, {"12", "12"}};
        // Text that is empty, zero, a lone minus or not a number falls back to the minimum, 1.
        // 9999 is clamped to the maximum, 1500.
        for (const auto& [typed, shown] : counts) {
            f.split.partCountSpin->lineEdit()->selectAll();
            QTest::keyClicks(f.split.partCountSpin->lineEdit(), QString::fromLatin1(typed));
            // keyClicks with "" types nothing, so Delete removes the selected text to leave the
            // field empty.
            if (!*typed)
                QTest::keyClick(f.split.partCountSpin->lineEdit(), Qt::Key_Delete);
            QCOMPARE(f.split.partCountSpin->Text(), QString::fromLatin1(shown));
        }
        // stepBy works from the last valid value, 12.
        f.split.partCountSpin->stepBy(1);
        QCOMPARE(f.split.partCountSpin->Text(), QStringLiteral("13"));

        QCOMPARE(f.split.volumeCombo->currentText(), QStringLiteral("400 "));
        // The helper leaves volume mode on, so the volume edits below are made in an enabled
        // field.
        RadioButtonsSwitchTheFields(f);
        const std::pair<const char*, const char*> volumes[] = {
            {"3000", "2500"}, {"0", "1"}, {"-5", "1"}, {"650", "650"}};
        // 3000 is clamped to the top of the range, 2500. Zero and negative values become 1.
        for (const auto& [typed, shown] : volumes) {
            f.split.volumeCombo->setEditText(QString::fromLatin1(typed));
            QCOMPARE(f.split.volumeCombo->currentText(), QString::fromLatin1(shown));
        }
        f.split.volumeCombo->setCurrentIndex(f.split.volumeCombo->findText(QStringLiteral("2500")));
        QCOMPARE(f.split.volumeCombo->currentText(), QStringLiteral("2500"));
        QVERIFY(h.dialogs.Messages.empty());

        // Non-numeric volume text stays as typed. It raises an error report instead of being
        // clamped.
        f.split.volumeCombo->setEditText(QStringLiteral("abc"));
        QCOMPARE(f.split.volumeCombo->currentText(), QStringLiteral("abc"));
        QCOMPARE(h.dialogs.Texts(), QStringList{QStringLiteral("'abc' is not a valid integer value.")});
        QVERIFY(h.dialogs.Messages[0].isErrorReport);
    }

    void folderPickerTakesOnlyExistingFolders()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        // Three clicks take three queued answers: an existing folder, a folder that does not
        // exist, and no answer. Only the first changes the field.
        h.dialogs.FileAnswers = {h.dir.Path(), h.dir(QStringLiteral("gone")), std::nullopt};
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(f.split.outputFolderButton, Qt::LeftButton);
        // A picked folder is shown without the trailing delimiter that loading a source adds.
        QCOMPARE(f.split.outputFolderEdit->text(), h.dir.Path());
        QCOMPARE(h.dialogs.FileDialogs.at(0).kind, platform::FileDialogKind::Folder);
        QCOMPARE(h.dialogs.FileDialogs.at(0).title, QStringLiteral("Select Directory"));
        QCOMPARE(h.dialogs.FileDialogs.at(0).acceptLabel, QStringLiteral("Select"));
    }

    void splitRunWritesPartsAndReportsProgress()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        // 10,485,760 bytes split 3 ways gives parts of 3,495,253 bytes. Three of them make
        // 10,485,759, so a fourth part of 1 byte is written.
        const QString source = h.dir.MakeFile(QStringLiteral("movie.iso"), 10485760);
        QVERIFY(f.split.page->loadSource(source));
        // The output folder does not exist yet, so the run must create it.
        f.split.outputFolderEdit->setText(h.dir(QStringLiteral("out")));
        f.split.partCountSpin->SetText(QStringLiteral("3"));

        bool boxSeenWithRunState = false;
        // WhileOpen runs while the final message box is up. It shows that the box appears before
        // the page is reset: the status still reads "Split Completed..." and the button is still
        // disabled, while the cursor is already back to the arrow.
        h.dialogs.WhileOpen = [&](const platform::MessageBoxRequest&) {
            boxSeenWithRunState = f.split.statusLabel->text() == QStringLiteral("Split Completed...")
                                  && !f.split.splitButton->isEnabled() && f.window.cursor().shape() == Qt::ArrowCursor;
        };
        RunWatcher watcher(f);
        QTest::mouseClick(f.split.splitButton, Qt::LeftButton);

        const QStringList parts = Parts(h.dir(QStringLiteral("out")), QStringLiteral("movie.iso"), 4);
        QVERIFY(ConcatenationEquals(parts, source));
        QCOMPARE(FileSize(parts[0]), int64_t(3495253));
        QCOMPARE(FileSize(parts[3]), int64_t(1));
        QCOMPARE(h.dialogs.Texts(), QStringList{QStringLiteral("Split Completed")});
        QCOMPARE(h.dialogs.Messages[0].type, MsgDlgType::Information);
        QVERIFY(boxSeenWithRunState);
        // Only the first part is revealed in the shell.
        QCOMPARE(h.shell.Revealed, QStringList{parts[0]});
        QCOMPARE(watcher.statuses.mid(0, 5),
                 (QStringList{QStringLiteral("File Split..."), QStringLiteral("movie.iso.001"),
                              QStringLiteral("movie.iso.002"), QStringLiteral("movie.iso.003"),
                              QStringLiteral("movie.iso.004")}));
        QCOMPARE(watcher.positions, (QList<int>{1, 2, 3, 4}));
        QVERIFY(watcher.buttonEnabledDuringRun);
        // After the box closes, the status, progress and button are reset. The progress maximum
        // keeps the last run's part count.
        QCOMPARE(f.split.statusLabel->text(), QStringLiteral("..."));
        QCOMPARE(f.split.progressBar->value(), 0);
        QCOMPARE(f.split.progressBar->maximum(), 4);
        QVERIFY(f.split.splitButton->isEnabled());
        QCOMPARE(f.window.cursor().shape(), Qt::ArrowCursor);
    }

    void volumeModeAndSmallTypedSources()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString source = h.dir.MakeFile(QStringLiteral("v.bin"), 2500000);
        QVERIFY(f.split.page->loadSource(source));
        QTest::mouseClick(f.split.volumeRadio, Qt::LeftButton);
        // A volume of 1 MB cuts 2,500,000 bytes into 1,000,000, 1,000,000 and 500,000. This
        // matches the six zeros that the "volume abc" report adds to the typed value.
        f.split.volumeCombo->setEditText(QStringLiteral("1"));
        QTest::mouseClick(f.split.splitButton, Qt::LeftButton);
        const QStringList parts = Parts(h.dir.Path(), QStringLiteral("v.bin"), 3);
        QVERIFY(ConcatenationEquals(parts, source));
        QCOMPARE(FileSize(parts[2]), int64_t(500000));

        // A typed empty source: no part in volume mode, empty parts in equal-parts mode.
        h.dialogs.Clear();
        const QString empty = h.dir.MakeFile(QStringLiteral("empty.bin"), QByteArray());
        // The empty file is typed, not loaded, so the 1 MB check for loaded sources does not stop
        // it.
        f.split.sourceEdit->setText(empty);
        // In volume mode an empty source yields no part, yet the run still reports completion.
        QTest::mouseClick(f.split.splitButton, Qt::LeftButton);
        QVERIFY(!QFile::exists(empty + QStringLiteral(".001")));
        QTest::mouseClick(f.split.equalPartsRadio, Qt::LeftButton);
        f.split.partCountSpin->SetText(QStringLiteral("2"));
        // With 2 equal parts, the empty source yields two empty parts and nothing more.
        QTest::mouseClick(f.split.splitButton, Qt::LeftButton);
        QCOMPARE(FileSize(empty + QStringLiteral(".002")), int64_t(0));
        QVERIFY(!QFile::exists(empty + QStringLiteral(".003")));
        QCOMPARE(h.dialogs.Texts(),
                 (QStringList{QStringLiteral("Split Completed"), QStringLiteral("Split Completed")}));
    }

    void largeSparseSourceAtTheLargestVolume()
    {
        if (LargeTestsSkipped())
            QSKIP("runs in the suite's large entry");
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        // 5 GiB is 5,368,709,120 bytes. Two 2,500,000,000-byte parts leave 368,709,120 bytes for
        // the third.
        const int64_t size = 5LL << 30;
        const QString source = h.dir.MakeSparseFile(QStringLiteral("huge.img"), size, 1000000007);
        QVERIFY(f.split.page->loadSource(source));
        // A 5 GiB source needs at least 4 equal parts.
        QCOMPARE(f.split.partCountSpin->MinValue, 4);
        QTest::mouseClick(f.split.volumeRadio, Qt::LeftButton);
        f.split.volumeCombo->setEditText(QStringLiteral("2500"));
        QTest::mouseClick(f.split.splitButton, Qt::LeftButton);
        const QStringList parts = Parts(h.dir.Path(), QStringLiteral("huge.img"), 3);
        QCOMPARE(FileSize(parts[0]), int64_t(2500000000));
        QCOMPARE(FileSize(parts[1]), int64_t(2500000000));
        QCOMPARE(FileSize(parts[2]), size - 5000000000);
        QVERIFY(ConcatenationEquals(parts, source));
        QCOMPARE(h.dialogs.Texts(), QStringList{QStringLiteral("Split Completed")});
    }

    void faultsEndTheRunWithAReportAndKeepWhatWasWritten_data()
    {
        // In report, "%source", "%out" and "%/" are placeholders. The test puts in the run's paths
        // and the platform's path delimiter before comparing.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("bytesKept");
        QTest::newRow("empty source field") << "empty"
                                            << "Please Select a File..!" << 0;
        // The system's own reasons.
        using platform::SysErrorMessage;
#ifdef Q_OS_WIN
        const QString folderNotFound = SysErrorMessage(3); // ERROR_PATH_NOT_FOUND
#else
        const QString folderNotFound = SysErrorMessage(platform::ErrorNotFound);
#endif
        QTest::newRow("source gone") << "gone"
                                     << "Cannot open file \"%source\". " + SysErrorMessage(platform::ErrorNotFound)
                                            + '.'
                                     << 0;
        QTest::newRow("source locked") << "locked"
                                       << "Cannot open file \"%source\". "
                                              + SysErrorMessage(platform::ErrorSharingViolation) + '.'
                                       << 0;
        QTest::newRow("folder parent missing") << "noparent"
                                               << "Cannot create folder \"%out\". " + folderNotFound + '.' << 0;
        QTest::newRow("part read-only") << "readonly"
                                        << "Cannot create file \"%out%/s.bin.002\". "
                                               + SysErrorMessage(platform::ErrorAccessDenied) + '.'
                                        << 0;
#ifndef Q_OS_WIN
        // Windows keeps other programs from changing a source the split holds
        // open without sharing, and has no per-process file-size limit; its
        // write errors are tested at the stream (platform_tests).
        QTest::newRow("source shrinks") << "shrinks"
                                        << "Stream read error on \"%source\". The file ended before the bytes expected."
                                        << (1 << 20);
        // The file-size limit is 1 << 19 bytes, so the first 1 MiB part is cut off at 512 KiB.
        // "File too large" is the system's text for going over that limit.
        QTest::newRow("medium full") << "full"
                                     << "Stream write error on \"%out/s.bin.001\". File too large." << (1 << 19);
#endif
        // The volume is taken in MB by adding six zeros to the typed text, and the report shows
        // that sum.
        QTest::newRow("volume not a number") << "volume abc"
                                             << "'abc000000' is not a valid integer value." << 0;
        // The trailing space is part of the typed value that the report quotes.
        QTest::newRow("volume zero") << "volume 0 "
                                     << "'0 MB' is not a valid volume size." << 0;
    }

    void faultsEndTheRunWithAReportAndKeepWhatWasWritten()
    {
        QFETCH(QString, fault);
        QFETCH(QString, report);
        QFETCH(int, bytesKept);
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString source = h.dir.MakeFile(QStringLiteral("s.bin"), 3 << 20);
        QString out = h.dir(QStringLiteral("out"));
        QVERIFY(f.split.page->loadSource(source));
        f.split.partCountSpin->SetText(QStringLiteral("3"));
        std::unique_ptr<HeldLock> lock;
        std::unique_ptr<RunWatcher> watcher;
#ifndef Q_OS_WIN
        // The file-size limit is saved before any case changes it, and put back right after the
        // run. Later writes in this process would otherwise fail too.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
#endif
        if (fault == QLatin1String("empty")) {
            f.split.sourceEdit->clear();
        } else if (fault == QLatin1String("gone")) {
            QFile::remove(source);
        } else if (fault == QLatin1String("locked")) {
            lock = std::make_unique<HeldLock>(source);
        } else if (fault == QLatin1String("noparent")) {
            out = h.dir(QStringLiteral("missing/out"));
        } else if (fault == QLatin1String("readonly")) {
            QDir().mkpath(out);
            // A read-only file already stands where the second part goes. The run must find it
            // before writing the first part, so nothing is written.
            QFile::setPermissions(h.dir.MakeFile(QStringLiteral("out/s.bin.002"), 5), QFile::ReadOwner);
        } else if (fault == QLatin1String("shrinks")) {
            watcher = std::make_unique<RunWatcher>(f);
            // The lambda runs on each pump. It truncates the source to 1 MiB + 1000 bytes once the
            // progress bar shows the first part done.
            watcher->whilePumping = [&] {
                if (f.split.progressBar->value() == 1)
                    QFile::resize(source, (1 << 20) + 1000);
            };
#ifndef Q_OS_WIN
        } else if (fault == QLatin1String("full")) {
            rlimit lowered = saved;
            lowered.rlim_cur = 1 << 19;
            setrlimit(RLIMIT_FSIZE, &lowered);
#endif
        } else if (fault.startsWith(QLatin1String("volume "))) {
            QTest::mouseClick(f.split.volumeRadio, Qt::LeftButton);
            // The line edit is written directly so the value reaches the run as typed. setEditText
            // would have clamped 0 to 1.
            f.split.volumeCombo->lineEdit()->setText(fault.mid(7));
            // Switching to volume mode may raise a message, and it must not count against the
            // single expected report.
            h.dialogs.Clear();
        }
        f.split.outputFolderEdit->setText(out);
        // The folder's contents before the run are listed so the test can check that a failing run
        // added nothing. A folder that does not exist gives an empty list.
        const QStringList before =
            QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        QTest::mouseClick(f.split.splitButton, Qt::LeftButton);
#ifndef Q_OS_WIN
        setrlimit(RLIMIT_FSIZE, &saved);
#endif

        report.replace(QLatin1String("%source"), source)
            .replace(QLatin1String("%out"), out)
            .replace(QLatin1String("%/"), QString(platform::PathDelim));
        QCOMPARE(h.dialogs.Texts(), QStringList{report});
        QVERIFY(f.split.splitButton->isEnabled());
        QVERIFY(f.window.cursor().shape() != Qt::WaitCursor);
        // What was written stays, and is the source's beginning.
        QByteArray written;
        for (const QString& part : Parts(out, QStringLiteral("s.bin"), 3))
            if (QFile::exists(part) && !(fault == QLatin1String("readonly") && part.endsWith(QLatin1String(".002"))))
                written += ReadWholeFile(part);
        QVERIFY(written.size() >= bytesKept);
        // Every byte that stays must equal the source's own bytes from offset 0, with no gap.
        QCOMPARE(written, PatternBytes(0, written.size()));
        // Input faults, and parts that could not be written, are found before
        // anything is created: a folder made for the run is not even there.
        if (bytesKept == 0)
            QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), before);
        // An empty "before" together with no bytes kept means the folder did not exist before the
        // run. It must not exist after it either.
        if (bytesKept == 0 && before.isEmpty())
            QVERIFY(!QDir(out).exists());
    }

private:
    // The helper toggles both modes and checks which fields each enables. The unit combo stays
    // enabled in both. It ends in volume mode for the caller.
    static void RadioButtonsSwitchTheFields(const WindowView& f)
    {
        QTest::mouseClick(f.split.volumeRadio, Qt::LeftButton);
        QVERIFY(!f.split.equalPartsRadio->isChecked() && f.split.volumeRadio->isChecked());
        QVERIFY(!f.split.partCountSpin->isEnabled() && f.split.volumeCombo->isEnabled()
                && f.split.volumeUnitCombo->isEnabled());
        QTest::mouseClick(f.split.equalPartsRadio, Qt::LeftButton);
        QVERIFY(f.split.equalPartsRadio->isChecked() && !f.split.volumeRadio->isChecked());
        QVERIFY(f.split.partCountSpin->isEnabled() && !f.split.volumeCombo->isEnabled()
                && f.split.volumeUnitCombo->isEnabled());
        QTest::mouseClick(f.split.volumeRadio, Qt::LeftButton);
    }
};

// QTEST_MAIN supplies main and the application object. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(SplitPageTest)
#include "SplitPageTest.moc"
