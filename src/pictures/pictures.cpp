#include "pictures.h"

#include "colourprofiles.h"
#include "embeddedpreview.h"
#include "helperformats.h"
#include "jpegread.h"
#include "platform/reading.h"
#include "platform/units.h"
#include "thumbnails.h"
#include "wmf.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace kumi {

namespace {

using detail::applyOrientation;
using detail::orientationSwapsSides;

// Files larger than this are not read at all (the largest picture accepted fits well within).
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

// readPictureInfo reads this much first; headers nearly always fit.
constexpr qint64 kHeadBytes = 256 * 1024;

// Enough to tell the format from.
constexpr qint64 kSniffBytes = 64;

enum class Format { Unknown, Jpeg, Bmp, Gif, Ico, Wmf, Emf };

// ---------------------------------------------------------------------------------------------
// Reading the file

// A picture file opened through the program's one reader: regular files only, never waiting.
PictureFault pictureFaultOf(ReadFault fault)
{
    switch (fault) {
        case ReadFault::None:
            return PictureFault::None;
        case ReadFault::NotFound:
            return PictureFault::NotFound;
        case ReadFault::NotRegular:
            return PictureFault::NotAFile;
        case ReadFault::TooLarge:
            return PictureFault::TooLarge;
        case ReadFault::OutOfMemory:
            return PictureFault::OutOfMemory;
        case ReadFault::Unreadable:
            break;
    }
    return PictureFault::Unreadable;
}

class OpenedFile {
public:
    explicit OpenedFile(const QString& path)
    {
        if (!file_.open(path)) {
            fail(pictureFaultOf(file_.fault()), file_.error());
            return;
        }
        size = file_.size();
        if (size <= 0)
            fail(PictureFault::Corrupt, QStringLiteral("empty file"));
        else if (size > kMaxFileBytes)
            fail(PictureFault::TooLarge, QStringLiteral("file too large"));
    }

    void fail(PictureFault f, const QString& e)
    {
        fault = f;
        error = e;
    }

    // Reads up to `limit` bytes from the start (never more than the file reported when it was
    // opened). A file that shrinks meanwhile is taken as it is.
    QByteArray readStart(qint64 limit)
    {
        QByteArray data = file_.readStart(std::min(size, limit));
        if (file_.fault() != ReadFault::None) {
            fail(pictureFaultOf(file_.fault()), file_.error());
            return {};
        }
        if (data.isEmpty()) {
            fail(PictureFault::Unreadable, QStringLiteral("cannot read file"));
            return {};
        }
        if (data.size() < std::min(size, limit)) size = data.size();
        return data;
    }

    RegularFile& file() { return file_; }

    qint64 size = 0;
    QString error;
    PictureFault fault = PictureFault::None;

private:
    RegularFile file_;
};

// Streams the file to the JPEG decoder from where it stands, to its end or for `length` bytes.
class FileInput : public detail::JpegInput {
public:
    explicit FileInput(RegularFile& file, qint64 length = -1) : file_(file), left_(length) {}
    qint64 read(unsigned char* buffer, qint64 max) override
    {
        if (left_ >= 0) max = std::min(max, left_);
        const qint64 n = max > 0 ? file_.read(reinterpret_cast<char*>(buffer), max) : 0;
        if (left_ >= 0 && n > 0) left_ -= n;
        return n;
    }

private:
    RegularFile& file_;
    qint64 left_;
};

// ---------------------------------------------------------------------------------------------
// Byte helpers (all little-endian unless named otherwise)

quint32 u8(const QByteArray& d, qint64 at)
{
    return uchar(d[at]);
}
quint32 u16(const QByteArray& d, qint64 at)
{
    return u8(d, at) | (u8(d, at + 1) << 8);
}
quint32 u32(const QByteArray& d, qint64 at)
{
    return u16(d, at) | (u16(d, at + 2) << 16);
}
qint32 s32(const QByteArray& d, qint64 at)
{
    return qint32(u32(d, at));
}
quint32 be32(const QByteArray& d, qint64 at)
{
    return (u8(d, at) << 24) | (u8(d, at + 1) << 16) | (u8(d, at + 2) << 8) | u8(d, at + 3);
}
bool startsWith(const QByteArray& d, const char* sig, qint64 n)
{
    return d.size() >= n && std::memcmp(d.constData(), sig, size_t(n)) == 0;
}

// Text of any kind (notes, a web page, Shift_JIS or JIS text): no control bytes but white space
// (and the escape that JIS text switches with) in its first bytes, where every picture format
// has binary fields.
bool looksLikeText(const QByteArray& d)
{
    if (d.size() < 16) return false;  // too little to tell from a picture cut short
    for (const char c : d.left(512)) {
        const uchar u = uchar(c);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B) ||
            u == 0x7F)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// What is it? By content; the file name's extension only breaks a tie.

Format sniff(const QByteArray& d, const QString& path)
{
    if (startsWith(d, "\xFF\xD8\xFF", 3)) return Format::Jpeg;
    // Two letters are a weak signature: a text that happens to begin with them is no bitmap.
    if (startsWith(d, "BM", 2) && !looksLikeText(d)) return Format::Bmp;
    if (startsWith(d, "GIF87a", 6) || startsWith(d, "GIF89a", 6)) return Format::Gif;
    if (d.size() >= 4 && u32(d, 0) == detail::kPlaceableKey) return Format::Wmf;
    if (d.size() >= 44 && u32(d, 0) == 1 && std::memcmp(d.constData() + 40, " EMF", 4) == 0)
        return Format::Emf;
    if (d.size() >= 6 && u16(d, 0) == 0 && (u16(d, 2) == 1 || u16(d, 2) == 2))
        return Format::Ico;  // type 1 icon, type 2 cursor (the same layout)
    if (d.size() >= 18 && (u16(d, 0) == 1 || u16(d, 0) == 2) && u16(d, 2) == 9) {
        // A plain metafile's header: type (memory or disk), header size 9 words, version. Old
        // writers put odd values in the version; only then does the extension decide.
        const quint32 version = u16(d, 4);
        if (version == 0x0100 || version == 0x0300) return Format::Wmf;
        if (QFileInfo(path).suffix().compare(QLatin1String("wmf"), Qt::CaseInsensitive) == 0)
            return Format::Wmf;
    }
    return Format::Unknown;
}

// The format a file's name claims, for telling a damaged picture from a file of another kind.
Format claimedFormat(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
        suffix == QLatin1String("jpe") || suffix == QLatin1String("jfif"))
        return Format::Jpeg;
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("dib")) return Format::Bmp;
    if (suffix == QLatin1String("gif")) return Format::Gif;
    if (suffix == QLatin1String("ico") || suffix == QLatin1String("cur")) return Format::Ico;
    if (suffix == QLatin1String("wmf")) return Format::Wmf;
    if (suffix == QLatin1String("emf")) return Format::Emf;
    return Format::Unknown;
}

