// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The window's progress bar: the platform bar plus an explicit marquee mode (a
// busy animation with its own interval) and two colour messages.
//
// The bar stands in for a native progress control: a small "native window"
// created on demand (hidden bars too), whose style is decided in CreateParams,
// that RecreateWnd destroys and creates anew, and that receives PBM_* messages.
// A running marquee on a marquee-style window animates while the bar is shown.
#include <QProgressBar>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace controls {

// A colour as 0x00BBGGRR, red in the low byte (the native COLORREF layout).
using ColorRef = uint32_t;

inline constexpr uint32_t PBS_SMOOTH = 0x01;
inline constexpr uint32_t PBS_VERTICAL = 0x04;
inline constexpr uint32_t PBS_MARQUEE = 0x08;
inline constexpr uint32_t PBM_SETBARCOLOR = 0x0409;
inline constexpr uint32_t PBM_SETMARQUEE = 0x040A;
inline constexpr uint32_t PBM_SETBKCOLOR = 0x2001;
// Interval a marquee started without one uses.
inline constexpr int DefaultMarqueeInterval = 30;

struct CreationParams {
    QString WinClassName;
    uint32_t Style = 0;
};

// What the native window went through, for tests and diagnostics.
struct NativeEvent {
    enum Kind { Created, Destroyed, Message } kind;
    uint32_t style = 0; // Created: the new window's style
    uint32_t msg = 0;   // Message: the message and its arguments
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The native window's current state, as far as anyone outside can see it.
struct NativeWindowState {
    bool exists = false;
    uint32_t style = 0;
    bool marqueeStarted = false; // started by PBM_SETMARQUEE on a marquee-style window
    int interval = 0;            // of the started marquee
    bool animating = false;      // started and the bar is shown: the block moves
    std::optional<ColorRef> barColor;
    std::optional<ColorRef> backgroundColor;
};

class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* owner);
    ~ProgressBar() override;

    // Milliseconds between two steps of the marquee; values <= 0 are ignored.
    int MarqueeDelay() const { return FDelay; }
    void SetMarqueeDelay(int value);
    // Starts or stops the marquee animation (giving the window the marquee style first).
    bool Marquee() const { return FMarquee; }
    void SetMarquee(bool value);
    // Whether the native window is created with the marquee style.
    bool CanMarquee() const { return FCanMarquee; }
    void SetCanMarquee(bool value);

    // Send the bar and background colours to the native window; not stored,
    // so a re-created window shows the bar's own colours again.
    void SetColor(ColorRef color);
    void SetBackgroundColor(ColorRef color);

    // The native window: created on demand, hidden bars included.
    bool HandleAllocated() const { return native_ != nullptr; }
    void HandleNeeded();
    // Destroys the native window, if any, and creates it again (at once when
    // the bar is showing, otherwise on the next demand).
    void RecreateWnd();
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    NativeWindowState NativeState() const;
    void SetNativeObserver(std::function<void(const NativeEvent&)> observer) { observer_ = std::move(observer); }

protected:
    virtual void CreateParams(CreationParams& params);
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct NativeWindow;
    void CreateHandle();
    void DestroyHandle();
    void UpdateAnimation();
    void Notify(const NativeEvent& event);

    int FDelay = 100;
    bool FCanMarquee = false;
    bool FMarquee = false;
    std::unique_ptr<NativeWindow> native_;
    std::function<void(const NativeEvent&)> observer_;
};

} // namespace controls

using controls::ProgressBar;
