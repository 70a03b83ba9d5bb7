/*
 * Connects the main window's look menus to their handlers and implements them. Each handler first
 * changes the sheet value that shownSheet returns, then copies the change onto the sheet window's
 * controls, so the value and what is drawn stay in step. Radio groups are wired through wireGroup,
 * which announces a styling change (except for the cell size group), moves the check mark, then
 * calls the handler with the item index. Caption restyles go through restyleAllCaptions, which
 * changes the template and every caption in the value before pushing each label's new looks onto
 * its control.
 */
#include "sheet/styling.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/units.h"
#include "sheet/background.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/sheetview.h"
#include "sheet/title.h"

#include <array>
#include <functional>

namespace kumi {

namespace {

// Item 6 of the caption mode menu, which hides every caption instead of choosing a mode.
constexpr int kHideAll = 6;

// `change` made to the caption template and every caption on the sheet, which then show it:
// the template first, then the captions in number order.
void restyleAllCaptions(Context& ctx, const std::function<void(LabelSnapshot&)>& change,
                        const std::function<void(Caption*, const LabelSnapshot&)>& show)
{
    Form2* f2 = ctx.forms().form2();
    SheetSnapshot& sheet = shownSheet(ctx);
    // Every label in the value is changed before any control is touched, so each call to show gets
    // the label as restyled.
    restyleCaptions(sheet, change);
    show(f2->Labelx.templateControl(), sheet.captionTemplate);
    // Number n is cells[n - 1]. A number whose caption control is null, or whose cell has no
    // caption, is passed over.
    for (int n = 1; n <= int(sheet.cells.size()); ++n) {
        const CellSnapshot& c = sheet.cells[size_t(n - 1)];
        if (Caption* caption = f2->Labelx(n); caption && c.hasCaption) show(caption, c.caption);
    }
}

// Checks item k of `menu` and runs `handler` for it: every radio group of these menus.
void wireGroup(Context& ctx, Form1& f, MenuArray* menu, void (*handler)(Context&, int))
{
    // The connection is owned by f, so it ends with the form. ctx is captured by reference and
    // must outlive the form.
    QObject::connect(menu, &MenuArray::triggered, &f, [&ctx, &f, menu, handler](int k) {
        // The cell size boxes only say how pictures placed from now on will look.
        if (menu != f.m21) ctx.sheetChanging(SheetChange::Styling);
        // The mark moves before the handler runs, so a handler that reads the group's marks sees
        // the new item.
        menu->check(k);
        handler(ctx, k);
    });
}

}  // namespace

void wireStylingCommands(Context& ctx, Form1& f)
{
    wireGroup(ctx, f, f.m11, onCaptionModeMenu);
    // Show-all and the album title are not wired through wireGroup. The title handler moves its
    // own mark, and only for items 0 and 1, because item 2 opens a dialog.
    QObject::connect(f.m11x, &QAction::triggered, &f, [&ctx] {
        ctx.sheetChanging(SheetChange::Styling);
        onShowAllCaptions(ctx);
    });
    QObject::connect(f.al11, &MenuArray::triggered, &f, [&ctx](int k) {
        ctx.sheetChanging(SheetChange::Styling);
        onAlbumTitleMenu(ctx, k);
    });
    wireGroup(ctx, f, f.m121, onCaptionBackgroundMenu);
    wireGroup(ctx, f, f.m131, onCaptionFrameMenu);
    wireGroup(ctx, f, f.m141, onCaptionFontSizeMenu);
    wireGroup(ctx, f, f.m21, onCellSizeMenu);
    wireGroup(ctx, f, f.scwid11, onCanvasWidthMenu);
    wireGroup(ctx, f, f.m221, onSpacingMenu);
    wireGroup(ctx, f, f.m711, onPictureFrameMenu);
    // The colour window item announces no styling change of its own.
    QObject::connect(f.m72, &QAction::triggered, &f, [&ctx] { openColourWindow(ctx); });
}

void onCaptionModeMenu(Context& ctx, int k)
{
    AppState& s = ctx.state;
    // Items 0 to 5 only store the mode. Item 6 is stored briefly, then replaced by 0 once
    // everything is hidden.
    s.labelno = static_cast<int16_t>(k);
    if (k != kHideAll) return;
    Form2* f2 = ctx.forms().form2();
    SheetSnapshot& sheet = shownSheet(ctx);
    for (CellSnapshot& c : sheet.cells) c.caption.visible = false;
    sheet.title.visible = false;
    // The value loop covers every cell, while the control loop runs over numbers 1 to maxid.
    for (int n = 1; n <= s.maxid; ++n)
        if (Caption* caption = f2->Labelx(n)) caption->hide();
    f2->Label1->hide();
    s.labelno = 0;
    // The title menu is put on item 0 directly, without running onAlbumTitleMenu, because the
    // title was already hidden above.
    ctx.forms().form1()->al11->check(0);
}

void onShowAllCaptions(Context& ctx)
{
    AppState& s = ctx.state;
    Form2* f2 = ctx.forms().form2();
    SheetSnapshot& sheet = shownSheet(ctx);
    // A cell's caption becomes visible only if the cell has one, while every existing caption
    // control is shown.
    for (CellSnapshot& c : sheet.cells) c.caption.visible = c.hasCaption;
    sheet.title.visible = true;
    for (int n = 1; n <= s.maxid; ++n)
        if (Caption* caption = f2->Labelx(n)) caption->show();
    Form1* f1 = ctx.forms().form1();
    // The mode switches to 1 only when the hide-all item is checked; any other chosen mode is
    // kept.
    if (f1->m11->isChecked(kHideAll)) {
        f1->m11->check(1);
        s.labelno = 1;
    }
    f2->Label1->show();
}

void onCaptionBackgroundMenu(Context& ctx, int k)
{
    // Item 0 makes the captions opaque; any other item makes them transparent.
    const bool opaque = k == 0;
    restyleAllCaptions(
        ctx, [opaque](LabelSnapshot& l) { l.opaque = opaque; },
        [](Caption* c, const LabelSnapshot& l) { c->setOpaque(l.opaque); });
    // midasicol is set to 1 before the colour window opens, and back to 0 for any other item.
    if (k == 0) {
        ctx.state.midasicol = 1;
        openColourWindow(ctx);
        return;
    }
    ctx.state.midasicol = 0;
}

void onCaptionFrameMenu(Context& ctx, int k)
{
    // Item 0 gives border style 1, the single-line frame; any other item gives 0.
    const int style = k == 0 ? 1 : 0;
    restyleAllCaptions(
        ctx, [style](LabelSnapshot& l) { l.borderStyle = style; },
        [&ctx](Caption* c, const LabelSnapshot& l) {
            c->setBorderStyle(l.borderStyle);
            // Each control is resized to the rect the value now holds for its label.
            ctx.display.resize(c, l.rect.width(), l.rect.height());
        });
}

void onCaptionFontSizeMenu(Context& ctx, int k)
{
    static constexpr std::array<double, 3> points{10, 12, 14};
    // at() throws std::out_of_range for a k outside 0 to 2, rather than reading past the table.
    const double size = points.at(size_t(k));
    restyleAllCaptions(
        ctx, [size](LabelSnapshot& l) { l.pointSize = size; },
        [&ctx](Caption* c, const LabelSnapshot& l) {
            c->setPointSize(l.pointSize);
            ctx.display.resize(c, l.rect.width(), l.rect.height());
        });
}

void onCellSizeMenu(Context& ctx, int k)
{
    // Each pair is a width and a height, and every pair keeps a 4:3 ratio; for example, item 3 is
    // 4800 by 3600. A k above 7 throws from at().
    static constexpr std::array<std::array<int, 2>, 8> sizes{{{2000, 1500},
                                                              {2800, 2100},
                                                              {3600, 2700},
                                                              {4800, 3600},
                                                              {7200, 5400},
                                                              {9600, 7200},
                                                              {10800, 8100},
                                                              {12000, 9000}}};
    Form1* f1 = ctx.forms().form1();
    // Only the two text boxes change and nothing on the sheet moves, which is why wireGroup sends
    // no styling change for this menu.
    f1->Text1->setText(QString::number(sizes.at(size_t(k))[0]));
    f1->Text2->setText(QString::number(sizes.at(size_t(k))[1]));
}

double canvasWidthFor(int k, double screenTwips)
{
    // Example: with screenTwips 28801, item 1 gives 34561.2, rounded to 34561, and item 2 gives
    // 43201.5, rounded half to even to 43202. Any k other than 1 to 4, including 0, gives the
    // screen width itself.
    switch (k) {
        case 1:
            return roundHalfEven(screenTwips * 1.2);
        case 2:
            return roundHalfEven(screenTwips * 1.5);
        case 3:
            return screenTwips * 2;
        case 4:
            return screenTwips * 3;
        default:
            return screenTwips;
    }
}

void onCanvasWidthMenu(Context& ctx, int k)
{
    // The products are kept whole, not squeezed into 16 bits: a canvas three screens of 2560
    // pixels wide is 115200 twips, and the window system takes it.
    SheetSnapshot& sheet = shownSheet(ctx);
    // A negative product is clamped to 0.
    sheet.canvas.setWidth(std::max(0.0, canvasWidthFor(k, sheetScreen(ctx.display).width())));
    // sw is read back from the value after it is set, so the shared state and the sheet agree; the
    // canvas control is then widened to the same width.
    ctx.state.sw = sheet.canvas.width();
    ctx.display.setWidth(ctx.forms().form2()->Picture1, sheet.canvas.width());
}

void onSpacingMenu(Context& ctx, int k)
{
    // Only the rule is stored; nothing already on the sheet is redrawn.
    ctx.state.kankaku = static_cast<int16_t>(k);
}

void onPictureFrameMenu(Context& ctx, int k)
{
    // The border goes onto the preview, both templates in the value, their controls and the
    // viewer's look; cells already on the sheet keep their frames.
    ctx.forms().form1()->Imagex0->setBorderStyle(k);
    Form2* f2 = ctx.forms().form2();
    SheetSnapshot& sheet = shownSheet(ctx);
    sheet.cellTemplateBorder = k;
    sheet.captionTemplate.borderStyle = k;
    // The caption template is refitted after its border changes, and its control is then resized
    // to the fitted rect.
    fitLabel(sheet.captionTemplate);
    f2->Imagex.templateControl()->setBorderStyle(k);
    f2->Labelx.templateControl()->setBorderStyle(k);
    ctx.display.resize(f2->Labelx.templateControl(), sheet.captionTemplate.rect.width(),
                       sheet.captionTemplate.rect.height());
    ctx.look.setPictureFrame(k);
}

}  // namespace kumi
