#pragma once

#include "pictures/pictures.h"
#include "platform/units.h"

#include <QSize>
#include <QString>
#include <optional>

namespace kumi {

// How large a cell may be on the screen: each side from one pixel to the largest picture side,
// and the whole at most 64 megapixels, so that neither a number typed into "横" or "縦" nor a
// sheet file can make a cell (its canvas, its capture, its print) take the memory of the machine.
inline constexpr int kMaxCellSide = kMaxPictureSide;
inline constexpr qint64 kMaxCellPixels = 64'000'000;

// A cell of `pixels` (whole screen pixels, as the layout makes it) within the bounds.
bool cellFits(QSize pixels);

// The number typed into a size box: full-width digits as good as plain ones; empty when the
// text is no finite number.
std::optional<double> typedLength(const QString& text);

// What the size boxes "横" (width) and "縦" (height) allow, in twips: the range of each, and,
// when every cell takes the width of "横", the largest value of one box beside the other.
// The check and its message use these numbers alone.
class CellBoxes {
public:
    explicit CellBoxes(const Display& display) : display_(display) {}

    double lowest(Qt::Orientation box) const;
    double highest(Qt::Orientation box) const;
    // The largest value of `box` with which a cell of the other box's `other` twips still fits.
    double highestBeside(Qt::Orientation box, double other) const;

    // Why the typed texts cannot make cells, as the message to show; empty when they can.
    // `sameWidth`: every cell takes the width of "横" (otherwise only "縦" decides the cell, its
    // width following each picture).
    QString problem(const QString& widthText, const QString& heightText, bool sameWidth) const;

    // For a cell whose width follows a picture of `ratio` (its own height / width): the range of
    // "縦" whose cell fits, in whole twips; empty when none does.
    std::optional<std::pair<double, double>> heightRangeFor(double ratio) const;

private:
    double perPixel(Qt::Orientation box) const;
    // The pixels a typed length counts for: every pixel it starts.
    qint64 startedPixels(Qt::Orientation box, double twips) const;

    Display display_;
};

// The name of a size box as the main window shows it ("横", "縦").
QString boxName(Qt::Orientation box);

// A number as the size messages write it (shortest decimal text).
QString plainNumber(double value);

}  // namespace kumi
