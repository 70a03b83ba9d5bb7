#include "export/clipboard.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "export/messages.h"
#include "platform/events.h"
#include "sheet/form2.h"
#include "viewer/display.h"
#include "viewer/form3.h"

#include <QPointer>

namespace kumi {

using namespace exporttext;

namespace {

void putPicture(Context& ctx, const QImage& picture)
{
    ctx.ui.clearClipboard();
    if (!picture.isNull()) ctx.ui.putClipboardImage(picture);
}

void prepareSheetForScreenShot(Context& ctx)
{
    const Display& d = ctx.display;
    QPointer<Form2> f2 = ctx.forms().form2();
    if (f2->isMaximized()) {
        f2->setWindowState(f2->windowState() & ~Qt::WindowMaximized);
        d.setWindowHeight(f2, d.heightTwips() - 1);
        d.setWindowWidth(f2, d.widthTwips());
        d.setWindowLeft(f2, 0);
    }
    // The upper 400 twips, the title bar among them, go above the screen.
    d.setWindowTop(f2, 0);
    d.setWindowTop(f2, d.windowTop(f2) - 400);
    yieldEvents(1);
    ctx.ui.message(kScreenShotPrompt);
    // Closing the sheet window meanwhile has ended the program.
    if (!f2) return;
    f2->activateWindow();
    f2->setFocus();
    f2->Timer1->start();
}

}  // namespace

void copyToClipboard(Context& ctx, int index)
{
    ctx.forms().form1()->clip11->check(index);
    switch (index) {
        case 0: {
            const std::optional<int> n = selectedPictureNumber(ctx);
            const ImageBox* cell = n ? ctx.forms().form2()->Imagex(*n) : nullptr;
            putPicture(ctx, cell ? cell->picture() : QImage());
            break;
        }
        case 1:
            // At its own size, though the viewer may hold it decoded only to the screen's size.
            putPicture(ctx, viewerPictureAtOwnSize(ctx));
            break;
        case 2:
            prepareSheetForScreenShot(ctx);
            break;
        default:
            break;
    }
}

void pasteIntoViewer(Context& ctx)
{
    const QImage picture = ctx.ui.clipboardImage();
    if (picture.isNull()) {
        ctx.ui.message(kClipboardEmpty, kTitle);
        return;
    }
    Form3* f3 = ctx.forms().form3();
    // A picture still loading for a step is not put up over the pasted one.
    ctx.services.viewerPictures->drop();
    f3->hide();
    f3->Image1->setPicture(picture);
    f3->show();
}

}  // namespace kumi
