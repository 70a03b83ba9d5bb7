// HEIF pictures (HEIC from phones, AVIF) through libheif, with the HEVC and AV1 decoders it is
// built with. libheif turns the picture by its rotation and mirror boxes as it decodes, so the
// sizes it reports are upright already.

#include "colour.h"
#include "decoders.h"
#include "pictures/colourprofiles.h"

#include <libheif/heif.h>

#include <memory>

namespace kumi::helper {

namespace {

// Running out of memory and libheif's security limit both mean too large; an unsupported file type
// or feature means unsupported; every other error is taken as damage.
PictureFault faultOf(const heif_error& e)
{
    if (e.code == heif_error_Memory_allocation_error ||
        e.subcode == heif_suberror_Security_limit_exceeded)
        return PictureFault::TooLarge;
    if (e.code == heif_error_Unsupported_filetype || e.code == heif_error_Unsupported_feature)
        return PictureFault::Unsupported;
    return PictureFault::Corrupt;
}

QString textOf(const heif_error& e)
{
    // Falls back to "error" when libheif gives no message.
    return QStringLiteral("HEIF: %1").arg(QString::fromUtf8(e.message ? e.message : "error"));
}

// Releases a libheif image handle when its Handle goes out of scope.
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// The profile the handle's pixels are in: its ICC profile, else its nclx colour, else the colour
// space its EXIF block names (`exif`, the primary picture's; Adobe RGB); empty for sRGB.
QByteArray profileOf(const heif_image_handle* handle, const QByteArray& exif)
{
    // An ICC profile over kMaxProfileBytes, or one that fails to read, falls through to nclx.
    // Without nclx, the EXIF colour space decides, and an empty exif adds nothing to that
    // decision.
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0 && size <= size_t(kMaxProfileBytes)) {
        QByteArray icc(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            return icc;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        return pictureColourProfile({}, detail::readExif(exif));
    const QByteArray made = nclxProfile(nclx->color_primaries, nclx->transfer_characteristics);
    heif_nclx_color_profile_free(nclx);
    return made;
}

QByteArray exifOf(const heif_image_handle* handle)
{
    heif_item_id id = 0;
    // Only the first Exif metadata block is read.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    // Four bytes of offset, then at most 65536 bytes.
    if (size < 4 || size > 4 + 65536) return {};
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
    // The block starts with the offset of the TIFF header past these four bytes.
    const quint32 offset = (quint32(uchar(block[0])) << 24) | (quint32(uchar(block[1])) << 16) |
                           (quint32(uchar(block[2])) << 8) | quint32(uchar(block[3]));
    // The offset is big-endian. With a size of 1000 and an offset of 6, the TIFF data starts at
    // byte 10, and its 990 bytes go to exifBlock, which adds the prefix when it is missing.
    if (offset > size - 4) return {};
    const auto* tiff = reinterpret_cast<const uchar*>(block.constData()) + 4 + offset;
    return exifBlock(tiff, size - 4 - offset);
}

// Owns a libheif context, the primary picture's handle and the largest usable thumbnail's handle.
// open must succeed before decode is called.
class HeifDecoder : public Decoder {
public:
    ~HeifDecoder() override
    {
        // Both handles are released before the context they were taken from is freed.
        primary_.reset();
        thumbnail_.reset();
        if (context_) heif_context_free(context_);
    }

    Facts open(FileView file, Bounds bounds)
    {
        context_ = heif_context_alloc();
        if (!context_)
            return failedFacts(PictureFault::TooLarge, QStringLiteral("HEIF: no memory"));
        heif_context_set_maximum_image_size_limit(context_, bounds.maxSide);
        // libheif reads the mapping without a copy, so the FileView's bytes must stay mapped while
        // this decoder lives.
        heif_error e = heif_context_read_from_memory_without_copy(context_, file.data,
                                                                  size_t(file.size), nullptr);
        if (e.code != heif_error_Ok) return failedFacts(faultOf(e), textOf(e));
        heif_image_handle* handle = nullptr;
        e = heif_context_get_primary_image_handle(context_, &handle);
        if (e.code != heif_error_Ok) return failedFacts(faultOf(e), textOf(e));
        primary_.reset(handle);
        // When the primary picture fails the bounds, opened() drops the decoder along with what it
        // holds.
        Facts facts = checkedSize(
            QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)),
            bounds);
        if (facts.fault != PictureFault::None) return facts;
        facts.alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        facts.exif = exifOf(handle);
        profile_ = profileOf(handle, facts.exif);
        // The largest thumbnail, when there are several.
        const int count = std::min(heif_image_handle_get_number_of_thumbnails(handle), 16);
        std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
        if (count > 0) heif_image_handle_get_list_of_thumbnail_IDs(handle, ids.data(), count);
        for (const heif_item_id id : ids) {
            heif_image_handle* t = nullptr;
            if (heif_image_handle_get_thumbnail(handle, id, &t).code != heif_error_Ok) continue;
            Handle thumb(t);
            const QSize size(heif_image_handle_get_width(t), heif_image_handle_get_height(t));
            // A thumbnail beyond the bounds is skipped. Among the rest, the one with the most
            // pixels wins, and on a tie the first one stays. A handle that is not moved into
            // thumbnail_ is released at the end of its iteration.
            if (checkedSize(size, bounds).fault != PictureFault::None) continue;
            if (qint64(size.width()) * size.height() >
                qint64(facts.thumbnail.width()) * facts.thumbnail.height()) {
                facts.thumbnail = size;
                thumbnail_ = std::move(thumb);
            }
        }
        return facts;
    }

