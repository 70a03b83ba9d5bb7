/*
 * Implements the kept drawing and the picture box that shows it. KeptDrawing stores each picture
 * with its rectangle in pieces_ and maps each rectangle to its latest piece in byRect_. live_
 * counts the pieces whose picture is not null. PictureBox forwards drawPicture and clearDrawing to
 * it and schedules a repaint. Its paintEvent fills the background, paints the pieces that meet the
 * dirty area, and then draws the frame.
 */
#include "platform/controls/picturebox.h"

#include "platform/controls/frame.h"

#include "platform/controls/imagebox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace kumi {

void KeptDrawing::drawPicture(const QImage& picture, QPoint at)
{
    if (!keeping_ || picture.isNull()) return;
    const QRect rect(at, picture.size());
    // The rectangle as a tuple, which std::map can order.
    const auto key = std::make_tuple(rect.x(), rect.y(), rect.width(), rect.height());
    // Only an opaque picture fully hides an earlier one at the same rectangle, so only then is the
    // earlier piece emptied. A transparent picture is stacked on top.
    if (!picture.hasAlphaChannel()) {
        if (auto it = byRect_.find(key); it != byRect_.end()) {
            // The piece is emptied rather than erased, so the positions held in byRect_ stay
            // valid.
            pieces_[it->second].picture = QImage();
            --live_;
        }
    }
    pieces_.push_back({picture, rect});
    ++live_;
    byRect_[key] = pieces_.size() - 1;
    // Compacts once pieces exceed twice the live count plus 64. With 10 live pieces, storing the
    // 85th triggers it (85 > 84). The rebuild keeps drawing order, and each rectangle's key ends
    // up at its last live piece.
    if (pieces_.size() > 2 * live_ + 64) {
        std::vector<Piece> kept;
        kept.reserve(live_);
        byRect_.clear();
        for (Piece& piece : pieces_) {
            if (piece.picture.isNull()) continue;
            kept.push_back(std::move(piece));
            const QRect& r = kept.back().rect;
            byRect_[std::make_tuple(r.x(), r.y(), r.width(), r.height())] = kept.size() - 1;
        }
        pieces_ = std::move(kept);
    }
}

void KeptDrawing::clear()
{
    pieces_.clear();
    byRect_.clear();
    live_ = 0;
}

void KeptDrawing::paint(QPainter& p, const QRect& area) const
{
    // Drawn in list order, so later pictures lie over earlier ones.
    for (const Piece& piece : pieces_) {
        if (!piece.picture.isNull() && piece.rect.intersects(area))
            p.drawImage(piece.rect.topLeft(), piece.picture);
    }
}

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent), background_(QApplication::palette().color(QPalette::Button))
{
}

void PictureBox::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void PictureBox::setBorderStyle(int style)
{
    borderStyle_ = style;
    update();
}

void PictureBox::drawPicture(const QImage& picture, QPoint at)
{
    drawing_.drawPicture(picture, at);
    update();
}

void PictureBox::clearDrawing()
{
    drawing_.clear();
    update();
}

QImage PictureBox::snapshot()
{
    // RGB32 has no alpha. render paints the box and its children into the image.
    QImage image(size(), QImage::Format_RGB32);
    render(&image);
    return image;
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Only the dirty rectangle is filled and repainted.
    p.fillRect(event->rect(), background_);
    drawing_.paint(p, event->rect());
    if (borderStyle_ == 1) {
        drawSingleFrame(p, *this);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    // Unlike ImageBox, the box tracks no press, so it raises no clicked.
    emit mousePressed(buttonNumber(event->button()), shiftNumber(event->modifiers()),
                      event->position().toPoint());
}

void PictureBox::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(buttonsNumber(event->buttons()), shiftNumber(event->modifiers()),
                    event->position().toPoint());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseReleased(buttonNumber(event->button()), shiftNumber(event->modifiers()),
                       event->position().toPoint());
}

}  // namespace kumi
