#pragma once

#include "printing/pdftext.h"
#include "printing/renderer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QString>
#include <vector>

class QIODevice;
class QPagedPaintDevice;

namespace kumi {

enum class OutputKind { Pdf, Jpeg, Png };

// The paper for PDF and the printer: its size and orientation, and whether the sheet is scaled
// to fit one page inside a margin or printed at its true size across as many pages as it takes.
struct PaperChoice {
    QPageSize::PageSizeId size = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool fit = true;
};

// The margin kept round the sheet on paper.
inline constexpr double kPaperMarginMm = 10.0;

// Where the sheet stands on one page: device units per twip, the canvas's corner, and the part
// of the page it may draw in.
struct PagePlacement {
    double scale = 0;
    QPointF origin;
    QRect area;
};

// The pages of a sheet of `sheetTwips` on a page of `pageDevice` device units at `dpi`.
std::vector<PagePlacement> planPages(QSizeF sheetTwips, QSize pageDevice, double dpi, bool fit);

// The largest side of a JPEG or PNG picture the program writes, in pixels: the JPEG format's own
// limit less a margin, kept for PNG too so that the pictures open anywhere.
inline constexpr int kMaxOutputSide = 65500;

// Writes the sheet as a picture at `dpi`, drawn and written a band of rows at a time so the
// whole picture is never held. False when stopped or failed (`error` says which, empty when the
// progress stopped it).
bool writeSheetPicture(QIODevice& device, SheetRenderer& renderer, OutputKind kind, int dpi,
                       int quality, const RenderProgress& progress, QString* error);

// Draws the sheet on the pages of a PDF writer or a printer, `device` set up with its page
// layout (no margins of its own) and resolution: the pictures are decoded for its resolution.
bool paintSheetPages(QPagedPaintDevice& device, SheetRenderer& renderer, bool fit,
                     const RenderProgress& progress, int* pages = nullptr);

// Writes the sheet as a PDF document on the chosen paper; the pictures at `dpi`. `title` is the
// document's title.
bool writeSheetPdf(QIODevice& device, SheetRenderer& renderer, int dpi, const PaperChoice& paper,
                   const RenderProgress& progress, QString* error, const QString& title = {});

// A PDF document of several sheets, each starting on a new page on the paper given for it; the
// pictures at the document's `dpi`; its text (the title and the captions) copies and searches
// as it was typed. Nothing of it is complete before finish().
class SheetPdf {
public:
    SheetPdf(QIODevice& device, int dpi, const QString& title);
    ~SheetPdf();
    SheetPdf(const SheetPdf&) = delete;
    SheetPdf& operator=(const SheetPdf&) = delete;

    // The sheet's pages after those before. False when stopped (`error` empty) or failed.
    bool add(SheetRenderer& renderer, const PaperChoice& paper, const RenderProgress& progress,
             QString* error);
    // Ends the document; false when it holds no page or could not be ended.
    bool finish();

private:
    PdfTypedText text_;
    PdfTextDevice device_;
    QPdfWriter pdf_;
    QPainter painter_;
};

}  // namespace kumi
