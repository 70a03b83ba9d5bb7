#pragma once

namespace kumi {

class Context;

// "表示消去": removes the selected picture's cell and caption; the number stays empty and the
// other pictures keep theirs. The picture placed last cannot be removed (the next layout
// continues from it). Clears the selection.
void removeSelectedPicture(Context& ctx);

// "全消去": removes every cell and caption, erases the pattern drawn on the canvas and on the
// sheet window, hides the title and sets the title menu back to "無し", so that the next layout
// starts again from number 1 at the top margin. Clears the selection. Caption mode, colours, the
// canvas's place and size and the title's text, font and place stay.
void clearSheet(Context& ctx);

}  // namespace kumi
