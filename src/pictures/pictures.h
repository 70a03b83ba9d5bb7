#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kumi {

class DecodeMemoryGate;

// A loaded picture: its pixels and its natural size. Sizes are upright: a camera photo whose
// EXIF orientation turns it is reported (and decoded) as it should stand.
struct Picture {
    QImage image;
    QSize pixels;    // the picture's own size in pixels
    QSize himetric;  // the picture's own size in 0.01 mm, as the layout uses it
};

// Why a picture could not be loaded, in the few kinds a person can act on.
enum class PictureFault {
    None,
    NotFound,     // no such file
    NotAFile,     // a folder, FIFO, device or socket (or a link to one): never read
    Unreadable,   // the file is there but cannot be opened or read
    Unsupported,  // not one of the formats the program reads (EMF, a text...)
    Corrupt,      // a picture format, but damaged
    Truncated,    // a picture cut short (an interrupted copy or download)
    TooLarge,     // more pixels than the program will hold
    TooSlow,      // so much work to decode that it is given up
    OutOfMemory,
    NoPreview,  // a camera's raw file without a preview the program can show
};

// The short Japanese reason shown to the user ("壊れている", "大きすぎる", ...); empty for None.
QString pictureFaultText(PictureFault fault);

// The outcome of a load: the picture, or the reason it could not be loaded. A failed load never
// carries a null image pretending to be a picture.
struct PictureResult {
    Picture picture;
    QString error;  // empty on success; a detail in English for the developer
    PictureFault fault = PictureFault::None;
    bool ok() const { return error.isEmpty(); }
    QString reason() const { return pictureFaultText(fault); }
};

// Header facts, read without decoding the pixels.
struct PictureInfo {
    QSize pixels;
    QSize himetric;
    bool jpeg = false;  // a JPEG file, by its content
    // A photo whose thumbnails the desktop's cache keeps and which may carry a smaller picture of
    // itself to show first: JPEG, HEIF, WebP, TIFF, a raw file (by its preview).
    bool photo = false;
    QString error;  // empty on success
    PictureFault fault = PictureFault::None;
    bool ok() const { return error.isEmpty(); }
    QString reason() const { return pictureFaultText(fault); }
};

// Largest side accepted, in pixels; anything larger (or empty) is refused before allocating.
inline constexpr int kMaxPictureSide = 30000;

// Largest picture accepted, in pixels (width x height of its own size), so that a small file
// claiming a huge picture (a decompression bomb) is refused before allocating: Pillow's limit,
// about 179 megapixels (some 700 MB at 4 bytes a pixel). BMP, GIF and ICO are decoded by Qt,
// whose own global allocation limit (QImageReader::allocationLimit(), 256 MB unless main()
// changes it) also applies to them; such pictures are refused by the header check when larger.
inline constexpr qint64 kMaxPicturePixels = 178956970;

// The one front door for picture files: JPEG, PNG, BMP, ICO (the largest image), GIF (first
// frame) and Windows metafiles (placeable or plain), told by their content whatever their names
// say. HEIF and AVIF, WebP, TIFF and camera raw files are recognised too, and refused as not
// supported until their readers come. Safe to call from worker threads.
// A loaded image is Format_RGB32, or Format_ARGB32_Premultiplied when the picture has
// transparency (icons, GIFs with a transparent colour, PNGs with an alpha channel); metafiles are
// drawn on white. Colours are sRGB: a picture in another colour space is converted as it is
// decoded.
PictureInfo readPictureInfo(const QString& path);
PictureResult loadPicture(const QString& path);
// Decodes straight to `size` pixels (aspect not kept), using the decoder's own scaling where it
// has one (DCT scaling for JPEG) so a camera photo is never decoded at full size for a thumbnail.
PictureResult loadPictureScaled(const QString& path, QSize size);

// The endings of the picture files the file list shows (case aside): the five of the first
// formats, then the other names of JPEG files and today's photo formats.
QStringList pictureFileSuffixes();

// What a scaled load of a JPEG file can do besides.
struct ScaledLoad {
    // Also hand back the decoded picture reduced to fit within `keepSide` x `keepSide` (never
    // enlarged), upright, for the thumbnail cache, when that copy is still at least `size` in
    // both directions (or the whole picture); the result is then resampled from the copy, so a
    // result made later from the stored copy is the same. 0: nothing kept.
    int keepSide = 0;
    // Decodes that must hold the whole picture pass this gate first, in the order given.
    DecodeMemoryGate* gate = nullptr;
    qint64 order = 0;
    // Decodes the large preview a camera stored beside the photo in the same file instead of
    // the photo, for a fraction of the work; the load fails (NotFound) when the file holds none
    // of the photo's shape at least `size` large. Never for print: the preview has fewer pixels.
    bool embeddedPreview = false;
};
struct ScaledPicture {
    PictureResult result;
    QImage kept;  // null when nothing was kept
};
ScaledPicture loadPictureScaled(const QString& path, QSize size, const ScaledLoad& how);

// The large preview a camera stored in a JPEG photo, to show while the photo itself decodes:
// decoded with the decoder's own scaling to no less than `atLeast` (its own size when empty or
// larger than the preview), upright by the photo's EXIF orientation and in sRGB. Its
// `picture.pixels` is the preview's size, not the photo's. Fails when the file holds none.
PictureResult loadEmbeddedPreview(const QString& path, QSize atLeast);

}  // namespace kumi
