// Lays out up to 100 JPEG photos as 4800 x 3600-twip cells through the real "一覧表示決定" path,
// offscreen, and prints beside it the same files decoded by `djpeg -scale 1/8` one after another
// (the single-core decoding floor), as ratios measured in this run:
//
//   - the layout with the thumbnail cache switched off;
//   - the first layout with an empty cache (which fills it in the background afterwards);
//   - a second layout of the same files with the cache filled;
//   - the peak resident memory of each;
//   - the first layout of the same photos carrying a camera's large preview (a Multi-Picture
//     Format index and a 1920-pixel JPEG appended), those larger than the preview, against
//     `djpeg -scale 1/8` of those files;
//   - the layout (cache off) of the same photos carrying an Adobe RGB colour profile, which each
//     decode converts to sRGB, against the photos without it.
//
// Each layout runs in a fresh process of its own (this program started again), so every figure
// starts from the same memory; the cache is a temporary folder, never the user's own.
//
//   bench_layout [folder] [--rounds N]
//
// folder: any folder of JPEG photos (the first 100 the file list shows are laid out); without
// it, a generated set in /tmp/kumi-bench-mix: 1.9 to 24 megapixels, a quarter progressive (half
// of those without chroma subsampling, as editors save them), a fifth portrait by their EXIF
// orientation and a few stored upright. Each configuration runs N times (default 3), in turns,
// and the best time counts.

#include "benchsupport.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "fixtures/jpegsegments.h"
#include "platform/memory.h"
#include "platform/ui.h"
#include "sheet/form2.h"
#include "sheet/layout.h"

#include <sys/resource.h>
#include <turbojpeg.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

using kumibench::kPhotos;

// ---------------------------------------------------------------------------------------------
// The generated set

struct PhotoKind {
    int width, height;  // as stored
    bool progressive;
    bool fullChroma;  // 4:4:4 instead of 4:2:0
    int orientation;  // EXIF orientation, 0 for none
};

PhotoKind kindOf(int i)
{
    static const QSize sizes[] = {
        {6000, 4000}, {4000, 3000}, {5472, 3648}, {4032, 3024}, {1600, 1200}};
    PhotoKind k{};
    QSize size = sizes[i % 5];
    if (i % 20 == 9) size.transpose();  // a portrait photo stored upright
    k.width = size.width();
    k.height = size.height();
    k.progressive = i % 4 == 3;
    k.fullChroma = i % 8 == 7;
    k.orientation = i % 10 == 2 ? 6 : i % 10 == 6 ? 8 : 0;  // turned by the camera
    return k;
}

