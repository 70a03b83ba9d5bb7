// TIFF pictures through libtiff: the first page, in strips or tiles. Grey and RGB pictures of 16
// bits a sample are read at 16 bits (kept so until the last step); everything else of 8 bits or
// fewer (palette, CMYK, YCbCr, grey, RGB) through libtiff's RGBA reader, which knows them all.

#include "decoders.h"
#include "pictures/colourprofiles.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <vector>

namespace kumi::helper {

namespace {

// The handle that libtiff's callbacks receive. `at` may be moved past the end by a seek, and reads
// from there return 0 bytes.
struct Memory {
    FileView file;
    qint64 at = 0;
    QString error;  // libtiff's first complaint
};

tsize_t readMemory(thandle_t h, tdata_t buffer, tsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    // Reads are clamped to what is left: with a size of 100, `at` of 90 and `n` of 20, 10 bytes
    // are copied.
    const qint64 count = std::max<qint64>(0, std::min<qint64>(n, m->file.size - m->at));
    if (count > 0) std::memcpy(buffer, m->file.data + m->at, size_t(count));
    m->at += count;
    return tsize_t(count);
}
tsize_t writeNothing(thandle_t, tdata_t, tsize_t)
{
    // The file is opened "r", so a write is refused with -1.
    return -1;
}
toff_t seekMemory(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<Memory*>(h);
    // Seeking before the start fails. Seeking past the end is allowed, and reads from there return
    // nothing.
    const qint64 base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->file.size : 0;
    const qint64 to = base + qint64(offset);
    if (to < 0) return toff_t(-1);
    m->at = to;
    return toff_t(to);
}
int closeNothing(thandle_t)
{
    return 0;
}
toff_t sizeOf(thandle_t h)
{
    return toff_t(static_cast<Memory*>(h)->file.size);
}
int mapMemory(thandle_t h, tdata_t* base, toff_t* size)
{
    // The whole buffer is offered as the file's mapping, so libtiff can read from it without
    // copying. unmapNothing matches, since nothing was mapped here.
    auto* m = static_cast<Memory*>(h);
    *base = const_cast<uchar*>(m->file.data);
    *size = toff_t(m->file.size);
    return 1;
}
void unmapNothing(thandle_t, tdata_t, toff_t) {}

int keepError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* m = static_cast<Memory*>(user);
    // Only the first error is kept, formatted into at most 255 characters.
    if (m->error.isEmpty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        m->error = QStringLiteral("TIFF %1: %2")
                       .arg(QString::fromUtf8(module ? module : ""), QString::fromUtf8(text));
    }
    return 1;
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

class TiffDecoder : public Decoder {
public:
    ~TiffDecoder() override
    {
        if (tiff_) TIFFClose(tiff_);
    }

    Facts open(FileView file, Bounds bounds)
    {
        memory_.file = file;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // The handlers come with the open options, so errors raised during TIFFClientOpenExt
        // already land in `memory_.error`.
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &memory_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, &memory_);
        // No single buffer of libtiff's own (a strip, a tile) beyond what a picture may take.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(bounds.maxPixels) * 8);
        tiff_ = TIFFClientOpenExt("picture", "r", &memory_, readMemory, writeNothing, seekMemory,
                                  closeNothing, sizeOf, mapMemory, unmapNothing, options);
        TIFFOpenOptionsFree(options);
        if (!tiff_) return failedFacts(PictureFault::Corrupt, errorOr("TIFF: damaged header"));
        uint32_t w = 0, h = 0;
        TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &h);
        // This check comes before checkedSize because converting a uint32 side above INT_MAX to
        // int would turn it negative.
        if (w > uint32_t(bounds.maxSide) || h > uint32_t(bounds.maxSide))
            return failedFacts(PictureFault::TooLarge,
                               QStringLiteral("TIFF: picture too large (%1 x %2)").arg(w).arg(h));
        Facts facts = checkedSize(QSize(int(w), int(h)), bounds);
        if (facts.fault != PictureFault::None) return facts;
        uint16_t orientation = 1, extras = 0;
        uint16_t* extraKinds = nullptr;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
        // An Orientation value outside 1 to 8 is treated as upright.
        facts.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits_);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples_);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format_);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar_);
        if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric_))
            photometric_ = samples_ >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        if (TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extras, &extraKinds) &&
            extras > 0 && extraKinds) {
            // Only the first extra sample's kind decides alpha; an unspecified kind (0) gives no
            // alpha.
            alphaKind_ = extraKinds[0];
            facts.alpha =
                alphaKind_ == EXTRASAMPLE_ASSOCALPHA || alphaKind_ == EXTRASAMPLE_UNASSALPHA;
        }
        uint32_t profileBytes = 0;
        void* profile = nullptr;
        // A profile larger than kMaxProfileBytes is ignored.
        if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &profileBytes, &profile) && profile &&
            profileBytes > 0 && profileBytes <= uint32_t(kMaxProfileBytes))
            profile_ = QByteArray(static_cast<const char*>(profile), qsizetype(profileBytes));
        // A TIFF file is itself the structure an EXIF block is: its Exif directory says whether a
        // camera or scanner wrote it in Adobe RGB without a profile.
        profile_ = pictureColourProfile(profile_, detail::readExif(file.data, size_t(file.size)));
        // `own_` and `alpha_` are the state that decode relies on.
        own_ = facts.stored;
        alpha_ = facts.alpha;
        return facts;
    }

    // Both the thumbnail flag and the size are ignored: the first page is always decoded at its
    // own size, and writeOutput scales it afterwards.
    Source decode(bool, QSize) override
    {
        const bool grey =
            photometric_ == PHOTOMETRIC_MINISBLACK || photometric_ == PHOTOMETRIC_MINISWHITE;
        const int colours = grey ? 1 : 3;
        // Only unsigned 16-bit grey or RGB with enough samples for its colours and alpha takes the
        // 16-bit path. For example, 16-bit RGB with 3 samples goes to deep(3), while 16-bit CMYK
        // goes through rgba and is narrowed to 8 bits.
        Source out = bits_ == 16 && format_ == SAMPLEFORMAT_UINT &&
                             (grey || photometric_ == PHOTOMETRIC_RGB) &&
                             samples_ >= colours + (alpha_ ? 1 : 0)
                         ? deep(colours)
                         : rgba(grey);
        if (out.fault == PictureFault::None) out.profile = profile_;
        // A read that otherwise succeeded still fails when libtiff reported any error along the
        // way.
        if (out.fault == PictureFault::None && !memory_.error.isEmpty())
            return failedSource(PictureFault::Corrupt, memory_.error);
        return out;
    }

