/*
 * Measures and decodes JPEG, BMP, GIF, ICO and plain WMF pictures, identifying the format by
 * content. OpenedFile opens the file and reads from its start; sniff names the format; the probe
 * functions read only headers to get the stored size and check it against the limits before any
 * pixels are decoded. readPictureInfo probes the first 256 KiB and reads the whole file only when
 * a probe reports needMore. load streams JPEGs from the file into the decoder, hands whole
 * metafiles to the renderer and passes other formats to QImageReader, then converts to 32-bit. The
 * public functions turn any exception into an error string in their result.
 */
#include "pictures.h"

#include "jpegread.h"
#include "units.h"
#include "wmf.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <exception>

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

// Emf is recognised only so that probe can give a specific refusal.
enum class Format { Unknown, Jpeg, Bmp, Gif, Ico, Wmf, Emf };

// ---------------------------------------------------------------------------------------------
// Reading the file

class OpenedFile {
public:
    // Checks run in order and stop at the first failure, leaving `error` set; `size` stays 0
    // unless the file opened, and callers must test `error` before reading.
    explicit OpenedFile(const QString& path) : file_(path)
    {
        if (path.isEmpty()) {
            error = QStringLiteral("no file given");
            return;
        }
        const QFileInfo info(path);
        if (!info.exists()) {
            error = QStringLiteral("file not found");
            return;
        }
        if (info.isDir()) {
            error = QStringLiteral("not a file");
            return;
        }
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            error = QStringLiteral("cannot open file: %1").arg(file_.errorString());
            return;
        }
        // With kMaxFileBytes at 2^30, any file over 1 GiB is refused here before a byte is read.
        size = file_.size();
        if (size <= 0)
            error = QStringLiteral("empty file");
        else if (size > kMaxFileBytes)
            error = QStringLiteral("file too large");
    }

    // Reads up to `limit` bytes from the start. A file that shrinks meanwhile is taken as it is.
    QByteArray readStart(qint64 limit)
    {
        QByteArray data;
        if (!file_.seek(0)) {
            error = QStringLiteral("cannot read file");
            return data;
        }
        // Because `size` never exceeds kMaxFileBytes, passing that limit reads the whole file.
        const qint64 want = std::min(size, limit);
        data.resize(want);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = file_.read(data.data() + got, want - got);
            // Zero or negative means end of file or a read error; what was read so far is kept.
            if (n <= 0) break;
            got += n;
        }
        if (got <= 0) {
            error = QStringLiteral("cannot read file");
            return {};
        }
        // Shrinking `size` to what was read keeps the probes' `whole` test (data size equals file
        // size) true for a file cut short meanwhile.
        if (got != want) {
            data.resize(got);
            size = got;
        }
        return data;
    }

    QFile& file() { return file_; }

    qint64 size = 0;
    QString error;

private:
    QFile file_;
};

// Streams the file to the JPEG decoder from the start.
class FileInput : public detail::JpegInput {
public:
    // Holds a reference, so the QFile must outlive this object and be positioned at the start
    // before decoding begins.
    explicit FileInput(QFile& file) : file_(file) {}
    qint64 read(unsigned char* buffer, qint64 max) override
    {
        return file_.read(reinterpret_cast<char*>(buffer), max);
    }

private:
    QFile& file_;
};

// ---------------------------------------------------------------------------------------------
// Byte helpers (all little-endian unless named otherwise)

quint32 u8(const QByteArray& d, qint64 at)
{
    // These helpers do no bounds checks; every caller tests the array size before reading an
    // offset.
    return uchar(d[at]);
}
quint32 u16(const QByteArray& d, qint64 at)
{
    return u8(d, at) | (u8(d, at + 1) << 8);
}
quint32 u32(const QByteArray& d, qint64 at)
{
    // Bytes 01 02 03 04 give 0x04030201.
    return u16(d, at) | (u16(d, at + 2) << 16);
}
qint32 s32(const QByteArray& d, qint64 at)
{
    // Reinterprets the bits, so 0xFFFFFFFF reads as -1.
    return qint32(u32(d, at));
}
quint32 be32(const QByteArray& d, qint64 at)
{
    // Big-endian, as PNG stores its IHDR width and height.
    return (u8(d, at) << 24) | (u8(d, at + 1) << 16) | (u8(d, at + 2) << 8) | u8(d, at + 3);
}
bool startsWith(const QByteArray& d, const char* sig, qint64 n)
{
    // Data shorter than the signature never matches.
    return d.size() >= n && std::memcmp(d.constData(), sig, size_t(n)) == 0;
}

