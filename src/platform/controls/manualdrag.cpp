#include "platform/controls/manualdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <QWidget>

namespace kumi {

// One drag, for as long as the button is held: it sees every mouse event of the application
// meanwhile. It deletes itself at the release; its owner (ManualDrag) deletes it when the owner
// goes first.
class DragSession : public QObject {
public:
    DragSession(QWidget* source, QPoint grab) : source_(source), grab_(grab)
    {
        outline_ = new QRubberBand(QRubberBand::Rectangle, source->window());
        outline_->setAttribute(Qt::WA_TransparentForMouseEvents);
        place(QCursor::pos());
        outline_->show();
        qApp->installEventFilter(this);
    }

    ~DragSession() override
    {
        if (qApp) qApp->removeEventFilter(this);
        delete outline_.data();
    }

    bool finished() const { return finished_; }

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
        finished_ = true;
        QPointer<QWidget> source = source_;
        // Not at once: the event filter that called this is still running.
        deleteLater();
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
    bool finished_ = false;
};

ManualDrag::~ManualDrag()
{
    delete session_.data();
}

void ManualDrag::begin(QWidget* source, QPoint grab)
{
    if (!source || active()) return;
    // A finished session may still wait for its deletion; the new one takes its place.
    session_ = new DragSession(source, grab);
}

bool ManualDrag::active() const
{
    return session_ && !session_->finished();
}

}  // namespace kumi
