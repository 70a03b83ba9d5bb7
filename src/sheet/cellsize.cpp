#include "sheet/cellsize.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace kumi {

namespace {

// A length worked out from another (a largest value, pixels times twips) may land a hair above
// the whole number it stands for.
constexpr double kSlack = 1e-9;

Qt::Orientation otherBox(Qt::Orientation box)
{
    return box == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
}

}  // namespace

bool cellFits(QSize pixels)
{
    return pixels.width() >= 1 && pixels.height() >= 1 && pixels.width() <= kMaxCellSide &&
           pixels.height() <= kMaxCellSide &&
           qint64(pixels.width()) * pixels.height() <= kMaxCellPixels;
}

std::optional<double> typedLength(const QString& text)
{
    bool ok = false;
    const double value = text.normalized(QString::NormalizationForm_KC).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString boxName(Qt::Orientation box)
{
    return box == Qt::Horizontal ? QStringLiteral("横") : QStringLiteral("縦");
}

QString plainNumber(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

double CellBoxes::perPixel(Qt::Orientation box) const
{
    return box == Qt::Horizontal ? display_.twipsPerPixelX : display_.twipsPerPixelY;
}

qint64 CellBoxes::startedPixels(Qt::Orientation box, double twips) const
{
    return qint64(std::ceil(twips / perPixel(box) - kSlack));
}

double CellBoxes::lowest(Qt::Orientation box) const
{
    return perPixel(box);
}

double CellBoxes::highest(Qt::Orientation box) const
{
    return kMaxCellSide * perPixel(box);
}

double CellBoxes::highestBeside(Qt::Orientation box, double other) const
{
    const qint64 otherPixels = std::max<qint64>(1, startedPixels(otherBox(box), other));
    const qint64 pixels = std::min<qint64>(kMaxCellSide, kMaxCellPixels / otherPixels);
    return pixels * perPixel(box);
}

QString CellBoxes::problem(const QString& widthText, const QString& heightText,
                           bool sameWidth) const
{
    const std::optional<double> width = typedLength(widthText);
    const std::optional<double> height = typedLength(heightText);
    for (const auto& [box, value, text] : {std::tuple(Qt::Horizontal, width, widthText),
                                           std::tuple(Qt::Vertical, height, heightText)}) {
        if (value && *value >= lowest(box) && *value <= highest(box)) continue;
        return QStringLiteral(
                   "「%1」の値「%2」では画像の大きさになりません。\n"
                   "%3 から %4 までの数（単位 twip）を入力してください。")
            .arg(boxName(box), text, plainNumber(lowest(box)), plainNumber(highest(box)));
    }
    if (!sameWidth) return {};
    const double widest = highestBeside(Qt::Horizontal, *height);
    const double tallest = highestBeside(Qt::Vertical, *width);
    if (*height <= tallest && *width <= widest) return {};
    return QStringLiteral(
               "「横」の値「%1」と「縦」の値「%2」では画像が大きすぎます"
               "（%3 × %4 ピクセル、%5 万ピクセルまで）。\n"
               "「横」が %6 なら「縦」は %7 まで、「縦」が %8 なら「横」は %9 "
               "までの数（単位 twip）を入力してください。")
        .arg(widthText, heightText)
        .arg(startedPixels(Qt::Horizontal, *width))
        .arg(startedPixels(Qt::Vertical, *height))
        .arg(kMaxCellPixels / 10000)
        .arg(plainNumber(*width), plainNumber(tallest), plainNumber(*height), plainNumber(widest));
}

std::optional<std::pair<double, double>> CellBoxes::heightRangeFor(double ratio) const
{
    if (!(ratio > 0) || !std::isfinite(ratio)) return std::nullopt;
    const auto pixels = [&](double height) {
        return QSize(display_.toPixelsX(height / ratio), display_.toPixelsY(height));
    };
    // The height itself is within its box's range: only the width can be too small.
    const auto tooSmall = [&](double height) { return pixels(height).width() < 1; };
    const auto tooLarge = [&](double height) {
        const QSize p = pixels(height);
        return p.width() > kMaxCellSide || p.height() > kMaxCellSide ||
               qint64(p.width()) * p.height() > kMaxCellPixels;
    };
    double low = std::ceil(lowest(Qt::Vertical) - kSlack);
    double high = std::floor(highest(Qt::Vertical) + kSlack);
    if (tooSmall(high) || tooLarge(low)) return std::nullopt;
    // The smallest height that is not too small, then the largest that is not too large; the
    // pixels grow with the height, so each is a boundary found by halving.
    double a = low, b = high;
    while (a < b) {
        const double mid = std::floor((a + b) / 2);
        if (tooSmall(mid))
            a = mid + 1;
        else
            b = mid;
    }
    const double from = a;
    a = low;
    b = high;
    while (a < b) {
        const double mid = std::ceil((a + b) / 2);
        if (tooLarge(mid))
            b = mid - 1;
        else
            a = mid;
    }
    const double to = a;
    if (from > to) return std::nullopt;
    return std::pair(from, to);
}

}  // namespace kumi
