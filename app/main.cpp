// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Program entry: take the arguments as the user gave them, handle the
// registration switches, then open the window.
#include "app/MainWindow.h"
#include "app/RegistrationSwitch.h"
#include "app/ShellRegistration.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <csignal>

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // A file-size limit must turn into a write error, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    // Qt would read options such as -style out of the arguments; a file may be
    // named like one, so Qt sees only the program's own path.
    QStringList arguments = platform::SystemArguments(argc, argv);
    arguments[0] = platform::OwnExecutablePath(arguments[0]);
    platform::SetCommandLine(arguments);

    // "/register" and "/adminoption" end here, before any window exists.
    if (const RegistrationRoad road = RegistrationRoadFromCommandLine(); road != RegistrationRoad::Window)
        return RunRegistrationRoad(road);

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Parcelon"));
    QApplication::setApplicationVersion(QStringLiteral(PARCELON_VERSION));
    // The desktop matches the open window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QString::fromStdWString(ShellApplicationName).toLower());
    platform::InstallFontSubstitutes();

    MainWindow window;
    window.show();
    QApplication::exec();
    return 0;
}
