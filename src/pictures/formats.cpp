#include "formats.h"

#include "exif.h"
#include "jpegread.h"
#include "wmf.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace kumi::detail {

namespace {

quint32 u16(const QByteArray& d, qint64 at)
{
    return quint32(uchar(d[at])) | (quint32(uchar(d[at + 1])) << 8);
}
quint32 u32(const QByteArray& d, qint64 at)
{
    return u16(d, at) | (u16(d, at + 2) << 16);
}
quint32 be32(const QByteArray& d, qint64 at)
{
    return (quint32(uchar(d[at])) << 24) | (quint32(uchar(d[at + 1])) << 16) |
           (quint32(uchar(d[at + 2])) << 8) | quint32(uchar(d[at + 3]));
}
bool startsWith(const QByteArray& d, const char* sig, qint64 n)
{
    return d.size() >= n && std::memcmp(d.constData(), sig, size_t(n)) == 0;
}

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

QString suffixOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// Camera raw files by their names: the ones whose content is a TIFF structure without a mark of
// their own are told from TIFF pictures by these alone.
bool rawName(const QString& suffix)
{
    for (const char* raw :
         {"dng", "cr2", "cr3", "nef", "nrw", "arw", "orf", "rw2", "raf", "pef", "srw"})
        if (suffix == QLatin1String(raw)) return true;
    return false;
}

// An ISO base media file (HEIF, AVIF, Canon's CR3) by the brands of its leading `ftyp` box:
// the major brand and the compatible ones.
Format isoMediaFormat(const QByteArray& d)
{
    if (d.size() < 16 || std::memcmp(d.constData() + 4, "ftyp", 4) != 0) return Format::Unknown;
    const qint64 boxEnd = std::min<qint64>(be32(d, 0), d.size());
    bool heif = false;
    for (qint64 at = 8; at + 4 <= boxEnd; at += 4) {
        if (at == 12) continue;  // the minor version
        const QByteArrayView brand(d.constData() + at, 4);
        if (brand == "crx ") return Format::Raw;
        for (const char* b : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs",
                              "mif1", "msf1", "mif2", "avif", "avis"})
            heif = heif || brand == b;
    }
    return heif ? Format::Heif : Format::Unknown;
}

// A TIFF structure: a TIFF picture, or a camera's raw file built on one.
Format tiffFormat(const QByteArray& d, const QString& path)
{
    const bool classic = startsWith(d, "II*\0", 4) || startsWith(d, "MM\0*", 4);
    const bool big = startsWith(d, "II+\0", 4) || startsWith(d, "MM\0+", 4);
    if (!classic && !big) return Format::Unknown;
    // Canon's CR2 marks itself after the header; a DNG names its version in the first
    // directory; Nikon's, Sony's, Pentax's and Samsung's raw files carry no mark of their own.
    constexpr quint16 kDngVersion = 0xC612;
    if (classic && (startsWith(d.mid(8), "CR\x02\0", 4) || tiffFirstDirectoryHas(d, kDngVersion)))
        return Format::Raw;
    return rawName(suffixOf(path)) ? Format::Raw : Format::Tiff;
}

}  // namespace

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

