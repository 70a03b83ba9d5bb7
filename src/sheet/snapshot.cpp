#include "sheet/snapshot.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "platform/files.h"
#include "pictures/pictures.h"
#include "sheet/form2.h"
#include "sheet/form9.h"
#include "sheet/patterns.h"
#include "sheet/sheetwindow.h"

#include <QDir>
#include <algorithm>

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

void applyLabel(const Display& d, Caption* label, const LabelSnapshot& s, bool withPlace)
{
    QFont font = label->font();
    if (!s.face.isEmpty()) font.setFamily(s.face);
    if (s.pointSize > 0) font.setPointSizeF(s.pointSize);
    font.setBold(s.bold);
    font.setItalic(s.italic);
    label->setFont(font);
    QPalette pal = label->palette();
    if (s.foreground.isValid()) pal.setColor(QPalette::WindowText, s.foreground);
    label->setPalette(pal);
    label->setBorderStyle(s.borderStyle);
    if (s.background.isValid()) label->setBackgroundColor(s.background);
    label->setOpaque(s.opaque);
    if (label->caption() != s.text) label->setCaption(s.text);
    if (withPlace) d.move(label, s.rect.left(), s.rect.top());
    label->setVisible(s.visible);
}

MenuMarks marksOf(const Form1* f1)
{
    MenuMarks m;
    m.captionMode = f1->m11->checkedIndex();
    m.title = f1->al11->checkedIndex();
    m.captionBackground = f1->m121->checkedIndex();
    m.captionFrame = f1->m131->checkedIndex();
    m.captionFontSize = f1->m141->checkedIndex();
    m.canvasWidth = f1->scwid11->checkedIndex();
    m.spacing = f1->m221->checkedIndex();
    m.pictureFrame = f1->m711->checkedIndex();
    return m;
}

void applyMarks(Form1* f1, const MenuMarks& m)
{
    const auto mark = [](MenuArray* menu, int k) {
        if (k >= 0 && k < menu->count()) menu->check(k);
    };
    mark(f1->m11, m.captionMode);
    mark(f1->al11, m.title);
    mark(f1->m121, m.captionBackground);
    mark(f1->m131, m.captionFrame);
    mark(f1->m141, m.captionFontSize);
    mark(f1->scwid11, m.canvasWidth);
    mark(f1->m221, m.spacing);
    mark(f1->m711, m.pictureFrame);
}

}  // namespace

std::vector<int> SheetSnapshot::cellsBottomToTop() const
{
    std::vector<int> order;
    if (!stacking.empty()) {
        for (int n : stacking)
            if (const CellSnapshot* c = cell(n); c && !c->removed) order.push_back(n);
        return order;
    }
    for (int n = 1; n <= int(cells.size()); ++n)
        if (!cells[size_t(n - 1)].removed) order.push_back(n);
    return order;
}

bool sameSheet(const SheetSnapshot& a, const SheetSnapshot& b)
{
    const auto sameCell = [](const CellSnapshot& x, const CellSnapshot& y) {
        if (x.removed || y.removed) return x.removed == y.removed;
        return x.path == y.path && x.rect == y.rect && x.borderStyle == y.borderStyle &&
               x.stretch == y.stretch && x.bitmap.cacheKey() == y.bitmap.cacheKey() &&
               x.natural == y.natural && x.hasCaption == y.hasCaption &&
               (!x.hasCaption || x.caption == y.caption);
    };
    return a.canvas == b.canvas && a.canvasColour == b.canvasColour &&
           a.windowColour == b.windowColour && a.patternText == b.patternText &&
           a.patternFile == b.patternFile && a.labelno == b.labelno && a.kankaku == b.kankaku &&
           a.sw == b.sw && a.maxid == b.maxid && a.maxtop == b.maxtop && a.title == b.title &&
           a.cellTemplateBorder == b.cellTemplateBorder && a.captionTemplate == b.captionTemplate &&
           a.marks == b.marks && a.cellsBottomToTop() == b.cellsBottomToTop() &&
           std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), b.cells.end(), sameCell);
}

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

    s.marks = marksOf(ctx.forms().form1());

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
    // Children are listed bottom first.
    for (const QObject* child : canvas->children())
        if (const int n = f2->Imagex.indexOf(child); n >= 1 && n <= st.maxid)
            s.stacking.push_back(n);
    return s;
}

