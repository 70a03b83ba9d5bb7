#include "sheet/sheetview.h"

#include "core/context.h"
#include "core/forms.h"
#include "platform/units.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/sheetwindow.h"

namespace kumi {

SheetSnapshot& shownSheet(Context& ctx)
{
    return ctx.forms().form2()->sheet;
}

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
    if (label->caption() != value.text) label->setCaption(value.text);
    d.move(label, value.rect.left(), value.rect.top());
    d.resize(label, value.rect.width(), value.rect.height());
    label->setVisible(value.visible);
}

ImageBox* makeCell(Context& ctx, int n)
{
    Form2* f2 = ctx.forms().form2();
    const CellSnapshot& c = f2->sheet.cells[size_t(n - 1)];
    ImageBox* cell = f2->Imagex.create(n);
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
    caption->raise();
    return caption;
}

}  // namespace kumi
