#pragma once

#include <QRectF>

namespace kumi {

class Context;
struct AppState;

// The part of the viewer picture to save, in twips from the picture control's top-left corner:
// the crop rectangle with its corners put in order, or the whole control (`controlWidth` x
// `controlHeight`) when no crop is marked or the marked one is empty.
QRectF cropOnViewer(const AppState& state, double controlWidth, double controlHeight);

// "1枚変形画像保存": copies the viewer's picture as shown, cut to the crop, into Form10, shows
// it there, then asks for a folder and a name and writes it as a JPEG file through a temporary
// BMP file.
void saveViewerPicture(Context& ctx);

}  // namespace kumi