// An outcome that is not a picture: the kind of fault and a detail for the developer.
struct Failure {
    PictureFault fault = PictureFault::None;
    QString error;
    bool failed() const { return !error.isEmpty(); }
};

Failure failure(PictureFault fault, const QString& error)
{
    return {fault, error};
}

Failure unsupported(const QByteArray& d, const QString& path)
{
    if (startsWith(d, "\x89PNG", 4))
        return failure(PictureFault::Unsupported, QStringLiteral("PNG pictures are not supported"));
    if (looksLikeText(d))
        return failure(PictureFault::Unsupported,
                       QStringLiteral("not a supported picture (a text file)"));
    // Named as one of ours but not recognisable as any: a damaged picture, not a foreign one.
    const Format claimed = claimedFormat(path);
    if (claimed != Format::Unknown && claimed != Format::Emf)
        return failure(PictureFault::Corrupt,
                       QStringLiteral("not a valid picture (the signature is damaged)"));
    return failure(PictureFault::Unsupported,
                   QStringLiteral("not a supported picture (JPEG, BMP, ICO, GIF or WMF)"));
}

// ---------------------------------------------------------------------------------------------
// Size limits

// The most pixels a picture decoded by Qt may have: ours, and Qt's global allocation limit
// (counted at 4 bytes a pixel, as Qt's readers mostly produce 32-bit images).
qint64 qtPixelLimit()
{
    const int mb = QImageReader::allocationLimit();
    if (mb <= 0) return kMaxPicturePixels;
    return std::min(kMaxPicturePixels, qint64(mb) * 1024 * 1024 / 4);
}

// `least`: the fewest bytes that can hold a picture of w x h in the file (0: unknown); a file
// too large to hold is damaged, not too large, since the picture it claims is not in it.
Failure checkSize(qint64 w, qint64 h, qint64 maxPixels, qint64 least = 0, qint64 held = 0)
{
    if (w <= 0 || h <= 0)
        return failure(PictureFault::Corrupt, QStringLiteral("picture has no size"));
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > maxPixels) {
        if (least > held)
            return failure(PictureFault::Corrupt,
                           QStringLiteral("header claims %1 x %2, more than %3 bytes can hold")
                               .arg(w)
                               .arg(h)
                               .arg(held));
        return failure(PictureFault::TooLarge,
                       QStringLiteral("picture too large (%1 x %2)").arg(w).arg(h));
    }
    return {};
}

// LZW codes are at most 12 bits and none stands for more than 4096 pixels: GIF data cannot
// hold more pixels than this many a byte.
constexpr qint64 kGifMostPixelsPerByte = 4096 * 8 / 12;
// Deflate expands at most 1032 times (an icon's PNG entry, 4 bytes a pixel).
constexpr qint64 kDeflateMostExpansion = 1032;

