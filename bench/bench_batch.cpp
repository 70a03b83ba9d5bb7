// `kumishashin sheet` on a batch of camera photos (6000 x 4000), one sheet per 100, at 300 dpi:
// into one PDF (fitted on A4, a page a sheet) and into numbered JPEG sheets, each with an empty
// thumbnail cache and again with the cache the first run filled; against ImageMagick's `montage`
// making the same number of JPEG sheets of the same geometry from the same files (decoded with
// `-define jpeg:size=` at the cell size). Prints the seconds and the peak resident memory of each
// run (the program's whole process, as /usr/bin/time measures it) and the ratios to montage.
//
//   bench_batch [COUNT [FOLDER]]
//
// COUNT: how many photos (default 200, two sheets; 1000 for the ten sheets of the full run).
// Above 1000 (up to 100000) the run is of COUNT links to 200 photos, the folder given to the
// command: each kind is made from the first 100 links and then from all of them, both with an
// empty cache, and the seconds per 100 photos and the peaks are compared (targets: within 1.1x,
// < 300 MB), and each run's seconds a sheet of 100 with montage's one sheet (target <= 0.3).
// FOLDER: where the generated photos are kept (default /tmp/kumi-bench-photos); missing ones are
// made first, which takes a few seconds a photo.

#include "app/sheetcommand.h"
#include "benchsupport.h"
#include "core/form1.h"
#include "platform/memory.h"
#include "printing/renderer.h"
#include "sheet/snapshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kDpi = 300;

struct Measured {
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs `program` under /usr/bin/time with `env`, and takes its wall time and peak memory.
Measured measure(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess run;
    run.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    run.start(QStringLiteral("/usr/bin/time"), QStringList{"-f", "%M"} << program << args);
    run.waitForFinished(-1);
    Measured m;
    m.seconds = t.nsecsElapsed() / 1e9;
    const QByteArray errors = run.readAllStandardError().trimmed();
    m.peakMb = errors.split('\n').last().trimmed().toDouble() / 1024;
    m.ok = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    if (!m.ok) std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), errors.constData());
    return m;
}

// The geometry of the first sheet at 300 dpi, laid out by the program as the command does it.
struct Geometry {
    int columns = 0;
    QSize cell;
    QSize sheet;
};

Geometry firstSheet(const QStringList& photos)
{
    kumibench::Program program(kumi::kSheetCommandScreen);
    kumi::Context& ctx = program.ctx();
    kumi::Form1* f1 = ctx.forms().form1();
    const QStringList first = photos.mid(0, kumi::kPicturesPerSheet);
    f1->Dir1->setPath(QFileInfo(first.front()).absolutePath());
    for (int i = 0; i < f1->File1->entryCount(); ++i)
        f1->File1->setEntrySelected(
            i, first.contains(QFileInfo(first.front()).dir().filePath(f1->File1->entryText(i))));
    f1->Command7->click();
    const kumi::SheetSnapshot sheet = kumi::takeSnapshot(ctx);
    const double scale = kDpi / 1440.0;
    Geometry g;
    const kumi::CellSnapshot& c = sheet.cells.front();
    for (const kumi::CellSnapshot& other : sheet.cells)
        if (!other.removed && std::abs(other.rect.top() - c.rect.top()) < 1) ++g.columns;
    g.cell =
        QSize(int(std::lround(c.rect.width() * scale)), int(std::lround(c.rect.height() * scale)));
    g.sheet = kumi::SheetRenderer::outputSize(sheet.canvas.size(), scale);
    return g;
}

// The files the sheets are made from, sizes summed.
qint64 bytesIn(const QString& folder)
{
    qint64 sum = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) sum += f.size();
    return sum;
}

