#include "platform/Fonts.h"
#include "support/WindowHarness.h"

#include <QClipboard>
#include <QTimer>

using namespace controls;

namespace {

// The window shown on the checksum page.
struct ChecksumWindow : WindowHarness {
    ChecksumWindow()
    {
        Show();
        form->PageControl1->setCurrentIndex(2);
        form->PrBarMarquee->SetNativeObserver([this](const NativeEvent& e) {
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
        dialogs.FileAnswers.push_back(answer);
        QTest::mouseClick(form->Btn_VerifMD5OpenFileToVerify, Qt::LeftButton);
    }
    // The bar's value each time the window's messages are handled, without repeats.
    void SamplePercentInEveryPump()
    {
        auto* sampler = new QTimer(form.get());
        QObject::connect(sampler, &QTimer::timeout, [this] {
            if (percents.isEmpty() || percents.back() != form->PrBarPercent->value())
                percents << form->PrBarPercent->value();
        });
        sampler->start(0);
    }

    QStringList marquee;
    QList<int> percents;
};

// What the bar shows after blocks 3, 6, …, 198 of a 200-block file (k / 2 %,
// halves to even), then full.
QList<int> PercentsOf200Blocks()
{
    QList<int> expected;
    for (int block = 3; block <= 198; block += 3)
        expected << (block % 2 == 0 ? block / 2 : (block / 2) % 2 == 0 ? block / 2 : block / 2 + 1);
    expected << 100;
    return expected;
}

} // namespace

class ChecksumPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }

    void pageStartsEmptyWithItsControlsInPlace()
    {
        ChecksumWindow w;
        Tmainformf& f = *w.form;
        QCOMPARE(f.md5calcul->geometry(), QRect(11, 21, 400, 23));
        QCOMPARE(f.md5calcul->EditLabel()->text(), QStringLiteral("Get MD5 signature from:"));
        QCOMPARE(platform::Tag(f.md5calcul), 3);
        QCOMPARE(f.md5resultat->geometry(), QRect(11, 63, 400, 23));
        QCOMPARE(f.md5resultat->EditLabel()->text(), QStringLiteral("MD5 signature :"));
        QCOMPARE(f.Btn_VerifMD5OpenFileToVerify->geometry(), QRect(415, 16, 35, 35));
        QCOMPARE(f.Btn_CopyMD5ToClipboard->geometry(), QRect(415, 63, 35, 23));
        QCOMPARE(f.Btn_CopyMD5ToClipboard->toolTip(), QStringLiteral("Copy MD5 signature"));
        QCOMPARE(f.PrBarPercent->geometry(), QRect(73, 109, 293, 13));
        QCOMPARE(f.PrBarMarquee->geometry(), QRect(73, 151, 293, 13));
        QCOMPARE(f.Panel2->geometry(), QRect(13, 205, 300, 1));
        QVERIFY(f.Label9->text().startsWith(QStringLiteral("MD5 algorith has been employed in a whide variety")));
        QCOMPARE(f.pr3->geometry(), QRect(0, f.TabSheet3->height() - 17, f.TabSheet3->width(), 17));

        QVERIFY(f.md5calcul->text().isEmpty() && f.md5resultat->text().isEmpty());
        QVERIFY(f.PrBarPercent->isHidden() && f.PrBarMarquee->isHidden());
        QCOMPARE(f.PrBarPercent->maximum(), 100);
        // The busy bar got its interval at creation and nothing reached its window.
        QCOMPARE(f.PrBarMarquee->MarqueeDelay(), 40);
        QVERIFY(!f.PrBarMarquee->Marquee() && !f.PrBarMarquee->CanMarquee());
        QVERIFY(!f.PrBarMarquee->HandleAllocated());

        // Typing a path and pressing Enter starts nothing.
        const QString path = w.dir.MakeFile(QStringLiteral("typed.bin"), 10);
        QTest::keyClicks(f.md5calcul, path);
        QTest::keyClick(f.md5calcul, Qt::Key_Return);
        QVERIFY(f.md5resultat->text().isEmpty());
        QVERIFY(w.dialogs.Messages.empty() && w.dialogs.FileDialogs.empty());
    }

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

