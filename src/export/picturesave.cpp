#include "export/picturesave.h"

#include "core/context.h"
#include "core/forms.h"
#include "export/capture.h"
#include "export/exportwindows.h"
#include "export/messages.h"
#include "export/savefiles.h"
#include "export/savetarget.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/units.h"
#include "viewer/form3.h"

#include <QPointer>
#include <algorithm>

namespace kumi {

using namespace exporttext;

QRectF cropOnViewer(const AppState& s, double controlWidth, double controlHeight)
{
    // The second corner may have been marked left of or above the first.
    const double left = std::min(s.cropLeft, s.cropRight);
    const double top = std::min(s.cropTop, s.cropBottom);
    const double width = std::max(s.cropLeft, s.cropRight) - left;
    const double height = std::max(s.cropTop, s.cropBottom) - top;
    if (width <= 0 || height <= 0) return {0, 0, controlWidth, controlHeight};
    return {left, top, width, height};
}

void saveViewerPicture(Context& ctx)
{
    const Display& d = ctx.display;
    AppState& s = ctx.state;
    const double t = roundHalfEven(d.twipsPerPixelX);
    QPointer<Form3> f3 = ctx.forms().form3();
    // A picture drawn larger than it was decoded (just scaled up by a right-drag) is copied
    // once its sharper pixels are up.
    f3->Image1->waitUntilSharp();
    if (!f3) return;
    // The repaint wipes the crop frame and every other outline, which must not end up in the
    // copy (nor stay on the viewer).
    f3->wipeDrawings();
    f3->repaint();

    const QRectF crop = cropOnViewer(s, d.width(f3->Image1), d.height(f3->Image1));
    QPointer<Form10> f10 = ctx.forms().form10();
    d.move(f10->Picture1, 0, 0);
    d.resize(f10->Picture1, crop.width(), crop.height());
    // The window's frame comes on top of the copy's size, so the whole copy shows.
    d.setWindowWidth(f10, d.toTwipsX(f10->Picture1->width() + kFrameWidthPx));
    d.setWindowHeight(
        f10, std::max(crop.height() + 400, d.toTwipsY(f10->Picture1->height() + kFrameHeightPx)));

    f3->raise();
    f3->activateWindow();
    yieldEvents(2);
    if (!f3 || !f10) return;

    const QPoint origin(static_cast<int>(roundHalfEven((d.left(f3->Image1) + crop.left()) / t)),
                        static_cast<int>(roundHalfEven((d.top(f3->Image1) + crop.top()) / t)));
    QImage picture(f10->Picture1->size(), QImage::Format_RGB32);
    if (!picture.isNull()) {
        picture.fill(f10->Picture1->backgroundColor());
        screenCopy(f3, QRect(origin, picture.size()), picture, QPoint(0, 0));
    }
    f10->Picture1->clearDrawing();
    f10->Picture1->drawPicture(picture, QPoint(0, 0));
    f10->show();
    yieldEvents(2);

    s.nameDialogClosed = 0;
    ctx.ui.message(kJpegIntro, QStringLiteral("JPG形式保存について"));
    const std::optional<QString> path = chooseSaveTarget(ctx, SaveKind::Picture);
    if (!path) return;
    if (f10) {
        f10->raise();
        f10->activateWindow();
    }
    yieldEvents(3);

    const std::optional<uint8_t> quality = converterQuality(s.jpegQuality);
    if (!quality || !writeBmpFile(*path, picture, false)) {
        if (!ctx.ending()) ctx.ui.message(kBadTarget, kTitle);
        return;
    }
    yieldEvents(3);
    ctx.ui.message(kJpegStarted, kTitle);
    if (convertToJpeg(*path, *quality) != 0) {
        ctx.ui.message(kConverterFailed, kTitle);
        return;
    }
    yieldEvents(2);
    deleteFile(*path);
    yieldEvents(2);
    ctx.ui.message(kPictureJpegDone, kTitle);
}

}  // namespace kumi
