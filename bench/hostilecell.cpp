#include "hostilecell.h"

#include "benchsupport.h"
#include "core/form1.h"
#include "sheet/form2.h"

#include <turbojpeg.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cstdio>

namespace kumibench {

namespace {

const char* const kChildVariable = "KUMI_BENCH_CELL";
const char* const kPhotoVariable = "KUMI_BENCH_CELL_PHOTO";

// A portrait camera photo, 24 megapixels, made once and kept.
QString portraitPhoto()
{
    const QString folder = QStringLiteral("/tmp/kumi-bench-hostile-cell");
    const QString path = folder + QStringLiteral("/portrait.jpg");
    if (QFile::exists(path)) return path;
    QDir().mkpath(folder);
    constexpr int width = 4000, height = 6000;
    const std::vector<unsigned char> rgb = makePhoto(7, width, height);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok = tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                                TJSAMP_420, 90, 0) == 0;
    tjDestroy(tj);
    if (!ok) return {};
    QFile out(path + QStringLiteral(".part"));
    const bool written =
        out.open(QIODevice::WriteOnly) &&
        out.write(reinterpret_cast<const char*>(jpeg), qint64(size)) == qint64(size);
    out.close();
    tjFree(jpeg);
    if (!written || !QFile::rename(path + QStringLiteral(".part"), path)) return {};
    return path;
}

struct Measure {
    double seconds = -1;
    double peakMegabytes = -1;
    QString answer;
};

// Runs one case in a child and reads back its figures.
Measure measureInChild(const QString& photo, const QString& height)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), height);
    env.insert(QString::fromLatin1(kPhotoVariable), photo);
    // The layout decodes the photo itself every time, never from a cache of an earlier case.
    env.insert(QStringLiteral("KUMI_NO_THUMBNAILS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(-1);
    Measure m;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("CELL ")) continue;
        const QList<QByteArray> parts = line.mid(5).split(' ');
        m.seconds = parts.value(0).toDouble();
        m.peakMegabytes = parts.value(1).toDouble();
        m.answer = QString::fromUtf8(parts.mid(2).join(' '));
    }
    return m;
}

}  // namespace

bool isHostileCellChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

int runHostileCellChild()
{
    const QString height = qEnvironmentVariable(kChildVariable);
    const QString photo = qEnvironmentVariable(kPhotoVariable);
    Program program;
    kumi::Context& ctx = program.ctx();
    kumi::Form1* f1 = ctx.forms().form1();
    f1->show();
    f1->Dir1->setPath(QFileInfo(photo).absolutePath());
    for (int i = 0; i < f1->File1->entryCount(); ++i)
        f1->File1->setEntrySelected(i, f1->File1->entryText(i) == QFileInfo(photo).fileName());
    QCoreApplication::processEvents();

    // Typed as a person types it: the old number selected and replaced key by key.
    QTest::mouseClick(f1->Text2, Qt::LeftButton);
    QTest::keyClick(f1->Text2, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f1->Text2, height);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(f1->Command7, Qt::LeftButton);
    const double seconds = clock.nsecsElapsed() / 1e9;
    // What the sheet shows is painted once, as a person would see it.
    kumi::Form2* f2 = ctx.forms().form2();
    if (f2->isVisible()) f2->grab();
    QString answer;
    if (const kumi::ImageBox* cell = f2->Imagex(1))
        answer = QStringLiteral("placed: cell %1x%2 px holding %3x%4")
                     .arg(cell->width())
                     .arg(cell->height())
                     .arg(cell->picture().width())
                     .arg(cell->picture().height());
    else
        answer = QStringLiteral("refused: ") +
                 program.ui().messages.value(0).section(QLatin1Char('\n'), 0, 1).simplified();
    std::printf("CELL %.3f %.1f %s\n", seconds, peakMegabytes(), answer.toUtf8().constData());
    return 0;
}

bool reportHugeCell()
{
    const QString photo = portraitPhoto();
    if (photo.isEmpty()) {
        std::fprintf(stderr, "cannot make the photo\n");
        return false;
    }
    std::printf(
        "huge cell: a 4000x6000 portrait JPEG laid out with 縦 typed, each in a process "
        "of its own\n");
    const Measure base = measureInChild(photo, QStringLiteral("3600"));
    std::printf("  縦 %-7s  %6.3f s  peak %7.1f MB                 %s\n", "3600", base.seconds,
                base.peakMegabytes, qPrintable(base.answer));
    bool ok = base.seconds >= 0;
    // The huge cells of the fault: 22500 x 30000 and 15000 x 20000 pixels for this photo. Then a
    // large cell that is placed (5333 x 8000 pixels, within the 64-megapixel bound): it holds the
    // photo's own 24 megapixels, so its memory is the photo's, shown but not held to the ratio.
    const struct {
        const char* height;
        bool target;
    } cases[] = {{"450000", true}, {"300000", true}, {"120000", false}};
    for (const auto& c : cases) {
        const Measure m = measureInChild(photo, QString::fromLatin1(c.height));
        const double ratio = m.peakMegabytes / base.peakMegabytes;
        std::printf("  縦 %-7s  %6.3f s  peak %7.1f MB  %.2fx default%s  %s\n", c.height, m.seconds,
                    m.peakMegabytes, ratio, c.target ? "" : " (no target)", qPrintable(m.answer));
        ok = ok && m.seconds >= 0 && m.seconds <= 2.0 && (!c.target || ratio <= 2.0);
    }
    std::printf(
        "  targets: every answer within 2 s, the huge cells' peak within 2x the default "
        "size's: %s\n",
        ok ? "met" : "NOT met");
    return ok;
}

}  // namespace kumibench
