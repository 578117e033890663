// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// WM_DROPFILES, read as the shell sends it: DragQueryPoint and DragQueryFileW
// in a native event filter, released with DragFinish.
#include "platform/ShellDrops.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <vector>

namespace platform {

namespace {

class DropFilesFilter final : public QAbstractNativeEventFilter {
public:
    DropFilesFilter(QWidget* window, std::function<void(ShellDrop&)> take) : window_(window), take_(std::move(take)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (eventType != "windows_generic_MSG" || !window_)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // A message without a window is the thread's, never this window's.
        const auto window = reinterpret_cast<HWND>(window_->internalWinId());
        if (msg->message != WM_DROPFILES || !window || msg->hwnd != window)
            return false;
        const auto drop = reinterpret_cast<HDROP>(msg->wParam);
        ShellDrop shellDrop;
        POINT point{};
        DragQueryPoint(drop, &point);
        shellDrop.clientPoint = QPoint(point.x, point.y);
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::vector<wchar_t> name(DragQueryFileW(drop, i, nullptr, 0) + 1);
            const UINT length = DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size()));
            shellDrop.files << QString::fromWCharArray(name.data(), static_cast<qsizetype>(length));
        }
        shellDrop.finish = [drop] { DragFinish(drop); };
        take_(shellDrop);
        if (result)
            *result = 0;
        return true;
    }

private:
    QPointer<QWidget> window_;
    std::function<void(ShellDrop&)> take_;
};

} // namespace

void AcceptShellDrops(QWidget* window, std::function<void(ShellDrop&)> take)
{
    // The filter lives as long as the application; it ignores messages once
    // its window is gone.
    static std::vector<std::unique_ptr<DropFilesFilter>> filters;
    filters.push_back(std::make_unique<DropFilesFilter>(window, std::move(take)));
    QCoreApplication::instance()->installNativeEventFilter(filters.back().get());
    // Only the Windows platform gives the window a handle of the system's.
    if (QGuiApplication::platformName() == QStringLiteral("windows"))
        DragAcceptFiles(reinterpret_cast<HWND>(window->winId()), TRUE);
}

} // namespace platform