// ---------------------------------------------------------------------------------------------
// Header probes: size (and, for icons, which image), without decoding pixels.

struct Probe {
    Format format = Format::Unknown;
    QSize stored;    // as stored; for JPEG before the EXIF orientation
    QSize himetric;  // metafiles only
    int orientation = 1;
    int icoIndex = 0;
    bool needMore = false;  // the bytes given end inside the header
    Failure failed;
};

void probeJpeg(const QByteArray& d, bool whole, Probe& p)
{
    const detail::JpegHeader h = detail::readJpegHeader(
        reinterpret_cast<const unsigned char*>(d.constData()), size_t(d.size()));
    if (!h.error.isEmpty()) {
        if (h.needMoreData && !whole)
            p.needMore = true;
        else
            p.failed = h.needMoreData
                           ? failure(PictureFault::Truncated, QStringLiteral("truncated JPEG"))
                           : failure(h.fault, h.error);
        return;
    }
    p.stored = h.stored;
    p.orientation = h.orientation;
    p.failed = checkSize(h.stored.width(), h.stored.height(), kMaxPicturePixels);
}

// The facts of a BMP header that the probe and the bitfield decoder share.
struct BmpHeaderFacts {
    qint64 offBits = 0, headerSize = 0, width = 0, height = 0;
    bool topDown = false;
    quint32 bpp = 0, compression = 0;
};

void probeBmp(const QByteArray& d, qint64 fileSize, Probe& p, BmpHeaderFacts* facts = nullptr)
{
    const Failure cut = failure(PictureFault::Truncated, QStringLiteral("truncated BMP"));
    if (d.size() < 18) {
        p.failed = cut;
        return;
    }
    BmpHeaderFacts f;
    f.offBits = u32(d, 10);
    f.headerSize = u32(d, 14);
    if (f.headerSize == 12) {  // OS/2 1.x BITMAPCOREHEADER: 16-bit unsigned sides
        if (d.size() < 26) {
            p.failed = cut;
            return;
        }
        f.width = u16(d, 18);
        f.height = u16(d, 20);
        f.bpp = u16(d, 24);
    } else if (f.headerSize >= 16 && f.headerSize <= 124) {  // OS/2 2.x, Windows 3 to 5
        if (d.size() < 30 || (f.headerSize >= 20 && d.size() < 34)) {
            p.failed = cut;
            return;
        }
        f.width = s32(d, 18);
        f.height = s32(d, 22);  // negative: stored top-down
        f.bpp = u16(d, 28);
        f.compression = f.headerSize >= 20 ? u32(d, 30) : 0;
    } else {
        p.failed = failure(PictureFault::Corrupt, QStringLiteral("unsupported BMP header"));
        return;
    }
    f.topDown = f.height < 0;
    f.height = f.height < 0 ? -f.height : f.height;
    // Uncompressed rows: the bytes they need (run-length coded pictures may end early).
    const bool uncompressed = f.compression == 0 || f.compression == 3 || f.compression == 6;
    const quint32 bpp = f.bpp;
    const bool knownDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    qint64 needed = 0;
    if (uncompressed && knownDepth && f.width > 0 && f.height > 0) {
        // In floating point: the sides of a damaged header overflow 64 bits.
        const double stride = std::ceil(double(f.width) * bpp / 32) * 4;
        const double rows = std::max(double(f.offBits), 14.0 + f.headerSize) +
                            stride * double(f.height - 1) + std::ceil(double(f.width) * bpp / 8);
        needed = rows > 9e18 ? std::numeric_limits<qint64>::max() : qint64(rows);
    }
    p.failed = checkSize(f.width, f.height, qtPixelLimit(), needed, fileSize);
    if (p.failed.failed()) return;
    p.stored = QSize(int(f.width), int(f.height));
    if (facts) *facts = f;
    // A file too short to hold all its rows is cut short (Qt would fill the rest).
    if (f.offBits >= 14 + f.headerSize && fileSize < needed) p.failed = cut;
}

