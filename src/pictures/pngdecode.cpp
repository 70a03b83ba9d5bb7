#include "pngdecode.h"

#include "colourprofiles.h"
#include "decodegate.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "B, G, R, A bytes match QImage::Format_ARGB32 only on little-endian machines");

namespace kumi::detail {

namespace {

// A chunk ahead of the pixels larger than this is passed over (the largest colour profile taken
// and some room): libpng holds each whole, and inflates compressed ones to their end.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(kMaxProfileBytes) + (1 << 20);

struct Reader {
    PngInput* input;
    // Rows of pixels still to come (-1 before the pixels): the rows a pass of an interlaced
    // picture leaves empty are not counted.
    qint64 rowsLeft = -1;
    bool ranOut = false;  // the input ended
    char message[128] = {};
};

// Once the last row is in, libpng goes on inflating whatever the stream holds after it, to its
// end, to check it: a few bytes in a picture as written, gigabytes of zeros in a crafted one. It
// asks for that data here, after the row counter below has run out: the reading stops then, with
// every row of the picture in place.
void readFromInput(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->rowsLeft == 0) png_error(png, "rows complete");
    size_t got = 0;
    while (got < length) {
        const qint64 n = reader->input->read(out + got, qint64(length - got));
        if (n <= 0) {
            reader->ranOut = true;
            png_error(png, "truncated");
        }
        got += size_t(n);
    }
}

// Called for every row libpng has inflated, before the row is put in its place and before
// libpng looks for the end of the stream.
void countRow(png_structp png, png_row_infop, png_bytep)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->rowsLeft > 0) --reader->rowsLeft;
}

// The rows that carry pixels: every row, or for an interlaced picture the rows of each pass
// that has any columns.
qint64 rowsWithPixels(png_uint_32 width, png_uint_32 height, bool interlaced)
{
    if (!interlaced) return height;
    qint64 rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (PNG_PASS_COLS(width, pass) > 0) rows += PNG_PASS_ROWS(height, pass);
    return rows;
}

[[noreturn]] void fail(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void quiet(png_structp, png_const_charp) {}

void collectTexts(png_structp png, png_infop info, QHash<QString, QString>& texts)
{
    png_textp entries = nullptr;
    int count = 0;
    png_get_text(png, info, &entries, &count);
    for (int i = 0; i < count; ++i) {
        const QString key = QString::fromLatin1(entries[i].key);
        const QByteArray value(entries[i].text, qsizetype(entries[i].text_length));
        texts.insert(key, entries[i].compression >= PNG_ITXT_COMPRESSION_NONE
                              ? QString::fromUtf8(value)
                              : QString::fromLatin1(value));
    }
}

struct ReadOptions {
    PngPart part = PngPart::Pixels;
    bool wide = true;    // 16 bits a channel kept
    bool texts = false;  // the text chunks read
    qint64 maxPixels = 0;
    int maxSide = 0;
    DecodeMemoryGate* gate = nullptr;
    qint64 order = 0;
};

// The colour and EXIF chunks ahead of the pixels.
void takeFacts(png_structp png, png_infop info, PngPicture& out)
{
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif)
        out.exif = readExif(exif, exifLength);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0 && profile)
        out.iccProfile =
            QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileLength));
    int intent = 0;
    out.srgb = png_get_sRGB(png, info, &intent) != 0;
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) != 0 && gamma > 0) out.gamma = gamma;
    out.chromaticities =
        png_get_cHRM(png, info, &out.white[0], &out.white[1], &out.red[0], &out.red[1],
                     &out.green[0], &out.green[1], &out.blue[0], &out.blue[1]) != 0;
}

// libpng reports errors by a long jump back here; the frame holds nothing with a destructor
// (what has one lives in `out` and `rows`, made by the caller). The pixels are complete when the
// jump comes from the reader refusing to go on past the last row. `gateBytes`: what was taken
// at the gate, for the caller to give back.
bool readCore(png_structp png, png_infop info, Reader& reader, const ReadOptions& o,
              PngPicture& out, std::vector<png_bytep>& rows, qint64& gateBytes)
{
    if (setjmp(png_jmpbuf(png))) return reader.rowsLeft == 0 && !out.image.isNull();
    png_set_read_fn(png, &reader, readFromInput);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // The picture's size is judged below, where too large is told from damaged.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    if (!o.texts)
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER,
                                    reinterpret_cast<png_const_bytep>("tEXt\0zTXt\0iTXt\0"), 3);
    if (o.part == PngPart::Header)
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER,
                                    reinterpret_cast<png_const_bytep>("iCCP\0"), 1);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    out.size = QSize(int(std::min<png_uint_32>(width, INT_MAX)),
                     int(std::min<png_uint_32>(height, INT_MAX)));
    if (width == 0 || height == 0 || width > png_uint_32(o.maxSide) ||
        height > png_uint_32(o.maxSide) || qint64(width) * height > o.maxPixels) {
        out.fault = PictureFault::TooLarge;
        out.error = QStringLiteral("picture too large (%1 x %2)").arg(width).arg(height);
        return false;
    }
    takeFacts(png, info, out);
    if (o.part == PngPart::Header) return true;

    // Without an alpha channel or a transparent colour every pixel comes out opaque.
    const bool mayBeTransparent =
        (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool wide = depth == 16 && o.wide && qint64(width) * height <= kMaxWidePngPixels;
    // Whatever it holds, 8-bit B, G, R, A, or 16-bit R, G, B, A in the machine's order.
    png_set_expand(png);
    if (wide)
        png_set_swap(png);
    else
        png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!wide) png_set_bgr(png);
    png_set_filler(png, wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_read_user_transform_fn(png, countRow);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int bytesPerPixel = wide ? 8 : 4;
    if (png_get_rowbytes(png, info) != size_t(width) * bytesPerPixel) {
        out.fault = PictureFault::Unsupported;
        out.error = QStringLiteral("unexpected PNG row layout");
        return false;
    }
    if (o.gate) {
        gateBytes = qint64(width) * height * bytesPerPixel;
        o.gate->acquire(gateBytes, o.order);
    }
    out.image = QImage(int(width), int(height),
                       wide ? (mayBeTransparent ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                            : (mayBeTransparent ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (out.image.isNull()) {
        out.fault = PictureFault::OutOfMemory;
        out.error = QStringLiteral("out of memory for %1 x %2 picture").arg(width).arg(height);
        return false;
    }
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.image.scanLine(int(y));
    reader.rowsLeft = rowsWithPixels(width, height, interlace != PNG_INTERLACE_NONE);
    png_read_image(png, rows.data());
    return true;
}

// Every pixel of an image that may have see-through ones opaque: told as the opaque format.
void markOpaque(QImage& image)
{
    if (image.format() == QImage::Format_ARGB32) {
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 255) return;
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    } else if (image.format() == QImage::Format_RGBA64) {
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint16*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[4 * x + 3] != 0xFFFF) return;
        }
        image.reinterpretAsFormat(QImage::Format_RGBX64);
    }
}

