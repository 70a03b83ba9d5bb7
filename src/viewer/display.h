#pragma once

#include "platform/controls/window.h"

#include "viewer/picturesource.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <optional>

class QWidget;

namespace kumi {

class Context;

// The viewer's size modes, the items of the menu shows11.
enum SizeMode : int {
    kModeScreenWithTaskbar = 0,  // 最大表示（タスクバー表示有り）: normal window over the screen
    kModeScreen = 1,      // 最大表示
    kModeActualSize = 2,  // 実画像サイズ
    kModeMedium = 3,      // 中間サイズ
    kModeSmall = 4,       // 小サイズ
    kModeFreeSize = 5,    // 自由サイズ（右ドラッグ）
};

// The box pictures are fitted into (pwidth3 x pheight3, and oritu = pheight3 / pwidth3).
struct FittingBox {
    int16_t width = 0;
    int16_t height = 0;
    float ratio = 0;
};

// The box for a width and height in twips, rounded half to even. Empty when the width rounds to
// zero (no ratio), or, unless `clamp`, when a side does not fit 16 bits; with `clamp` a side
// beyond 16 bits is clamped, as start-up does with the screen size.
std::optional<FittingBox> fittingBox(double width, double height, bool clamp);

// Where prepareModeBox puts the picture control in modes 0, 1, 3, 4 and 5, in twips: three
// quarters as tall as it is wide, and never past the screen's bottom edge.
QRectF modeBoxRect(const Context& ctx, int mode);

// Display routines shared by the open command, the size modes, navigation and the slide show.
// Those that can fail return false and leave what they have not reached yet unchanged.

// Window state, stretch, size and place of the picture control for mode 0, 1, 3, 4 or 5.
void prepareModeBox(Context& ctx, int mode);
// The picture at its own size, centred on the screen; false when its place does not fit 16-bit
// twips.
bool placeActualSize(Context& ctx, const ViewerPicture& picture);
// Sizes the picture control for picture n inside the box, keeping its place; false when the
// sheet cell is gone or its ratio cannot be fitted.
bool fitToBox(Context& ctx, int n);
// Label3 200 twips above the picture control.
void placeNumberLabel(Context& ctx);
// The box from the picture control's size; false (box unchanged) when its width is zero.
bool captureBoxFromPicture(Context& ctx);
// The box from the free size of mode 5; false (box unchanged) when it is zero wide or beyond
// 16-bit twips.
bool useFreeSizeBox(Context& ctx);

// Height / width of the natural size of sheet cell n; empty when the cell is gone or has no
// width.
std::optional<double> pictureRatio(Context& ctx, int n);
// The size fitToBox gives a picture of `ratio` in `box`; empty when there is none (a zero ratio
// in a box of zero height).
std::optional<QSizeF> fittedSize(double ratio, const FittingBox& box);
// The box as it stands in the shared state.
FittingBox currentBox(const Context& ctx);
// The box useFreeSizeBox would take; empty when it would fail.
std::optional<FittingBox> freeSizeBox(const Context& ctx);
// Where placeActualSize puts a control of `size` twips; empty when outside 16-bit twips.
std::optional<QPointF> centredPlace(const Context& ctx, QSizeF size);

// What reading a picture for the viewer came to.
struct ViewerRead {
    std::optional<ViewerPicture> picture;  // empty when it cannot be shown
    // The user or a timer took the viewer over while the picture was being decoded (a later step
    // or open, a slide-show tick, a size mode, a paste, the viewer closing): the reader must leave
    // the viewer alone.
    bool overtaken = false;
    QString error;  // why the file could not be read, the loader's short Japanese reason
};

// The whole pixels a picture control of `twips` takes on the screen, at least one each way.
QSize shownPixels(const Context& ctx, QSizeF twips);

// Picture n of the sheet for the viewer, decoded to `pixels` (its own size when empty) while
// the events go on. An empty path gives an empty picture; no picture when the number is outside
// the sheet's range or the file cannot be read. `preview`, when given, is told of each stand-in
// that can be shown while the picture decodes (a sharper one may follow the first).
ViewerRead readViewerPicture(Context& ctx, int n, QSize pixels, const PreviewShown& preview = {});

// The pixels picture n is drawn at when a step or a slide shows it: fitted into the box it will
// be fitted into (the free size in mode 5, the current box otherwise), or its own size (an empty
// size) in actual size. Empty when the picture would be skipped without being read.
std::optional<QSize> pixelsToShow(Context& ctx, int n);

// Picture n for a step or a slide, read only when it can be shown, at the size it is shown at.
ViewerRead readPictureToShow(Context& ctx, int n, const PreviewShown& preview = {});

// What showing one picture came to, for the loops that skip pictures they cannot show.
enum class ShowOutcome { Shown, Skipped, Overtaken };
// Puts the picture into Image1 (a stretching control keeps its size, another takes the
// picture's own). The picture it held stays at hand as a possible neighbour.
void setViewerPicture(Context& ctx, const ViewerPicture& picture);

// Puts `picture` in the place of the stand-in `standIn` (told by its image) while that is still
// on show: the same box, place and number, so a move or scaling made meanwhile is kept, and
// `standIn` names the new picture. False, changing nothing, when the stand-in is not on show.
bool replaceStandIn(Context& ctx, std::optional<qint64>& standIn, const ViewerPicture& picture);

// Starts decoding the pictures a step from picture n would show, the one `step` (+1 or -1) away
// first, then the one the other way, each at the size it would be shown at; whatever was decoded
// ahead for other pictures is let go.
void prefetchNeighbours(Context& ctx, int n, int step);

// The viewer's picture at its own size, whatever size it was decoded to for the screen: decoded
// again in full when needed, waiting with the events running. The pixels held when the file has
// changed since or cannot be read any more; a null image when the viewer holds no picture.
QImage viewerPictureAtOwnSize(Context& ctx);

// Window states as the handlers set them.
// The main window and the sheet window, minimised before a message or while the viewer shows.
void minimiseMainWindows(Context& ctx);

}  // namespace kumi
