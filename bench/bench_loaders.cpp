// Times the picture front door on crafted files that once took seconds to minutes, beside the
// reference tools decoding the same files (djpeg for JPEG, wmf2gd for metafiles, each given up
// after a time limit):
//   bench_loaders [seconds a reference may take, 20 by default]
// Our loads are bounded (refused or drawn within a bound); the references are not.

#include "fixtures/picturefixtures.h"
#include "pictures/pictures.h"
#include "runtool.h"

#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kumi;
using namespace kumi::fixtures;
using kumibench::runTool;

struct Outcome {
    double ms;
    QString what;
};

Outcome runOurs(const QString& path, QSize size)
{
    const auto start = Clock::now();
    const PictureResult r = loadPictureScaled(path, size);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {ms, r.ok() ? QStringLiteral("loaded") : QStringLiteral("refused: ") + r.error};
}

void report(const char* name, const Outcome& ours, double reference, const char* tool,
            double limitSeconds)
{
    std::printf("%-44s ours %8.1f ms (%s)\n", name, ours.ms, qPrintable(ours.what));
    if (reference < 0)
        std::printf("%-44s %-6s > %.0f s (stopped); ratio ours / %s < %.4f\n", "", tool,
                    limitSeconds, tool, ours.ms / (limitSeconds * 1000));
    else
        std::printf("%-44s %-6s %8.1f ms; ratio ours / %s %.2fx\n", "", tool, reference, tool,
                    ours.ms / reference);
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);  // metafile text is drawn with Qt's fonts
    const double limit = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
    const QByteArray djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg")).toLocal8Bit();
    const QByteArray wmf2gd =
        QStandardPaths::findExecutable(QStringLiteral("wmf2gd")).toLocal8Bit();
    if (djpeg.isEmpty() || wmf2gd.isEmpty()) {
        std::fprintf(stderr, "djpeg and wmf2gd are needed (libjpeg-turbo-progs, libwmf-bin)\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    // Progressive JPEG, 8000 x 5000: as written, and with its first luminance scan repeated
    // until there are 704 scans (about 0.9 MB), for a 320 x 240 cell.
    const QByteArray written = jpeg(quadrants(QSize(8000, 5000)), JpegKind::Progressive, 75);
    const QString plain = write(dir, QStringLiteral("progressive.jpg"), written);
    const QString scans =
        write(dir, QStringLiteral("scans.jpg"), withRepeatedScan(written, 1, 694));
    std::printf("JPEG 8000 x 5000 progressive, to a 320 x 240 cell; djpeg -scale 1/8\n");
    for (const auto& [name, path] :
         {std::pair{"as written (10 scans)", plain}, std::pair{"704 scans, 0.9 MB", scans}}) {
        const Outcome ours = runOurs(path, QSize(320, 240));
        const double ref =
            runTool({djpeg, "-scale", "1/8", "-outfile", "/dev/null", path.toLocal8Bit()}, limit);
        report(name, ours, ref, "djpeg", limit);
    }

    // Metafiles drawn at a large viewer's size (1920 x 960); wmf2gd at the same size.
    std::printf("\nWMF at 1920 x 960; wmf2gd --maxwidth=1920 --maxheight=960 --maxsize\n");
    const std::pair<const char*, QByteArray> metafiles[] = {
        {"bitmap destination height -1", wmfPlaceableStretchedBitmap(1000, -1)},
        {"bitmap destination height -62", wmfPlaceableStretchedBitmap(1000, -62)},
        {"polygon, pen 0x41C6 wide", wmfPlaceableWithPen(0x41C6, WmfShape::Polygon)},
        {"rectangle, pen 0xFFFF wide", wmfPlaceableWithPen(0xFFFF, WmfShape::Rectangle)},
        {"window extent 2 x 1", wmfPlaceableWithPolygonAt(2, 1, 1000, 500)},
        {"ordinary: pen 20 wide", wmfPlaceableWithPen(20, WmfShape::Polygon)},
    };
    int i = 0;
    for (const auto& [name, bytes] : metafiles) {
        const QString path = write(dir, QStringLiteral("m%1.wmf").arg(i++), bytes);
        const Outcome ours = runOurs(path, QSize(1920, 960));
        const QByteArray out = (path + QStringLiteral(".png")).toLocal8Bit();
        const double ref = runTool({wmf2gd, "--maxwidth=1920", "--maxheight=960", "--maxsize", "-o",
                                    out, path.toLocal8Bit()},
                                   limit);
        report(name, ours, ref, "wmf2gd", limit);
    }
    return 0;
}