Format sniff(const QByteArray& d, const QString& path)
{
    if (startsWith(d, "\xFF\xD8\xFF", 3)) return Format::Jpeg;
    if (startsWith(d, "\x89PNG\r\n\x1A\n", 8)) return Format::Png;
    if (d.size() >= 12 && startsWith(d, "RIFF", 4) &&
        std::memcmp(d.constData() + 8, "WEBP", 4) == 0)
        return Format::Webp;
    if (const Format iso = isoMediaFormat(d); iso != Format::Unknown) return iso;
    if (const Format tiff = tiffFormat(d, path); tiff != Format::Unknown) return tiff;
    // Olympus's and Panasonic's raw files put their own word where TIFF has 42; Fujifilm's
    // begin with their name.
    if (startsWith(d, "IIRO", 4) || startsWith(d, "IIRS", 4) || startsWith(d, "MMOR", 4) ||
        startsWith(d, "IIU\0", 4) || startsWith(d, "FUJIFILMCCD-RAW", 15))
        return Format::Raw;
    // Two letters are a weak signature: a text that happens to begin with them is no bitmap.
    if (startsWith(d, "BM", 2) && !looksLikeText(d)) return Format::Bmp;
    if (startsWith(d, "GIF87a", 6) || startsWith(d, "GIF89a", 6)) return Format::Gif;
    if (d.size() >= 4 && u32(d, 0) == kPlaceableKey) return Format::Wmf;
    if (d.size() >= 44 && u32(d, 0) == 1 && std::memcmp(d.constData() + 40, " EMF", 4) == 0)
        return Format::Emf;
    if (d.size() >= 6 && u16(d, 0) == 0 && (u16(d, 2) == 1 || u16(d, 2) == 2))
        return Format::Ico;  // type 1 icon, type 2 cursor (the same layout)
    if (d.size() >= 18 && (u16(d, 0) == 1 || u16(d, 0) == 2) && u16(d, 2) == 9) {
        // A plain metafile's header: type (memory or disk), header size 9 words, version. Old
        // writers put odd values in the version; only then does the extension decide.
        const quint32 version = u16(d, 4);
        if (version == 0x0100 || version == 0x0300) return Format::Wmf;
        if (suffixOf(path) == QLatin1String("wmf")) return Format::Wmf;
    }
    return Format::Unknown;
}

Format claimedFormat(const QString& path)
{
    const QString suffix = suffixOf(path);
    auto is = [&suffix](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (suffix == QLatin1String(name)) return true;
        return false;
    };
    if (is({"jpg", "jpeg", "jpe", "jfif"})) return Format::Jpeg;
    if (is({"bmp", "dib"})) return Format::Bmp;
    if (is({"gif"})) return Format::Gif;
    if (is({"ico", "cur"})) return Format::Ico;
    if (is({"wmf"})) return Format::Wmf;
    if (is({"emf"})) return Format::Emf;
    if (is({"png"})) return Format::Png;
    if (is({"heic", "heif", "hif", "avif"})) return Format::Heif;
    if (is({"webp"})) return Format::Webp;
    if (is({"tif", "tiff"})) return Format::Tiff;
    if (rawName(suffix)) return Format::Raw;
    return Format::Unknown;
}

Failure unsupported(const QByteArray& d, const QString& path)
{
    if (looksLikeText(d))
        return failure(PictureFault::Unsupported,
                       QStringLiteral("not a supported picture (a text file)"));
    // Named as one of ours but not recognisable as any: a damaged picture, not a foreign one.
    const Format claimed = claimedFormat(path);
    if (claimed != Format::Unknown && claimed != Format::Emf)
        return failure(PictureFault::Corrupt,
                       QStringLiteral("not a valid picture (the signature is damaged)"));
    return failure(PictureFault::Unsupported, QStringLiteral("not a supported picture"));
}

Failure checkSize(qint64 w, qint64 h, qint64 maxPixels, qint64 least, qint64 held)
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

OpenedFile::OpenedFile(const QString& path)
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

QByteArray OpenedFile::readStart(qint64 limit)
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

QImage smoothScaled(const QImage& image, QSize size)
{
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage normalized(QImage image)
{
    if (image.isNull()) return image;
    const QImage::Format f =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != f) image.convertTo(f);
    return image;
}

QImage scaledUpright(QImage image, QSize size, int orientation)
{
    if (image.isNull()) return image;
    if (!size.isEmpty()) {
        if (image.hasAlphaChannel())
            image.convertTo(image.depth() == 64 ? QImage::Format_RGBA64_Premultiplied
                                                : QImage::Format_ARGB32_Premultiplied);
        image = smoothScaled(image, orientationSwapsSides(orientation) ? size.transposed() : size);
    }
    return applyOrientation(image, orientation);
}

}  // namespace kumi::detail
