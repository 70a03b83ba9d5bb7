#include "printing/output.h"

#include "pictures/imagestream.h"

#include <QIODevice>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace kumi {

namespace {

constexpr qint64 kBandBytes = 48ll << 20;

}  // namespace

std::vector<PagePlacement> planPages(QSizeF sheetTwips, QSize pageDevice, double dpi, bool fit)
{
    std::vector<PagePlacement> pages;
    const int margin = int(std::lround(kPaperMarginMm / 25.4 * dpi));
    const QRect inside(margin, margin, pageDevice.width() - 2 * margin,
                       pageDevice.height() - 2 * margin);
    if (inside.isEmpty() || sheetTwips.isEmpty()) return pages;
    if (fit) {
        const double scale =
            std::min(inside.width() / sheetTwips.width(), inside.height() / sheetTwips.height());
        const QSizeF used = sheetTwips * scale;
        const QPointF origin(std::round(inside.left() + (inside.width() - used.width()) / 2),
                             double(inside.top()));
        pages.push_back({scale, origin, inside});
        return pages;
    }
    const double scale = dpi / 1440.0;
    const QSize whole = SheetRenderer::outputSize(sheetTwips, scale);
    const int across = std::max(1, (whole.width() + inside.width() - 1) / inside.width());
    const int down = std::max(1, (whole.height() + inside.height() - 1) / inside.height());
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column)
            pages.push_back({scale,
                             QPointF(inside.left() - column * inside.width(),
                                     inside.top() - row * inside.height()),
                             inside});
    return pages;
}

bool writeSheetPicture(QIODevice& device, SheetRenderer& renderer, OutputKind kind, int dpi,
                       int quality, const RenderProgress& progress, QString* error)
{
    const double scale = dpi / 1440.0;
    const QSize size = SheetRenderer::outputSize(renderer.sizeTwips(), scale);
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (size.isEmpty()) return fail(QStringLiteral("empty sheet"));
    std::unique_ptr<BandWriter> writer =
        kind == OutputKind::Jpeg ? makeJpegBandWriter(quality) : makePngBandWriter();
    if (!writer->start(device, size.width(), size.height(), dpi)) return fail(writer->error());
    const int bandRows =
        int(std::clamp<qint64>(kBandBytes / (qint64(size.width()) * 4), 16, size.height()));
    QImage band;
    try {
        band = QImage(size.width(), bandRows, QImage::Format_RGB32);
    } catch (const std::bad_alloc&) {
    }
    if (band.isNull()) return fail(QStringLiteral("out of memory"));
    const int dotsPerMetre = int(std::lround(dpi / 0.0254));
    band.setDotsPerMeterX(dotsPerMetre);
    band.setDotsPerMeterY(dotsPerMetre);
    for (int top = 0; top < size.height(); top += bandRows) {
        const int rows = std::min(bandRows, size.height() - top);
        band.fill(Qt::white);
        {
            QPainter p(&band);
            p.translate(0, -top);
            if (!renderer.render(p, scale, QPointF(0, 0), QRect(0, top, size.width(), rows),
                                 progress)) {
                if (error) error->clear();
                return false;
            }
        }
        const QImage rowsDone = rows == bandRows ? band : band.copy(0, 0, size.width(), rows);
        if (!writer->writeRows(rowsDone)) return fail(writer->error());
    }
    if (!writer->finish()) return fail(writer->error());
    return true;
}

namespace {

// The pages of one sheet on `device`, painted by `p`; `newPageFirst` starts them on a new page
// (a sheet after another in the same document).
bool paintPages(QPainter& p, QPagedPaintDevice& device, SheetRenderer& renderer, bool fit,
                const RenderProgress& progress, bool newPageFirst, int* pageCount)
{
    const QPageLayout layout = device.pageLayout();
    const int resolution = device.logicalDpiX();
    const QSize page = layout.fullRectPixels(resolution).size();
    const std::vector<PagePlacement> pages = planPages(renderer.sizeTwips(), page, resolution, fit);
    if (pageCount) *pageCount = int(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        if ((i > 0 || newPageFirst) && !device.newPage()) return false;
        renderer.forgetKept();
        const PagePlacement& place = pages[i];
        p.save();
        p.setClipRect(place.area);
        const bool done = renderer.render(p, place.scale, place.origin, place.area, progress);
        p.restore();
        if (!done) return false;
    }
    return true;
}

QPageLayout pageLayoutFor(const PaperChoice& paper)
{
    return QPageLayout(QPageSize(paper.size), paper.orientation, QMarginsF(0, 0, 0, 0));
}

}  // namespace

bool paintSheetPages(QPagedPaintDevice& device, SheetRenderer& renderer, bool fit,
                     const RenderProgress& progress, int* pageCount)
{
    QPainter p(&device);
    if (!p.isActive()) return false;
    if (!paintPages(p, device, renderer, fit, progress, false, pageCount)) return false;
    return p.end();
}

SheetPdf::SheetPdf(QIODevice& device, int dpi, const QString& title)
    : device_(device, text_), pdf_(&device_)
{
    pdf_.setCreator(QStringLiteral("組写真"));
    pdf_.setTitle(title);
    // PDF/A-1b is how the PDF writer names its colours sRGB (an sRGB output intent), which is
    // what every picture was converted to; it allows no transparency, so transparent pictures
    // are drawn over the sheet beneath them first (see add()).
    pdf_.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    pdf_.setResolution(dpi);
}

SheetPdf::~SheetPdf() = default;

bool SheetPdf::add(SheetRenderer& renderer, const PaperChoice& paper,
                   const RenderProgress& progress, QString* error)
{
    // The paper of a later sheet applies from the new page it starts on.
    pdf_.setPageLayout(pageLayoutFor(paper));
    renderer.setOpaquePictures(true);
    // The fonts' maps back to characters are written at the end, from what was drawn.
    renderer.forEachLabel([this](const LabelSnapshot& label) {
        text_.add(label.text, SheetRenderer::labelFont(label, std::max(1.0, label.pointSize)));
    });
    const bool first = !painter_.isActive();
    if (first && !painter_.begin(&pdf_)) {
        if (error) *error = QStringLiteral("cannot start the PDF");
        return false;
    }
    const bool done = paintPages(painter_, pdf_, renderer, paper.fit, progress, !first, nullptr);
    if (!done && error) error->clear();
    return done;
}

bool SheetPdf::finish()
{
    return painter_.isActive() && painter_.end() && device_.finish();
}

bool writeSheetPdf(QIODevice& device, SheetRenderer& renderer, int dpi, const PaperChoice& paper,
                   const RenderProgress& progress, QString* error, const QString& title)
{
    SheetPdf pdf(device, dpi, title);
    return pdf.add(renderer, paper, progress, error) && pdf.finish();
}

}  // namespace kumi
