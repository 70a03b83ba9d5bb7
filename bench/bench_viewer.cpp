// Times the single-picture viewer and the slide show on camera-size photos:
//   bench_viewer [rounds]
// Twenty 6000 x 4000 JPEGs (made once, deterministically, and kept in the temporary folder) are
// opened and stepped through in size mode 1 by the program's own handlers, offscreen, each step
// painted; beside it `djpeg` decodes the same files in full (the floor no viewer can beat).
// Then a slide show runs over them with the next picture decoded in the background, and the
// tick itself is timed against the same decode. Rounds alternate between the two so that drift
// in machine load hits both alike.

#include "app/composition.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/pictures.h"
#include "sheet/form2.h"
#include "slideshow/slideshow.h"
#include "viewer/display.h"
#include "viewer/form3.h"
#include "viewer/navigation.h"
#include "viewer/sizemodes.h"

#include <turbojpeg.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using kumi::Context;

constexpr int kPictures = 20;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// Something a camera might have taken: broad soft colour fields, mid-scale texture and sensor
// grain, so the encoder and the decoder do representative work (flat test cards decode far
// faster than photographs).
QImage photo(int seed)
{
    std::mt19937 random(1000 + seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const int cw = 9, ch = 7;      // colour fields
    const int tw = 241, th = 161;  // texture
    std::vector<float> colour(cw * ch * 3), texture(tw * th);
    for (float& c : colour) c = 30 + 200 * unit(random);
    for (float& t : texture) t = 50 * (unit(random) - 0.5f);
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    uint32_t grain = 2463534242u + uint32_t(seed);
    for (int y = 0; y < kHeight; ++y) {
        const float cy = float(y) * (ch - 1) / (kHeight - 1);
        const int cy0 = std::min(int(cy), ch - 2);
        const float fy = cy - cy0;
        const float ty = float(y) * (th - 1) / (kHeight - 1);
        const int ty0 = std::min(int(ty), th - 2);
        const float gy = ty - ty0;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const float cx = float(x) * (cw - 1) / (kWidth - 1);
            const int cx0 = std::min(int(cx), cw - 2);
            const float fx = cx - cx0;
            const float tx = float(x) * (tw - 1) / (kWidth - 1);
            const int tx0 = std::min(int(tx), tw - 2);
            const float gx = tx - tx0;
            const float t = lerp(
                lerp(texture[ty0 * tw + tx0], texture[ty0 * tw + tx0 + 1], gx),
                lerp(texture[(ty0 + 1) * tw + tx0], texture[(ty0 + 1) * tw + tx0 + 1], gx), gy);
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            const float g = float(int(grain % 17) - 8);
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int i, int j) { return colour[(j * cw + i) * 3 + c]; };
                const float v = lerp(lerp(at(cx0, cy0), at(cx0 + 1, cy0), fx),
                                     lerp(at(cx0, cy0 + 1), at(cx0 + 1, cy0 + 1), fx), fy);
                rgb[c] = std::clamp(int(std::lround(v + t + g)), 0, 255);
            }
            line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

bool writeJpeg(const QImage& image, const QString& path)
{
    tjhandle tj = tjInitCompress();
    if (!tj) return false;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = tjCompress2(tj, image.constBits(), image.width(), int(image.bytesPerLine()),
                                image.height(), TJPF_BGRX, &out, &size, TJSAMP_420, 90, 0) == 0;
    tjDestroy(tj);
    bool written = false;
    if (ok) {
        QFile f(path);
        written = f.open(QIODevice::WriteOnly) &&
                  f.write(reinterpret_cast<const char*>(out), qint64(size)) == qint64(size);
    }
    tjFree(out);
    return written;
}

// The twenty photos, made on the first run and kept for the next.
QStringList photos()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("kumi-bench-viewer-v1"));
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 1; i <= kPictures; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar('0')));
        if (!QFile::exists(path)) {
            std::printf("making %s\n", qPrintable(path));
            std::fflush(stdout);
            const QString partial = path + QStringLiteral(".part");
            if (!writeJpeg(photo(i), partial) || !QFile::rename(partial, path)) return {};
        }
        paths << path;
    }
    return paths;
}

