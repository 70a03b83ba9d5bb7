// Hostile inputs, each answered within a bound of time and memory, beside a normal photo:
//   bench_hostile [seconds a reference tool may take, 20 by default]
// Special files (a link to /dev/zero, a FIFO, a folder, a socket, a sparse file of 2 GB) as a
// thumbnail in the cache (a layout of one photo through the program), as a sheet file and as a
// picture a sheet file names (each opened through the program); crafted metafiles through the
// picture front door, every call one file gets in a layout and the viewer added up (its size, a
// cell, a large viewer, its own size). Each kind runs in a process of its own (this program again),
// so each peak is its own: the program's peak resident memory, and the largest helper's. Hostile
// files of today's formats (a HEIC claiming 100000 x 100000, a TIFF claiming a million pixels a
// side, a WebP claiming 16384 x 16384 and one with a false canvas, a raw file whose preview lies
// past its end, a 16-bit TIFF beyond the helper's memory) the same way, and an ordinary HEIC in a
// stand-in helper whose decoder loops. Beside each: a naive reader of the same file (cat), or
// djpeg, libwmf's wmf2gd and vipsthumbnail, each stopped after the time given. Targets: every
// answer within 2 s, the peak under 1 GB.
// Thumbnail bombs: a PNG in the cache whose one zlib stream holds the rows and then zeros (1 MB
// inflating to 1 GiB; 16.3 MB, under the cache's bound, inflating to 16.8 GB), opaque (used) and
// see-through (refused, then replaced), the photo laid out through the program; and a PNG
// picture of the same kind laid out itself; beside each ImageMagick's convert reading the same
// file, stopped after the time given.
// Last, the huge cell typed into "縦" (hostilecell.h): within 2x the default cell's memory.

#include "benchsupport.h"
#include "core/form1.h"
#include "fixtures/formatfixtures.h"
#include "fixtures/picturefixtures.h"
#include "fixtures/pngfixtures.h"
#include "fixtures/nonregularfiles.h"
#include "hostilecell.h"
#include "keeping/commands.h"
#include "keeping/sheetfile.h"
#include "pictures/picturehelper.h"
#include "pictures/pictures.h"
#include "pictures/thumbnails.h"
#include "platform/memory.h"
#include "runtool.h"
#include "sheet/form2.h"
#include "sheet/sheetrun.h"
#include "sheet/snapshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

using namespace kumi;
using namespace kumi::fixtures;
using kumibench::runTool;
using Clock = std::chrono::steady_clock;

const char* const kSpecials[] = {"link to /dev/zero", "FIFO", "folder", "socket",
                                 "sparse file of 2 GB"};
const char* const kRoutes[] = {"thumbnail", "sheet file", "picture in a sheet file"};

struct Metafile {
    const char* name;
    QByteArray (*make)();
};
const Metafile kMetafiles[] = {
    {"84 bytes: 6 x 6 ellipse, pen -62", [] { return wmfPlainEllipseWithPen(-62); }},
    {"20 ellipses, pen 300", [] { return wmfPlainEllipsesWithPen(20, 300); }},
    {"lines, pen 2000", [] { return wmfPlainLinesWithPen(2000); }},
    {"text clipped from -32768, long escape",
     [] { return wmfPlainClippedText(-32768, -62, 0xFFFF); }},
    {"DIBSTRETCHBLT to 30000 x 30000", [] { return wmfPlainStretchBlt(30000, 30000); }},
    {"largest record 0x3B00000C", [] { return wmfWithLargestRecord(wmfPlain(), 0x3B00000C); }},
    {"own size 27 megapixels", [] { return wmfPlaceable(13); }},
    {"bitmap mirrored, height -500", [] { return wmfPlaceableTwoToneBitmap(0, 500, 1000, -500); }},
    {"20000 floods (busy)", [] { return wmfPlaceableFloods(20000); }},
    {"ordinary: two rectangles", [] { return wmfPlaceable(1000); }},
};