// ---------------------------------------------------------------------------------------------
// What is it? By content; the file name's extension only breaks a tie.

Format sniff(const QByteArray& d, const QString& path)
{
    // Fixed signatures are tested first; the icon test (a zero word then 1 or 2) is weak, so it
    // runs only after those fail.
    if (startsWith(d, "\xFF\xD8\xFF", 3)) return Format::Jpeg;
    if (startsWith(d, "BM", 2)) return Format::Bmp;
    if (startsWith(d, "GIF87a", 6) || startsWith(d, "GIF89a", 6)) return Format::Gif;
    if (d.size() >= 4 && u32(d, 0) == detail::kPlaceableKey) return Format::Wmf;
    // An EMF starts with record type 1 and has its signature 40 bytes in.
    if (d.size() >= 44 && u32(d, 0) == 1 && std::memcmp(d.constData() + 40, " EMF", 4) == 0)
        return Format::Emf;
    if (d.size() >= 6 && u16(d, 0) == 0 && (u16(d, 2) == 1 || u16(d, 2) == 2))
        return Format::Ico;  // type 1 icon, type 2 cursor (the same layout)
    if (d.size() >= 18 && (u16(d, 0) == 1 || u16(d, 0) == 2) && u16(d, 2) == 9) {
        // A plain metafile's header: type (memory or disk), header size 9 words, version. Old
        // writers put odd values in the version; only then does the extension decide.
        const quint32 version = u16(d, 4);
        if (version == 0x0100 || version == 0x0300) return Format::Wmf;
        // The suffix compare ignores case, so "x.WMF" counts too.
        if (QFileInfo(path).suffix().compare(QLatin1String("wmf"), Qt::CaseInsensitive) == 0)
            return Format::Wmf;
    }
    return Format::Unknown;
}

// A standalone PNG gets its own message; PNG images inside icon files are handled by probeIco.
QString unsupportedReason(const QByteArray& d)
{
    if (startsWith(d, "\x89PNG", 4)) return QStringLiteral("PNG pictures are not supported");
    return QStringLiteral("not a supported picture (JPEG, BMP, ICO, GIF or WMF)");
}

// ---------------------------------------------------------------------------------------------
// Size limits

// The most pixels a picture decoded by Qt may have: ours, and Qt's global allocation limit
// (counted at 4 bytes a pixel, as Qt's readers mostly produce 32-bit images).
qint64 qtPixelLimit()
{
    // The Qt limit is in megabytes and zero or less means none; with 256 that gives
    // 256*1024*1024/4 = 67,108,864 pixels, then the smaller of that and kMaxPicturePixels.
    const int mb = QImageReader::allocationLimit();
    if (mb <= 0) return kMaxPicturePixels;
    return std::min(kMaxPicturePixels, qint64(mb) * 1024 * 1024 / 4);
}

// Returns an empty string when the size is acceptable; the product is only formed once both sides
// passed the side check, so it cannot overflow a qint64.
QString checkSize(qint64 w, qint64 h, qint64 maxPixels)
{
    if (w <= 0 || h <= 0) return QStringLiteral("picture has no size");
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > maxPixels)
        return QStringLiteral("picture too large (%1 x %2)").arg(w).arg(h);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Header probes: size (and, for icons, which image), without decoding pixels.

struct Probe {
    Format format = Format::Unknown;
    QSize stored;    // as stored; for JPEG before the EXIF orientation
    QSize himetric;  // metafiles only
    // EXIF orientation 1 is upright; only JPEG changes it.
    int orientation = 1;
    int icoIndex = 0;
    // Set only when the data is partial, never together with `error` from the same probe.
    bool needMore = false;  // the bytes given end inside the header
    QString error;
};

