// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The Split page: choosing the source and the output folder, sizing the parts,
// and the split run.
#include "app/RunState.h"
#include "controls/ProgressBar.h"
#include "platform/Dialogs.h"
#include "platform/Widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <cstdint>

class SplitPage : public QWidget {
public:
    // sourceDialog is shared with the MD5 Checksum page: a file chosen on one
    // page is offered next time on the other.
    SplitPage(RunState& runs, platform::OpenDialog& sourceDialog, QWidget* parent);

    // Takes the file as the source when it can be split; false after saying why not.
    bool loadSource(const QString& path);
    // The source's size as last read, 0 when the field names no file.
    int64_t sourceFileSize() const { return sourceFileSize_; }
    // The page starts in equal-parts mode.
    void useEqualParts();

private:
    void createControls();
    void nameControls();
    void connectControls();

    void chooseSource();
    void sourceEdited();
    void chooseOutputFolder();
    void useVolume();
    void clampPartCount();
    void clampVolume();
    void startSplit();

    RunState& runs_;
    platform::OpenDialog& sourceDialog_;
    int64_t sourceFileSize_ = 0;

    platform::LabeledEdit* sourceEdit = nullptr;
    QToolButton* sourceButton = nullptr;
    platform::LabeledEdit* outputFolderEdit = nullptr;
    QToolButton* outputFolderButton = nullptr;
    QLabel* fileSizeCaption = nullptr;
    QLabel* fileSizeLabel = nullptr;
    QRadioButton* volumeRadio = nullptr;
    QComboBox* volumeCombo = nullptr;
    QComboBox* volumeUnitCombo = nullptr;
    QRadioButton* equalPartsRadio = nullptr;
    platform::SpinEdit* partCountSpin = nullptr;
    QLabel* separator = nullptr;
    QLabel* helpLabel = nullptr;
    QToolButton* splitButton = nullptr;
    QLabel* statusLabel = nullptr;
    ProgressBar* progressBar = nullptr;
};
