#pragma once

#include <cstdint>

namespace kumi {

// Converts the BMP file at `bmpPath` into a JPEG file at `jpegPath` of the given quality
// (percent, 1 to 100; 0 is taken as 1). Paths are zero-terminated UTF-8. Returns 0 only when the
// JPEG file is complete on disk; any other value is a failure, and then no file (and no partial
// file) is left at `jpegPath` beyond what was there before. `flag` is accepted for the calling
// form's sake and switches nothing.
int16_t SavetoJPEG(const char* bmpPath, const char* jpegPath, uint8_t quality, int32_t flag);

}  // namespace kumi
