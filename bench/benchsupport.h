#pragma once

// What the sheet benchmarks share: the camera-size photos they lay out, made once under /tmp and
// kept there, and the program started as main() starts it, with a Ui that answers every question
// with OK.

#include "app/composition.h"
#include "core/context.h"
#include "core/forms.h"
#include "platform/ui.h"

#include <turbojpeg.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace kumibench {

constexpr int kPhotos = 100;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A figure of this process's /proc/self/status ("VmRSS", "VmHWM"), in megabytes.
inline double statusMegabytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}
// Resident memory now, and the most it has been.
inline double residentMegabytes()
{
    return statusMegabytes("VmRSS");
}
inline double peakMegabytes()
{
    return statusMegabytes("VmHWM");
}

// Answers every question with OK and shows nothing; the messages are printed and kept.
class SilentUi final : public kumi::Ui {
public:
    kumi::Answer message(const QString& text, const QString&, kumi::Buttons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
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

// A photograph-like picture: smooth light falling over large shapes, fine texture and sensor
// noise, different for every seed, so the encoder and the decoder work as hard as on a photo.
inline std::vector<unsigned char> makePhoto(int seed, int width = kWidth, int height = kHeight)
{
    QRandomGenerator rng(seed);
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    const double fx = 0.0007 + rng.bounded(0.0008), fy = 0.0009 + rng.bounded(0.0008);
    const double px = rng.bounded(6.28), py = rng.bounded(6.28);
    const int base[3] = {int(rng.bounded(120)) + 60, int(rng.bounded(120)) + 60,
                         int(rng.bounded(120)) + 60};
    // Separable tables keep the making of 100 photos to a minute or so.
    std::vector<double> lightX(width), s1x(width), c1x(width), s2x(width), c2x(width);
    for (int x = 0; x < width; ++x) {
        lightX[x] = std::sin(x * fx + px);
        s1x[x] = std::sin(x * 0.05);
        c1x[x] = std::cos(x * 0.05);
        s2x[x] = std::sin(x * 0.013);
        c2x[x] = std::cos(x * 0.013);
    }
    quint32 noise = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        const double sy = std::sin(y * fy + py);
        const double s1y = std::sin(y * 0.031), c1y = std::cos(y * 0.031);
        const double s2y = std::sin(y * 0.07), c2y = std::cos(y * 0.07);
        unsigned char* row = rgb.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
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

inline bool makePhotos(const QString& folder, int count = kPhotos)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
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
        if ((i + 1) % 10 == 0) std::fprintf(stderr, "made %d of %d photos\n", i + 1, count);
    }
    std::fprintf(stderr, "\n");
    return true;
}

inline QStringList photos(const QString& folder)
{
    QStringList list;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("photo*.jpg")}, QDir::Files, QDir::Name))
        list << QDir(folder).filePath(name);
    return list;
}

// The first `count` photos in `folder`, made first when they are not all there. They are made by
// a child process (this program again, with KUMI_BENCH_MAKE set), so making them does not count
// in this process's memory. In the child, ends the process once they are made.
inline QStringList ensurePhotos(const QString& folder, int count = kPhotos)
{
    if (photos(folder).size() < count) {
        if (qEnvironmentVariableIsSet("KUMI_BENCH_MAKE"))
            std::exit(makePhotos(folder, count) ? 0 : 1);
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KUMI_BENCH_MAKE"), QStringLiteral("1"));
        maker.setProcessEnvironment(env);
        maker.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        maker.waitForFinished(-1);
        if (maker.exitCode() != 0) return {};
    }
    const QStringList list = photos(folder).mid(0, count);
    return list.size() < count ? QStringList() : list;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file whole or not at all, so an interrupted run leaves no half photo behind.
inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile out(path + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return false;
    out.close();
    return QFile::rename(path + QStringLiteral(".part"), path);
}

// The preview cameras commonly store in a photo: 1920 pixels on the longer side.
constexpr int kPreviewSide = 1920;

// The camera's preview of a photo: its stored pixels reduced to 1920 on the longer side, a
// baseline JPEG of quality 85. Empty when the photo is not larger than that.
inline QByteArray previewOf(const QByteArray& photo)
{
    tjhandle tj = tjInitDecompress();
    const auto* bytes = reinterpret_cast<const unsigned char*>(photo.constData());
    int w = 0, h = 0, sub = 0, space = 0;
    QByteArray out;
    if (tjDecompressHeader3(tj, bytes, photo.size(), &w, &h, &sub, &space) == 0 &&
        std::max(w, h) > kPreviewSide) {
        QImage half((w + 1) / 2, (h + 1) / 2, QImage::Format_RGB32);
        if (tjDecompress2(tj, bytes, photo.size(), half.bits(), half.width(),
                          int(half.bytesPerLine()), half.height(), TJPF_BGRX, 0) == 0) {
            const QImage preview = half.scaled(QSize(kPreviewSide, kPreviewSide),
                                               Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB32);
            tjhandle enc = tjInitCompress();
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            if (tjCompress2(enc, preview.constBits(), preview.width(), int(preview.bytesPerLine()),
                            preview.height(), TJPF_BGRX, &jpeg, &size, TJSAMP_420, 85, 0) == 0)
                out = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
            tjFree(jpeg);
            tjDestroy(enc);
        }
    }
    tjDestroy(tj);
    return out;
}

// The photos of `from` in `to`, each made of one by `make` (a photo it gives nothing for is left
// out), once: the set is marked whole at the end, so an interrupted making is taken up again.
inline bool derivePhotos(const QString& from, const QString& to,
                         const std::function<QByteArray(const QByteArray&)>& make)
{
    if (QFile::exists(QDir(to).filePath(QStringLiteral(".made")))) return true;
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name :
         source.entryList({QStringLiteral("photo*.jpg")}, QDir::Files, QDir::Name)) {
        const QString path = QDir(to).filePath(name);
        if (QFile::exists(path)) continue;
        const QByteArray made = make(readAll(source.filePath(name)));
        if (!made.isEmpty() && !writeAll(path, made)) return false;
    }
    return writeAll(QDir(to).filePath(QStringLiteral(".made")), "1");
}

// The Adobe RGB compatible profile of Debian's icc-profiles-free.
inline const QString kAdobeRgb =
    QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");

// The program in a fresh folder holding the shipped settings file (KUMI_RESOURCES), on a screen
// of 1024 x 768 pixels of 15 twips unless told otherwise, put together and started as main()
// does it.
class Program {
public:
    explicit Program(const kumi::Display& display = {1024, 768, 15.0, 15.0})
    {
        QFile::copy(QStringLiteral(KUMI_RESOURCES "/bsize01.INI"),
                    folder_.filePath(QStringLiteral("bsize01.INI")));
        ctx_ = std::make_unique<kumi::Context>(ui_, display, folder_.path(), folder_.path());
        kumi::composeProgram(*ctx_);
        ctx_->forms().form1();
    }
    kumi::Context& ctx() { return *ctx_; }
    SilentUi& ui() { return ui_; }

private:
    QTemporaryDir folder_;
    SilentUi ui_;
    std::unique_ptr<kumi::Context> ctx_;
};

}  // namespace kumibench