void restoreSnapshot(Context& ctx, const SheetSnapshot& snap)
{
    AppState& st = ctx.state;
    const Display& d = ctx.display;
    Form1* f1 = ctx.forms().form1();
    Form2* f2 = ctx.forms().form2();
    PictureBox* canvas = f2->Picture1;

    // What is tiled now, to tell whether the tiles must be drawn again.
    const bool wasTiled = !canvas->drawing().isEmpty();
    const QString wasFile = st.patternFile;
    const QSizeF wasSize(d.width(canvas), d.height(canvas));

    const int highest = std::max<int>(st.maxid, f2->Imagex.highest());
    for (int n = 1; n <= highest; ++n) {
        f2->Imagex.destroy(n);
        f2->Labelx.destroy(n);
    }

    st.labelno = snap.labelno;
    st.kankaku = snap.kankaku;
    st.maxid = snap.maxid;
    st.maxtop = snap.maxtop;

    d.move(canvas, snap.canvas.left(), snap.canvas.top());
    d.resize(canvas, snap.canvas.width(), snap.canvas.height());
    st.sw = snap.sw;
    if (snap.canvasColour.isValid()) canvas->setBackgroundColor(snap.canvasColour);
    if (snap.windowColour.isValid()) {
        f2->setBackgroundColor(snap.windowColour);
        ctx.look.setWindowColour(snap.windowColour);
        f1->Label11->setBackgroundColor(snap.windowColour);
    }

    f2->Imagex.templateControl()->setBorderStyle(snap.cellTemplateBorder);
    applyLabel(d, f2->Labelx.templateControl(), snap.captionTemplate, false);
    f2->Labelx.templateControl()->hide();

    for (int n = 1; n <= int(snap.cells.size()); ++n) {
        const CellSnapshot& c = snap.cells[size_t(n - 1)];
        if (c.removed) continue;
        st.imagePaths[size_t(n)] = c.path;
        ImageBox* cell = f2->Imagex.create(n);
        raiseCell(*f2, cell);
        wireCell(ctx, *f2, n);
        cell->setStretch(c.stretch);
        cell->setBorderStyle(c.borderStyle);
        d.resize(cell, c.rect.width(), c.rect.height());
        d.move(cell, c.rect.left(), c.rect.top());
        cell->setPicture(c.bitmap);
        cell->setNaturalSize(c.natural);
        cell->show();
        if (c.hasCaption) {
            Caption* caption = f2->Labelx.create(n);
            wireCaption(ctx, *f2, n);
            applyLabel(d, caption, c.caption, true);
            caption->raise();
        }
    }
    // Made in number order, the highest on top; then raised one by one as they overlapped.
    if (!snap.stacking.empty())
        for (int n : snap.cellsBottomToTop()) raiseCell(*f2, f2->Imagex(n));
    applyLabel(d, f2->Label1, snap.title, true);
    applyMarks(f1, snap.marks);
    // The frame menu frames the preview and the viewer's picture as well as the cells.
    if (snap.marks.pictureFrame >= 0) {
        f1->Imagex0->setBorderStyle(snap.marks.pictureFrame);
        ctx.look.setPictureFrame(snap.marks.pictureFrame);
    }

    // The tiles depend on the pattern, the canvas width and height.
    const bool tiled = !snap.patternFile.isEmpty();
    const bool sameTiles =
        tiled == wasTiled &&
        (!tiled || (snap.patternFile == wasFile && wasSize == snap.canvas.size()));
    if (!snap.patternText.isEmpty()) f1->Combo2->setText(snap.patternText);
    if (!sameTiles) {
        canvas->clearDrawing();
        f2->clearDrawing();
        if (tiled) {
            Form9* f9 = ctx.forms().form9();
            if (snap.patternFile != wasFile || f9->picture.image.isNull()) {
                const PictureResult loaded =
                    loadPicture(QDir(currentFolder()).filePath(snap.patternFile));
                f9->picture = loaded.ok() ? loaded.picture : Picture{};
            }
            st.patternFile = snap.patternFile;
            // Tiling the window sets its size to the screen's; it keeps the size it has.
            const double width = d.windowWidth(f2), height = d.windowHeight(f2);
            tileCanvas(ctx);
            tileWindow(ctx);
            d.setWindowWidth(f2, width);
            d.setWindowHeight(f2, height);
        }
    }
    if (tiled) st.patternFile = snap.patternFile;

    // The selection survives when its number still names a cell.
    if (!st.indexn2.isEmpty()) {
        const std::optional<int> n = selectedPictureNumber(ctx);
        if (!n || !f2->Imagex.exists(*n)) f1->Label2->setCaption(QString());
    }
    canvas->update();
}

}  // namespace kumi
