#pragma once

#include <cstdint>

namespace kumi {

class Context;

// What the viewer's handlers carry from one event to the next: the mouse modes and the step
// under way. One per program, held by the context (Services::viewer); each viewer window starts
// it afresh.
struct ViewerRun {
    // Mouse state, twips.
    int16_t dragflag = 0;  // 0 idle, 1 moving, 2 scaling
    float x0 = 0;          // the picture's corner at the press
    float y0 = 0;
    float x1 = 0;  // the press on the picture
    float y1 = 0;
    float xf1 = 0;  // the release, or a press on the background
    float yf1 = 0;

    // The picture number a step is loading; 0 when no step waits for its picture.
    int steppingTo = 0;
    // The direction of the last step or slide: +1 forward, -1 back. Its neighbour that way is
    // decoded ahead first.
    int lastStep = 1;
};

// The viewer window is unloaded: the pictures it holds or waits for are let go, and its mouse
// modes and steps start afresh with the next one.
void onViewerUnload(Context& ctx);

}  // namespace kumi
