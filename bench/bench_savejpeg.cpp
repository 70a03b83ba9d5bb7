// Times SavetoJPEG against cjpeg on a sheet-sized BMP:
//   bench_savejpeg [repetitions]
// Both run in the same process lifetime, interleaved, so drift in machine load hits both alike.

#include "pictures/jpeg.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

// Handed to posix_spawn so that cjpeg runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Smooth gradients, soft ripples, a few hard-edged shapes and sensor-like grain: close enough to
// a sheet of photographs for the encoder to do representative work.
QImage sheetLikePicture(int width, int height)
{
    // A fixed seed makes the picture, and so the encoders' work, the same on every run.
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(20240611);
    // Grain has a standard deviation of 6 levels and is drawn afresh for each channel of each
    // pixel.
    std::normal_distribution<double> grain(0.0, 6.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Disc {
        double x, y, r;
        QRgb colour;
    };
    std::vector<Disc> discs;
    // Forty discs with radii from 20 to 200 pixels give the hard edges that the gradients lack.
    for (int i = 0; i < 40; ++i) {
        discs.push_back(
            {unit(random) * width, unit(random) * height, 20 + unit(random) * 180,
             qRgb(int(unit(random) * 255), int(unit(random) * 255), int(unit(random) * 255))});
    }
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The ripple swings by up to ±25 levels and is added to red, subtracted from green and
            // half-added to blue.
            const double ripple = 25 * std::sin(x * 0.013 + y * 0.004) * std::cos(y * 0.021);
            // Red rises across the width: 70 at x = 0 and close to 210 at the right edge, before
            // ripple and grain.
            double r = 70 + 140.0 * x / width + ripple;
            double g = 100 + 90.0 * y / height - ripple;
            double b = 180 - 100.0 * (x + y) / (width + height) + 0.5 * ripple;
            // Each disc is tested in turn, so where discs overlap the colour of the last one in
            // the list wins.
            for (const Disc& d : discs) {
                const double dx = x - d.x, dy = y - d.y;
                if (dx * dx + dy * dy < d.r * d.r) {
                    r = qRed(d.colour) + 0.3 * ripple;
                    g = qGreen(d.colour) - 0.3 * ripple;
                    b = qBlue(d.colour);
                }
            }
            // The sum is rounded and clamped: 252 plus a grain of 6.4 gives 258, which is stored
            // as 255.
            const auto channel = [&](double v) {
                return std::clamp(static_cast<int>(std::lround(v + grain(random))), 0, 255);
            };
            line[x] = qRgb(channel(r), channel(g), channel(b));
        }
    }
    // Converting to RGB888 makes the BMP saved from this image 24-bit, as the report states.
    return image.convertToFormat(QImage::Format_RGB888);
}

// Returns wall time in ms, including process start-up, or -1 if the spawn fails, the child is
// signalled or it exits non-zero.
double runCjpeg(const QByteArray& cjpeg, const QByteArray& bmp, const QByteArray& out)
{
    // argv[0] is the full path from findExecutable, because posix_spawn does not search PATH.
    const char* argv[] = {cjpeg.constData(), "-quality",      "80",   "-outfile",
                          out.constData(),   bmp.constData(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Uses quality 80, the same as cjpeg's -quality 80; any non-zero return from SavetoJPEG counts as
// a failure.
double runOurs(const QByteArray& bmp, const QByteArray& out)
{
    const auto start = Clock::now();
    if (kumi::SavetoJPEG(bmp.constData(), out.constData(), 80, 0) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's order alone; an even count averages
// the two middle values, e.g. {1, 2, 3, 4} gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// An unreadable file yields an empty array.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which std::max raises to 1 repetition.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    const QString cjpegPath = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (cjpegPath.isEmpty()) {
        std::fprintf(stderr, "cjpeg not found on PATH (install libjpeg-turbo-progs)\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const int width = 3072, height = 1536;
    const QString bmpPath = dir.filePath(QStringLiteral("sheet.bmp"));
    if (!sheetLikePicture(width, height).save(bmpPath, "BMP")) {
        std::fprintf(stderr, "cannot write the test BMP\n");
        return 1;
    }
    // These byte arrays outlive every call, so the constData pointers passed as paths stay valid.
    const QByteArray bmp = bmpPath.toUtf8();
    const QByteArray oursOut = dir.filePath(QStringLiteral("ours.jpg")).toUtf8();
    const QByteArray cjpegOut = dir.filePath(QStringLiteral("cjpeg.jpg")).toUtf8();
    const QByteArray cjpeg = cjpegPath.toUtf8();

    // One untimed round each warms the page cache and the shared libraries.
    if (runOurs(bmp, oursOut) < 0 || runCjpeg(cjpeg, bmp, cjpegOut) < 0) {
        std::fprintf(stderr, "a warm-up conversion failed\n");
        return 1;
    }
    std::vector<double> ours, theirs;
    // Each repetition times ours and then cjpeg back to back, so both see the same load at about
    // the same moment.
    for (int i = 0; i < repetitions; ++i) {
        const double a = runOurs(bmp, oursOut);
        const double b = runCjpeg(cjpeg, bmp, cjpegOut);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "conversion failed in repetition %d\n", i + 1);
            return 1;
        }
        ours.push_back(a);
        theirs.push_back(b);
    }

    // Each output file holds the last repetition's result; both are compared byte for byte below.
    const QByteArray oursBytes = contents(QString::fromUtf8(oursOut));
    const QByteArray cjpegBytes = contents(QString::fromUtf8(cjpegOut));
    const double oursMedian = median(ours);
    const double cjpegMedian = median(theirs);
    std::printf("BMP %d x %d, 24-bit, %lld bytes; quality 80; %d repetitions each, interleaved\n",
                width, height, static_cast<long long>(QFile(bmpPath).size()), repetitions);
    std::printf("  SavetoJPEG  median %8.2f ms  (min %8.2f)  %lld bytes\n", oursMedian,
                *std::min_element(ours.begin(), ours.end()),
                static_cast<long long>(oursBytes.size()));
    std::printf("  cjpeg       median %8.2f ms  (min %8.2f)  %lld bytes\n", cjpegMedian,
                *std::min_element(theirs.begin(), theirs.end()),
                static_cast<long long>(cjpegBytes.size()));
    // A value above 1 means SavetoJPEG took longer than cjpeg at the median.
    std::printf("  ratio SavetoJPEG / cjpeg: %.2fx (target at most 1.2x)\n",
                oursMedian / cjpegMedian);
    std::printf("  outputs identical: %s\n", oursBytes == cjpegBytes ? "yes" : "no");
    return 0;
}
