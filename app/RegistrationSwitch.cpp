// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "app/RegistrationSwitch.h"

#include "platform/CommandLine.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace {

// A box needs a display; offscreen and minimal platforms would wait forever.
bool DisplayAvailable()
{
#ifdef Q_OS_WIN
    // On Windows a box can always be shown.
    return true;
#else
    const QString platformName = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A platform set in the environment decides alone: names beginning "offscreen" or "minimal"
    // count as no display.
    if (!platformName.isEmpty())
        return !platformName.startsWith(QStringLiteral("offscreen"))
               && !platformName.startsWith(QStringLiteral("minimal"));
    // Otherwise an X11 or a Wayland display must be named.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

} // namespace

RegistrationRoad RegistrationRoadFromCommandLine()
{
    return SystemRegistrationRoad(platform::ParamStr(1).toStdWString());
}

int RunRegistrationRoad(RegistrationRoad road)
{
    // Argument 0, the program's path, is what an elevated copy is started from and what the shell
    // command runs.
    return FollowRegistrationRoad(road, platform::ParamStr(0).toStdWString(), [](const std::wstring& text) {
        ReportApplicationError(QString::fromStdWString(text));
    });
}

void ReportApplicationError(const QString& text)
{
    // An application is created, and owned here, only when none exists yet; it is destroyed when
    // the function returns.
    std::unique_ptr<QApplication> application;
    if (!QApplication::instance()) {
        if (!DisplayAvailable()) {
            std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QString::fromStdWString(ApplicationErrorCaption)),
                         qUtf8Printable(text));
            return;
        }
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "parcelon";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    platform::Dialogs().ShowMessage(
        {platform::MsgDlgType::Error, QString::fromStdWString(ApplicationErrorCaption), text, platform::mbOK});
}
