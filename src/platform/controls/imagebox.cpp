/*
 * Implements the image control and the helpers that turn Qt mouse state into numeric codes.
 * setPicture and setStretch empty the cached scaled pixmap and, with stretch off, resize the
 * control to ownPictureSize. resizeEvent empties the cache as well, and paintEvent rebuilds it
 * only when needed. The mouse handlers convert each event into the numeric codes before emitting
 * it. A left press followed by a left release inside the control also raises clicked.
 */
#include "platform/controls/imagebox.h"

#include "platform/controls/frame.h"

#include <QMouseEvent>
#include <QPainter>

namespace kumi {

// One button as a code; the extra and any other buttons give 0.
int buttonNumber(Qt::MouseButton button)
{
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

// Held buttons are OR'd together: left and middle held give 1 | 4 = 5.
int buttonsNumber(Qt::MouseButtons buttons)
{
    int n = 0;
    if (buttons & Qt::LeftButton) n |= 1;
    if (buttons & Qt::RightButton) n |= 2;
    if (buttons & Qt::MiddleButton) n |= 4;
    return n;
}

// Shift and Ctrl held give 1 | 2 = 3; other modifiers are not reported.
int shiftNumber(Qt::KeyboardModifiers modifiers)
{
    int n = 0;
    if (modifiers & Qt::ShiftModifier) n |= 1;
    if (modifiers & Qt::ControlModifier) n |= 2;
    if (modifiers & Qt::AltModifier) n |= 4;
    return n;
}

ImageBox::ImageBox(QWidget* parent) : QWidget(parent) {}

void ImageBox::setPicture(const QImage& picture)
{
    picture_ = picture;
    // The cached pixmap was scaled from the old picture, so it is emptied and remade on the next
    // paint.
    scaled_ = QPixmap();
    if (!stretch_) fitToPicture();
    update();
}

void ImageBox::setStretch(bool on)
{
    if (stretch_ == on) return;
    stretch_ = on;
    scaled_ = QPixmap();
    if (!stretch_) fitToPicture();
    update();
}

void ImageBox::setBorderStyle(int style)
{
    borderStyle_ = style;
    update();
}

ImageBox* ImageBox::createCopy() const
{
    // The copy takes the parent, position, size, frame and stretch, but neither the picture nor
    // the natural size.
    auto* copy = new ImageBox(parentWidget());
    copy->hide();
    copy->setStretch(stretch_);
    copy->setBorderStyle(borderStyle_);
    copy->resize(size());
    copy->move(pos());
    return copy;
}

void ImageBox::fitToPicture()
{
    // A null picture leaves the control at its current size instead of shrinking it to nothing.
    if (!picture_.isNull()) resize(ownPictureSize());
}

void ImageBox::resizeEvent(QResizeEvent*)
{
    // Any size change makes the cached pixmap the wrong size; emptying it frees that memory at
    // once.
    scaled_ = QPixmap();
}

void ImageBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!picture_.isNull()) {
        // A picture already at the control's size is drawn directly, with no scaling.
        if (stretch_ && picture_.size() != size()) {
            const qint64 shown = qint64(width()) * height();
            // Compared as 64-bit pixel counts so large sizes cannot overflow int. A 4000x3000
            // photo in a 400x300 box is scaled once and cached. A 100x100 picture in a 5000x5000
            // box would need a 25-megapixel pixmap, so it is scaled on each paint instead.
            if (shown <= qint64(picture_.width()) * picture_.height()) {
                if (scaled_.size() != size()) {
                    scaled_ = QPixmap::fromImage(
                        picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                }
                p.drawPixmap(0, 0, scaled_);
            } else {
                // The painter is clipped to the part on show, so a cell many screens large costs
                // no more than its picture.
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(rect()), picture_, QRectF(picture_.rect()));
            }
        } else {
            p.drawImage(0, 0, picture_);
        }
    }
    if (borderStyle_ == 1) {
        drawSingleFrame(p, *this);
    }
}

void ImageBox::mousePressEvent(QMouseEvent* event)
{
    // Only a left press can become a click; any other press clears the flag.
    pressed_ = event->button() == Qt::LeftButton;
    emit mousePressed(buttonNumber(event->button()), shiftNumber(event->modifiers()),
                      event->position().toPoint());
}

void ImageBox::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(buttonsNumber(event->buttons()), shiftNumber(event->modifiers()),
                    event->position().toPoint());
}

void ImageBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the control before releasing cancels the click. mouseReleased is emitted before
    // clicked.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    emit mouseReleased(buttonNumber(event->button()), shiftNumber(event->modifiers()),
                       event->position().toPoint());
    if (click) emit clicked();
}

void ImageBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double clicks of buttons other than the left are ignored.
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

}  // namespace kumi
