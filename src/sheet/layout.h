#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace kumi {

class Context;
struct Display;

// "一覧表示決定": every selected file of the file list, in list order, becomes a new cell after
// the cells already on the sheet, rows wrapping at the canvas width, with the caption of the
// current caption mode; then the pattern is tiled. Files that cannot be loaded are skipped and
// named in one message at the end; the sheet holds at most 100 cells until it is cleared.
void placeSelectedPictures(Context& ctx);

// What the layout needs to know of the cell size boxes and the width rule.
struct CellRule {
    double width = 0;   // Text1, twips
    double height = 0;  // Text2, twips
    int kankaku = 0;    // 0 width follows the picture's ratio, 1 all cells `width` wide
};

// The cell's size in twips for a picture whose own height / own width is `ratio`.
QSizeF cellSizeTwips(const CellRule& rule, double ratio);

// A picture decoded for its cell: the bitmap at the cell's whole-pixel size and the picture's
// natural size. Made on a worker thread.
struct DecodedCell {
    QImage bitmap;
    QSizeF natural;  // HIMETRIC, see naturalHimetric
    QString error;
    QString reason;  // why it cannot be placed, as the end-of-run message says it
};
DecodedCell decodeForCell(const QString& path, const CellRule& rule, const Display& display);

}  // namespace kumi
