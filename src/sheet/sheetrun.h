#pragma once

#include <cstdint>

namespace kumi {

class OutputPictures;

// What the sheet's handlers carry from one event to the next. One per program, held by the
// context (Services::sheet); each sheet window starts it afresh.
struct SheetRun {
    // A layout run is placing cells, or a reopened sheet its pictures (each yields between
    // cells): a second run, a removal, undo and opening a sheet file are ignored meanwhile.
    bool layoutRunning = false;
    // Where the layout leaves pictures decoded at the size a picture made of this sheet will
    // draw them, when one is being made at a scale known beforehand; null otherwise.
    OutputPictures* outputPictures = nullptr;

    // Where the last mouse press on the canvas or a cell happened, in twips.
    double dragLeft0 = 0;
    double dragTop0 = 0;
    double dragPressX = 0;
    double dragPressY = 0;
    int16_t indexn3 = 0;  // the caption being edited

    // Where the last press on the colour window's palette box was, in twips from its corner
    // inside the frame.
    int16_t xc = 0;
    int16_t yc = 0;

    // The title dialog was closed with Escape: nothing is applied.
    bool titleCancelled = false;
};

}  // namespace kumi
