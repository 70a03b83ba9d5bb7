#pragma once

#include <QPointF>

namespace kumi {

class Caption;
class Context;
struct Display;
class ImageBox;
struct LabelSnapshot;
struct SheetSnapshot;

// The sheet window shows a sheet value (sheet/engine.h): its cells, captions, title and canvas
// are made, placed and dressed from the value, never read back from them. A command changes the
// value first, then makes the widgets it changed show it again.

// The sheet the window shows.
SheetSnapshot& shownSheet(Context& ctx);

// The shared fields that follow the sheet: maxid, maxtop and the paths of its pictures.
void mirrorSheetState(Context& ctx);

// `label` takes the look, text, place, size and visibility `value` gives it.
void showLabel(const Display& d, Caption* label, const LabelSnapshot& value);

// Only the text of `value`, and the size it takes.
void showLabelText(const Display& d, Caption* label, const LabelSnapshot& value);

// Makes the widget of cell n from the value, hidden: on top of the other cells, wired, framed,
// sized and placed, holding its bitmap.
ImageBox* makeCell(Context& ctx, int n);
// Makes the caption of cell n from the value, in front of everything on the canvas.
Caption* makeCaption(Context& ctx, int n);

// Cell n and its caption where the value has them.
void showCellPlace(Context& ctx, int n);
// The caption of cell n, or the caption template and every caption, as the value has them.
void showCaption(Context& ctx, int n);
void showCaptions(Context& ctx);
// The title as the value has it, or only its place.
void showTitle(Context& ctx);
void showTitlePlace(Context& ctx);
// The canvas's place and size, and its colour and the window's.
void showCanvas(Context& ctx);
// The canvas put at `at` (sheet window twips), and shown there.
void putCanvasAt(Context& ctx, QPointF at);

// Everything afresh from the value: every cell and caption made again, stacked as the value
// stacks them, the templates, the title and the canvas (an undo, a sheet file).
void showSheet(Context& ctx);

}  // namespace kumi
