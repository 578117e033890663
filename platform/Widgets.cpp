// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Widgets.h"

#include "platform/IntParse.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>
#include <limits>

namespace platform {

namespace {

// The keys that press a focused control, as Space does a push button.
bool IsPressKey(const QKeyEvent& event)
{
    // Auto-repeat is refused, so holding a key presses only once. Any modifier other than the
    // keypad flag also refuses the key: Shift+Enter is passed on, while the keypad's Enter counts.
    if (event.isAutoRepeat() || (event.modifiers() & ~Qt::KeypadModifier))
        return false;
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Space
           || event.key() == Qt::Key_Select;
}

// Maps a class name to a role. SetAccessibleRole fills it and the factory reads it; being static,
// it lives for the whole process.
QHash<QString, QAccessible::Role>& AccessibleRoles()
{
    static QHash<QString, QAccessible::Role> roles;
    return roles;
}

// Returns null for unlisted classes and for objects that are not widgets, so Qt falls back to its
// other factories and its built-in interfaces.
QAccessibleInterface* AccessibleRoleFactory(const QString& className, QObject* object)
{
    const auto role = AccessibleRoles().constFind(className);
    if (role == AccessibleRoles().cend() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), *role);
}

// The Window colour is painted only because autoFillBackground is set; without it the palette
// change would not show.
void Fill(QLabel* panel, const QRect& geometry, const QColor& colour)
{
    panel->setGeometry(geometry);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
}

} // namespace

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void SetTag(QWidget* widget, int tag) { widget->setProperty("Tag", tag); }

int Tag(const QWidget* widget) { return widget->property("Tag").toInt(); }

QLabel* CreateCaptionAbove(QWidget* control, const QString& caption)
{
    // The caption shares the control's parent, so the control's x and y can be used directly as
    // the caption's coordinates.
    auto* label = new QLabel(caption, control->parentWidget());
    // The size is adjusted first so that height() is the caption's real height before the caption
    // is moved above the control.
    label->adjustSize();
    // Three pixels between the caption's bottom and the control's top.
    label->move(control->x(), control->y() - label->height() - 3);
    return label;
}

LabeledEdit::LabeledEdit(QWidget* page, const QString& caption, const QRect& geometry) : QLineEdit(page)
{
    setGeometry(geometry);
    label_ = CreateCaptionAbove(this, caption);
    // Tying the caption to the edit as its buddy lets the caption's mnemonic move the focus to the
    // edit.
    label_->setBuddy(this);
}

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
    // Every text change, whether typed or set through SetText, reports a value change to assistive
    // technology and emits Change.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        QAccessibleValueChangeEvent event(this, Value());
        QAccessible::updateAccessibility(&event);
        Q_EMIT Change();
    });
}

QString SpinEdit::Text() const { return lineEdit()->text(); }

void SpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

