#include "sheet/patterns.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/pictures.h"
#include "platform/units.h"
#include "sheet/form2.h"
#include "sheet/form9.h"

#include <QDir>
#include <QRegularExpression>
#include <map>

namespace kumi {

namespace {

// The pattern holder's outer size, the step of the tiling grid.
constexpr double kTileStepX = 1680;
constexpr double kTileStepY = 1590;
constexpr int kMaxTiles = 100;

// The pattern's own size in twips: a bitmap's pixels count at 96 per inch (15 twips each), a
// metafile's HIMETRIC as it is.
QSizeF ownSizeTwips(const Picture& pattern)
{
    if (pixelsToHimetric(pattern.pixels) == pattern.himetric) return QSizeF(pattern.pixels) * 15.0;
    return QSizeF(pattern.himetric) * (1440.0 / 2540.0);
}

// Draws the pattern at its own size at (k-1, j-1) grid steps for j, k = 1..100, ending a row
// once k tiles reach past `rowLimit` (HIMETRIC against twips, as the grid has always been
// measured) and the whole once j rows reach past `depthLimit`. Each tile covers the pixels from
// its own corner to the corner its own size reaches, both rounded the same way, so tiles whose
// size is the grid step meet without a seam at any screen scale.
template <typename Draw>
void tile(const Display& d, const Picture& pattern, double rowLimit, double depthLimit, Draw draw)
{
    const double pw = pattern.himetric.width();
    const double ph = pattern.himetric.height();
    const QSizeF own = ownSizeTwips(pattern);
    std::map<std::pair<int, int>, QImage> scaled;  // at most two widths and two heights
    auto picture = [&](QSize size) -> const QImage& {
        if (size == pattern.image.size()) return pattern.image;
        QImage& made = scaled[{size.width(), size.height()}];
        if (made.isNull() && !size.isEmpty())
            made = pattern.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return made;
    };
    for (int j = 1; j <= kMaxTiles; ++j) {
        const double y = (j - 1) * kTileStepY;
        const int top = d.toPixelsY(y);
        const int height = d.toPixelsY(y + own.height()) - top;
        for (int k = 1; k <= kMaxTiles; ++k) {
            const double x = (k - 1) * kTileStepX;
            const int left = d.toPixelsX(x);
            const int width = d.toPixelsX(x + own.width()) - left;
            draw(picture(QSize(width, height)), QPoint(left, top));
            if (k * pw > rowLimit) break;
        }
        if (j * ph > depthLimit) break;
    }
}

}  // namespace

QString patternFileFor(const QString& comboText)
{
    static const QRegularExpression numbered(QStringLiteral("^模様([2-9]|1[0-9]|2[01])$"));
    const QRegularExpressionMatch m = numbered.match(comboText);
    if (m.hasMatch()) return QStringLiteral("m%1.jpg").arg(m.captured(1));
    return QStringLiteral("m1.jpg");
}

bool patternTiled(const QString& comboText)
{
    return comboText != QStringLiteral("模様無");
}

void loadPattern(Context& ctx)
{
    AppState& s = ctx.state;
    s.patternFile = patternFileFor(ctx.forms().form1()->Combo2->currentText());
    if (!fileExists(QDir(currentFolder()).filePath(s.patternFile)))
        s.patternFile = QStringLiteral("m1.jpg");
    const PictureResult loaded = loadPicture(QDir(currentFolder()).filePath(s.patternFile));
    ctx.forms().form9()->picture = loaded.ok() ? loaded.picture : Picture{};
    yieldEvents(2);
}

void tileCanvas(Context& ctx)
{
    const Picture& pattern = ctx.forms().form9()->picture;
    if (pattern.image.isNull()) return;
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    KeptDrawing& drawing = f2->Picture1->drawing();
    tile(d, pattern, 3 * ctx.state.sw, 3 * d.height(f2->Picture1) + 1000,
         [&](const QImage& picture, QPoint at) { drawing.drawPicture(picture, at); });
    f2->Picture1->update();
}

void tileWindow(Context& ctx)
{
    const Picture& pattern = ctx.forms().form9()->picture;
    if (pattern.image.isNull()) return;
    Form2* f2 = ctx.forms().form2();
    const Display& d = ctx.display;
    d.setWindowWidth(f2, d.widthTwips());
    d.setWindowHeight(f2, d.heightTwips());
    KeptDrawing& drawing = f2->drawing();
    tile(d, pattern, 3 * d.windowWidth(f2), 3 * d.windowHeight(f2),
         [&](const QImage& picture, QPoint at) { drawing.drawPicture(picture, at); });
    f2->update();
}

}  // namespace kumi