// A header that runs past the data asks for more only when the file was not read whole; otherwise
// it is a truncated JPEG.
void probeJpeg(const QByteArray& d, bool whole, Probe& p)
{
    const detail::JpegHeader h = detail::readJpegHeader(
        reinterpret_cast<const unsigned char*>(d.constData()), size_t(d.size()));
    if (!h.error.isEmpty()) {
        if (h.needMoreData && !whole)
            p.needMore = true;
        else
            p.error = h.needMoreData ? QStringLiteral("truncated JPEG") : h.error;
        return;
    }
    p.stored = h.stored;
    p.orientation = h.orientation;
    // Checked against our own pixel limit, not Qt's, because JPEGs go to our decoder.
    p.error = checkSize(h.stored.width(), h.stored.height(), kMaxPicturePixels);
}

// Uses `fileSize` rather than the data length for the row check, since readPictureInfo may pass
// only the first 256 KiB; this probe never asks for more.
void probeBmp(const QByteArray& d, qint64 fileSize, Probe& p)
{
    if (d.size() < 18) {
        p.error = QStringLiteral("truncated BMP");
        return;
    }
    // Offset 10 holds where the pixel rows start, offset 14 the info header's size.
    const qint64 offBits = u32(d, 10);
    const qint64 headerSize = u32(d, 14);
    qint64 w = 0, h = 0;
    quint32 bpp = 0, compression = 0;
    if (headerSize == 12) {  // OS/2 1.x BITMAPCOREHEADER: 16-bit unsigned sides
        if (d.size() < 26) {
            p.error = QStringLiteral("truncated BMP");
            return;
        }
        w = u16(d, 18);
        h = u16(d, 20);
        bpp = u16(d, 24);
    } else if (headerSize >= 16 && headerSize <= 124) {  // OS/2 2.x, Windows 3 to 5
        // Depth sits at 28, so 30 bytes are needed; headers of 20 bytes or more also carry
        // compression at 30, needing 34.
        if (d.size() < 30 || (headerSize >= 20 && d.size() < 34)) {
            p.error = QStringLiteral("truncated BMP");
            return;
        }
        w = s32(d, 18);
        h = s32(d, 22);  // negative: stored top-down
        bpp = u16(d, 28);
        compression = headerSize >= 20 ? u32(d, 30) : 0;
    } else {
        p.error = QStringLiteral("unsupported BMP header");
        return;
    }
    // Only the magnitude matters for the size; a negative height just means rows run top-down.
    h = h < 0 ? -h : h;
    p.error = checkSize(w, h, qtPixelLimit());
    if (!p.error.isEmpty()) return;
    p.stored = QSize(int(w), int(h));
    // Uncompressed rows: a file too short to hold them all is cut short (Qt would fill the rest).
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const bool knownDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    // Offsets that point back into the headers are not checked.
    if (uncompressed && knownDepth && offBits >= 14 + headerSize) {
        const qint64 stride = ((w * bpp + 31) / 32) * 4;
        // The last row needs only its pixel bytes, not padding: w=10, bpp=24, h=5, offBits=54
        // gives stride ((240+31)/32)*4 = 32 and needed 54 + 32*4 + 30 = 212.
        const qint64 needed = offBits + stride * (h - 1) + (w * bpp + 7) / 8;
        if (fileSize < needed) p.error = QStringLiteral("truncated BMP");
    }
}

