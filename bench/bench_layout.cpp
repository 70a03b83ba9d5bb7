// Lays out 100 camera-size JPEGs (6000 x 4000, a quarter of them progressive) as 4800 x 3600-twip
// cells through the real "一覧表示決定" path, offscreen, and prints beside it the same files
// decoded by `djpeg -scale 1/8` one after another (the single-core decoding floor) and laid out
// by ImageMagick `montage` at the same cell size (what a user would reach for instead).
//
//   bench_layout [folder]     folder of the photos (made on first use; default
//   /tmp/kumi-bench-photos)

#include "benchsupport.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/memory.h"
#include "platform/ui.h"
#include "sheet/form2.h"

#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <vector>

using kumibench::kHeight;
using kumibench::kPhotos;
using kumibench::kWidth;

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Seconds for `program` over every file, one process after another.
double sequential(const QString& program, const QStringList& args, const QStringList& files)
{
    QElapsedTimer t;
    t.start();
    for (const QString& file : files) {
        QProcess p;
        p.start(program, args + QStringList{file});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed on %s\n", qPrintable(program), qPrintable(file));
            return -1;
        }
    }
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kumi::returnLargeBlocksWhenFreed();  // as the program's main() does
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kumi-bench-photos");
    const QStringList files = kumibench::ensurePhotos(folder);
    if (files.isEmpty()) return 1;

    kumibench::Program program;
    kumi::Context& ctx = program.ctx();
    kumi::Form1* f1 = ctx.forms().form1();
    f1->Dir1->setPath(folder);
    for (int i = 0; i < f1->File1->entryCount(); ++i) f1->File1->setEntrySelected(i, true);
    const double before = peakMegabytes();

    QElapsedTimer t;
    t.start();
    f1->Command7->click();
    const double ours = t.nsecsElapsed() / 1e9;
    const double peak = peakMegabytes();
    if (ctx.state.maxid != kPhotos) {
        std::fprintf(stderr, "only %d of %d pictures were placed\n", int(ctx.state.maxid), kPhotos);
        return 1;
    }

    const double djpeg = sequential(QStringLiteral("djpeg"),
                                    {QStringLiteral("-scale"), QStringLiteral("1/8"),
                                     QStringLiteral("-outfile"), QStringLiteral("/dev/null")},
                                    files);
    QElapsedTimer m;
    m.start();
    QProcess montage;
    QTemporaryDir out;
    montage.start(QStringLiteral("montage"),
                  QStringList{QStringLiteral("-define"), QStringLiteral("jpeg:size=640x480")} +
                      files +
                      QStringList{QStringLiteral("-geometry"), QStringLiteral("320x240+8+8"),
                                  out.filePath(QStringLiteral("sheet.jpg"))});
    montage.waitForFinished(-1);
    const double montageSeconds = montage.exitCode() == 0 ? m.nsecsElapsed() / 1e9 : -1;

    const double n = kPhotos;
    std::printf("layout of %d photos of %dx%d as 4800x3600-twip cells (%d threads available)\n",
                kPhotos, kWidth, kHeight, QThread::idealThreadCount());
    std::printf("  ours                 %7.1f ms per picture\n", 1000 * ours / n);
    if (djpeg > 0)
        std::printf(
            "  djpeg -scale 1/8     %7.1f ms per picture   ours/djpeg   = %.2f (target <= 0.60)\n",
            1000 * djpeg / n, ours / djpeg);
    if (montageSeconds > 0)
        std::printf(
            "  montage jpeg:size    %7.1f ms per picture   montage/ours = %.2f (target >= 1.80)\n",
            1000 * montageSeconds / n, montageSeconds / ours);
    std::printf("  peak resident memory %7.1f MB (%.1f MB before the layout; target < 300)\n", peak,
                before);
    return 0;
}
