#pragma once

#include <QRectF>
#include <QString>
#include <functional>

namespace kumi {

class Context;
struct Picture;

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

// The places of the pattern's tiles in twips, from the surface's corner: the pattern at its own
// size at (k-1, j-1) steps of the grid (1680 by 1590 twips) for j, k = 1..100, ending a row once
// k tiles reach past `rowLimit` (HIMETRIC against twips, as the grid has always been measured)
// and the whole once j rows reach past `depthLimit`.
void forEachPatternTile(const Picture& pattern, double rowLimit, double depthLimit,
                        const std::function<void(const QRectF&)>& place);
// The limits the canvas is tiled to, for the sheet's width and the canvas's height (twips).
double canvasPatternRowLimit(double sheetWidth);
double canvasPatternDepthLimit(double canvasHeight);
void tileWindow(Context& ctx);

}  // namespace kumi
