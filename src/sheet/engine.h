#pragma once

#include "platform/units.h"
#include "sheet/snapshot.h"

#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

namespace kumi {

// The sheet engine: the album sheet as a value (SheetSnapshot) laid out by pure functions, from
// the pictures' own sizes and the options, with no window. The sheet window shows the value,
// the print renderer draws it, a sheet file keeps it.
//
// Every length of a sheet is measured on one grid, whatever screen shows it: the pixel of a
// 96-dpi screen, 15 twips. Captions and the title are as large as their text drawn on that grid;
// a screen of another scale shows the same sheet larger or smaller.
inline constexpr double kSheetTwipsPerPixel = 15.0;

// The screen a sheet is laid out for, in twips: the screen's device pixels on the sheet's grid,
// whatever scale the desktop shows it at. The canvas starts as wide and high, and grows past its
// height; a screen of 1920 x 1080 pixels lays out the sheet of the command line at any scale.
QSizeF sheetScreen(const Display& display);

// What the layout knows of the cell size boxes and the width rule.
struct CellRule {
    double width = 0;   // "横", twips
    double height = 0;  // "縦", twips
    int kankaku = 0;    // 0 the width follows the picture's ratio, 1 all cells `width` wide
};

// The cell's size in twips for a picture whose own height / own width is `ratio`.
QSizeF cellSizeTwips(const CellRule& rule, double ratio);

// The options a picture is placed with: the cell rule, the caption mode, the canvas width the
// rows wrap at, the height of the screen the canvas grows past, the five layout settings, and
// whether a caption placed shows the album title (its menu on "無し").
struct LayoutOptions {
    CellRule rule;
    int labelno = 0;
    double sw = 0;
    double screenHeight = 0;
    double topMargin = 0;
    double columnGap = 0;
    double rowGap = 0;
    double captionOffsetX = 0;
    double captionOffsetY = 0;
    bool captionShowsTitle = false;
};

// A picture to place: its file, its name in the file list, its natural size (HIMETRIC, only the
// ratio counts), what the size and date captions say of the file, and the bitmap its cell holds
// (null: none yet).
struct SheetPicture {
    QString path;
    QString name;
    QSizeF natural;
    qint64 bytes = 0;
    QString modified;
    QImage bitmap;
};

// The caption of cell `n` for caption mode `labelno` (empty for 0: no caption).
QString captionFor(int labelno, const SheetPicture& picture, int n);

// The face, size and style a label is drawn in.
QFont labelFont(const LabelSnapshot& label);
// The size in twips a label takes for its text in its face and frame, on the sheet's grid. The
// title (`clickableWhenEmpty`) keeps the width of one full-width character when it is empty.
QSizeF labelSize(const LabelSnapshot& label, bool clickableWhenEmpty = false);
// The label sized to its text, its corner kept.
void fitLabel(LabelSnapshot& label, bool clickableWhenEmpty = false);
// The title and every label sized to their text (a sheet read from a file drawn with the faces
// of this machine).
void fitLabels(SheetSnapshot& sheet);

// The default look of a label on the sheet: its frame, background, colours and face.
LabelSnapshot defaultLabel(const QString& face, double pointSize, bool bold);

// The sheet before anything is placed, on a screen `screenWidth` x `screenHeight` twips: the
// canvas the size of the screen, the hidden title centred in the sheet window, the templates
// framed.
SheetSnapshot blankSheet(double screenWidth, double screenHeight);

// The cell template, the previous cell of cell 1: left 15, 75 wide, 1095 high, at the top margin.
QRectF cellTemplateRect(double topMargin);

// Places `picture` as the next cell, number maxid + 1, after cell maxid (the template before the
// first) in the same row, or at the left of a new row below the lowest cell when it would pass
// `sw`; gives it the caption of the caption mode; and sets the canvas's height. The number.
int placePicture(SheetSnapshot& sheet, const LayoutOptions& options, const SheetPicture& picture);

// Every picture placed in order, as long as the sheet has room (100 cells); the pictures placed.
int layOut(SheetSnapshot& sheet, const LayoutOptions& options,
           const std::vector<SheetPicture>& pictures);

// Edits of the sheet, each as a command of the window makes it.

// Cell n and its caption moved by `by` twips (each keeps its own place relative to the other).
void moveCell(SheetSnapshot& sheet, int n, QPointF by);
// Cell n on top of the other cells.
void bringCellToTop(SheetSnapshot& sheet, int n);
// Cell n and its caption gone; its number stays a gap.
void removeCell(SheetSnapshot& sheet, int n);
// "全消去": no cells, the next picture numbered 1 at the top margin, the title hidden, the
// pattern gone from the canvas.
void clearCells(SheetSnapshot& sheet);
// A caption's or the title's new text, the label sized to it.
void setCaptionText(SheetSnapshot& sheet, int n, const QString& text);
void setTitleText(SheetSnapshot& sheet, const QString& text);
// `change` made to the caption template and to every caption there is, each sized to its text
// again.
void restyleCaptions(SheetSnapshot& sheet, const std::function<void(LabelSnapshot&)>& change);
// The title changed by `change`, sized to its text again.
void restyleTitle(SheetSnapshot& sheet, const std::function<void(LabelSnapshot&)>& change);

}  // namespace kumi
