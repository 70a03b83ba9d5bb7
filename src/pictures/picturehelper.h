#pragma once

// The program's helper program, `kumishashin-helper`: the decoders with a long history of security
// fixes (libheif with its HEVC and AV1 decoders, libtiff, libwebp, LibRaw; libwmf for metafiles)
// run only inside it, so that nothing a damaged or hostile file makes them do (a crash, a loop, a
// huge allocation) reaches the program. Pictures are decoded by a few helpers kept running, one
// file at a time each: the program passes the file it has opened, reads the helper's answer
// within the file's time and ends a helper that takes longer (the next file gets a new one);
// each helper limits its own memory. Metafiles start a helper of their own for each call
// (metafiles.cpp).

#include "pictureprotocol.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>

namespace kumi {

class RegularFile;

inline constexpr char kPictureHelperName[] = "kumishashin-helper";

// Names the helper for programs that do not lie beside it (the tests and benchmarks of the build
// tree). Otherwise it is looked for beside the running program, then in ../lib/kumishashin.
void setPictureHelper(const QString& program);
// The helper program in use; empty when there is none.
QString pictureHelper();

// Ends the helpers kept running (those at work end as soon as they are done); later pictures
// start new ones.
void endPictureHelpers();

namespace detail {

// Helpers decoding at the same time: one a core, two at least, four at most.
int pictureHelperCount();

struct HelperInfo {
    PictureFault fault = PictureFault::None;
    QString error;  // empty when the header was read
    QSize stored;
    int orientation = 1;
    bool alpha = false;
    QSize thumbnail;     // empty: none
    QByteArray exif;     // "Exif\0\0" and its TIFF structure; empty: none
    QByteArray preview;  // a raw file's JPEG preview
};

struct HelperPixels {
    PictureFault fault = PictureFault::None;
    QString error;
    QImage image;  // the helper's shared memory, mapped: Format_RGB32 or ARGB32_Premultiplied
};

// One file in one helper of the pool, from the moment it is opened until this ends.
class HelperSession {
public:
    // Opens `file` as `format` in a helper, which reads its header within `time` of its work;
    // !available() when there is no helper program to run.
    HelperSession(RegularFile& file, HelperFormat format, qint64 maxPixels, int maxSide,
                  std::chrono::milliseconds time);
    ~HelperSession();
    HelperSession(const HelperSession&) = delete;
    HelperSession& operator=(const HelperSession&) = delete;

    bool available() const { return available_; }
    const HelperInfo& info() const { return info_; }

    // The picture (or its thumbnail) decoded at `stored` as stored (empty: its own size) and
    // turned by `orientation`; given up as too slow when the helper works longer than `time`.
    HelperPixels decode(bool thumbnail, QSize stored, int orientation,
                        std::chrono::milliseconds time);

private:
    struct Helper* helper_ = nullptr;
    bool available_ = false;
    bool healthy_ = false;
    QSize expected_;  // the picture's size as stored, or its thumbnail's
    HelperInfo info_;
};

}  // namespace detail

}  // namespace kumi
