#include "sheet/sheetwindow.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "folders/handed.h"
#include "platform/controls/manualdrag.h"
#include "platform/events.h"
#include "platform/units.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"

#include <QApplication>
#include <algorithm>

namespace kumi {

void loadSheetWindow(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    // A new sheet window: no run places cells on it, no press or edit is under way.
    *ctx.services.sheet = {};
    f2->Imagex.templateControl()->hide();
    // The title hidden at the top, centred in the window as it opens.
    showTitle(ctx);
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
    bringCellToTop(f2->sheet, i);
    ImageBox* cell = f2->Imagex(i);
    if (cell) raiseCell(*f2, cell);
    if (Caption* caption = f2->Labelx(i)) caption->raise();
    f1->Label2->setCaption(QString::number(i));
    setNormalState(f1);
    f1->show();
    // Each step goes on without the one before: a cell of no width leaves the preview alone.
    const CellSnapshot* placed = f2->sheet.cell(i);
    if (cell && placed && cell->width() > 0) {
        const double ratio = placed->rect.height() / placed->rect.width();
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
    run.dragLeft0 = f2->sheet.canvas.left();
    run.dragTop0 = f2->sheet.canvas.top();
    run.dragPressX = pos.x();
    run.dragPressY = pos.y();
}

void onCellPressed(Context& ctx, int i, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    const CellSnapshot* cell = f2->sheet.cell(i);
    if (!f2->Imagex(i) || !cell || cell->removed) return;
    SheetRun& run = *ctx.services.sheet;
    run.dragLeft0 = f2->sheet.canvas.left();
    run.dragTop0 = f2->sheet.canvas.top();
    run.dragPressX = pos.x() + cell->rect.left();
    run.dragPressY = pos.y() + cell->rect.top();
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
    putCanvasAt(ctx, QPointF(pos.x() - run.dragPressX, pos.y() - run.dragPressY));
}

void onDropOnCanvas(Context& ctx, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    const SheetRun& run = *ctx.services.sheet;
    ctx.sheetChanging(SheetChange::Move, -2);
    putCanvasAt(ctx, QPointF(run.dragLeft0 + pos.x() - run.dragPressX,
                             run.dragTop0 + pos.y() - run.dragPressY));
}

void onDropOnCell(Context& ctx, int j, QPointF pos)
{
    Form2* f2 = ctx.forms().form2();
    const CellSnapshot* cell = f2->sheet.cell(j);
    if (!f2->Imagex(j) || !cell || cell->removed) return;
    const SheetRun& run = *ctx.services.sheet;
    ctx.sheetChanging(SheetChange::Move, -2);
    putCanvasAt(ctx, QPointF(run.dragLeft0 + (cell->rect.left() + pos.x()) - run.dragPressX,
                             run.dragTop0 + (cell->rect.top() + pos.y()) - run.dragPressY));
}

void onCaptionClicked(Context& ctx, int i)
{
    if (Caption* caption = ctx.forms().form2()->Labelx(i)) caption->raise();
}

void onCaptionDoubleClicked(Context& ctx, int i)
{
    Form2* f2 = ctx.forms().form2();
    const CellSnapshot* cell = f2->sheet.cell(i);
    if (!f2->Labelx(i) || !cell || !cell->hasCaption) return;
    ctx.display.move(f2->Text1, cell->caption.rect.left(), cell->caption.rect.top() + 350);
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
        const CellSnapshot* cell = f2->sheet.cell(indexn3);
        if (f2->Labelx(indexn3) && cell && cell->hasCaption &&
            cell->caption.text != f2->Text1->text()) {
            ctx.sheetChanging(SheetChange::Text, indexn3);
            setCaptionText(f2->sheet, indexn3, f2->Text1->text());
            showLabelText(ctx.display, f2->Labelx(indexn3), f2->sheet.cell(indexn3)->caption);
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
    const QRectF title = f2->sheet.title.rect;
    ctx.state.selectedItemKind = 1;
    ctx.display.move(f2->Text2, title.left(), title.top() + title.height() + 40);
    f2->Text2->setText(f2->sheet.title.text);
    f2->Text2->raise();
    f2->Text2->show();
}

void commitTitleEditor(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    if (!f2->Text2->text().isEmpty()) {
        if (f2->sheet.title.text != f2->Text2->text()) {
            ctx.sheetChanging(SheetChange::Text, 0);
            setTitleText(f2->sheet, f2->Text2->text());
            showLabelText(ctx.display, f2->Label1, f2->sheet.title);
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

namespace {

// Wheel notches and page keys in a row are one step to undo, as clicks in a row on one
// direction button are; the buttons tell their steps apart by details of 10 to 23 and 100 up.
constexpr int kScrollChain = 30;
// A wheel line in pixels, as Qt's scroll areas step.
constexpr double kWheelLinePx = 20;

double wheelNotchPx()
{
    return QApplication::wheelScrollLines() * kWheelLinePx;
}

// One coordinate of the canvas, at `at`, moved by `by`: scrolling reaches from `low` (the far
// edge at the window's edge) to 0 (the near edge at the window's origin), and a place beyond
// them that a drag chose stays until scrolling goes back towards them.
double scrolled(double at, double by, double low)
{
    if (by > 0) return std::max(at, std::min(at + by, 0.0));
    if (by < 0) return std::min(at, std::max(at + by, low));
    return at;
}

}  // namespace

void scrollCanvas(Context& ctx, QPointF by)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    PictureBox* canvas = f2->Picture1;
    const double left = d.left(canvas);
    const double top = d.top(canvas);
    const double toLeft =
        scrolled(left, by.x(), std::min(0.0, d.toTwipsX(f2->width()) - d.width(canvas)));
    const double toTop =
        scrolled(top, by.y(), std::min(0.0, d.toTwipsY(f2->height()) - d.height(canvas)));
    if (toLeft == left && toTop == top) return;
    ctx.sheetChanging(SheetChange::Move, kScrollChain);
    d.move(canvas, toLeft, toTop);
}

void onSheetWheel(Context& ctx, QPoint angle, QPoint pixels, bool sideways)
{
    // Turned towards the user, the wheel brings what lies below into sight: the canvas goes up.
    QPointF px = pixels.isNull() ? QPointF(angle) / 120.0 * wheelNotchPx() : QPointF(pixels);
    if (sideways && px.x() == 0) px = QPointF(px.y(), 0);
    scrollCanvas(ctx, {ctx.display.toTwipsX(px.x()), ctx.display.toTwipsY(px.y())});
}

bool onSheetScrollKey(Context& ctx, int qtKey)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    // A notch of the wheel's worth of the last page stays in sight on the next.
    const double page = d.toTwipsY(std::max(f2->height() / 2.0, f2->height() - wheelNotchPx()));
    switch (qtKey) {
        case Qt::Key_PageDown:
            scrollCanvas(ctx, {0, -page});
            return true;
        case Qt::Key_PageUp:
            scrollCanvas(ctx, {0, page});
            return true;
        case Qt::Key_Home:
            if (d.left(f2->Picture1) != 0 || d.top(f2->Picture1) != 0) {
                ctx.sheetChanging(SheetChange::Move, -1);
                d.move(f2->Picture1, 0, 0);
            }
            return true;
        default:
            return false;
    }
}

void onSheetTimer(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    ctx.display.setWindowTop(f2, ctx.display.windowTop(f2) + 400);
    f2->Timer1->stop();
}

}  // namespace kumi