void probeGif(const QByteArray& d, qint64 fileSize, bool whole, Probe& p)
{
    auto ranOut = [&] {
        if (whole)
            p.failed = failure(PictureFault::Truncated, QStringLiteral("truncated GIF"));
        else
            p.needMore = true;
    };
    if (d.size() < 13) return ranOut();
    const qint64 sw = u16(d, 6), sh = u16(d, 8);
    const quint32 flags = u8(d, 10);
    p.failed = checkSize(sw, sh, qtPixelLimit(), sw * sh / kGifMostPixelsPerByte, fileSize);
    if (p.failed.failed()) return;
    p.stored = QSize(int(sw), int(sh));
    qint64 pos = 13 + ((flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0);
    // Walk to the first image: the frame Qt shows first, and the one a bomb would lie about.
    for (;;) {
        if (pos >= d.size()) return ranOut();
        const quint32 block = u8(d, pos);
        if (block == 0x21) {  // extension: label, then data sub-blocks up to an empty one
            pos += 2;
            for (;;) {
                if (pos >= d.size()) return ranOut();
                const quint32 n = u8(d, pos);
                pos += 1 + n;
                if (n == 0) break;
            }
        } else if (block == 0x2C) {  // image descriptor
            if (pos + 10 > d.size()) return ranOut();
            const qint64 fw = u16(d, pos + 5), fh = u16(d, pos + 7);
            const Failure frame =
                checkSize(fw, fh, qtPixelLimit(), fw * fh / kGifMostPixelsPerByte, fileSize - pos);
            if (frame.failed())
                p.failed = failure(frame.fault, QStringLiteral("GIF frame: %1").arg(frame.error));
            return;
        } else if (block == 0x3B) {
            p.failed = failure(PictureFault::Corrupt, QStringLiteral("GIF has no picture"));
            return;
        } else {
            p.failed = failure(PictureFault::Corrupt, QStringLiteral("corrupt GIF"));
            return;
        }
    }
}

void probeIco(const QByteArray& d, qint64 fileSize, bool whole, Probe& p)
{
    auto ranOut = [&] {
        if (whole)
            p.failed = failure(PictureFault::Truncated, QStringLiteral("truncated icon file"));
        else
            p.needMore = true;
    };
    const qint64 count = u16(d, 4);
    if (count == 0) {
        p.failed = failure(PictureFault::Corrupt, QStringLiteral("icon file has no pictures"));
        return;
    }
    if (d.size() < 6 + 16 * count) return ranOut();
    // The largest image is the one shown (most pixels, then most colours). Each entry is
    // measured from its own header, not the directory (which cannot say 256 or more, and can
    // lie); one claiming an absurd size makes the whole file suspect.
    qint64 bestArea = -1, bestDepth = -1;
    int best = -1;
    for (int i = 0; i < count; ++i) {
        const qint64 e = 6 + 16 * qint64(i);
        const qint64 bytes = u32(d, e + 8);
        const qint64 offset = u32(d, e + 12);
        if (offset < 6 + 16 * count || offset + 16 > fileSize || bytes < 16)
            continue;  // broken entry: its data is not in the file
        if (offset + 26 > d.size()) {
            if (!whole) return ranOut();
            continue;
        }
        qint64 w, h, depth;
        double least;  // bytes its pixels take at the least
        const bool png = std::memcmp(d.constData() + offset, "\x89PNG\r\n\x1A\n", 8) == 0;
        if (png) {
            w = be32(d, offset + 16);
            h = be32(d, offset + 20);
            depth = 32;
            least = double(w) * double(h) * 4 / kDeflateMostExpansion;
        } else {
            w = s32(d, offset + 4);
            h = s32(d, offset + 8) / 2;  // colour and mask stacked
            depth = u16(d, offset + 14);
            least = double(w) * double(h) * double(std::max<qint64>(depth, 1)) / 8;
        }
        if (w <= 0 || h <= 0) continue;
        const Failure size = checkSize(w, h, qtPixelLimit(),
                                       least > 9e18 ? LLONG_MAX : qint64(least), fileSize - offset);
        if (size.failed()) {
            p.failed = failure(size.fault, QStringLiteral("icon: %1").arg(size.error));
            return;
        }
        if (w * h > bestArea || (w * h == bestArea && depth > bestDepth)) {
            bestArea = w * h;
            bestDepth = depth;
            best = i;
            p.stored = QSize(int(w), int(h));
        }
    }
    if (best < 0) {
        p.failed =
            failure(PictureFault::Corrupt, QStringLiteral("icon file has no readable picture"));
        return;
    }
    p.icoIndex = best;
}

Probe probe(const QByteArray& d, qint64 fileSize, const QString& path)
{
    Probe p;
    const bool whole = d.size() == fileSize;
    p.format = sniff(d, path);
    switch (p.format) {
        case Format::Jpeg:
            probeJpeg(d, whole, p);
            break;
        case Format::Bmp:
            probeBmp(d, fileSize, p);
            break;
        case Format::Gif:
            probeGif(d, fileSize, whole, p);
            break;
        case Format::Ico:
            probeIco(d, fileSize, whole, p);
            break;
        case Format::Wmf:
            if (!whole) {
                p.needMore = true;  // a plain metafile is measured by scanning all its records
                break;
            }
            {
                const detail::Metafile m =
                    detail::readMetafileSize(d, kMaxPicturePixels, kMaxPictureSide);
                if (!m.error.isEmpty()) p.failed = failure(m.fault, m.error);
                p.stored = m.pixels;
                p.himetric = m.himetric;
            }
            break;
        case Format::Emf:
            p.failed = failure(PictureFault::Unsupported,
                               QStringLiteral("enhanced metafiles (EMF) are not supported"));
            break;
        case Format::Unknown:
            if (d.size() < 4 && !whole)
                p.needMore = true;
            else
                p.failed = unsupported(d, path);
            break;
    }
    // A file named as one format whose content looks like the start of another is damaged;
    // "cut short" would say the wrong thing about it.
    if (p.failed.fault == PictureFault::Truncated && claimedFormat(path) != Format::Unknown &&
        claimedFormat(path) != p.format)
        p.failed.fault = PictureFault::Corrupt;
    return p;
}

// The upright size of a probed picture, and its size in HIMETRIC.
QSize uprightPixels(const Probe& p)
{
    return orientationSwapsSides(p.orientation) ? p.stored.transposed() : p.stored;
}

QSize himetricOf(const Probe& p, QSize pixels)
{
    return p.format == Format::Wmf ? p.himetric : pixelsToHimetric(pixels);
}

// ---------------------------------------------------------------------------------------------
// Decoding

QImage normalized(QImage image)
{
    if (image.isNull()) return image;
    const QImage::Format f =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != f) image.convertTo(f);
    return image;
}

