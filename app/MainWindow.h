// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The main window's frame: the header, the three pages on their tabs and the
// status bar, the drops from a file manager and the start-up hand-off.
#include "app/RunState.h"
#include "platform/Dialogs.h"
#include "platform/Widgets.h"

#include <QLabel>
#include <QPoint>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>
#include <functional>

class SplitPage;
class JoinPage;
class ChecksumPage;

// A drop of files from the shell, as the window's message hook sees it.
struct DropMessage {
    QPoint Point;                 // in the main window's client coordinates
    QStringList Files;            // in the order the file manager lists them
    std::function<void()> Finish; // releases the drop; called exactly once
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // A drop on the window: a file dropped on one of the three path fields
    // starts the same action as the field's browse button. True: the window
    // has taken the drop, whatever it lands on.
    bool takeDrop(DropMessage& message);
    RunState& runState() { return runs_; }
    // The open dialog of the Split and MD5 Checksum pages.
    const platform::OpenDialog& fileDialog() const { return fileDialog_; }

    // The file the command line names, and the page it is still waiting for
    // (None once a page has taken it or when there is none).
    enum class StartupPage { None, Join, Split };
    const QString& startupFile() const { return startupFile_; }
    StartupPage startupPage() const { return startupPage_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Closing while a run goes on asks whether to stop it; the window closes
    // when the last run has ended (see RunState::pump).
    void closeEvent(QCloseEvent* event) override;

private:
    void prepare();
    void handOffStartupFile();
    void openProductPage();
    // Ctrl+Tab and Ctrl+PgDn turn to the next page, Ctrl+Shift+Tab and
    // Ctrl+PgUp to the previous one, from anywhere in the window.
    void addPageKeys();
    void turnPage(int step);
    void installDropHook();
    DropField dropFieldAt(const QPoint& clientPoint) const;
    void routeDroppedFile(DropField field, const QString& path);

    RunState runs_;
    // Shared by the Split and MD5 Checksum pages.
    platform::OpenDialog fileDialog_;
    QLabel* header = nullptr;
    QTabWidget* tabs = nullptr;
    SplitPage* splitPage = nullptr;
    JoinPage* joinPage = nullptr;
    ChecksumPage* checksumPage = nullptr;
    platform::StatusBar* statusBar = nullptr;
    QString startupFile_;
    StartupPage startupPage_ = StartupPage::None;
    bool shown_ = false;
};
