// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The Join page: choosing the first part and the output, and the join run.
#include "app/RunState.h"
#include "controls/ProgressBar.h"
#include "join/PartListing.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Widgets.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>
#include <optional>

class JoinPage : public QWidget {
public:
    JoinPage(RunState& runs, QWidget* parent);

    // Takes the file as the first part, as if chosen in the page's dialog, and
    // lists the parts beside it.
    void chooseFirstPart(const QString& path);
    // A first part dropped on its field: the field takes the name first.
    void takeDroppedFirstPart(const QString& path);
    // The listing's start-up mask; it is read when first needed.
    void prepareListing();

    join::PartListing& partListing() { return partListing_; }
    const platform::OpenDialog& firstPartDialog() const { return firstPartDialog_; }

private:
    void createControls();
    void nameControls();
    void connectControls();

    void listParts();
    void browseFirstPart();
    void chooseOutput();
    void startJoin();

    RunState& runs_;
    platform::OpenDialog firstPartDialog_;
    platform::SaveDialog outputDialog_;
    join::PartListing partListing_;
    QString baseName_;  // the unsplit file's name, recorded with the listing's mask
    QString firstPart_; // the first part that listing was made for, as an absolute path
    // An existing file the save dialog was told to replace: the next join
    // into it asks no second time while it is that same file.
    struct ConfirmedReplacement {
        QString path;
        platform::FileIdentity identity;
    };
    std::optional<ConfirmedReplacement> replaceConfirmed_;

    platform::LabeledEdit* firstPartEdit = nullptr;
    QToolButton* firstPartButton = nullptr;
    platform::LabeledEdit* outputEdit = nullptr;
    QToolButton* outputButton = nullptr;
    QLabel* stepOneLabel = nullptr;
    QLabel* stepTwoLabel = nullptr;
    QLabel* separator = nullptr;
    QLabel* helpLabel = nullptr;
    QToolButton* joinButton = nullptr;
    QPlainTextEdit* workListView = nullptr; // hidden: the last run's work list, one path per line
    QLabel* statusLabel = nullptr;
    ProgressBar* progressBar = nullptr;
};
