#pragma once

// The picture formats behind the front door (pictures.cpp): what a file is, told by its content,
// and one reader per format, each in a file of its own:
//
//   qtformats.cpp       BMP, GIF and ICO, decoded by Qt (BMP of 16 and 32 bits here)
//   jpegformat.cpp      JPEG (jpegread.h), and the large previews cameras store in their photos
//   metafileformat.cpp  Windows metafiles (metafiles.h: drawn by the helper program)
//   pngformat.cpp       PNG (pngdecode.h)
//   helperformats.cpp   HEIF and AVIF, WebP, TIFF and camera raw files (by the preview the
//                       camera stored), decoded in the helper program (picturehelper.h)
//
// A reader is two functions: a probe, which tells the picture's size (and how it stands) from the
// first bytes of the file without decoding it, and a load, which decodes it at a size. The front
// door opens the file, tells the format, calls the format's functions and finishes what every
// format shares (the colour conversion to sRGB, the pixel format handed out). Internal to
// pictures/.

#include "pictures.h"
#include "platform/reading.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace kumi::detail {

enum class Format { Unknown, Jpeg, Bmp, Gif, Ico, Wmf, Emf, Png, Heif, Webp, Tiff, Raw };

// ---- Telling the format

// The format of a file by its first bytes (`head`); the file's name only breaks a tie between
// formats of the same signature (a plain metafile of an odd version, a camera's raw file that is
// a TIFF structure without a mark of its own).
Format sniff(const QByteArray& head, const QString& path);
// The format a file's name claims, for telling a damaged picture from a file of another kind.
Format claimedFormat(const QString& path);
// Text of any kind in the first bytes, where every picture format has binary fields.
bool looksLikeText(const QByteArray& head);

// ---- What every reader shares

// An outcome that is not a picture: the kind of fault and a detail for the developer.
struct Failure {
    PictureFault fault = PictureFault::None;
    QString error;
    bool failed() const { return !error.isEmpty(); }
};
inline Failure failure(PictureFault fault, const QString& error)
{
    return {fault, error};
}

// The outcome for a file that is none of the formats read: a text, a damaged picture (named as
// one of ours) or a foreign file.
Failure unsupported(const QByteArray& head, const QString& path);

// A picture of w x h is accepted when each side is at most kMaxPictureSide and it has at most
// `maxPixels`. `least`: the fewest bytes that can hold such a picture in the file (0: unknown);
// a file too small to hold what it claims is damaged, not too large.
Failure checkSize(qint64 w, qint64 h, qint64 maxPixels, qint64 least = 0, qint64 held = 0);

// Files larger than this are not read at all (the largest picture accepted fits well within).
inline constexpr qint64 kMaxFileBytes = qint64(1) << 30;

// A picture file opened through the program's one reader: regular files only, never waiting.
class OpenedFile {
public:
    explicit OpenedFile(const QString& path);

    void fail(PictureFault f, const QString& e)
    {
        fault = f;
        error = e;
    }

    // Up to `limit` bytes from the start (never more than the file reported when it was
    // opened). A file that shrinks meanwhile is taken as it is.
    QByteArray readStart(qint64 limit);

    RegularFile& file() { return file_; }

    qint64 size = 0;
    QString error;
    PictureFault fault = PictureFault::None;

private:
    RegularFile file_;
};

// The header facts a probe reads.
struct Probe {
    Format format = Format::Unknown;
    QSize stored;    // as stored, before the orientation
    QSize himetric;  // metafiles only
    int orientation = 1;
    int icoIndex = 0;
    bool needMore = false;  // the bytes given end inside the header
    Failure failed;
};

// What a load is asked for.
struct LoadRequest {
    OpenedFile& file;  // opened, read from its start
    const QString& path;
    QSize size;  // the upright size wanted; empty: the picture's own size
    const ScaledLoad& how;
    QImage* kept = nullptr;   // the copy for the thumbnail cache, when one is wanted
    bool anyPreview = false;  // a camera's preview at whatever size it has
};

// What a load gives back for the front door to finish.
struct Decoded {
    QImage image;        // at the size asked for, upright; 8 or 16 bits a channel
    QSize own;           // the picture's upright own size in pixels
    QSize himetric;      // its size in 0.01 mm; empty: from `own`
    QByteArray profile;  // the colour profile the pixels are still in; empty: sRGB
    Failure failed;
};

// Null only when memory ran out.
QImage smoothScaled(const QImage& image, QSize size);
// `image` as handed out: Format_RGB32, or Format_ARGB32_Premultiplied with transparency.
QImage normalized(QImage image);
// `image` (as stored) reduced to `size` (upright; empty: kept) and stood up by `orientation`,
// premultiplied first when it has transparency so that edges do not take the colour of the
// see-through pixels.
QImage scaledUpright(QImage image, QSize size, int orientation);

// ---- The readers

void probeJpeg(const QByteArray& head, bool whole, Probe& p);
Decoded loadJpeg(const LoadRequest& request);

void probeBmp(const QByteArray& head, qint64 fileSize, Probe& p);
void probeGif(const QByteArray& head, qint64 fileSize, bool whole, Probe& p);
void probeIco(const QByteArray& head, qint64 fileSize, bool whole, Probe& p);
// BMP, GIF or ICO from the whole file, probed as `p`.
Decoded loadQtFormat(const LoadRequest& request, const QByteArray& whole, const Probe& p);
// An icon's own size is the size of the image Qt decodes for the chosen entry.
Failure measureIcon(const QByteArray& whole, Probe& p);

void probeMetafile(const QByteArray& head, bool whole, Probe& p);
Decoded loadMetafile(const LoadRequest& request, const QByteArray& whole);

void probePng(const QByteArray& head, bool whole, Probe& p);
Decoded loadPng(const LoadRequest& request);

// The formats of the helper program, one function each, given the opened file (the helper
// reads it through its own descriptor): the probe tells the picture's upright size from its
// header, refusing what passes the pixel bound before any decoder sees it; the load decodes it
// at the size asked for, upright and in sRGB, or hands out the thumbnail or preview the file
// carries when `request.how.embeddedPreview` asks for one (NotFound when it has none).
void probeHeif(OpenedFile& file, Probe& p);
Decoded loadHeif(const LoadRequest& request);
void probeWebp(OpenedFile& file, Probe& p);
Decoded loadWebp(const LoadRequest& request);
void probeTiff(OpenedFile& file, Probe& p);
Decoded loadTiff(const LoadRequest& request);
void probeRaw(OpenedFile& file, Probe& p);
Decoded loadRaw(const LoadRequest& request);
// Whether a file of `format` may carry a picture of its own smaller than the photo (a JPEG's
// EXIF thumbnail or large preview, a HEIF thumbnail, a raw file's preview).
bool carriesPreview(Format format);

}  // namespace kumi::detail
