#include "platform/controls/manualdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <QWidget>

namespace kumi {

namespace {

// One drag at a time: the pointer is one. The session lives as a child of the application
// object for the length of the drag.
class DragSession : public QObject {
public:
    DragSession(QWidget* source, QPoint grab) : QObject(qApp), source_(source), grab_(grab)
    {
        setObjectName(QStringLiteral("manualDragSession"));
        outline_ = new QRubberBand(QRubberBand::Rectangle, source->window());
        outline_->setAttribute(Qt::WA_TransparentForMouseEvents);
        place(QCursor::pos());
        outline_->show();
        qApp->installEventFilter(this);
    }

    ~DragSession() override { delete outline_.data(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::MouseMove:
                place(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            case QEvent::MouseButtonRelease:
                finish(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return true;
            default:
                return false;
        }
    }

private:
    void place(QPoint global)
    {
        if (!source_ || !outline_) return;
        QWidget* window = source_->window();
        outline_->setGeometry(QRect(window->mapFromGlobal(global) - grab_, source_->size()));
    }

    void finish(QPoint global)
    {
        qApp->removeEventFilter(this);
        if (outline_) outline_->hide();
        QPointer<QWidget> source = source_;
        deleteLater();
        setParent(nullptr);
        if (!source) return;
        QWidget* target = QApplication::widgetAt(global);
        if (!target) return;
        const int method = target->metaObject()->indexOfMethod("acceptDrop(QWidget*,QPoint)");
        if (method < 0) return;
        QMetaObject::invokeMethod(target, "acceptDrop", Qt::DirectConnection,
                                  Q_ARG(QWidget*, source.data()),
                                  Q_ARG(QPoint, target->mapFromGlobal(global)));
    }

    QPointer<QWidget> source_;
    QPoint grab_;
    QPointer<QRubberBand> outline_;
};

DragSession* activeSession()
{
    return qApp->findChild<DragSession*>(QStringLiteral("manualDragSession"),
                                         Qt::FindDirectChildrenOnly);
}

}  // namespace

void beginManualDrag(QWidget* source, QPoint grab)
{
    if (!source || activeSession()) return;
    new DragSession(source, grab);
}

bool manualDragActive()
{
    return activeSession() != nullptr;
}

}  // namespace kumi
