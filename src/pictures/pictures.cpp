#include "pictures.h"

#include "colourprofiles.h"
#include "formats.h"
#include "jpegread.h"
#include "platform/units.h"

#include <algorithm>
#include <exception>
#include <new>

// The front door: a file opened once through the program's one reader, its format told by its
// content (formats.h), the format's reader called, and what every format shares done here: the
// colour conversion to sRGB and the pixel format handed out.

namespace kumi {

namespace {

using namespace detail;

// readPictureInfo reads this much first; headers nearly always fit.
constexpr qint64 kHeadBytes = 256 * 1024;

// Enough to tell the format from (a DNG names its version in a first directory of a few dozen
// entries).
constexpr qint64 kSniffBytes = 4096;

// The header facts of a file from its first bytes, by the format they show.
Probe probe(const QByteArray& d, OpenedFile& file, const QString& path)
{
    const qint64 fileSize = file.size;
    Probe p;
    const bool whole = d.size() == fileSize;
    p.format = sniff(d, path);
    switch (p.format) {
        case Format::Jpeg:
            probeJpeg(d, whole, p);
            break;
        case Format::Png:
            probePng(d, whole, p);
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
            probeMetafile(d, whole, p);
            break;
        case Format::Emf:
            p.failed = failure(PictureFault::Unsupported,
                               QStringLiteral("enhanced metafiles (EMF) are not supported"));
            break;
        case Format::Heif:
            probeHeif(file, p);
            break;
        case Format::Webp:
            probeWebp(file, p);
            break;
        case Format::Tiff:
            probeTiff(file, p);
            break;
        case Format::Raw:
            probeRaw(file, p);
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

// Formats decoded from the whole file in memory (BMP, GIF, ICO, metafiles), told again from all
// of it: a text is told from a bitmap by more than its first bytes.
Decoded loadWhole(const LoadRequest& request)
{
    Decoded d;
    const QByteArray data = request.file.readStart(kMaxFileBytes);
    if (!request.file.error.isEmpty()) {
        d.failed = failure(request.file.fault, request.file.error);
        return d;
    }
    if (sniff(data, request.path) == Format::Wmf) return loadMetafile(request, data);
    const Probe p = probe(data, request.file, request.path);
    if (p.failed.failed()) {
        d.failed = p.failed;
    } else if (p.needMore) {
        d.failed = failure(PictureFault::Truncated, QStringLiteral("truncated picture"));
    } else if (p.format == Format::Bmp || p.format == Format::Gif || p.format == Format::Ico) {
        return loadQtFormat(request, data, p);
    } else {
        d.failed = failure(PictureFault::Unsupported, QStringLiteral("not a supported picture"));
    }
    return d;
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
    const QByteArray head = file.readStart(kSniffBytes);
    if (!file.error.isEmpty()) return fail(file.fault, file.error);
    const Format format = sniff(head, path);
    if (how.embeddedPreview && !carriesPreview(format))
        return fail(PictureFault::NotFound, QStringLiteral("no embedded preview"));

    const LoadRequest request{file, path, size, how, kept, anyPreview};
    Decoded d;
    switch (format) {
        case Format::Jpeg:
            d = loadJpeg(request);
            break;
        case Format::Png:
            d = loadPng(request);
            break;
        case Format::Heif:
            d = loadHeif(request);
            break;
        case Format::Webp:
            d = loadWebp(request);
            break;
        case Format::Tiff:
            d = loadTiff(request);
            break;
        case Format::Raw:
            d = loadRaw(request);
            break;
        default:
            d = loadWhole(request);
            break;
    }
    if (d.failed.failed()) return fail(d.failed.fault, d.failed.error);
    // Every reader reports its own failures: a picture decoded but then lost on the way (scaled,
    // turned upright) is memory that ran out.
    if (d.image.isNull())
        return fail(PictureFault::OutOfMemory,
                    QStringLiteral("out of memory for the %1 x %2 picture")
                        .arg(d.own.width())
                        .arg(d.own.height()));
    // Converted at the size asked for, which is mostly far fewer pixels than were decoded.
    convertToSrgb(d.image, d.profile);
    r.picture.image = normalized(d.image);
    if (r.picture.image.isNull())
        return fail(PictureFault::OutOfMemory, QStringLiteral("out of memory"));
    r.picture.pixels = d.own;
    r.picture.himetric = d.himetric.isEmpty() ? pixelsToHimetric(d.own) : d.himetric;
    return r;
}

}  // namespace

QStringList pictureFileSuffixes()
{
    return {QStringLiteral(".jpg"),  QStringLiteral(".bmp"),  QStringLiteral(".ico"),
            QStringLiteral(".gif"),  QStringLiteral(".wmf"),  QStringLiteral(".jpeg"),
            QStringLiteral(".jpe"),  QStringLiteral(".jfif"), QStringLiteral(".png"),
            QStringLiteral(".heic"), QStringLiteral(".heif"), QStringLiteral(".hif"),
            QStringLiteral(".avif"), QStringLiteral(".webp"), QStringLiteral(".tif"),
            QStringLiteral(".tiff"), QStringLiteral(".dng"),  QStringLiteral(".cr2"),
            QStringLiteral(".cr3"),  QStringLiteral(".nef"),  QStringLiteral(".nrw"),
            QStringLiteral(".arw"),  QStringLiteral(".orf"),  QStringLiteral(".rw2"),
            QStringLiteral(".raf"),  QStringLiteral(".pef"),  QStringLiteral(".srw")};
}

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
        Probe p = probe(data, file, path);
        const bool needWhole = p.needMore || (p.format == Format::Ico && !p.failed.failed());
        if (needWhole && data.size() < file.size) {
            data = file.readStart(kMaxFileBytes);
            if (!file.error.isEmpty()) return fail(file.fault, file.error);
            p = probe(data, file, path);
        }
        if (p.failed.failed()) return fail(p.failed.fault, p.failed.error);
        if (p.needMore) return fail(PictureFault::Truncated, QStringLiteral("truncated picture"));
        if (p.format == Format::Ico) {
            const Failure icon = measureIcon(data, p);
            if (icon.failed()) return fail(icon.fault, icon.error);
        }
        info.pixels = uprightPixels(p);
        info.jpeg = p.format == Format::Jpeg;
        info.photo = p.format == Format::Jpeg || p.format == Format::Heif ||
                     p.format == Format::Webp || p.format == Format::Tiff ||
                     p.format == Format::Raw;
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
