#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

namespace kumi {

class Context;
class Form4;

// The colour window's palette picture, beside the program (scripts/make-palette draws it).
inline const QString kPaletteFile = QStringLiteral("palette.jpg");

// The grey of a click on the colour window's free area, also entry 7 of the 16-colour palette.
inline constexpr QColor kDefaultGrey{192, 192, 192};

// Entry n (0 to 15) of the 16-colour palette of the first swatch row.
QColor basicColour(int n);
// The colour of swatch i (0 to 79): the 16-colour palette in the first row, then a red, a green,
// a blue and a grey row, each from a strong first colour through lighter shades.
QColor swatchColour(int i);
// The top of swatch row r (0 to 4) in twips.
double swatchRowTop(int row);

// Load of the colour window: the swatches in five rows of sixteen, the numbers 0 to 15 over the
// first row and the prompt printed on the window, the palette picture in its box.
void loadColourWindow(Context& ctx, Form4& form);

// "オプション " > "背景色" (and "背景色設定" after it has set the target): shows the colour window,
// building it when it is not open, without waiting for the pick.
void openColourWindow(Context& ctx);

// The three ways to pick: a swatch, the palette box (the press records where, the click picks the
// colour shown there) and the window's free area (the default grey).
void onSwatchClicked(Context& ctx, int i);
void onPalettePressed(Context& ctx, QPoint pixels);
void onPaletteClicked(Context& ctx);
void onColourWindowClicked(Context& ctx);

// Gives the picked colour to the captions and the title (midasicol 1, which the pick resets) or
// to the sheet, its canvas, the viewer and the main window's colour sample; closes the window.
void pickColour(Context& ctx, const QColor& colour);

}  // namespace kumi
