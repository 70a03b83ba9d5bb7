#include "embeddedpreview.h"

#include "colourprofiles.h"
#include "exif.h"
#include "jpegread.h"

#include <QByteArrayView>
#include "platform/reading.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kumi::detail {

namespace {

// The segments before the photo's pixels (EXIF with a maker's notes, the colour profile, the
// Multi-Picture Format index) fit in this; a file whose index lies further is taken as having no
// preview.
constexpr qint64 kHeadBytes = 512 * 1024;
// Enough of the preview's start for its own header.
constexpr qint64 kPreviewHeadBytes = 256 * 1024;
// An index listing more pictures than this is not a camera's.
constexpr quint32 kMaxEntries = 64;

// Multi-Picture Format kinds of picture: the two classes of large preview.
constexpr quint32 kLargeThumbnailVga = 0x010001;
constexpr quint32 kLargeThumbnailFullHd = 0x010002;

quint32 be16(const uchar* p)
{
    return (quint32(p[0]) << 8) | p[1];
}

// The largest large-preview entry of the index in `block`, which starts at `base` in the file
// and whose segment ends at `segmentEnd`.
void readIndex(const TiffBlock& block, qint64 base, qint64 segmentEnd, qint64 fileSize,
               EmbeddedPreview& out)
{
    if (!block.valid() || !block.has(4, 4)) return;
    const qint64 ifd = block.u32(4);
    if (!block.has(ifd, 2)) return;
    const quint32 tags = block.u16(ifd);
    qint64 entriesAt = -1;
    quint32 entryBytes = 0;
    for (quint32 i = 0; i < tags; ++i) {
        const qint64 at = ifd + 2 + qint64(i) * 12;
        if (!block.has(at, 12)) return;
        if (block.u16(at) != 0xB002) continue;  // MPEntry: 16 bytes a picture
        entryBytes = block.u32(at + 4);
        entriesAt = block.u32(at + 8);
        break;
    }
    const quint32 count = std::min(entryBytes / 16, kMaxEntries);
    if (entriesAt < 0 || !block.has(entriesAt, qint64(count) * 16)) return;
    for (quint32 i = 0; i < count; ++i) {
        const qint64 at = entriesAt + qint64(i) * 16;
        const quint32 attributes = block.u32(at);
        const qint64 size = block.u32(at + 4);
        const qint64 offset = block.u32(at + 8);
        const quint32 kind = attributes & 0xFFFFFF;
        const quint32 format = (attributes >> 24) & 7;  // 0: JPEG
        if (format != 0 || (kind != kLargeThumbnailVga && kind != kLargeThumbnailFullHd)) continue;
        // The first picture (the photo itself) has offset 0; the others lie after the index.
        const qint64 start = base + offset;
        if (offset == 0 || size < 4 || start < segmentEnd || start + size > fileSize) continue;
        if (size > out.length) {
            out.offset = start;
            out.length = size;
        }
    }
}

}  // namespace

EmbeddedPreview findEmbeddedPreview(const QByteArray& head, qint64 fileSize)
{
    EmbeddedPreview out;
    const auto* d = reinterpret_cast<const uchar*>(head.constData());
    const qint64 size = head.size();
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return out;
    std::vector<QByteArrayView> app2;
    ExifFacts exif;
    bool indexSeen = false;
    EmbeddedPreview index;
    qint64 pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF) break;
        const uchar marker = d[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // stand-alone markers
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // the pixels begin (or the file ends)
        const qint64 length = be16(d + pos + 2);
        const qint64 start = pos + 4;
        const qint64 end = pos + 2 + length;
        if (length < 2 || end > size) break;
        const uchar* data = d + start;
        const qint64 bytes = end - start;
        if (marker == 0xE1 && bytes >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
            exif = readExif(data, size_t(bytes));
            out.orientation = exif.orientation;
        } else if (marker == 0xE2) {
            app2.emplace_back(reinterpret_cast<const char*>(data), qsizetype(bytes));
            if (!indexSeen && bytes >= 4 && std::memcmp(data, "MPF\0", 4) == 0) {
                indexSeen = true;
                readIndex(TiffBlock(data + 4, bytes - 4), start + 4, end, fileSize, index);
            }
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC && bytes >= 5) {
            out.photo = QSize(int(be16(data + 3)), int(be16(data + 1)));
        }
        pos = end;
    }
    out.offset = index.offset;
    out.length = index.length;
    if (out.length > 0) out.iccProfile = pictureColourProfile(jpegIccProfile(app2), exif);
    return out;
}

EmbeddedPreview locateEmbeddedPreview(RegularFile& file, qint64 fileSize)
{
    auto readAt = [&file](qint64 at, qint64 bytes) {
        QByteArray data;
        if (!file.seek(at)) return data;
        data.resize(bytes);
        qint64 got = 0;
        while (got < bytes) {
            const qint64 n = file.read(data.data() + got, bytes - got);
            if (n <= 0) break;
            got += n;
        }
        data.resize(got);
        return data;
    };
    EmbeddedPreview preview =
        findEmbeddedPreview(readAt(0, std::min(fileSize, kHeadBytes)), fileSize);
    if (preview.length <= 0 || preview.photo.isEmpty()) return {};
    const QByteArray start = readAt(preview.offset, std::min(preview.length, kPreviewHeadBytes));
    const JpegHeader header =
        readJpegHeader(reinterpret_cast<const uchar*>(start.constData()), size_t(start.size()));
    if (!header.error.isEmpty() || header.stored.isEmpty()) return {};
    // Stored like the photo, unless it says otherwise itself.
    preview.ownOrientation = header.orientation;
    if (header.orientation != 1) preview.orientation = header.orientation;
    preview.stored = header.stored;
    const QSize& p = preview.stored;
    const QSize& o = preview.photo;
    const double skew = std::abs(double(p.width()) * o.height() - double(p.height()) * o.width());
    if (skew > 0.01 * double(p.width()) * o.height() || p.width() > o.width() ||
        p.height() > o.height())
        return {};
    return preview;
}

}  // namespace kumi::detail