void probeGif(const QByteArray& d, bool whole, Probe& p)
{
    // Running out of data is truncation for a whole file, otherwise a request for more.
    auto ranOut = [&] {
        if (whole)
            p.error = QStringLiteral("truncated GIF");
        else
            p.needMore = true;
    };
    if (d.size() < 13) return ranOut();
    // Logical screen width and height sit at 6 and 8, packed flags at 10.
    const qint64 sw = u16(d, 6), sh = u16(d, 8);
    const quint32 flags = u8(d, 10);
    p.error = checkSize(sw, sh, qtPixelLimit());
    if (!p.error.isEmpty()) return;
    p.stored = QSize(int(sw), int(sh));
    // A global colour table holds 3 * 2^(N+1) bytes: flags 0x87 give N = 7, 768 bytes, so the walk
    // starts at 781.
    qint64 pos = 13 + ((flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0);
    // Walk to the first image: the frame Qt shows first, and the one a bomb would lie about.
    for (;;) {
        if (pos >= d.size()) return ranOut();
        const quint32 block = u8(d, pos);
        if (block == 0x21) {  // extension: label, then data sub-blocks up to an empty one
            // Skips the introducer and the label byte.
            pos += 2;
            for (;;) {
                if (pos >= d.size()) return ranOut();
                const quint32 n = u8(d, pos);
                // Each sub-block is a length byte plus that many bytes; a zero length ends the
                // extension.
                pos += 1 + n;
                if (n == 0) break;
            }
        } else if (block == 0x2C) {  // image descriptor
            // The image descriptor is 10 bytes, with frame width at +5 and height at +7.
            if (pos + 10 > d.size()) return ranOut();
            const qint64 fw = u16(d, pos + 5), fh = u16(d, pos + 7);
            const QString frame = checkSize(fw, fh, qtPixelLimit());
            if (!frame.isEmpty()) p.error = QStringLiteral("GIF frame: %1").arg(frame);
            // Only the first frame is checked; the rest of the file is not walked.
            return;
        } else if (block == 0x3B) {
            p.error = QStringLiteral("GIF has no picture");
            return;
        } else {
            p.error = QStringLiteral("corrupt GIF");
            return;
        }
    }
}

// sniff already ensured at least 6 bytes, so the count at offset 4 is readable.
void probeIco(const QByteArray& d, qint64 fileSize, bool whole, Probe& p)
{
    auto ranOut = [&] {
        if (whole)
            p.error = QStringLiteral("truncated icon file");
        else
            p.needMore = true;
    };
    const qint64 count = u16(d, 4);
    if (count == 0) {
        p.error = QStringLiteral("icon file has no pictures");
        return;
    }
    // The directory is 6 bytes plus 16 per entry: three entries need 54 bytes.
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
        // Skipped entries are those pointing into the directory or too near the file's end to hold
        // a header.
        if (offset < 6 + 16 * count || offset + 16 > fileSize || bytes < 16)
            continue;  // broken entry: its data is not in the file
        // 26 bytes from the offset cover the PNG IHDR sides (16 to 23) and the BMP info header up
        // to its depth; in a whole file such an entry is simply skipped.
        if (offset + 26 > d.size()) {
            if (!whole) return ranOut();
            continue;
        }
        qint64 w, h, depth;
        if (std::memcmp(d.constData() + offset, "\x89PNG\r\n\x1A\n", 8) == 0) {
            w = be32(d, offset + 16);
            h = be32(d, offset + 20);
            depth = 32;
        } else {
            w = s32(d, offset + 4);
            h = s32(d, offset + 8) / 2;  // colour and mask stacked
            depth = u16(d, offset + 14);
        }
        // A non-positive side skips the entry rather than failing the file.
        if (w <= 0 || h <= 0) continue;
        const QString size = checkSize(w, h, qtPixelLimit());
        if (!size.isEmpty()) {
            p.error = QStringLiteral("icon: %1").arg(size);
            return;
        }
        // 32x32 at 8 bits loses to 32x32 at 32 bits, and both lose to 48x48 at 4 bits.
        if (w * h > bestArea || (w * h == bestArea && depth > bestDepth)) {
            bestArea = w * h;
            bestDepth = depth;
            best = i;
            p.stored = QSize(int(w), int(h));
        }
    }
    if (best < 0) {
        p.error = QStringLiteral("icon file has no readable picture");
        return;
    }
    // Passed to QImageReader::jumpToImage by load.
    p.icoIndex = best;
}