// An EXIF segment holding only the orientation, as the first thing after the start marker.
QByteArray withOrientation(const QByteArray& jpeg, int orientation)
{
    const unsigned char tiff[] = {
        'I',  'I',  42, 0, 8, 0, 0, 0,  // little-endian, IFD0 at 8
        1,    0,                        // one entry
        0x12, 0x01, 3,  0, 1, 0, 0, 0, static_cast<unsigned char>(orientation),
        0,    0,    0,  // orientation, SHORT, 1 value
        0,    0,    0,  0};
    QByteArray payload =
        QByteArray("Exif\0\0", 6) + QByteArray(reinterpret_cast<const char*>(tiff), sizeof tiff);
    QByteArray segment("\xFF\xE1", 2);
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool makePhotos(const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kPhotos; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        if (QFile::exists(path)) continue;
        const PhotoKind k = kindOf(i);
        const std::vector<unsigned char> rgb = kumibench::makePhoto(i + 1, k.width, k.height);
        // A fresh compressor each time: a handle that once wrote a progressive file goes on
        // writing broken baseline ones (libjpeg-turbo 2.1).
        tjhandle tj = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(tj, rgb.data(), k.width, 0, k.height, TJPF_RGB, &jpeg, &size,
                        k.fullChroma ? TJSAMP_444 : TJSAMP_420, 90,
                        k.progressive ? TJFLAG_PROGRESSIVE : 0) != 0) {
            std::fprintf(stderr, "encoding failed: %s\n", tjGetErrorStr2(tj));
            tjDestroy(tj);
            return false;
        }
        tjDestroy(tj);
        QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
        tjFree(jpeg);
        if (k.orientation) bytes = withOrientation(bytes, k.orientation);
        QFile out(path + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return false;
        out.close();
        QFile::rename(path + QStringLiteral(".part"), path);
        if ((i + 1) % 10 == 0) std::fprintf(stderr, "made %d of %d photos\n", i + 1, kPhotos);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The sets made from the generated one

bool makePreviewPhotos(const QString& from, const QString& to)
{
    return kumibench::derivePhotos(from, to, [](const QByteArray& photo) {
        const QByteArray preview = kumibench::previewOf(photo);
        return preview.isEmpty() ? QByteArray()
                                 : kumi::fixtures::withEmbeddedPreview(photo, preview);
    });
}

bool makeProfilePhotos(const QString& from, const QString& to)
{
    const QByteArray profile = kumibench::readAll(kumibench::kAdobeRgb);
    if (profile.isEmpty()) return false;
    return kumibench::derivePhotos(from, to, [&profile](const QByteArray& photo) {
        return kumi::fixtures::withIccProfile(photo, profile);
    });
}

// ---------------------------------------------------------------------------------------------
// One layout, in a process of its own

// Processor seconds (all threads, user and system) used by this process so far.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Lays out the JPEG files of `folder` and prints: seconds of the layout, seconds until the
// thumbnails were written after it, cells placed, peak resident megabytes, processor seconds of
// the layout.
int runLayout(const QString& folder)
{
    kumibench::Program program;
    kumi::Context& ctx = program.ctx();
    kumi::Form1* f1 = ctx.forms().form1();
    f1->Dir1->setPath(folder);
    int selected = 0;
    for (int i = 0; i < f1->File1->entryCount() && selected < kPhotos; ++i) {
        if (!f1->File1->entryText(i).endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) continue;
        f1->File1->setEntrySelected(i, true);
        ++selected;
    }
    QElapsedTimer t;
    const double cpu0 = processorSeconds();
    t.start();
    f1->Command7->click();
    const double layout = t.nsecsElapsed() / 1e9;
    const double cpu = processorSeconds() - cpu0;
    kumi::waitForThumbnails(ctx);
    const double written = t.nsecsElapsed() / 1e9 - layout;
    std::printf("%.4f %.4f %d %.1f %.4f\n", layout, written, int(ctx.state.maxid),
                kumibench::peakMegabytes(), cpu);
    return ctx.state.maxid == selected ? 0 : 1;
}

struct Figures {
    double layout = 0, written = 0, peak = 0, cpu = 0;
    int placed = 0;
};

Figures runChild(const QString& folder, const QString& cache, bool cacheOn)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    if (cacheOn)
        env.remove(QStringLiteral("KUMI_NO_THUMBNAILS"));
    else
        env.insert(QStringLiteral("KUMI_NO_THUMBNAILS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), folder});
    child.waitForFinished(-1);
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    Figures f;
    if (child.exitCode() != 0 || out.size() != 5) {
        std::fprintf(stderr, "a layout failed (exit %d)\n", child.exitCode());
        return f;
    }
    f.layout = out[0].toDouble();
    f.written = out[1].toDouble();
    f.placed = out[2].toInt();
    f.peak = out[3].toDouble();
    f.cpu = out[4].toDouble();
    return f;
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

// The files the layout takes, as the file list orders them (by name).
QStringList jpegFiles(const QString& folder)
{
    QStringList list;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (list.size() < kPhotos) list << dir.filePath(name);
    return list;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kumi::returnLargeBlocksWhenFreed();  // as the program's main() does
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--run")) return runLayout(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("--make")) return makePhotos(args[1]) ? 0 : 1;
    if (args.size() == 3 && args[0] == QLatin1String("--make-previews"))
        return makePreviewPhotos(args[1], args[2]) ? 0 : 1;
    if (args.size() == 3 && args[0] == QLatin1String("--make-profiles"))
        return makeProfilePhotos(args[1], args[2]) ? 0 : 1;
    int rounds = 3;
    const qsizetype r = args.indexOf(QStringLiteral("--rounds"));
    if (r >= 0 && r + 1 < args.size()) {
        rounds = std::max(1, args[r + 1].toInt());
        args.remove(r, 2);
    }
    const bool generated = args.isEmpty();
    const QString folder = generated ? QStringLiteral("/tmp/kumi-bench-mix") : args[0];
    if (generated && jpegFiles(folder).size() < kPhotos) {
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--make"), folder});
        maker.waitForFinished(-1);
        if (maker.exitCode() != 0) return 1;
    }
    const QStringList files = jpegFiles(folder);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no JPEG files (*.jpg) in %s\n", qPrintable(folder));
        return 1;
    }
    const int n = int(files.size());

    // djpeg first: it also brings every file into the page cache for all that follows.
    const double djpeg = sequential(QStringLiteral("djpeg"),
                                    {QStringLiteral("-scale"), QStringLiteral("1/8"),
                                     QStringLiteral("-outfile"), QStringLiteral("/dev/null")},
                                    files);
    if (djpeg <= 0) return 1;

    Figures off, first, second;
    off.layout = first.layout = second.layout = 1e9;
    off.cpu = first.cpu = second.cpu = 1e9;
    auto keep = [](Figures& best, const Figures& f) {
        best.layout = std::min(best.layout, f.layout);
        best.cpu = std::min(best.cpu, f.cpu);
        best.written = std::max(best.written, f.written);
        best.peak = std::max(best.peak, f.peak);
        best.placed = f.placed;
    };
    // Each first layout starts from a cache folder of its own; the second layouts use the last.
    QTemporaryDir caches;
    for (int i = 0; i < rounds; ++i) {
        keep(off, runChild(folder, caches.filePath(QStringLiteral("off")), false));
        keep(first, runChild(folder, caches.filePath(QStringLiteral("cache%1").arg(i)), true));
    }
    const QString filled = caches.filePath(QStringLiteral("cache%1").arg(rounds - 1));
    for (int i = 0; i < rounds; ++i) keep(second, runChild(folder, filled, true));
    if (off.placed != n || first.placed != n || second.placed != n) {
        std::fprintf(stderr, "not every picture was placed\n");
        return 1;
    }

    std::printf(
        "layout of %d JPEG photos from %s as 4800x3600-twip cells (%d threads, best of "
        "%d)\n",
        n, qPrintable(folder), QThread::idealThreadCount(), rounds);
    std::printf("  djpeg -scale 1/8 one after another  %7.1f ms per picture\n", 1000 * djpeg / n);
    std::printf("  layout, thumbnail cache off         %7.1f ms per picture  %.2fx djpeg\n",
                1000 * off.layout / n, off.layout / djpeg);
    std::printf(
        "  first layout, empty cache           %7.1f ms per picture  %.2fx djpeg "
        "(target <= 0.50)  %.3fx cache off (target <= 1.05)\n",
        1000 * first.layout / n, first.layout / djpeg, first.layout / off.layout);
    std::printf("    thumbnails written after it in    %7.1f ms per picture\n",
                1000 * first.written / n);
    std::printf(
        "  second layout, cache filled         %7.1f ms per picture  %.3fx djpeg "
        "(target <= 0.10)\n",
        1000 * second.layout / n, second.layout / djpeg);
    std::printf(
        "  peak resident memory: cache off %.1f MB, first %.1f MB, second %.1f MB "
        "(target < 250)\n",
        off.peak, first.peak, second.peak);
    // Less disturbed than the times when other programs share the processors.
    std::printf(
        "  processor time of the layout: cache off %.2f s, first %.2f s (%.3fx), second "
        "%.2f s\n",
        off.cpu, first.cpu, first.cpu / off.cpu, second.cpu);
    if (!generated) return 0;

    // The same photos with a camera's preview, and with a colour profile; made once, in a
    // process of their own.
    const QString withPreviews = folder + QStringLiteral("-previews");
    const QString withProfiles = folder + QStringLiteral("-profiles");
    for (const auto& [option, made] :
         {std::pair{QStringLiteral("--make-previews"), withPreviews},
          std::pair{QStringLiteral("--make-profiles"), withProfiles}}) {
        if (QFile::exists(QDir(made).filePath(QStringLiteral(".made")))) continue;
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(QCoreApplication::applicationFilePath(), {option, folder, made});
        maker.waitForFinished(-1);
        if (maker.exitCode() != 0) {
            std::fprintf(stderr, "cannot make %s (is icc-profiles-free installed?)\n",
                         qPrintable(made));
            return 1;
        }
    }
    const QStringList previewFiles = jpegFiles(withPreviews);
    const double previewDjpeg =
        sequential(QStringLiteral("djpeg"),
                   {QStringLiteral("-scale"), QStringLiteral("1/8"), QStringLiteral("-outfile"),
                    QStringLiteral("/dev/null")},
                   previewFiles);
    if (previewDjpeg <= 0) return 1;
    Figures previews, profiles;
    previews.layout = profiles.layout = 1e9;
    previews.cpu = profiles.cpu = 1e9;
    for (int i = 0; i < rounds; ++i) {
        keep(previews,
             runChild(withPreviews, caches.filePath(QStringLiteral("previews%1").arg(i)), true));
        keep(profiles, runChild(withProfiles, caches.filePath(QStringLiteral("off")), false));
    }
    const int withPreview = int(previewFiles.size());
    if (previews.placed != withPreview || profiles.placed != n) {
        std::fprintf(stderr, "not every picture was placed\n");
        return 1;
    }
    std::printf("%d of the photos carrying a camera's %d-pixel preview:\n", withPreview,
                kumibench::kPreviewSide);
    std::printf("  djpeg -scale 1/8 one after another  %7.1f ms per picture\n",
                1000 * previewDjpeg / withPreview);
    std::printf(
        "  first layout, empty cache           %7.1f ms per picture  %.3fx djpeg "
        "(target <= 0.15)\n",
        1000 * previews.layout / withPreview, previews.layout / previewDjpeg);
    std::printf("the %d photos carrying an Adobe RGB profile, converted to sRGB:\n", n);
    std::printf(
        "  layout, thumbnail cache off         %7.1f ms per picture  %.3fx without the "
        "profile (target <= 1.10); processor time %.3fx\n",
        1000 * profiles.layout / n, profiles.layout / off.layout, profiles.cpu / off.cpu);
    return 0;
}
