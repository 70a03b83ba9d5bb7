#pragma once

// PNG decoding for the thumbnail cache: libpng used directly, the rows decoded straight into the
// image's memory as Qt lays out 32-bit pixels, which takes half the time of Qt's own reader (a
// 1024-pixel thumbnail shown while a photo decodes must come in a few milliseconds). Internal to
// pictures/.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

namespace kumi::detail {

struct DecodedPng {
    QImage image;  // Format_RGB32 when every pixel is opaque, else Format_ARGB32; null on failure
    QHash<QString, QString> texts;  // the text attributes, before and after the pixels
};

// Decodes `png`; fails (a null image) on damage, or when a side exceeds
// `maxSide`, which is checked before anything the size of the picture is allocated. The pixels'
// stream is inflated up to the last row and no further, whatever it holds after that.
DecodedPng decodePng(const QByteArray& png, int maxSide);

// The text attributes (tEXt, and iTXt uncompressed) of a PNG file, read from its chunks as they
// lie, without inflating anything: those ahead of the pixels, or those after them.
enum class PngTexts { BeforePixels, AfterPixels };
QHash<QString, QString> pngTexts(const QByteArray& png, PngTexts which);

}  // namespace kumi::detail
