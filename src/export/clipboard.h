#pragma once

namespace kumi {

class Context;

// "クリップボードへ転送" item `index`, after moving the check mark to it: 0 puts the selected
// cell's picture on the clipboard, 1 the viewer's picture at its own size (each clears the
// clipboard first, so with nothing to put it ends empty), 2 lifts the sheet window 400 twips
// above the screen for the user's own Alt+PrintScreen and starts the sheet window's timer that
// brings it back.
void copyToClipboard(Context& ctx, int index);

// "クリップボードから一枚画像フォームへ取込み": shows the clipboard's picture in the viewer;
// with no picture on the clipboard it says so and leaves the viewer as it was.
void pasteIntoViewer(Context& ctx);

}  // namespace kumi
