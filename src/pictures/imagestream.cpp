/*
 * Streams a picture band by band into a JPEG or PNG file on a QIODevice, through libjpeg and
 * libpng. Each writer is driven by start(), then writeRows() for each band of Format_RGB32 rows,
 * then finish(). A false return leaves the reason in error_. Both libraries report errors by a
 * long jump, so each of these methods sets its own jump point first and turns a jump into false. A
 * failed device write keeps the device's own error string in place of the library's message.
 */
#include "imagestream.h"

#include "colourprofiles.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace kumi {

namespace {

// --- JPEG -----------------------------------------------------------------------------------

constexpr size_t kBufferSize = 1 << 16;

// mgr must stay the first member, because jpegFail casts info->err, which points at it, back to
// the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's message into the buffer, then jumps back to the setjmp of whichever writer
// method is running. It never returns to libjpeg.
[[noreturn]] void jpegFail(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped.
void jpegQuiet(j_common_ptr, int) {}

// mgr must stay first, because libjpeg holds only &dest_.mgr and each callback casts it back to
// this struct.
struct DeviceDestination {
    jpeg_destination_mgr mgr;
    QIODevice* device = nullptr;
    std::vector<JOCTET> buffer;
    QString writeError;  // the device's own reason (a full disk), kept over the encoder's words
};

// Writes the buffered bytes; a failed write keeps the device's reason and ends the encoding.
void writeOut(j_compress_ptr info, qint64 size)
{
    // A short write counts as a failure, the same as an error.
    auto* dest = reinterpret_cast<DeviceDestination*>(info->dest);
    if (dest->device->write(reinterpret_cast<const char*>(dest->buffer.data()), size) == size)
        return;
    dest->writeError = dest->device->errorString();
    // ERREXIT ends in jpegFail, so control does not come back here.
    ERREXIT(info, JERR_FILE_WRITE);
}

void initDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<DeviceDestination*>(info->dest);
    dest->mgr.next_output_byte = dest->buffer.data();
    dest->mgr.free_in_buffer = dest->buffer.size();
}

// libjpeg calls this only when the buffer is full, so the whole buffer is written. Returning TRUE
// means the write never suspends.
boolean emptyBuffer(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<DeviceDestination*>(info->dest);
    writeOut(info, qint64(dest->buffer.size()));
    dest->mgr.next_output_byte = dest->buffer.data();
    dest->mgr.free_in_buffer = dest->buffer.size();
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<DeviceDestination*>(info->dest);
    // Only the filled part is written. For example, 1000 bytes still free of 65536 gives 64536.
    const qint64 size = qint64(dest->buffer.size() - dest->mgr.free_in_buffer);
    if (size > 0) writeOut(info, size);
}

class JpegBandWriter final : public BandWriter {
public:
    // Quality is clamped, so 0 becomes 1 and 150 becomes 100.
    explicit JpegBandWriter(int quality) : quality_(std::clamp(quality, 1, 100))
    {
        info_.err = jpeg_std_error(&err_.mgr);
        err_.mgr.error_exit = jpegFail;
        err_.mgr.emit_message = jpegQuiet;
        // The error manager is set before creation, so a failure inside jpeg_create_compress
        // already reaches jpegFail.
        jpeg_create_compress(&info_);
        dest_.buffer.resize(kBufferSize);
        dest_.mgr.init_destination = initDestination;
        dest_.mgr.empty_output_buffer = emptyBuffer;
        dest_.mgr.term_destination = termDestination;
        info_.dest = &dest_.mgr;
    }
    ~JpegBandWriter() override { jpeg_destroy_compress(&info_); }

    bool start(QIODevice& device, int width, int height, int dotsPerInch) override
    {
        dest_.device = &device;
        // The jump point must be set in the frame that is still active when libjpeg fails, which
        // is why each method sets its own.
        if (setjmp(err_.jump)) return failed();
        info_.image_width = JDIMENSION(width);
        info_.image_height = JDIMENSION(height);
        info_.input_components = 4;
        // The fourth byte of each pixel is skipped as filler.
        info_.in_color_space = JCS_EXT_BGRX;  // Format_RGB32 as it lies in memory
        jpeg_set_defaults(&info_);
        jpeg_set_quality(&info_, quality_, TRUE);
        info_.density_unit = 1;  // dots per inch
        info_.X_density = UINT16(std::clamp(dotsPerInch, 1, 65535));
        info_.Y_density = info_.X_density;
        info_.dct_method = JDCT_ISLOW;
        // The ICC profile has to be written after compression starts and before any scanline. An
        // empty srgb_ writes no profile.
        jpeg_start_compress(&info_, TRUE);
        // Named sRGB, so other programs show it as this program does.
        if (!srgb_.isEmpty())
            jpeg_write_icc_profile(&info_, reinterpret_cast<const JOCTET*>(srgb_.constData()),
                                   unsigned(srgb_.size()));
        return true;
    }