// Hostile files of today's formats (fixtures/formatfixtures.h), and the suffix each is named with.
struct FormatFile {
    const char* name;
    const char* kind;
    const char* suffix;
};
const FormatFile kFormatFiles[] = {
    {"HEIC claiming 100000 x 100000", "heic", "heic"},
    {"TIFF claiming a million pixels a side", "tiff", "tif"},
    {"WebP claiming 16384 x 16384", "webp claim", "webp"},
    {"WebP, canvas not its picture's", "webp canvas", "webp"},
    {"raw file, preview past its end", "raw", "dng"},
    {"TIFF of 16 bits, 12000 x 12000, beyond the helper", "deep tiff", "tif"},
    {"HEIC in a helper whose decoder loops (stand-in)", "loop", "heic"},
};

struct ThumbnailBomb {
    const char* name;
    int zeroMegabytes;
    bool seeThrough;
};
const ThumbnailBomb kBombs[] = {
    {"1 MB inflating to 1 GiB", 1024, false},
    {"1 MB inflating to 1 GiB, see-through", 1024, true},
    {"16.3 MB inflating to 16.8 GB", 16000, false},
    {"16.3 MB inflating to 16.8 GB, see-through", 16000, true},
};

// The x-large thumbnail of `photo` (4000 x 3000) as a bomb, with the attributes that make it
// stand for the photo as it is now.
QByteArray thumbnailBomb(const QString& photo, const ThumbnailBomb& bomb)
{
    QImage thumbnail(512, 384, QImage::Format_ARGB32);
    thumbnail.fill(bomb.seeThrough ? QColor(200, 40, 40, 128) : QColor(200, 40, 40));
    const QFileInfo info(photo);
    return pngWithZeroTail(
        thumbnail,
        {{"Thumb::URI", thumbnailUri(photo)},
         {"Thumb::MTime", QByteArray::number(info.lastModified().toSecsSinceEpoch())},
         {"Thumb::Size", QByteArray::number(info.size())}},
        bomb.zeroMegabytes);
}

// ---------------------------------------------------------------------------------------------
// The kinds, each in its own process

void layOut(Context& ctx, const QString& folder)
{
    Form1* f1 = ctx.forms().form1();
    f1->Dir1->setPath(folder);
    for (int i = 0; i < f1->File1->entryCount(); ++i) f1->File1->setEntrySelected(i, true);
    f1->Command7->click();
    while (ctx.services.sheet->layoutRunning) QCoreApplication::processEvents();
}

struct Answer {
    double ms = 0;
    QString what;
};

QString firstLine(const QStringList& messages)
{
    if (messages.isEmpty()) return QStringLiteral("no message");
    const QStringList lines = messages.last().split(QLatin1Char('\n'));
    return lines.value(lines.size() > 1 ? 1 : 0).left(60) +
           (lines.size() > 2 ? QStringLiteral(" ") + lines.value(2).left(40) : QString());
}

