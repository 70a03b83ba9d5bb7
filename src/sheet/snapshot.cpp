#include "sheet/snapshot.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "sheet/form2.h"

namespace kumi {

namespace {

LabelSnapshot labelOf(const Display& d, const Caption* label)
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

}  // namespace

SheetSnapshot takeSnapshot(Context& ctx)
{
    const AppState& st = ctx.state;
    const Display& d = ctx.display;
    Form2* f2 = ctx.forms().form2();
    SheetSnapshot s;
    PictureBox* canvas = f2->Picture1;
    s.canvas = QRectF(d.left(canvas), d.top(canvas), d.width(canvas), d.height(canvas));
    s.canvasColour = canvas->backgroundColor();
    s.windowColour = f2->backgroundColor();
    s.patternText = ctx.forms().form1()->Combo2->currentText();
    if (!canvas->drawing().isEmpty()) s.patternFile = st.patternFile;
    s.labelno = st.labelno;
    s.kankaku = st.kankaku;
    s.sw = st.sw;
    s.maxid = st.maxid;
    s.maxtop = st.maxtop;
    s.title = labelOf(d, f2->Label1);
    s.cellTemplateBorder = f2->Imagex.templateControl()->borderStyle();
    s.captionTemplate = labelOf(d, f2->Labelx.templateControl());

    s.cells.resize(size_t(std::max<int>(0, st.maxid)));
    for (int n = 1; n <= st.maxid; ++n) {
        CellSnapshot& c = s.cells[size_t(n - 1)];
        const ImageBox* cell = f2->Imagex(n);
        if (!cell) continue;
        c.removed = false;
        c.path = st.imagePaths[size_t(n)];
        c.rect = QRectF(d.left(cell), d.top(cell), d.width(cell), d.height(cell));
        c.borderStyle = cell->borderStyle();
        c.stretch = cell->stretch();
        c.bitmap = cell->picture();
        c.natural = cell->naturalSize();
        if (const Caption* caption = f2->Labelx(n)) {
            c.hasCaption = true;
            c.caption = labelOf(d, caption);
        }
    }
    return s;
}

}  // namespace kumi
