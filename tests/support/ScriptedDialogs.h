// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Test doubles for the modal boxes, file dialogs and desktop shell: they record
// what the program asked and answer from a queue instead of blocking.
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class ScriptedDialogs final : public platform::IDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    int ShowMessage(const platform::MessageBoxRequest& request) override;
    std::optional<QString> ShowFileDialog(const platform::FileDialogRequest& request) override;

    // Answers, used first to last; a box without one answers with its default
    // button, else its first (OK), a file dialog without one is cancelled.
    std::deque<int> MessageAnswers;
    std::deque<std::optional<QString>> FileAnswers;
    // Runs while a box is "open", before it answers.
    std::function<void(const platform::MessageBoxRequest&)> WhileOpen;

    std::vector<platform::MessageBoxRequest> Messages;
    std::vector<platform::FileDialogRequest> FileDialogs;

    QStringList Texts() const;
    void Clear();

private:
    platform::IDialogs* previous_;
};

class RecordingShell final : public platform::IShell {
public:
    RecordingShell();
    ~RecordingShell() override;
    void OpenDocument(const QString& address) override { Opened << address; }
    void RevealFile(const QString& path) override { Revealed << path; }
    QStringList Opened;
    QStringList Revealed;

private:
    platform::IShell* previous_;
};
