#include "formats.h"

#include "wmf.h"

// Windows metafiles: measured and drawn by libwmf (wmf.h), in the helper program when there is
// one (metafiles.h).

namespace kumi::detail {

void probeMetafile(const QByteArray& d, bool whole, Probe& p)
{
    // A plain metafile is measured by scanning all its records.
    if (!whole) {
        p.needMore = true;
        return;
    }
    const Metafile m = readMetafileSize(d, kMaxPicturePixels, kMaxPictureSide);
    if (!m.error.isEmpty()) p.failed = failure(m.fault, m.error);
    p.stored = m.pixels;
    p.himetric = m.himetric;
}

Decoded loadMetafile(const LoadRequest& request, const QByteArray& whole)
{
    Decoded d;
    // Measured and checked as it is drawn.
    const Metafile m = renderMetafile(whole, request.size, kMaxPicturePixels, kMaxPictureSide);
    if (!m.error.isEmpty()) {
        d.failed = failure(m.fault, m.error);
        return d;
    }
    d.own = m.pixels;
    d.himetric = m.himetric;
    d.image = m.image;
    return d;
}

}  // namespace kumi::detail
