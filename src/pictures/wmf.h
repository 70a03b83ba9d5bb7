#pragma once

// Windows metafiles (WMF) for the picture front door (pictures.cpp), rendered with libwmf's gd
// device. Internal to pictures/.

#include "pictures.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>

namespace kumi::detail {

// Aldus placeable metafile key, little-endian at offset 0.
inline constexpr quint32 kPlaceableKey = 0x9AC6CDD7u;

struct Metafile {
    QImage image;    // Format_RGB32 when opaque (libwmf paints on white), else Format_ARGB32;
                     // null for size-only reads
    QSize pixels;    // the metafile's own size at 96 dpi
    QSize himetric;  // the metafile's own size in 0.01 mm
    QString error;   // empty on success
    PictureFault fault = PictureFault::None;
};

// The work done so far on the calling thread: its processor time, which other programs running
// at the same time do not stretch. A metafile's time is counted in it.
std::chrono::nanoseconds threadWork();
// The thread's work at which to give a metafile up.
using Deadline = std::chrono::nanoseconds;

// A metafile is drawn at no more pixels than this; a larger picture is drawn at the largest size
// of its shape within it and scaled up (a drawing has no more detail to show at that size, and a
// damaged header can ask for tens of megapixels).
inline constexpr qint64 kMaxMetafileDrawPixels = qint64(8) << 20;
// Nor is one asked for at more than this (scaled up from what is drawn).
inline constexpr qint64 kMaxMetafilePixels = qint64(32) << 20;

// Time for everything one metafile's bytes get from the front door below, over all the calls a
// layout, the viewer and the printout make: once spent, the file is answered as too slow at once.
// A call that draws the file within kMetafileQuickCall is not counted beyond that.
inline constexpr std::chrono::milliseconds kMetafileTimeBudget{1500};
inline constexpr std::chrono::milliseconds kMetafileQuickCall{150};

// The metafile's own size. A placeable file is measured from its header alone (bounding box and
// units per inch); a plain one has no size in its header, so libwmf scans its records (no
// drawing) and its size routines say how large it is.
Metafile readMetafileSize(const QByteArray& data, qint64 maxPixels, int maxSide);

// Renders the metafile at `size` pixels, or at its own size when `size` is empty.
Metafile renderMetafile(const QByteArray& data, QSize size, qint64 maxPixels, int maxSide);

// The two above played by libwmf in this process, given up at `deadline`: what the helper
// program runs, and what runs when the helper cannot be started. `size` is drawn as it is.
Metafile playMetafile(const QByteArray& data, bool render, QSize size, qint64 maxPixels,
                      int maxSide, Deadline deadline);

// Called once before text that needs Qt's text engine is drawn when the process has no
// QGuiApplication (the helper program starts one then); true when there is one afterwards.
void setTextEngineStarter(bool (*start)());

}  // namespace kumi::detail