// Reads `input` as `o` says; the texts ahead of the pixels into `texts` when given.
PngPicture read(PngInput& input, const ReadOptions& o, QHash<QString, QString>* texts = nullptr)
{
    PngPicture out;
    Reader reader;
    reader.input = &input;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, fail, quiet);
    if (!png) {
        out.fault = PictureFault::OutOfMemory;
        out.error = QStringLiteral("out of memory");
        return out;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    qint64 gateBytes = 0;
    const bool read = info && readCore(png, info, reader, o, out, rows, gateBytes);
    if (read && texts) collectTexts(png, info, *texts);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (gateBytes > 0) o.gate->release(gateBytes);
    if (!read) {
        out.image = QImage();
        if (out.error.isEmpty()) {
            out.needMore = o.part == PngPart::Header && reader.ranOut;
            out.fault = reader.ranOut ? PictureFault::Truncated : PictureFault::Corrupt;
            out.error =
                QStringLiteral("%1 PNG: %2")
                    .arg(reader.ranOut ? QStringLiteral("truncated") : QStringLiteral("corrupt"),
                         QString::fromLatin1(reader.message));
        }
        return out;
    }
    markOpaque(out.image);
    return out;
}

}  // namespace

QHash<QString, QString> pngTexts(const QByteArray& png, PngTexts which)
{
    QHash<QString, QString> texts;
    qsizetype at = 8;  // past the signature
    bool pixelsSeen = false;
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData()) + at;
        const qint64 length =
            (qint64(p[0]) << 24) | (qint64(p[1]) << 16) | (qint64(p[2]) << 8) | qint64(p[3]);
        if (length > png.size() - at - 12) break;
        const QByteArrayView type(png.constData() + at + 4, 4);
        if (type == "IEND") break;
        if (type == "IDAT") {
            if (which == PngTexts::BeforePixels) break;
            pixelsSeen = true;
        }
        if ((pixelsSeen || which == PngTexts::BeforePixels) && (type == "tEXt" || type == "iTXt")) {
            const QByteArray data = png.mid(at + 8, qsizetype(length));
            const qsizetype nul = data.indexOf('\0');
            if (nul > 0 && type == "tEXt") {
                texts.insert(QString::fromLatin1(data.left(nul)),
                             QString::fromLatin1(data.mid(nul + 1)));
            } else if (nul > 0 && data.size() > nul + 2 && data[nul + 1] == 0) {
                // keyword, compression flag (0), method, language tag, translated keyword, text
                const qsizetype language = data.indexOf('\0', nul + 3);
                const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
                if (translated > 0)
                    texts.insert(QString::fromLatin1(data.left(nul)),
                                 QString::fromUtf8(data.mid(translated + 1)));
            }
        }
        at += 12 + qsizetype(length);
    }
    return texts;
}

qint64 PngBytes::read(unsigned char* buffer, qint64 max)
{
    const qint64 n = std::min<qint64>(max, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.constData() + at_, size_t(n));
    at_ += n;
    return n;
}

DecodedPng decodePng(const QByteArray& png, int maxSide)
{
    PngBytes input(png);
    ReadOptions o;
    o.wide = false;
    o.texts = true;
    o.maxSide = maxSide;
    o.maxPixels = qint64(maxSide) * maxSide;
    DecodedPng out;
    PngPicture picture = read(input, o, &out.texts);
    if (picture.image.isNull()) return {};
    out.image = std::move(picture.image);
    // The texts after the pixels, read by hand: libpng would inflate every byte of the pixels'
    // stream before reaching them.
    out.texts.insert(pngTexts(png, PngTexts::AfterPixels));
    return out;
}

PngPicture readPngPicture(PngInput& input, PngPart part, qint64 maxPixels, int maxSide,
                          DecodeMemoryGate* gate, qint64 order)
{
    ReadOptions o;
    o.part = part;
    o.maxPixels = maxPixels;
    o.maxSide = maxSide;
    o.gate = gate;
    o.order = order;
    return read(input, o);
}

}  // namespace kumi::detail