int SpinEdit::Value() const
{
    // Any int is accepted. Text that does not parse gives MinValue: with the defaults, "abc" or an
    // empty text reads as 0.
    const auto value = TryParseInteger(Text(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return value ? static_cast<int>(*value) : MinValue;
}

void SpinEdit::SetValue(int value) { SetText(QString::number(value)); }

void SpinEdit::stepBy(int steps)
{
    // The sum is computed in 64 bits so that Value plus steps times Increment cannot overflow an
    // int before the clamp; INT_MAX plus one step stays at INT_MAX.
    const qint64 next = qint64(Value()) + qint64(steps) * Increment;
    // Only the int range bounds the result; MinValue and MaxValue are not applied here.
    SetValue(
        static_cast<int>(std::clamp<qint64>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // Change also fires when the field loses focus, so the owner sees the finished entry even if
    // the text did not change.
    Q_EMIT Change();
}

StatusBar::StatusBar(QWidget* parent, int panelWidth) : QStatusBar(parent), panel_(new QLabel(this))
{
    setSizeGripEnabled(false);
    // Tab focus lets the bar receive the keys that keyPressEvent turns into Click.
    setFocusPolicy(Qt::TabFocus);
    panel_->setFixedWidth(panelWidth);
    // The bar itself takes every click, on the panel too, so one click is one Click.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addWidget(panel_);
}

QString StatusBar::PanelText() const { return panel_->text(); }

void StatusBar::SetPanelText(const QString& text) { panel_->setText(text); }

void StatusBar::mouseReleaseEvent(QMouseEvent* event)
{
    QStatusBar::mouseReleaseEvent(event);
    // The base class handles the release first; only the left button produces Click.
    if (event->button() == Qt::LeftButton)
        Q_EMIT Click();
}

void StatusBar::keyPressEvent(QKeyEvent* event)
{
    if (!IsPressKey(*event)) {
        // Keys other than press keys keep the status bar's usual handling.
        QStatusBar::keyPressEvent(event);
        return;
    }
    Q_EMIT Click();
}

void StatusBar::paintEvent(QPaintEvent* event)
{
    QStatusBar::paintEvent(event);
    // The focus frame is drawn only while the bar has focus, and around the panel rather than the
    // whole bar.
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The panel is a child of the bar, so its geometry is already in the bar's coordinates.
    option.rect = panel_->geometry();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    // Space is the button's own; Enter is added.
    if (event->key() != Qt::Key_Space && IsPressKey(*event)) {
        // click() performs a full press, as a mouse click does, so clicked is emitted.
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

QToolButton* CreatePictureButton(QWidget* page, const QRect& geometry, const QIcon& picture, const QString& caption)
{
    auto* button = new PictureButton(page);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setIcon(picture);
    // Picture-only buttons use a 24-pixel icon; with a caption underneath, the icon grows to 32
    // pixels.
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    // With tab focus only, a mouse click does not move the focus to the button.
    button->setFocusPolicy(Qt::TabFocus);
    if (!caption.isEmpty()) {
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
    }
    return button;
}

QString WithPlainLineBreaks(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QLabel* CreateText(QWidget* page, const QString& text, const QPoint& topLeft, const QFont* font)
{
    auto* label = new QLabel(WithPlainLineBreaks(text), page);
    if (font)
        label->setFont(*font);
    label->move(topLeft);
    label->adjustSize();
    return label;
}

QLabel* CreatePanel(QWidget* parent, const QRect& geometry, const QColor& colour, const QString& caption)
{
    auto* panel = new QLabel(caption, parent);
    Fill(panel, geometry, colour);
    return panel;
}

QLabel* CreateSeparator(QWidget* page, const QRect& geometry)
{
    // Each call inserts the same entry again, which is harmless; the factory itself is installed
    // only once.
    SetAccessibleRole(Separator::staticMetaObject, QAccessible::Separator);
    auto* line = new Separator(page);
    Fill(line, geometry, Qt::black);
    return line;
}

void SetAccessibleText(QWidget* control, const QString& name, const QString& description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
    // A button that shows its own text needs no tooltip, so only picture-only buttons get the name
    // as a tooltip.
    if (const auto* button = qobject_cast<QAbstractButton*>(control); button && button->text().isEmpty())
        control->setToolTip(name);
}

QLabel* CreateUnseenCaption(QWidget* control, const QString& caption)
{
    auto* label = new QLabel(caption, control->parentWidget());
    // The label stays hidden, but as the control's buddy it still names the control.
    label->hide();
    label->setBuddy(control);
    return label;
}

void SetAccessibleRole(const QMetaObject& widgetClass, QAccessible::Role role)
{
    // Qt asks the factories about a widget's own class before its base classes.
    static const bool installed = (QAccessible::installFactory(AccessibleRoleFactory), true);
    Q_UNUSED(installed);
    AccessibleRoles().insert(QString::fromLatin1(widgetClass.className()), role);
}

} // namespace platform
