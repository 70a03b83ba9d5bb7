#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/imagebox.h"
#include "platform/controls/window.h"
#include "viewer/frameoverlay.h"
#include "viewer/picturesource.h"
#include "viewer/viewerimage.h"

#include <cstdint>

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

    // Mouse state, twips.
    int16_t dragflag = 0;  // 0 idle, 1 moving, 2 scaling
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    float xf1 = 0;
    float yf1 = 0;

    // The picture number a step is loading; 0 when no step waits for its picture.
    int steppingTo = 0;
    // The direction of the last step or slide: +1 forward, -1 back. Its neighbour that way is
    // decoded ahead first.
    int lastStep = 1;

    FrameOverlay* frames;  // the mouse modes' outlines over everything the window shows
    PictureSource pictures;

    // The window keeps no drawings: a repaint or clear wipes the frames and anything drawn.
    void wipeDrawings();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace kumi
