#pragma once

// The picture helper's decoders (heif.cpp, webp.cpp, tiff.cpp, raw.cpp): each reads a file's
// header within the program's bounds and decodes its pixels, as stored, for output.cpp to scale,
// turn and convert into what the program receives.

#include "pictures/pictures.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace kumi::helper {

// The file the program passed, mapped.
struct FileView {
    const uchar* data = nullptr;
    qint64 size = 0;
};

struct Bounds {
    qint64 maxPixels = 0;
    int maxSide = 0;
};

// A header's facts, or why there are none.
struct Facts {
    PictureFault fault = PictureFault::None;
    QString error;
    QSize stored;
    int orientation = 1;
    bool alpha = false;
    QSize thumbnail;
    QByteArray exif;     // "Exif\0\0" and the TIFF structure
    QByteArray preview;  // a raw file's JPEG preview
};

// Decoded pixels as stored: Format_RGB888, RGBX8888, RGBA8888 (or premultiplied), RGB32,
// ARGB32 (or premultiplied), RGBX64 or RGBA64 (or premultiplied).
struct Source {
    QImage image;
    QByteArray profile;          // the ICC profile the pixels are in; empty: sRGB
    std::shared_ptr<void> keep;  // what holds the pixels when the image only points at them
    PictureFault fault = PictureFault::None;
    QString error;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // The picture (or its thumbnail) decoded at `size` as stored when the decoder can scale as
    // it decodes (it may also come at its own size); `size` empty: its own size.
    virtual Source decode(bool thumbnail, QSize size) = 0;
};

struct Opened {
    Facts facts;
    std::unique_ptr<Decoder> decoder;  // null when there is nothing more to decode
};

// A decoder of kind D (with Facts open(FileView, Bounds)) opened on the file; kept when its header
// was read.
template <typename D>
Opened opened(FileView file, Bounds bounds)
{
    auto decoder = std::make_unique<D>();
    Opened out;
    out.facts = decoder->open(file, bounds);
    if (out.facts.fault == PictureFault::None) out.decoder = std::move(decoder);
    return out;
}

Opened openHeif(FileView file, Bounds bounds);
Opened openWebp(FileView file, Bounds bounds);
Opened openTiff(FileView file, Bounds bounds);
Opened openRaw(FileView file, Bounds bounds);

// What the decoders share.
Facts failedFacts(PictureFault fault, const QString& error);
Source failedSource(PictureFault fault, const QString& error);
// Why a picture of `stored` pixels is refused: no size (Corrupt) or beyond the bounds (TooLarge).
Facts checkedSize(QSize stored, Bounds bounds);
// An EXIF block as the program's reader takes it ("Exif\0\0" then the TIFF structure) from one
// that may lack the prefix; empty when it is larger than a JPEG segment could hold.
QByteArray exifBlock(const uchar* data, size_t size);
// An image of `size` and `format` that may not be had (the helper's memory is bounded).
Source allocated(QSize size, QImage::Format format);

}  // namespace kumi::helper
