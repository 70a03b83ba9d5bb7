/*
 * Reads the few EXIF facts the program uses through TiffBlock. A block is accepted only after a
 * classic TIFF mark in either byte order, and that order drives every u16() and u32(). find()
 * scans one directory's 12-byte entries and checks that the values lie in the block; number() and
 * text() read them. readExif() goes from the first directory to the Exif one and on to the
 * interoperability one.
 */
#include "exif.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kumi::detail {

namespace {

constexpr quint16 kOrientation = 0x0112;
constexpr quint16 kExifDirectory = 0x8769;
constexpr quint16 kColourSpace = 0xA001;
constexpr quint16 kInteroperabilityDirectory = 0xA005;
constexpr quint16 kInteroperabilityIndex = 0x0001;

// TIFF field types by the bytes one value takes; 0 for types not known.
size_t typeBytes(quint16 type)
{
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        // An unknown type gives 0 bytes, which find() takes as no entry, as it does a zero count.
        default:
            return 0;
    }
}

}  // namespace

TiffBlock::TiffBlock(const unsigned char* data, qint64 size) : data_(data), size_(size)
{
    // Eight bytes are the least that hold the mark and the first directory's offset, which
    // firstDirectory() reads at 4 without a check.
    if (!data || size < 8) return;
    if (std::memcmp(data, "II*\0", 4) == 0)
        motorola_ = false;
    else if (std::memcmp(data, "MM\0*", 4) == 0)
        motorola_ = true;
    else
        return;
    valid_ = true;
}

quint32 TiffBlock::u16(qint64 at) const
{
    const unsigned char* p = data_ + at;
    // Bytes 0x12 0x34 read as 0x1234 in Motorola order and as 0x3412 in Intel order.
    return motorola_ ? (quint32(p[0]) << 8) | p[1] : (quint32(p[1]) << 8) | p[0];
}

quint32 TiffBlock::u32(qint64 at) const
{
    return motorola_ ? (u16(at) << 16) | u16(at + 2) : u16(at) | (u16(at + 2) << 16);
}

std::optional<TiffBlock::Entry> TiffBlock::find(qint64 offset, quint16 tag) const
{
    if (!has(offset, 2)) return std::nullopt;
    const quint32 count = u16(offset);
    for (quint32 i = 0; i < count; ++i) {
        // Each entry follows the 2-byte count: in a directory at 8, entry 3 starts at 8 + 2 + 36 =
        // 46.
        const qint64 at = offset + 2 + qint64(i) * 12;
        if (!has(at, 12)) return std::nullopt;
        if (u16(at) != tag) continue;
        Entry e;
        e.type = quint16(u16(at + 2));
        e.count = u32(at + 4);
        const qint64 bytes = qint64(typeBytes(e.type)) * e.count;
        // Only the first entry bearing the tag is weighed; a later duplicate is never reached.
        if (bytes == 0) return std::nullopt;
        // A SHORT with count 2 (4 bytes) lies in the entry itself; with count 3 (6 bytes) it lies
        // at the offset stored there.
        e.valueAt = bytes <= 4 ? at + 8 : qint64(u32(at + 8));
        if (!has(e.valueAt, bytes)) return std::nullopt;
        return e;
    }
    return std::nullopt;
}

std::optional<quint32> TiffBlock::number(const std::optional<Entry>& e) const
{
    if (!e) return std::nullopt;
    if (e->type == 3) return u16(e->valueAt);
    if (e->type == 4 || e->type == 13) return u32(e->valueAt);
    return std::nullopt;
}

QByteArray TiffBlock::text(const std::optional<Entry>& e, qint64 most) const
{
    if (!e || e->type != 2) return {};
    // find() checked that all count bytes lie in the block, so strnlen stops within it even when
    // there is no zero byte.
    const qint64 n = std::min<qint64>(e->count, most);
    const auto* start = reinterpret_cast<const char*>(data_ + e->valueAt);
    return QByteArray(start, qsizetype(::strnlen(start, size_t(n))));
}

ExifFacts readExif(const unsigned char* data, size_t size)
{
    ExifFacts facts;
    if (data && size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    const TiffBlock block(data, qint64(size));
    if (!block.valid()) return facts;
    const quint32 first = block.firstDirectory();
    const std::optional<quint32> orientation = block.number(block.find(first, kOrientation));
    if (orientation && *orientation >= 1 && *orientation <= 8)
        facts.orientation = int(*orientation);

    const std::optional<quint32> exif = block.number(block.find(first, kExifDirectory));
    if (!exif) return facts;
    const std::optional<quint32> space = block.number(block.find(*exif, kColourSpace));
    if (space && (*space == 1 || *space == 0xFFFF)) facts.colourSpace = int(*space);
    const std::optional<quint32> interop =
        block.number(block.find(*exif, kInteroperabilityDirectory));
    if (interop)
        facts.interoperability = block.text(block.find(*interop, kInteroperabilityIndex), 4);
    return facts;
}

bool tiffFirstDirectoryHas(QByteArrayView tiff, quint16 tag)
{
    const TiffBlock block(reinterpret_cast<const unsigned char*>(tiff.data()), tiff.size());
    if (!block.valid()) return false;
    return block.find(block.firstDirectory(), tag).has_value();
}

}  // namespace kumi::detail
