#pragma once

#include <QColor>

class QPainter;
class QWidget;

namespace kumi {

// The single-line frame of a control along its outermost pixels. At a fractional scale a line
// of one logical pixel falls between the screen's pixels and is lost on the left and top; the
// frame is then drawn a whole number of screen pixels wide, inside the control.
void drawSingleFrame(QPainter& painter, const QWidget& control, const QColor& colour = Qt::black);

}  // namespace kumi
