// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Widgets.h"

#include "platform/IntParse.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <limits>

namespace platform {

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void SetTag(QWidget* widget, int tag) { widget->setProperty("Tag", tag); }

int Tag(const QWidget* widget) { return widget->property("Tag").toInt(); }

QLabel* CreateCaptionAbove(QWidget* control, const QString& caption)
{
    auto* label = new QLabel(caption, control->parentWidget());
    label->adjustSize();
    // Three pixels between the caption's bottom and the control's top.
    label->move(control->x(), control->y() - label->height() - 3);
    return label;
}

LabeledEdit::LabeledEdit(QWidget* page, const QString& caption, const QRect& geometry) : QLineEdit(page)
{
    setGeometry(geometry);
    label_ = CreateCaptionAbove(this, caption);
    label_->setBuddy(this);
}

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { Q_EMIT Change(); });
}

QString SpinEdit::Text() const { return lineEdit()->text(); }

void SpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

int SpinEdit::Value() const
{
    const auto value = TryParseInteger(Text(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return value ? static_cast<int>(*value) : MinValue;
}

void SpinEdit::SetValue(int value) { SetText(QString::number(value)); }

void SpinEdit::stepBy(int steps)
{
    const qint64 next = qint64(Value()) + qint64(steps) * Increment;
    SetValue(static_cast<int>(std::clamp<qint64>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    Q_EMIT Change();
}

StatusBar::StatusBar(QWidget* parent, int panelWidth) : QStatusBar(parent), panel_(new QLabel(this))
{
    setSizeGripEnabled(false);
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
    if (event->button() == Qt::LeftButton)
        Q_EMIT Click();
}

QToolButton* CreatePictureButton(QWidget* page, const QRect& geometry, const QIcon& picture, const QString& caption)
{
    auto* button = new QToolButton(page);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setIcon(picture);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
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
    panel->setGeometry(geometry);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    return panel;
}

} // namespace platform
