#pragma once

// JPEG reading for the picture front door (pictures.cpp): libjpeg-turbo used directly, so the
// decoder's own DCT scaling serves thumbnails, a truncated file is told apart from a whole one,
// and CMYK (Adobe inverted or plain) comes out right. Internal to pictures/.

#include "decodegate.h"
#include "pictures.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>

namespace kumi::detail {

// True for orientations 5 to 8, which turn the picture a quarter: width and height swap.
inline bool orientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Turns and mirrors `image` so that a picture stored with `orientation` stands upright.
QImage applyOrientation(const QImage& image, int orientation);

struct JpegHeader {
    QSize stored;         // size as stored in the file, before the EXIF orientation
    int orientation = 1;  // EXIF orientation
    QString error;        // empty on success
    PictureFault fault = PictureFault::None;
    bool needMoreData = false;  // the header did not fit in the bytes given
};

// Reads the header (frame size and EXIF orientation) without decoding any pixels.
JpegHeader readJpegHeader(const unsigned char* data, size_t size);

struct JpegImage {
    QImage image;  // as stored (orientation NOT applied); Format_RGB32
    QSize stored;  // the stored full size
    int orientation = 1;
    // The colour profile the pixels are in: the one the file carries, or Adobe RGB when its EXIF
    // says so; empty for sRGB.
    QByteArray iccProfile;
    QString error;
    PictureFault fault = PictureFault::None;
};

// Where decodeJpeg reads its bytes from (a file, streamed, so a camera photo is never held in
// memory whole). read() returns the number of bytes read, 0 at the end, negative on error.
class JpegInput {
public:
    virtual ~JpegInput() = default;
    virtual qint64 read(unsigned char* buffer, qint64 max) = 0;
};

// Decodes the JPEG. With an empty `atLeast` it decodes at full size; otherwise it uses libjpeg's
// DCT scaling (1/2, 1/4, 1/8) for the smallest power-of-two reduction whose output, once stood
// upright, is still at least `atLeast` (an upright size), so a camera photo is never decoded at
// full size for a thumbnail. The image comes back as stored (orientation not applied).
// `maxPixels` and `maxSide` cap the full size; checked from the header before anything the size
// of the picture is allocated. A file that must be held whole while it decodes (progressive or
// multi-scan) first passes `gate`, when given, with its place `order` in the gate's queue.
// `keepSide`: a scaled decode is also large enough for a copy of the picture `keepSide` on its
// longer side (the thumbnail kept beside the result), or the whole picture when it is smaller.
JpegImage decodeJpeg(JpegInput& input, QSize atLeast, qint64 maxPixels, int maxSide,
                     DecodeMemoryGate* gate = nullptr, qint64 order = 0, int keepSide = 0);

}  // namespace kumi::detail
