/*
 * Turns one decoded Source into the helper's answer by scaling it to the asked size with smooth
 * filtering, converting its colours to sRGB, writing it upright into a sealed memfd as 32-bit
 * pixels, then deciding whether it has transparency. The colour profile is the shared state
 * between the steps: toSrgb clears it once it has converted, so every later step checks
 * `profile.isEmpty()` to know whether a conversion is still owed. Where that conversion happens
 * depends on the pixels: before scaling for transparent pictures, before writing for 16-bit ones,
 * and in the shared memory itself for the rest.
 */
#include "output.h"

#include "colour.h"
#include "pictures/colourprofiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace kumi::helper {

namespace {

// The three 64-bit formats; they pick the 16-bit conversion in toSrgb and the early conversion in
// writeOutput.
bool sixteenBits(QImage::Format f)
{
    return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
           f == QImage::Format_RGBA64_Premultiplied;
}

// Decides both whether a pending 8-bit conversion needs straight alpha first and whether the
// written pixels still need premultiplying.
bool premultiplied(QImage::Format f)
{
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGBA8888_Premultiplied ||
           f == QImage::Format_RGBA64_Premultiplied;
}

// Pixels of each source format as Format_ARGB32 (or its premultiplied twin) holds them.
struct FromRgb888 {
    // Three bytes per pixel in R, G, B order with alpha forced opaque: bytes 0x10 0x20 0x30 become
    // 0xFF102030.
    static quint32 at(const uchar* row, int x)
    {
        const uchar* p = row + 3 * x;
        return 0xFF000000u | (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2];
    }
};
struct FromRgba8888 {
    static quint32 at(const uchar* row, int x)
    {
        const uchar* p = row + 4 * x;
        // Memory order R, G, B, A moved so that alpha is the top byte: bytes 0x10 0x20 0x30 0x80
        // become 0x80102030. Premultiplied input stays premultiplied.
        return (quint32(p[3]) << 24) | (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2];
    }
};
struct FromRgba64 {
    static quint32 at(const uchar* row, int x)
    {
        // toArgb32 narrows each 16-bit channel to 8 bits.
        return reinterpret_cast<const QRgba64*>(row)[x].toArgb32();
    }
};
struct FromArgb32 {
    // ARGB32 and RGB32 already hold one native 32-bit word per pixel and are copied unchanged.
    static quint32 at(const uchar* row, int x) { return reinterpret_cast<const quint32*>(row)[x]; }
};

// Writes `image` turned upright by `orientation` into rows of 32-bit pixels at `out`: the
// picture's pixel (x, y) comes from the stored one the orientation puts there.
template <typename From>
void writeUpright(const QImage& image, int orientation, quint32* out, QSize upright)
{
    // `w` and `h` are the stored dimensions; `upright` is either the stored size or, for
    // orientations 5 to 8, its transpose.
    const int w = image.width(), h = image.height();
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < upright.height(); ++y) {
        quint32* line = out + qsizetype(y) * upright.width();
        if (orientation <= 4) {
            // Rows stay rows: one stored row, read forwards or backwards.
            const int sy = orientation == 3 || orientation == 4 ? h - 1 - y : y;
            const uchar* row = bits + sy * stride;
            if (orientation == 2 || orientation == 3)
                for (int x = 0; x < w; ++x) line[x] = From::at(row, w - 1 - x);
            else
                for (int x = 0; x < w; ++x) line[x] = From::at(row, x);
            continue;
        }
        // Rows come from columns.
        const int sx = orientation == 5 || orientation == 6 ? y : w - 1 - y;
        for (int x = 0; x < upright.width(); ++x) {
            const int sy = orientation == 5 || orientation == 8 ? x : h - 1 - x;
            line[x] = From::at(bits + sy * stride, sx);
        }
    }
}

// Picks the pixel reader once per picture, so the inner loops of writeUpright do not branch on the
// format.
void writeUpright(const QImage& image, int orientation, quint32* out, QSize upright)
{
    switch (image.format()) {
        case QImage::Format_RGB888:
            return writeUpright<FromRgb888>(image, orientation, out, upright);
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return writeUpright<FromRgba8888>(image, orientation, out, upright);
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
            return writeUpright<FromRgba64>(image, orientation, out, upright);
        default:  // RGB32, ARGB32 and its premultiplied twin
            return writeUpright<FromArgb32>(image, orientation, out, upright);
    }
}

Output failed(PictureFault fault, const QString& error)
{
    Output o;
    o.fault = fault;
    o.error = error;
    return o;
}

// Every allocation failure in this file is reported as TooLarge, naming the size that could not be
// held.
Output noMemory(QSize size)
{
    return failed(PictureFault::TooLarge,
                  QStringLiteral("the picture helper's memory cannot hold %1 x %2 pixels")
                      .arg(size.width())
                      .arg(size.height()));
}