QImage decodeWithQt(const QByteArray& data, const char* format, int index, Failure& failed)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        failed = failure(PictureFault::Unreadable, QStringLiteral("cannot read picture"));
        return {};
    }
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);  // no EXIF in these formats
    if (index > 0 && !reader.jumpToImage(index)) {
        failed = failure(PictureFault::Corrupt,
                         QStringLiteral("cannot reach picture %1 in the file").arg(index));
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // Qt's readers say only that they could not read: when the picture's own size cannot
        // be held now, memory is what failed (the header probe has checked the size already).
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty() && QImage(size, QImage::Format_ARGB32).isNull()) {
            failed = failure(PictureFault::OutOfMemory,
                             QStringLiteral("out of memory for %1 x %2 picture")
                                 .arg(size.width())
                                 .arg(size.height()));
            return {};
        }
        failed = failure(reader.error() == QImageReader::UnsupportedFormatError
                             ? PictureFault::Unsupported
                             : PictureFault::Corrupt,
                         QStringLiteral("cannot decode picture: %1").arg(reader.errorString()));
        return {};
    }
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) {
        failed = failure(PictureFault::TooLarge, QStringLiteral("picture too large"));
        return {};
    }
    return image;
}

// ---- BMP with 16 or 32 bits a pixel
// Decoded here rather than by Qt, whose reader refuses the 52- and 56-byte headers (BITMAPV2 and
// V3 INFOHEADER, written by common tools for 5-6-5, 4-4-4-4 and masked 32-bit files) and widens a
// channel of n bits by shifting, so that 5-bit white comes out 248 instead of 255.

struct ChannelMask {
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;  // mask >> shift

    explicit ChannelMask(quint32 m = 0) : mask(m)
    {
        if (!m) return;
        while (!((m >> shift) & 1u)) ++shift;
        max = m >> shift;
    }
    // The channel widened to 0-255, so the largest value the mask holds is 255.
    uint widen(quint32 pixel) const
    {
        if (!max) return 0;
        const quint64 v = (pixel & mask) >> shift;
        return uint((v * 255 + max / 2) / max);
    }
};

bool isBitfieldBmp(const BmpHeaderFacts& f)
{
    const bool header = f.headerSize == 40 || f.headerSize == 52 || f.headerSize == 56 ||
                        f.headerSize == 108 || f.headerSize == 124;
    const bool masks = f.compression == 0 || f.compression == 3 || f.compression == 6;
    return header && masks && (f.bpp == 16 || f.bpp == 32);
}

