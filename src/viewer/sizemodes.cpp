#include "viewer/sizemodes.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "platform/events.h"
#include "viewer/display.h"
#include "viewer/form3.h"
#include "viewer/viewerrun.h"

namespace kumi {

namespace {

const QString kMessageTitle = QStringLiteral("メッセージ");

QString numberLabelText(Context& ctx)
{
    return kOpenedNumberPrefix + ctx.forms().form1()->Label2->caption();
}

}  // namespace

void openSelectedPicture(Context& ctx)
{
    const std::optional<int> selected = selectedPictureNumber(ctx);
    if (!selected) {
        ctx.ui.message(QStringLiteral("拡大表示したい画像をダブルクリックして\n"
                                      "選択してから「１枚拡大」を実行してください。"),
                       kMessageTitle);
        return;
    }
    const int n = *selected;
    const int mode = ctx.state.showsindex;
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();

    // Everything that can fail is settled before the viewer changes, so a picture that cannot
    // be shown leaves the viewer showing what it showed (a stand-in put up meanwhile is taken
    // down again). The sheet cell is looked at before and after the file is read: the sheet can
    // change while a slow picture loads.
    const auto removedFromSheet = [&ctx, n, mode] {
        if (mode == kModeActualSize || pictureRatio(ctx, n)) return false;
        ctx.ui.message(
            QStringLiteral("画像 %1 は組写真から外されているため、拡大表示できません。").arg(n),
            kMessageTitle);
        return true;
    };
    if (removedFromSheet()) return;
    // Outside actual size the picture is decoded to the size it is fitted to, no larger.
    QSize pixels;
    if (mode != kModeActualSize) {
        const QSizeF boxSize = mode == kModeScreenWithTaskbar
                                   ? modeBoxRect(ctx, mode).size()
                                   : QSizeF(d.width(f3->Image1), d.height(f3->Image1));
        const std::optional<FittingBox> box = fittingBox(boxSize.width(), boxSize.height(), true);
        const std::optional<QSizeF> fitted =
            box ? fittedSize(*pictureRatio(ctx, n), *box) : std::nullopt;
        if (!fitted) {
            ctx.ui.message(QStringLiteral("拡大表示の枠の大きさが 0 のため、表示できません。\n"
                                          "「一枚表示画像サイズ」でサイズを選び直してください。"),
                           kMessageTitle);
            return;
        }
        pixels = shownPixels(ctx, *fitted);
    }
    // The control's size in actual size: the picture's own, which a stand-in knows too.
    const auto ownSize = [&d, f3](const ViewerPicture& picture) {
        const QSize own =
            picture.preview ? picture.result.picture.pixels : picture.result.picture.image.size();
        return own.isEmpty() ? QSizeF(d.width(f3->Image1), d.height(f3->Image1))
                             : QSizeF(d.toTwipsX(own.width()), d.toTwipsY(own.height()));
    };
    const auto putUp = [&](const ViewerPicture& picture) {
        f3->setWindowTitle(kViewerCaption);
        f3->Image1->hide();
        maximise(f3);
        minimiseMainWindows(ctx);
        if (mode == kModeScreenWithTaskbar) prepareModeBox(ctx, mode);
        if (mode == kModeActualSize) placeActualSize(ctx, picture);
        placeNumberLabel(ctx);
        f3->Label3->setCaption(numberLabelText(ctx));
        if (mode != kModeActualSize) {
            setViewerPicture(ctx, picture);
            captureBoxFromPicture(ctx);
            fitToBox(ctx, n);
        }
        f3->show();
        f3->Image1->show();
    };
    // A stand-in that comes before the picture (a large thumbnail, the camera's preview) is put
    // up as the picture would be, where nothing would refuse the picture itself; a sharper one
    // takes its place.
    std::optional<qint64> standIn;
    const ViewerRead read = readViewerPicture(ctx, n, pixels, [&](const ViewerPicture& preview) {
        if (replaceStandIn(ctx, standIn, preview)) return;
        if (mode != kModeActualSize && !pictureRatio(ctx, n)) return;
        if (mode == kModeActualSize && !centredPlace(ctx, ownSize(preview))) return;
        putUp(preview);
        standIn = preview.result.picture.image.cacheKey();
    });
    if (read.overtaken) return;
    const auto takeDownStandIn = [&] {
        if (standIn) f3->Image1->hide();
    };
    if (removedFromSheet()) return takeDownStandIn();
    const std::optional<ViewerPicture>& picture = read.picture;
    if (!picture) {
        takeDownStandIn();
        const QString why =
            read.error.isEmpty() ? QString() : QStringLiteral("（%1）").arg(read.error);
        ctx.ui.message(QStringLiteral("画像ファイルを読み込めません%1。\n%2")
                           .arg(why, ctx.state.imagePaths[n]),
                       kMessageTitle);
        return;
    }
    if (mode == kModeActualSize && !picture->result.picture.image.size().isEmpty() &&
        !centredPlace(ctx, ownSize(*picture))) {
        takeDownStandIn();
        ctx.ui.message(QStringLiteral("画像が大きすぎるため、実画像サイズでは表示できません。\n"
                                      "%1")
                           .arg(ctx.state.imagePaths[n]),
                       kMessageTitle);
        return;
    }
    if (!replaceStandIn(ctx, standIn, *picture)) putUp(*picture);
    prefetchNeighbours(ctx, n, ctx.services.viewer->lastStep);
}

void chooseSizeMode(Context& ctx, int index)
{
    if (index < kModeScreenWithTaskbar || index > kModeFreeSize) return;
    const Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    ctx.forms().form1()->shows11->check(index);
    ctx.state.showsindex = int16_t(index);

    // A picture still loading for the viewer is not put up over the new mode.
    ctx.services.viewerPictures->drop();
    f3->Image1->hide();
    f3->setWindowTitle(kViewerCaption);
    if (index != kModeActualSize) {
        prepareModeBox(ctx, index);
        placeNumberLabel(ctx);
    } else {
        maximise(f3);
        f3->Image1->setStretch(false);
        yieldEvents(2);
        // A held picture too large to centre within 16-bit twips stays where it is.
        if (const std::optional<QPointF> place =
                centredPlace(ctx, QSizeF(d.width(f3->Image1), d.height(f3->Image1))))
            d.move(f3->Image1, place->x(), place->y());
        placeNumberLabel(ctx);
        f3->wipeDrawings();
    }
    // A control without width gives no box; the box then stays as it was.
    captureBoxFromPicture(ctx);
    f3->Label3->setCaption(numberLabelText(ctx));
    f3->Image1->show();
}

void chooseRemarks(Context& ctx, int index)
{
    if (index < 0 || index > 2) return;
    ctx.forms().form1()->m731->check(index);
    Form3* f3 = ctx.forms().form3();
    f3->Label3->setVisible(index != 0);
    for (Caption* label : {f3->Label1, f3->Label2, f3->Label5, f3->Label6, f3->Label9})
        label->setVisible(index == 1);
}

}  // namespace kumi
