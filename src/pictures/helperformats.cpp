#include "helperformats.h"

#include "colourprofiles.h"
#include "exif.h"
#include "jpegread.h"
#include "picturehelper.h"
#include "platform/reading.h"
#include "platform/units.h"
#include "thumbnails.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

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

quint32 be32(const QByteArray& d, qsizetype at)
{
    return (quint32(uchar(d[at])) << 24) | (quint32(uchar(d[at + 1])) << 16) |
           (quint32(uchar(d[at + 2])) << 8) | quint32(uchar(d[at + 3]));
}

bool startsWith(const QByteArray& d, const char* signature, qsizetype n, qsizetype at = 0)
{
    return d.size() >= at + n && std::memcmp(d.constData() + at, signature, size_t(n)) == 0;
}

// Cameras' raw files that are TIFF files inside, told from a plain TIFF only by their names.
bool rawName(const QString& path)
{
    static const char* const kRaw[] = {"dng", "cr2", "nef", "nrw", "arw", "orf",
                                       "rw2", "pef", "srw", "raf", "cr3"};
    const QString suffix = QFileInfo(path).suffix().toLower();
    return std::any_of(std::begin(kRaw), std::end(kRaw),
                       [&](const char* s) { return suffix == QLatin1String(s); });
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

}  // namespace

std::optional<HelperFormat> helperFormat(const QByteArray& d, const QString& path)
{
    if (startsWith(d, "ftyp", 4, 4)) {
        // The major brand, then the compatible ones, as far as the box and the bytes go.
        const qsizetype end = std::min<qsizetype>(d.size(), be32(d, 0));
        bool heif = false;
        for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
            const QByteArray brand = d.mid(at, 4);
            if (brand == "crx ") return HelperFormat::Raw;  // Canon's CR3
            static const char* const kHeif[] = {"heic", "heix", "heim", "heis", "hevc",
                                                "hevx", "hevm", "hevs", "mif1", "msf1",
                                                "avif", "avis", "mif2"};
            for (const char* b : kHeif) heif = heif || brand == b;
        }
        if (heif) return HelperFormat::Heif;
        return std::nullopt;
    }
    if (startsWith(d, "RIFF", 4) && startsWith(d, "WEBP", 4, 8)) return HelperFormat::Webp;
    if (startsWith(d, "FUJIFILMCCD-RAW", 15) || startsWith(d, "IIRO", 4) ||
        startsWith(d, "IIRS", 4) || startsWith(d, "MMOR", 4) || startsWith(d, "IIU\0", 4))
        return HelperFormat::Raw;
    const bool tiff = startsWith(d, "II*\0", 4) || startsWith(d, "MM\0*", 4) ||
                      startsWith(d, "II+\0", 4) || startsWith(d, "MM\0+", 4);
    if (!tiff) return std::nullopt;
    if (startsWith(d, "CR\x02", 3, 8) || rawName(path)) return HelperFormat::Raw;
    return HelperFormat::Tiff;
}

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

}  // namespace kumi::detail
