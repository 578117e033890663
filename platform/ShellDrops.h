// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Files dropped by the shell as a window message: Windows posts WM_DROPFILES
// to a window that called DragAcceptFiles (senders that do not use OLE's
// drag and drop, and programs that post the message themselves). Elsewhere
// every drop arrives through Qt's own drag and drop, and this does nothing.
#include <QPoint>
#include <QStringList>
#include <functional>

class QWidget;

namespace platform {

struct ShellDrop {
    QPoint clientPoint;           // where it was dropped, in the window's client coordinates
    QStringList files;            // in the order the shell lists them, with the platform's delimiters
    std::function<void()> finish; // releases the shell's drop; to be called exactly once
};

// From now on each dropped-file message for window (a top-level widget) calls
// take; the window's native handle is asked to accept them where there is one.
void AcceptShellDrops(QWidget* window, std::function<void(ShellDrop&)> take);

} // namespace platform
