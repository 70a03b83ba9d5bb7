// Times the single-picture viewer's steps on camera-size photos against a full decode:
//   bench_viewer [rounds]
// Cold steps are also timed until the first picture is painted, through the same twenty photos
// with cached x-large and xx-large thumbnails (as a layout and an earlier look in the viewer
// leave them), with a cached xx-large thumbnail only, carrying a camera's 1920-pixel preview, and
// with neither; and through the photos carrying an Adobe RGB profile, which each decode converts
// to sRGB.
// Twenty 6000 x 4000 JPEGs (made once, deterministically, and kept in the temporary folder) are
// opened and stepped through by the program's own handlers, offscreen, each step painted: in
// size mode 1 with each click coming at once (a cold step: the neighbour decoded ahead is not
// ready) and after looking at the picture for one decode time (a warm step), then in mode 2
// (actual size, decoded in full). A slide show runs over them last. `djpeg` decodes the same
// files in full in every round; rounds alternate between all of them so that drift in machine
// load hits each alike.

#include "app/composition.h"
#include "benchsupport.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "fixtures/jpegsegments.h"
#include "pictures/pictures.h"
#include "pictures/thumbnails.h"
#include "sheet/form2.h"
#include "slideshow/slideshow.h"
#include "viewer/display.h"
#include "viewer/form3.h"
#include "viewer/navigation.h"
#include "viewer/picturesource.h"
#include "viewer/sizemodes.h"

#include <turbojpeg.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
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
#include <optional>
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

