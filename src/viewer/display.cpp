/*
 * Sizes and places the viewer's picture control, and reads pictures for it. A fitting box (width,
 * height and their ratio, in 16-bit twips) lives in the shared state. The size modes set it from
 * the screen, the control or the free size, and fitToBox and pixelsToShow fit a picture's
 * height-to-width ratio inside it. Reads and decodes go through the viewer picture service, which
 * also takes back pictures that are replaced and decodes the neighbours of a step ahead of time.
 */
#include "viewer/display.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/units.h"
#include "sheet/form2.h"
#include "viewer/form3.h"

#include <algorithm>
#include <cmath>

namespace kumi {

std::optional<FittingBox> fittingBox(double width, double height, bool clamp)
{
    FittingBox box;
    if (clamp) {
        box.width = toInt16Clamped(width);
        box.height = toInt16Clamped(height);
    } else {
        const std::optional<int16_t> w = toInt16(width);
        const std::optional<int16_t> h = toInt16(height);
        if (!w || !h) return std::nullopt;
        box.width = *w;
        box.height = *h;
    }
    // Checked after rounding, so a width such as 0.4 that rounds to zero gives no box rather than
    // a division by zero.
    if (box.width == 0) return std::nullopt;
    // Worked in double and then narrowed to the float that oritu holds; a 12000 x 9000 box gives
    // 0.75.
    box.ratio = static_cast<float>(double(box.height) / double(box.width));
    return box;
}

FittingBox currentBox(const Context& ctx)
{
    // Copies the stored ratio as it is, without working it out again from the width and height.
    return {ctx.state.pwidth3, ctx.state.pheight3, ctx.state.oritu};
}

static void setBox(Context& ctx, const FittingBox& box)
{
    ctx.state.pwidth3 = box.width;
    ctx.state.pheight3 = box.height;
    ctx.state.oritu = box.ratio;
}

// A box is three quarters as tall as it is wide, which on a 4:3 screen is the screen's height;
// on a wider screen it is cut at the screen's bottom edge, so a tall picture is drawn whole.
static double boxHeight(const Context& ctx, double top, double width)
{
    // For example, a 19200 x 10800 twip screen at top 0 gives min(14400, 10800) = 10800. The max
    // with zero keeps the height from going negative when top lies below the screen.
    return std::min(0.75 * width, std::max(0.0, ctx.display.heightTwips() - top));
}

QRectF modeBoxRect(const Context& ctx, int mode)
{
    double width = ctx.display.widthTwips();
    double left = 0;
    double top = 0;
    // The margins are twice the left offset (2200 = 2 x 1100, 5000 = 2 x 2500), so the box stays
    // centred across the screen. Any other mode, 2 and 5 included, takes the full width from the
    // top-left corner.
    if (mode == kModeMedium) {
        width -= 2200;
        left = 1100;
        top = 850;
    } else if (mode == kModeSmall) {
        width -= 5000;
        left = 2500;
        top = 1500;
    }
    // On a screen narrower than the margins the width would go negative, so it stops at zero.
    width = std::max(0.0, width);
    return {left, top, width, boxHeight(ctx, top, width)};
}

void prepareModeBox(Context& ctx, int mode)
{
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    if (mode == kModeScreenWithTaskbar) {
        setNormalState(f3);
        // The viewer has no frame, so its outer size is its own size; its top stays on the
        // screen, where the picture's top rows are.
        d.move(f3, 0, 0);
        d.resize(f3, d.widthTwips(), d.heightTwips());
    } else {
        maximise(f3);
    }
    ViewerImage* image = f3->Image1;
    image->setStretch(true);
    const QRectF box = modeBoxRect(ctx, mode);
    d.setWidth(image, box.width());
    // The height is taken from the width the control reports after setWidth, so it is three
    // quarters of the width the control actually has.
    d.setHeight(image, boxHeight(ctx, box.top(), d.width(image)));
    d.move(image, box.left(), box.top());
}

std::optional<QPointF> centredPlace(const Context& ctx, QSizeF size)
{
    // For example, a 4000 x 3000 twip control on a 19200 x 10800 screen goes to (7600, 3900). A
    // control larger than the screen gets a negative place, which is accepted while it still fits
    // in 16 bits.
    const std::optional<int16_t> left = toInt16((ctx.display.widthTwips() - size.width()) / 2);
    const std::optional<int16_t> top = toInt16((ctx.display.heightTwips() - size.height()) / 2);
    if (!left || !top) return std::nullopt;
    return QPointF(*left, *top);
}

bool placeActualSize(Context& ctx, const ViewerPicture& picture)
{
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    maximise(f3);
    f3->Image1->setStretch(false);
    // Starts from a small size. setViewerPicture then gives the non-stretching control the
    // picture's own size, which centredPlace reads back.
    d.resize(f3->Image1, 10, 10);
    setViewerPicture(ctx, picture);
    const std::optional<QPointF> place =
        centredPlace(ctx, QSizeF(d.width(f3->Image1), d.height(f3->Image1)));
    if (!place) return false;
    d.move(f3->Image1, place->x(), place->y());
    return true;
}

std::optional<double> pictureRatio(Context& ctx, int n)
{
    const ImageBox* cell = ctx.forms().form2()->Imagex(n);
    if (n < 1 || !cell) return std::nullopt;
    const QSizeF natural = cell->naturalSize();
    // Written as a negation so that a NaN width is rejected as well as zero.
    if (!(natural.width() > 0)) return std::nullopt;
    return double(natural.height()) / double(natural.width());
}

std::optional<QSizeF> fittedSize(double ratio, const FittingBox& box)
{
    if (!std::isfinite(ratio)) return std::nullopt;
    // In a 12000 x 9000 box (ratio 0.75), a square picture (ratio 1) is limited by the height and
    // becomes 9000 x 9000. A picture with ratio 0.5 is limited by the width and becomes 12000 x
    // 6000. A zero ratio can only reach this branch when the box ratio is zero or less.
    if (ratio >= box.ratio) {
        if (ratio == 0) return std::nullopt;
        return QSizeF(box.height / ratio, box.height);
    }
    return QSizeF(box.width, ratio * box.width);
}

bool fitToBox(Context& ctx, int n)
{
    const std::optional<double> ratio = pictureRatio(ctx, n);
    if (!ratio) return false;
    const std::optional<QSizeF> size = fittedSize(*ratio, currentBox(ctx));
    if (!size) return false;
    ctx.display.resize(ctx.forms().form3()->Image1, size->width(), size->height());
    return true;
}

void placeNumberLabel(Context& ctx)
{
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    d.move(f3->Label3, d.left(f3->Image1), d.top(f3->Image1) - 200);
}

bool captureBoxFromPicture(Context& ctx)
{
    const Display& d = ctx.display;
    const ImageBox* image = ctx.forms().form3()->Image1;
    // Clamped, so a control larger than 16-bit twips still gives a box; only a zero width fails.
    const std::optional<FittingBox> box = fittingBox(d.width(image), d.height(image), true);
    if (!box) return false;
    setBox(ctx, *box);
    return true;
}

std::optional<FittingBox> freeSizeBox(const Context& ctx)
{
    // screenWidthTwips and screenHeightTwips are set by the right-drag scaling in the viewer.
    return fittingBox(ctx.state.screenWidthTwips, ctx.state.screenHeightTwips, false);
}

bool useFreeSizeBox(Context& ctx)
{
    const std::optional<FittingBox> box = freeSizeBox(ctx);
    if (!box) return false;
    setBox(ctx, *box);
    return true;
}

QSize shownPixels(const Context& ctx, QSizeF twips)
{
    const Display& d = ctx.display;
    // At least one pixel each way, because an empty size would ask readViewerPicture for the
    // picture at its own size.
    return {std::max(1, d.toPixelsX(twips.width())), std::max(1, d.toPixelsY(twips.height()))};
}

ViewerRead readViewerPicture(Context& ctx, int n, QSize pixels, const PreviewShown& preview)
{
    ViewerRead read;
    // Out of range: no picture, no error, and not overtaken.
    if (n < 1 || n > AppState::kMaxCells) return read;
    const QString path = ctx.state.imagePaths[n];
    if (path.isEmpty()) {
        // An empty path still counts as a picture: an empty one, not a failure.
        read.picture = ViewerPicture{};
        return read;
    }
    std::optional<ViewerPicture> picture =
        ctx.services.viewerPictures->read({path, pixels}, preview);
    if (!picture)
        read.overtaken = true;
    else if (!picture->result.ok())
        read.error = picture->result.reason();
    else
        read.picture = std::move(picture);
    return read;
}

std::optional<QSize> pixelsToShow(Context& ctx, int n)
{
    const int mode = ctx.state.showsindex;
    // An empty QSize asks for the picture at its own size.
    if (mode == kModeActualSize) return QSize();
    const std::optional<FittingBox> box =
        mode == kModeFreeSize ? freeSizeBox(ctx) : std::optional<FittingBox>(currentBox(ctx));
    const std::optional<double> ratio = pictureRatio(ctx, n);
    if (!box || !ratio) return std::nullopt;
    const std::optional<QSizeF> size = fittedSize(*ratio, *box);
    if (!size) return std::nullopt;
    return shownPixels(ctx, *size);
}

ViewerRead readPictureToShow(Context& ctx, int n, const PreviewShown& preview)
{
    const std::optional<QSize> pixels = pixelsToShow(ctx, n);
    // Gives no picture, no error and no takeover, which the callers treat as a skip.
    if (!pixels) return ViewerRead();
    return readViewerPicture(ctx, n, *pixels, preview);
}

void setViewerPicture(Context& ctx, const ViewerPicture& picture)
{
    Form3* f3 = ctx.forms().form3();
    // Both are read before setDecodedPicture replaces them. A decoded picture goes back to the
    // service to be kept, and bare pixels are released later.
    std::optional<ViewerPicture> previous = f3->Image1->decodedPicture();
    QImage previousImage = f3->Image1->picture();
    f3->Image1->setDecodedPicture(picture);
    if (previous)
        ctx.services.viewerPictures->keep(std::move(*previous));
    else
        ctx.services.viewerPictures->releaseLater(std::move(previousImage));
}

bool replaceStandIn(Context& ctx, std::optional<qint64>& standIn, const ViewerPicture& picture)
{
    const ViewerImage* image = ctx.forms().form3()->Image1;
    if (!standIn || !image->showsPreview() || image->picture().cacheKey() != *standIn) return false;
    setViewerPicture(ctx, picture);
    standIn = picture.result.picture.image.cacheKey();
    return true;
}

void prefetchNeighbours(Context& ctx, int n, int step)
{
    const AppState& s = ctx.state;
    QList<PictureRequest> wanted;
    // At most one request is made each way, starting with the stepping direction. For example,
    // with n = 5, step 1, cell 6 gone and cell 7 holding a path, 7 is asked for first, then the
    // nearest readable picture before 5.
    for (const int towards : {step, -step}) {
        // The first picture that way a step would not skip without reading it.
        for (int k = n + towards; k >= 1 && k <= s.maxid && k <= AppState::kMaxCells;
             k += towards) {
            const std::optional<QSize> pixels = pixelsToShow(ctx, k);
            if (!pixels) continue;
            // An empty path ends the search without a request, because a step shows it as an empty
            // picture.
            if (!s.imagePaths[k].isEmpty()) wanted << PictureRequest{s.imagePaths[k], *pixels};
            break;
        }
    }
    // Called even with an empty list, so pictures decoded ahead for others are let go.
    ctx.services.viewerPictures->prefetch(wanted);
}

QImage viewerPictureAtOwnSize(Context& ctx)
{
    Form3* f3 = ctx.forms().form3();
    const std::optional<ViewerPicture> shown = f3->Image1->decodedPicture();
    // A stand-in is never handed on as the picture.
    const QImage held = shown && shown->preview ? QImage() : f3->Image1->picture();
    // A picture decoded at full size and not a preview is already at its own size.
    if (!shown || (!shown->isReduced() && !shown->preview)) return held;
    const QFuture<ViewerPicture> whole =
        ctx.services.viewerPictures->decode({shown->request.path, QSize()});
    if (!PictureSource::waitFor(whole) || whole.resultCount() == 0) return held;
    const ViewerPicture full = whole.result();
    // A different stamp means the file has changed since it was shown, so the pixels held are kept
    // instead.
    if (!full.result.ok() || full.stamp != shown->stamp) return held;
    return full.result.picture.image;
}

void minimiseMainWindows(Context& ctx)
{
    minimise(ctx.forms().form1());
    minimise(ctx.forms().form2());
}

}  // namespace kumi
