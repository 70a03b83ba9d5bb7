#include "pictures/jpeg.h"

#include "platform/files.h"
#include "pictures/pictures.h"
#include "platform/reading.h"

#include <turbojpeg.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace kumi {

namespace {

enum Failure : int16_t {
    kBadArguments = 1,
    kCannotReadBmp = 2,
    kNotUsableBmp = 3,
    kEncoderFailed = 4,
    kCannotWriteJpeg = 5,
};

constexpr qint64 kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct BmpFile {
    std::unique_ptr<uint8_t[]> bytes;
    qint64 size = 0;
};

// Plain new[] rather than QByteArray so that a BMP too big for memory is a failed conversion,
// not an exception thrown through the caller.
bool readWholeFile(const QString& path, BmpFile& out)
{
    RegularFile file(path);
    if (!file.isOpen()) return false;
    const qint64 size = file.size();
    // No BMP the converter takes is larger than 32-bit pixels at the largest sides.
    constexpr qint64 kMaxBmpBytes = qint64(kMaxPictureSide) * kMaxPictureSide * 4 + (1 << 16);
    if (size <= 0 || size > kMaxBmpBytes) return false;
    out.bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!out.bytes) return false;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(out.bytes.get()) + done, size - done);
        if (n <= 0) return false;
        done += n;
    }
    out.size = size;
    return true;
}

// Pixels laid out the way the encoder can take them straight from the file's bytes.
struct PixelView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int format = TJPF_BGR;
    bool bottomUp = true;
};

struct BmpHeader {
    uint32_t dataOffset = 0;
    uint32_t infoSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // negative for top-down rows
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t masks[3] = {0, 0, 0};
};

bool parseHeader(const BmpFile& file, BmpHeader& h)
{
    const uint8_t* p = file.bytes.get();
    if (file.size < kFileHeaderSize + 12 || p[0] != 'B' || p[1] != 'M') return false;
    h.dataOffset = le32(p + 10);
    h.infoSize = le32(p + 14);
    if (h.infoSize < 12 || kFileHeaderSize + h.infoSize > file.size) return false;
    const uint8_t* info = p + kFileHeaderSize;
    if (h.infoSize < 40) {
        // The old OS/2 header: 16-bit sizes, bottom-up only.
        h.width = le16(info + 4);
        h.height = le16(info + 6);
        h.planes = le16(info + 8);
        h.bitCount = le16(info + 10);
        return true;
    }
    h.width = static_cast<int32_t>(le32(info + 4));
    h.height = static_cast<int32_t>(le32(info + 8));
    h.planes = le16(info + 12);
    h.bitCount = le16(info + 14);
    h.compression = le32(info + 16);
    h.xPelsPerMeter = static_cast<int32_t>(le32(info + 24));
    h.yPelsPerMeter = static_cast<int32_t>(le32(info + 28));
    if (h.compression == kBiBitfields) {
        // Version 2+ headers carry the masks inside; a plain 40-byte header has them after it.
        const qint64 masksAt = kFileHeaderSize + 40;
        if (h.infoSize < 52 && masksAt + 12 > file.size) return false;
        for (int i = 0; i < 3; ++i) h.masks[i] = le32(p + masksAt + 4 * i);
    }
    return true;
}

// The 24- and 32-bit uncompressed layouts the program itself writes go to the encoder without a
// copy; anything else is left to Qt's reader.
bool directView(const BmpFile& file, const BmpHeader& h, PixelView& view)
{
    if (h.infoSize < 40 || h.planes != 1) return false;
    int format;
    if (h.bitCount == 24 && h.compression == kBiRgb) {
        format = TJPF_BGR;
    } else if (h.bitCount == 32 && h.compression == kBiRgb) {
        format = TJPF_BGRX;
    } else if (h.bitCount == 32 && h.compression == kBiBitfields && h.masks[0] == 0x00ff0000 &&
               h.masks[1] == 0x0000ff00 && h.masks[2] == 0x000000ff) {
        format = TJPF_BGRX;
    } else {
        return false;
    }
    const int64_t rows = h.height < 0 ? -h.height : h.height;
    if (h.width <= 0 || h.width > kMaxPictureSide || rows == 0 || rows > kMaxPictureSide) {
        return false;
    }
    const int64_t bytesPerPixel = h.bitCount / 8;
    const int64_t pitch = (h.width * bytesPerPixel + 3) / 4 * 4;
    // Some writers leave off the padding after the last row, so only its pixels must be there.
    const int64_t needed = pitch * (rows - 1) + h.width * bytesPerPixel;
    if (h.dataOffset < kFileHeaderSize + h.infoSize || h.dataOffset > file.size ||
        needed > file.size - h.dataOffset) {
        return false;
    }
    view.pixels = file.bytes.get() + h.dataOffset;
    view.width = static_cast<int>(h.width);
    view.height = static_cast<int>(rows);
    view.pitch = static_cast<int>(pitch);
    view.format = format;
    view.bottomUp = h.height > 0;
    return true;
}

