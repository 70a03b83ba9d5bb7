#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

class QWidget;

namespace kumi {

class Context;

// The program's screen copy: copies what `source` shows in the rectangle `sourcePx` of its
// client area (its own painting and its children's, rendered from the window itself, so no
// other window on the desktop can spoil it) into `dest` with the rectangle's top-left corner at
// `destPx`. Parts of the rectangle outside the window leave `dest` as it was; parts that fall
// outside `dest` are dropped.
void screenCopy(QWidget* source, const QRect& sourcePx, QImage& dest, QPoint destPx);

// Captures the album sheet into the scratch canvas Form5.Picture1 and returns that image. When
// the sheet window is narrower than the screen the visible window is taken in one copy;
// otherwise the whole sheet is taken in up to 3 x 11 tiles, moving the sheet under the window
// between copies and putting it back at (0, 0) afterwards. The main and viewer windows are
// minimized first. A null image means the capture failed (the canvas could not be made, or the
// sheet window went away while the capture waited for repaints).
QImage captureSheet(Context& ctx);

}  // namespace kumi
