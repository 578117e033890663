#pragma once
// A real main window, offscreen, with its boxes, dialogs and shell answered by
// test doubles and a temporary folder for its files.
#include "app/UnitMain.h"
#include "controls/RunDisplay.h"
#include "platform/CommandLine.h"
#include "platform/Fonts.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <csignal>
#include <memory>

// Once per test program: the window's fonts, English number grouping, a
// file-size limit that turns into a write error instead of ending the process,
// and runs that show every part, which the tests follow and act upon.
inline void PrepareWindowTests()
{
    RunDisplay::Interval = std::chrono::milliseconds(0);
    platform::InstallFontSubstitutes();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::signal(SIGXFSZ, SIG_IGN);
}

struct WindowHarness {
    explicit WindowHarness(const QStringList& arguments = {QStringLiteral("parcelon")})
    {
        platform::SetCommandLine(arguments);
        form = std::make_unique<Tmainformf>();
    }
    // Shows the window (runs the show steps) and waits until it is exposed.
    void Show()
    {
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("the window was not exposed");
    }
    template <typename T = QWidget>
    T* Find(const char* name) const
    {
        return form->findChild<T*>(QLatin1String(name));
    }

    ScriptedDialogs dialogs;
    RecordingShell shell;
    TempFolder dir;
    std::unique_ptr<Tmainformf> form;
};