// Qt's BMP reader fills whatever rows are missing from a cut-off file instead of failing (and
// only warns about pixels said to start past the end), so those files are turned away first.
bool completeForQt(const BmpFile& file, const BmpHeader& h)
{
    if (h.dataOffset >= file.size) return false;
    if (h.compression != kBiRgb && h.compression != kBiBitfields) return true;
    const int64_t rows = h.height < 0 ? -h.height : h.height;
    if (h.width <= 0 || h.width > kMaxPictureSide || rows == 0 || rows > kMaxPictureSide) {
        return false;
    }
    const int64_t pitch = (h.width * h.bitCount + 31) / 32 * 4;
    return pitch * rows <= file.size - h.dataOffset;
}

QImage decodeWithQt(const BmpFile& file)
{
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(file.bytes.get()),
                                              static_cast<qsizetype>(file.size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxPictureSide ||
        size.height() > kMaxPictureSide) {
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_RGB888);
}

struct TjCompressor {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    ~TjCompressor()
    {
        tjFree(jpeg);
        if (handle) tjDestroy(handle);
    }
};

// Like cjpeg, carry the BMP's resolution into the JFIF header (as dots per centimetre), so
// the sheet keeps its print size; the encoder itself always writes an aspect ratio of 1:1.
void setJfifDensity(unsigned char* jpeg, unsigned long size, const BmpHeader& h)
{
    static const unsigned char app0[] = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10,
                                         'J',  'F',  'I',  'F',  0x00};
    if (h.xPelsPerMeter <= 0 || h.yPelsPerMeter <= 0 || size < 18 ||
        std::memcmp(jpeg, app0, sizeof app0) != 0) {
        return;
    }
    const auto perCm = [](int32_t perMeter) {
        return static_cast<uint16_t>(std::min<int32_t>(perMeter / 100, 0xffff));
    };
    const uint16_t x = perCm(h.xPelsPerMeter);
    const uint16_t y = perCm(h.yPelsPerMeter);
    if (x == 0 || y == 0) return;
    jpeg[13] = 2;
    jpeg[14] = static_cast<unsigned char>(x >> 8);
    jpeg[15] = static_cast<unsigned char>(x & 0xff);
    jpeg[16] = static_cast<unsigned char>(y >> 8);
    jpeg[17] = static_cast<unsigned char>(y & 0xff);
}

}  // namespace

int16_t SavetoJPEG(const char* bmpPath, const char* jpegPath, uint8_t quality, int32_t flag)
{
    Q_UNUSED(flag);
    if (!bmpPath || !jpegPath || !*bmpPath || !*jpegPath) return kBadArguments;
    const QString bmp = QString::fromUtf8(bmpPath);
    const QString target = QString::fromUtf8(jpegPath);

    // Writing "over" the BMP itself (or a link to it) would replace the source.
    const QString source = QFileInfo(bmp).canonicalFilePath();
    if (!source.isEmpty() && source == QFileInfo(target).canonicalFilePath()) return kBadArguments;

    BmpFile file;
    if (!readWholeFile(bmp, file)) return kCannotReadBmp;
    BmpHeader header;
    if (!parseHeader(file, header)) return kNotUsableBmp;

    PixelView view;
    QImage decoded;
    if (!directView(file, header, view)) {
        if (!completeForQt(file, header)) return kNotUsableBmp;
        decoded = decodeWithQt(file);
        if (decoded.isNull()) return kNotUsableBmp;
        file.bytes.reset();
        view.pixels = decoded.constBits();
        view.width = decoded.width();
        view.height = decoded.height();
        view.pitch = static_cast<int>(decoded.bytesPerLine());
        view.format = TJPF_RGB;
        view.bottomUp = false;
    }

    TjCompressor tj;
    if (!tj.handle) return kEncoderFailed;
    const int q = std::clamp<int>(quality, 1, 100);
    const int flags = TJFLAG_ACCURATEDCT | (view.bottomUp ? TJFLAG_BOTTOMUP : 0);
    if (tjCompress2(tj.handle, view.pixels, view.width, view.pitch, view.height, view.format,
                    &tj.jpeg, &tj.jpegSize, TJSAMP_420, q, flags) != 0) {
        return kEncoderFailed;
    }
    setJfifDensity(tj.jpeg, tj.jpegSize, header);

    const qint64 length = static_cast<qint64>(tj.jpegSize);
    const auto write = [&tj, length](QIODevice& out) {
        if (out.write(reinterpret_cast<const char*>(tj.jpeg), length) != length) return false;
        // QSaveFile::commit() overlooks a failing flush of its write buffer (a small file on a
        // full disk) and a failing sync, and would put a cut-off JPEG in place; both are forced
        // here, where a failure still cancels the write.
        auto* file = qobject_cast<QFileDevice*>(&out);
        return file && file->flush() && ::fsync(file->handle()) == 0;
    };
    if (!writeFileAtomically(target, write)) return kCannotWriteJpeg;
    return 0;
}

}  // namespace kumi
