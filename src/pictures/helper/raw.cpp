// Cameras' raw files through LibRaw, read only for the preview the camera stored in them (a JPEG
// the program decodes as it decodes any JPEG): the raw data itself is never unpacked nor
// developed. A file without a JPEG preview is refused, saying so.

#include "decoders.h"

#include <libraw/libraw.h>

#include <memory>

namespace kumi::helper {

namespace {

// LibRaw's flip (dcraw's: 3 half a turn, 5 a quarter anticlockwise, 6 a quarter clockwise) as
// the EXIF orientation that stands the picture upright.
int orientationOfFlip(int flip)
{
    switch (flip) {
        case 3:
            return 3;
        case 5:
            return 8;
        case 6:
            return 6;
        default:
            return 1;
    }
}

QString textOf(int error)
{
    return QStringLiteral("LibRaw: %1").arg(QString::fromUtf8(libraw_strerror(error)));
}

}  // namespace

Opened openRaw(FileView file, Bounds)
{
    Opened out;
    const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // Only a file that says it is a raw file, by its content or its name, comes here: one LibRaw
    // cannot make out is a damaged raw file, not a file of another kind.
    int e = raw->open_buffer(const_cast<uchar*>(file.data), size_t(file.size));
    if (e == LIBRAW_UNSUFFICIENT_MEMORY || e == LIBRAW_TOO_BIG) {
        out.facts = failedFacts(PictureFault::TooLarge, textOf(e));
        return out;
    }
    if (e != LIBRAW_SUCCESS) {
        out.facts = failedFacts(PictureFault::Corrupt, textOf(e));
        return out;
    }
    const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
    const INT64 offset = raw->get_internal_data_pointer()->internal_data.toffset;
    if (thumbnail.tlength > 0 && (offset < 0 || offset + INT64(thumbnail.tlength) > file.size)) {
        out.facts = failedFacts(PictureFault::Corrupt,
                                QStringLiteral("the raw file's preview lies past its end"));
        return out;
    }
    e = thumbnail.tlength > 0 ? raw->unpack_thumb() : int(LIBRAW_NO_THUMBNAIL);
    const bool jpeg = e == LIBRAW_SUCCESS && thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG &&
                      thumbnail.thumb && thumbnail.tlength >= 4 &&
                      uchar(thumbnail.thumb[0]) == 0xFF && uchar(thumbnail.thumb[1]) == 0xD8;
    if (!jpeg) {
        out.facts =
            failedFacts(PictureFault::NoPreview,
                        e == LIBRAW_SUCCESS ? QStringLiteral("the raw file's preview is not a JPEG")
                                            : textOf(e));
        return out;
    }
    out.facts.preview = QByteArray(thumbnail.thumb, qsizetype(thumbnail.tlength));
    out.facts.orientation = orientationOfFlip(raw->imgdata.sizes.flip);
    out.facts.stored = QSize(thumbnail.twidth, thumbnail.theight);
    return out;
}

}  // namespace kumi::helper
