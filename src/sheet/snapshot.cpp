#include "sheet/snapshot.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "core/selection.h"
#include "platform/files.h"
#include "pictures/pictures.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/form9.h"
#include "sheet/patterns.h"
#include "sheet/sheetview.h"
#include "sheet/sheetwindow.h"

#include <QDir>
#include <algorithm>

namespace kumi {

namespace {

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
    const Form1* f1 = ctx.forms().form1();
    SheetSnapshot s = shownSheet(ctx);
    // The choices of the main window in force, kept beside the sheet.
    s.patternText = f1->Combo2->currentText();
    s.labelno = st.labelno;
    s.kankaku = st.kankaku;
    s.sw = st.sw;
    s.marks = marksOf(f1);
    return s;
}

namespace {

// Where a sheet read from a file leaves a look out, the look the window has now stays.
void keepLookWhereUnset(LabelSnapshot& label, const LabelSnapshot& now)
{
    if (label.face.isEmpty()) label.face = now.face;
    if (label.pointSize <= 0) label.pointSize = now.pointSize;
    if (!label.background.isValid()) label.background = now.background;
    if (!label.foreground.isValid()) label.foreground = now.foreground;
}

}  // namespace

void restoreSnapshot(Context& ctx, const SheetSnapshot& snap)
{
    AppState& st = ctx.state;
    const Display& d = ctx.display;
    Form1* f1 = ctx.forms().form1();
    Form2* f2 = ctx.forms().form2();
    PictureBox* canvas = f2->Picture1;
    SheetSnapshot& sheet = f2->sheet;

    // What is tiled now, to tell whether the tiles must be drawn again.
    const bool wasTiled = !canvas->drawing().isEmpty();
    const QString wasFile = st.patternFile;
    const QSizeF wasSize = sheet.canvas.size();

    st.labelno = snap.labelno;
    st.kankaku = snap.kankaku;
    st.sw = snap.sw;

    SheetSnapshot next = snap;
    if (!next.canvasColour.isValid()) next.canvasColour = sheet.canvasColour;
    if (!next.windowColour.isValid()) next.windowColour = sheet.windowColour;
    keepLookWhereUnset(next.title, sheet.title);
    keepLookWhereUnset(next.captionTemplate, sheet.captionTemplate);
    // The template stays where it is, hidden.
    next.captionTemplate.rect.moveTo(sheet.captionTemplate.rect.topLeft());
    next.captionTemplate.visible = false;
    for (CellSnapshot& c : next.cells) {
        if (c.removed || !c.hasCaption) continue;
        keepLookWhereUnset(c.caption, next.captionTemplate);
        // A cell that does not stretch its picture is as large as its bitmap.
        if (!c.stretch && !c.bitmap.isNull())
            c.rect.setSize(QSizeF(c.bitmap.size()) * kSheetTwipsPerPixel);
    }
    // The labels as large as their texts are drawn here.
    fitLabels(next);
    if (next.stacking.empty()) next.stacking = next.cellsBottomToTop();
    sheet = std::move(next);
    mirrorSheetState(ctx);
    showSheet(ctx);

    if (snap.windowColour.isValid()) {
        ctx.look.setWindowColour(snap.windowColour);
        f1->Label11->setBackgroundColor(snap.windowColour);
    }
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
