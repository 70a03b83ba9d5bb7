#include "export/capture.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "export/exportwindows.h"
#include "platform/events.h"
#include "sheet/form2.h"
#include "sheet/sheetview.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace kumi {

void screenCopy(QWidget* source, const QRect& sourcePx, QImage& dest, QPoint destPx)
{
    const QRect shown = sourcePx.intersected(source->rect());
    const QPoint shift = destPx - sourcePx.topLeft();
    const QRect target = shown.translated(shift).intersected(dest.rect());
    if (target.isEmpty()) return;
    QPainter painter(&dest);
    source->render(&painter, target.topLeft(), QRegion(target.translated(-shift)),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

namespace {

void minimizeIfShown(QWidget* window)
{
    // A hidden window has nothing on the screen to clear away; minimizing it would only make it
    // come back minimized the next time it is shown.
    if (window && window->isVisible())
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

}  // namespace

QImage captureSheet(Context& ctx)
{
    const Display& d = ctx.display;
    QPointer<Form2> f2 = ctx.forms().form2();
    QPointer<Form5> f5 = ctx.forms().form5();
    f5->Picture1->clearDrawing();

    minimizeIfShown(ctx.forms().form1());
    minimizeIfShown(ctx.forms().loaded(3));
    // The yields let the windows repaint, and let any other handler run: the sheet window may
    // be closed (and the program end) under the capture.
    const auto pause = [&](int times) {
        yieldEvents(times);
        return f2 && f5;
    };
    if (!pause(2)) return {};

    const int sw = d.toPixelsX(d.widthTwips());
    const int sh = d.toPixelsY(d.heightTwips());
    const int ww = d.toPixelsX(d.windowWidth(f2));
    const int wh = d.toPixelsY(d.windowHeight(f2));
    const bool wholeWindow = d.widthTwips() > d.windowWidth(f2);
    const int cw = wholeWindow ? ww - 7 : f2->Picture1->width();
    const int ch = wholeWindow ? wh - 30 : f2->Picture1->height();
    if (cw <= 0 || ch <= 0) return {};
    QImage canvas(cw, ch, QImage::Format_RGB32);
    if (canvas.isNull()) return {};
    canvas.fill(f5->Picture1->backgroundColor());

    if (wholeWindow) {
        if (!pause(4)) return {};
        screenCopy(f2, QRect(0, 0, cw, ch), canvas, QPoint(0, 0));
        if (!pause(2)) return {};
    } else {
        const double left0 = d.left(f2->Picture1);
        const int rowStep = sh - 60;
        for (int i = 0; i <= 2; ++i) {
            if (!pause(2)) return {};
            for (int j = 0; j <= 10; ++j) {
                if (!pause(2)) return {};
                d.move(f2->Picture1, left0 - d.toTwipsX(i * sw), d.toTwipsY(-j * rowStep));
                if (!pause(2)) return {};
                screenCopy(f2, QRect(0, 0, ww, wh - 30), canvas, QPoint(i * sw, j * rowStep));
                if (!pause(2)) return {};
                if (j * rowStep > ch) break;
                if (!pause(2)) return {};
            }
            if ((i + 1) * sw > cw) break;
            if (!pause(2)) return {};
        }
        // The sheet's canvas ends at the window's corner.
        putCanvasAt(ctx, QPointF(0, 0));
        if (!pause(2)) return {};
    }

    f5->Picture1->resize(cw, ch);
    f5->Picture1->drawPicture(canvas, QPoint(0, 0));
    if (!pause(2)) return {};
    return canvas;
}

}  // namespace kumi
