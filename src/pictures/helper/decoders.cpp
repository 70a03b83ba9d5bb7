/*
 * Helpers that every helper decoder shares: failure values for headers and for pixels, the size
 * check against the program's bounds, EXIF normalisation, and an allocation that reports running
 * out of memory as TooLarge.
 */
#include "decoders.h"

#include <cstring>
#include <new>

namespace kumi::helper {

Facts failedFacts(PictureFault fault, const QString& error)
{
    Facts f;
    f.fault = fault;
    f.error = error;
    return f;
}

Source failedSource(PictureFault fault, const QString& error)
{
    Source s;
    s.fault = fault;
    s.error = error;
    return s;
}

Facts checkedSize(QSize stored, Bounds bounds)
{
    // A zero or negative side is damage. The pixel count is multiplied in 64 bits, so a 50000 x
    // 50000 picture cannot overflow before it is compared.
    if (stored.width() <= 0 || stored.height() <= 0)
        return failedFacts(PictureFault::Corrupt, QStringLiteral("picture has no size"));
    if (stored.width() > bounds.maxSide || stored.height() > bounds.maxSide ||
        qint64(stored.width()) * stored.height() > bounds.maxPixels)
        return failedFacts(
            PictureFault::TooLarge,
            QStringLiteral("picture too large (%1 x %2)").arg(stored.width()).arg(stored.height()));
    Facts f;
    f.stored = stored;
    return f;
}

QByteArray exifBlock(const uchar* data, size_t size)
{
    static const char kPrefix[] = "Exif\0\0";
    const bool prefixed = size >= 6 && std::memcmp(data, kPrefix, 6) == 0;
    const size_t total = size + (prefixed ? 0 : 6);
    // Fewer than 8 bytes cannot hold a TIFF header, and 65533 is the most a JPEG segment carries
    // after its two length bytes. A 100-byte block without the prefix becomes 106 bytes.
    if (size < 8 || total > 65533) return {};
    QByteArray block;
    if (!prefixed) block.append(kPrefix, 6);
    block.append(reinterpret_cast<const char*>(data), qsizetype(size));
    return block;
}

Source allocated(QSize size, QImage::Format format)
{
    Source s;
    // Either a thrown bad_alloc or a null image counts as memory that could not be had.
    try {
        s.image = QImage(size, format);
    } catch (const std::bad_alloc&) {
        s.image = QImage();
    }
    if (s.image.isNull())
        return failedSource(PictureFault::TooLarge,
                            QStringLiteral("the picture helper's memory cannot hold %1 x %2 pixels")
                                .arg(size.width())
                                .arg(size.height()));
    return s;
}

}  // namespace kumi::helper
