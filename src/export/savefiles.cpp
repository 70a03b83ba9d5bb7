#include "export/savefiles.h"

#include "export/savetarget.h"
#include "platform/files.h"
#include "pictures/jpeg.h"

#include <unistd.h>
#include <QFileDevice>
#include <QIODevice>

namespace kumi {

bool writeBmpFile(const QString& path, const QImage& image, bool durable)
{
    if (image.isNull()) return false;
    return writeFileAtomically(path, [&image, durable](QIODevice& out) {
        if (!image.save(&out, "BMP")) return false;
        // A failed write can hide in the device's buffer until commit, which would still put a
        // cut-off file in place; flushing here lets the failure cancel the write instead.
        auto* file = qobject_cast<QFileDevice*>(&out);
        if (!file || !file->flush() || file->error() != QFileDevice::NoError) return false;
        return !durable || ::fsync(file->handle()) == 0;
    });
}

std::optional<uint8_t> converterQuality(int16_t jpegQuality)
{
    if (jpegQuality < 0 || jpegQuality > 255) return std::nullopt;
    return static_cast<uint8_t>(jpegQuality);
}

int16_t convertToJpeg(const QString& bmpPath, uint8_t quality)
{
    const QByteArray bmp = bmpPath.toUtf8();
    const QByteArray jpeg = jpegPathFor(bmpPath).toUtf8();
    return SavetoJPEG(bmp.constData(), jpeg.constData(), quality, -1);
}

}  // namespace kumi
