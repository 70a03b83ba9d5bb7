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
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (qsizetype(length) > source->png->size() - source->at) png_error(png, "truncated");
    std::memcpy(out, source->png->constData() + source->at, length);
    source->at += qsizetype(length);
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
// (what has one lives in `out` and `rows`, made by the caller).
bool readRows(png_structp png, png_infop info, Source& source, int maxSide, DecodedPng& out,
              std::vector<png_bytep>& rows, bool& mayBeTransparent)
{
    if (setjmp(png_jmpbuf(png))) return false;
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
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
    out.image = QImage(int(width), int(height), QImage::Format_ARGB32);
    if (out.image.isNull()) return false;
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.image.scanLine(int(y));
    png_read_image(png, rows.data());
    png_read_end(png, info);
    collectTexts(png, info, out.texts);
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

DecodedPng decodePng(const QByteArray& png, int maxSide)
{
    DecodedPng out;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!reader) return out;
    png_infop info = png_create_info_struct(reader);
    Source source{&png, 0};
    std::vector<png_bytep> rows;
    bool mayBeTransparent = true;
    const bool read = info && readRows(reader, info, source, maxSide, out, rows, mayBeTransparent);
    png_destroy_read_struct(&reader, info ? &info : nullptr, nullptr);
    if (!read) return {};
    if (!mayBeTransparent || opaque(out.image)) out.image.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

}  // namespace kumi::detail
