// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Files dropped from a file manager on the three path fields start the same
// actions as the fields' browse buttons.
#include "app/MainWindow.h"
#include "checksum/ChecksumPage.h"
#include "join/JoinPage.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/ShellDrops.h"
#include "split/SplitPage.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// A local file's path with the bytes its address spells: QUrl::toLocalFile
// reads them as UTF-8 and would turn a name that is not into another name.
QString LocalPath(const QUrl& url)
{
#ifdef Q_OS_WIN
    // Names are UTF-16 there, and the address's "/" become the system's "\".
    return QDir::toNativeSeparators(url.toLocalFile());
#else
    const QString path =
        platform::PathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return url.host().isEmpty() ? path : QStringLiteral("//") + url.host() + path;
#endif
}

// The local files a drag carries, in the order the file manager lists them.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << LocalPath(url);
    return files;
}

// Sees every drag and drop aimed at the window and hands drops to it.
class DropHook : public QObject {
public:
    explicit DropHook(MainWindow* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow* window_;
};

} // namespace

bool DropHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = LocalFiles(drop->mimeData());
    if (files.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        DropMessage message;
        message.Point = widget->mapTo(window_, drop->position().toPoint());
        message.Files = files;
        message.Finish = [drop] { drop->acceptProposedAction(); };
        window_->takeDrop(message);
    }
    return true;
}

void MainWindow::installDropHook()
{
    // Files dropped from a file manager are taken by the window itself (its
    // edits alone would take only text); the hook sees every drop before the
    // control under it does.
    setAcceptDrops(true);
    qApp->installEventFilter(new DropHook(this));
    // Windows also sends dropped files as a message of its own; they take the
    // same road.
    platform::AcceptShellDrops(this, [this](platform::ShellDrop& drop) {
        DropMessage message{drop.clientPoint, drop.files, drop.finish};
        takeDrop(message);
    });
}

DropField MainWindow::dropFieldAt(const QPoint& clientPoint) const
{
    // The innermost control there; captions, buttons and plain texts carry no
    // tag, so a point on them counts as the page beneath.
    for (const QWidget* control = childAt(clientPoint); control; control = control->parentWidget()) {
        if (!control->isVisible() || !control->isEnabled())
            continue;
        if (const int tag = platform::Tag(control))
            return DropField(tag);
    }
    return NoDropField;
}

bool MainWindow::takeDrop(DropMessage& message)
{
    const DropField field = dropFieldAt(message.Point);
    const QString path = message.Files.value(0);
    // The route runs from the event loop once the drop is released: the file
    // manager waits for that release, and the shell's own drag has ended before
    // its message arrives. A running operation holds the route back until it
    // ends; either way routes keep the order of their drops.
    if (field != NoDropField && !path.isEmpty())
        runs_.holdDrop(field, path);
    if (message.Finish)
        message.Finish();
    return true;
}

void MainWindow::routeDroppedFile(DropField field, const QString& path)
{
    if (platform::RefuseUnshowableName(path))
        return;
    switch (field) {
    case SplitSourceField:
        fileDialog_.FileName = path;
        splitPage->loadSource(path);
        break;
    case JoinFirstPartField:
        joinPage->takeDroppedFirstPart(path);
        break;
    case ChecksumFileField:
        checksumPage->digestFile(path);
        break;
    case NoDropField:
        break;
    }
}
