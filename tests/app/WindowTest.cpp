#include "platform/Fonts.h"
#include "support/WindowHarness.h"

#include <QDate>
#include <QTest>

class WindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }

    void frameIsAFixedDialogLikeWindow()
    {
        WindowHarness h;
        h.Show();
        Tmainformf& f = *h.form;
        QCOMPARE(f.windowTitle(), QStringLiteral(" Parcelon"));
        QCOMPARE(f.size(), QSize(471, 444));
        QCOMPARE(f.minimumSize(), f.maximumSize());
        QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(f.cursor().shape(), Qt::PointingHandCursor);

        QCOMPARE(f.Panel1->geometry(), QRect(0, 0, 471, 41));
        QCOMPARE(f.Panel1->text(), QStringLiteral("Parcelon"));
        QCOMPARE(f.Panel1->palette().color(QPalette::Window), QColor(0, 128, 255));
        QCOMPARE(f.PageControl1->geometry(), QRect(0, 41, 471, 384));
        QCOMPARE(f.StatusBar1->geometry(), QRect(0, 425, 471, 19));

        QCOMPARE(f.PageControl1->count(), 3);
        const QStringList captions{QStringLiteral("Split"), QStringLiteral("Join"), QStringLiteral("MD5 Checksum")};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.PageControl1->tabText(i), captions[i]);
        QCOMPARE(f.PageControl1->currentIndex(), 0);
    }

    void startsInEqualPartsMode()
    {
        WindowHarness h;
        h.Show();
        QVERIFY(h.form->RadioButton1->isChecked());
        QVERIFY(!h.form->RadioButton2->isChecked());
        QVERIFY(h.form->se->isEnabled());
        QVERIFY(!h.form->ComboBox1->isEnabled());
        QVERIFY(h.form->ComboBox3->isEnabled());
    }

    void statusBarShowsThisYearAndOpensTheProductPage()
    {
        WindowHarness h;
        h.Show();
        const QString text = h.form->StatusBar1->PanelText();
        QVERIFY2(text.contains(QStringLiteral("2025-%1 ").arg(QDate::currentDate().year())), qPrintable(text));
        // One click on the notice or beside it, delivered to whatever is under
        // the pointer as the window system does, opens the page once.
        for (const QPoint at : {QPoint(100, 9), QPoint(450, 9)}) {
            h.shell.Opened.clear();
            QWidget* under = h.form->StatusBar1->childAt(at);
            QWidget* target = under ? under : h.form->StatusBar1;
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(h.form->StatusBar1, at));
            QCOMPARE(h.shell.Opened, QStringList{QStringLiteral("https://parcelon.org/")});
        }
        QVERIFY(h.dialogs.Messages.empty());
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
