#pragma once

#include "core/context.h"
#include "core/forms.h"
#include "sheet/form2.h"
#include "sheet/snapshot.h"

namespace kumi::test {

// What the sheet window shows, read from its widgets: the canvas, the title, the templates and
// every cell and caption with its place, size, text and look, the cells' stacking. For tests
// that check the window follows the sheet value.
inline LabelSnapshot labelOnTheWindow(const Display& d, const Caption* label)
{
    LabelSnapshot s;
    s.text = label->caption();
    s.rect = QRectF(d.left(label), d.top(label), d.width(label), d.height(label));
    s.visible = label->isVisibleTo(label->parentWidget());
    s.borderStyle = label->borderStyle();
    s.opaque = label->isOpaque();
    s.background = label->backgroundColor();
    s.foreground = label->palette().color(QPalette::WindowText);
    const QFont font = label->font();
    s.face = font.family();
    s.pointSize = font.pointSizeF();
    s.bold = font.bold();
    s.italic = font.italic();
    return s;
}

inline SheetSnapshot sheetOnTheWindow(Context& ctx)
{
    const Display& d = ctx.display;
    Form2* f2 = ctx.forms().form2();
    SheetSnapshot s;
    PictureBox* canvas = f2->Picture1;
    s.canvas = QRectF(d.left(canvas), d.top(canvas), d.width(canvas), d.height(canvas));
    s.canvasColour = canvas->backgroundColor();
    s.windowColour = f2->backgroundColor();
    if (!canvas->drawing().isEmpty()) s.patternFile = ctx.state.patternFile;
    s.maxid = ctx.state.maxid;
    s.maxtop = ctx.state.maxtop;
    s.title = labelOnTheWindow(d, f2->Label1);
    s.cellTemplateBorder = f2->Imagex.templateControl()->borderStyle();
    s.captionTemplate = labelOnTheWindow(d, f2->Labelx.templateControl());
    s.cells.resize(size_t(std::max(0, f2->Imagex.highest())));
    for (int n = 1; n <= f2->Imagex.highest(); ++n) {
        CellSnapshot& c = s.cells[size_t(n - 1)];
        const ImageBox* cell = f2->Imagex(n);
        if (!cell) continue;
        c.removed = false;
        c.path = ctx.state.imagePaths[size_t(n)];
        c.rect = QRectF(d.left(cell), d.top(cell), d.width(cell), d.height(cell));
        c.borderStyle = cell->borderStyle();
        c.stretch = cell->stretch();
        c.bitmap = cell->picture();
        c.natural = cell->naturalSize();
        if (const Caption* caption = f2->Labelx(n)) {
            c.hasCaption = true;
            c.caption = labelOnTheWindow(d, caption);
        }
    }
    for (const QObject* child : canvas->children())
        if (const int n = f2->Imagex.indexOf(child); n >= 1) s.stacking.push_back(n);
    return s;
}

}  // namespace kumi::test
