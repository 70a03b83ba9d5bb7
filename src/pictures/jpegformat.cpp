#include "formats.h"

#include "colourprofiles.h"
#include "embeddedpreview.h"
#include "jpegread.h"
#include "thumbnails.h"

// JPEG: streamed from the file to libjpeg (jpegread.h), decoded at the smallest DCT scaling that
// still gives the size asked for, or the large preview a camera stored in the photo instead.

namespace kumi::detail {

namespace {

// Streams the file to the JPEG decoder from where it stands, to its end or for `length` bytes.
class FileInput : public JpegInput {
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

}  // namespace

void probeJpeg(const QByteArray& d, bool whole, Probe& p)
{
    const JpegHeader h =
        readJpegHeader(reinterpret_cast<const unsigned char*>(d.constData()), size_t(d.size()));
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

Decoded loadJpeg(const LoadRequest& request)
{
    Decoded d;
    const ScaledLoad& how = request.how;
    QSize size = request.size;
    EmbeddedPreview preview;
    if (how.embeddedPreview) {
        preview = locateEmbeddedPreview(request.file.file(), request.file.size);
        const QSize upright = orientationSwapsSides(preview.orientation)
                                  ? preview.stored.transposed()
                                  : preview.stored;
        if (!preview.found() || (!request.anyPreview && (upright.width() < size.width() ||
                                                         upright.height() < size.height()))) {
            d.failed =
                failure(PictureFault::NotFound, QStringLiteral("no embedded preview as large"));
            return d;
        }
    }
    if (!request.file.file().seek(preview.offset)) {
        d.failed = failure(PictureFault::Unreadable, QStringLiteral("cannot read file"));
        return d;
    }
    // Decode in stored orientation at (at least) the wanted size turned back, then scale exactly
    // and stand it up.
    FileInput input(request.file.file(), preview.found() ? preview.length : -1);
    // The decoder turns the size asked for by the orientation the file it reads states; a
    // preview that states none is turned by the photo's.
    QSize atLeast = size;
    if (preview.found() && preview.ownOrientation == 1 &&
        orientationSwapsSides(preview.orientation))
        atLeast.transpose();
    QImage* kept = request.kept;
    JpegImage j = decodeJpeg(input, atLeast, kMaxPicturePixels, kMaxPictureSide, how.gate,
                             how.order, kept ? how.keepSide : 0);
    if (!j.error.isEmpty()) {
        d.failed = failure(j.fault, j.error);
        return d;
    }
    if (preview.found()) {
        // Stored as the photo is, in the photo's colours unless it says otherwise.
        j.orientation = preview.orientation;
        if (j.iccProfile.isEmpty()) j.iccProfile = preview.iccProfile;
        if (request.anyPreview) size = QSize();
    }
    d.own = orientationSwapsSides(j.orientation) ? j.stored.transposed() : j.stored;
    d.profile = j.iccProfile;
    if (kept && how.keepSide > 0 && !size.isEmpty()) {
        // The copy for the cache, stood up before the result is made from it, so that a result
        // made from the stored copy later is resampled exactly the same way.
        const QSize reduced = fitWithin(j.image.size(), how.keepSide);
        const QSize upright = orientationSwapsSides(j.orientation) ? reduced.transposed() : reduced;
        // The picture at its own size; a preview never is, and its copy is kept only when it is
        // as large as a copy of the photo would be.
        const bool whole = reduced == j.stored && !preview.found();
        const bool full = std::max(reduced.width(), reduced.height()) >= how.keepSide;
        if ((upright.width() >= size.width() && upright.height() >= size.height() &&
             (full || !preview.found())) ||
            whole) {
            *kept = applyOrientation(smoothScaled(j.image, reduced), j.orientation);
            convertToSrgb(*kept, d.profile);
            d.profile.clear();
            d.image = smoothScaled(*kept, size);
            return d;
        }
    }
    d.image = scaledUpright(j.image, size, j.orientation);
    return d;
}

}  // namespace kumi::detail
