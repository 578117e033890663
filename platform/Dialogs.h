// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Modal message boxes and the open, save and folder dialogs, behind one small
// interface so that tests can answer them instead of blocking.
#include <QString>
#include <memory>
#include <optional>

namespace platform {

enum class MsgDlgType { Warning, Error, Information, Confirmation };

// Buttons of a message box, as flags; the modal results share the values.
enum MsgDlgButton : int { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
using MsgDlgButtons = int;
enum ModalResult : int { mrNone = 0, mrOk = mbOK, mrCancel = mbCancel, mrYes = mbYes, mrNo = mbNo };

struct MessageBoxRequest {
    MsgDlgType type;
    QString caption;
    QString text;
    MsgDlgButtons buttons;
    bool isErrorReport = false; // the application's general error report
    // The button that Enter presses; 0 leaves the choice to the box.
    MsgDlgButton defaultButton = MsgDlgButton(0);
};

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind;
    QString title;
    QString filter; // "Name|pattern|Name|pattern"
    QString initialDir;
    QString fileName;    // offered at the start
    QString acceptLabel; // folder picker's confirm button
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    virtual int ShowMessage(const MessageBoxRequest& request) = 0;
    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> ShowFileDialog(const FileDialogRequest& request) = 0;
};

// The process-wide dialogs; the Qt-backed ones unless a test installed its own.
IDialogs& Dialogs();
// Installs replacement dialogs (nullptr restores the real ones); returns the previous override.
IDialogs* SetDialogs(IDialogs* dialogs);

QString ApplicationTitle();

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
               MsgDlgButton defaultButton = MsgDlgButton(0));

// The window works only on names it can show. A path holding bytes that are
// not UTF-8 (from the command line or a drop) is refused with a warning:
// true then. A dialog's choice that may stand for such a name is refused the
// same way inside OpenDialog::Execute and SelectDirectory, as if cancelled.
bool RefuseUnshowableName(const QString& path);
QString UnshowableNameText(const QString& path);
QString AmbiguousNameText(const QString& path);

// Open and save dialogs that keep their file name between uses.
class OpenDialog {
public:
    explicit OpenDialog(FileDialogKind kind = FileDialogKind::Open) : kind_(kind) {}
    QString FileName;
    QString Filter;
    QString InitialDir;
    QString Title;
    // True when the user chose a file; FileName then holds it.
    bool Execute();

private:
    FileDialogKind kind_;
};

// The save dialog gives back an existing file only after the user agreed to
// replace it.
class SaveDialog : public OpenDialog {
public:
    SaveDialog() : OpenDialog(FileDialogKind::Save) {}
};

// The folder picker: true and the folder when the user confirms.
std::optional<QString> SelectDirectory(const QString& title, const QString& acceptLabel);

// The fixed folder the open dialogs start in.
QString DefaultDialogFolder();

// Converts "Name|*.*|Split|*.001" into Qt's "Name (*);;Split (*.001)".
QString QtFilterFromPairs(const QString& filter);

} // namespace platform
