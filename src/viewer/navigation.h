#pragma once

#include <QString>
#include <optional>

namespace kumi {

class Context;

enum class Direction { Forward, Backward };
enum class DropTarget { Picture, Window };

// Shows the next or previous sheet picture from the one the number label names, skipping
// pictures that cannot be shown; at either end of the sheet it says so instead.
void stepViewer(Context& ctx, Direction direction);

// The picture number in the viewer's number label: the text after its first five characters,
// leading blanks ignored; empty when no whole number follows.
std::optional<int> shownPictureNumber(const QString& label);

// Mouse on Form3.Image1 (button 1 left, 2 right, 4 middle; `buttons` their sum; shift 2 = Ctrl
// alone). Positions in twips relative to the picture control.
void onPicturePress(Context& ctx, int button, int shift, float x, float y);
void onPictureMove(Context& ctx, int buttons, int shift, float x, float y);
void onPictureRelease(Context& ctx, int button, int shift, float x, float y);

// The end of a move: the dragged picture dropped on itself or on the window background, at a
// position in twips relative to what it was dropped on.
void onViewerDrop(Context& ctx, DropTarget target, float x, float y);

// A press on the viewer's background: left steps forward, right back.
void onViewerBackgroundPress(Context& ctx, int button, float x, float y);

// Keys on the viewer: Esc puts it away and brings the main window back; F1 and F2 as on the
// other windows.
void onViewerKey(Context& ctx, int keyCode);

}  // namespace kumi