// `scale` "1/1" is a full decode; "1/2" decodes with the DCT scaling a cold step in mode 1 uses
// on this screen, the least that step has to do.
double runDjpeg(const QByteArray& djpeg, const QByteArray& file, const char* scale = "1/1")
{
    const char* argv[] = {djpeg.constData(), "-scale",         scale,  "-outfile",
                          "/dev/null",       file.constData(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return msSince(start);
}

// A started program whose sheet holds the photos as cells 1 to 20, on a common desktop screen:
// the photos are fitted into 1620 x 1080 pixels in mode 1. Its thumbnail cache is the folder
// given (XDG_CACHE_HOME while it starts), never the user's own.
struct Program : QObject {
    // The cache folder is set before the program below starts and takes it up.
    explicit Program(const QString& cacheHome)
        : cacheHome_((qputenv("XDG_CACHE_HOME", cacheHome.toLocal8Bit()), cacheHome))
    {
        f3()->Image1->installEventFilter(this);
    }
    const QString cacheHome_;
    kumibench::Program program{kumi::Display{1920, 1080, 15.0, 15.0}};

    bool start(const QStringList& paths)
    {
        Context& c = ctx();
        kumi::Form2* f2 = c.forms().form2();
        for (int n = 1; n <= paths.size(); ++n) {
            const kumi::PictureInfo info = kumi::readPictureInfo(paths[n - 1]);
            if (!info.ok()) return false;
            f2->Imagex.create(n)->setNaturalSize(info.himetric);
            c.state.imagePaths[n] = paths[n - 1];
            c.state.maxid = int16_t(n);
        }
        return true;
    }
    Context& ctx() { return program.ctx(); }
    kumi::Form3* f3() { return ctx().forms().form3(); }
    void select(int n) { ctx().forms().form1()->Label2->setCaption(QString::number(n)); }

    // Opens picture 1 in `mode`, painted, with nothing decoded ahead but its neighbour.
    void openFirst(int mode)
    {
        kumi::chooseSizeMode(ctx(), mode);
        select(1);
        kumi::openSelectedPicture(ctx());
        f3()->repaint();
        QCoreApplication::processEvents();
    }
    // One click forward, until the picture is painted; `first` is how long until something of
    // it was painted (a stand-in or the picture).
    double step(double* first = nullptr)
    {
        const std::optional<int> shown = kumi::shownPictureNumber(f3()->Label3->caption());
        awaited_ = QStringLiteral("  NO.%1").arg(shown.value_or(0) + 1);
        firstPaint_ = -1;
        start_ = Clock::now();
        kumi::stepViewer(ctx(), kumi::Direction::Forward);
        f3()->repaint();
        const double ms = msSince(start_);
        if (first) *first = firstPaint_ >= 0 ? firstPaint_ : ms;
        awaited_.clear();
        return ms;
    }
    // Empties the thumbnail cache, or one size folder of it, once the thumbnails being written
    // have been.
    void emptyCache(const QString& folder = {})
    {
        QThread::msleep(500);
        QDir(cacheHome_ + QStringLiteral("/thumbnails/") + folder).removeRecursively();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && firstPaint_ < 0 && !awaited_.isEmpty() &&
            f3()->Label3->caption() == awaited_ && f3()->Image1->isVisible())
            firstPaint_ = msSince(start_);
        return false;
    }

private:
    QString awaited_;
    Clock::time_point start_;
    double firstPaint_ = -1;
};

// Writes the thumbnails of each photo of `sides` into the cache under `cacheHome`, as a layout,
// a file manager or an earlier look in the viewer would have.
bool writeThumbnails(const QStringList& paths, const QString& cacheHome,
                     std::initializer_list<int> sides)
{
    const QString cache = cacheHome + QStringLiteral("/thumbnails");
    for (const QString& path : paths) {
        const kumi::PictureInfo info = kumi::readPictureInfo(path);
        const QSize size = kumi::fitWithin(info.pixels, 1024);
        const kumi::PictureResult made = kumi::loadPictureScaled(path, size);
        if (!made.ok()) return false;
        for (const int side : sides)
            if (!kumi::writeThumbnail(cache, side, kumi::thumbnailSource(path, info.pixels, cache),
                                      made.picture.image))
                return false;
    }
    return true;
}

// The photos of the set in `folder` (photo01.jpg ...).
QStringList photosIn(const QString& folder)
{
    QStringList list;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("photo*.jpg")}, QDir::Files, QDir::Name))
        list << QDir(folder).filePath(name);
    return list;
}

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

    // The same photos carrying a camera's 1920-pixel preview, and carrying an Adobe RGB profile.
    const QString folder = QFileInfo(paths.first()).path();
    if (!kumibench::derivePhotos(folder, folder + QStringLiteral("-previews"),
                                 [](const QByteArray& photo) {
                                     return kumi::fixtures::withEmbeddedPreview(
                                         photo, kumibench::previewOf(photo));
                                 }) ||
        !kumibench::derivePhotos(
            folder, folder + QStringLiteral("-profiles"), [](const QByteArray& photo) {
                const QByteArray profile = kumibench::readAll(kumibench::kAdobeRgb);
                return profile.isEmpty() ? QByteArray()
                                         : kumi::fixtures::withIccProfile(photo, profile);
            })) {
        std::fprintf(stderr, "cannot make the photos with previews and profiles\n");
        return 1;
    }
    const QStringList previewPaths = photosIn(folder + QStringLiteral("-previews"));
    const QStringList profilePaths = photosIn(folder + QStringLiteral("-profiles"));
    if (previewPaths.size() != kPictures || profilePaths.size() != kPictures) {
        std::fprintf(stderr, "the photos with profiles need icc-profiles-free\n");
        return 1;
    }
    QTemporaryDir caches;
    const QString cache = caches.filePath(QStringLiteral("viewer"));
    const QString thumbnailed = caches.filePath(QStringLiteral("thumbnailed"));
    const QString xxLargeOnly = caches.filePath(QStringLiteral("xx-large"));
    if (!writeThumbnails(paths, thumbnailed, {512, 1024}) ||
        !writeThumbnails(paths, xxLargeOnly, {1024})) {
        std::fprintf(stderr, "cannot write the thumbnails\n");
        return 1;
    }

    Program program(cache);
    Program withThumbnails(thumbnailed), withXxLarge(xxLargeOnly), withPreviews(cache),
        withProfiles(cache);
    if (!program.start(paths) || !withThumbnails.start(paths) || !withXxLarge.start(paths) ||
        !withPreviews.start(previewPaths) || !withProfiles.start(profilePaths)) {
        std::fprintf(stderr, "cannot start the program in a temporary folder\n");
        return 1;
    }
    Context& ctx = program.ctx();
    kumi::Form3* f3 = program.f3();
    ctx.forms().form1()->Combo1->setEditText(QStringLiteral("1000"));  // ticks come from here
    const auto openFirst = [&program](int mode) { program.openFirst(mode); };
    const auto step = [&program] { return program.step(); };
    // The person looks at the picture for `ms` before clicking; the program answers meanwhile.
    // Returns how long the neighbour `path` took to be decoded, or -1 when it was not by then.
    const auto look = [&ctx](double ms, const QString& path) {
        const auto start = Clock::now();
        double ready = -1;
        while (msSince(start) < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (ready < 0 && ctx.services.viewerPictures->isReady(path)) ready = msSince(start);
            QThread::usleep(200);
        }
        return ready;
    };

    std::vector<double> cold, warm, actual, decodes, halfDecodes, ticks;
    // Cold steps of each set: until something was painted, and until the picture was.
    struct ColdSteps {
        std::vector<double> first, sharp;
    };
    ColdSteps neither, thumbnails, xxLarge, previews, profiles;
    // Cold steps through a set, from a cache emptied first (except the thumbnails' own, of which
    // the set of xx-large ones loses the x-large ones the viewer wrote).
    const auto coldPass = [](Program& set, ColdSteps& into, bool timed, bool empty,
                             const QString& folder = {}) {
        if (empty) set.emptyCache(folder);
        set.openFirst(kumi::kModeScreen);
        for (int n = 2; n <= kPictures; ++n) {
            double first = 0;
            const double sharp = set.step(&first);
            if (timed) {
                into.first.push_back(first);
                into.sharp.push_back(sharp);
            }
        }
    };
    std::vector<double> warmReady;   // the warm clicks that found the neighbour decoded
    std::vector<double> aheadTimes;  // how long after the picture was shown its neighbour was
    // One untimed pass warms the page cache, the libraries and the offscreen surface.
    for (int round = 0; round <= rounds; ++round) {
        const bool timed = round > 0;

        // The floor: a plain full decode of each file.
        std::vector<double> roundDecodes;
        for (const QString& p : paths) {
            const double ms = runDjpeg(djpeg, p.toUtf8());
            if (ms < 0) {
                std::fprintf(stderr, "djpeg failed on %s\n", qPrintable(p));
                return 1;
            }
            roundDecodes.push_back(ms);
        }
        const double decodeTime = median(roundDecodes);
        if (timed) decodes.insert(decodes.end(), roundDecodes.begin(), roundDecodes.end());
        for (const QString& p : paths) {
            const double ms = runDjpeg(djpeg, p.toUtf8(), "1/2");
            if (timed && ms >= 0) halfDecodes.push_back(ms);
        }

        // Mode 1, cold: each click comes the moment the last picture is painted, so the
        // neighbour decoded ahead has only just begun. The viewer writes the thumbnails of what
        // it decoded as it goes, so each set starts from an empty cache.
        coldPass(program, neither, timed, true);
        if (timed)
            cold.insert(cold.end(), neither.sharp.end() - (kPictures - 1), neither.sharp.end());
        coldPass(withThumbnails, thumbnails, timed, false);
        coldPass(withXxLarge, xxLarge, timed, true, QStringLiteral("x-large"));
        coldPass(withPreviews, previews, timed, true);
        coldPass(withProfiles, profiles, timed, true);
        program.emptyCache();

        // Mode 1, warm: the person looks at each picture for one full decode time first.
        openFirst(kumi::kModeScreen);
        for (int n = 2; n <= kPictures; ++n) {
            const double decoded = look(decodeTime, ctx.state.imagePaths[n]);
            const double ms = step();
            if (timed) {
                warm.push_back(ms);
                if (decoded >= 0) {
                    warmReady.push_back(ms);
                    aheadTimes.push_back(decoded);
                }
            }
        }

        // Mode 2: every picture at its own size, so decoded in full.
        openFirst(kumi::kModeActualSize);
        for (int n = 2; n <= kPictures; ++n) {
            const double ms = step();
            if (timed) actual.push_back(ms);
        }

        // Slide show from picture 1 in mode 1: between ticks (seconds apart in use) the next
        // picture is decoded in the background; the tick only shows it.
        kumi::chooseSizeMode(ctx, kumi::kModeScreen);
        kumi::chooseSlideShowItem(ctx, 0);
        f3->repaint();
        for (int n = 2; n <= kPictures; ++n) {
            while (!ctx.services.viewerPictures->isReady(ctx.state.imagePaths[n])) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
            const auto start = Clock::now();
            kumi::onSlideTick(ctx);
            f3->repaint();
            if (timed) ticks.push_back(msSince(start));
            QCoreApplication::processEvents();
        }
        if (ctx.forms().form1()->Timer1->isActive()) {
            std::fprintf(stderr, "the slide show did not end at the last picture\n");
            return 1;
        }
        if (f3->Label3->caption() != QStringLiteral("  N0. %1").arg(kPictures)) {
            std::fprintf(stderr, "the slide show did not show the last picture\n");
            return 1;
        }
    }

    const double decode = median(decodes);
    const auto line = [decode](const char* what, const std::vector<double>& v) {
        std::printf("  %-34s median %8.2f ms  (min %8.2f)  %.3f x djpeg\n", what, median(v),
                    minimum(v), median(v) / decode);
    };
    std::printf(
        "Viewer benchmark: %d JPEGs of %d x %d (quality 90, 4:2:0, %.1f MB in all), "
        "screen 1920 x 1080, %d rounds after one warm-up, %zu clicks of each kind\n",
        kPictures, kWidth, kHeight, bytes / 1e6, rounds, cold.size());
    std::printf("  %-34s median %8.2f ms  (min %8.2f)\n", "djpeg full decode", decode,
                minimum(decodes));
    line("djpeg -scale 1/2 (the cold floor)", halfDecodes);
    line("mode 1, cold step (click at once)", cold);
    line("mode 1, warm step (one decode later)", warm);
    if (!warmReady.empty()) line("  of which the neighbour was ready", warmReady);
    line("mode 2, step (own size)", actual);
    line("slide-show tick, next one ready", ticks);
    std::printf("  neighbour decoded by the warm click: %zu of %zu clicks", warmReady.size(),
                warm.size());
    if (!aheadTimes.empty())
        std::printf(", %.1f ms after its picture was painted (median; %.3f x djpeg)",
                    median(aheadTimes), median(aheadTimes) / decode);
    std::printf("\n");
    std::printf(
        "Ratios: cold %.3f x (target at most 0.4), warm %.3f x (target at most 0.05), "
        "mode 2 %.3f x (near 1 allowed)\n",
        median(cold) / decode, median(warm) / decode, median(actual) / decode);
    std::printf("Cold steps in mode 1, until the first picture and until the sharp one:\n");
    const auto coldLine = [decode](const char* what, const ColdSteps& steps) {
        std::printf("  %-34s first %8.2f ms  %.3f x djpeg   sharp %8.2f ms  %.3f x djpeg\n", what,
                    median(steps.first), median(steps.first) / decode, median(steps.sharp),
                    median(steps.sharp) / decode);
    };
    coldLine("cached x-large and xx-large", thumbnails);
    coldLine("cached xx-large thumbnail only", xxLarge);
    coldLine("camera's 1920-pixel preview", previews);
    coldLine("neither", neither);
    std::printf(
        "  (targets: first at most 0.1 x where a thumbnail or preview exists; sharp at most "
        "0.8 x)\n");
    std::printf(
        "Colour: cold step on the photos carrying an Adobe RGB profile %8.2f ms, %.3f x the "
        "same photos without it (target at most 1.10)\n",
        median(profiles.sharp), median(profiles.sharp) / median(neither.sharp));
    return 0;
}
