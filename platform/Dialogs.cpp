// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Dialogs.h"

#include "platform/FileSystem.h"
#include "platform/Widgets.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>

namespace platform {

namespace {

// Icons and type names for the dialogs' listings, from each entry's kind and
// name alone. Qt's own provider reads a file's first bytes when its name does
// not tell its type; a file that never answers (/proc/kmsg) would hold the
// dialog's listing, and the closing dialog waiting on it, for good.
class NameOnlyIconProvider final : public QAbstractFileIconProvider {
public:
    using QAbstractFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile() || info.isRoot())
            return QAbstractFileIconProvider::type(info); // these it tells from the entry's kind
        const QMimeType byName = mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return byName.comment().isEmpty() ? byName.name() : byName.comment();
    }

private:
    QMimeDatabase mimeTypes_;
};

// Qt's widget dialog, so that the listing goes through the provider above:
// a desktop's own dialog would guess types in its own way.
void PrepareFileDialog(QFileDialog& dialog)
{
    static NameOnlyIconProvider iconProvider;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Set before the dialog shows, when its listing begins.
    dialog.setIconProvider(&iconProvider);
}

QMessageBox::Icon IconFor(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QMessageBox::Warning;
    case MsgDlgType::Error:
        return QMessageBox::Critical;
    case MsgDlgType::Information:
        return QMessageBox::Information;
    case MsgDlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

class QtDialogs final : public IDialogs {
public:
    int ShowMessage(const MessageBoxRequest& request) override
    {
        QMessageBox box(IconFor(request.type), request.caption, WithPlainLineBreaks(request.text),
                        QMessageBox::NoButton, QApplication::activeWindow());
        const std::pair<MsgDlgButton, QMessageBox::StandardButton> buttons[] = {{mbYes, QMessageBox::Yes},
                                                                                {mbNo, QMessageBox::No},
                                                                                {mbOK, QMessageBox::Ok},
                                                                                {mbCancel, QMessageBox::Cancel}};
        for (const auto& [ours, theirs] : buttons)
            if (request.buttons & ours) {
                box.addButton(theirs);
                if (ours == request.defaultButton)
                    box.setDefaultButton(theirs);
            }
        const int answer = box.exec();
        for (const auto& [ours, theirs] : buttons)
            if (answer == theirs)
                return ours;
        return mrCancel;
    }

    std::optional<QString> ShowFileDialog(const FileDialogRequest& request) override
    {
        QWidget* owner = QApplication::activeWindow();
        // A start path that names a file opens its folder with the file chosen.
        QFileDialog dialog(owner, request.title,
                           request.kind == FileDialogKind::Folder ? QString() : StartPath(request),
                           QtFilterFromPairs(request.filter));
        PrepareFileDialog(dialog);
        switch (request.kind) {
        case FileDialogKind::Open:
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogKind::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // Qt asks before it gives back an existing file (see SaveDialog).
            break;
        case FileDialogKind::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
            break;
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()
            || dialog.selectedFiles().constFirst().isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    }

private:
    static QString StartPath(const FileDialogRequest& request)
    {
        if (!request.fileName.isEmpty())
            return request.fileName;
        return request.initialDir;
    }
};

QtDialogs& RealDialogs()
{
    static QtDialogs dialogs;
    return dialogs;
}

IDialogs* overrideDialogs = nullptr;

} // namespace

IDialogs& Dialogs() { return overrideDialogs ? *overrideDialogs : RealDialogs(); }

IDialogs* SetDialogs(IDialogs* dialogs)
{
    IDialogs* previous = overrideDialogs;
    overrideDialogs = dialogs;
    return previous;
}

QString ApplicationTitle() { return QStringLiteral("Parcelon"); }

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, MsgDlgButton defaultButton)
{
    static const QString captions[] = {QStringLiteral("Warning"), QStringLiteral("Error"),
                                       QStringLiteral("Information"), QStringLiteral("Confirm")};
    return Dialogs().ShowMessage({type, captions[static_cast<int>(type)], text, buttons, false, defaultButton});
}

QString UnshowableNameText(const QString& path)
{
    return QStringLiteral("The name \"%1\" holds bytes that are not UTF-8 text: this window cannot show it, "
                          "and did not use it.\r\nRename the file to use it here.")
        .arg(ShownPath(path));
}

QString AmbiguousNameText(const QString& path)
{
    return QStringLiteral(
               "The name \"%1\" may stand for a file whose name holds bytes that are not UTF-8 text: "
               "this window cannot tell which file it is, and did not use it.\r\nRename the file to use it here.")
        .arg(path);
}

bool RefuseUnshowableName(const QString& path)
{
    if (HoldsRawBytes(path)) {
        MessageDlg(UnshowableNameText(path), MsgDlgType::Warning, mbOK);
        return true;
    }
    return false;
}

namespace {
// A dialog shows a name that is not UTF-8 with U+FFFD in it, and gives back
// that text, which names another file or none.
std::optional<QString> ShowFileDialogForName(const FileDialogRequest& request)
{
    auto chosen = Dialogs().ShowFileDialog(request);
    if (chosen && ReadsAsAnotherEntry(*chosen)) {
        MessageDlg(AmbiguousNameText(*chosen), MsgDlgType::Warning, mbOK);
        return std::nullopt;
    }
    return chosen;
}
} // namespace

bool OpenDialog::Execute()
{
    const auto chosen = ShowFileDialogForName({kind_, Title, Filter, InitialDir, FileName, {}});
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

std::optional<QString> SelectDirectory(const QString& title, const QString& acceptLabel)
{
    return ShowFileDialogForName({FileDialogKind::Folder, title, {}, {}, {}, acceptLabel});
}

QString DefaultDialogFolder()
{
#ifdef _WIN32
    return QStringLiteral("C:\\Parcelon");
#else
    return QDir::homePath();
#endif
}

QString QtFilterFromPairs(const QString& filter)
{
    const QStringList pieces = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        QString patterns = pieces[i + 1];
#ifndef _WIN32
        // "*.*" means every file on Windows; here it would skip names without a dot.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
#endif
        entries << QStringLiteral("%1 (%2)").arg(pieces[i], patterns.replace(u';', u' '));
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace platform
