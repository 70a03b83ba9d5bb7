// Resident memory of the program around sheets of 100 camera-size JPEGs (6000 x 4000) laid out
// through the real "一覧表示決定" and cleared with the real "全消去": before the layout, after it
// and after the clearing, at the default cell size and at the smallest size of the size menu,
// twice each. The program should give back what a sheet took: after "全消去" within 10% of
// before the layout, apart from the bitmaps the undo steps keep so that Ctrl+Z can bring the
// cleared sheet back (printed beside it).
//
//   bench_clear [folder]      folder of the photos (made on first use; default
//   /tmp/kumi-bench-photos, shared with bench_layout)
//
// Offscreen unless QT_QPA_PLATFORM says otherwise (under xvfb-run with QT_QPA_PLATFORM=xcb it
// measures the program on an X server, where the windows have real surfaces).

#include "benchsupport.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "keeping/keeper.h"
#include "platform/memory.h"
#include "sheet/layout.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Lets deferred deletions and repaints run, as the event loop does between two clicks.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kumi::returnLargeBlocksWhenFreed();  // as the program's main() does
    QApplication app(argc, argv);
    // The desktop's thumbnail cache of this run only: the first round of each size fills it, the
    // second reads it, and the person's own cache is left alone.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kumi-bench-photos");
    const QStringList files = kumibench::ensurePhotos(folder);
    if (files.isEmpty()) return 1;

    kumibench::Program program;
    kumi::Context& ctx = program.ctx();
    kumi::Form1* f1 = ctx.forms().form1();
    f1->show();
    settle();

    std::printf("resident memory around sheets of %d photos of %dx%d (platform %s)\n",
                kumibench::kPhotos, kumibench::kWidth, kumibench::kHeight,
                qPrintable(QGuiApplication::platformName()));
    const double start = kumibench::residentMegabytes();
    double worst = 0;
    const struct {
        const char* width;
        const char* height;
    } sizes[] = {{"4800", "3600"}, {"2000", "1500"}};
    for (const auto& size : sizes) {
        f1->Text1->setText(QString::fromLatin1(size.width));
        f1->Text2->setText(QString::fromLatin1(size.height));
        for (int round = 1; round <= 2; ++round) {
            f1->Dir1->setPath(folder);
            for (int i = 0; i < f1->File1->entryCount(); ++i) f1->File1->setEntrySelected(i, true);
            settle();
            const double before = kumibench::residentMegabytes();
            const double heldBefore = ctx.services.keeper->stepBitmapBytes() / (1024.0 * 1024.0);
            f1->Command7->click();
            // The thumbnails a layout made are written after it; a person clicks 全消去 later.
            kumi::waitForThumbnails(ctx);
            settle();
            const double laidOut = kumibench::residentMegabytes();
            if (ctx.state.maxid != kumibench::kPhotos) {
                std::fprintf(stderr, "only %d pictures were placed\n", int(ctx.state.maxid));
                return 1;
            }
            f1->Command9->click();
            settle();
            const double cleared = kumibench::residentMegabytes();
            // What Ctrl+Z needs to bring the cleared sheet back stays on purpose; everything else
            // the sheet took should be given back.
            const double held = ctx.services.keeper->stepBitmapBytes() / (1024.0 * 1024.0);
            worst = std::max(worst, (cleared - held) / (before - heldBefore));
            std::printf(
                "  %5sx%-4s cells, round %d: before %6.1f MB, laid out %6.1f MB, "
                "after 全消去 %6.1f MB (undo steps hold %5.1f MB of bitmaps)   "
                "without them after/before = %.3f\n",
                size.width, size.height, round, before, laidOut, cleared, held,
                (cleared - held) / (before - heldBefore));
        }
    }
    std::printf(
        "  worst after/before without the undo steps' bitmaps = %.3f (target <= 1.10); after the "
        "last 全消去 / before "
        "the first layout = %.3f, with the undo steps holding %.1f MB of bitmaps\n",
        worst, kumibench::residentMegabytes() / start,
        ctx.services.keeper->stepBitmapBytes() / (1024.0 * 1024.0));
    return worst <= 1.10 ? 0 : 2;
}