double runDjpeg(const QByteArray& djpeg, const QByteArray& file)
{
    const char* argv[] = {djpeg.constData(), "-outfile", "/dev/null", file.constData(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return msSince(start);
}

// Messages are counted, never shown.
class SilentUi final : public kumi::Ui {
public:
    kumi::Answer message(const QString& text, const QString&, kumi::Buttons) override
    {
        messages << text;
        return kumi::Answer::Ok;
    }
    QString browseForFolder(const QString&) override { return {}; }
    void runModal(QWidget*) override {}
    void clearClipboard() override {}
    void putClipboardImage(const QImage&) override {}
    QImage clipboardImage() override { return {}; }
    void endProgram() override {}
    QStringList messages;
};

// A started program whose sheet holds the photos as cells 1 to 20.
struct Program {
    SilentUi ui;
    QTemporaryDir folder;
    std::unique_ptr<Context> ctx;

    bool start(const QStringList& paths)
    {
        if (!QFile::copy(QStringLiteral(KUMI_RESOURCES_DIR "/bsize01.INI"),
                         folder.filePath(QStringLiteral("bsize01.INI"))))
            return false;
        // A common desktop screen; the photos are fitted into 1920 x 1280 pixels in mode 1.
        const kumi::Display display{1920, 1080, 15.0, 15.0};
        ctx = std::make_unique<Context>(ui, display, folder.path(), folder.path());
        kumi::composeProgram(*ctx);
        ctx->forms().form1();
        kumi::Form2* f2 = ctx->forms().form2();
        for (int n = 1; n <= paths.size(); ++n) {
            const kumi::PictureInfo info = kumi::readPictureInfo(paths[n - 1]);
            if (!info.ok()) return false;
            f2->Imagex.create(n)->setNaturalSize(info.himetric);
            ctx->state.imagePaths[n] = paths[n - 1];
            ctx->state.maxid = int16_t(n);
        }
        return true;
    }
    kumi::Form3* f3() { return ctx->forms().form3(); }
    void select(int n) { ctx->forms().form1()->Label2->setCaption(QString::number(n)); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    const QString djpegPath = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpegPath.isEmpty()) {
        std::fprintf(stderr, "djpeg not found on PATH (install libjpeg-turbo-progs)\n");
        return 1;
    }
    const QByteArray djpeg = djpegPath.toUtf8();
    const QStringList paths = photos();
    if (paths.size() != kPictures) {
        std::fprintf(stderr, "cannot make the test photos\n");
        return 1;
    }
    qint64 bytes = 0;
    for (const QString& p : paths) bytes += QFileInfo(p).size();

    Program program;
    if (!program.start(paths)) {
        std::fprintf(stderr, "cannot start the program in a temporary folder\n");
        return 1;
    }
    Context& ctx = *program.ctx;
    kumi::Form3* f3 = program.f3();
    kumi::chooseSizeMode(ctx, kumi::kModeScreen);
    ctx.forms().form1()->Combo1->setEditText(QStringLiteral("1000"));  // ticks come from here

    std::vector<double> steps, opens, decodes, ticks, tickPaints;
    int prepared = 0;
    // One untimed pass warms the page cache, the libraries and the offscreen surface.
    for (int round = 0; round <= rounds; ++round) {
        const bool timed = round > 0;

        // Viewer: open picture 1, then step through the rest; every step is painted.
        program.select(1);
        auto start = Clock::now();
        kumi::openSelectedPicture(ctx);
        f3->repaint();
        if (timed) opens.push_back(msSince(start));
        QCoreApplication::processEvents();
        for (int n = 2; n <= kPictures; ++n) {
            start = Clock::now();
            kumi::stepViewer(ctx, kumi::Direction::Forward);
            f3->repaint();
            if (timed) steps.push_back(msSince(start));
            QCoreApplication::processEvents();
        }

        // The floor: a plain full decode of each file.
        for (const QString& p : paths) {
            const double ms = runDjpeg(djpeg, p.toUtf8());
            if (ms < 0) {
                std::fprintf(stderr, "djpeg failed on %s\n", qPrintable(p));
                return 1;
            }
            if (timed) decodes.push_back(ms);
        }

        // Slide show from picture 1: between ticks (seconds apart in use) the next picture is
        // decoded in the background; the tick only shows it.
        kumi::chooseSlideShowItem(ctx, 0);
        f3->repaint();
        for (int n = 2; n <= kPictures; ++n) {
            while (!f3->pictures.prefetchReady()) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
            start = Clock::now();
            kumi::onSlideTick(ctx);
            const double tick = msSince(start);
            f3->repaint();
            const double painted = msSince(start);
            if (timed) {
                ticks.push_back(tick);
                tickPaints.push_back(painted);
                if (f3->Image1->hasPreparedView()) ++prepared;
            }
            QCoreApplication::processEvents();
        }
        if (ctx.forms().form1()->Timer1->isActive()) {
            std::fprintf(stderr, "the slide show did not end at the last picture\n");
            return 1;
        }
    }

    const double step = median(steps);
    const double decode = median(decodes);
    const double tick = median(ticks);
    const double tickPaint = median(tickPaints);
    std::printf(
        "Viewer benchmark: %d JPEGs of %d x %d (quality 90, 4:2:0, %.1f MB in all), "
        "screen 1920 x 1080, size mode 1, %d rounds after one warm-up\n",
        kPictures, kWidth, kHeight, bytes / 1e6, rounds);
    std::printf("  open (decode, fit, paint)       median %8.2f ms  (min %8.2f)\n", median(opens),
                minimum(opens));
    std::printf("  step (decode, fit, paint)       median %8.2f ms  (min %8.2f)  %zu steps\n", step,
                minimum(steps), steps.size());
    std::printf("  djpeg full decode               median %8.2f ms  (min %8.2f)  %zu files\n",
                decode, minimum(decodes), decodes.size());
    std::printf("  ratio step / djpeg: %.2f x (target at most 1.3 x)\n", step / decode);
    std::printf("Slide show, next picture decoded and scaled in the background:\n");
    std::printf("  tick                            median %8.3f ms  (min %8.3f)  %zu ticks\n", tick,
                minimum(ticks), ticks.size());
    std::printf("  tick and its paint              median %8.3f ms  (min %8.3f)\n", tickPaint,
                minimum(tickPaints));
    std::printf("  background copy used by %d of %zu ticks\n", prepared, ticks.size());
    std::printf("  ratio tick / djpeg decode: %.3f (target under 0.1); with its paint: %.3f\n",
                tick / decode, tickPaint / decode);
    return 0;
}
