// Today's photo formats through the picture helper, beside the reference tools in the same run:
//
//   - 100 HEIC photos of 4032 x 3024 with 320 x 240 thumbnails, as phones write them, decoded
//     for their cells at the default cell size (3600 twips high: 320 x 240 pixels) by the
//     layout's own CellDecodeQueue, against `vipsthumbnail --size 320x240` making the same cells
//     (targets: 0.6x, and a peak under 300 MB for the program);
//   - the viewer's sharp picture (one whole HEIC decoded, the helpers running) and its first
//     picture (the HEIC's thumbnail), against `heif-convert` of the same file (targets: 1.0x and
//     0.1x);
//   - 20 WebP, TIFF and raw (DNG with the camera's 1920-pixel JPEG preview) photos of the same
//     size laid out as cells, against `vipsthumbnail` of the same files.
//
//   bench_formats [rounds, 3 by default]
//
// The photos are made on first use under /tmp/kumi-bench-formats (heif-enc with x265's fastest
// preset, a single HEVC picture each; cwebp, convert and the tests' DNG writer) and kept. Each
// layout runs in a fresh process of its own (this program again), so its peak memory is its own and
// its helpers start afresh; the best of the rounds counts, for ours and the tools alike. The load
// average is printed: the machine may be shared.

#include "benchsupport.h"
#include "fixtures/formatfixtures.h"
#include "pictures/picturehelper.h"
#include "pictures/pictures.h"
#include "runtool.h"
#include "sheet/layout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using kumibench::runTool;

const QString kFolder = QStringLiteral("/tmp/kumi-bench-formats");
constexpr int kWidth = 4032, kHeight = 3024;
constexpr int kHeics = 100, kOthers = 20;
const QSize kCell(320, 240);

struct Kind {
    const char* name;
    const char* suffix;
    int count;
};
const Kind kKinds[] = {{"HEIC", "heic", kHeics},
                       {"WebP", "webp", kOthers},
                       {"TIFF", "tif", kOthers},
                       {"raw (DNG)", "dng", kOthers}};

QStringList files(const char* suffix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1/photo%2.%3")
                    .arg(kFolder)
                    .arg(i, 3, 10, QLatin1Char('0'))
                    .arg(QLatin1String(suffix));
    return list;
}

bool tool(const char* program, const QStringList& arguments)
{
    // Encoding a camera-size photo takes a while on a busy machine.
    return kumi::fixtures::runTool(QString::fromLatin1(program), arguments, 3600);
}