// `kumishashin sheet --quiet --dpi 300 INPUTS -o out` with the thumbnail cache in `cache`.
Measured runOurs(const QString& program, const QStringList& inputs, const QString& out,
                 const QString& cache)
{
    QDir().mkpath(QFileInfo(out).path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    QStringList args{QStringLiteral("sheet"), QStringLiteral("--quiet"), QStringLiteral("--dpi"),
                     QString::number(kDpi)};
    args << inputs << QStringLiteral("-o") << out;
    return measure(program, args, env);
}

// COUNT links to the photos, one after another in turn, in a folder of their own.
QString linkPhotos(const QStringList& photos, int count, const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString link =
            QDir(folder).filePath(QStringLiteral("l%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (!QFile::link(photos[i % photos.size()], link)) return {};
    }
    return folder;
}

// The run of COUNT links to 200 photos: per 100 photos against the run of the first 100.
int linkedRun(const QString& program, const QStringList& photos, int count, const QString& work,
              double montagePerSheet)
{
    const QString links = linkPhotos(photos, count, work + QStringLiteral("/links"));
    if (links.isEmpty()) return 1;
    QStringList first;
    for (int i = 0; i < kumi::kPicturesPerSheet; ++i)
        first << QDir(links).filePath(QStringLiteral("l%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
    bool allOk = true;
    for (const char* kind : {"pdf", "jpg"}) {
        const QString name = QString::fromLatin1(kind);
        const Measured few =
            runOurs(program, first, work + QStringLiteral("/few-%1/sheet.%1").arg(name),
                    work + QStringLiteral("/cache-few-%1").arg(name));
        const Measured all =
            runOurs(program, {links}, work + QStringLiteral("/all-%1/sheet.%1").arg(name),
                    work + QStringLiteral("/cache-all-%1").arg(name));
        allOk = allOk && few.ok && all.ok;
        if (!few.ok || !all.ok) continue;
        const double fewPer100 = few.seconds;
        const double allPer100 = all.seconds * 100 / count;
        std::printf(
            "%s, empty cache: 100 photos %.2f s, peak %.1f MB; %d photos %.2f s (%.2f s a "
            "100, %.2fx the 100-photo run, target <= 1.1), peak %.1f MB (target < 300), "
            "%.1f MB written; a sheet of 100 against montage's: %.2f and %.2f (target <= "
            "0.3)\n",
            kind == QLatin1String("pdf") ? "PDF on A4" : "JPEG sheets", few.seconds, few.peakMb,
            count, all.seconds, allPer100, allPer100 / fewPer100, all.peakMb,
            bytesIn(work + QStringLiteral("/all-%1").arg(name)) / 1048576.0,
            fewPer100 / montagePerSheet, allPer100 / montagePerSheet);
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    kumi::returnLargeBlocksWhenFreed();
    QTemporaryDir work;
    // The bench's own layout fills no cache the measured runs could find.
    qputenv("XDG_CACHE_HOME", work.filePath(QStringLiteral("bench-cache")).toLocal8Bit());
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int count = args.isEmpty() ? 200 : args[0].toInt();
    if (count < 1 || count > 100000) {
        std::fprintf(stderr, "usage: bench_batch [COUNT (1 to 100000) [FOLDER]]\n");
        return 2;
    }
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral("/tmp/kumi-bench-photos");
    // Past 1000 the photos are 200, linked to as many times as it takes.
    const bool linked = count > 1000;
    const QStringList photos = kumibench::ensurePhotos(folder, linked ? 200 : count);
    if (photos.isEmpty()) return 1;
    const QString montage = QStandardPaths::findExecutable(QStringLiteral("montage"));
    if (montage.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/time"))) {
        std::fprintf(stderr, "montage (imagemagick) and /usr/bin/time are needed\n");
        return 1;
    }
    const QString program = QStringLiteral(KUMI_PROGRAM);
    const int sheets = (count + kumi::kPicturesPerSheet - 1) / kumi::kPicturesPerSheet;

    const Geometry g = firstSheet(photos);
    // montage makes one sheet of 100 for the linked run, the sheets of every photo otherwise.
    const QStringList montaged = linked ? photos.mid(0, kumi::kPicturesPerSheet) : photos;
    std::printf(
        "%d photos of %dx%d, %d sheet(s) of %d columns, cells %dx%d, sheet %dx%d at %d dpi\n",
        count, kumibench::kWidth, kumibench::kHeight, sheets, g.columns, g.cell.width(),
        g.cell.height(), g.sheet.width(), g.sheet.height(), kDpi);
    std::fflush(stdout);

    // montage: the same cells in the same columns and rows a sheet, the gap round each cell
    // chosen so that its sheet comes out the size of ours (as bench_print does).
    const int rows = (kumi::kPicturesPerSheet + g.columns - 1) / g.columns;
    const int offsetX =
        std::max(0, int(std::lround((double(g.sheet.width()) / g.columns - g.cell.width()) / 2)));
    const int offsetY =
        std::max(0, int(std::lround((double(g.sheet.height()) / rows - g.cell.height()) / 2)));
    QDir(work.path()).mkpath(QStringLiteral("montage"));
    QFile policy(work.filePath(QStringLiteral("policy.xml")));
    if (!policy.open(QIODevice::WriteOnly)) return 1;
    // Debian's ImageMagick policy holds montage to 256 MiB, 1 GiB of disk and sides of 16K
    // pixels, too little for sheets this size: the bench's own lifts the limits, so montage works
    // as it does elsewhere.
    policy.write(
        "<policymap>\n"
        "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
        "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
        "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
        "</policymap>\n");
    policy.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), work.path());
    QStringList margs{QStringLiteral("-define"),
                      QStringLiteral("jpeg:size=%1x%2").arg(g.cell.width()).arg(g.cell.height())};
    margs << montaged << QStringLiteral("-tile") << QStringLiteral("%1x%2").arg(g.columns).arg(rows)
          << QStringLiteral("-geometry")
          << QStringLiteral("%1x%2!+%3+%4")
                 .arg(g.cell.width())
                 .arg(g.cell.height())
                 .arg(offsetX)
                 .arg(offsetY)
          << QStringLiteral("-background") << QStringLiteral("#d8d0c0")
          << QStringLiteral("-quality") << QStringLiteral("90")
          << work.filePath(QStringLiteral("montage/sheet.jpg"));
    const Measured theirs = measure(montage, margs, env);
    if (!theirs.ok) return 1;
    const int theirSheets =
        QDir(work.filePath(QStringLiteral("montage"))).entryList(QDir::Files).size();
    std::printf("montage: %d sheet(s) in %.2f s, peak %.1f MB\n", theirSheets, theirs.seconds,
                theirs.peakMb);
    std::fflush(stdout);
    if (linked) return linkedRun(program, photos, count, work.path(), theirs.seconds / theirSheets);

    bool allOk = true;
    for (const char* kind : {"pdf", "jpg"}) {
        // A cache of its own for each kind: the first run finds it empty, the second filled.
        const QString cache = work.filePath(QStringLiteral("cache-%1").arg(kind));
        for (const char* state : {"empty", "filled"}) {
            const QString out =
                work.filePath(QStringLiteral("%1-%2/sheet.%3").arg(kind, state, kind));
            const Measured m = runOurs(program, photos, out, cache);
            allOk = allOk && m.ok;
            if (!m.ok) continue;
            const qint64 bytes = bytesIn(QFileInfo(out).path());
            std::printf(
                "%s, %s thumbnail cache: %.2f s, ratio to montage %.2f (target %s); peak "
                "%.1f MB (target < 500); %.1f MB written\n",
                kind == QLatin1String("pdf") ? "PDF on A4" : "JPEG sheets", state, m.seconds,
                m.seconds / theirs.seconds, state == QLatin1String("empty") ? "<= 0.3" : "<= 0.1",
                m.peakMb, bytes / 1048576.0);
            std::fflush(stdout);
        }
    }
    return allOk ? 0 : 1;
}
