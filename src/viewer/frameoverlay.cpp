/*
 * Keeps the viewer's rubber-band frames as an RGB32 mask the size of the overlay. Each outline
 * pixel is toggled between black and the ink colour, and a count of ink pixels is kept. Painting
 * XORs the mask over the window, so black leaves the window unchanged. A wipe or resize drops the
 * mask.
 */
#include "viewer/frameoverlay.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace kumi {

namespace {

constexpr QRgb kBlank = 0xFF000000;
// Ink is NOT(pen) in the low 24 bits with opaque alpha, so that the XOR painting gives the
// inverted colour.
constexpr QRgb kInk = 0xFF000000 | (~FrameOverlay::kPenColour & 0xFFFFFF);

}  // namespace

FrameOverlay::FrameOverlay(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("frames"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(window->size());
}

QRgb FrameOverlay::invertedColour(QRgb under)
{
    return 0xFF000000 | (~(kPenColour ^ under) & 0xFFFFFF);
}

bool FrameOverlay::isInverted(QPoint pixel) const
{
    return !ink_.isNull() && ink_.rect().contains(pixel) && ink_.pixel(pixel) == kInk;
}

void FrameOverlay::toggle(int x, int y)
{
    // Pixels outside the mask are ignored, so a frame partly off the window still toggles the part
    // that is visible.
    if (x < 0 || y < 0 || x >= ink_.width() || y >= ink_.height()) return;
    auto* line = reinterpret_cast<QRgb*>(ink_.scanLine(y));
    if (line[x] == kInk) {
        line[x] = kBlank;
        --inverted_;
    } else {
        line[x] = kInk;
        ++inverted_;
    }
}

void FrameOverlay::drawFrame(QPoint a, QPoint b)
{
    if (width() <= 0 || height() <= 0) return;
    if (ink_.isNull()) {
        // The mask is made at the first frame after a wipe, at the widget's current size.
        ink_ = QImage(size(), QImage::Format_RGB32);
        ink_.fill(kBlank);
    }
    const int left = std::min(a.x(), b.x());
    const int right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    const int bottom = std::max(a.y(), b.y());
    // Every pixel of the outline exactly once, corners included, so a second frame undoes it.
    for (int x = left; x <= right; ++x) {
        toggle(x, top);
        if (bottom != top) toggle(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y) {
        toggle(left, y);
        if (right != left) toggle(right, y);
    }
    update(QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(0, 0, 1, 1));
}

void FrameOverlay::wipe()
{
    ink_ = QImage();
    inverted_ = 0;
    update();
}

void FrameOverlay::paintEvent(QPaintEvent* event)
{
    // With no ink pixels, painting is skipped entirely.
    if (ink_.isNull() || inverted_ == 0) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Clipped to the mask, since the repaint area may reach beyond it.
    const QRect area = event->rect() & ink_.rect();
    p.drawImage(area.topLeft(), ink_, area);
}

void FrameOverlay::resizeEvent(QResizeEvent*)
{
    // A window that changes size repaints, and a repaint wipes the frames.
    wipe();
}

}  // namespace kumi