        Tmainformf& f = *w.form;
        QCOMPARE(f.md5resultat->text(), Md5sumUpper(path));
        QCOMPARE(f.md5calcul->text(), path);
        QCOMPARE(f.OpenDialog1.FileName, path); // offered next time on the Split page too
        QCOMPARE(w.dialogs.FileDialogs.at(0).filter, QStringLiteral("All Files|*.*|Kestrin Split|*.001"));
        QVERIFY(f.PrBarPercent->isVisible());
        QCOMPARE(f.PrBarPercent->value(), 100);
        QVERIFY(f.PrBarMarquee->isHidden());
        QVERIFY(w.dialogs.Messages.empty());
        QVERIFY(f.Btn_VerifMD5OpenFileToVerify->isEnabled());
    }

    // /proc lists its files with size 0 whatever they hold; their digest is of
    // what a read gives, as md5sum's.
    void kernelMadeFileIsDigestedAsRead()
    {
        ChecksumWindow w;
        const QString path = QStringLiteral("/proc/version");
        w.Browse(path);
        QVERIFY(w.dialogs.Messages.empty());
        QCOMPARE(w.form->md5resultat->text(), Md5sumUpper(path));
    }

    void percentFollowsEveryThirdBlockAndStaysFullUntilTheNextShows()
    {
        ChecksumWindow w;
        const QString path = w.dir.MakeFile(QStringLiteral("200blocks.bin"), 13107200);
        w.SamplePercentInEveryPump();
        w.Browse(path);
        QCOMPARE(w.percents, QList<int>{0} + PercentsOf200Blocks());
        QCOMPARE(w.form->md5resultat->text(), Md5sumUpper(path));

        w.percents = {};
        w.Browse(path);
        QCOMPARE(w.percents, QList<int>{100} + PercentsOf200Blocks());

        // The hidden busy bar got the marquee style once, then only starts and stops.
        const QString start = QStringLiteral("msg 40a 1 40"), stop = QStringLiteral("msg 40a 0 0");
        QCOMPARE(w.marquee, (QStringList{QStringLiteral("created marquee"), start, stop, start, stop}));
        QVERIFY(w.form->PrBarMarquee->isHidden());
    }

    void cancelChangesNothing()
    {
        ChecksumWindow w;
        const QString first = w.dir.MakeFile(QStringLiteral("first.bin"), 1000);
        w.Browse(first);
        const QString digest = w.form->md5resultat->text();
        w.marquee.clear();

        w.Browse(std::nullopt);
        QCOMPARE(w.dialogs.FileDialogs.size(), size_t(2));
        QCOMPARE(w.dialogs.FileDialogs.at(1).fileName, first);
        QCOMPARE(w.form->md5calcul->text(), first);
        QCOMPARE(w.form->md5resultat->text(), digest);
        QCOMPARE(w.form->OpenDialog1.FileName, first);
        QCOMPARE(w.form->PrBarPercent->value(), 100);
        QVERIFY(w.marquee.isEmpty());
        QVERIFY(w.dialogs.Messages.empty());
    }

    void fileHeldByAnotherProgramIsReportedAndTheResultKept()
    {
        ChecksumWindow w;
        w.Browse(w.dir.MakeFile(QStringLiteral("first.bin"), 1000));
        const QString digest = w.form->md5resultat->text();
        w.marquee.clear();

        const QString held = w.dir.MakeFile(QStringLiteral("held.bin"), 1000);
        HeldLock lock(held);
        w.Browse(held);
        QCOMPARE(w.dialogs.Texts(),
                 QStringList{QStringLiteral("Cannot open file \"%1\". The file is being used by another process.").arg(held)});
        QVERIFY(w.dialogs.Messages.at(0).isErrorReport);
        QCOMPARE(w.form->md5calcul->text(), held);
        QCOMPARE(w.form->md5resultat->text(), digest);
        QVERIFY(w.marquee.isEmpty()); // no busy indication was started
    }

    // A read that fails part-way is an error, and no digest is shown for it.
    void readErrorIsReportedAndShowsNoDigest()
    {
        ChecksumWindow w;
        w.Browse(w.dir.MakeFile(QStringLiteral("first.bin"), 1000));
        // Reading this process's memory from address 0 fails with an I/O error.
        const QString unreadable = QStringLiteral("/proc/self/mem");
        w.Browse(unreadable);
        QCOMPARE(w.dialogs.Texts(), QStringList{QStringLiteral("Stream read error on \"/proc/self/mem\". Input/output error.")});
        QCOMPARE(w.form->md5calcul->text(), unreadable);
        QVERIFY(w.form->md5resultat->text().isEmpty());
        QVERIFY(!w.form->PrBarMarquee->Marquee());
        QVERIFY(!w.form->DigestRunning());
        QVERIFY(w.form->Btn_VerifMD5OpenFileToVerify->isEnabled());
    }

    void copyPutsTheFieldsTextOnTheClipboard()
    {
        ChecksumWindow w;
        w.Browse(w.dir.MakeFile(QStringLiteral("first.bin"), 1000));
        QClipboard* clipboard = QGuiApplication::clipboard();
        for (const QString& text : {w.form->md5resultat->text(), QStringLiteral("typed by the user"), QString()}) {
            w.form->md5resultat->setText(text);
            clipboard->setText(QStringLiteral("previous"));
            QTest::mouseClick(w.form->Btn_CopyMD5ToClipboard, Qt::LeftButton);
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
        Tmainformf& f = *w.form;
        const QString first = w.dir.MakeFile(QStringLiteral("first.bin"), 13107200);
        const QString second = w.dir.MakeFile(QStringLiteral("second.bin"), 1000, 2);
        const QString source = w.dir.MakeFile(QStringLiteral("source.bin"), 1500000, 3);

        bool nestedRan = false;
        QObject::connect(f.PrBarPercent, &QProgressBar::valueChanged, &f, [&] {
            if (nestedRan || !f.DigestRunning())
                return;
            nestedRan = true;
            QTimer::singleShot(0, &f, [&] {
                QVERIFY(f.DigestRunning());
                QVERIFY(!f.Btn_VerifMD5OpenFileToVerify->isEnabled());
                w.dialogs.FileAnswers.push_back(second);
                QTest::mouseClick(f.Btn_VerifMD5OpenFileToVerify, Qt::LeftButton);
                f.DigestChecksumFile(second);
                QCOMPARE(f.md5calcul->text(), first);

                QVERIFY(f.LoadSplitSource(source));
                f.se->SetValue(2);
                f.Btn_SplitStartClick(f.Btn_SplitStart);
            });
        });
        w.Browse(first);

        QVERIFY(nestedRan);
        QCOMPARE(w.dialogs.FileDialogs.size(), size_t(1)); // the refused browse opened no dialog
        QCOMPARE(w.dialogs.Texts(), QStringList{QStringLiteral("Split Completed")});
        QVERIFY(ConcatenationEquals({source + QStringLiteral(".001"), source + QStringLiteral(".002")}, source));
        QCOMPARE(f.md5calcul->text(), first);
        QCOMPARE(f.md5resultat->text(), Md5sumUpper(first));
        QVERIFY(!f.DigestRunning());

        // Once the digest has ended, the waiting answer is taken by the next browse.
        QTest::mouseClick(f.Btn_VerifMD5OpenFileToVerify, Qt::LeftButton);
        QCOMPARE(f.md5calcul->text(), second);
        QCOMPARE(f.md5resultat->text(), Md5sumUpper(second));
    }
};

QTEST_MAIN(ChecksumPageTest)
#include "ChecksumPageTest.moc"
