#include "export/sheetsave.h"

#include "core/context.h"
#include "export/capture.h"
#include "export/messages.h"
#include "export/savefiles.h"
#include "export/savetarget.h"
#include "platform/events.h"
#include "platform/files.h"

namespace kumi {

using namespace exporttext;

namespace {

void reportBadTarget(Context& ctx)
{
    // Closing the sheet window under the capture ends the program; nobody is left to tell.
    if (!ctx.ending()) ctx.ui.message(kBadTarget, kTitle);
}

}  // namespace

void saveSheetAsBmp(Context& ctx)
{
    ctx.state.nameDialogClosed = 0;
    ctx.ui.message(kBmpIntro, QStringLiteral("BMP形式保存"));
    const std::optional<QString> path = chooseSaveTarget(ctx, SaveKind::SheetBmp);
    if (!path) return;
    const QImage sheet = captureSheet(ctx);
    if (sheet.isNull() || !writeBmpFile(*path, sheet, true)) {
        reportBadTarget(ctx);
        return;
    }
    yieldEvents(2);
    ctx.ui.message(*path + kBmpSaved, kTitle);
}

void saveSheetAsJpeg(Context& ctx)
{
    ctx.state.nameDialogClosed = 0;
    ctx.ui.message(kJpegIntro, QStringLiteral("JPG形式保存について"));
    const std::optional<QString> path = chooseSaveTarget(ctx, SaveKind::SheetJpeg);
    if (!path) return;
    const std::optional<uint8_t> quality = converterQuality(ctx.state.jpegQuality);
    const QImage sheet = quality ? captureSheet(ctx) : QImage();
    if (sheet.isNull() || !writeBmpFile(*path, sheet, false)) {
        reportBadTarget(ctx);
        return;
    }
    yieldEvents(2);
    if (convertToJpeg(*path, *quality) != 0) {
        ctx.ui.message(kConverterFailed, kTitle);
        return;
    }
    yieldEvents(2);
    deleteFile(*path);
    yieldEvents(2);
    ctx.ui.message(kSheetJpegDone, kTitle);
}

}  // namespace kumi
