/*
 * Puts the sheet value held by the sheet window (`f2->sheet`) onto its widgets and copies a few of
 * its fields into the shared state; nothing here reads a widget back into the value. Cells and
 * captions are numbered from 1 while `cells` is indexed from 0, so cell n is `cells[n - 1]`.
 * `showSheet` rebuilds everything: it destroys every numbered widget, then shows the canvas and
 * templates, makes the cells and captions, restacks the cells and shows the title. The other
 * functions refresh one part after a command has changed the value.
 */
#include "sheet/sheetview.h"

#include "core/context.h"
#include "core/forms.h"
#include "platform/units.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/sheetwindow.h"

#include <algorithm>

namespace kumi {

SheetSnapshot& shownSheet(Context& ctx)
{
    return ctx.forms().form2()->sheet;
}

void mirrorSheetState(Context& ctx)
{
    AppState& s = ctx.state;
    const SheetSnapshot& sheet = shownSheet(ctx);
    s.maxid = sheet.maxid;
    s.maxtop = sheet.maxtop;
    // `imagePaths` is indexed by the 1-based number itself. The loop stops at the smaller of the
    // cell count and `kMaxCells`. A removed cell leaves whatever path its slot already holds.
    for (int n = 1; n <= int(sheet.cells.size()) && n <= AppState::kMaxCells; ++n)
        if (!sheet.cells[size_t(n - 1)].removed)
            s.imagePaths[size_t(n)] = sheet.cells[size_t(n - 1)].path;
}

// An empty face, a point size of 0 or less, or an invalid colour keeps what the label already has.
// Bold, italic, border, opacity, place, size and visibility are always set.
void showLabel(const Display& d, Caption* label, const LabelSnapshot& value)
{
    QFont font = label->font();
    if (!value.face.isEmpty()) font.setFamily(value.face);
    if (value.pointSize > 0) font.setPointSizeF(value.pointSize);
    font.setBold(value.bold);
    font.setItalic(value.italic);
    label->setFont(font);
    QPalette pal = label->palette();
    if (value.foreground.isValid()) pal.setColor(QPalette::WindowText, value.foreground);
    label->setPalette(pal);
    label->setBorderStyle(value.borderStyle);
    if (value.background.isValid()) label->setBackgroundColor(value.background);
    label->setOpaque(value.opaque);
    // The caption is only set when it differs, so an unchanged text costs no relayout.
    if (label->caption() != value.text) label->setCaption(value.text);
    d.move(label, value.rect.left(), value.rect.top());
    d.resize(label, value.rect.width(), value.rect.height());
    label->setVisible(value.visible);
}

// The place and the look are left alone; only the text and the size follow the value.
void showLabelText(const Display& d, Caption* label, const LabelSnapshot& value)
{
    if (label->caption() != value.text) label->setCaption(value.text);
    d.resize(label, value.rect.width(), value.rect.height());
}

// n is not checked: it must lie in 1..cells.size().
ImageBox* makeCell(Context& ctx, int n)
{
    Form2* f2 = ctx.forms().form2();
    const CellSnapshot& c = f2->sheet.cells[size_t(n - 1)];
    ImageBox* cell = f2->Imagex.create(n);
    // Raised before it is wired and sized, so the new cell stands above the earlier ones but below
    // every caption.
    raiseCell(*f2, cell);
    wireCell(ctx, *f2, n);
    cell->setStretch(c.stretch);
    cell->setBorderStyle(c.borderStyle);
    ctx.display.resize(cell, c.rect.width(), c.rect.height());
    ctx.display.move(cell, c.rect.left(), c.rect.top());
    cell->setPicture(c.bitmap);
    cell->setNaturalSize(c.natural);
    return cell;
}

Caption* makeCaption(Context& ctx, int n)
{
    Form2* f2 = ctx.forms().form2();
    Caption* caption = f2->Labelx.create(n);
    wireCaption(ctx, *f2, n);
    showLabel(ctx.display, caption, f2->sheet.cells[size_t(n - 1)].caption);
    // Raised last, so it stands in front of every cell already made.
    caption->raise();
    return caption;
}

void showCellPlace(Context& ctx, int n)
{
    Form2* f2 = ctx.forms().form2();
    const CellSnapshot* c = f2->sheet.cell(n);
    if (!c || c->removed) return;
    if (ImageBox* cell = f2->Imagex(n)) ctx.display.move(cell, c->rect.left(), c->rect.top());
    // The caption moves only when the value gives the cell one; only places change, sizes stay.
    if (Caption* caption = f2->Labelx(n); caption && c->hasCaption)
        ctx.display.move(caption, c->caption.rect.left(), c->caption.rect.top());
}

void showCaption(Context& ctx, int n)
{
    Form2* f2 = ctx.forms().form2();
    const CellSnapshot* c = f2->sheet.cell(n);
    Caption* caption = f2->Labelx(n);
    if (c && !c->removed && c->hasCaption && caption) showLabel(ctx.display, caption, c->caption);
}

void showCaptions(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    showLabel(ctx.display, f2->Labelx.templateControl(), f2->sheet.captionTemplate);
    for (int n = 1; n <= int(f2->sheet.cells.size()); ++n) showCaption(ctx, n);
}

void showTitle(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    showLabel(ctx.display, f2->Label1, f2->sheet.title);
}

void showTitlePlace(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    ctx.display.move(f2->Label1, f2->sheet.title.rect.left(), f2->sheet.title.rect.top());
}

void showCanvas(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    const SheetSnapshot& sheet = f2->sheet;
    d.move(f2->Picture1, sheet.canvas.left(), sheet.canvas.top());
    d.resize(f2->Picture1, sheet.canvas.width(), sheet.canvas.height());
    // An invalid colour leaves the current background.
    if (sheet.canvasColour.isValid()) f2->Picture1->setBackgroundColor(sheet.canvasColour);
    if (sheet.windowColour.isValid()) f2->setBackgroundColor(sheet.windowColour);
}

void putCanvasAt(Context& ctx, QPointF at)
{
    Form2* f2 = ctx.forms().form2();
    f2->sheet.canvas.moveTo(at);
    ctx.display.move(f2->Picture1, at.x(), at.y());
}

void showSheet(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    const SheetSnapshot& sheet = f2->sheet;
    // Destroys up to the highest number of either kind, so that a caption whose cell widget is
    // gone is destroyed too.
    const int highest = std::max(f2->Imagex.highest(), f2->Labelx.highest());
    for (int n = 1; n <= highest; ++n) {
        f2->Imagex.destroy(n);
        f2->Labelx.destroy(n);
    }
    showCanvas(ctx);
    f2->Imagex.templateControl()->setBorderStyle(sheet.cellTemplateBorder);
    showLabel(ctx.display, f2->Labelx.templateControl(), sheet.captionTemplate);
    for (int n = 1; n <= int(sheet.cells.size()); ++n) {
        const CellSnapshot& c = sheet.cells[size_t(n - 1)];
        // A removed cell gets no widget, but its number stays taken, so later numbers keep their
        // slots.
        if (c.removed) continue;
        // `makeCell` leaves the cell hidden, so it is shown here.
        makeCell(ctx, n)->show();
        if (c.hasCaption) makeCaption(ctx, n);
    }
    // Made in number order, the highest on top; then raised one by one as they overlap.
    if (!sheet.stacking.empty())
        for (int n : sheet.cellsBottomToTop()) raiseCell(*f2, f2->Imagex(n));
    showTitle(ctx);
}

}  // namespace kumi