Probe probe(const QByteArray& d, qint64 fileSize, const QString& path)
{
    Probe p;
    // A probe may ask for more only when this is false.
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
            probeGif(d, whole, p);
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
                p.error = m.error;
                p.stored = m.pixels;
                p.himetric = m.himetric;
            }
            break;
        case Format::Emf:
            p.error = QStringLiteral("enhanced metafiles (EMF) are not supported");
            break;
        case Format::Unknown:
            // Under 4 bytes of a partial read cannot be judged yet.
            if (d.size() < 4 && !whole)
                p.needMore = true;
            else
                p.error = unsupportedReason(d);
            break;
    }
    return p;
}

// The upright size of a probed picture, and its size in HIMETRIC.
QSize uprightPixels(const Probe& p)
{
    // A 4000x3000 stored JPEG whose orientation swaps sides stands 3000x4000.
    return orientationSwapsSides(p.orientation) ? p.stored.transposed() : p.stored;
}

QSize himetricOf(const Probe& p, QSize pixels)
{
    // Metafiles carry their own HIMETRIC size; other formats are converted from upright pixels.
    return p.format == Format::Wmf ? p.himetric : pixelsToHimetric(pixels);
}

// ---------------------------------------------------------------------------------------------
// Decoding

QImage normalized(QImage image)
{
    if (image.isNull()) return image;
    const QImage::Format f =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Only converts when needed, leaving images already in the target format untouched.
    if (image.format() != f) image.convertTo(f);
    return image;
}

QImage decodeWithQt(const QByteArray& data, const char* format, int index, QString& error)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read picture");
        return {};
    }
    QImageReader reader(&buffer, format);
    // Autodetect is off so Qt decodes as the format sniff chose.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);  // no EXIF in these formats
    if (index > 0 && !reader.jumpToImage(index)) {
        error = QStringLiteral("cannot reach picture %1 in the file").arg(index);
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        error = QStringLiteral("cannot decode picture: %1").arg(reader.errorString());
        return {};
    }
    // Sides are checked again after decoding, as the decoder may produce a size other than the
    // header's.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) {
        error = QStringLiteral("picture too large");
        return {};
    }
    return image;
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
            // Only BMP, GIF and ICO reach this in load.
            return "";
    }
}

