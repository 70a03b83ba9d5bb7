#include "viewer/navigation.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/lifecycle.h"
#include "platform/controls/manualdrag.h"
#include "platform/events.h"
#include "viewer/display.h"
#include "viewer/form3.h"
#include "viewer/sizemodes.h"
#include "viewer/viewerrun.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace kumi {

namespace {

const QString kMessageTitle = QStringLiteral("メッセージ");
const QString kShowingText = QStringLiteral("【表示中】");

QString endOfSheetMessage(Direction direction)
{
    return direction == Direction::Forward ? QStringLiteral("最後の画像です。")
                                           : QStringLiteral("最初の画像です。これ以上戻れません。");
}

// Coordinates on the labels: plain decimal, as short as the value allows.
QString plainNumber(float value)
{
    return QString::number(double(value), 'f', QLocale::FloatingPointShortest);
}

bool ctrlAlone(int shift)
{
    return shift == kShiftCtrl;
}

// A frame between two corners in window twips.
void drawFrame(Context& ctx, QPointF a, QPointF b)
{
    const Display& d = ctx.display;
    ctx.forms().form3()->frames->drawFrame(QPoint(d.toPixelsX(a.x()), d.toPixelsY(a.y())),
                                           QPoint(d.toPixelsX(b.x()), d.toPixelsY(b.y())));
}

// Puts picture n up as a step shows it; false (the picture control hidden) when it cannot be.
bool putUpStepped(Context& ctx, int n, const ViewerPicture& picture)
{
    const int mode = ctx.state.showsindex;
    Form3* f3 = ctx.forms().form3();
    f3->Image1->hide();
    if (mode == kModeFreeSize && !useFreeSizeBox(ctx)) return false;
    if (mode == kModeActualSize) {
        if (!placeActualSize(ctx, picture)) return false;
        placeNumberLabel(ctx);
    } else {
        setViewerPicture(ctx, picture);
        placeNumberLabel(ctx);
        // The sheet may have lost the cell while the picture loaded.
        if (!fitToBox(ctx, n)) return false;
    }
    f3->Label3->setCaption(kSteppedNumberPrefix + QString::number(n));
    f3->Image1->show();
    return true;
}

// Shows picture n as a step does. The file is read before the viewer changes, so the picture on
// show stays up while a slow one loads, unless a stand-in for the new one (a large thumbnail, the
// camera's preview) comes first: that is put up as the picture would be and replaced in place
// by a sharper stand-in and then by the picture as they come. A picture that cannot be shown
// leaves the picture control hidden.
ShowOutcome showSteppedPicture(Context& ctx, int n)
{
    Form3* f3 = ctx.forms().form3();
    const QString numberBefore = f3->Label3->caption();
    std::optional<qint64> standIn;  // the stand-in put up, by its image
    const ViewerRead read = readPictureToShow(ctx, n, [&](const ViewerPicture& preview) {
        if (replaceStandIn(ctx, standIn, preview)) return;
        if (putUpStepped(ctx, n, preview)) standIn = preview.result.picture.image.cacheKey();
    });
    if (read.overtaken) return ShowOutcome::Overtaken;
    if (read.picture && replaceStandIn(ctx, standIn, *read.picture)) return ShowOutcome::Shown;
    if (read.picture && putUpStepped(ctx, n, *read.picture)) return ShowOutcome::Shown;
    f3->Image1->hide();
    if (!read.picture && ctx.state.showsindex == kModeFreeSize) useFreeSizeBox(ctx);
    // Nothing of a picture that cannot be shown stays, not even its number.
    if (standIn) f3->Label3->setCaption(numberBefore);
    return ShowOutcome::Skipped;
}

}  // namespace

std::optional<int> shownPictureNumber(const QString& label)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(label.mid(5));
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (!ok || n < std::numeric_limits<int16_t>::min() || n > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return n;
}

void stepViewer(Context& ctx, Direction direction)
{
    QPointer<Form3> f3 = ctx.forms().form3();
    ViewerRun& run = *ctx.services.viewer;
    // A step that comes while the last one's picture is still loading goes on from that picture.
    // A label without a number (a size mode chosen with nothing selected) names no picture to
    // step from, so the click does nothing.
    const std::optional<int> shown = run.steppingTo != 0
                                         ? std::optional<int>(run.steppingTo)
                                         : shownPictureNumber(f3->Label3->caption());
    if (!shown) return;
    const int step = direction == Direction::Forward ? 1 : -1;
    const auto reachedEnd = [&ctx, direction] {
        minimiseMainWindows(ctx);
        ctx.ui.message(endOfSheetMessage(direction), kMessageTitle);
    };
    int n = *shown;
    if (direction == Direction::Forward ? n + 1 > ctx.state.maxid : n <= 1) {
        reachedEnd();
        return;
    }
    n += step;
    for (;;) {
        run.steppingTo = n;
        const ShowOutcome outcome = showSteppedPicture(ctx, n);
        // Whatever overtook the step has finished by now; the viewer is its to keep.
        if (!f3) return;
        run.steppingTo = 0;
        if (outcome == ShowOutcome::Shown) {
            run.lastStep = step;
            prefetchNeighbours(ctx, n, step);
        }
        if (outcome != ShowOutcome::Skipped) return;
        n += step;
        if (n < 1 || n > ctx.state.maxid) {
            reachedEnd();
            return;
        }
    }
}

