#include "pngdecode.h"

#include <png.h>

#include <cstring>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "B, G, R, A bytes match QImage::Format_ARGB32 only on little-endian machines");

namespace kumi::detail {

namespace {

struct Source {
    const QByteArray* png;
    qsizetype at;
    // Rows of pixels still to come: the rows a pass of an interlaced picture leaves empty are
    // not counted.
    qint64 rowsLeft;
};

// Once the last row is in, libpng goes on inflating whatever the stream holds after it, to its
// end, to check it: a few bytes in a picture as written, gigabytes of zeros in a crafted one. It
// asks for that data here, after the row counter below has run out: the reading stops then, with
// every row of the picture in place.
void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->rowsLeft == 0) png_error(png, "rows complete");
    if (qsizetype(length) > source->png->size() - source->at) png_error(png, "truncated");
    std::memcpy(out, source->png->constData() + source->at, length);
    source->at += qsizetype(length);
}

// Called for every row libpng has inflated, before the row is put in its place and before
// libpng looks for the end of the stream.
void countRow(png_structp png, png_row_infop, png_bytep)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->rowsLeft > 0) --source->rowsLeft;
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

[[noreturn]] void fail(png_structp png, png_const_charp)
{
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

// libpng reports errors by a long jump back here; the frame holds nothing with a destructor
// (what has one lives in `out` and `rows`, made by the caller). The pixels are complete when the
// jump comes from the reader refusing to go on past the last row.
bool readRows(png_structp png, png_infop info, Source& source, int maxSide, DecodedPng& out,
              std::vector<png_bytep>& rows, bool& mayBeTransparent)
{
    if (setjmp(png_jmpbuf(png))) return source.rowsLeft == 0 && !out.image.isNull();
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > png_uint_32(maxSide) || height > png_uint_32(maxSide))
        return false;
    // Without an alpha channel or a transparent colour every pixel comes out opaque.
    mayBeTransparent =
        (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // Whatever it holds, 8-bit B, G, R, A.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_read_user_transform_fn(png, countRow);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
    out.image = QImage(int(width), int(height), QImage::Format_ARGB32);
    if (out.image.isNull()) return false;
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.image.scanLine(int(y));
    // The texts ahead of the pixels are in; those after them are read by hand.
    collectTexts(png, info, out.texts);
    source.rowsLeft = rowsWithPixels(width, height, interlace != PNG_INTERLACE_NONE);
    png_read_image(png, rows.data());
    return true;
}

bool opaque(const QImage& image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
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

DecodedPng decodePng(const QByteArray& png, int maxSide)
{
    DecodedPng out;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!reader) return out;
    png_infop info = png_create_info_struct(reader);
    Source source{&png, 0, -1};
    std::vector<png_bytep> rows;
    bool mayBeTransparent = true;
    const bool read = info && readRows(reader, info, source, maxSide, out, rows, mayBeTransparent);
    png_destroy_read_struct(&reader, info ? &info : nullptr, nullptr);
    if (!read) return {};
    // The texts after the pixels, read by hand: libpng would inflate every byte of the pixels'
    // stream before reaching them.
    out.texts.insert(pngTexts(png, PngTexts::AfterPixels));
    if (!mayBeTransparent || opaque(out.image)) out.image.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

}  // namespace kumi::detail
