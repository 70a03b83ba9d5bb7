#pragma once

#include <QPoint>
#include <QPointF>

class QWidget;

namespace kumi {

class Context;
class Form2;

// Load of the sheet window: the templates and the title hidden, the title centred at the top,
// the window keeping what is drawn on it.
void loadSheetWindow(Context& ctx);

// Connects the sheet window's controls to their handlers; cells and captions are connected as
// the layout makes them.
void wireSheetWindow(Context& ctx, Form2& form);
void wireCell(Context& ctx, Form2& form, int n);
void wireCaption(Context& ctx, Form2& form, int n);

// Brings `cell` in front of the other cells, still behind every caption, the title and the
// editors: nothing on the canvas hides a caption.
void raiseCell(Form2& form, QWidget* cell);

// Double-click on cell i: selects picture i and shows it in the main window's preview.
void selectPicture(Context& ctx, int i);

// Mouse press on the canvas (canvas twips) or on cell i (twips from the cell's corner): where a
// drag starts.
void onCanvasPressed(Context& ctx, QPointF pos);
void onCellPressed(Context& ctx, int i, QPointF pos);
// Mouse move with `buttons` held over the canvas or a cell: the left button alone starts a
// drag of the canvas, the outline held at `grab` (canvas pixels).
void onCanvasOrCellMoved(Context& ctx, int buttons, QPoint grab);
// The drag dropped on the window (window twips), the canvas (canvas twips) or cell j (twips from
// the cell's corner): the canvas moves by the pointer's displacement from the press.
void onDropOnWindow(Context& ctx, QPointF pos);
void onDropOnCanvas(Context& ctx, QPointF pos);
void onDropOnCell(Context& ctx, int j, QPointF pos);

// Captions: a click brings one to the front, a double-click opens the editor under it.
void onCaptionClicked(Context& ctx, int i);
void onCaptionDoubleClicked(Context& ctx, int i);
// Enter in the caption editor or the title editor.
void commitCaptionEditor(Context& ctx);
void onTitleDoubleClicked(Context& ctx);
void commitTitleEditor(Context& ctx);
// Escape in the caption editor or the title editor: the edit is given up, the caption or the
// title keeps its text, and the editor closes empty.
void cancelCaptionEditor(Context& ctx);
void cancelTitleEditor(Context& ctx);

// The wheel and the page keys move the canvas as a drag does, `by` twips (right and down
// positive): a chain of them is one step to undo. Scrolling stops where the canvas's edge meets
// the window's, so it never scrolls the sheet out of sight, and never pulls back a canvas that a
// drag put further out.
void scrollCanvas(Context& ctx, QPointF by);
// The wheel turned over the sheet window (over a cell, a caption, the title or the canvas):
// `angle` in eighths of a degree, `pixels` when the device measures them (a touchpad);
// `sideways` (Shift held) turns a vertical wheel into a horizontal one.
void onSheetWheel(Context& ctx, QPoint angle, QPoint pixels, bool sideways);
// Page Up and Page Down scroll a window's height less a wheel notch, Home puts the canvas back at
// the window's corner as "原点" does. False for any other key, which goes on as usual.
bool onSheetScrollKey(Context& ctx, int qtKey);

// The one-shot timer: the window 400 twips down, once.
void onSheetTimer(Context& ctx);

}  // namespace kumi
