#include "sheet/sheetwindow.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "folders/handed.h"
#include "platform/controls/manualdrag.h"
#include "platform/events.h"
#include "platform/units.h"
#include "sheet/form2.h"
#include "sheet/sheetrun.h"

namespace kumi {

void loadSheetWindow(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    // A new sheet window: no run places cells on it, no press or edit is under way.
    *ctx.services.sheet = {};
    f2->Imagex.templateControl()->hide();
    d.setTop(f2->Label1, 50);
    d.setLeft(f2->Label1, roundHalfEven((d.windowWidth(f2) - d.width(f2->Label1)) / 2));
    f2->Label1->hide();
    f2->Text2->hide();
    f2->drawing().setKeeping(true);
}

namespace {
QPointF twips(const Context& ctx, QPoint pixels)
{
    return {ctx.display.toTwipsX(pixels.x()), ctx.display.toTwipsY(pixels.y())};
}
}  // namespace

void wireSheetWindow(Context& ctx, Form2& f)
{
    QObject::connect(f.Picture1, &PictureBox::mousePressed, &f,
                     [&ctx](int, int, QPoint pos) { onCanvasPressed(ctx, twips(ctx, pos)); });
    QObject::connect(f.Picture1, &PictureBox::mouseMoved, &f, [&ctx](int buttons, int, QPoint pos) {
        onCanvasOrCellMoved(ctx, buttons, pos);
    });
    QObject::connect(f.Picture1, &PictureBox::dropped, &f,
                     [&ctx](QWidget*, QPoint pos) { onDropOnCanvas(ctx, twips(ctx, pos)); });
    QObject::connect(&f, &Window::dropped, &f,
                     [&ctx](QWidget*, QPoint pos) { onDropOnWindow(ctx, twips(ctx, pos)); });
    QObject::connect(f.Label1, &Caption::doubleClicked, &f, [&ctx] { onTitleDoubleClicked(ctx); });
    QObject::connect(f.Text1, &QLineEdit::returnPressed, &f, [&ctx] { commitCaptionEditor(ctx); });
    QObject::connect(f.Text2, &QLineEdit::returnPressed, &f, [&ctx] { commitTitleEditor(ctx); });
    QObject::connect(f.Text1, &EditBox::cancelled, &f, [&ctx] { cancelCaptionEditor(ctx); });
    QObject::connect(f.Text2, &EditBox::cancelled, &f, [&ctx] { cancelTitleEditor(ctx); });
    QObject::connect(f.Timer1, &QTimer::timeout, &f, [&ctx] { onSheetTimer(ctx); });
    // Files dropped on the sheet are opened in the main window's lists.
    wirePictureDrops(ctx, f);
}

void wireCell(Context& ctx, Form2& f, int n)
{
    ImageBox* cell = f.Imagex(n);
    QObject::connect(cell, &ImageBox::doubleClicked, cell, [&ctx, n] { selectPicture(ctx, n); });
    QObject::connect(cell, &ImageBox::mousePressed, cell,
                     [&ctx, n](int, int, QPoint pos) { onCellPressed(ctx, n, twips(ctx, pos)); });
    QObject::connect(cell, &ImageBox::mouseMoved, cell, [&ctx, cell](int buttons, int, QPoint pos) {
        onCanvasOrCellMoved(ctx, buttons, cell->mapToParent(pos));
    });
    QObject::connect(cell, &ImageBox::dropped, cell,
                     [&ctx, n](QWidget*, QPoint pos) { onDropOnCell(ctx, n, twips(ctx, pos)); });
}

void wireCaption(Context& ctx, Form2& f, int n)
{
    Caption* caption = f.Labelx(n);
    QObject::connect(caption, &Caption::clicked, caption, [&ctx, n] { onCaptionClicked(ctx, n); });
    QObject::connect(caption, &Caption::doubleClicked, caption,
                     [&ctx, n] { onCaptionDoubleClicked(ctx, n); });
}

void raiseCell(Form2& f, QWidget* cell)
{
    cell->raise();
    // Children are listed bottom first; cells all stand below the first one that is not a cell.
    for (QObject* child : f.Picture1->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != cell && f.Imagex.indexOf(w) < 0) {
            cell->stackUnder(w);
            return;
        }
    }
}

void selectPicture(Context& ctx, int i)
{
    Form2* f2 = ctx.forms().form2();
    Form1* f1 = ctx.forms().form1();
    const Display& d = ctx.display;
    ctx.state.selectedItemKind = 0;
    ImageBox* cell = f2->Imagex(i);
    if (cell) raiseCell(*f2, cell);
    if (Caption* caption = f2->Labelx(i)) caption->raise();
    f1->Label2->setCaption(QString::number(i));
    setNormalState(f1);
    f1->show();
    // Each step goes on without the one before: a cell of no width leaves the preview alone.
    if (cell && cell->width() > 0) {
        const double ratio = d.height(cell) / d.width(cell);
        ImageBox* preview = f1->Imagex0;
        if (ratio >= 0.75)
            d.resize(preview, 1993 / ratio, 1993);
        else
            d.resize(preview, 2664, 2664 * ratio);
        preview->setStretch(true);
        preview->setPicture(cell->picture());
    }
    yieldEvents(4);
}