private:
    QString errorOr(const char* fallback) const
    {
        return memory_.error.isEmpty() ? QString::fromLatin1(fallback) : memory_.error;
    }

    // Everything of 8 bits or fewer, through libtiff's RGBA reader, rows as stored (the program
    // turns the picture by its Orientation tag).
    Source rgba(bool grey)
    {
        char message[1024] = {};
        // TIFFRGBAImageOK refuses combinations of photometric and bit depth that the reader cannot
        // handle, writing its reason into `message`.
        if (!TIFFRGBAImageOK(tiff_, message))
            return failedSource(PictureFault::Unsupported,
                                QStringLiteral("TIFF: %1").arg(QString::fromUtf8(message)));
        TIFFRGBAImage reader{};
        if (!TIFFRGBAImageBegin(&reader, tiff_, 1, message))
            return failedSource(PictureFault::Corrupt,
                                QStringLiteral("TIFF: %1").arg(QString::fromUtf8(message)));
        // Forcing top-left keeps the rows as stored; otherwise the reader would turn them and the
        // Orientation tag would then turn them a second time.
        reader.req_orientation = ORIENTATION_TOPLEFT;
        reader.orientation = ORIENTATION_TOPLEFT;
        // The reader premultiplies colour pictures' separate alpha, but not grey ones'.
        const bool premultiplied =
            reader.alpha == EXTRASAMPLE_ASSOCALPHA || (reader.alpha != 0 && !grey);
        // The reader packs each pixel as a 32-bit word with R in the low byte. On a little-endian
        // machine the bytes are R, G, B, A, which is what the RGBA8888 formats hold.
        Source out = allocated(own_, !reader.alpha   ? QImage::Format_RGBX8888
                                     : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                     : QImage::Format_RGBA8888);
        const bool read = !out.image.isNull() &&
                          TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(out.image.bits()),
                                           uint32_t(own_.width()), uint32_t(own_.height()));
        TIFFRGBAImageEnd(&reader);
        if (out.image.isNull()) return out;
        if (!read) return failedSource(PictureFault::Corrupt, errorOr("TIFF: cannot read pixels"));
        return out;
    }

    // 16-bit grey or RGB (with alpha when there is one), strip by strip or tile by tile.
    Source deep(int colours)
    {
        const bool associated = alphaKind_ == EXTRASAMPLE_ASSOCALPHA;
        Source out = allocated(own_, !alpha_      ? QImage::Format_RGBX64
                                     : associated ? QImage::Format_RGBA64_Premultiplied
                                                  : QImage::Format_RGBA64);
        if (out.image.isNull()) return out;
        // Opaque black shows wherever no plane writes, for example for the samples of a missing
        // plane.
        out.image.fill(Qt::black);
        const bool separate = planar_ == PLANARCONFIG_SEPARATE;
        // Contiguous blocks hold every sample of a pixel together; separate ones hold a single
        // sample of each pixel.
        const int perBlock = separate ? 1 : samples_;
        // Separate RGB with alpha reads 4 planes. Any extra sample beyond colours and alpha is
        // never read.
        const int planes = separate ? colours + (alpha_ ? 1 : 0) : 1;
        const bool tiled = TIFFIsTiled(tiff_);
        uint32_t blockW = uint32_t(own_.width()), blockH = 0;
        if (tiled) {
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &blockW);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &blockH);
        } else {
            // An absent RowsPerStrip defaults to the largest value, so it is cut to the height:
            // one strip then covers the whole picture.
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &blockH);
            blockH = std::min<uint32_t>(blockH, uint32_t(own_.height()));
        }
        if (blockW == 0 || blockH == 0)
            return failedSource(PictureFault::Corrupt, QStringLiteral("TIFF: no strips or tiles"));
        const tmsize_t blockBytes = tiled ? TIFFTileSize(tiff_) : TIFFStripSize(tiff_);
        // A block must hold its full width and height of 16-bit samples: a 256 x 256 contiguous
        // RGB tile needs at least 393,216 bytes.
        if (blockBytes < tmsize_t(blockW) * blockH * perBlock * 2)
            return failedSource(PictureFault::Corrupt, QStringLiteral("TIFF: odd strip size"));
        std::vector<quint16> block(size_t(blockBytes / 2));
        const bool white = photometric_ == PHOTOMETRIC_MINISWHITE;
        for (int plane = 0; plane < planes; ++plane) {
            for (uint32_t y0 = 0; y0 < uint32_t(own_.height()); y0 += blockH) {
                for (uint32_t x0 = 0; x0 < uint32_t(own_.width()); x0 += blockW) {
                    const tmsize_t got =
                        tiled ? TIFFReadEncodedTile(
                                    tiff_, TIFFComputeTile(tiff_, x0, y0, 0, uint16_t(plane)),
                                    block.data(), blockBytes)
                              : TIFFReadEncodedStrip(tiff_,
                                                     TIFFComputeStrip(tiff_, y0, uint16_t(plane)),
                                                     block.data(), blockBytes);
                    if (got < 0)
                        return failedSource(PictureFault::Corrupt,
                                            errorOr("TIFF: cannot read pixels"));
                    // Edge blocks are partial: with a height of 1000 and blocks of 256 rows, the
                    // strip at y0 = 768 contributes 232 rows.
                    const uint32_t rows = std::min(blockH, uint32_t(own_.height()) - y0);
                    const uint32_t columns = std::min(blockW, uint32_t(own_.width()) - x0);
                    for (uint32_t r = 0; r < rows; ++r) {
                        // RGBA64 holds four 16-bit values a pixel, so column x0 starts 4 * x0
                        // values into the line.
                        auto* line = reinterpret_cast<quint16*>(out.image.scanLine(int(y0 + r))) +
                                     size_t(x0) * 4;
                        // Rows inside a block are the block's full width apart, even in edge
                        // tiles, which are stored at full size.
                        const quint16* in = block.data() + size_t(r) * blockW * perBlock;
                        for (uint32_t c = 0; c < columns; ++c, line += 4, in += perBlock) {
                            for (int s = 0; s < perBlock; ++s) {
                                // In separate mode the plane says which sample this is; in
                                // contiguous mode its position in the pixel does.
                                const int sample = separate ? plane : s;
                                quint16 v = in[s];
                                // Min-is-white grey is inverted, so 0 becomes 65535.
                                if (sample < colours && white) v = quint16(65535 - v);
                                // Grey is copied into R, G and B. The sample just after the
                                // colours is alpha, and any later ones are dropped.
                                if (sample < colours && colours == 1)
                                    line[0] = line[1] = line[2] = v;
                                else if (sample < colours)
                                    line[sample] = v;
                                else if (sample == colours)
                                    line[3] = alpha_ ? v : 65535;
                            }
                            // Without alpha every pixel is made fully opaque, whatever the extra
                            // samples held.
                            if (!alpha_) line[3] = 65535;
                        }
                    }
                }
            }
        }
        return out;
    }

    // libtiff's callbacks point at this member, so it must outlive `tiff_`; the destructor closes
    // `tiff_` before members are destroyed.
    Memory memory_;
    TIFF* tiff_ = nullptr;
    QSize own_;
    bool alpha_ = false;
    uint16_t alphaKind_ = 0;
    // These start at the TIFF defaults, in case a tag lookup leaves them unset.
    uint16_t bits_ = 1, samples_ = 1, format_ = SAMPLEFORMAT_UINT, planar_ = PLANARCONFIG_CONTIG;
    uint16_t photometric_ = PHOTOMETRIC_MINISBLACK;
    QByteArray profile_;
};

}  // namespace

Opened openTiff(FileView file, Bounds bounds)
{
    return opened<TiffDecoder>(file, bounds);
}

}  // namespace kumi::helper
