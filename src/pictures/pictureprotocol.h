#pragma once

// What the program and its picture helper (helper/pictureserver.cpp) say to each other over a
// local packet socket: for each file, an Open (the file's descriptor passed with it) answered by
// the facts of its header, then any number of Decodes answered by the pixels in shared memory (a
// sealed memfd the program maps as the picture's own memory: the pixels are never copied on the
// way). Both ends are the same build, so the fields are written as the machine holds them.
// Internal to pictures/.

#include "pictures.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace kumi::detail {

// The formats whose decoders run only in the helper.
enum class HelperFormat : qint32 { Heif = 1, Webp, Tiff, Raw };

inline constexpr char kOpenMagic[8] = {'k', 'u', 'm', 'i', 'O', 'P', 'N', '?'};
inline constexpr char kInfoMagic[8] = {'k', 'u', 'm', 'i', 'O', 'P', 'N', '!'};
inline constexpr char kDecodeMagic[8] = {'k', 'u', 'm', 'i', 'D', 'E', 'C', '?'};
inline constexpr char kPixelsMagic[8] = {'k', 'u', 'm', 'i', 'D', 'E', 'C', '!'};

// Program to helper: the file passed with it, opened and its header read.
struct OpenRequest {
    char magic[8];
    HelperFormat format;
    qint32 maxSide;
    qint64 maxPixels;
    qint64 cpuMilliseconds;  // the processor time the helper may take before it is ended
};

// Helper to program: the header's facts, followed in the same message by `errorBytes` of the
// error text (UTF-8) and `exifBytes` of the picture's EXIF block ("Exif\0\0" and a TIFF
// structure). A raw file's preview comes with it as the JPEG's bytes in shared memory.
struct InfoAnswer {
    char magic[8];
    qint32 fault;  // PictureFault
    qint32 errorBytes;
    qint32 width, height;   // as stored; HEIF's as libheif turns it by its rotation boxes
    qint32 orientation;     // TIFF's Orientation tag, LibRaw's flip; 1 for the others
    qint32 alpha;           // the picture has an alpha channel
    qint32 thumbnailWidth;  // HEIF's largest thumbnail, as libheif turns it; 0: none
    qint32 thumbnailHeight;
    qint32 exifBytes;
    qint64 previewBytes;  // a raw file's JPEG preview, in the memfd passed with the answer
};

// Program to helper: decode the opened picture (or its thumbnail) at `width` x `height` as
// stored (0 x 0: its own size), then turn it by `orientation` into the picture sent back.
struct DecodeRequest {
    char magic[8];
    qint32 thumbnail;
    qint32 width, height;
    qint32 orientation;
    qint64 cpuMilliseconds;
};

// Helper to program: the picture in the memfd passed with it, rows of 32-bit pixels
// (Format_RGB32, or Format_ARGB32_Premultiplied for `alpha`) one after another, in sRGB;
// followed by `errorBytes` of the error text.
struct PixelsAnswer {
    char magic[8];
    qint32 fault;
    qint32 errorBytes;
    qint32 width, height;
    qint32 alpha;
};

// The memory a picture helper may take for itself (the pixels it hands over in shared memory
// are counted by the picture's size, which is bounded before it is decoded).
inline constexpr qint64 kPictureHelperMemory = qint64(1) << 30;

// The largest EXIF block carried (a JPEG's APP1 segment cannot be larger either) and the largest
// message either end sends.
inline constexpr qint32 kMaxExifBytes = 65533;
inline constexpr qint32 kMaxErrorBytes = 1024;
inline constexpr qsizetype kMaxMessageBytes = 96 * 1024;

// One message on the packet socket `socket`, with the descriptor `passed` when it is not -1.
bool sendMessage(int socket, const QByteArray& message, int passed = -1);

struct Received {
    QByteArray message;
    int passed = -1;     // a descriptor that came with it (the receiver closes it); -1: none
    bool ended = false;  // the other end is gone
};
// Waits for the next message (the socket blocking or not: `wait` says whether to); an empty
// message without `ended` when there is none yet.
Received receiveMessage(int socket, bool wait);

// A header struct followed by the text and the bytes given, as one message.
template <typename Header>
QByteArray message(const Header& header, const QByteArray& tail = {})
{
    QByteArray out(reinterpret_cast<const char*>(&header), qsizetype(sizeof header));
    out.append(tail);
    return out;
}

// The header at the start of `message` when it is there whole with `magic`.
template <typename Header>
bool readHeader(const QByteArray& message, const char (&magic)[8], Header& header)
{
    if (message.size() < qsizetype(sizeof header)) return false;
        // GCC sees that an empty array's data is Qt's one-byte stand-in, not that this one is not
        // empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    std::memcpy(&header, message.constData(), sizeof header);
#pragma GCC diagnostic pop
    return std::memcmp(header.magic, magic, sizeof header.magic) == 0;
}

}  // namespace kumi::detail