void onCanvasPressed(Context& ctx, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    SheetRun& run = *ctx.services.sheet;
    const Display& d = ctx.display;
    run.dragLeft0 = d.left(f2->Picture1);
    run.dragTop0 = d.top(f2->Picture1);
    run.dragPressX = pos.x();
    run.dragPressY = pos.y();
}

void onCellPressed(Context& ctx, int i, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    ImageBox* cell = f2->Imagex(i);
    if (!cell) return;
    SheetRun& run = *ctx.services.sheet;
    run.dragLeft0 = d.left(f2->Picture1);
    run.dragTop0 = d.top(f2->Picture1);
    run.dragPressX = pos.x() + d.left(cell);
    run.dragPressY = pos.y() + d.top(cell);
}

void onCanvasOrCellMoved(Context& ctx, int buttons, QPoint pointerOnCanvas)
{
    ManualDrag& drag = *ctx.services.drag;
    if (buttons != kButtonLeft || drag.active()) return;
    Form2* f2 = ctx.forms().form2();
    // The outline keeps the canvas's offset from the pointer.
    drag.begin(f2->Picture1, pointerOnCanvas);
}

void onDropOnWindow(Context& ctx, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    const SheetRun& run = *ctx.services.sheet;
    ctx.sheetChanging(SheetChange::Move, -2);
    ctx.display.move(f2->Picture1, pos.x() - run.dragPressX, pos.y() - run.dragPressY);
}

void onDropOnCanvas(Context& ctx, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    const SheetRun& run = *ctx.services.sheet;
    ctx.sheetChanging(SheetChange::Move, -2);
    ctx.display.move(f2->Picture1, run.dragLeft0 + pos.x() - run.dragPressX,
                     run.dragTop0 + pos.y() - run.dragPressY);
}

void onDropOnCell(Context& ctx, int j, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    ImageBox* cell = f2->Imagex(j);
    if (!cell) return;
    const SheetRun& run = *ctx.services.sheet;
    ctx.sheetChanging(SheetChange::Move, -2);
    d.move(f2->Picture1, run.dragLeft0 + (d.left(cell) + pos.x()) - run.dragPressX,
           run.dragTop0 + (d.top(cell) + pos.y()) - run.dragPressY);
}

void onCaptionClicked(Context& ctx, int i)
{
    if (Caption* caption = ctx.forms().form2()->Labelx(i)) caption->raise();
}

void onCaptionDoubleClicked(Context& ctx, int i)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    Caption* caption = f2->Labelx(i);
    if (!caption) return;
    d.move(f2->Text1, d.left(caption), d.top(caption) + 350);
    ctx.services.sheet->indexn3 = static_cast<int16_t>(i);
    f2->Text1->raise();
    f2->Text1->show();
}

void commitCaptionEditor(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    if (!f2->Text1->text().isEmpty()) {
        // The same text again changes nothing and is no step to undo.
        const int16_t indexn3 = ctx.services.sheet->indexn3;
        Caption* caption = f2->Labelx(indexn3);
        if (caption && caption->caption() != f2->Text1->text()) {
            ctx.sheetChanging(SheetChange::Text, indexn3);
            caption->setCaption(f2->Text1->text());
        }
        f2->Text1->clear();
    }
    // The hidden editor gives up the keys, so that Ctrl+Z reaches the sheet again.
    f2->Text1->clearFocus();
    f2->Text1->hide();
}

void onTitleDoubleClicked(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    ctx.state.selectedItemKind = 1;
    d.move(f2->Text2, d.left(f2->Label1), d.top(f2->Label1) + d.height(f2->Label1) + 40);
    f2->Text2->setText(f2->Label1->caption());
    f2->Text2->raise();
    f2->Text2->show();
}

void commitTitleEditor(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    if (!f2->Text2->text().isEmpty()) {
        if (f2->Label1->caption() != f2->Text2->text()) {
            ctx.sheetChanging(SheetChange::Text, 0);
            f2->Label1->setCaption(f2->Text2->text());
        }
        f2->Text2->clear();
    }
    f2->Text2->clearFocus();
    f2->Text2->hide();
}

namespace {
void closeEditor(QLineEdit* editor)
{
    editor->clear();
    // The hidden editor gives up the keys, so that Ctrl+Z reaches the sheet again.
    editor->clearFocus();
    editor->hide();
}
}  // namespace

void cancelCaptionEditor(Context& ctx)
{
    closeEditor(ctx.forms().form2()->Text1);
}

void cancelTitleEditor(Context& ctx)
{
    closeEditor(ctx.forms().form2()->Text2);
}

void onSheetTimer(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    ctx.display.setWindowTop(f2, ctx.display.windowTop(f2) + 400);
    f2->Timer1->stop();
}

}  // namespace kumi
