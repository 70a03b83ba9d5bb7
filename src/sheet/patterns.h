#pragma once

#include <QString>

namespace kumi {

class Context;

// The pattern file for the text of the pattern list: "模様2".."模様21" name m2.jpg..m21.jpg,
// everything else (the "模様1 " entry, typed text, "模様無") m1.jpg.
QString patternFileFor(const QString& comboText);
// True when the text asks for tiling (anything but "模様無").
bool patternTiled(const QString& comboText);

// Chooses the pattern for this run, falls back to m1.jpg when the chosen file is missing, and
// loads it into the pattern holder (empty when m1.jpg is missing too).
void loadPattern(Context& ctx);

// Tiles the holder's pattern over the canvas and then over the sheet window itself, on a grid of
// the holder's outer size, as far as three canvas (window) extents reach.
void tileCanvas(Context& ctx);
void tileWindow(Context& ctx);

}  // namespace kumi
