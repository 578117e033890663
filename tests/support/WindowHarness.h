// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// A real main window, offscreen, with its boxes, dialogs and shell answered by
// test doubles and a temporary folder for its files.
#include "app/MainWindow.h"
#include "checksum/ChecksumPage.h"
#include "controls/RunDisplay.h"
#include "join/JoinPage.h"
#include "platform/CommandLine.h"
#include "platform/Fonts.h"
#include "split/SplitPage.h"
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
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// A control of a page, found by its role name.
template <typename T> T* ControlOf(const QWidget* page, const char* name)
{
    T* control = page->findChild<T*>(QLatin1String(name));
    if (!control)
        qFatal("no control %s on %s", name, qPrintable(page->objectName()));
    return control;
}

#define PARCELON_CONTROL(type, name) type* name = ControlOf<type>(page, #name)

struct SplitControls {
    explicit SplitControls(const QWidget& window) : page(ControlOf<SplitPage>(&window, "splitPage")) {}
    SplitPage* page;
    PARCELON_CONTROL(platform::LabeledEdit, sourceEdit);
    PARCELON_CONTROL(QToolButton, sourceButton);
    PARCELON_CONTROL(platform::LabeledEdit, outputFolderEdit);
    PARCELON_CONTROL(QToolButton, outputFolderButton);
    PARCELON_CONTROL(QLabel, fileSizeCaption);
    PARCELON_CONTROL(QLabel, fileSizeLabel);
    PARCELON_CONTROL(QRadioButton, volumeRadio);
    PARCELON_CONTROL(QComboBox, volumeCombo);
    PARCELON_CONTROL(QComboBox, volumeUnitCombo);
    PARCELON_CONTROL(QRadioButton, equalPartsRadio);
    PARCELON_CONTROL(platform::SpinEdit, partCountSpin);
    PARCELON_CONTROL(QLabel, separator);
    PARCELON_CONTROL(QLabel, helpLabel);
    PARCELON_CONTROL(QToolButton, splitButton);
    PARCELON_CONTROL(QLabel, statusLabel);
    PARCELON_CONTROL(ProgressBar, progressBar);
};

struct JoinControls {
    explicit JoinControls(const QWidget& window) : page(ControlOf<JoinPage>(&window, "joinPage")) {}
    JoinPage* page;
    PARCELON_CONTROL(platform::LabeledEdit, firstPartEdit);
    PARCELON_CONTROL(QToolButton, firstPartButton);
    PARCELON_CONTROL(platform::LabeledEdit, outputEdit);
    PARCELON_CONTROL(QToolButton, outputButton);
    PARCELON_CONTROL(QLabel, stepOneLabel);
    PARCELON_CONTROL(QLabel, stepTwoLabel);
    PARCELON_CONTROL(QLabel, separator);
    PARCELON_CONTROL(QLabel, helpLabel);
    PARCELON_CONTROL(QToolButton, joinButton);
    PARCELON_CONTROL(QPlainTextEdit, workListView);
    PARCELON_CONTROL(QLabel, statusLabel);
    PARCELON_CONTROL(ProgressBar, progressBar);
};

struct ChecksumControls {
    explicit ChecksumControls(const QWidget& window) : page(ControlOf<ChecksumPage>(&window, "checksumPage")) {}
    ChecksumPage* page;
    PARCELON_CONTROL(platform::LabeledEdit, fileEdit);
    PARCELON_CONTROL(QToolButton, fileButton);
    PARCELON_CONTROL(platform::LabeledEdit, digestEdit);
    PARCELON_CONTROL(QToolButton, copyButton);
    PARCELON_CONTROL(ProgressBar, percentBar);
    PARCELON_CONTROL(ProgressBar, marqueeBar);
    PARCELON_CONTROL(QLabel, separator);
    PARCELON_CONTROL(QLabel, helpLabel);
    PARCELON_CONTROL(ProgressBar, bottomBar);
};

#undef PARCELON_CONTROL

// The window as the tests see it: its frame, its run state and each page's
// controls, all found by name.
struct WindowView {
    explicit WindowView(MainWindow& w) : window(w), runs(w.runState()), split(w), join(w), checksum(w) {}
    MainWindow& window;
    RunState& runs;
    QLabel* header = ControlOf<QLabel>(&window, "header");
    QTabWidget* tabs = ControlOf<QTabWidget>(&window, "tabs");
    platform::StatusBar* statusBar = ControlOf<platform::StatusBar>(&window, "statusBar");
    SplitControls split;
    JoinControls join;
    ChecksumControls checksum;
};

struct WindowHarness {
    explicit WindowHarness(const QStringList& arguments = {QStringLiteral("parcelon")})
    {
        platform::SetCommandLine(arguments);
        window = std::make_unique<MainWindow>();
    }
    // Shows the window (runs the show steps) and waits until it is exposed.
    void Show()
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window was not exposed");
    }
    WindowView View() const { return WindowView(*window); }

    ScriptedDialogs dialogs;
    RecordingShell shell;
    TempFolder dir;
    std::unique_ptr<MainWindow> window;
};
