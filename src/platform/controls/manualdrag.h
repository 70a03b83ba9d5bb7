#pragma once

#include <QPoint>

class QWidget;

namespace kumi {

// A manual drag: once begun (from a mouse-move handler while a button is held), an outline of
// the source control follows the pointer until the button is released; then the control under
// the pointer gets `acceptDrop(source, pos)` (pos in that control's own pixels), which our control
// kinds turn into their `dropped` signal. Controls without acceptDrop ignore the drop. The
// release itself reaches no control. `grab` is the point of the source (its own pixels) that the
// pointer holds, so the outline keeps the offset of the press.
void beginManualDrag(QWidget* source, QPoint grab);
bool manualDragActive();

}  // namespace kumi
