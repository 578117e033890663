// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Exceptions.h"
#include "platform/Fonts.h"
#include "support/WindowHarness.h"

#include <QClipboard>
#include <QTimer>

using namespace controls;

namespace {

// The window shown on the checksum page.
struct ChecksumWindow : WindowHarness {
    // The constructor shows the window, switches to the third tab, and then records every native
    // event of the busy bar as a line of text in marquee.
    ChecksumWindow()
    {
        Show();
        View().tabs->setCurrentIndex(2);
        View().checksum.marqueeBar->SetNativeObserver([this](const NativeEvent& e) {
            // A creation is logged with whether its style carries PBS_MARQUEE, and a message with
            // its number in hexadecimal and both parameters in decimal, so tests can compare whole
            // sequences as strings.
            if (e.kind == NativeEvent::Created)
                marquee << QStringLiteral("created %1").arg(e.style & PBS_MARQUEE ? "marquee" : "plain");
            else if (e.kind == NativeEvent::Message)
                marquee << QStringLiteral("msg %1 %2 %3").arg(e.msg, 0, 16).arg(e.wParam).arg(e.lParam);
            else
                marquee << QStringLiteral("destroyed");
        });
    }
    // Chooses the file with the browse button, as the user does.
    void Browse(const std::optional<QString>& answer)
    {
        // Queues the answer for the next file dialog; std::nullopt acts as a cancelled dialog,
        // which cancelChangesNothing relies on.
        dialogs.FileAnswers.push_back(answer);
        // The tests read the result straight after this call, so the click returns only once the
        // digest has run.
        QTest::mouseClick(View().checksum.fileButton, Qt::LeftButton);
    }
    // The bar's value each time the window's messages are handled, without repeats.
    void SamplePercentInEveryPump()
    {
        // Parented to the window, so the timer is deleted together with it.
        auto* sampler = new QTimer(window.get());
        QObject::connect(sampler, &QTimer::timeout, [this] {
            const int percent = View().checksum.percentBar->value();
            // Only changes are recorded, so a value that lasts over several pumps appears once;
            // for example, pumps that see 0, 0, 2, 2, 3 record 0, 2, 3.
            if (percents.isEmpty() || percents.back() != percent)
                percents << percent;
        });
        // A zero-interval timer fires on each pass of the event loop, including the passes the
        // digest makes while it pumps messages.
        sampler->start(0);
    }

    // One line per native event of the busy bar, as written by the observer installed in the
    // constructor.
    QStringList marquee;
    // Distinct successive percent-bar values seen by SamplePercentInEveryPump.
    QList<int> percents;
};

// What the bar shows after blocks 3, 6, …, 198 of a 200-block file (k / 2 %,
// halves to even), then full.
QList<int> PercentsOf200Blocks()
{
    // The bar is expected to move only after every third block, never after the blocks in between.
    QList<int> expected;
    for (int block = 3; block <= 198; block += 3)
        expected << (block % 2 == 0 ? block / 2 : (block / 2) % 2 == 0 ? block / 2 : block / 2 + 1);
    // The 66 per-block values are followed by a single 100 for the finished file.
    expected << 100;
    return expected;
}

} // namespace

class ChecksumPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test, as in the window tests.
    void initTestCase() { PrepareWindowTests(); }

    void pageStartsEmptyWithItsControlsInPlace()
    {
        ChecksumWindow w;
        const WindowView f = w.View();
        QCOMPARE(f.checksum.fileEdit->geometry(), QRect(11, 21, 400, 23));
        QCOMPARE(f.checksum.fileEdit->EditLabel()->text(), QStringLiteral("Get MD5 signature from:"));
        // The file field carries tag 3.
        QCOMPARE(platform::Tag(f.checksum.fileEdit), 3);
        QCOMPARE(f.checksum.digestEdit->geometry(), QRect(11, 63, 400, 23));
        QCOMPARE(f.checksum.digestEdit->EditLabel()->text(), QStringLiteral("MD5 signature :"));
        QCOMPARE(f.checksum.fileButton->geometry(), QRect(415, 16, 35, 35));
        QCOMPARE(f.checksum.copyButton->geometry(), QRect(415, 63, 35, 23));
        QCOMPARE(f.checksum.copyButton->toolTip(), QStringLiteral("Copy the MD5 to the clipboard"));
        QCOMPARE(f.checksum.percentBar->geometry(), QRect(73, 109, 293, 13));
        QCOMPARE(f.checksum.marqueeBar->geometry(), QRect(73, 151, 293, 13));
        QCOMPARE(f.checksum.separator->geometry(), QRect(13, 205, 300, 1));
        QVERIFY(f.checksum.helpLabel->text().startsWith(
            QStringLiteral("MD5 algorith has been employed in a whide variety")));
        // The bottom bar is 17 pixels high and sits at the page's bottom edge across its full
        // width.
        QCOMPARE(f.checksum.bottomBar->geometry(),
                 QRect(0, f.checksum.page->height() - 17, f.checksum.page->width(), 17));

        QVERIFY(f.checksum.fileEdit->text().isEmpty() && f.checksum.digestEdit->text().isEmpty());
        // Neither bar is visible until a digest has run.
        QVERIFY(f.checksum.percentBar->isHidden() && f.checksum.marqueeBar->isHidden());
        QCOMPARE(f.checksum.percentBar->maximum(), 100);
        // The busy bar got its interval at creation and nothing reached its window.
        QCOMPARE(f.checksum.marqueeBar->MarqueeDelay(), 40);
        QVERIFY(!f.checksum.marqueeBar->Marquee() && !f.checksum.marqueeBar->CanMarquee());
        // No native window exists yet, so the observer has received no events at this point.
        QVERIFY(!f.checksum.marqueeBar->HandleAllocated());

        // Typing a path and pressing Enter starts nothing.
        const QString path = w.dir.MakeFile(QStringLiteral("typed.bin"), 10);
        QTest::keyClicks(f.checksum.fileEdit, path);
        QTest::keyClick(f.checksum.fileEdit, Qt::Key_Return);
        // Only the browse button starts a digest, so the field keeps its typed path and the result
        // stays empty.
        QVERIFY(f.checksum.digestEdit->text().isEmpty());
        QVERIFY(w.dialogs.Messages.empty() && w.dialogs.FileDialogs.empty());
    }

    // The sizes cover an empty file, a single byte, one byte short of a 65536-byte block, exactly
    // one block, one byte past it, and three blocks plus one byte.
    void browsedFileShowsItsDigestInUpperCase_data()
    {
        QTest::addColumn<qint64>("size");
        for (const qint64 size : {0, 1, 65535, 65536, 65537, 3 * 65536 + 1})
            QTest::addRow("%lld bytes", size) << size;
    }
    void browsedFileShowsItsDigestInUpperCase()
    {
        QFETCH(qint64, size);
        ChecksumWindow w;
        const QString path = w.dir.MakeFile(QStringLiteral("file.bin"), size, uint32_t(size) + 7);
        w.Browse(path);

        const WindowView f = w.View();
        QCOMPARE(f.checksum.digestEdit->text(), Md5sumUpper(path));
        QCOMPARE(f.checksum.fileEdit->text(), path);
        // The file dialog's name is shared by the window rather than kept per page.
        QCOMPARE(f.window.fileDialog().FileName, path); // offered next time on the Split page too
        QCOMPARE(w.dialogs.FileDialogs.at(0).filter, QStringLiteral("All Files|*.*|Kestrin Split|*.001"));
        // After a run the percent bar stays visible at 100 while the busy bar is hidden again.
        QVERIFY(f.checksum.percentBar->isVisible());
        QCOMPARE(f.checksum.percentBar->value(), 100);
        QVERIFY(f.checksum.marqueeBar->isHidden());
        QVERIFY(w.dialogs.Messages.empty());
        QVERIFY(f.checksum.fileButton->isEnabled());
    }

    // /proc lists its files with size 0 whatever they hold; their digest is of
    // what a read gives, as md5sum's.
    void kernelMadeFileIsDigestedAsRead()
    {
#ifdef Q_OS_WIN
        // QSKIP ends this test right here on Windows.
        QSKIP("/proc is Linux's");
#endif
        ChecksumWindow w;
        const QString path = QStringLiteral("/proc/version");
        w.Browse(path);
        QVERIFY(w.dialogs.Messages.empty());
        QCOMPARE(w.View().checksum.digestEdit->text(), Md5sumUpper(path));
    }

    void percentFollowsEveryThirdBlockAndStaysFullUntilTheNextShows()
    {
        ChecksumWindow w;
        // 13107200 bytes is 200 blocks of 65536 bytes, the file that PercentsOf200Blocks
        // describes.
        const QString path = w.dir.MakeFile(QStringLiteral("200blocks.bin"), 13107200);
        w.SamplePercentInEveryPump();
        w.Browse(path);
        // On the first run the bar shows 0 before the first block is counted.
        QCOMPARE(w.percents, QList<int>{0} + PercentsOf200Blocks());
        QCOMPARE(w.View().checksum.digestEdit->text(), Md5sumUpper(path));

        w.percents = {};
        w.Browse(path);
        // On the second run the bar still shows the previous 100 until the third block brings it
        // down to 2.
        QCOMPARE(w.percents, QList<int>{100} + PercentsOf200Blocks());

        // The hidden busy bar got the marquee style once, then only starts and stops.
        const QString start = QStringLiteral("msg 40a 1 40"), stop = QStringLiteral("msg 40a 0 0");
        // Two runs give one creation, then a start and a stop for each run.
        QCOMPARE(w.marquee, (QStringList{QStringLiteral("created marquee"), start, stop, start, stop}));
        QVERIFY(w.View().checksum.marqueeBar->isHidden());
    }

    void cancelChangesNothing()
    {
        ChecksumWindow w;
        const QString first = w.dir.MakeFile(QStringLiteral("first.bin"), 1000);
        w.Browse(first);
        const QString digest = w.View().checksum.digestEdit->text();
        w.marquee.clear();

        w.Browse(std::nullopt);
        // The cancelled browse still opened a dialog, and that dialog was offered the previous
        // file.
        QCOMPARE(w.dialogs.FileDialogs.size(), size_t(2));
        QCOMPARE(w.dialogs.FileDialogs.at(1).fileName, first);
        QCOMPARE(w.View().checksum.fileEdit->text(), first);
        QCOMPARE(w.View().checksum.digestEdit->text(), digest);
        QCOMPARE(w.View().window.fileDialog().FileName, first);
        QCOMPARE(w.View().checksum.percentBar->value(), 100);
        // A cancel makes no native call to the busy bar.
        QVERIFY(w.marquee.isEmpty());
        QVERIFY(w.dialogs.Messages.empty());
    }

    void fileHeldByAnotherProgramIsReportedAndTheResultKept()
    {
        ChecksumWindow w;
        w.Browse(w.dir.MakeFile(QStringLiteral("first.bin"), 1000));
        const QString digest = w.View().checksum.digestEdit->text();
        w.marquee.clear();

        const QString held = w.dir.MakeFile(QStringLiteral("held.bin"), 1000);
        // The lock holds the file for as long as the variable is in scope, which covers the browse
        // below.
        HeldLock lock(held);
        w.Browse(held);
        // The message is built from the path and the system's text for a sharing violation, and it
        // is the only message shown.
        QCOMPARE(w.dialogs.Texts(),
                 QStringList{QStringLiteral("Cannot open file \"%1\". %2.")
                                 .arg(held, platform::SysErrorMessage(platform::ErrorSharingViolation))});
        QVERIFY(w.dialogs.Messages.at(0).isErrorReport);
        // The field takes the new path, yet the previous digest stays in place.
        QCOMPARE(w.View().checksum.fileEdit->text(), held);
        QCOMPARE(w.View().checksum.digestEdit->text(), digest);
        QVERIFY(w.marquee.isEmpty()); // no busy indication was started
    }

    // A read that fails part-way is an error, and no digest is shown for it.
    void readErrorIsReportedAndShowsNoDigest()
    {
#ifdef Q_OS_WIN
        QSKIP("a file that fails part-way through a read is Linux's /proc/self/mem; the digest's read errors are "
              "tested on Windows with a failing stream (checksum_tests)");
#endif
        ChecksumWindow w;
        w.Browse(w.dir.MakeFile(QStringLiteral("first.bin"), 1000));
        // Reading this process's memory from address 0 fails with an I/O error.
        const QString unreadable = QStringLiteral("/proc/self/mem");
        w.Browse(unreadable);
        QCOMPARE(w.dialogs.Texts(),
                 QStringList{QStringLiteral("Stream read error on \"/proc/self/mem\". Input/output error.")});
        QCOMPARE(w.View().checksum.fileEdit->text(), unreadable);
        // In contrast to the held-file case, a failed read clears the previous digest.
        QVERIFY(w.View().checksum.digestEdit->text().isEmpty());
        QVERIFY(!w.View().checksum.marqueeBar->Marquee());
        // After the error, the digest is no longer running, the busy bar has stopped and the
        // browse button is enabled again.
        QVERIFY(!w.View().checksum.page->digestRunning());
        QVERIFY(w.View().checksum.fileButton->isEnabled());
    }

    void copyPutsTheFieldsTextOnTheClipboard()
    {
        ChecksumWindow w;
        w.Browse(w.dir.MakeFile(QStringLiteral("first.bin"), 1000));
        // The three texts are the computed digest, text the user typed, and an empty string.
        QClipboard* clipboard = QGuiApplication::clipboard();
        for (const QString& text :
             {w.View().checksum.digestEdit->text(), QStringLiteral("typed by the user"), QString()}) {
            w.View().checksum.digestEdit->setText(text);
            // The clipboard is set to other text before each click, so every check proves that the
            // copy replaced it, even when the field is empty.
            clipboard->setText(QStringLiteral("previous"));
            QTest::mouseClick(w.View().checksum.copyButton, Qt::LeftButton);
            QCOMPARE(clipboard->text(), text);
        }
        QVERIFY(w.dialogs.Messages.empty());
    }

    // Inside a digest's pumping: a second digest (browse button or a direct
    // request, as a drop makes) is refused, a split runs to its end, and the
    // first digest finishes undisturbed with path and result of the same file.
    void actionsInsideARunningDigestLeaveItUndisturbed()
    {
        ChecksumWindow w;
        const WindowView f = w.View();
        const QString first = w.dir.MakeFile(QStringLiteral("first.bin"), 13107200);
        const QString second = w.dir.MakeFile(QStringLiteral("second.bin"), 1000, 2);
        const QString source = w.dir.MakeFile(QStringLiteral("source.bin"), 1500000, 3);

        // The guard makes the nested actions run only once, on the first change of the bar while a
        // digest is running.
        bool nestedRan = false;
        QObject::connect(f.checksum.percentBar, &QProgressBar::valueChanged, &f.window, [&] {
            if (nestedRan || !f.checksum.page->digestRunning())
                return;
            nestedRan = true;
            // Deferring with a zero-delay single shot runs the actions from the digest's own
            // message pump rather than from inside the valueChanged emission.
            QTimer::singleShot(0, &f.window, [&] {
                QVERIFY(f.checksum.page->digestRunning());
                QVERIFY(!f.checksum.fileButton->isEnabled());
                // This answer is queued but stays unused, because the disabled button takes no
                // click.
                w.dialogs.FileAnswers.push_back(second);
                QTest::mouseClick(f.checksum.fileButton, Qt::LeftButton);
                // A direct request, like the one a drop makes, is refused as well.
                f.checksum.page->digestFile(second);
                QCOMPARE(f.checksum.fileEdit->text(), first);

                // The split runs to completion inside the digest's pump, and its completion
                // message is the only message of the whole test.
                QVERIFY(f.split.page->loadSource(source));
                f.split.partCountSpin->SetValue(2);
                f.split.splitButton->click();
            });
        });
        w.Browse(first);

        QVERIFY(nestedRan);
        QCOMPARE(w.dialogs.FileDialogs.size(), size_t(1)); // the refused browse opened no dialog
        QCOMPARE(w.dialogs.Texts(), QStringList{QStringLiteral("Split Completed")});
        // The two parts, joined in order, give back the source byte for byte.
        QVERIFY(ConcatenationEquals({source + QStringLiteral(".001"), source + QStringLiteral(".002")}, source));
        QCOMPARE(f.checksum.fileEdit->text(), first);
        QCOMPARE(f.checksum.digestEdit->text(), Md5sumUpper(first));
        QVERIFY(!f.checksum.page->digestRunning());

        // Once the digest has ended, the waiting answer is taken by the next browse.
        QTest::mouseClick(f.checksum.fileButton, Qt::LeftButton);
        QCOMPARE(f.checksum.fileEdit->text(), second);
        QCOMPARE(f.checksum.digestEdit->text(), Md5sumUpper(second));
    }
};

// QTEST_MAIN supplies main() for this test class.
QTEST_MAIN(ChecksumPageTest)
#include "ChecksumPageTest.moc"
