#pragma once

// What the picture helper sends back: the decoded pixels scaled to the size asked for, turned
// upright, converted to sRGB (16-bit sources at 16 bits until this last step) and written as
// 32-bit pixels into shared memory that the program maps as the picture itself.

#include "decoders.h"

namespace kumi::helper {

struct Output {
    int memory = -1;     // a sealed memfd of the picture's rows (width x 4 bytes each)
    QSize size;          // upright
    bool alpha = false;  // Format_ARGB32_Premultiplied, else Format_RGB32
    PictureFault fault = PictureFault::None;
    QString error;
};

// `size`: as stored (empty: the source's own); `orientation`: the EXIF way to turn it upright.
Output writeOutput(Source source, QSize size, int orientation);

// Shared memory holding `bytes`, sealed against shrinking and growing; -1 when there is none.
int sealedMemory(const char* name, const char* bytes, qint64 size);

}  // namespace kumi::helper