QImage decodeBitfieldBmp(const QByteArray& d, const BmpHeaderFacts& f, Failure& failed)
{
    auto corrupt = [&](const char* why) {
        failed = failure(PictureFault::Corrupt, QString::fromLatin1(why));
        return QImage();
    };
    quint32 r, g, b, a = 0;
    if (f.compression == 0) {
        if (f.bpp == 16) {
            r = 0x7C00;
            g = 0x03E0;
            b = 0x001F;
        } else {
            r = 0x00FF0000;
            g = 0x0000FF00;
            b = 0x000000FF;
        }
    } else {
        // The masks stand in the header from the 52-byte one on, else right after the header.
        const qint64 at = 14 + 40;
        const bool alpha = f.compression == 6 || f.headerSize >= 56;
        if (d.size() < at + (alpha ? 16 : 12)) return corrupt("BMP colour masks missing");
        r = u32(d, at);
        g = u32(d, at + 4);
        b = u32(d, at + 8);
        if (alpha) a = u32(d, at + 12);
    }
    if (f.bpp == 16) {
        r &= 0xFFFF;
        g &= 0xFFFF;
        b &= 0xFFFF;
        a &= 0xFFFF;
    }
    if (!r && !g && !b) return corrupt("BMP colour masks empty");
    const ChannelMask red(r), green(g), blue(b), alpha(a);
    const int w = int(f.width), h = int(f.height);
    const qint64 stride = ((qint64(w) * f.bpp + 31) / 32) * 4;
    const qint64 rowBytes = qint64(w) * (f.bpp / 8);
    if (f.offBits < 14 + f.headerSize || f.offBits + stride * (h - 1) + rowBytes > d.size())
        return corrupt("BMP pixels run past the end of the file");
    QImage image(w, h, a ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        failed = failure(PictureFault::OutOfMemory,
                         QStringLiteral("out of memory for %1 x %2 picture").arg(w).arg(h));
        return {};
    }
    const auto* bytes = reinterpret_cast<const uchar*>(d.constData());
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const uchar* in = bytes + f.offBits + stride * (f.topDown ? y : h - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            quint32 v;
            if (f.bpp == 16) {
                v = quint32(in[0]) | (quint32(in[1]) << 8);
                in += 2;
            } else {
                v = quint32(in[0]) | (quint32(in[1]) << 8) | (quint32(in[2]) << 16) |
                    (quint32(in[3]) << 24);
                in += 4;
            }
            const uint alphaValue = a ? alpha.widen(v) : 255;
            anyAlpha = anyAlpha || alphaValue != 0;
            out[x] =
                qRgba(int(red.widen(v)), int(green.widen(v)), int(blue.widen(v)), int(alphaValue));
        }
    }
    // Many writers declare an alpha mask and leave it zero everywhere; such a picture is meant
    // opaque, not invisible.
    if (a && !anyAlpha) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return image;
}

QImage decodeBmp(const QByteArray& data, qint64 fileSize, Failure& failed)
{
    Probe p;
    BmpHeaderFacts facts;
    probeBmp(data, fileSize, p, &facts);
    if (p.failed.failed()) {
        failed = p.failed;
        return {};
    }
    if (isBitfieldBmp(facts)) return decodeBitfieldBmp(data, facts, failed);
    return decodeWithQt(data, "bmp", 0, failed);
}

const char* qtFormat(Format f)
{
    switch (f) {
        case Format::Bmp:
            return "bmp";
        case Format::Gif:
            return "gif";
        case Format::Ico:
            return "ico";
        default:
            return "";
    }
}

