// WebP pictures through libwebp: a still picture decoded straight to the size asked for (libwebp
// scales as it decodes), an animated one by its first frame on the canvas.

#include "decoders.h"
#include "pictures/colourprofiles.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace kumi::helper {

namespace {

// Lets the unique_ptr in open() free the demuxer on every return path, including the early
// failures.
struct DemuxDelete {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// Copies the first chunk with the given four-character code (libwebp counts chunks from 1), or
// returns an empty array when the file has none. The bytes are copied into a QByteArray, so the
// result outlives the iterator.
QByteArray chunk(const WebPDemuxer* demux, const char* fourcc)
{
    WebPChunkIterator it{};
    QByteArray bytes;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it))
        bytes = QByteArray(reinterpret_cast<const char*>(it.chunk.bytes), qsizetype(it.chunk.size));
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

class WebpDecoder : public Decoder {
public:
    Facts open(FileView file, Bounds bounds)
    {
        // decode() reads the file again through this view, so the bytes it points at must stay
        // valid for as long as this decoder decodes.
        file_ = file;
        WebPBitstreamFeatures features{};
        // The header alone gives the size and the alpha and animation flags. The size is checked
        // against the bounds before any demuxing or decoding is done.
        if (WebPGetFeatures(file.data, size_t(file.size), &features) != VP8_STATUS_OK)
            return failedFacts(PictureFault::Corrupt, QStringLiteral("WebP: damaged header"));
        // A still picture's canvas is its frame's size, and both are checked before decoding.
        Facts facts = checkedSize(QSize(features.width, features.height), bounds);
        if (facts.fault != PictureFault::None) return facts;
        const WebPData data{file.data, size_t(file.size)};
        const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
        if (!demux) return failedFacts(PictureFault::Corrupt, QStringLiteral("WebP: damaged file"));
        facts.alpha = features.has_alpha != 0;
        animated_ = features.has_animation != 0;
        profile_ = chunk(demux.get(), "ICCP");
        // A profile larger than kMaxProfileBytes is dropped, so pictureColourProfile() then
        // receives an empty one.
        if (profile_.size() > kMaxProfileBytes) profile_.clear();
        const QByteArray exif = chunk(demux.get(), "EXIF");
        facts.exif =
            exifBlock(reinterpret_cast<const uchar*>(exif.constData()), size_t(exif.size()));
        // The profile kept for decode() is the one chosen from the embedded chunk together with
        // what the EXIF block says, not the raw chunk.
        profile_ = pictureColourProfile(profile_, detail::readExif(facts.exif));
        // The checked size. still() scales against it, and firstFrame() requires the animation
        // canvas to match it.
        own_ = facts.stored;
        alpha_ = facts.alpha;
        return facts;
    }

    Source decode(bool, QSize size) override
    {
        // An animation ignores the requested size and always comes back at its canvas size. The
        // profile is attached only to a picture that decoded without fault.
        Source out = animated_ ? firstFrame() : still(size);
        if (out.fault == PictureFault::None) out.profile = profile_;
        return out;
    }

private:
    Source still(QSize size)
    {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            return failedSource(PictureFault::Corrupt, QStringLiteral("WebP: decoder mismatch"));
        // libwebp only scales down. For example, with own_ 4000×3000, a request of 400×300 decodes
        // straight to 400×300, while 5000×3750 or an empty size decodes at 4000×3000.
        const bool scaled = !size.isEmpty() && size.width() <= own_.width() &&
                            size.height() <= own_.height() && size != own_;
        const QSize target = scaled ? size : own_;
        Source out = allocated(target, alpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // When allocation fails, the result is returned as allocated() left it, with nothing
        // decoded.
        if (out.image.isNull()) return out;
        config.options.use_threads = 1;
        if (scaled) {
            config.options.use_scaling = 1;
            config.options.scaled_width = target.width();
            config.options.scaled_height = target.height();
        }
        // libwebp's BGRA byte order is how Format_ARGB32 lies in memory on a little-endian
        // machine, and neither is premultiplied.
        config.output.colorspace = MODE_BGRA;
        // libwebp writes into the QImage's own buffer, using the image's stride and byte size, so
        // no copy follows the decode.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = out.image.bits();
        config.output.u.RGBA.stride = int(out.image.bytesPerLine());
        config.output.u.RGBA.size = size_t(out.image.sizeInBytes());
        const VP8StatusCode status = WebPDecode(file_.data, size_t(file_.size), &config);
        // With external memory, this frees only what libwebp allocated itself. The rows stay with
        // the QImage.
        WebPFreeDecBuffer(&config.output);
        if (status == VP8_STATUS_OUT_OF_MEMORY)
            return failedSource(PictureFault::TooLarge, QStringLiteral("WebP: out of memory"));
        if (status == VP8_STATUS_NOT_ENOUGH_DATA)
            return failedSource(PictureFault::Truncated, QStringLiteral("WebP: cut short"));
        if (status != VP8_STATUS_OK)
            return failedSource(PictureFault::Corrupt,
                                QStringLiteral("WebP: cannot decode (%1)").arg(int(status)));
        return out;
    }

    // Decodes the first frame only, composited onto the full canvas.
    Source firstFrame()
    {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            return failedSource(PictureFault::Corrupt, QStringLiteral("WebP: decoder mismatch"));
        options.color_mode = MODE_BGRA;
        const WebPData data{file_.data, size_t(file_.size)};
        // A shared_ptr, so that out.keep can hold the decoder past this function.
        std::shared_ptr<WebPAnimDecoder> decoder(WebPAnimDecoderNew(&data, &options),
                                                 WebPAnimDecoderDelete);
        WebPAnimInfo info{};
        if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
            QSize(int(info.canvas_width), int(info.canvas_height)) != own_)
            return failedSource(PictureFault::Corrupt, QStringLiteral("WebP: damaged animation"));
        uint8_t* frame = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame)
            return failedSource(PictureFault::Corrupt, QStringLiteral("WebP: no first frame"));
        Source out;
        // The QImage wraps the decoder's frame buffer without copying it (stride of 4 bytes per
        // pixel). The buffer lives only as long as the decoder does.
        out.image = QImage(frame, own_.width(), own_.height(), qsizetype(own_.width()) * 4,
                           QImage::Format_ARGB32);
        // Keeps the decoder, and with it the frame's memory, alive for as long as the Source is
        // held.
        out.keep = decoder;
        return out;
    }

    FileView file_;
    // The stored size from open(), as checked against the bounds.
    QSize own_;
    bool alpha_ = false;
    bool animated_ = false;
    QByteArray profile_;
};

}  // namespace

Opened openWebp(FileView file, Bounds bounds)
{
    return opened<WebpDecoder>(file, bounds);
}

}  // namespace kumi::helper
