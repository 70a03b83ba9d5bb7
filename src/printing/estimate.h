#pragma once

#include "printing/output.h"

#include <QtGlobal>

namespace kumi {

// What a sheet saved for print takes on disk, told from the format and what the sheet holds:
// pictures (the photos, and a tiled pattern under them) take bytes by their pixels at the
// output's scale, plain canvas almost none.
struct OutputEstimate {
    qint64 expected = 0;  // what such a sheet usually takes
    qint64 least = 0;     // less than any real output of it: the least a save is refused for
};

// The pixels of an output: all of it (JPEG, PNG; a PDF draws its canvas as vectors), those the
// pictures cover, those of a tiled pattern between them, and those that surely carry a
// picture's own detail (a picture enlarged past its own pixels is smooth, and compresses to
// little).
struct OutputPixels {
    qint64 output = 0;
    qint64 pictures = 0;
    qint64 pattern = 0;
    qint64 detail = 0;
};

// `quality`: the JPEG quality.
OutputEstimate estimateOutput(OutputKind kind, const OutputPixels& pixels, int quality);

// The same for `sheet` saved as `kind` at `dpi` (and for PDF on `paper`, the pictures at the
// page's scale).
OutputEstimate estimateSheetOutput(const SheetSnapshot& sheet, OutputKind kind, int dpi,
                                   int quality, const PaperChoice& paper);

}  // namespace kumi
