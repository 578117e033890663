// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Fonts.h"
#include "support/WindowHarness.h"

#include <QDate>
#include <QTest>

// Qt Test runs each private slot below as a separate test function, calling initTestCase once
// before all of them.
class WindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so every window built by the tests below starts from the
    // same prepared setup.
    void initTestCase() { PrepareWindowTests(); }

    // Each test builds its own harness and shows it, so no state carries over between tests.
    void frameIsAFixedDialogLikeWindow()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        QCOMPARE(f.window.windowTitle(), QStringLiteral(" Parcelon"));
        QCOMPARE(f.window.size(), QSize(471, 444));
        // Equal minimum and maximum sizes are what keep the frame from being resized.
        QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
        QVERIFY(!(f.window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(f.window.cursor().shape(), Qt::PointingHandCursor);

        // The three bands stack without gaps: the header covers 0 to 41, the tabs 41 to 425 (41 +
        // 384), and the status bar 425 to 444 (425 + 19), which is the window's full height.
        QCOMPARE(f.header->geometry(), QRect(0, 0, 471, 41));
        QCOMPARE(f.header->text(), QStringLiteral("Parcelon"));
        QCOMPARE(f.header->palette().color(QPalette::Window), QColor(0, 128, 255));
        QCOMPARE(f.tabs->geometry(), QRect(0, 41, 471, 384));
        QCOMPARE(f.statusBar->geometry(), QRect(0, 425, 471, 19));

        QCOMPARE(f.tabs->count(), 3);
        const QStringList captions{QStringLiteral("Split"), QStringLiteral("Join"), QStringLiteral("MD5 Checksum")};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.tabs->tabText(i), captions[i]);
        // The first page, Split, is the one shown when the window opens.
        QCOMPARE(f.tabs->currentIndex(), 0);
    }

    // Tab visits the fields in the order the pages were always laid out, each
    // button after its field; a field's inner editor (the combo's, the spin's)
    // follows its own field. Of the two modes, the checked one is the stop.
    void tabOrderFollowsEachPagesLayout()
    {
        WindowHarness h;
        h.Show();
        QStringList order;
        // Walks the focus chain once round, from the window's successor back to the window, and
        // keeps only widgets that Tab can reach.
        for (QWidget* w = h.window->nextInFocusChain(); w != h.window.get(); w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                order << (w->objectName().isEmpty() ? w->parentWidget()->objectName() + QStringLiteral(" editor")
                                                    : w->objectName());
        // The tab bar's two scroll buttons are Tab stops too, so they sit between the tab bar and
        // the first page's fields.
        const QStringList expected{"tabs",
                                   "qt_tabwidget_tabbar",
                                   "ScrollLeftButton",
                                   "ScrollRightButton",
                                   "sourceEdit",
                                   "sourceButton",
                                   "outputFolderEdit",
                                   "outputFolderButton",
                                   "volumeCombo",
                                   "volumeCombo editor",
                                   "volumeUnitCombo",
                                   "equalPartsRadio",
                                   "partCountSpin",
                                   "qt_spinbox_lineedit",
                                   "splitButton",
                                   "firstPartEdit",
                                   "firstPartButton",
                                   "outputEdit",
                                   "outputButton",
                                   "joinButton",
                                   "workListView",
                                   "fileEdit",
                                   "fileButton",
                                   "digestEdit",
                                   "copyButton",
                                   "statusBar"};
        QCOMPARE(order, expected);
    }

    // Only the mode's own field is disabled: the unit combo stays enabled even though volume mode
    // is off.
    void startsInEqualPartsMode()
    {
        WindowHarness h;
        h.Show();
        QVERIFY(h.View().split.equalPartsRadio->isChecked());
        QVERIFY(!h.View().split.volumeRadio->isChecked());
        QVERIFY(h.View().split.partCountSpin->isEnabled());
        QVERIFY(!h.View().split.volumeCombo->isEnabled());
        QVERIFY(h.View().split.volumeUnitCombo->isEnabled());
    }

    // The notice must end with QDate's current year plus a space, so the expected text changes
    // with the clock.
    void statusBarShowsThisYearAndOpensTheProductPage()
    {
        WindowHarness h;
        h.Show();
        const QString text = h.View().statusBar->PanelText();
        QVERIFY2(text.contains(QStringLiteral("2025-%1 ").arg(QDate::currentDate().year())), qPrintable(text));
        // One click on the notice or beside it, delivered to whatever is under
        // the pointer as the window system does, opens the page once.
        for (const QPoint at : {QPoint(100, 9), QPoint(450, 9)}) {
            // Cleared before each click so that each point's check counts only the opens caused by
            // that click.
            h.shell.Opened.clear();
            // childAt gives null where no child widget covers the point, and the status bar itself
            // then takes the click.
            QWidget* under = h.View().statusBar->childAt(at);
            QWidget* target = under ? under : h.View().statusBar;
            // The point is given in the status bar's coordinates, so it is mapped into the
            // target's own coordinates before the click.
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(h.View().statusBar, at));
            QCOMPARE(h.shell.Opened, QStringList{QStringLiteral("https://parcelon.org/")});
        }
        // Opening the page shows no message box.
        QVERIFY(h.dialogs.Messages.empty());
    }
};

// QTEST_MAIN supplies main(), which creates the application and runs this class; the .moc include
// provides the meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
