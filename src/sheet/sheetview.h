#pragma once

namespace kumi {

class Caption;
class Context;
struct Display;
class ImageBox;
struct LabelSnapshot;
struct SheetSnapshot;

// The sheet window shows a sheet value (sheet/engine.h): its cells, captions, title and canvas
// are made, placed and dressed from the value, never read back from them.

// The sheet the window shows.
SheetSnapshot& shownSheet(Context& ctx);

// `label` takes the look, text, place, size and visibility `value` gives it.
void showLabel(const Display& d, Caption* label, const LabelSnapshot& value);

// Makes the widget of cell n from the value, hidden: on top of the other cells, wired, framed,
// sized and placed, holding its bitmap.
ImageBox* makeCell(Context& ctx, int n);
// Makes the caption of cell n from the value, in front of everything on the canvas.
Caption* makeCaption(Context& ctx, int n);

}  // namespace kumi
