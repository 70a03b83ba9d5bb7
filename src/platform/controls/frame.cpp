/*
 * Draws a one-line frame along a control's edge: at scale 1 with whole logical pixels, at other
 * scales with a pen a whole number of device pixels wide, inset by half its width so the stroke
 * stays inside the control.
 */
#include "platform/controls/frame.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

namespace kumi {

void drawSingleFrame(QPainter& painter, const QWidget& control, const QColor& colour)
{
    const qreal ratio = control.devicePixelRatioF();
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (ratio == 1.0) {
        painter.setPen(QPen(colour, 1));
        painter.drawRect(control.rect().adjusted(0, 0, -1, -1));
    } else {
        // Example: at ratio 1.5 the pen is round(1.5) = 2 device pixels, that is 2 / 1.5 ≈ 1.33
        // logical pixels, and the rectangle is inset by about 0.67.
        const qreal width = std::max<qreal>(1, std::round(ratio)) / ratio;
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(
            QRectF(control.rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
    painter.restore();
}

}  // namespace kumi