// Null only when memory ran out.
QImage smoothScaled(const QImage& image, QSize size)
{
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// `size` empty: the picture's own size. `anyPreview`: the embedded preview at whatever size it
// has, decoded no smaller than `size`.
PictureResult load(const QString& path, QSize size, const ScaledLoad& how = {},
                   QImage* kept = nullptr, bool anyPreview = false)
{
    PictureResult r;
    auto fail = [&r](PictureFault fault, const QString& error) {
        r = {};
        r.fault = fault;
        r.error = error;
        return r;
    };
    OpenedFile file(path);
    if (!file.error.isEmpty()) return fail(file.fault, file.error);
    QByteArray data = file.readStart(kSniffBytes);
    if (!file.error.isEmpty()) return fail(file.fault, file.error);
    // HEIF, WebP, TIFF and raw files are decoded in the picture helper (helperformats.h).
    if (const auto outside = detail::helperFormat(data, path))
        return detail::helperPicture(file.file(), *outside, size, how, anyPreview, kept);
    Probe p;
    detail::EmbeddedPreview preview;
    if (sniff(data, path) == Format::Jpeg) {
        // Streamed straight from the file to the decoder, which reads the header itself.
        p.format = Format::Jpeg;
        if (how.embeddedPreview) {
            preview = detail::locateEmbeddedPreview(file.file(), file.size);
            const QSize upright = orientationSwapsSides(preview.orientation)
                                      ? preview.stored.transposed()
                                      : preview.stored;
            if (!preview.found() || (!anyPreview && (upright.width() < size.width() ||
                                                     upright.height() < size.height())))
                return fail(PictureFault::NotFound, QStringLiteral("no embedded preview as large"));
        }
        if (!file.file().seek(preview.offset))
            return fail(PictureFault::Unreadable, QStringLiteral("cannot read file"));
    } else if (how.embeddedPreview) {
        return fail(PictureFault::NotFound, QStringLiteral("no embedded preview"));
    } else {
        data = file.readStart(kMaxFileBytes);
        if (!file.error.isEmpty()) return fail(file.fault, file.error);
        if (sniff(data, path) == Format::Wmf) {
            p.format = Format::Wmf;  // renderMetafile measures and checks it as it goes
        } else {
            p = probe(data, file.size, path);
            if (p.failed.failed()) return fail(p.failed.fault, p.failed.error);
            if (p.needMore)
                return fail(PictureFault::Truncated, QStringLiteral("truncated picture"));
        }
    }

    QImage image;
    QSize own;           // upright own size
    QByteArray profile;  // the colour profile the pixels are still to be converted from
    Failure failed;
    switch (p.format) {
        case Format::Jpeg: {
            // Decode in stored orientation at (at least) the wanted size turned back, then scale
            // exactly and stand it up.
            FileInput input(file.file(), preview.found() ? preview.length : -1);
            // The decoder turns the size asked for by the orientation the file it reads states;
            // a preview that states none is turned by the photo's.
            QSize atLeast = size;
            if (preview.found() && preview.ownOrientation == 1 &&
                orientationSwapsSides(preview.orientation))
                atLeast.transpose();
            detail::JpegImage j =
                detail::decodeJpeg(input, atLeast, kMaxPicturePixels, kMaxPictureSide, how.gate,
                                   how.order, kept ? how.keepSide : 0);
            if (!j.error.isEmpty()) {
                failed = failure(j.fault, j.error);
                break;
            }
            if (preview.found()) {
                // Stored as the photo is, in the photo's colours unless it says otherwise.
                j.orientation = preview.orientation;
                if (j.iccProfile.isEmpty()) j.iccProfile = preview.iccProfile;
                if (anyPreview) size = QSize();
            }
            own = orientationSwapsSides(j.orientation) ? j.stored.transposed() : j.stored;
            profile = j.iccProfile;
            if (kept && how.keepSide > 0 && !size.isEmpty()) {
                // The copy for the cache, stood up before the result is made from it, so that a
                // result made from the stored copy later is resampled exactly the same way.
                const QSize reduced = fitWithin(j.image.size(), how.keepSide);
                const QSize upright =
                    orientationSwapsSides(j.orientation) ? reduced.transposed() : reduced;
                // The picture at its own size; a preview never is, and its copy is kept only
                // when it is as large as a copy of the photo would be.
                const bool whole = reduced == j.stored && !preview.found();
                const bool full = std::max(reduced.width(), reduced.height()) >= how.keepSide;
                if ((upright.width() >= size.width() && upright.height() >= size.height() &&
                     (full || !preview.found())) ||
                    whole) {
                    *kept = applyOrientation(smoothScaled(j.image, reduced), j.orientation);
                    convertToSrgb(*kept, profile);
                    profile.clear();
                    image = smoothScaled(*kept, size);
                    break;
                }
            }
            const QSize storedTarget =
                size.isEmpty() ? QSize()
                               : (orientationSwapsSides(j.orientation) ? size.transposed() : size);
            QImage stored = storedTarget.isEmpty() ? j.image : smoothScaled(j.image, storedTarget);
            image = applyOrientation(stored, j.orientation);
            break;
        }
        case Format::Wmf: {
            const detail::Metafile m =
                detail::renderMetafile(data, size, kMaxPicturePixels, kMaxPictureSide);
            if (!m.error.isEmpty()) {
                failed = failure(m.fault, m.error);
                break;
            }
            own = m.pixels;
            image = m.image;
            r.picture.himetric = m.himetric;
            break;
        }
        case Format::Bmp:
        case Format::Gif:
        case Format::Ico: {
            QImage full = p.format == Format::Bmp
                              ? decodeBmp(data, file.size, failed)
                              : decodeWithQt(data, qtFormat(p.format),
                                             p.format == Format::Ico ? p.icoIndex : 0, failed);
            if (full.isNull()) break;
            if (p.format == Format::Bmp) profile = bmpIccProfile(data);
            own = full.size();
            image = size.isEmpty() ? full : smoothScaled(normalized(full), size);
            break;
        }
        default:
            failed = failure(PictureFault::Unsupported, QStringLiteral("not a supported picture"));
            break;
    }
    if (failed.failed()) return fail(failed.fault, failed.error);
    // Every decoder above reports its own failures: a picture decoded but then lost on the way
    // (scaled, turned upright) is memory that ran out.
    if (image.isNull())
        return fail(PictureFault::OutOfMemory,
                    QStringLiteral("out of memory for the %1 x %2 picture")
                        .arg(own.width())
                        .arg(own.height()));
    // Converted at the size asked for, which is mostly far fewer pixels than were decoded.
    convertToSrgb(image, profile);
    r.picture.image = normalized(image);
    if (r.picture.image.isNull())
        return fail(PictureFault::OutOfMemory, QStringLiteral("out of memory"));
    r.picture.pixels = own;
    if (p.format != Format::Wmf) r.picture.himetric = pixelsToHimetric(own);
    return r;
}

// An icon's own size is the size of the image Qt decodes for the chosen entry: a damaged entry
// header can claim one size while the decoder, which trusts other fields, makes another, and the
// cell's shape must be the shape of what is shown. Icons are small; decoding one costs little.
Failure measureIcon(const QByteArray& whole, Probe& p)
{
    Failure failed;
    const QImage image = decodeWithQt(whole, "ico", p.icoIndex, failed);
    if (image.isNull())
        return failed.failed()
                   ? failed
                   : failure(PictureFault::Corrupt, QStringLiteral("icon cannot be decoded"));
    p.stored = image.size();
    return {};
}

}  // namespace

