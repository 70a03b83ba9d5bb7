#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <vector>

namespace kumi {

class Context;

// One label on the sheet as it stands: a caption or the album title. Lengths are twips,
// relative to the canvas.
struct LabelSnapshot {
    QString text;
    QRectF rect;
    bool visible = false;
    int borderStyle = 0;  // 0 none, 1 a single-line frame
    bool opaque = true;   // false: what lies behind shows through
    QColor background;
    QColor foreground;
    QString face;  // the face name as the program set it (a Windows name: "ＭＳ ゴシック")
    double pointSize = 0;
    bool bold = false;
    bool italic = false;

    bool operator==(const LabelSnapshot&) const = default;
};

// One number of the sheet: a cell with its caption, or a gap left by a removal.
struct CellSnapshot {
    bool removed = true;
    QString path;  // the picture file the cell came from
    QRectF rect;   // the cell, twips, relative to the canvas
    int borderStyle = 0;
    bool stretch = true;
    QImage bitmap;   // the bitmap the cell holds, shared with it (never copied)
    QSizeF natural;  // the picture's natural size, HIMETRIC
    bool hasCaption = false;
    LabelSnapshot caption;
};

// The check marks of the main window's menus that say how the sheet looks (-1: none set): the
// caption mode, the title, caption background, frame and font size, canvas width, width rule
// and picture frame.
struct MenuMarks {
    int captionMode = -1;        // m11
    int title = -1;              // al11
    int captionBackground = -1;  // m121
    int captionFrame = -1;       // m131
    int captionFontSize = -1;    // m141
    int canvasWidth = -1;        // scwid11
    int spacing = -1;            // m221
    int pictureFrame = -1;       // m711

    bool operator==(const MenuMarks&) const = default;
};

// The whole album sheet as a value: what a sheet file keeps, what undo steps back to and what
// the print renderer draws. Taking one is cheap: the bitmaps are shared, not copied.
struct SheetSnapshot {
    // The canvas: its place in the sheet window and size (twips), its colour, and the pattern
    // tiled over it (patternFile empty: nothing drawn on it).
    QRectF canvas;
    QColor canvasColour;
    QColor windowColour;  // the sheet window's own background
    QString patternText;  // the main window's pattern list text
    QString patternFile;  // the file whose tiles are on the canvas, relative to the program folder

    int16_t labelno = 0;
    int16_t kankaku = 0;
    double sw = 0;
    int16_t maxid = 0;
    double maxtop = 0;

    LabelSnapshot title;
    // The looks new cells and captions start from.
    int cellTemplateBorder = 0;
    LabelSnapshot captionTemplate;

    std::vector<CellSnapshot> cells;  // cells[n - 1] is number n, for n = 1..maxid
    // The numbers of the cells as they overlap, the bottom one first; empty: in number order,
    // the highest on top (as a layout stacks them).
    std::vector<int> stacking;

    MenuMarks marks;

    const CellSnapshot* cell(int n) const
    {
        return n >= 1 && n <= int(cells.size()) ? &cells[size_t(n - 1)] : nullptr;
    }

    // The numbers of the cells that are there, the bottom one first.
    std::vector<int> cellsBottomToTop() const;
};

// The sheet as it stands in the sheet window and the shared state.
SheetSnapshot takeSnapshot(Context& ctx);

// True when `a` and `b` are the same sheet: the same numbers, places, texts and looks, and each
// cell holding the same bitmap (the one shared, not equal pixels).
bool sameSheet(const SheetSnapshot& a, const SheetSnapshot& b);

// Puts the sheet back as `snapshot` holds it: the cells are made afresh from the bitmaps it
// holds (nothing is decoded), the captions, title, templates, menu marks and shared fields set,
// and the pattern tiled again when the canvas's tiling differs. The selection is kept when its
// number still names a cell.
void restoreSnapshot(Context& ctx, const SheetSnapshot& snapshot);
// The value restoring `snapshot` over the sheet `now` makes: the colours and looks the snapshot
// leaves out taken from `now`, the caption template where `now` has it, hidden, a cell that
// does not stretch its picture as large as its bitmap, every label as large as its text here.
SheetSnapshot restoredSheet(const SheetSnapshot& snapshot, const SheetSnapshot& now);

}  // namespace kumi
