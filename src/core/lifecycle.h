#pragma once

namespace kumi {

class Context;

// Closing the main window: unloads the sheet window, the viewer and the colour window, in this
// order; the sheet window's own unload then takes the rest.
void onMainWindowUnload(Context& ctx);

// Closing the sheet window: unloads every other window, which ends the program.
void onSheetWindowUnload(Context& ctx);

// "閉じる": ends the program at once, without running any unload handler.
void closeProgram(Context& ctx);

// F1 brings the main window back and to the front, F2 the sheet window; other keys pass on.
void onWindowKey(Context& ctx, int keyCode);

}  // namespace kumi
