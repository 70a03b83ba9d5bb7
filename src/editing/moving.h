#pragma once

namespace kumi {

class Context;

enum class MoveDirection { Right, Left, Up, Down };

// Step sizes in twips. The title steps 80, or 300 with "高速移動", in every direction; the canvas
// and a picture step 50, or with "高速移動" 500 sideways and 300 up and down.
double titleStep(bool fast);
double pictureStep(MoveDirection direction, bool fast);

// "右移動", "左移動", "上移動", "下移動": one step of the title when it is selected, else of the
// whole canvas when "全画像移動" is checked, else of the selected picture's cell and caption
// (the caption then in front). With none of these it asks for a picture to be selected. The
// choice and the step are read at each click; positions are not limited.
void moveSelection(Context& ctx, MoveDirection direction);

// "原点": the canvas back to the sheet window's top left corner.
void moveCanvasToOrigin(Context& ctx);

}  // namespace kumi
