#pragma once

// Today's photo formats for the picture front door (pictures.cpp): HEIF (HEIC and AVIF), WebP,
// TIFF and cameras' raw files, each decoded in the picture helper (picturehelper.h) and handed
// back upright, in sRGB, at the size asked for. A raw file is shown by the preview its camera
// stored in it (never developed), which the program decodes as it decodes a JPEG. Internal to
// pictures/.

#include "pictureprotocol.h"
#include "pictures.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace kumi {
class RegularFile;
}

namespace kumi::detail {

// The format of a file decoded in the helper, by its first bytes (at least 64 of them); for the
// raw formats built as TIFF files (DNG, NEF, ARW...), by its name as well. Nothing for the rest.
std::optional<HelperFormat> helperFormat(const QByteArray& head, const QString& path);

// The picture's upright size, from its header as the helper reads it.
PictureInfo helperPictureInfo(RegularFile& file, HelperFormat format);

// The picture at `size` (empty: its own size). `how.embeddedPreview`: the thumbnail a HEIF file
// carries (or a raw file's preview), when it is at least `size`, or at whatever size it has
// (`anyPreview`); NotFound when there is none. `how.keepSide` and `kept`: the copy for the
// thumbnail cache, as loadPictureScaled hands it back.
PictureResult helperPicture(RegularFile& file, HelperFormat format, QSize size,
                            const ScaledLoad& how, bool anyPreview, QImage* kept);

}  // namespace kumi::detail
