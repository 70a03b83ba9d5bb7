#include "sheet/patterns.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/events.h"
#include "platform/files.h"
#include "pictures/pictures.h"
#include "platform/units.h"
#include "sheet/form2.h"
#include "sheet/form9.h"
#include "sheet/sheetview.h"
#include "sheet/snapshot.h"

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

// Draws the pattern at its own size at the tiles' places (see forEachPatternTile). Each tile
// covers the pixels from its own corner to the corner its own size reaches, both rounded the same
// way, so tiles whose size is the grid step meet without a seam at any screen scale.
template <typename Draw>
void tile(const Display& d, const Picture& pattern, double rowLimit, double depthLimit, Draw draw)
{
    std::map<std::pair<int, int>, QImage> scaled;  // at most two widths and two heights
    auto picture = [&](QSize size) -> const QImage& {
        if (size == pattern.image.size()) return pattern.image;
        QImage& made = scaled[{size.width(), size.height()}];
        if (made.isNull() && !size.isEmpty())
            made = pattern.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return made;
    };
    forEachPatternTile(pattern, rowLimit, depthLimit, [&](const QRectF& at) {
        const int left = d.toPixelsX(at.left());
        const int top = d.toPixelsY(at.top());
        const int width = d.toPixelsX(at.right()) - left;
        const int height = d.toPixelsY(at.bottom()) - top;
        draw(picture(QSize(width, height)), QPoint(left, top));
    });
}

}  // namespace

void forEachPatternTile(const Picture& pattern, double rowLimit, double depthLimit,
                        const std::function<void(const QRectF&)>& place)
{
    const double pw = pattern.himetric.width();
    const double ph = pattern.himetric.height();
    const QSizeF own = ownSizeTwips(pattern);
    for (int j = 1; j <= kMaxTiles; ++j) {
        const double y = (j - 1) * kTileStepY;
        for (int k = 1; k <= kMaxTiles; ++k) {
            place(QRectF(QPointF((k - 1) * kTileStepX, y), own));
            if (k * pw > rowLimit) break;
        }
        if (j * ph > depthLimit) break;
    }
}

double canvasPatternRowLimit(double sheetWidth)
{
    return 3 * sheetWidth;
}

double canvasPatternDepthLimit(double canvasHeight)
{
    return 3 * canvasHeight + 1000;
}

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
    tile(d, pattern, canvasPatternRowLimit(ctx.state.sw),
         canvasPatternDepthLimit(shownSheet(ctx).canvas.height()),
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