    bool writeRows(const QImage& band) override
    {
        if (setjmp(err_.jump)) return failed();
        // rows_ is reused from band to band and holds pointers into the band, not copies.
        rows_.resize(size_t(band.height()));
        for (int y = 0; y < band.height(); ++y)
            rows_[size_t(y)] = const_cast<JSAMPROW>(band.constScanLine(y));
        JDIMENSION done = 0;
        // jpeg_write_scanlines may take fewer rows than offered, so the loop goes on until the
        // whole band is taken.
        while (done < JDIMENSION(band.height()))
            done +=
                jpeg_write_scanlines(&info_, rows_.data() + done, JDIMENSION(band.height()) - done);
        return true;
    }

    bool finish() override
    {
        if (setjmp(err_.jump)) return failed();
        jpeg_finish_compress(&info_);
        return true;
    }

private:
    // A device error is preferred over the encoder's message. Aborting leaves the struct ready for
    // jpeg_destroy_compress in the destructor.
    bool failed()
    {
        error_ =
            dest_.writeError.isEmpty() ? QString::fromLocal8Bit(err_.message) : dest_.writeError;
        jpeg_abort_compress(&info_);
        return false;
    }

    int quality_;
    const QByteArray srgb_ = srgbIccProfile();
    jpeg_compress_struct info_{};
    JpegError err_{};
    DeviceDestination dest_;
    std::vector<JSAMPROW> rows_;
};

// --- PNG ------------------------------------------------------------------------------------

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char*>(data), qint64(length)) == qint64(length))
        return;
    // The device's own reason (a full disk) says more than "write failed".
    *static_cast<QString*>(png_get_error_ptr(png)) = device->errorString();
    png_longjmp(png, 1);
}

void pngFlush(png_structp) {}

[[noreturn]] void pngFail(png_structp png, png_const_charp message)
{
    auto* error = static_cast<QString*>(png_get_error_ptr(png));
    *error = QString::fromLocal8Bit(message);
    png_longjmp(png, 1);
}

void pngQuiet(png_structp, png_const_charp) {}

class PngBandWriter final : public BandWriter {
public:
    PngBandWriter()
    {
        // error_ is handed to libpng as the error pointer, so pngFail and pngWrite both write
        // their reason there.
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, pngFail, pngQuiet);
        if (png_) info_ = png_create_info_struct(png_);
    }
    // When info_ was never created, null is passed for it.
    ~PngBandWriter() override { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }

    bool start(QIODevice& device, int width, int height, int dotsPerInch) override
    {
        // The constructor cannot fail, so a failed allocation there is reported by the first call.
        if (!png_ || !info_) {
            error_ = QStringLiteral("out of memory");
            return false;
        }
        if (setjmp(png_jmpbuf(png_))) return false;
        png_set_write_fn(png_, &device, pngWrite, pngFlush);
        png_set_IHDR(png_, info_, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        // For example, 96 dpi gives 96 / 0.0254 = 3779.5, which rounds to 3780 per metre.
        const auto perMetre = png_uint_32(dotsPerInch / 0.0254 + 0.5);
        png_set_pHYs(png_, info_, perMetre, perMetre, PNG_RESOLUTION_METER);
        // Every picture is converted to sRGB as it is decoded; the file says so.
        png_set_sRGB_gAMA_and_cHRM(png_, info_, PNG_sRGB_INTENT_PERCEPTUAL);
        png_set_compression_level(png_, 6);
        png_write_info(png_, info_);
        // Format_RGB32 lies in memory as B, G, R, X: drop the filler and swap to RGB.
        png_set_filler(png_, 0, PNG_FILLER_AFTER);
        png_set_bgr(png_);
        return true;
    }

    bool writeRows(const QImage& band) override
    {
        if (setjmp(png_jmpbuf(png_))) return false;
        // The image is not interlaced, so rows go out one at a time in order.
        for (int y = 0; y < band.height(); ++y)
            png_write_row(png_, const_cast<png_bytep>(band.constScanLine(y)));
        return true;
    }

    bool finish() override
    {
        // The jump point is set again because the frame that writeRows() set has already returned.
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_end(png_, info_);
        return true;
    }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

std::unique_ptr<BandWriter> makeJpegBandWriter(int quality)
{
    return std::make_unique<JpegBandWriter>(quality);
}

std::unique_ptr<BandWriter> makePngBandWriter()
{
    return std::make_unique<PngBandWriter>();
}

}  // namespace kumi
