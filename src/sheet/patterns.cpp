#include "sheet/patterns.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/pictures.h"
#include "sheet/form2.h"
#include "sheet/form9.h"

#include <QDir>
#include <QRegularExpression>

namespace kumi {

namespace {

// The pattern holder's outer size, the step of the tiling grid.
constexpr double kTileStepX = 1680;
constexpr double kTileStepY = 1590;
constexpr int kMaxTiles = 100;

// Draws the pattern at (k-1, j-1) grid steps for j, k = 1..100, ending a row once k tiles reach
// past `rowLimit` (HIMETRIC against twips, as the grid has always been measured) and the whole
// once j rows reach past `depthLimit`.
template <typename Draw>
void tile(const Display& d, const Picture& pattern, double rowLimit, double depthLimit, Draw draw)
{
    const double pw = pattern.himetric.width();
    const double ph = pattern.himetric.height();
    for (int j = 1; j <= kMaxTiles; ++j) {
        for (int k = 1; k <= kMaxTiles; ++k) {
            draw(QPoint(d.toPixelsX((k - 1) * kTileStepX), d.toPixelsY((j - 1) * kTileStepY)));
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
         [&](QPoint at) { drawing.drawPicture(pattern.image, at); });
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
         [&](QPoint at) { drawing.drawPicture(pattern.image, at); });
    f2->update();
}

}  // namespace kumi
