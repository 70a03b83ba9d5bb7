#pragma once

// PNG reading with libpng, for the thumbnail cache and for PNG pictures. The rows are decoded
// straight into the image's memory as Qt lays out its pixels (which takes half the time of Qt's
// own reader: a 1024-pixel thumbnail shown while a photo decodes must come in a few
// milliseconds), and the pixels' stream is inflated up to the last row and no further, whatever
// it holds after that. Internal to pictures/.

#include "exif.h"
#include "pictures.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

namespace kumi {
class DecodeMemoryGate;
}

namespace kumi::detail {

// ---- Thumbnails

struct DecodedPng {
    QImage image;  // Format_RGB32 when every pixel is opaque, else Format_ARGB32; null on failure
    QHash<QString, QString> texts;  // the text attributes, before and after the pixels
};

// Decodes `png` at 8 bits a channel; fails (a null image) on damage, or when a side exceeds
// `maxSide`, which is checked before anything the size of the picture is allocated.
DecodedPng decodePng(const QByteArray& png, int maxSide);

// The text attributes (tEXt, and iTXt uncompressed) of a PNG file, read from its chunks as they
// lie, without inflating anything: those ahead of the pixels, or those after them.
enum class PngTexts { BeforePixels, AfterPixels };
QHash<QString, QString> pngTexts(const QByteArray& png, PngTexts which);

// ---- Pictures

// Where the reader takes a PNG file's bytes from.
class PngInput {
public:
    virtual ~PngInput() = default;
    // Up to `max` bytes into `buffer`: 0 at the end, negative on an error.
    virtual qint64 read(unsigned char* buffer, qint64 max) = 0;
};

// A PNG file's bytes held in memory.
class PngBytes : public PngInput {
public:
    explicit PngBytes(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 read(unsigned char* buffer, qint64 max) override;

private:
    const QByteArray& bytes_;
    qint64 at_ = 0;
};

// What a PNG file says ahead of its pixels, and the pixels.
struct PngPicture {
    QSize size;                   // as stored
    ExifFacts exif;               // from eXIf
    QByteArray iccProfile;        // iCCP, as libpng checked it
    bool srgb = false;            // an sRGB chunk
    double gamma = 0;             // gAMA as stored (0.45455 for pictures encoded for 2.2); 0: none
    bool chromaticities = false;  // cHRM: the white point and primaries below
    double white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {};
    // Format_RGB32 or ARGB32 from 8 bits a channel (and fewer), Format_RGBX64 or RGBA64 from 16
    // (RGB32 and RGBX64 when every pixel is opaque); null when only the header was read.
    QImage image;
    QString error;  // empty on success
    PictureFault fault = PictureFault::None;
    bool needMore = false;  // the bytes given end before the pixels (reading the header)
};

// Up to and including the header chunks, or the pixels too.
enum class PngPart { Header, Pixels };

// Reads a PNG file from `input`. The picture's size is checked against `maxSide` and `maxPixels`
// before anything its size is allocated, and a picture of 16 bits a channel of more than
// kMaxWidePngPixels is read at 8. Reading the pixels, the whole picture is held: the decode
// passes `gate` first, when given, with its place `order` in the gate's queue.
PngPicture readPngPicture(PngInput& input, PngPart part, qint64 maxPixels, int maxSide,
                          DecodeMemoryGate* gate = nullptr, qint64 order = 0);
inline constexpr qint64 kMaxWidePngPixels = qint64(96) << 20;

}  // namespace kumi::detail
