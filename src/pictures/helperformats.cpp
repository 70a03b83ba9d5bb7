#include "formats.h"

// HEIF and AVIF, WebP, TIFF and camera raw files: recognised by their content (formats.cpp) and
// decoded in the helper program, bounded as metafiles are. Each format's two functions hand the
// opened file to inHelperProbe() and inHelperLoad(), the one place that talks to the helper;
// until its readers come, they refuse every such file as a format not supported (and find no
// preview in it).

namespace kumi::detail {

namespace {

enum class HelperKind { Heif, Webp, Tiff, Raw };

const char* nameOf(HelperKind kind)
{
    switch (kind) {
        case HelperKind::Heif:
            return "HEIF";
        case HelperKind::Webp:
            return "WebP";
        case HelperKind::Tiff:
            return "TIFF";
        case HelperKind::Raw:
            break;
    }
    return "Camera raw";
}

Failure notSupported(HelperKind kind)
{
    return failure(
        PictureFault::Unsupported,
        QStringLiteral("%1 pictures are not supported yet").arg(QLatin1String(nameOf(kind))));
}

// The picture's upright size as the helper reads it from the header: `p.stored` with
// `p.orientation` 1, or `p.failed`.
void inHelperProbe(HelperKind kind, OpenedFile&, Probe& p)
{
    p.failed = notSupported(kind);
}

// The picture decoded by the helper: `image` upright at `request.size` (its own size when
// empty) and already in sRGB (no `profile`), `own` its upright size; or `failed`.
Decoded inHelperLoad(HelperKind kind, const LoadRequest& request)
{
    Decoded d;
    d.failed = request.how.embeddedPreview
                   ? failure(PictureFault::NotFound, QStringLiteral("no embedded preview"))
                   : notSupported(kind);
    return d;
}

}  // namespace

bool carriesPreview(Format format)
{
    return format == Format::Jpeg || format == Format::Heif || format == Format::Raw;
}

void probeHeif(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperKind::Heif, file, p);
}

Decoded loadHeif(const LoadRequest& request)
{
    return inHelperLoad(HelperKind::Heif, request);
}

void probeWebp(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperKind::Webp, file, p);
}

Decoded loadWebp(const LoadRequest& request)
{
    return inHelperLoad(HelperKind::Webp, request);
}

void probeTiff(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperKind::Tiff, file, p);
}

Decoded loadTiff(const LoadRequest& request)
{
    return inHelperLoad(HelperKind::Tiff, request);
}

void probeRaw(OpenedFile& file, Probe& p)
{
    inHelperProbe(HelperKind::Raw, file, p);
}

Decoded loadRaw(const LoadRequest& request)
{
    return inHelperLoad(HelperKind::Raw, request);
}

}  // namespace kumi::detail