// The photos of every kind, from one generated JPEG each; those already there are kept.
bool makePhotos()
{
    QDir().mkpath(kFolder);
    for (int i = 0; i < kHeics; ++i) {
        const QString base =
            QStringLiteral("%1/photo%2").arg(kFolder).arg(i, 3, 10, QLatin1Char('0'));
        const QString jpeg = base + QStringLiteral(".jpg");
        const auto missing = [&](const char* suffix) {
            return !QFile::exists(base + QLatin1Char('.') + QLatin1String(suffix));
        };
        const bool other = i < kOthers;
        if (!missing("heic") &&
            (!other || (!missing("webp") && !missing("tif") && !missing("dng"))))
            continue;
        if (!QFile::exists(jpeg)) {
            const std::vector<unsigned char> rgb = kumibench::makePhoto(i + 1, kWidth, kHeight);
            const QImage photo(rgb.data(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
            if (!photo.save(jpeg, "JPEG", 92)) return false;
        }
        const auto make = [&](const char* suffix, const char* program, QStringList arguments) {
            const QString out = base + QLatin1Char('.') + QLatin1String(suffix);
            const QString part = out + QStringLiteral(".part.") + QLatin1String(suffix);
            arguments.replaceInStrings(QStringLiteral("%o"), part);
            return tool(program, arguments) && QFile::rename(part, out);
        };
        if (missing("heic") &&
            !make("heic", "heif-enc",
                  {"-q", "80", "-t", "320", "-p", "preset=ultrafast", jpeg, "-o", "%o"}))
            return false;
        if (other && missing("webp") &&
            !make("webp", "cwebp", {"-quiet", "-q", "85", jpeg, "-o", "%o"}))
            return false;
        if (other && missing("tif") &&
            !make("tif", "convert", {jpeg, "-type", "TrueColor", "-compress", "lzw", "%o"}))
            return false;
        if (other && missing("dng")) {
            const QByteArray preview = kumibench::previewOf(kumibench::readAll(jpeg));
            if (preview.isEmpty() || !kumibench::writeAll(base + QStringLiteral(".dng"),
                                                          kumi::fixtures::dng(preview, 1)))
                return false;
        }
        std::fprintf(stderr, "made photo %d of %d\n", i + 1, kHeics);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Ours, each in a process of its own

// The cells of the files of `kind` through the layout's decode queue, in order, as a layout
// takes them.
int runCells(const Kind& kind)
{
    std::vector<kumi::CellJob> jobs;
    kumi::CellRule rule;
    rule.height = 3600;  // "縦" as the program starts
    for (const QString& path : files(kind.suffix, kind.count)) jobs.push_back({path, rule});
    QElapsedTimer t;
    t.start();
    int placed = 0;
    {
        kumi::CellDecodeQueue queue(std::move(jobs), kumi::Display{});
        for (int i = 0; i < kind.count; ++i) {
            const kumi::DecodedCell cell = queue.take();
            if (cell.bitmap.size() == kCell)
                ++placed;
            else
                std::fprintf(stderr, "%s\n", qPrintable(cell.error));
        }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    const double peak = kumibench::peakMegabytes();
    kumi::endPictureHelpers();
    rusage helpers{};
    ::getrusage(RUSAGE_CHILDREN, &helpers);
    std::printf("RESULT %.1f %.1f %.1f %d\n", ms, peak, helpers.ru_maxrss / 1024.0, placed);
    return 0;
}

// The viewer's two pictures of one HEIC, the helpers already running: the best of `rounds`.
int runViewer(int rounds)
{
    const QString path = files("heic", 1).constFirst();
    kumi::loadPictureScaled(files("heic", 2).constLast(), QSize(64, 48));  // the helpers start
    double sharp = 1e9, first = 1e9;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const kumi::PictureResult preview = kumi::loadEmbeddedPreview(path, QSize(1920, 1080));
        first = std::min(first, t.nsecsElapsed() / 1e6);
        t.restart();
        const kumi::PictureResult whole = kumi::loadPicture(path);
        sharp = std::min(sharp, t.nsecsElapsed() / 1e6);
        if (!whole.ok() || whole.picture.image.size() != QSize(kWidth, kHeight) || !preview.ok() ||
            preview.picture.image.size() != kCell) {
            std::fprintf(stderr, "not decoded: %s %s\n", qPrintable(whole.error),
                         qPrintable(preview.error));
            return 1;
        }
    }
    std::printf("RESULT %.1f %.1f\n", sharp, first);
    return 0;
}

QList<double> runOurs(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT ")) continue;
        QList<double> figures;
        for (const QByteArray& f : line.mid(7).split(' ')) figures << f.toDouble();
        return figures;
    }
    return {};
}

QByteArray executable(const char* name)
{
    return QFile::encodeName(QStandardPaths::findExecutable(QString::fromLatin1(name)));
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--cells") == 0) {
        QCoreApplication app(argc, argv);
        return runCells(kKinds[std::atoi(argv[2])]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--viewer") == 0) {
        QCoreApplication app(argc, argv);
        return runViewer(std::atoi(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QByteArray vips = executable("vipsthumbnail"), heifConvert = executable("heif-convert");
    if (vips.isEmpty() || heifConvert.isEmpty()) {
        std::fprintf(stderr,
                     "vipsthumbnail and heif-convert are needed (libvips-tools, "
                     "libheif-examples)\n");
        return 1;
    }
    if (!makePhotos()) {
        std::fprintf(stderr, "the photos could not be made (heif-enc, cwebp, convert)\n");
        return 1;
    }
    qputenv("KUMI_NO_THUMBNAILS", "1");
    std::printf("load average at the start: %.2f on %d cores\n\n", loadAverage(),
                QThread::idealThreadCount());

    std::printf(
        "Cells of %d x %d (the default 3600 twips high), best of %d; vipsthumbnail --size "
        "320x240 of the same files in one process\n",
        kCell.width(), kCell.height(), rounds);
    bool met = true;
    const QString cells = kFolder + QStringLiteral("/vips");
    QDir().mkpath(cells);
    for (int k = 0; k < int(std::size(kKinds)); ++k) {
        const Kind& kind = kKinds[k];
        QList<double> best;
        double reference = 1e12;
        QList<QByteArray> command = {vips, "--size", "320x240", "-o",
                                     QFile::encodeName(cells + QStringLiteral("/%s.jpg"))};
        for (const QString& f : files(kind.suffix, kind.count)) command << QFile::encodeName(f);
        for (int r = 0; r < rounds; ++r) {
            const QList<double> ours = runOurs({QStringLiteral("--cells"), QString::number(k)});
            if (ours.size() == 4 && (best.isEmpty() || ours[0] < best[0])) best = ours;
            const double ms = runTool(command, 600);
            if (ms > 0) reference = std::min(reference, ms);
        }
        if (best.size() != 4) {
            std::printf("%-10s ours failed\n", kind.name);
            met = false;
            continue;
        }
        const double ratio = best[0] / reference;
        std::printf(
            "%-10s %3d files: ours %8.1f ms (%5.1f ms a file, %d placed), peak %6.1f MB, "
            "largest helper %6.1f MB\n",
            kind.name, kind.count, best[0], best[0] / kind.count, int(best[3]), best[1], best[2]);
        std::printf("%-10s vipsthumbnail %8.1f ms; ratio %.2fx%s\n", "", reference, ratio,
                    k == 0 ? " (target 0.60x, peak < 300 MB)" : "");
        if (k == 0) met = met && ratio <= 0.6 && best[1] < 300;
    }

    std::printf(
        "\nThe viewer's pictures of one HEIC (helpers running), best of %d; heif-convert "
        "of the same file to JPEG\n",
        rounds);
    const QList<double> viewer = runOurs({QStringLiteral("--viewer"), QString::number(rounds)});
    double convert = 1e12;
    const QString out = kFolder + QStringLiteral("/converted.jpg");
    for (int r = 0; r < rounds; ++r) {
        const double ms = runTool(
            {heifConvert, QFile::encodeName(files("heic", 1).constFirst()), QFile::encodeName(out)},
            600);
        if (ms > 0) convert = std::min(convert, ms);
    }
    if (viewer.size() == 2) {
        std::printf(
            "sharp picture (4032 x 3024)  ours %7.1f ms; heif-convert %7.1f ms; ratio "
            "%.2fx (target 1.00x)\n",
            viewer[0], convert, viewer[0] / convert);
        std::printf(
            "first picture (thumbnail)    ours %7.1f ms; heif-convert %7.1f ms; ratio "
            "%.3fx (target 0.10x)\n",
            viewer[1], convert, viewer[1] / convert);
        met = met && viewer[0] <= convert && viewer[1] <= 0.1 * convert;
    } else {
        std::printf("the viewer's pictures failed\n");
        met = false;
    }
    std::printf("\nload average at the end: %.2f\n", loadAverage());
    return met ? 0 : 2;
}
