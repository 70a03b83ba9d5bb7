#include "formats.h"

#include "colourprofiles.h"
#include "jpegread.h"
#include "pngdecode.h"

// PNG: read with libpng in the program (pngdecode.h), bounded in pixels before anything is
// allocated and in the bytes inflated (up to the last row), at 8 or 16 bits a channel, stood up
// by the EXIF orientation of its eXIf chunk and converted to sRGB from what it says of its
// colours. There is no scaled decode: a cell is reduced from the whole picture.

namespace kumi::detail {

namespace {

class FileInput : public PngInput {
public:
    explicit FileInput(RegularFile& file) : file_(file) {}
    qint64 read(unsigned char* buffer, qint64 max) override
    {
        return file_.read(reinterpret_cast<char*>(buffer), max);
    }

private:
    RegularFile& file_;
};

// The colour space a PNG's pixels are in: its own profile (iCCP); sRGB when it says so (an sRGB
// chunk); else the curve and primaries of its gAMA and cHRM chunks; else what its EXIF says.
QByteArray colourProfileOf(const PngPicture& png)
{
    if (!png.iccProfile.isEmpty()) return png.iccProfile;
    if (png.srgb) return {};
    if (png.gamma > 0 || png.chromaticities) {
        const Chromaticities c = {{png.white[0], png.white[1]},
                                  {png.red[0], png.red[1]},
                                  {png.green[0], png.green[1]},
                                  {png.blue[0], png.blue[1]}};
        return gammaProfile(png.gamma, png.chromaticities ? &c : nullptr);
    }
    return pictureColourProfile({}, png.exif);
}

}  // namespace

void probePng(const QByteArray& head, bool whole, Probe& p)
{
    PngBytes input(head);
    const PngPicture png =
        readPngPicture(input, PngPart::Header, kMaxPicturePixels, kMaxPictureSide);
    if (png.needMore && !whole) {
        p.needMore = true;
        return;
    }
    if (!png.error.isEmpty()) {
        p.failed = failure(png.fault, png.error);
        return;
    }
    p.stored = png.size;
    p.orientation = png.exif.orientation;
}

Decoded loadPng(const LoadRequest& request)
{
    Decoded d;
    if (!request.file.file().seek(0)) {
        d.failed = failure(PictureFault::Unreadable, QStringLiteral("cannot read file"));
        return d;
    }
    FileInput input(request.file.file());
    PngPicture png = readPngPicture(input, PngPart::Pixels, kMaxPicturePixels, kMaxPictureSide,
                                    request.how.gate, request.how.order);
    if (!png.error.isEmpty()) {
        d.failed = failure(png.fault, png.error);
        return d;
    }
    const int orientation = png.exif.orientation;
    d.own = orientationSwapsSides(orientation) ? png.size.transposed() : png.size;
    d.profile = colourProfileOf(png);
    // Reduced at 16 bits when it has them; the colours are converted from those to 8 bits at
    // the size asked for.
    d.image = scaledUpright(std::move(png.image), request.size, orientation);
    return d;
}

}  // namespace kumi::detail