    // The requested size is ignored, and the picture always comes at its own size.
    Source decode(bool thumbnail, QSize) override
    {
        const heif_image_handle* handle = thumbnail ? thumbnail_.get() : primary_.get();
        if (!handle)
            return failedSource(PictureFault::Corrupt, QStringLiteral("HEIF: no such image"));
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        // Luma deeper than 8 bits is decoded as little-endian 16-bit samples; otherwise 8-bit
        // interleaved samples are decoded.
        const heif_chroma chroma =
            deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* decoded = nullptr;
        const heif_error e =
            heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr);
        if (e.code != heif_error_Ok) return failedSource(faultOf(e), textOf(e));
        // Releases the libheif image once its last holder lets go.
        std::shared_ptr<heif_image> image(decoded, heif_image_release);
        int stride = 0;
        const uint8_t* plane =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(decoded, heif_channel_interleaved);
        const int h = heif_image_get_height(decoded, heif_channel_interleaved);
        if (!plane || w <= 0 || h <= 0)
            return failedSource(PictureFault::Corrupt, QStringLiteral("HEIF: no pixels"));
        Source out;
        // A thumbnail without colour of its own is in the photo's.
        const QByteArray own = thumbnail ? profileOf(handle, {}) : profile_;
        // A thumbnail with no profile of its own is taken to be in the photo's.
        const QByteArray profile = own.isEmpty() ? profile_ : own;
        out.profile = profile;
        const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle);
        if (!deep) {
            // The QImage points at libheif's plane, and out.keep holds the image that owns it for
            // as long as the Source lives.
            out.image = QImage(plane, w, h, stride,
                               !alpha          ? QImage::Format_RGB888
                               : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                               : QImage::Format_RGBA8888);
            out.keep = image;
            return out;
        }
        // Deeper samples widened to 16 bits, kept so until the last step.
        const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
        // A depth of 9 to 16 bits is accepted.
        if (bits <= 8 || bits > 16)
            return failedSource(PictureFault::Corrupt, QStringLiteral("HEIF: odd sample depth"));
        // allocated() replaces out entirely, so the profile is set again below.
        out = allocated(QSize(w, h), !alpha          ? QImage::Format_RGBX64
                                     : premultiplied ? QImage::Format_RGBA64_Premultiplied
                                                     : QImage::Format_RGBA64);
        if (out.image.isNull()) return out;
        out.profile = profile;
        // Each sample is clamped to the largest value its depth allows, then scaled to 0 to 65535
        // with rounding. With 10 bits, most is 1023, and 512 becomes (512 × 65535 + 511) / 1023 =
        // 32800. v × 65535 stays within 32 bits for any v up to 65535.
        const quint32 most = (1u << bits) - 1;
        const int channels = alpha ? 4 : 3;
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const quint16*>(plane + qsizetype(y) * stride);
            auto* line = reinterpret_cast<quint16*>(out.image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // A picture without alpha gets its fourth sample set to the largest value,
                    // which scales to 65535, or opaque.
                    const quint32 v = c < channels ? std::min<quint32>(in[c], most) : most;
                    line[c] = quint16((v * 65535 + most / 2) / most);
                }
                in += channels;
                line += 4;
            }
        }
        return out;
    }

private:
    heif_context* context_ = nullptr;
    Handle primary_, thumbnail_;
    QByteArray profile_;
};

}  // namespace

Opened openHeif(FileView file, Bounds bounds)
{
    // Keeps the decoder only when its header was read without a fault.
    return opened<HeifDecoder>(file, bounds);
}

}  // namespace kumi::helper
