#include "platform/Dialogs.h"

#include "platform/Widgets.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

QMessageBox::Icon IconFor(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QMessageBox::Warning;
    case MsgDlgType::Error: return QMessageBox::Critical;
    case MsgDlgType::Information: return QMessageBox::Information;
    case MsgDlgType::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

class QtDialogs final : public IDialogs {
public:
    int ShowMessage(const MessageBoxRequest& request) override
    {
        QMessageBox box(IconFor(request.type), request.caption, WithPlainLineBreaks(request.text), QMessageBox::NoButton,
                        QApplication::activeWindow());
        const std::pair<MsgDlgButton, QMessageBox::StandardButton> buttons[] = {
            {mbYes, QMessageBox::Yes}, {mbNo, QMessageBox::No}, {mbOK, QMessageBox::Ok}, {mbCancel, QMessageBox::Cancel}};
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
        QString chosen;
        switch (request.kind) {
        case FileDialogKind::Open:
            chosen = QFileDialog::getOpenFileName(owner, request.title, StartPath(request), QtFilterFromPairs(request.filter));
            break;
        case FileDialogKind::Save:
            chosen = QFileDialog::getSaveFileName(owner, request.title, StartPath(request), QtFilterFromPairs(request.filter),
                                                  nullptr, QFileDialog::DontConfirmOverwrite);
            break;
        case FileDialogKind::Folder: {
            QFileDialog dialog(owner, request.title);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                chosen = dialog.selectedFiles().constFirst();
            break;
        }
        }
        if (chosen.isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(chosen);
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

bool TOpenDialog::Execute()
{
    const auto chosen = Dialogs().ShowFileDialog({kind_, Title, Filter, InitialDir, FileName, {}});
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

std::optional<QString> SelectDirectory(const QString& title, const QString& acceptLabel)
{
    return Dialogs().ShowFileDialog({FileDialogKind::Folder, title, {}, {}, {}, acceptLabel});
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
