#pragma once

#include <QPoint>
#include <QPointer>

class QWidget;

namespace kumi {

class DragSession;

// Manual drags of one program: once begun (from a mouse-move handler while a button is held), an
// outline of the source control follows the pointer until the button is released; then the
// control under the pointer gets `acceptDrop(source, pos)` (pos in that control's own pixels),
// which our control kinds turn into their `dropped` signal. Controls without acceptDrop ignore
// the drop. The release itself reaches no control. One drag at a time: the pointer is one.
// A drag still under way when its owner goes (the program's context) ends with it, dropping
// nothing.
class ManualDrag {
public:
    ManualDrag() = default;
    ~ManualDrag();
    ManualDrag(const ManualDrag&) = delete;
    ManualDrag& operator=(const ManualDrag&) = delete;

    // `grab` is the point of the source (its own pixels) that the pointer holds, so the outline
    // keeps the offset of the press. Nothing happens while a drag is under way.
    void begin(QWidget* source, QPoint grab);
    bool active() const;

private:
    QPointer<DragSession> session_;
};

}  // namespace kumi
