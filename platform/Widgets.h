// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Small widgets that stand in for the original class library's controls, and
// the message pump.
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>

namespace platform {

// Lets the event loop handle everything pending, input included, then returns.
void ProcessMessages();

// One line of a page's layout: the control gets its role name as object name
// (so that anything can find it by name) and, when given, its place.
template <typename Control> Control* Placed(const char* name, Control* control, const QRect& geometry = {})
{
    control->setObjectName(QLatin1String(name));
    if (geometry.isValid())
        control->setGeometry(geometry);
    return control;
}

// The drop-routing tag of a control (0 when none was given).
void SetTag(QWidget* widget, int tag);
int Tag(const QWidget* widget);

// A caption drawn above a control, the way labelled edits place it.
QLabel* CreateCaptionAbove(QWidget* control, const QString& caption);

// A single-line edit with its caption above it.
class LabeledEdit : public QLineEdit {
public:
    LabeledEdit(QWidget* page, const QString& caption, const QRect& geometry);
    QLabel* EditLabel() const { return label_; }

private:
    QLabel* label_;
};

// A number field with up and down buttons. It keeps whatever text it is given;
// its owner's change handler decides what is valid. Qt's accessible spin box
// reads the value and its range from the properties.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int value READ Value WRITE SetValue)
    Q_PROPERTY(int minimum MEMBER MinValue)
    Q_PROPERTY(int maximum MEMBER MaxValue)
public:
    explicit SpinEdit(QWidget* parent);
    using QAbstractSpinBox::lineEdit;
    int MinValue = 0;
    int MaxValue = 100;
    int Increment = 1;
    QString Text() const;
    void SetText(const QString& text);
    // The text's value, MinValue when it is not an integer.
    int Value() const;
    void SetValue(int value);
    void stepBy(int steps) override;

Q_SIGNALS:
    void Change();

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    void focusOutEvent(QFocusEvent* event) override;
};

// A status bar with one fixed-width panel; a click anywhere on it, or Space or
// Enter while it has the focus, is reported.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    StatusBar(QWidget* parent, int panelWidth);
    QString PanelText() const;
    void SetPanelText(const QString& text);

Q_SIGNALS:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* panel_;
};

// A flat button that shows a picture (with its caption under it, when it has
// one). Tab reaches it, and Enter presses it as Space does; a click leaves the
// focus where it was.
class PictureButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

QToolButton* CreatePictureButton(QWidget* page, const QRect& geometry, const QIcon& picture,
                                 const QString& caption = {});

// A text with Windows line breaks ("\r\n") as Qt shows them ("\n").
QString WithPlainLineBreaks(QString text);

// A plain text at a place, in the parent's font unless one is given; its
// line breaks may be written either way.
QLabel* CreateText(QWidget* page, const QString& text, const QPoint& topLeft, const QFont* font = nullptr);

// A filled rectangle: the header and the one-pixel separator lines.
QLabel* CreatePanel(QWidget* parent, const QRect& geometry, const QColor& colour, const QString& caption = {});

// A one-pixel line between a page's fields and its help; assistive technology
// sees a separator, not an empty text.
class Separator : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};
QLabel* CreateSeparator(QWidget* page, const QRect& geometry);

// What assistive technology announces for a control: its name and, where the
// name is not enough, a description. A button showing only a picture shows
// the name as its tooltip too.
void SetAccessibleText(QWidget* control, const QString& name, const QString& description = {});

// A caption that only assistive technology reads, tied to a control that has
// none on screen: on Linux Qt names a combo box by the label tied to it, not
// by its accessible name.
QLabel* CreateUnseenCaption(QWidget* control, const QString& caption);

// Widgets of the given class are presented to assistive technology with the
// role, in place of the one their base class would give them.
void SetAccessibleRole(const QMetaObject& widgetClass, QAccessible::Role role);

} // namespace platform
