#pragma once

// The large preview many cameras store inside a JPEG photo: a second, smaller JPEG (commonly
// 1620 to 1920 pixels wide) appended after the photo and listed in an APP2 segment of the
// Multi-Picture Format (CIPA DC-007). Decoding it costs a fraction of decoding the photo, so it
// stands in wherever it is large enough. Internal to pictures/ (pictures.cpp decodes it).

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

namespace kumi {
class RegularFile;
}

namespace kumi::detail {

// What the first bytes of a JPEG file say about its preview.
struct EmbeddedPreview {
    qint64 offset = 0;       // where the preview's own JPEG begins in the file
    qint64 length = 0;       // its bytes
    QSize stored;            // its size as stored (before the photo's orientation)
    QSize photo;             // the photo's own size as stored
    int orientation = 1;     // the photo's EXIF orientation, which the preview shares
    int ownOrientation = 1;  // the orientation the preview's own EXIF states (1 when none)
    QByteArray iccProfile;   // the photo's colour profile, for a preview without its own (or
                             // Adobe RGB when the photo's EXIF says so)
    bool found() const { return length > 0 && !stored.isEmpty(); }
};

// The large preview the Multi-Picture Format segment in `head` (the first bytes of a file of
// `fileSize` bytes) lists: the largest entry of the "large thumbnail" kinds that is a JPEG
// lying wholly within the file after the segment. Other kinds (panorama frames, the other eye of
// a stereo pair, depth and gain maps) are never taken for a preview. Not found when there is
// none or the segment is damaged.
EmbeddedPreview findEmbeddedPreview(const QByteArray& head, qint64 fileSize);

// Reads the start of `file` (opened, `fileSize` bytes), finds the preview and reads its own
// frame size. Not found unless the preview has the photo's shape (the same ratio of sides within
// a hundredth: a preview cropped to another shape, or padded with bars, does not stand for the
// photo).
EmbeddedPreview locateEmbeddedPreview(RegularFile& file, qint64 fileSize);

}  // namespace kumi::detail
