#pragma once

// Windows metafiles (WMF) for the picture front door (pictures.cpp), rendered with libwmf's gd
// device. Internal to platform/.

#include "pictures.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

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

// The metafile's own size. A placeable file is measured from its header alone (bounding box and
// units per inch); a plain one has no size in its header, so libwmf scans its records (no
// drawing) and its size routines say how large it is.
Metafile readMetafileSize(const QByteArray& data, qint64 maxPixels, int maxSide);

// Renders the metafile at `size` pixels, or at its own size when `size` is empty.
Metafile renderMetafile(const QByteArray& data, QSize size, qint64 maxPixels, int maxSide);

}  // namespace kumi::detail
