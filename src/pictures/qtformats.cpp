#include "formats.h"

#include "colourprofiles.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

// BMP, GIF and ICO: their headers read here, their pixels decoded by Qt's own readers (BMP of 16
// and 32 bits here, see below).

namespace kumi::detail {

namespace {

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

// The most pixels a picture decoded by Qt may have: ours, and Qt's global allocation limit
// (counted at 4 bytes a pixel, as Qt's readers mostly produce 32-bit images).
qint64 qtPixelLimit()
{
    const int mb = QImageReader::allocationLimit();
    if (mb <= 0) return kMaxPicturePixels;
    return std::min(kMaxPicturePixels, qint64(mb) * 1024 * 1024 / 4);
}

// LZW codes are at most 12 bits and none stands for more than 4096 pixels: GIF data cannot
// hold more pixels than this many a byte.
constexpr qint64 kGifMostPixelsPerByte = 4096 * 8 / 12;
// Deflate expands at most 1032 times (an icon's PNG entry, 4 bytes a pixel).
constexpr qint64 kDeflateMostExpansion = 1032;

// The facts of a BMP header that the probe and the bitfield decoder share.
struct BmpHeaderFacts {
    qint64 offBits = 0, headerSize = 0, width = 0, height = 0;
    bool topDown = false;
    quint32 bpp = 0, compression = 0;
};

void readBmpHeader(const QByteArray& d, qint64 fileSize, Probe& p, BmpHeaderFacts* facts)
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
    readBmpHeader(data, fileSize, p, &facts);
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

}  // namespace

void probeBmp(const QByteArray& d, qint64 fileSize, Probe& p)
{
    readBmpHeader(d, fileSize, p, nullptr);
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

Decoded loadQtFormat(const LoadRequest& request, const QByteArray& whole, const Probe& p)
{
    Decoded d;
    QImage full = p.format == Format::Bmp
                      ? decodeBmp(whole, request.file.size, d.failed)
                      : decodeWithQt(whole, qtFormat(p.format),
                                     p.format == Format::Ico ? p.icoIndex : 0, d.failed);
    if (full.isNull()) return d;
    if (p.format == Format::Bmp) d.profile = bmpIccProfile(whole);
    d.own = full.size();
    d.image = request.size.isEmpty() ? full : smoothScaled(normalized(full), request.size);
    return d;
}

}  // namespace kumi::detail