// Converts the picture to sRGB where it stands: 16-bit pixels at 16 bits, 8-bit ones
// unpremultiplied first. The profile is spent.
bool toSrgb(QImage& image, QByteArray& profile)
{
    // An empty profile means there is nothing to convert, or the conversion has already been done.
    if (profile.isEmpty()) return true;
    if (sixteenBits(image.format())) {
        if (image.format() == QImage::Format_RGBA64_Premultiplied)
            image.convertTo(QImage::Format_RGBA64);
        // convertTo leaves a null image when it cannot allocate, and that is reported as false.
        if (image.isNull()) return false;
        convertToSrgb16(image, profile);
    } else {
        convertToSrgb(image, profile);  // comes back as RGB32 or ARGB32
    }
    // Clearing the profile marks the conversion as done, so writeOutput does not convert the same
    // pixels again in the shared memory.
    profile.clear();
    return !image.isNull();
}

}  // namespace

// Sets the length first, then writes, resuming after short writes and EINTR. A pwrite returning 0
// or another error fails the whole call. With `bytes` null the memory is left zero-filled at
// `size`. No write seal is added, so the creator can still fill the memory through a mapping. On
// any failure the fd is closed and -1 is returned.
int sealedMemory(const char* name, const char* bytes, qint64 size)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    bool ok = ::ftruncate(fd, off_t(size)) == 0;
    for (qint64 done = 0; ok && bytes && done < size;) {
        const ssize_t n = ::pwrite(fd, bytes + done, size_t(size - done), off_t(done));
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) done += n;
    }
    if (ok) ok = ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Output writeOutput(Source source, QSize size, int orientation)
{
    QImage& image = source.image;
    QByteArray& profile = source.profile;
    // `size` is in stored orientation, so scaling happens before the picture is turned.
    const QSize target = size.isEmpty() ? image.size() : size;
    const bool scaling = target != image.size();
    // A transparent picture is converted before it is scaled, which blends it premultiplied.
    if (scaling && image.hasAlphaChannel() && !toSrgb(image, profile))
        return noMemory(image.size());
    if (scaling) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.isNull()) return noMemory(target);
    }
    // 16-bit pixels are converted at 16 bits; 8-bit ones once written, at the size sent.
    if (sixteenBits(image.format()) && !toSrgb(image, profile)) return noMemory(image.size());
    // The pending 8-bit conversion runs on the mapped rows as Format_ARGB32, which holds straight
    // alpha, so premultiplied pixels are unpremultiplied here. They are premultiplied again at the
    // end.
    if (!profile.isEmpty() && premultiplied(image.format())) {
        image.convertTo(QImage::Format_RGBA8888);
        if (image.isNull()) return noMemory(target);
    }
    // Taken after every conversion above, so it describes the pixels that are actually written.
    const bool alreadyPremultiplied = premultiplied(image.format());
    const bool mayBeClear = image.hasAlphaChannel();

    Output out;
    // Orientations 5 to 8 swap the sides: a stored 4000 x 3000 picture with orientation 6 is sent
    // as 3000 x 4000.
    out.size = orientation >= 5 && orientation <= 8 ? target.transposed() : target;
    // Four bytes a pixel: 3000 x 4000 gives 48,000,000 bytes.
    const qint64 bytes = qint64(out.size.width()) * out.size.height() * 4;
    const int fd = sealedMemory("picture", nullptr, bytes);
    if (fd < 0) return noMemory(out.size);
    // MAP_SHARED, so the writes land in the memfd that the program maps.
    void* mapped = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
        return noMemory(out.size);
    }
    auto* pixels = static_cast<quint32*>(mapped);
    writeUpright(image, orientation, pixels, out.size);
    // The decoded image and whatever `source.keep` holds are dropped before the in-place
    // conversion, so both copies are not held at once.
    image = QImage();
    source.keep.reset();
    if (!profile.isEmpty()) {
        QImage sent(static_cast<uchar*>(mapped), out.size.width(), out.size.height(),
                    qsizetype(out.size.width()) * 4, QImage::Format_ARGB32);
        convertToSrgb(sent, profile);
    }
    // A picture whose alpha channel is opaque everywhere is an opaque picture.
    const qint64 count = qint64(out.size.width()) * out.size.height();
    // The scan stops at the first pixel whose alpha is not 0xFF, and formats without an alpha
    // channel are never scanned.
    for (qint64 i = 0; mayBeClear && i < count && !out.alpha; ++i)
        out.alpha = (pixels[i] >> 24) != 0xFF;
    if (out.alpha && !alreadyPremultiplied)
        for (qint64 i = 0; i < count; ++i) pixels[i] = qPremultiply(pixels[i]);
    ::munmap(mapped, size_t(bytes));
    out.memory = fd;
    return out;
}

}  // namespace kumi::helper
