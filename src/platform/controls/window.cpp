#include "platform/controls/window.h"

#include "platform/controls/imagebox.h"
#include "platform/events.h"
#include "platform/units.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace kumi {

KeyPreview::KeyPreview(QWidget* window, std::function<void(int, int)> onKey)
    : QObject(window), window_(window), onKey_(std::move(onKey))
{
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    // Any release ends the press before it, in whichever window it lands: a key that brings the
    // other window to the front is released there.
    if (type == QEvent::KeyRelease) {
        lastTarget_ = nullptr;
        lastPress_ = nullptr;
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A press the focus control ignores travels on to its parents as the same event; report it
    // only at the first control that receives it.
    if (key == lastPress_ && key->timestamp() == lastTimestamp_ && lastTarget_ &&
        widget != lastTarget_ && widget->isAncestorOf(lastTarget_))
        return false;
    lastTarget_ = widget;
    lastPress_ = key;
    lastTimestamp_ = key->timestamp();
    onKey_(windowsKeyCode(key), shiftNumber(key->modifiers()));
    return false;
}

void setNormalState(QWidget* window)
{
    window->setWindowState(Qt::WindowNoState);
}
void maximise(QWidget* window)
{
    window->setWindowState(Qt::WindowMaximized);
}
void minimise(QWidget* window)
{
    window->setWindowState(Qt::WindowMinimized);
}

Window::Window(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), background_(QApplication::palette().color(QPalette::Button))
{
    new KeyPreview(this, [this](int key, int shift) {
        emit keyDown(key, shift);
        if (closesOnEscape_ && key == kKeyEscape) close();
    });
}

Window::~Window() = default;

void Window::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void Window::drawPicture(const QImage& picture, QPoint at)
{
    drawing_.drawPicture(picture, at);
    update();
}

void Window::clearDrawing()
{
    drawing_.clear();
    update();
}

void Window::closeWithoutAsking()
{
    closingQuietly_ = true;
    close();
}

void Window::keepOuterSize()
{
    outer_ = size() + QSize(kFrameWidthPx, kFrameHeightPx);
    setFixedSize(size());
    fitOuterSize();
}

void Window::fitOuterSize()
{
    if (outer_.isEmpty() || !isVisible()) return;
    // Until the window is on the screen, a window the window manager has not framed yet reads as
    // one without a frame; the assumed frame stands until then.
    const QSize frame = frameGeometry().size() - size();
    const QWindow* handle = windowHandle();
    if (frame.isNull() && !(handle && handle->isExposed())) return;
    setProperty(kWindowFrameProperty, frame);
    const QSize client = (outer_ - frame).expandedTo(QSize(1, 1));
    if (client != size()) setFixedSize(client);
}

bool Window::event(QEvent* event)
{
    switch (event->type()) {
        case QEvent::Show:
            // The frame may be reported only after the first events of the shown window.
            QTimer::singleShot(0, this, [this] { fitOuterSize(); });
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            fitOuterSize();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void Window::closeEvent(QCloseEvent* event)
{
    if (closingQuietly_) {
        event->accept();
        return;
    }
    // The registry unloads the window (and destroys it) in answer.
    event->ignore();
    emit closeRequested();
}

void Window::paintEvent(QPaintEvent* event)
{
    // The first paint follows the window's exposure, when its frame (or the lack of one) is
    // known for certain.
    if (!outer_.isEmpty() && !property(kWindowFrameProperty).isValid())
        QTimer::singleShot(0, this, [this] { fitOuterSize(); });
    QPainter p(this);
    p.fillRect(event->rect(), background_);
    drawing_.paint(p, event->rect());
}

void Window::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(buttonNumber(event->button()), shiftNumber(event->modifiers()),
                      event->position().toPoint());
}

}  // namespace kumi
