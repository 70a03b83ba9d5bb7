#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/imagebox.h"
#include "platform/controls/window.h"
#include "viewer/frameoverlay.h"
#include "viewer/viewerimage.h"

namespace kumi {

class Context;

// The single-picture viewer: a borderless window with the picture and its labels. Its mouse,
// drop and key events go to the handlers in viewer/navigation.h.
class Form3 : public Window {
    Q_OBJECT
public:
    explicit Form3(Context& ctx);

    ViewerImage* Image1;  // the shown picture, held at its own size
    Caption* Label3;      // picture number, "  N0. n" or "  NO.n"
    Caption* Label1;      // press x
    Caption* Label2;      // press y
    Caption* Label5;      // pointer x
    Caption* Label6;      // pointer y
    Caption* Label9;      // mouse mode

    FrameOverlay* frames;  // the mouse modes' outlines over everything the window shows

    // The window keeps no drawings: a repaint or clear wipes the frames and anything drawn.
    void wipeDrawings();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace kumi