QImage smoothScaled(const QImage& image, QSize size)
{
    // Equal sizes return the image as is, skipping a rescale.
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// `size` empty: the picture's own size.
PictureResult load(const QString& path, QSize size)
{
    PictureResult r;
    OpenedFile file(path);
    if (!file.error.isEmpty()) {
        r.error = file.error;
        return r;
    }
    // Only 64 bytes are read first, so a JPEG never has to be held in memory whole.
    QByteArray data = file.readStart(kSniffBytes);
    if (!file.error.isEmpty()) {
        r.error = file.error;
        return r;
    }
    Probe p;
    if (sniff(data, path) == Format::Jpeg) {
        // Streamed straight from the file to the decoder, which reads the header itself.
        p.format = Format::Jpeg;
        // readStart left the position after the sniffed bytes; the decoder must start at byte 0.
        if (!file.file().seek(0)) {
            r.error = QStringLiteral("cannot read file");
            return r;
        }
    } else {
        data = file.readStart(kMaxFileBytes);
        if (!file.error.isEmpty()) {
            r.error = file.error;
            return r;
        }
        // Metafiles skip probe, whose full record scan renderMetafile repeats anyway.
        if (sniff(data, path) == Format::Wmf) {
            p.format = Format::Wmf;  // renderMetafile measures and checks it as it goes
        } else {
            p = probe(data, file.size, path);
            // A probe error or leftover needMore becomes the load's error.
            if (!p.error.isEmpty() || p.needMore) {
                r.error = p.error.isEmpty() ? QStringLiteral("truncated picture") : p.error;
                return r;
            }
        }
    }

    QImage image;
    QSize own;  // upright own size
    QString error;
    switch (p.format) {
        case Format::Jpeg: {
            // Decode in stored orientation at (at least) the wanted size turned back, then scale
            // exactly and stand it up.
            FileInput input(file.file());
            detail::JpegImage j =
                detail::decodeJpeg(input, size, kMaxPicturePixels, kMaxPictureSide);
            if (!j.error.isEmpty()) {
                error = j.error;
                break;
            }
            own = orientationSwapsSides(j.orientation) ? j.stored.transposed() : j.stored;
            // For a wanted 300x400 with a side-swapping orientation, the stored image is scaled to
            // 400x300 and then turned upright to 300x400.
            const QSize storedTarget =
                size.isEmpty() ? QSize()
                               : (orientationSwapsSides(j.orientation) ? size.transposed() : size);
            QImage stored = storedTarget.isEmpty() ? j.image : smoothScaled(j.image, storedTarget);
            image = applyOrientation(stored, j.orientation);
            break;
        }
        case Format::Wmf: {
            // The renderer measures, checks and draws in one pass at the wanted size.
            const detail::Metafile m =
                detail::renderMetafile(data, size, kMaxPicturePixels, kMaxPictureSide);
            if (!m.error.isEmpty()) {
                error = m.error;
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
            QImage full = decodeWithQt(data, qtFormat(p.format),
                                       p.format == Format::Ico ? p.icoIndex : 0, error);
            if (full.isNull()) break;
            // The own size comes from the decoded image, not from the probe.
            own = full.size();
            // Converting before scaling lets the smooth scaler work on a 32-bit image.
            image = size.isEmpty() ? full : smoothScaled(normalized(full), size);
            break;
        }
        default:
            error = QStringLiteral("not a supported picture");
            break;
    }
    if (!error.isEmpty() || image.isNull()) {
        r.error = error.isEmpty() ? QStringLiteral("picture could not be decoded") : error;
        return r;
    }
    r.picture.image = normalized(image);
    // A null after conversion is taken as allocation failure; the picture is cleared so no partial
    // result leaks out.
    if (r.picture.image.isNull()) {
        r.error = QStringLiteral("out of memory");
        r.picture = {};
        return r;
    }
    r.picture.pixels = own;
    // Metafiles already set their HIMETRIC size from the renderer.
    if (p.format != Format::Wmf) r.picture.himetric = pixelsToHimetric(own);
    return r;
}

}  // namespace

PictureInfo readPictureInfo(const QString& path)
{
    PictureInfo info;
    try {
        OpenedFile file(path);
        QByteArray data;
        // Reads only when opening succeeded; the next check reports either failure.
        if (file.error.isEmpty()) data = file.readStart(kHeadBytes);
        if (!file.error.isEmpty()) {
            info.error = file.error;
            return info;
        }
        Probe p = probe(data, file.size, path);
        // The second probe sees the whole file, so it cannot ask for more again unless the file
        // changed.
        if (p.needMore) {
            data = file.readStart(kMaxFileBytes);
            if (!file.error.isEmpty()) {
                info.error = file.error;
                return info;
            }
            p = probe(data, file.size, path);
        }
        if (p.needMore && p.error.isEmpty()) p.error = QStringLiteral("truncated picture");
        if (!p.error.isEmpty()) {
            info.error = p.error;
            return info;
        }
        info.pixels = uprightPixels(p);
        info.himetric = himetricOf(p, info.pixels);
    } catch (const std::exception& e) {
        // Resets anything already filled in so only the error remains.
        info = {};
        info.error =
            QStringLiteral("cannot read picture: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        info = {};
        info.error = QStringLiteral("cannot read picture");
    }
    return info;
}

// A load that never lets an exception out.
static PictureResult guardedLoad(const QString& path, QSize size)
{
    PictureResult r;
    try {
        // load's own errors come back inside its result; this only catches exceptions it lets out.
        return load(path, size);
    } catch (const std::exception& e) {
        r.error = QStringLiteral("cannot load picture: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        r.error = QStringLiteral("cannot load picture");
    }
    return r;
}

PictureResult loadPicture(const QString& path)
{
    // An empty size means the picture's own size.
    return guardedLoad(path, QSize());
}

PictureResult loadPictureScaled(const QString& path, QSize size)
{
    // Bad sizes are refused before the file is even opened.
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxPictureSide ||
        size.height() > kMaxPictureSide) {
        PictureResult r;
        r.error = QStringLiteral("invalid size %1 x %2").arg(size.width()).arg(size.height());
        return r;
    }
    return guardedLoad(path, size);
}

}  // namespace kumi
