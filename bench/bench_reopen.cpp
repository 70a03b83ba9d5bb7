// Reopening a sheet of 100 camera-size JPEGs (6000 x 4000) from its sheet file against laying
// the same files out afresh through "一覧表示決定", with the desktop's thumbnail cache off and
// with it filled; and the recovery write of that sheet (serialising and writing the file, the
// worker's part) against a plain write of the same bytes, beside the snapshot the user-interface
// thread takes.
//
//   bench_reopen [folder]      folder of the photos (made on first use; default
//   /tmp/kumi-bench-photos, shared with bench_layout)

#include "benchsupport.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "keeping/commands.h"
#include "keeping/sheetfile.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "sheet/layout.h"
#include "sheet/snapshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

double layOut(kumi::Context& ctx, const QString& folder)
{
    kumi::Form1* f1 = ctx.forms().form1();
    f1->Dir1->setPath(folder);
    for (int i = 0; i < f1->File1->entryCount(); ++i) f1->File1->setEntrySelected(i, true);
    QElapsedTimer t;
    t.start();
    f1->Command7->click();
    const double ms = t.nsecsElapsed() / 1e6;
    kumi::waitForThumbnails(ctx);
    return ms;
}

template <typename F>
double medianMs(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    kumi::returnLargeBlocksWhenFreed();
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kumi-bench-photos");
    const QStringList files = kumibench::ensurePhotos(folder);
    if (files.isEmpty()) return 1;

    // A cache of this run's own, never the user's.
    QTemporaryDir scratch;
    qputenv("XDG_CACHE_HOME", scratch.filePath(QStringLiteral("cache")).toLocal8Bit());
    const QString sheetFile = scratch.filePath(QStringLiteral("sheet.kumi"));

    std::printf("reopening a sheet of %d photos of %dx%d against laying them out afresh\n",
                int(files.size()), kumibench::kWidth, kumibench::kHeight);
    for (const bool cache : {false, true}) {
        if (cache) {
            qunsetenv("KUMI_NO_THUMBNAILS");
            kumibench::Program warm;  // fills the cache
            layOut(warm.ctx(), folder);
        } else {
            qputenv("KUMI_NO_THUMBNAILS", "1");
        }
        double laid = 0;
        {
            kumibench::Program fresh;
            laid = layOut(fresh.ctx(), folder);
            if (fresh.ctx().state.maxid != files.size()) {
                std::fprintf(stderr, "only %d pictures were placed\n",
                             int(fresh.ctx().state.maxid));
                return 1;
            }
            if (!kumi::saveSheetFile(fresh.ctx(), sheetFile)) return 1;
        }
        kumibench::Program again;
        QElapsedTimer t;
        t.start();
        if (!kumi::openSheetFile(again.ctx(), sheetFile)) return 1;
        const double reopened = t.nsecsElapsed() / 1e6;
        std::printf(
            "  thumbnail cache %-6s: layout %7.0f ms, reopen %7.0f ms   reopen/layout = %.2f"
            " (target <= 1)\n",
            cache ? "filled" : "off", laid, reopened, reopened / laid);
    }

    // The recovery write of the 100-photo sheet.
    kumibench::Program sheet;
    if (!kumi::openSheetFile(sheet.ctx(), sheetFile)) return 1;
    kumi::SheetSnapshot snapshot;
    const double snap = medianMs(21, [&] { snapshot = kumi::takeSnapshot(sheet.ctx()); });
    for (kumi::CellSnapshot& c : snapshot.cells) c.bitmap = QImage();
    const QString recovery = scratch.filePath(QStringLiteral("recovery.kumi"));
    const double write =
        medianMs(21, [&] { kumi::writeFileAtomically(recovery, kumi::sheetToJson(snapshot)); });
    const QByteArray bytes = kumi::sheetToJson(snapshot);
    const QString plainPath = scratch.filePath(QStringLiteral("plain.bin"));
    const double plain = medianMs(21, [&] {
        QFile f(plainPath);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    });
    std::printf("recovery write of the %d-photo sheet (%lld bytes), median of 21:\n",
                int(files.size()), qlonglong(bytes.size()));
    std::printf("  on the user-interface thread: snapshot %.2f ms\n", snap);
    std::printf(
        "  on the worker: serialise and write atomically %.2f ms (target < 5 ms: %.2f of it);"
        " plain write of the same bytes %.2f ms   ratio = %.1f\n",
        write, write / 5.0, plain, write / plain);
    return 0;
}