// One photo laid out; the cache's x-large thumbnail of it is `special` when given, else the
// bomb numbered `bomb` when that is not negative.
Answer photoLayout(const QString& work, const QString& special, int bomb = -1)
{
    const QString cache = work + QStringLiteral("/cache");
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    const QString photo = work + QStringLiteral("/photos/photo.jpg");
    const QString thumb =
        cache + QStringLiteral("/thumbnails/x-large/") + thumbnailFileName(thumbnailUri(photo));
    if (!special.isEmpty() || bomb >= 0) {
        for (const QString& folder :
             {cache + QStringLiteral("/thumbnails"), QFileInfo(thumb).path()}) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    if (!special.isEmpty() && !makeSpecialFile(special, thumb, work))
        return {0, QStringLiteral("cannot make it")};
    if (bomb >= 0) {
        QFile file(thumb);
        const QByteArray bytes = thumbnailBomb(photo, kBombs[bomb]);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {0, QStringLiteral("cannot write it")};
    }
    kumibench::Program program;
    QElapsedTimer t;
    t.start();
    layOut(program.ctx(), work + QStringLiteral("/photos"));
    const double ms = t.nsecsElapsed() / 1e6;
    return {ms, program.ctx().state.maxid == 1 ? QStringLiteral("laid out")
                                               : QStringLiteral("not laid out")};
}

// A PNG picture of 16.3 MB inflating to 16.8 GB, laid out by itself.
QByteArray pictureBomb()
{
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    return pngWithZeroTail(picture, {}, 16000);
}

Answer pictureBombLayout(const QString& work)
{
    qputenv("XDG_CACHE_HOME", (work + QStringLiteral("/cache")).toLocal8Bit());
    const QString folder = work + QStringLiteral("/bomb");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/bomb.png"));
    const QByteArray bytes = pictureBomb();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {0, QStringLiteral("cannot write it")};
    file.close();
    kumibench::Program program;
    QElapsedTimer t;
    t.start();
    layOut(program.ctx(), folder);
    const double ms = t.nsecsElapsed() / 1e6;
    return {ms, program.ctx().state.maxid == 1 ? QStringLiteral("laid out")
                                               : QStringLiteral("not laid out")};
}

// A sheet file that is `special`, or that names `special` as its picture.
Answer sheetFile(const QString& work, const QString& special, bool asPicture)
{
    qputenv("XDG_CACHE_HOME", (work + QStringLiteral("/cache")).toLocal8Bit());
    const QString path =
        work + (asPicture ? QStringLiteral("/special.jpg") : QStringLiteral("/special.kumi"));
    if (!makeSpecialFile(special, path, work)) return {0, QStringLiteral("cannot make it")};
    kumibench::Program program;
    QString open = path;
    if (asPicture) {
        // The sheet of one laid-out photo, its picture's path changed to the special file.
        layOut(program.ctx(), work + QStringLiteral("/photos"));
        QByteArray json = sheetToJson(takeSnapshot(program.ctx()));
        json.replace(QFile::encodeName(work + QStringLiteral("/photos/photo.jpg")),
                     QFile::encodeName(path));
        open = work + QStringLiteral("/names-it.kumi");
        QFile file(open);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
            return {0, QStringLiteral("cannot write the sheet file")};
    }
    auto* ui = static_cast<kumibench::SilentUi*>(&program.ctx().ui);
    ui->messages.clear();
    QElapsedTimer t;
    t.start();
    openSheetFile(program.ctx(), open);
    return {t.nsecsElapsed() / 1e6, firstLine(ui->messages)};
}

// The file of a hostile format kind, written into `work`; the path, empty when it cannot be made.
QString writeFormatFile(const QString& work, int index)
{
    const FormatFile& f = kFormatFiles[index];
    const bool loop = std::strcmp(f.kind, "loop") == 0;
    // The stand-in loops on any file: it is given an ordinary one.
    const QByteArray bytes =
        loop ? kumi::fixtures::heifMade(quadrants(QSize(640, 480)), kumi::fixtures::HeifMaking())
             : kumi::fixtures::hostileFormatFile(QString::fromLatin1(f.kind), work);
    const QString path = work + QStringLiteral("/hostile.") + QLatin1String(f.suffix);
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Every call one picture gets: its size, a cell, a large viewer, its own size.
Answer everyCall(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QStringList outcomes;
    const PictureInfo info = readPictureInfo(path);
    outcomes << (info.ok()
                     ? QStringLiteral("%1x%2").arg(info.pixels.width()).arg(info.pixels.height())
                     : info.reason());
    for (const QSize size : {QSize(320, 240), QSize(1920, 960), QSize()}) {
        const PictureResult r = size.isValid() ? loadPictureScaled(path, size) : loadPicture(path);
        outcomes << (r.ok() ? QStringLiteral("ok") : r.reason());
    }
    return {t.nsecsElapsed() / 1e6, outcomes.join(QLatin1Char(' '))};
}

Answer formatFile(const QString& work, int index)
{
    const QString path = writeFormatFile(work, index);
    if (path.isEmpty()) return {0, QStringLiteral("cannot make it")};
    if (std::strcmp(kFormatFiles[index].kind, "loop") == 0) {
#ifdef KUMI_STANDIN_HELPER
        qputenv("KUMI_STANDIN", "loop");
        setPictureHelper(QStringLiteral(KUMI_STANDIN_HELPER));
#else
        return {0, QStringLiteral("no stand-in helper (the tests are not built)")};
#endif
    }
    const Answer a = everyCall(path);
    endPictureHelpers();  // collected, so that their peak is counted
    return a;
}

// Every call one metafile gets: its size, a cell, a large viewer, its own size.
Answer metafile(const QString& work, int index)
{
    const QString path = work + QStringLiteral("/hostile.wmf");
    QFile file(path);
    const QByteArray bytes = kMetafiles[index].make();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {0, QStringLiteral("cannot write it")};
    file.close();
    return everyCall(path);
}

int runKind(const QString& kind, const QString& work)
{
    Answer a;
    if (kind == QLatin1String("photo")) {
        a = photoLayout(work, {});
    } else if (kind.startsWith(QLatin1String("bomb "))) {
        a = photoLayout(work, {}, kind.mid(5).toInt());
    } else if (kind == QLatin1String("picture bomb")) {
        a = pictureBombLayout(work);
    } else if (kind.startsWith(QLatin1String("metafile "))) {
        a = metafile(work, kind.mid(9).toInt());
    } else if (kind.startsWith(QLatin1String("format "))) {
        a = formatFile(work, kind.mid(7).toInt());
    } else {
        const QStringList parts = kind.split(QLatin1Char('|'));
        const QString route = parts.value(0), special = parts.value(1);
        if (route == QLatin1String("thumbnail"))
            a = photoLayout(work, special);
        else
            a = sheetFile(work, special, route != QLatin1String("sheet file"));
    }
    rusage helpers{};
    ::getrusage(RUSAGE_CHILDREN, &helpers);
    std::printf("RESULT %.1f %.1f %.1f %s\n", a.ms, kumibench::peakMegabytes(),
                helpers.ru_maxrss / 1024.0, qPrintable(a.what));
    std::fflush(stdout);
    std::_Exit(0);  // a thread still reading a FIFO would keep an orderly end waiting
}

// ---------------------------------------------------------------------------------------------
// Running the kinds and the reference tools

struct Figures {
    double ms = -1, peak = 0, helper = 0;
    QString what;
};

Figures runOurs(const QString& kind, const QString& work, double limitSeconds)
{
    const QString out = work + QStringLiteral("/result.txt");
    const double ms = runTool({QFile::encodeName(QCoreApplication::applicationFilePath()), "--kind",
                               kind.toUtf8(), QFile::encodeName(work)},
                              limitSeconds, out);
    Figures f;
    if (ms < 0) {
        f.what = QStringLiteral("stopped: no answer");
        return f;
    }
    QFile file(out);
    file.open(QIODevice::ReadOnly);
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("RESULT ")) continue;
        const QList<QByteArray> fields = line.mid(7).split(' ');
        f.ms = fields.value(0).toDouble();
        f.peak = fields.value(1).toDouble();
        f.helper = fields.value(2).toDouble();
        f.what = QString::fromUtf8(line.mid(7).split(' ').mid(3).join(' '));
    }
    return f;
}

