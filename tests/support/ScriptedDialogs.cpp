// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "support/ScriptedDialogs.h"

// Installs itself as the program's dialogs for its lifetime and keeps what was installed before,
// which the destructor puts back; nested instances must therefore end in reverse order.
ScriptedDialogs::ScriptedDialogs() : previous_(platform::SetDialogs(this)) {}

ScriptedDialogs::~ScriptedDialogs() { platform::SetDialogs(previous_); }

int ScriptedDialogs::ShowMessage(const platform::MessageBoxRequest& request)
{
    Messages.push_back(request);
    // The hook sees the request after it has been recorded and before any answer is taken from the
    // queue.
    if (WhileOpen)
        WhileOpen(request);
    if (!MessageAnswers.empty()) {
        const int answer = MessageAnswers.front();
        MessageAnswers.pop_front();
        return answer;
    }
    if (request.defaultButton)
        return request.defaultButton;
    // With no queued answer and no default, the first button the box offers wins in this order: a
    // Yes|No box answers Yes.
    for (int button : {platform::mbOK, platform::mbYes, platform::mbNo, platform::mbCancel})
        if (request.buttons & button)
            return button;
    return platform::mrNone;
}

std::optional<QString> ScriptedDialogs::ShowFileDialog(const platform::FileDialogRequest& request)
{
    FileDialogs.push_back(request);
    std::optional<QString> answer;
    if (!FileAnswers.empty()) {
        // A queued nullopt answers as a cancel, just like an empty queue.
        answer.swap(FileAnswers.front());
        FileAnswers.pop_front();
    }
    return answer;
}

QStringList ScriptedDialogs::Texts() const
{
    QStringList texts;
    for (const auto& message : Messages)
        texts << message.text;
    return texts;
}

void ScriptedDialogs::Clear()
{
    // Only the records are cleared; queued answers and WhileOpen stay.
    Messages.clear();
    FileDialogs.clear();
}

RecordingShell::RecordingShell() : previous_(platform::SetShell(this)) {}

RecordingShell::~RecordingShell() { platform::SetShell(previous_); }
