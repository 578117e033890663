// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/ErrorReport.h"

#include "platform/Dialogs.h"

#include <QDebug>

namespace platform {

QString ErrorReportText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorReport(const QString& message)
{
    Dialogs().ShowMessage({MsgDlgType::Error, ApplicationTitle(), ErrorReportText(message), mbOK, true});
}

void ReportCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const EAbort&) {
        } catch (...) {
            ShowErrorReport(CurrentExceptionText());
        }
    } catch (...) {
        // The report itself failed (no memory for a box): nothing more can be shown.
        qCritical("error report could not be shown");
    }
}

} // namespace platform