void report(const QString& name, const Figures& ours, double reference, const char* tool,
            double limitSeconds, double& worstMs, double& worstPeak)
{
    worstMs = std::max(worstMs, ours.ms < 0 ? 1e9 : ours.ms);
    worstPeak = std::max(worstPeak, ours.peak + ours.helper);
    std::printf("%-52s ours %8.1f ms, peak %6.1f MB + helper %5.1f MB (%s)\n", qPrintable(name),
                ours.ms, ours.peak, ours.helper, qPrintable(ours.what));
    if (reference < 0)
        std::printf("%-52s %-6s > %.0f s (stopped); ratio ours / %s < %.4f\n", "", tool,
                    limitSeconds, tool, std::max(ours.ms, 0.0) / (limitSeconds * 1000));
    else
        std::printf("%-52s %-6s %8.1f ms; ratio ours / %s %.2fx\n", "", tool, reference, tool,
                    ours.ms / std::max(reference, 0.1));
    std::fflush(stdout);
}

bool writePhoto(const QString& path)
{
    const int w = 4000, h = 3000;
    const std::vector<unsigned char> rgb = kumibench::makePhoto(7, w, h);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok =
        tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0;
    tjDestroy(tj);
    QFile out(path);
    const bool written =
        ok && out.open(QIODevice::WriteOnly) &&
        out.write(reinterpret_cast<const char*>(jpeg), qint64(size)) == qint64(size);
    tjFree(jpeg);
    return written;
}

