#include "colourprofiles.h"
#include "exif.h"
#include "formats.h"
#include "jpegread.h"
#include "picturehelper.h"
#include "platform/reading.h"
#include "platform/units.h"
#include "thumbnails.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// HEIF and AVIF, WebP, TIFF and camera raw files: recognised by their content (formats.cpp) and
// decoded in the helper program (picturehelper.h), bounded as metafiles are, and handed back
// upright, in sRGB, at the size asked for. A raw file is shown by the preview its camera stored in
// it (never developed), which the program decodes as it decodes a JPEG. Each format's two
// functions hand the opened file to inHelperProbe() and inHelperLoad(), the one place that talks
// to the helper.

namespace kumi::detail {

namespace {

using std::chrono::milliseconds;

// Reading a header costs next to nothing; decoding is given a time that grows with the pixels
// decoded (HEVC takes some 50 to 100 ms of a core a megapixel, more on a busy machine), so that
// only a file that makes its decoder work far beyond its size is given up.
constexpr milliseconds kOpenTime{1500};
milliseconds decodeTime(QSize stored)
{
    const qint64 megapixels = qint64(stored.width()) * stored.height() / 1000000;
    return kOpenTime + milliseconds(100 * megapixels);
}

PictureResult failedResult(PictureFault fault, const QString& error)
{
    PictureResult r;
    r.fault = fault;
    r.error = error;
    return r;
}

PictureResult noHelper()
{
    return failedResult(PictureFault::Unsupported,
                        QStringLiteral("the picture helper that decodes this format is missing"));
}

// Turns an upright size into the size as stored.
QSize asStored(QSize upright, int orientation)
{
    return orientationSwapsSides(orientation) ? upright.transposed() : upright;
}

// The orientation a picture is stored in: HEIF's is applied by libheif (its rotation and mirror
// boxes), so its EXIF block, which says the same, is not applied again.
int orientationOf(HelperFormat format, const HelperInfo& info)
{
    if (format == HelperFormat::Webp) return readExif(info.exif).orientation;
    return format == HelperFormat::Tiff ? info.orientation : 1;
}

// A thumbnail stands for the photo only when it has the photo's shape (within a hundredth).
bool sameShape(QSize a, QSize b)
{
    const double skew = std::abs(double(a.width()) * b.height() - double(a.height()) * b.width());
    return !a.isEmpty() && !b.isEmpty() && skew <= 0.01 * double(a.width()) * b.height();
}

class MemoryInput : public JpegInput {
public:
    explicit MemoryInput(const QByteArray& data) : data_(data) {}
    qint64 read(unsigned char* buffer, qint64 max) override
    {
        const qint64 n = std::min(max, qint64(data_.size()) - at_);
        std::memcpy(buffer, data_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }

private:
    const QByteArray& data_;
    qint64 at_ = 0;
};

// A raw file's preview: a JPEG, stored as the raw picture is unless its own EXIF says otherwise.
int previewOrientation(const JpegHeader& header, const HelperInfo& info)
{
    return header.orientation != 1 ? header.orientation : info.orientation;
}

// The upright copy of `own` pixels for the thumbnail cache (kept within `keepSide`): empty when
// none is asked for, or when it would be smaller than the picture asked for (`size`) or than
// what is decoded (`decoded`, upright).
QSize cacheCopy(QSize own, QSize size, QSize decoded, int keepSide, const QImage* kept)
{
    if (!kept || keepSide <= 0 || size.isEmpty()) return {};
    const QSize copy = fitWithin(own, keepSide);
    const bool asLarge = copy.width() >= size.width() && copy.height() >= size.height();
    const bool decodable = decoded.width() >= copy.width() && decoded.height() >= copy.height();
    return asLarge && decodable ? copy : QSize();
}

// `image` (the copy for the cache, when `copy`) handed back as `kept`, the picture at `size` made
// from it, so that one made later from the cached copy is resampled the same way.
QImage fromCopy(QImage image, QSize copy, QSize size, QImage* kept)
{
    if (copy.isEmpty() || image.size() != copy) return image;
    *kept = image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PictureResult rawPreview(const HelperInfo& info, QSize size, bool anyPreview, int keepSide,
                         QImage* kept)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(info.preview.constData());
    const JpegHeader header = readJpegHeader(bytes, size_t(info.preview.size()));
    if (!header.error.isEmpty())
        return failedResult(
            PictureFault::NoPreview,
            QStringLiteral("the raw file's preview is damaged: %1").arg(header.error));
    const int orientation = previewOrientation(header, info);
    const QSize upright = asStored(header.stored, orientation);
    const QSize copy = cacheCopy(upright, size, upright, keepSide, kept);
    const QSize asked = size;
    if (!copy.isEmpty()) size = copy;
    // The decoder turns the size asked for by the orientation the preview itself states.
    QSize atLeast = size;
    if (header.orientation == 1 && orientationSwapsSides(orientation)) atLeast.transpose();
    MemoryInput input(info.preview);
    JpegImage j = decodeJpeg(input, atLeast, kMaxPicturePixels, kMaxPictureSide);
    if (!j.error.isEmpty()) return failedResult(j.fault, j.error);
    if (anyPreview) size = QSize();
    QImage image = size.isEmpty() || j.image.size() == asStored(size, orientation)
                       ? j.image
                       : j.image.scaled(asStored(size, orientation), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
    image = applyOrientation(image, orientation);
    convertToSrgb(image, j.iccProfile);
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    image = fromCopy(std::move(image), copy, asked, kept);
    if (image.isNull())
        return failedResult(PictureFault::OutOfMemory, QStringLiteral("out of memory"));
    PictureResult r;
    r.picture.image = std::move(image);
    r.picture.pixels = orientationSwapsSides(orientation) ? j.stored.transposed() : j.stored;
    r.picture.himetric = pixelsToHimetric(r.picture.pixels);
    return r;
}

// The picture's upright size, from its header as the helper reads it.
PictureInfo helperPictureInfo(RegularFile& file, HelperFormat format)
{
    PictureInfo out;
    const HelperSession session(file, format, kMaxPicturePixels, kMaxPictureSide, kOpenTime);
    const HelperInfo& info = session.info();
    if (!session.available() || !info.error.isEmpty()) {
        const PictureResult r =
            session.available() ? failedResult(info.fault, info.error) : noHelper();
        out.fault = r.fault;
        out.error = r.error;
        return out;
    }
    if (format == HelperFormat::Raw) {
        const JpegHeader header =
            readJpegHeader(reinterpret_cast<const unsigned char*>(info.preview.constData()),
                           size_t(info.preview.size()));
        if (!header.error.isEmpty()) {
            out.fault = PictureFault::NoPreview;
            out.error = QStringLiteral("the raw file's preview is damaged: %1").arg(header.error);
            return out;
        }
        out.pixels = asStored(header.stored, previewOrientation(header, info));
    } else {
        out.pixels = asStored(info.stored, orientationOf(format, info));
    }
    out.himetric = pixelsToHimetric(out.pixels);
    out.photo = true;
    return out;
}

// The picture at `size` (empty: its own size). `how.embeddedPreview`: the thumbnail a HEIF file
// carries (or a raw file's preview), when it is at least `size`, or at whatever size it has
// (`anyPreview`); NotFound when there is none. `how.keepSide` and `kept`: the copy for the
// thumbnail cache, as loadPictureScaled hands it back.
PictureResult helperPicture(RegularFile& file, HelperFormat format, QSize size,
                            const ScaledLoad& how, bool anyPreview, QImage* kept)
{
    const bool preview = how.embeddedPreview;
    HelperSession session(file, format, kMaxPicturePixels, kMaxPictureSide, kOpenTime);
    if (!session.available()) return noHelper();
    const HelperInfo& info = session.info();
    if (!info.error.isEmpty()) return failedResult(info.fault, info.error);
    if (format == HelperFormat::Raw)
        return rawPreview(info, size, anyPreview, preview ? 0 : how.keepSide, kept);

    const int orientation = orientationOf(format, info);
    QSize own = asStored(info.stored, orientation);  // upright
    bool thumbnail = false;
    if (preview) {
        // Only a thumbnail of the photo's shape stands for it, as a JPEG's preview does.
        const QSize t = info.thumbnail;
        if (!sameShape(t, info.stored) ||
            (!anyPreview && (t.width() < size.width() || t.height() < size.height())))
            return failedResult(PictureFault::NotFound,
                                QStringLiteral("no embedded thumbnail as large"));
        thumbnail = true;
        own = asStored(t, orientation);
        if (anyPreview) size = QSize();
    } else if (!size.isEmpty() && sameShape(info.thumbnail, info.stored) &&
               info.thumbnail.width() >= asStored(size, orientation).width() &&
               info.thumbnail.height() >= asStored(size, orientation).height()) {
        // A cell no larger than the thumbnail a phone stored is drawn from it.
        thumbnail = true;
    }
    const QSize decoded = thumbnail ? info.thumbnail : info.stored;
    const QSize copy =
        preview ? QSize()
                : cacheCopy(own, size, asStored(decoded, orientation), how.keepSide, kept);
    const QSize asked = size;
    if (!copy.isEmpty()) size = copy;
    const QSize target = size.isEmpty() || asStored(size, orientation) == decoded
                             ? QSize()
                             : asStored(size, orientation);
    HelperPixels pixels = session.decode(thumbnail, target, orientation, decodeTime(decoded));
    if (!pixels.error.isEmpty()) return failedResult(pixels.fault, pixels.error);
    PictureResult r;
    r.picture.image = fromCopy(std::move(pixels.image), copy, asked, kept);
    r.picture.pixels = own;
    r.picture.himetric = pixelsToHimetric(own);
    return r;
}

// The picture's upright size as the helper reads it from the header: `p.stored` with
// `p.orientation` 1 (the helper's size is already upright), or `p.failed`.
void inHelperProbe(HelperFormat format, OpenedFile& file, Probe& p)
{
    const PictureInfo info = helperPictureInfo(file.file(), format);
    if (!info.ok())
        p.failed = failure(info.fault, info.error);
    else
        p.stored = info.pixels;
}

// The picture decoded by the helper: `image` upright at `request.size` (its own size when
// empty) and already in sRGB (no `profile`), `own` its upright size; or `failed`.
Decoded inHelperLoad(HelperFormat format, const LoadRequest& request)
{
    PictureResult r = helperPicture(request.file.file(), format, request.size, request.how,
                                    request.anyPreview, request.kept);
    Decoded d;
    if (!r.ok()) {
        d.failed = failure(r.fault, r.error);
        return d;
    }
    d.image = std::move(r.picture.image);
    d.own = r.picture.pixels;
    d.himetric = r.picture.himetric;
    return d;
}

}  // namespace

bool carriesPreview(Format format)
{
    return format == Format::Jpeg || format == Format::Heif || format == Format::Raw;
}

void probeHeif(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperFormat::Heif, file, p);
}

Decoded loadHeif(const LoadRequest& request)
{
    return inHelperLoad(HelperFormat::Heif, request);
}

void probeWebp(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperFormat::Webp, file, p);
}

Decoded loadWebp(const LoadRequest& request)
{
    return inHelperLoad(HelperFormat::Webp, request);
}

void probeTiff(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperFormat::Tiff, file, p);
}

Decoded loadTiff(const LoadRequest& request)
{
    return inHelperLoad(HelperFormat::Tiff, request);
}

void probeRaw(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperFormat::Raw, file, p);
}

Decoded loadRaw(const LoadRequest& request)
{
    return inHelperLoad(HelperFormat::Raw, request);
}

}  // namespace kumi::detail
