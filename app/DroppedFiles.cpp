// Files dropped from a file manager on the three path fields start the same
// actions as the fields' browse buttons.
#include "app/UnitMain.h"
#include "platform/ErrorReport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

// The local files a drag carries, in the order the file manager lists them.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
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
        // The file manager waits for this event to return: like the shell, which
        // ends its drag before it posts the dropped-files message, the drop is
        // taken now and its message handled from the event loop, so that a
        // digest or a box never holds the file manager.
        drop->acceptProposedAction();
        TDropMessage message;
        message.Point = widget->mapTo(form_, drop->position().toPoint());
        message.Files = files;
        QMetaObject::invokeMethod(
            form_,
            [form = form_, message]() mutable {
                bool handled = false;
                form->AppMessage(message, handled);
            },
            Qt::QueuedConnection);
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

void Tmainformf::AppMessage(TDropMessage& Msg, bool& Handled)
{
    const int tag = DropTargetTag(Msg.Point);
    const QString path = Msg.Files.value(0);
    if (tag != 0 && !path.isEmpty()) {
        if (RunningOperations > 0)
            PendingDrops.push_back({tag, path}); // held back until the running operation ends
        else
            platform::Guarded([&] { RouteDroppedFile(tag, path); });
    }
    if (Msg.Finish)
        Msg.Finish();
    Handled = true;
}

void Tmainformf::RouteDroppedFile(int tag, const QString& path)
{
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

void Tmainformf::ReplayHeldBackDrops()
{
    while (RunningOperations == 0 && !PendingDrops.empty()) {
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
        QTimer::singleShot(0, form_, [form = form_] { form->ReplayHeldBackDrops(); });
}
