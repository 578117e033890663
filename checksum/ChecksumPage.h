// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The MD5 Checksum page: choosing a file, digesting it with a percentage bar,
// and copying the digest to the clipboard.
#include "app/RunState.h"
#include "controls/ProgressBar.h"
#include "platform/Dialogs.h"
#include "platform/Widgets.h"

#include <QLabel>
#include <QToolButton>
#include <QWidget>

class ChecksumPage : public QWidget {
public:
    // fileDialog is shared with the Split page: a file chosen on one page is
    // offered next time on the other.
    ChecksumPage(RunState& runs, platform::OpenDialog& fileDialog, QWidget* parent);

    // Digests the file on this page. While one digest runs (its progress
    // pumps messages), a second request is refused and the browse button is
    // disabled, so the path and the result always describe the same file.
    void digestFile(const QString& path);
    bool digestRunning() const { return digestRunning_; }
    // The hidden busy bar steps every 40 ms once started.
    void prepareBusyBar();

private:
    void createControls();
    void nameControls();
    void connectControls();

    void chooseFile();
    void copyDigest();
    void beginBusy();
    void endBusy();
    void showProgress(int32_t block, int64_t size, int64_t position);

    RunState& runs_;
    platform::OpenDialog& fileDialog_;
    bool digestRunning_ = false;

    platform::LabeledEdit* fileEdit = nullptr;
    QToolButton* fileButton = nullptr;
    platform::LabeledEdit* digestEdit = nullptr;
    QToolButton* copyButton = nullptr;
    ProgressBar* percentBar = nullptr;
    ProgressBar* marqueeBar = nullptr;
    QLabel* separator = nullptr;
    QLabel* helpLabel = nullptr;
    ProgressBar* bottomBar = nullptr;
};
