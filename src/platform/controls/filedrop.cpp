/*
 * Turns files dropped on a window from a file manager into a list of local paths handed to a
 * callback. The constructor makes the window accept drops and filters its events. eventFilter
 * accepts a drag only while localPaths finds at least one local file in it. On the drop it queues
 * the callback with those paths; anything else is returned unhandled to Qt's usual delivery.
 */
#include "platform/controls/filedrop.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kumi {

FileDrop::FileDrop(QWidget* window, std::function<void(const QStringList&)> onDrop)
    : QObject(window), window_(window), onDrop_(std::move(onDrop))
{
    window->setAcceptDrops(true);
    // The QObject parent set above makes this object the window's child, so the filter is deleted
    // with the window and never outlives it.
    window->installEventFilter(this);
}

QStringList FileDrop::localPaths(const QMimeData* data)
{
    QStringList paths;
    // Plain text or other non-URL drags yield an empty list, which makes the filter refuse them.
    if (!data || !data->hasUrls()) return paths;
    // Non-file URLs are skipped. cleanPath folds "..", "." and doubled separators, so
    // "/home/a/../b//c.jpg" becomes "/home/b/c.jpg".
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << QDir::cleanPath(url.toLocalFile());
    return paths;
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Both enter and move are accepted, so the pointer keeps showing an allowed drop as it
            // moves. A drag without local files is passed on unaccepted.
            if (localPaths(drag->mimeData()).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList paths = localPaths(drop->mimeData());
            if (paths.isEmpty()) return false;
            drop->acceptProposedAction();
            // Answered once the drop is over: a message shown inside it would hold the file
            // manager's drag until the box is closed.
            QMetaObject::invokeMethod(
                this, [this, paths] { onDrop_(paths); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kumi