void onPicturePress(Context& ctx, int, int shift, float x, float y)
{
    AppState& s = ctx.state;
    if (ctrlAlone(shift)) {
        s.cropLeft = x;
        yieldEvents(2);
        s.cropTop = y;
        yieldEvents(2);
        return;
    }
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    ViewerRun& run = *ctx.services.viewer;
    f3->Label1->setCaption(QStringLiteral("x1 / ") + plainNumber(x));
    f3->Label2->setCaption(QStringLiteral("y1 / ") + plainNumber(y));
    run.x0 = float(d.left(f3->Image1));
    run.y0 = float(d.top(f3->Image1));
    run.x1 = x;
    run.y1 = y;
    s.cropLeft = 0;
    s.cropTop = 0;
    s.cropRight = float(d.width(f3->Image1));
    s.cropBottom = float(d.height(f3->Image1));
}

void onPictureMove(Context& ctx, int buttons, int shift, float x, float y)
{
    const AppState& s = ctx.state;
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    ViewerRun& run = *ctx.services.viewer;
    const double left = d.left(f3->Image1);
    const double top = d.top(f3->Image1);
    if (ctrlAlone(shift)) drawFrame(ctx, {left + s.cropLeft, top + s.cropTop}, {left + x, top + y});
    f3->Label5->setCaption(QStringLiteral("x / ") + plainNumber(x));
    f3->Label6->setCaption(QStringLiteral("y / ") + plainNumber(y));
    if (buttons == kButtonLeft) {
        run.dragflag = 1;
        f3->Label9->setCaption(QStringLiteral("【移動中（モード番号%1）】").arg(run.dragflag));
        f3->Label3->hide();
        ctx.services.drag->begin(f3->Image1, QPoint(d.toPixelsX(x), d.toPixelsY(y)));
    } else if (buttons == kButtonRight) {
        run.dragflag = 2;
        f3->Label9->setCaption(QStringLiteral("【拡大縮小中（モード番号%1）】").arg(run.dragflag));
        run.x0 = float(left);
        run.y0 = float(top);
        drawFrame(ctx, {run.x0, run.y0}, {run.x0 + x, run.y0 + y});
    } else {
        run.dragflag = 0;
    }
}

void onPictureRelease(Context& ctx, int button, int shift, float x, float y)
{
    AppState& s = ctx.state;
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    ViewerRun& run = *ctx.services.viewer;
    if (ctrlAlone(shift)) {
        s.cropRight = x;
        s.cropBottom = y;
        f3->wipeDrawings();
        const double left = d.left(f3->Image1);
        const double top = d.top(f3->Image1);
        drawFrame(ctx, {left + s.cropLeft, top + s.cropTop},
                  {left + s.cropRight, top + s.cropBottom});
        return;
    }
    if (run.dragflag == 2) {
        f3->Label9->setCaption(kShowingText);
        f3->Image1->hide();
        d.resize(f3->Image1, std::abs(x), std::abs(y));
        s.screenWidthTwips = float(d.width(f3->Image1));
        s.screenHeightTwips = float(d.height(f3->Image1));
        f3->wipeDrawings();
        f3->Image1->show();
        // In mode 5 the next pictures are fitted into the new free size.
        if (const std::optional<int> shown = shownPictureNumber(f3->Label3->caption()))
            prefetchNeighbours(ctx, *shown, run.lastStep);
    }
    s.cropLeft = 0;
    s.cropTop = 0;
    s.cropRight = float(d.width(f3->Image1));
    s.cropBottom = float(d.height(f3->Image1));
    if (run.dragflag != 0) return;
    run.xf1 = x;
    run.yf1 = y;
    if (run.xf1 != run.x1 || run.yf1 != run.y1) return;
    if (button == kButtonLeft) stepViewer(ctx, Direction::Forward);
    if (button == kButtonRight) stepViewer(ctx, Direction::Backward);
}

void onViewerDrop(Context& ctx, DropTarget target, float x, float y)
{
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    const ViewerRun& run = *ctx.services.viewer;
    f3->Label9->setCaption(kShowingText);
    const float dropX = target == DropTarget::Window ? x : run.x0 + x;
    const float dropY = target == DropTarget::Window ? y : run.y0 + y;
    // The point that was grabbed ends under the drop point.
    const float left = run.x0 + (dropX - (run.x0 + run.x1));
    const float top = run.y0 + (dropY - (run.y0 + run.y1));
    d.move(f3->Image1, left, top);
    d.move(f3->Label3, left, top - 200);
    const MenuArray* remarks = ctx.forms().form1()->m731;
    if (remarks->isChecked(1) || remarks->isChecked(2)) f3->Label3->show();
}

void onViewerBackgroundPress(Context& ctx, int button, float x, float y)
{
    ViewerRun& run = *ctx.services.viewer;
    run.xf1 = x;
    run.yf1 = y;
    if (button == kButtonLeft) stepViewer(ctx, Direction::Forward);
    if (button == kButtonRight) stepViewer(ctx, Direction::Backward);
}

void onViewerKey(Context& ctx, int keyCode)
{
    if (keyCode == kKeyEscape) {
        minimise(ctx.forms().form3());
        setNormalState(ctx.forms().form1());
    }
    onWindowKey(ctx, keyCode);
}

}  // namespace kumi
