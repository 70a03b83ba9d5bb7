/*
 * Builds and drives the colour picker window. It has a grid of 80 swatches made from one template
 * caption, their numbers printed above the first row, and a palette picture whose pressed pixel
 * can be picked. Every pick goes through pickColour. Depending on s.midasicol, it either recolours
 * all captions and the title of the shown sheet, or recolours the sheet window, the canvas and the
 * main window's sample strip, and then closes the picker. A press on the palette stores its
 * position in SheetRun's xc and yc, which the click that follows reads back.
 */
#include "sheet/background.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "pictures/pictures.h"
#include "platform/units.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/form4.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <array>

namespace kumi {

namespace {

constexpr int kWindow = 4;
constexpr int kSwatchesPerRow = 16;
constexpr int kSwatchRows = 5;

// The palette box draws a one-pixel frame; its picture and its press positions start inside it.
constexpr int kPaletteFramePx = 1;

Form4* colourWindow(Context& ctx)
{
    return ctx.forms().touch<Form4>(kWindow);
}

// Text printed on the window's surface at (left, top) twips in the window's font, kept through
// repaints.
void printText(const Display& d, Form4& form, const QString& text, double left, double top)
{
    const QFontMetrics metrics(form.font());
    // The image is at least one pixel wide, so an empty text still gives a valid image. The
    // baseline sits at the ascent, so the top of the text meets the top of the image.
    QImage image(std::max(1, metrics.horizontalAdvance(text)), metrics.height(),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(form.font());
    p.setPen(Qt::black);
    p.drawText(QPoint(0, metrics.ascent()), text);
    p.end();
    form.drawPicture(image, QPoint(d.toPixelsX(left), d.toPixelsY(top)));
}

}  // namespace

QColor basicColour(int n)
{
    static constexpr std::array<QRgb, 16> palette{
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xc0c0c0,
        0x808080, 0x0000ff, 0x00ff00, 0x00ffff, 0xff0000, 0xff00ff, 0xffff00, 0xffffff};
    // at throws for an index outside 0 to 15.
    return QColor::fromRgb(palette.at(size_t(n)));
}

QColor swatchColour(int i)
{
    // Swatch 0 has its own colour, 1 to 15 are the basic colours, and each later row is a ramp.
    // Examples: 20 gives (230, 70, 120), 33 gives (25, 250, 25), 65 gives (10, 10, 8) and 79 gives
    // (220, 220, 190). All 80 indices stay within 0 to 255.
    if (i == 0) return {255, 128, 128};
    if (i < 16) return basicColour(i);
    if (i == 16) return {230, 10, 10};
    if (i < 32) return {230, 15 * i - 230, 10 * i - 80};
    if (i == 32) return {20, 250, 20};
    if (i < 48) {
        const int v = 15 * (i - 16) - 230;
        return {v, 250, v};
    }
    if (i == 48) return {30, 30, 250};
    if (i < 64) {
        const int v = 15 * (i - 32) - 230;
        return {v, v, 250};
    }
    if (i == 64) return {30, 30, 30};
    const int v = 15 * (i - 49) - 230;
    const int w = 13 * (i - 49) - 200;
    return {v, v, w};
}

double swatchRowTop(int row)
{
    static constexpr std::array<double, kSwatchRows> tops{240, 500, 800, 1100, 1400};
    // The rows are not evenly spaced, hence the table; at throws past the fifth row.
    return tops.at(size_t(row));
}

void loadColourWindow(Context& ctx, Form4& f)
{
    const Display& d = ctx.display;
    Caption* first = f.Labelx.templateControl();
    for (int row = 0; row < kSwatchRows; ++row) {
        for (int column = 0; column < kSwatchesPerRow; ++column) {
            // Swatch 0 is the form's template caption, already sized and placed; every other
            // swatch copies its size.
            const int i = row * kSwatchesPerRow + column;
            Caption* swatch = first;
            if (i > 0) {
                swatch = f.Labelx.create(i);
                swatch->setAccessibleName(QStringLiteral("色見本 %1").arg(i));
                d.resize(swatch, d.width(first), d.height(first));
                // The first column lines up with the template's left edge; each other swatch
                // starts where the previous one ends.
                if (column == 0) {
                    d.move(swatch, d.left(first), swatchRowTop(row));
                } else {
                    Caption* before = f.Labelx(i - 1);
                    d.move(swatch, d.left(before) + d.width(before), swatchRowTop(row));
                }
                swatch->setBackgroundColor(swatchColour(i));
                swatch->show();
            }
            // Numbers are printed only above the first row, at each swatch's left edge.
            if (row == 0) printText(d, f, QString::number(i), d.left(swatch), 15);
            // Every swatch, the template included, picks its own background colour when clicked.
            QObject::connect(swatch, &Caption::clicked, &f, [&ctx, i] { onSwatchClicked(ctx, i); });
        }
    }
    printText(d, f, QStringLiteral("指定色をクリックしてください。"), 150, 1820);

    // Without the picture the box stays plain; a press there picks the box's own colour.
    const PictureResult palette = loadPicture(QDir(ctx.programFolder).filePath(kPaletteFile));
    if (palette.ok())
        f.Picture1->drawPicture(palette.picture.image, QPoint(kPaletteFramePx, kPaletteFramePx));
}

void openColourWindow(Context& ctx)
{
    Form4* f4 = colourWindow(ctx);
    setNormalState(f4);
    f4->show();
    f4->raise();
    f4->activateWindow();
}

void onSwatchClicked(Context& ctx, int i)
{
    Form4* f4 = colourWindow(ctx);
    // A number with no caption picks nothing.
    if (Caption* swatch = f4->Labelx(i)) pickColour(ctx, swatch->backgroundColor());
}

void onPalettePressed(Context& ctx, QPoint pixels)
{
    SheetRun& run = *ctx.services.sheet;
    const Display& d = ctx.display;
    // The frame is taken off, so the stored position is relative to the palette picture; it is
    // kept as twips clamped to 16 bits.
    run.xc = toInt16Clamped(d.toTwipsX(pixels.x() - kPaletteFramePx));
    run.yc = toInt16Clamped(d.toTwipsY(pixels.y() - kPaletteFramePx));
}

void onPaletteClicked(Context& ctx)
{
    Form4* f4 = colourWindow(ctx);
    const Display& d = ctx.display;
    // The colour shown where the press was: the palette, or the box around it.
    const SheetRun& run = *ctx.services.sheet;
    // The frame is added back, so the point indexes the snapshot of the whole box; a press outside
    // it picks nothing.
    const QPoint at(d.toPixelsX(run.xc) + kPaletteFramePx, d.toPixelsY(run.yc) + kPaletteFramePx);
    const QImage shown = f4->Picture1->snapshot();
    if (!shown.rect().contains(at)) return;
    pickColour(ctx, shown.pixelColor(at));
}

void onColourWindowClicked(Context& ctx)
{
    pickColour(ctx, kDefaultGrey);
}

void pickColour(Context& ctx, const QColor& colour)
{
    AppState& s = ctx.state;
    // The change is announced before any colour is set.
    ctx.sheetChanging(SheetChange::Styling);
    // Mode 1 recolours every caption and the title of the shown sheet, both in the snapshot and on
    // the sheet window; the mode is cleared after one pick.
    if (s.midasicol == 1) {
        Form2* f2 = ctx.forms().form2();
        SheetSnapshot& sheet = shownSheet(ctx);
        restyleCaptions(sheet, [&colour](LabelSnapshot& l) { l.background = colour; });
        sheet.title.background = colour;
        f2->Labelx.templateControl()->setBackgroundColor(colour);
        // Captions are numbered 1 to maxid; numbers with no caption are skipped.
        for (int n = 1; n <= s.maxid; ++n)
            if (Caption* caption = f2->Labelx(n)) caption->setBackgroundColor(colour);
        f2->Label1->setBackgroundColor(colour);
        ctx.forms().unload(kWindow);
        s.midasicol = 0;
        return;
    }
    Form1* f1 = ctx.forms().form1();
    // The sample strip under the main window's controls shows the sheet's colour.
    f1->Label11->setBackgroundColor(colour);
    f1->Label11->setOpaque(true);
    ctx.display.resize(f1->Label11, 1095, 86);
    Form2* f2 = ctx.forms().form2();
    // The window colour and the canvas colour are set together.
    shownSheet(ctx).windowColour = colour;
    shownSheet(ctx).canvasColour = colour;
    f2->setBackgroundColor(colour);
    f2->Picture1->setBackgroundColor(colour);
    ctx.look.setWindowColour(colour);
    // Both branches close the picker after a pick.
    ctx.forms().unload(kWindow);
}

}  // namespace kumi