QString pictureFaultText(PictureFault fault)
{
    switch (fault) {
        case PictureFault::None:
            return {};
        case PictureFault::NotFound:
            return QStringLiteral("見つからない");
        case PictureFault::NotAFile:
            return QStringLiteral("通常のファイルではない");
        case PictureFault::Unreadable:
            return QStringLiteral("読み取れない");
        case PictureFault::Unsupported:
            return QStringLiteral("対応していない形式");
        case PictureFault::Corrupt:
            return QStringLiteral("壊れている");
        case PictureFault::Truncated:
            return QStringLiteral("途中で切れている");
        case PictureFault::TooLarge:
            return QStringLiteral("大きすぎる");
        case PictureFault::TooSlow:
            return QStringLiteral("時間がかかりすぎる");
        case PictureFault::OutOfMemory:
            return QStringLiteral("メモリが足りない");
        case PictureFault::NoPreview:
            return QStringLiteral("埋め込みプレビューがない");
    }
    return QStringLiteral("壊れている");
}

PictureInfo readPictureInfo(const QString& path)
{
    PictureInfo info;
    auto fail = [&info](PictureFault fault, const QString& error) {
        info = {};
        info.fault = fault;
        info.error = error;
        return info;
    };
    try {
        OpenedFile file(path);
        QByteArray data;
        if (file.error.isEmpty()) data = file.readStart(kHeadBytes);
        if (!file.error.isEmpty()) return fail(file.fault, file.error);
        // HEIF, WebP, TIFF and raw files are read in the picture helper (helperformats.h).
        if (const auto outside = detail::helperFormat(data, path))
            return detail::helperPictureInfo(file.file(), *outside);
        Probe p = probe(data, file.size, path);
        const bool needWhole = p.needMore || (p.format == Format::Ico && !p.failed.failed());
        if (needWhole && data.size() < file.size) {
            data = file.readStart(kMaxFileBytes);
            if (!file.error.isEmpty()) return fail(file.fault, file.error);
            p = probe(data, file.size, path);
        }
        if (p.failed.failed()) return fail(p.failed.fault, p.failed.error);
        if (p.needMore) return fail(PictureFault::Truncated, QStringLiteral("truncated picture"));
        if (p.format == Format::Ico) {
            const Failure icon = measureIcon(data, p);
            if (icon.failed()) return fail(icon.fault, icon.error);
        }
        info.pixels = uprightPixels(p);
        info.jpeg = p.format == Format::Jpeg;
        info.photo = info.jpeg;
        info.himetric = himetricOf(p, info.pixels);
    } catch (const std::exception& e) {
        return fail(
            PictureFault::Corrupt,
            QStringLiteral("cannot read picture: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return fail(PictureFault::Corrupt, QStringLiteral("cannot read picture"));
    }
    return info;
}

// A load that never lets an exception out.
static PictureResult guardedLoad(const QString& path, QSize size, const ScaledLoad& how = {},
                                 QImage* kept = nullptr, bool anyPreview = false)
{
    PictureResult r;
    try {
        return load(path, size, how, kept, anyPreview);
    } catch (const std::bad_alloc&) {
        r.fault = PictureFault::OutOfMemory;
        r.error = QStringLiteral("cannot load picture: out of memory");
    } catch (const std::exception& e) {
        r.fault = PictureFault::Corrupt;
        r.error = QStringLiteral("cannot load picture: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        r.fault = PictureFault::Corrupt;
        r.error = QStringLiteral("cannot load picture");
    }
    return r;
}

PictureResult loadPicture(const QString& path)
{
    return guardedLoad(path, QSize());
}

PictureResult loadEmbeddedPreview(const QString& path, QSize atLeast)
{
    ScaledLoad how;
    how.embeddedPreview = true;
    return guardedLoad(path, atLeast, how, nullptr, true);
}

PictureResult loadPictureScaled(const QString& path, QSize size)
{
    return loadPictureScaled(path, size, ScaledLoad()).result;
}

ScaledPicture loadPictureScaled(const QString& path, QSize size, const ScaledLoad& how)
{
    ScaledPicture out;
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxPictureSide ||
        size.height() > kMaxPictureSide) {
        out.result.fault = size.isEmpty() ? PictureFault::Corrupt : PictureFault::TooLarge;
        out.result.error =
            QStringLiteral("invalid size %1 x %2").arg(size.width()).arg(size.height());
        return out;
    }
    out.result = guardedLoad(path, size, how, &out.kept);
    if (!out.result.ok()) out.kept = QImage();
    return out;
}

}  // namespace kumi
