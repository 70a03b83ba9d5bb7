#pragma once

#include <QString>
#include <QStringList>

namespace kumi {

class Context;
struct CellRule;
struct CellSnapshot;
struct DecodedCell;
struct Display;
struct SheetSnapshot;

// Puts a sheet read from a file (or a recovery file) on the sheet window as one undoable step.
// Its cells, captions and title stand at once; the pictures are decoded on the layout's worker
// queue and come into their cells one by one, the window repainting and the main window naming
// each file, as a layout does. Pictures that are missing or cannot be read keep an empty framed
// cell; pictures replaced by another of another size since the sheet was saved are shown in
// their cells as they are. Both are named in one message at the end. Nothing happens while a
// layout or another reopening runs.
void putSheetOnWindow(Context& ctx, SheetSnapshot sheet);

// The cell rule a reopened cell's picture is decoded with: the cell's own size.
CellRule reopenedCellRule(const CellSnapshot& cell);
// Cell `cell` of a reopened sheet given its picture `decoded`: its bitmap and natural size, or,
// when it cannot be read, an empty framed cell (false). The file is added to `missing`, or to
// `replaced` when it is another picture of another size now.
bool fillReopenedCell(CellSnapshot& cell, const DecodedCell& decoded, const Display& display,
                      QStringList& missing, QStringList& replaced);
// The one message naming the missing and the replaced pictures (empty: none).
QString reopenedMessage(const QStringList& missing, const QStringList& replaced);

}  // namespace kumi