// A fresh folder for one kind: the photo, and nothing else.
QString freshFolder(QTemporaryDir& root, int n, const QString& photo)
{
    const QString work = root.filePath(QStringLiteral("kind%1").arg(n));
    QDir().mkpath(work + QStringLiteral("/photos"));
    QFile::copy(photo, work + QStringLiteral("/photos/photo.jpg"));
    return work;
}

}  // namespace

int main(int argc, char** argv)
{
    if (kumibench::isHostileCellChild()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        kumi::returnLargeBlocksWhenFreed();  // as the program's main() does
        QApplication app(argc, argv);
        return kumibench::runHostileCellChild();
    }
    if (argc >= 4 && std::strcmp(argv[1], "--kind") == 0) {
        // The program needs no display to be measured.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runKind(QString::fromUtf8(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const double limit = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
    const QByteArray djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg")).toLocal8Bit();
    const QByteArray wmf2gd =
        QStandardPaths::findExecutable(QStringLiteral("wmf2gd")).toLocal8Bit();
    const QByteArray cat = QStandardPaths::findExecutable(QStringLiteral("cat")).toLocal8Bit();
    if (djpeg.isEmpty() || wmf2gd.isEmpty() || cat.isEmpty()) {
        std::fprintf(stderr,
                     "djpeg, wmf2gd and cat are needed (libjpeg-turbo-progs, libwmf-bin)\n");
        return 1;
    }
    QTemporaryDir root;
    const QString photo = root.filePath(QStringLiteral("photo.jpg"));
    if (!root.isValid() || !writePhoto(photo)) return 1;
    double worstMs = 0, worstPeak = 0;
    int n = 0;

    std::printf(
        "A normal photo (4000 x 3000 JPEG) laid out through the program; djpeg -scale 1/8\n");
    Figures base;
    {
        const QString work = freshFolder(root, n++, photo);
        base = runOurs(QStringLiteral("photo"), work, 60);
        report(QStringLiteral("photo"), base,
               runTool({djpeg, "-scale", "1/8", QFile::encodeName(photo)}, limit), "djpeg", limit,
               worstMs, worstPeak);
    }

    std::printf("\nSpecial files, through the program; a plain read of the same file (cat)\n");
    for (const char* route : kRoutes) {
        for (const char* special : kSpecials) {
            const QString work = freshFolder(root, n++, photo);
            const QString kind =
                QString::fromLatin1(route) + QLatin1Char('|') + QString::fromLatin1(special);
            const Figures ours = runOurs(kind, work, 60);
            // The reference reads a file of the same kind made afresh.
            const QString beside = work + QStringLiteral("/reference");
            makeSpecialFile(QString::fromLatin1(special), beside, work);
            const double ref = runTool({cat, QFile::encodeName(beside)}, limit);
            report(QString::fromLatin1(route) + QStringLiteral(": ") + QString::fromLatin1(special),
                   ours, ref, "cat", limit, worstMs, worstPeak);
        }
    }

    std::printf(
        "\nMetafiles: every call one file gets (its size, 320 x 240, 1920 x 960, its own\n"
        "size) added up; wmf2gd --maxwidth=1920 --maxheight=960 --maxsize once\n");
    for (int i = 0; i < int(std::size(kMetafiles)); ++i) {
        const QString work = freshFolder(root, n++, photo);
        const Figures ours = runOurs(QStringLiteral("metafile %1").arg(i), work, 60);
        const QString path = work + QStringLiteral("/reference.wmf");
        QFile file(path);
        const QByteArray bytes = kMetafiles[i].make();
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        const double ref =
            runTool({wmf2gd, "--maxwidth=1920", "--maxheight=960", "--maxsize", "-o",
                     QFile::encodeName(path + QStringLiteral(".png")), QFile::encodeName(path)},
                    limit);
        report(QString::fromLatin1(kMetafiles[i].name), ours, ref, "wmf2gd", limit, worstMs,
               worstPeak);
    }

    const QByteArray convert =
        QStandardPaths::findExecutable(QStringLiteral("convert")).toLocal8Bit();
    std::printf(
        "\nThumbnail bombs in the cache, the photo laid out through the program; ImageMagick's\n"
        "convert reading the same file\n");
    for (int i = 0; i < int(std::size(kBombs)); ++i) {
        const QString work = freshFolder(root, n++, photo);
        const Figures ours = runOurs(QStringLiteral("bomb %1").arg(i), work, 120);
        const QString path = work + QStringLiteral("/reference.png");
        QFile file(path);
        const QByteArray bytes =
            thumbnailBomb(work + QStringLiteral("/photos/photo.jpg"), kBombs[i]);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        const double ref =
            convert.isEmpty() ? -1 : runTool({convert, QFile::encodeName(path), "null:"}, limit);
        report(QString::fromLatin1(kBombs[i].name), ours, ref, "convert", limit, worstMs,
               worstPeak);
    }

    {
        const QString work = freshFolder(root, n++, photo);
        const Figures ours = runOurs(QStringLiteral("picture bomb"), work, 120);
        const QString path = work + QStringLiteral("/reference.png");
        QFile file(path);
        const QByteArray bytes = pictureBomb();
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        const double ref =
            convert.isEmpty() ? -1 : runTool({convert, QFile::encodeName(path), "null:"}, limit);
        report(QStringLiteral("a PNG picture, 16.3 MB inflating to 16.8 GB"), ours, ref, "convert",
               limit, worstMs, worstPeak);
    }

    std::printf(
        "\nToday's formats: every call one file gets (its size, 320 x 240, 1920 x 960, its own\n"
        "size) added up; vipsthumbnail --size 320x240 once\n");
    const QByteArray vips =
        QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).toLocal8Bit();
    for (int i = 0; i < int(std::size(kFormatFiles)); ++i) {
        const QString work = freshFolder(root, n++, photo);
        const Figures ours = runOurs(QStringLiteral("format %1").arg(i), work, 60);
        const QString path = writeFormatFile(work, i);
        const double ref = vips.isEmpty() || path.isEmpty()
                               ? 0
                               : runTool({vips, "--size", "320x240", "-o",
                                          QFile::encodeName(work + QStringLiteral("/vips.jpg")),
                                          QFile::encodeName(path)},
                                         limit);
        report(QString::fromLatin1(kFormatFiles[i].name), ours, ref, "vips", limit, worstMs,
               worstPeak);
    }

    std::printf(
        "\nSlowest answer %.1f ms (target 2000 ms, %.2fx of it); highest peak, program and\n"
        "helper together, %.1f MB (target 1024 MB, %.2fx of it; the photo's own %.1f MB)\n",
        worstMs, worstMs / 2000, worstPeak, worstPeak / 1024, base.peak + base.helper);
    std::printf("\n");
    return kumibench::reportHugeCell() ? 0 : 2;
}
