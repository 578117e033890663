// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The window as assistive technology and the keyboard reach it: the names and
// roles Qt hands to AT-SPI and UI Automation alike, and keys doing what the
// mouse does. The AT-SPI tests under atspi/ read the same over the bus.
#include "join/JoinPlan.h"
#include "platform/Dialogs.h"
#include "support/WindowHarness.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

// Each interface under the window's, depth first, the invisible pages too.
void CollectInterfaces(QAccessibleInterface* iface, QList<QAccessibleInterface*>& all)
{
    all << iface;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i))
            CollectInterfaces(child, all);
}

QList<QAccessibleInterface*> InterfacesOf(QWidget& window)
{
    QList<QAccessibleInterface*> all;
    CollectInterfaces(QAccessible::queryAccessibleInterface(&window), all);
    return all;
}

QStringList LabelsOf(QAccessibleInterface* iface)
{
    QStringList labels;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    return labels;
}

// What a screen reader says a control is called. A combo box's name is its
// value on Linux, where Qt names it by the label tied to it.
QString SpokenName(QAccessibleInterface* iface)
{
    if (iface->role() == QAccessible::ComboBox)
        return LabelsOf(iface).join(u' ');
    return iface->text(QAccessible::Name);
}

QString Describe(QAccessibleInterface* iface)
{
    const QObject* object = iface->object();
    return QStringLiteral("%1 (role %2)")
        .arg(object && !object->objectName().isEmpty() ? object->objectName() : iface->text(QAccessible::Name))
        .arg(int(iface->role()));
}

// The effect a key had: the first dialog, box or web page it opened.
QString EffectOf(const WindowHarness& h)
{
    if (!h.dialogs.FileDialogs.empty()) {
        static const char* const kinds[] = {"open", "save", "folder"};
        return QStringLiteral("%1 dialog").arg(QLatin1String(kinds[int(h.dialogs.FileDialogs.front().kind)]));
    }
    if (!h.dialogs.Messages.empty())
        return QStringLiteral("box: ") + h.dialogs.Messages.front().text;
    if (!h.shell.Opened.isEmpty())
        return QStringLiteral("opened ") + h.shell.Opened.front();
    return QStringLiteral("nothing");
}

