// Lays out 100 camera-size JPEGs (6000 x 4000, a quarter of them progressive) as 4800 x 3600-twip
// cells through the real "一覧表示決定" path, offscreen, and prints beside it the same files
// decoded by `djpeg -scale 1/8` one after another (the single-core decoding floor) and laid out
// by ImageMagick `montage` at the same cell size (what a user would reach for instead).
//
//   bench_layout [folder]     folder of the photos (made on first use; default
//   /tmp/kumi-bench-photos)

#include "app/composition.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/ui.h"
#include "sheet/form2.h"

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
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPhotos = 100;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Answers every question with OK and shows nothing.
class SilentUi final : public kumi::Ui {
public:
    kumi::Answer message(const QString& text, const QString&, kumi::Buttons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return kumi::Answer::Ok;
    }
    QString browseForFolder(const QString&) override { return {}; }
    void runModal(QWidget*) override {}
    void clearClipboard() override {}
    void putClipboardImage(const QImage&) override {}
    QImage clipboardImage() override { return {}; }
    void endProgram() override {}
};

// A photograph-like picture: smooth light falling over large shapes, fine texture and sensor
// noise, different for every seed, so the encoder and the decoder work as hard as on a photo.
std::vector<unsigned char> makePhoto(int seed)
{
    QRandomGenerator rng(seed);
    std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
    const double fx = 0.0007 + rng.bounded(0.0008), fy = 0.0009 + rng.bounded(0.0008);
    const double px = rng.bounded(6.28), py = rng.bounded(6.28);
    const int base[3] = {int(rng.bounded(120)) + 60, int(rng.bounded(120)) + 60,
                         int(rng.bounded(120)) + 60};
    // Separable tables keep the making of 100 photos to a minute or so.
    std::vector<double> lightX(kWidth), s1x(kWidth), c1x(kWidth), s2x(kWidth), c2x(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        lightX[x] = std::sin(x * fx + px);
        s1x[x] = std::sin(x * 0.05);
        c1x[x] = std::cos(x * 0.05);
        s2x[x] = std::sin(x * 0.013);
        c2x[x] = std::cos(x * 0.013);
    }
    quint32 noise = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < kHeight; ++y) {
        const double sy = std::sin(y * fy + py);
        const double s1y = std::sin(y * 0.031), c1y = std::cos(y * 0.031);
        const double s2y = std::sin(y * 0.07), c2y = std::cos(y * 0.07);
        unsigned char* row = rgb.data() + size_t(y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x) {
            const double light = 0.6 + 0.4 * lightX[x] * sy;
            const double texture =
                18 * (s1x[x] * c1y + c1x[x] * s1y) * (c2x[x] * c2y + s2x[x] * s2y);
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const int grain = int(noise >> 28) - 8;
                const int v = int(base[c] * light + texture * (c + 1) / 2 + grain);
                row[x * 3 + c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
        }
    }
    return rgb;
}

bool makePhotos(const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kPhotos; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        if (QFile::exists(path)) continue;
        const std::vector<unsigned char> rgb = makePhoto(i + 1);
        // A fresh compressor each time: a handle that once wrote a progressive file goes on
        // writing broken baseline ones (libjpeg-turbo 2.1).
        tjhandle tj = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        const int flags = (i % 4 == 3) ? TJFLAG_PROGRESSIVE : 0;
        if (tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90,
                        flags) != 0) {
            std::fprintf(stderr, "encoding failed: %s\n", tjGetErrorStr2(tj));
            tjDestroy(tj);
            return false;
        }
        tjDestroy(tj);
        QFile out(path + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly)) return false;
        out.write(reinterpret_cast<const char*>(jpeg), qint64(size));
        out.close();
        tjFree(jpeg);
        QFile::rename(path + QStringLiteral(".part"), path);
        if ((i + 1) % 10 == 0) std::fprintf(stderr, "made %d of %d photos\n", i + 1, kPhotos);
    }
    std::fprintf(stderr, "\n");
    return true;
}

QStringList photos(const QString& folder)
{
    QStringList list;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("photo*.jpg")}, QDir::Files, QDir::Name))
        list << QDir(folder).filePath(name);
    return list;
}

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
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kumi-bench-photos");
    // The photos are made by a child process, so making them does not count in our peak memory.
    if (photos(folder).size() < kPhotos) {
        if (qEnvironmentVariableIsSet("KUMI_BENCH_MAKE")) return makePhotos(folder) ? 0 : 1;
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KUMI_BENCH_MAKE"), QStringLiteral("1"));
        maker.setProcessEnvironment(env);
        maker.start(QCoreApplication::applicationFilePath(), {folder});
        maker.waitForFinished(-1);
        if (maker.exitCode() != 0 || photos(folder).size() < kPhotos) return 1;
    }
    const QStringList files = photos(folder);

    QTemporaryDir programFolder;
    QFile::copy(QStringLiteral(KUMI_RESOURCES "/bsize01.INI"),
                programFolder.filePath(QStringLiteral("bsize01.INI")));
    SilentUi ui;
    kumi::Display display{1024, 768, 15.0, 15.0};
    kumi::Context ctx(ui, display, programFolder.path(), programFolder.path());
    kumi::composeProgram(ctx);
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
