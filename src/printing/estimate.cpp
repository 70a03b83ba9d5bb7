#include "printing/estimate.h"

#include "pictures/pictures.h"
#include "sheet/snapshot.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kumi {

namespace {

// Bytes a pixel of a photo takes in a JPEG file at a quality, measured on photos laid out and
// saved at print size (the sheet's own pictures are decoded at the output's size, so their
// detail per pixel is that of a camera photo scaled down); between two rows the figure is
// interpolated.
constexpr std::array<std::pair<int, double>, 7> kJpegPhoto{{
    {1, 0.015},
    {50, 0.05},
    {70, 0.07},
    {80, 0.09},
    {90, 0.13},
    {95, 0.19},
    {100, 0.5},
}};
// Plain canvas, captions and title in a JPEG file.
constexpr double kJpegPlain = 0.01;
// Photos in a PNG file (deflate keeps about half of their three bytes), a tiled pattern (whose
// tiles repeat along a row, which deflate finds), and plain canvas.
constexpr double kPngPhoto = 1.4;
constexpr double kPngPattern = 0.3;
constexpr double kPngPlain = 0.02;
// Qt's PDF writer embeds a picture as a JPEG file of quality 94; the fonts of the captions and
// the page descriptions come on top.
constexpr int kPdfPictureQuality = 94;
constexpr qint64 kPdfFixed = 32 * 1024;
constexpr qint64 kFileFixed = 16 * 1024;
// A real output may be this much smaller than expected (darker, plainer or softer photos).
constexpr double kLeastShare = 0.25;

double jpegPhotoBytes(int quality)
{
    quality = std::clamp(quality, 1, 100);
    for (size_t i = 1; i < kJpegPhoto.size(); ++i) {
        const auto [q1, b1] = kJpegPhoto[i - 1];
        const auto [q2, b2] = kJpegPhoto[i];
        if (quality <= q2) return b1 + (b2 - b1) * double(quality - q1) / double(q2 - q1);
    }
    return kJpegPhoto.back().second;
}

double fileBytes(OutputKind kind, qint64 output, qint64 pictures, qint64 pattern, int quality)
{
    // Pictures overlapping or reaching past the canvas cover no more than the whole picture.
    if (kind != OutputKind::Pdf) pictures = std::min(pictures, output);
    pattern = std::clamp<qint64>(pattern, 0, std::max<qint64>(output - pictures, 0));
    const double plain = double(std::max<qint64>(output - pictures - pattern, 0));
    switch (kind) {
        case OutputKind::Jpeg:
            // A pattern is a texture, as dense as a photo.
            return kFileFixed + (pictures + pattern) * jpegPhotoBytes(quality) + plain * kJpegPlain;
        case OutputKind::Png:
            return kFileFixed + pictures * kPngPhoto + pattern * kPngPattern + plain * kPngPlain;
        case OutputKind::Pdf:
            return kPdfFixed + pictures * jpegPhotoBytes(kPdfPictureQuality);
    }
    return 0;
}

}  // namespace

OutputEstimate estimateOutput(OutputKind kind, const OutputPixels& pixels, int quality)
{
    const qint64 output = std::max<qint64>(pixels.output, 0);
    const qint64 pictures = std::max<qint64>(pixels.pictures, 0);
    const qint64 detail = std::clamp<qint64>(pixels.detail, 0, pictures);
    OutputEstimate estimate;
    estimate.expected = qint64(fileBytes(kind, output, pictures, pixels.pattern, quality));
    // At least: the pictures' own detail, the pattern counted as plain canvas (it is tiled
    // enlarged at a high resolution).
    estimate.least = qint64(fileBytes(kind, output, detail, 0, quality) * kLeastShare);
    return estimate;
}

OutputEstimate estimateSheetOutput(const SheetSnapshot& sheet, OutputKind kind, int dpi,
                                   int quality, const PaperChoice& paper)
{
    double scale = dpi / 1440.0;
    if (kind == OutputKind::Pdf) {
        const QPageLayout layout(QPageSize(paper.size), paper.orientation, QMarginsF(0, 0, 0, 0));
        const std::vector<PagePlacement> pages =
            planPages(sheet.canvas.size(), layout.fullRectPixels(dpi).size(), dpi, paper.fit);
        scale = pages.empty() ? 0 : pages.front().scale;
    }
    const QSize whole = SheetRenderer::outputSize(sheet.canvas.size(), dpi / 1440.0);
    OutputPixels pixels;
    pixels.output = qint64(whole.width()) * whole.height();
    for (const CellSnapshot& cell : sheet.cells) {
        if (cell.removed) continue;
        double covered = cell.rect.width() * cell.rect.height() * scale * scale;
        if (kind == OutputKind::Pdf) {
            // A PDF holds each picture at no more pixels than its photo has: larger, it is
            // stretched on the page (its cell's bitmap when the file cannot be read).
            const PictureInfo info = readPictureInfo(cell.path);
            const QSize own = info.ok() ? info.pixels : cell.bitmap.size();
            covered = std::min(covered, double(own.width()) * own.height());
        }
        pixels.pictures += qint64(covered);
        // The cell's bitmap has no more pixels than its picture, so at least this much detail.
        const double held = double(cell.bitmap.width()) * cell.bitmap.height();
        pixels.detail += qint64(std::min(covered, held));
    }
    // A pattern is tiled over the rest of a picture; a PDF holds its tile once.
    if (!sheet.patternFile.isEmpty() && kind != OutputKind::Pdf)
        pixels.pattern = std::max<qint64>(pixels.output - pixels.pictures, 0);
    return estimateOutput(kind, pixels, quality);
}

}  // namespace kumi
