// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The application's general error report, and the one wrapper every event
// handler runs in: exceptions must not cross Qt's event loop.
#include "platform/Exceptions.h"

#include <QObject>
#include <QString>
#include <exception>
#include <utility>

namespace platform {

// The text as the report shows it: a full stop appended when the last
// character sorts after ".".
QString ErrorReportText(const QString& message);

// Stop icon, one OK button, the application's title as caption.
void ShowErrorReport(const QString& message);

// Shows the report for whatever the current exception is (EAbort shows nothing).
void ReportCurrentException() noexcept;

template <typename Handler> void Guarded(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportCurrentException();
    }
}

// Connects a signal to a handler of the receiver that runs inside Guarded.
template <typename Sender, typename Signal, typename Receiver>
void ConnectGuarded(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)())
{
    QObject::connect(sender, signal, receiver, [receiver, handler] { Guarded([&] { (receiver->*handler)(); }); });
}

} // namespace platform
