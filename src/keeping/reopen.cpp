#include "keeping/reopen.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "keeping/commands.h"
#include "keeping/keeper.h"
#include "platform/events.h"
#include "sheet/form2.h"
#include "sheet/layout.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"
#include "sheet/snapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace kumi {

namespace {

// The same picture has the same natural size to the last digit the file keeps; another picture
// put under the same name almost never does.
bool sameNaturalSize(QSizeF saved, QSizeF found)
{
    const auto near = [](double a, double b) {
        return std::abs(a - b) <= 1e-6 * std::max(std::abs(a), std::abs(b));
    };
    return near(saved.width(), found.width()) && near(saved.height(), found.height());
}

QString fileLine(const QString& path, const QString& reason = {})
{
    const QString name = QDir::toNativeSeparators(path);
    return reason.isEmpty() ? name : QStringLiteral("%1（%2）").arg(name, reason);
}

}  // namespace

void putSheetOnWindow(Context& ctx, SheetSnapshot sheet)
{
    QPointer<Form2> f2 = ctx.forms().form2();
    if (ctx.services.sheet->layoutRunning) return;
    // The cells stand empty until their pictures come.
    for (CellSnapshot& c : sheet.cells) c.bitmap = QImage();
    ctx.services.keeper->replaceSheet(sheet);
    ctx.forms().form1()->Label2->setCaption(QString());
    setNormalState(f2);
    f2->show();
    f2->raise();

    std::vector<int> numbers;
    std::vector<CellJob> jobs;
    for (int n = 1; n <= int(sheet.cells.size()); ++n) {
        const CellSnapshot& c = sheet.cells[size_t(n - 1)];
        if (c.removed) continue;
        // Decoded at the cell's own size, whatever the picture's shape now.
        CellRule rule;
        rule.width = c.rect.width();
        rule.height = c.rect.height();
        rule.kankaku = 1;
        numbers.push_back(n);
        jobs.push_back({c.path, rule});
    }
    QStringList missing;
    QStringList replaced;
    ctx.services.sheet->layoutRunning = true;
    {
        CellDecodeQueue queue(std::move(jobs), ctx.display);
        for (const int n : numbers) {
            const CellSnapshot& c = sheet.cells[size_t(n - 1)];
            DecodedCell decoded = queue.take();
            // The person may have removed or cleared cells meanwhile.
            ImageBox* cell = f2->Imagex(n);
            SheetSnapshot& sheet = shownSheet(ctx);
            if (!cell || ctx.state.imagePaths[size_t(n)] != c.path || n > int(sheet.cells.size()))
                continue;
            showFileBeingPlaced(ctx, QFileInfo(c.path).fileName());
            CellSnapshot& shown = sheet.cells[size_t(n - 1)];
            if (!decoded.error.isEmpty()) {
                // An empty cell with its frame keeps the place and the caption.
                shown.borderStyle = 1;
                cell->setBorderStyle(1);
                missing << fileLine(c.path, decoded.reason);
            } else {
                if (!c.natural.isEmpty() && !sameNaturalSize(c.natural, decoded.natural))
                    replaced << fileLine(c.path);
                // The viewer fits the picture there is now by its own shape.
                shown.bitmap = cellBitmap(decoded, cellPixels(ctx.display, shown.rect.size()));
                shown.natural = decoded.natural;
                // A cell that does not stretch its picture is as large as its bitmap.
                if (!shown.stretch && !shown.bitmap.isNull())
                    shown.rect.setSize(QSizeF(shown.bitmap.size()) * kSheetTwipsPerPixel);
                cell->setPicture(shown.bitmap);
                cell->setNaturalSize(shown.natural);
            }
            yieldEvents(1);
            if (!f2 || ctx.ending()) return;  // the sheet window was closed meanwhile
        }
    }
    ctx.services.sheet->layoutRunning = false;

    QStringList parts;
    if (!missing.isEmpty())
        parts << keepingtext::kMissing + QLatin1Char('\n') + missing.join(QLatin1Char('\n'));
    if (!replaced.isEmpty())
        parts << keepingtext::kReplaced + QLatin1Char('\n') + replaced.join(QLatin1Char('\n'));
    if (!parts.isEmpty()) ctx.ui.message(parts.join(QStringLiteral("\n\n")), keepingtext::kTitle);
}

}  // namespace kumi