// Presses Escape in the next modal dialog as soon as it is open.
void EscapeTheNextDialog()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        timer->deleteLater();
        timer->stop();
        QWidget* focus = dialog->focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
    });
    timer->start(10);
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }

    // Whatever Tab reaches or shows a state has a name, and no designer's or
    // object's name reaches the tree.
    void everyControlHasAName()
    {
        WindowHarness h;
        h.Show();
        QSet<QString> objectNames;
        for (const QObject* object : h.window->findChildren<QObject*>())
            objectNames << object->objectName();
        objectNames.remove({});
        static const QRegularExpression designerName(
            QStringLiteral("^(Panel|Label|Button|Edit|Form|Tab|GroupBox|ProgressBar|SpinEdit|ComboBox)\\d+$"));
        static const QSet<QAccessible::Role> stateful{
            QAccessible::ProgressBar, QAccessible::SpinBox,  QAccessible::ComboBox,  QAccessible::Button,
            QAccessible::RadioButton, QAccessible::CheckBox, QAccessible::StatusBar, QAccessible::EditableText};
        int checked = 0;
        for (QAccessibleInterface* iface : InterfacesOf(*h.window)) {
            const QString name = iface->text(QAccessible::Name);
            QVERIFY2(!objectNames.contains(name) && !designerName.match(name).hasMatch(), qPrintable(Describe(iface)));
            if (!iface->state().focusable && !stateful.contains(iface->role()))
                continue;
            QVERIFY2(!SpokenName(iface).trimmed().isEmpty(),
                     qPrintable(Describe(iface) + QStringLiteral(" has no name")));
            ++checked;
        }
        // The three pages' fields, buttons and bars, the tab bar and the status bar.
        QVERIFY2(checked >= 30, qPrintable(QString::number(checked)));
    }

    // The names the controls are announced by, on Linux and on Windows alike;
    // a button showing only a picture shows its name as a tooltip.
    void controlsAreAnnouncedByWhatTheyDo_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        const QString more = QStringLiteral("\u2026");
        QTest::newRow("split source") << "splitPage/sourceButton"
                                      << "Choose the file to split" + more;
        QTest::newRow("split folder") << "splitPage/outputFolderButton"
                                      << "Choose the output folder" + more;
        QTest::newRow("volume") << "splitPage/volumeCombo"
                                << "Volume size";
        QTest::newRow("unit") << "splitPage/volumeUnitCombo"
                              << "Volume unit";
        QTest::newRow("parts") << "splitPage/partCountSpin"
                               << "Number of parts";
        QTest::newRow("split bar") << "splitPage/progressBar"
                                   << "Split progress";
        QTest::newRow("first part") << "joinPage/firstPartButton"
                                    << "Choose the first part" + more;
        QTest::newRow("join output") << "joinPage/outputButton"
                                     << "Choose where to write the joined file" + more;
        QTest::newRow("join bar") << "joinPage/progressBar"
                                  << "Join progress";
        QTest::newRow("digest file") << "checksumPage/fileButton"
                                     << "Choose the file to digest" + more;
        QTest::newRow("copy") << "checksumPage/copyButton"
                              << "Copy the MD5 to the clipboard";
        QTest::newRow("digest bar") << "checksumPage/percentBar"
                                    << "Checksum progress";
    }

    void controlsAreAnnouncedByWhatTheyDo()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        WindowHarness h;
        const QStringList path = control.split(u'/');
        auto* page = ControlOf<QWidget>(h.window.get(), qPrintable(path[0]));
        auto* widget = ControlOf<QWidget>(page, qPrintable(path[1]));
        QCOMPARE(widget->accessibleName(), name);
        QCOMPARE(SpokenName(QAccessible::queryAccessibleInterface(widget)), name);
        if (auto* button = qobject_cast<QToolButton*>(widget))
            QCOMPARE(button->toolTip(), name);
    }

    // A caption ("Input File :") is tied to its field, so that the field is
    // announced with it.
    void captionsAreTiedToTheirFields()
    {
        WindowHarness h;
        int captions = 0;
        for (QLabel* label : h.window->findChildren<QLabel*>()) {
            if (!label->text().trimmed().endsWith(u':'))
                continue;
            ++captions;
            QVERIFY2(label->buddy(), qPrintable(label->text()));
            QVERIFY2(LabelsOf(QAccessible::queryAccessibleInterface(label->buddy())).contains(label->text()),
                     qPrintable(label->text()));
        }
        QCOMPARE(captions, 7);
    }

    // The roles a screen reader orders the window by: a frame, pages, and
    // separators where there were nameless texts.
    void windowPagesAndSeparatorsHaveTheirRoles()
    {
        WindowHarness h;
        const WindowView f = h.View();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(h.window.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Parcelon"));
        for (int i = 0; i < f.tabs->count(); ++i)
            QCOMPARE(f.tabs->widget(i)->accessibleName(), f.tabs->tabText(i));
        for (QLabel* separator : {f.split.separator, f.join.separator, f.checksum.separator}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(separator);
            QCOMPARE(iface->role(), QAccessible::Separator);
            QVERIFY(iface->text(QAccessible::Name).isEmpty());
        }
    }

    // The bars and the part count report their value and range, and a
    // screen reader can set the count as it reads it.
    void barsAndTheCountReportValueAndRange()
    {
        WindowHarness h;
        const WindowView f = h.View();
        for (ProgressBar* bar : {f.split.progressBar, f.join.progressBar, f.checksum.percentBar, f.checksum.marqueeBar,
                                 f.checksum.bottomBar}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
            QCOMPARE(iface->role(), QAccessible::ProgressBar);
            QAccessibleValueInterface* value = iface->valueInterface();
            QVERIFY(value);
            // A bar nothing has moved yet is empty, not below its range.
            QCOMPARE(value->currentValue().toInt(), value->minimumValue().toInt());
            bar->setRange(0, 7);
            bar->setValue(3);
            QCOMPARE(value->currentValue().toInt(), 3);
            QCOMPARE(value->minimumValue().toInt(), 0);
            QCOMPARE(value->maximumValue().toInt(), 7);
        }
        platform::SpinEdit* spin = f.split.partCountSpin;
        QAccessibleValueInterface* count = QAccessible::queryAccessibleInterface(spin)->valueInterface();
        QVERIFY(count);
        spin->MinValue = 2;
        spin->MaxValue = 40;
        spin->SetText(QStringLiteral("12"));
        QCOMPARE(count->currentValue().toInt(), 12);
        QCOMPARE(count->minimumValue().toInt(), 2);
        QCOMPARE(count->maximumValue().toInt(), 40);
        count->setCurrentValue(7);
        QCOMPARE(spin->Text(), QStringLiteral("7"));
        // Set as typed: the page's own limits still hold.
        count->setCurrentValue(99);
        QCOMPARE(spin->Text(), QStringLiteral("40"));
    }

    // Enter, and Space, press whatever button has the focus, the status bar's
    // link included; each opens what a click opens.
    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("source, Enter") << 0 << "sourceButton" << int(Qt::Key_Return) << "open dialog";
        QTest::newRow("folder, keypad Enter") << 0 << "outputFolderButton" << int(Qt::Key_Enter) << "folder dialog";
        QTest::newRow("split, Space") << 0 << "splitButton" << int(Qt::Key_Space) << "box: Please Select a File..!";
        QTest::newRow("first part, Space") << 1 << "firstPartButton" << int(Qt::Key_Space) << "open dialog";
        QTest::newRow("output, Enter") << 1 << "outputButton" << int(Qt::Key_Return) << "save dialog";
        QTest::newRow("join, Enter") << 1 << "joinButton" << int(Qt::Key_Return) << "box: " + join::FileNotFoundText;
        QTest::newRow("digest file, Enter") << 2 << "fileButton" << int(Qt::Key_Return) << "open dialog";
        QTest::newRow("web page, Enter") << 0 << "statusBar" << int(Qt::Key_Return) << "opened https://parcelon.org/";
        QTest::newRow("web page, Space") << 2 << "statusBar" << int(Qt::Key_Space) << "opened https://parcelon.org/";
    }

    void keysPressTheFocusedButton()
    {
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, effect);
        WindowHarness h;
        h.Show();
        h.View().tabs->setCurrentIndex(page);
        auto* widget = ControlOf<QWidget>(h.window.get(), qPrintable(control));
        QVERIFY(widget->focusPolicy() & Qt::TabFocus);
        QTest::keyClick(widget, Qt::Key(key));
        QCOMPARE(EffectOf(h), effect);
        // A held key presses once.
        h.dialogs.Clear();
        h.shell.Opened.clear();
        QTest::keyEvent(QTest::Press, widget, Qt::Key(key), Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, {}, true);
        QApplication::sendEvent(widget, &repeat);
        QTest::keyEvent(QTest::Release, widget, Qt::Key(key), Qt::NoModifier);
        QCOMPARE(int(h.dialogs.FileDialogs.size() + h.dialogs.Messages.size() + h.shell.Opened.size()), 1);
    }

    void copyButtonTakesTheKeyboard()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        f.tabs->setCurrentIndex(2);
        f.checksum.digestEdit->setText(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        QApplication::clipboard()->clear();
        QTest::keyClick(f.checksum.copyButton, Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), f.checksum.digestEdit->text());
    }

    // Ctrl+Tab and Ctrl+PgDn turn to the next page, Ctrl+Shift+Tab and
    // Ctrl+PgUp back, round the ends, wherever the focus is, a window opened
    // on a file too; the focus goes along into the page.
    void pagesTurnFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("startupFile");
        QTest::addColumn<QList<int>>("pages");
        const QList<int> forward{1, 2, 0, 1};
        const QList<int> back{2, 1, 0, 2};
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false << forward;
        QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << false << forward;
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << false
                                        << back;
        QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << false << back;
        QTest::newRow("Ctrl+PgDn, opened on a file")
            << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << true << forward;
    }

    void pagesTurnFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, startupFile);
        QFETCH(QList<int>, pages);
        TempFolder files;
        QStringList arguments{QStringLiteral("parcelon")};
        if (startupFile)
            arguments << files.MakeFile(QStringLiteral("big.bin"), 1048576);
        WindowHarness h(arguments);
        h.Show();
        QCOMPARE(h.View().split.sourceEdit->text(), startupFile ? arguments.back() : QString());
        h.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        const WindowView f = h.View();
        f.split.sourceEdit->setFocus();
        for (const int expected : pages) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(f.tabs->currentIndex(), expected);
            QVERIFY(f.tabs->currentWidget()->isAncestorOf(QApplication::focusWidget()));
        }
    }

    // Escape closes the boxes and dialogs with the answer that changes nothing.
    void escapeClosesTheDialogs_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(platform::mbOK) << int(platform::mrOk);
        QTest::newRow("OK, Cancel") << int(platform::mbOK | platform::mbCancel) << int(platform::mrCancel);
        QTest::newRow("Yes, No") << int(platform::mbYes | platform::mbNo) << int(platform::mrNo);
    }

    void escapeClosesTheDialogs()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        WindowHarness h;
        h.Show();
        platform::IDialogs* scripted = platform::SetDialogs(nullptr);
        const auto restore = qScopeGuard([scripted] { platform::SetDialogs(scripted); });
        EscapeTheNextDialog();
        QCOMPARE(platform::MessageDlg(QStringLiteral("Go on?"), platform::MsgDlgType::Confirmation, buttons,
                                      platform::mbYes),
                 answer);
        for (const auto kind :
             {platform::FileDialogKind::Open, platform::FileDialogKind::Save, platform::FileDialogKind::Folder}) {
            EscapeTheNextDialog();
            QVERIFY(!platform::Dialogs().ShowFileDialog({kind, QStringLiteral("Choose"), {}, h.dir.Path(), {}, {}}));
        }
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
