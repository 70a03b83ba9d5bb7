#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

namespace kumi {

// Writes `image` as a BMP file at `path` through a temporary file in the same folder that is
// renamed into place only when complete, so a failure leaves any file already there as it was.
// `durable` also waits until the bytes are on the disk; a temporary BMP that is converted and
// deleted at once does not need that.
bool writeBmpFile(const QString& path, const QImage& image, bool durable);

// jpegQuality as the converter takes it, an unsigned 8-bit value; nothing when it does not fit.
std::optional<uint8_t> converterQuality(int16_t jpegQuality);

// Converts the BMP file into the JPEG file beside it (same name ending in "jpg"); 0 only when
// the JPEG file is complete.
int16_t convertToJpeg(const QString& bmpPath, uint8_t quality);

}  // namespace kumi
