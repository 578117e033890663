// Files dropped from a file manager on the three path fields start the same
// actions as the fields' browse buttons.
#include "app/UnitMain.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

// A local file's path with the bytes its address spells: QUrl::toLocalFile
// reads them as UTF-8 and would turn a name that is not into another name.
QString LocalPath(const QUrl& url)
{
    const QString path =
        platform::PathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return url.host().isEmpty() ? path : QStringLiteral("//") + url.host() + path;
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

} // namespace

DropHook::DropHook(Tmainformf* form) : QObject(form), form_(form) {}

bool DropHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != form_)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = LocalFiles(drop->mimeData());
    if (files.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        DropMessage message;
        message.Point = widget->mapTo(form_, drop->position().toPoint());
        message.Files = files;
        message.Finish = [drop] { drop->acceptProposedAction(); };
        bool handled = false;
        form_->AppMessage(message, handled);
    }
    return true;
}

int Tmainformf::DropTargetTag(const QPoint& clientPoint) const
{
    // The innermost control there; captions, buttons and plain texts carry no
    // tag, so a point on them counts as the page beneath.
    for (const QWidget* control = childAt(clientPoint); control; control = control->parentWidget()) {
        if (!control->isVisible() || !control->isEnabled())
            continue;
        if (const int tag = platform::Tag(control))
            return tag;
    }
    return 0;
}

void Tmainformf::AppMessage(DropMessage& Msg, bool& Handled)
{
    const int tag = DropTargetTag(Msg.Point);
    const QString path = Msg.Files.value(0);
    // The route runs from the event loop once the drop is released: the file
    // manager waits for that release, and the shell's own drag has ended before
    // its message arrives. A running operation holds the route back until it
    // ends; either way routes keep the order of their drops.
    if (tag != 0 && !path.isEmpty()) {
        PendingDrops.push_back({tag, path});
        if (RunningOperations == 0)
            ScheduleHeldBackDrops();
    }
    if (Msg.Finish)
        Msg.Finish();
    Handled = true;
}

void Tmainformf::RouteDroppedFile(int tag, const QString& path)
{
    if (platform::RefuseUnshowableName(path))
        return;
    switch (tag) {
    case 1:
        OpenDialog1.FileName = path;
        LoadSplitSource(path);
        break;
    case 2:
        LabeledEdit3->setText(path);
        OpenDialog2.FileName = LabeledEdit3->text();
        jfile();
        break;
    case 3:
        DigestChecksumFile(path);
        break;
    default:
        break;
    }
}

void Tmainformf::ScheduleHeldBackDrops()
{
    QMetaObject::invokeMethod(this, [this] { ReplayHeldBackDrops(); }, Qt::QueuedConnection);
}

void Tmainformf::ReplayHeldBackDrops()
{
    // A window that stops its runs to close takes no more actions.
    while (RunningOperations == 0 && !stopRequested_ && !PendingDrops.empty()) {
        const PendingDrop drop = PendingDrops.front();
        PendingDrops.pop_front();
        platform::Guarded([&] { RouteDroppedFile(drop.Tag, drop.Path); });
    }
}

OperationScope::OperationScope(Tmainformf* form, RunKind kind) : form_(form)
{
    if (form_->stopRequested_)
        throw platform::ERunStopped();
    ++form_->RunningOperations;
    form_->RunningKinds.push_back(kind);
}

OperationScope::~OperationScope()
{
    form_->RunningKinds.pop_back();
    if (--form_->RunningOperations != 0)
        return;
    if (form_->stopRequested_)
        QTimer::singleShot(0, form_, [form = form_] { form->close(); });
    else if (!form_->PendingDrops.empty())
        form_->ScheduleHeldBackDrops();
}
