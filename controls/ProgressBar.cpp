// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "controls/ProgressBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTimer>

namespace controls {

namespace {

// The native "use the default colour" value.
constexpr ColorRef ColorDefault = 0xFF000000;
// How far the marquee block moves in one step, and its share of the bar.
constexpr int MarqueeStepPixels = 4;
constexpr int MarqueeBlockDivisor = 4;

QColor ToQColor(ColorRef color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace

struct ProgressBar::NativeWindow {
    uint32_t style = 0;
    bool marqueeStarted = false;
    int interval = 0;
    int blockOffset = 0; // left edge of the marquee block, from the left of the bar
    std::optional<ColorRef> barColor;
    std::optional<ColorRef> backgroundColor;
    QTimer timer;
};

ProgressBar::ProgressBar(QWidget* owner) : QProgressBar(owner)
{
    setTextVisible(false);
    // Empty, as drawn: Qt's -1 of a reset bar would be read out as below the range.
    setValue(minimum());
}

ProgressBar::~ProgressBar() { observer_ = nullptr; }

void ProgressBar::SetMarqueeDelay(int value)
{
    if (value == FDelay || value <= 0)
        return;
    FDelay = value;
    if (FMarquee)
        SendMessage(PBM_SETMARQUEE, 1, FDelay);
}

void ProgressBar::SetMarquee(bool value)
{
    if (value == FMarquee)
        return;
    FMarquee = value;
    if (value) {
        SetCanMarquee(true);
        SendMessage(PBM_SETMARQUEE, 1, FDelay);
    } else {
        SendMessage(PBM_SETMARQUEE, 0, 0);
    }
}

void ProgressBar::SetCanMarquee(bool value)
{
    if (value == FCanMarquee)
        return;
    FCanMarquee = value;
    RecreateWnd();
}

void ProgressBar::SetColor(ColorRef color) { SendMessage(PBM_SETBARCOLOR, 0, intptr_t(color)); }

void ProgressBar::SetBackgroundColor(ColorRef color) { SendMessage(PBM_SETBKCOLOR, 0, intptr_t(color)); }

void ProgressBar::CreateParams(CreationParams& params)
{
    params.WinClassName = QStringLiteral("msctls_progress32");
    params.Style = PBS_SMOOTH;
    if (orientation() == Qt::Vertical)
        params.Style |= PBS_VERTICAL;
    if (FCanMarquee)
        params.Style |= PBS_MARQUEE;
}

void ProgressBar::HandleNeeded()
{
    if (!native_)
        CreateHandle();
}

void ProgressBar::CreateHandle()
{
    CreationParams params;
    CreateParams(params);
    native_ = std::make_unique<NativeWindow>();
    native_->style = params.Style;
    connect(&native_->timer, &QTimer::timeout, this, [this] {
        const int span = width() + width() / MarqueeBlockDivisor;
        native_->blockOffset = (native_->blockOffset + MarqueeStepPixels) % std::max(span, 1);
        update();
    });
    // A new window starts still, whatever its predecessor did.
    Notify({NativeEvent::Created, params.Style});
    update();
}

void ProgressBar::DestroyHandle()
{
    native_.reset();
    Notify({NativeEvent::Destroyed});
}

void ProgressBar::RecreateWnd()
{
    if (!native_)
        return;
    DestroyHandle();
    if (isVisible())
        CreateHandle();
    update();
}

intptr_t ProgressBar::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    HandleNeeded();
    Notify({NativeEvent::Message, 0, msg, wParam, lParam});
    NativeWindow& window = *native_;
    intptr_t result = 0;
    switch (msg) {
    case PBM_SETMARQUEE:
        // Only a window created with the marquee style can run one.
        if (window.style & PBS_MARQUEE) {
            window.marqueeStarted = wParam != 0;
            window.interval = lParam > 0 ? int(lParam) : DefaultMarqueeInterval;
            window.blockOffset = 0;
            result = 1;
        }
        break;
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
        std::optional<ColorRef>& slot = msg == PBM_SETBARCOLOR ? window.barColor : window.backgroundColor;
        result = intptr_t(slot.value_or(ColorDefault));
        const auto color = ColorRef(lParam);
        slot = color == ColorDefault ? std::nullopt : std::optional<ColorRef>(color);
        break;
    }
    default:
        break;
    }
    UpdateAnimation();
    update();
    return result;
}

NativeWindowState ProgressBar::NativeState() const
{
    NativeWindowState state;
    if (!native_)
        return state;
    state.exists = true;
    state.style = native_->style;
    state.marqueeStarted = native_->marqueeStarted;
    state.interval = native_->marqueeStarted ? native_->interval : 0;
    state.animating = native_->timer.isActive();
    state.barColor = native_->barColor;
    state.backgroundColor = native_->backgroundColor;
    return state;
}

void ProgressBar::UpdateAnimation()
{
    if (!native_)
        return;
    QTimer& timer = native_->timer;
    const bool run = native_->marqueeStarted && isVisible();
    if (!run) {
        timer.stop();
        return;
    }
    if (!timer.isActive() || timer.interval() != native_->interval)
        timer.start(native_->interval);
}

void ProgressBar::showEvent(QShowEvent* event)
{
    QProgressBar::showEvent(event);
    // Showing a bar creates its window, as the native control does.
    HandleNeeded();
    UpdateAnimation();
}

void ProgressBar::hideEvent(QHideEvent* event)
{
    QProgressBar::hideEvent(event);
    // A hidden bar's marquee keeps its state but costs no timer.
    if (native_)
        native_->timer.stop();
}

void ProgressBar::paintEvent(QPaintEvent* event)
{
    if (!native_) {
        QProgressBar::paintEvent(event);
        return;
    }
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    if (native_->barColor)
        option.palette.setColor(QPalette::Highlight, ToQColor(*native_->barColor));
    if (native_->backgroundColor) {
        option.palette.setColor(QPalette::Base, ToQColor(*native_->backgroundColor));
        option.palette.setColor(QPalette::Window, ToQColor(*native_->backgroundColor));
    }
    QStylePainter painter(this);
    if (!(native_->style & PBS_MARQUEE)) {
        painter.drawControl(QStyle::CE_ProgressBar, option);
        return;
    }
    // A marquee-style window shows no fill: an empty groove, and while the
    // marquee runs a block that wanders across it.
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);
    if (native_->marqueeStarted) {
        const QRect area = rect().adjusted(1, 1, -1, -1);
        const int blockWidth = std::max(area.width() / MarqueeBlockDivisor, 1);
        QRect block(area.left() + native_->blockOffset - blockWidth, area.top(), blockWidth, area.height());
        painter.fillRect(block.intersected(area), option.palette.color(QPalette::Highlight));
    }
}

void ProgressBar::Notify(const NativeEvent& event)
{
    if (observer_)
        observer_(event);
}

} // namespace controls
