#pragma once

// EXIF, read by one reader whatever format carries it: a JPEG's APP1 segment, a PNG's eXIf
// chunk, and the EXIF blocks of the formats decoded in the helper all hand their block here. Only
// what the program acts on is read: how the picture stands, and which colour space a camera
// that writes no colour profile took it in. Internal to pictures/.
//
// The block comes from the file as it is, so nothing in it is trusted: every offset and count is
// checked against the block before it is read, a directory holds at most its 65535 entries, and
// only three directories are looked at (the first, the Exif one it points to and the
// interoperability one that points to), each reached by one pointer, so no chain of pointers can
// loop. What cannot be read is left as it would be without EXIF.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <cstddef>
#include <optional>

namespace kumi::detail {

struct ExifFacts {
    int orientation = 1;  // 1 to 8; 1 when absent or out of range
    // ColorSpace of the Exif directory: 1 sRGB, 0xFFFF uncalibrated; 0 when absent.
    int colourSpace = 0;
    // InteroperabilityIndex: "R98" (sRGB, the basic rules of the camera file system), "R03"
    // (Adobe RGB, its option file), "THM" (a thumbnail file); empty when absent.
    QByteArray interoperability;

    // A camera set to Adobe RGB commonly writes no colour profile; it marks the photo
    // "uncalibrated" with the index of the option file instead.
    bool adobeRgb() const { return colourSpace == 0xFFFF && interoperability == "R03"; }
};

// A TIFF structure (an EXIF block, a Multi-Picture Format index) read in its own byte order.
// Every read through find(), number() and text() is checked against the block's end; u16() and
// u32() read where has() has said there are bytes.
class TiffBlock {
public:
    TiffBlock(const unsigned char* data, qint64 size);

    bool valid() const { return valid_; }
    bool has(qint64 at, qint64 bytes) const
    {
        return at >= 0 && bytes >= 0 && at <= size_ && bytes <= size_ - at;
    }
    quint32 u16(qint64 at) const;
    quint32 u32(qint64 at) const;
    quint32 firstDirectory() const { return u32(4); }

    struct Entry {
        quint16 type = 0;
        quint32 count = 0;
        qint64 valueAt = 0;  // where the values lie: in the entry, or where it points
    };
    // The entry of `tag` in the directory at `offset`; none when the directory does not lie
    // within the block, or holds no such entry whose values do.
    std::optional<Entry> find(qint64 offset, quint16 tag) const;
    // The first value of a SHORT or LONG entry (or the offset an IFD entry holds).
    std::optional<quint32> number(const std::optional<Entry>& e) const;
    // An ASCII entry's text up to its first zero byte, at most `most` bytes of it.
    QByteArray text(const std::optional<Entry>& e, qint64 most) const;

private:
    const unsigned char* data_;
    qint64 size_;
    bool motorola_ = false;
    bool valid_ = false;
};

// The facts of an EXIF block: a TIFF structure (byte order, 42, the first directory's offset),
// or the same after "Exif\0\0" as a JPEG's APP1 segment carries it.
ExifFacts readExif(const unsigned char* data, size_t size);
inline ExifFacts readExif(QByteArrayView block)
{
    return readExif(reinterpret_cast<const unsigned char*>(block.data()), size_t(block.size()));
}

// True when the first directory of a TIFF structure (a TIFF file's start) holds `tag`: DNG's
// version tag tells a camera's raw file from a TIFF picture.
bool tiffFirstDirectoryHas(QByteArrayView tiff, quint16 tag);

}  // namespace kumi::detail
