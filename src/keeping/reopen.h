#pragma once

namespace kumi {

class Context;
struct SheetSnapshot;

// Puts a sheet read from a file (or a recovery file) on the sheet window as one undoable step.
// Its cells, captions and title stand at once; the pictures are decoded on the layout's worker
// queue and come into their cells one by one, the window repainting and the main window naming
// each file, as a layout does. Pictures that are missing or cannot be read keep an empty framed
// cell; pictures replaced by another of another size since the sheet was saved are shown in
// their cells as they are. Both are named in one message at the end. Nothing happens while a
// layout or another reopening runs.
void putSheetOnWindow(Context& ctx, SheetSnapshot sheet);

}  // namespace kumi
