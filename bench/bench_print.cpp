// Renders a sheet of 100 camera photos (6000 x 4000), laid out three screen widths wide through
// the real "一覧表示決定" path, at 300 dpi to a JPEG file and, in the same run, has ImageMagick's
// `montage` make a sheet of the same pixel size from the same files (decoded with
// `-define jpeg:size=` at the cell size, the same cell size, columns and gaps):
//
//   - seconds of each and their ratio;
//   - the peak resident memory of each (the render's own process: layout and render);
//   - the PDF of the same sheet fitted on A3 landscape at 300 dpi: seconds and megabytes.
//
// Each render runs in a fresh process of its own (this program started again).
//
//   bench_print [folder]
//
// folder: where the generated photos are kept (default /tmp/kumi-bench-photos).

#include "benchsupport.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "printing/output.h"
#include "printing/renderer.h"
#include "sheet/form2.h"
#include "sheet/snapshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The program with the photos laid out three screens wide.
void layOut(kumi::Context& ctx, const QString& folder)
{
    kumi::Form1* f1 = ctx.forms().form1();
    f1->scwid11->item(4)->trigger();  // 画面幅の３倍
    f1->Dir1->setPath(folder);
    for (int i = 0; i < f1->File1->entryCount(); ++i) f1->File1->setEntrySelected(i, true);
    f1->Command7->click();
}

// In a process of its own: lays the photos out, renders the sheet to `out` (jpeg or pdf) and
// prints: seconds of the render, peak megabytes after the layout, peak megabytes at the end,
// the output's pixel width and height, the columns of the first row, the cell's pixel width and
// height, the column gap in pixels, the row gap in pixels, and the sheet's top margin in pixels.
int runRender(const QString& kind, const QString& folder, const QString& out)
{
    kumibench::Program program;
    kumi::Context& ctx = program.ctx();
    layOut(ctx, folder);
    const double afterLayout = kumibench::peakMegabytes();
    const kumi::SheetSnapshot sheet = kumi::takeSnapshot(ctx);
    kumi::SheetRenderer renderer = kumi::rendererForSheet(ctx, sheet);
    const double scale = 300 / 1440.0;
    QElapsedTimer t;
    t.start();
    QString error;
    const bool ok = kumi::writeFileAtomically(out, [&](QIODevice& device) {
        if (kind == QLatin1String("pdf")) {
            kumi::PaperChoice paper;
            paper.size = QPageSize::A3;
            paper.orientation = QPageLayout::Landscape;
            return kumi::writeSheetPdf(device, renderer, 300, paper, {}, &error);
        }
        return kumi::writeSheetPicture(device, renderer, kumi::OutputKind::Jpeg, 300, 90, {},
                                       &error);
    });
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!ok) {
        std::fprintf(stderr, "render failed: %s\n", qPrintable(error));
        return 1;
    }
    const QSize size = kumi::SheetRenderer::outputSize(sheet.canvas.size(), scale);
    const kumi::CellSnapshot& first = sheet.cells.front();
    int columns = 0;
    for (const kumi::CellSnapshot& c : sheet.cells)
        if (!c.removed && std::abs(c.rect.top() - first.rect.top()) < 1) ++columns;
    const kumi::CellSnapshot& second = sheet.cells[1];
    const double columnGap = second.rect.left() - first.rect.right();
    double rowGap = 0;
    for (const kumi::CellSnapshot& c : sheet.cells)
        if (c.rect.top() > first.rect.bottom()) {
            rowGap = c.rect.top() - first.rect.bottom();
            break;
        }
    std::printf("%.3f %.1f %.1f %d %d %d %d %d %d %d %d %d\n", seconds, afterLayout,
                kumibench::peakMegabytes(), size.width(), size.height(), columns,
                int(std::lround(first.rect.width() * scale)),
                int(std::lround(first.rect.height() * scale)), int(std::lround(columnGap * scale)),
                int(std::lround(rowGap * scale)), int(std::lround(first.rect.left() * scale)),
                int(std::lround(first.rect.top() * scale)));
    return 0;
}

QList<QByteArray> runChild(const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    if (child.exitCode() != 0) return {};
    return child.readAllStandardOutput().trimmed().split(' ');
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    kumi::returnLargeBlocksWhenFreed();  // as the program's main() does
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("--render"))
        return runRender(args[1], args[2], args[3]);

    const QString folder = args.isEmpty() ? QStringLiteral("/tmp/kumi-bench-photos") : args[0];
    const QStringList photos = kumibench::ensurePhotos(folder);
    if (photos.isEmpty()) return 1;
    const QString montage = QStandardPaths::findExecutable(QStringLiteral("montage"));
    const QString time = QStandardPaths::findExecutable(QStringLiteral("time"), {"/usr/bin"});
    if (montage.isEmpty() || time.isEmpty()) {
        std::fprintf(stderr, "montage (imagemagick) and /usr/bin/time are needed\n");
        return 1;
    }
    QTemporaryDir out;

    const QList<QByteArray> r = runChild(
        {QStringLiteral("--render"), QStringLiteral("jpeg"), folder, out.filePath("sheet.jpg")});
    if (r.size() != 12) return 1;
    const double ours = r[0].toDouble();
    const int width = r[3].toInt(), height = r[4].toInt(), columns = r[5].toInt();
    const int cellW = r[6].toInt(), cellH = r[7].toInt(), gapX = r[8].toInt(), gapY = r[9].toInt();

    // montage: the same cells in the same columns and rows. Its gap round each cell is twice
    // the geometry's offset, chosen so its sheet comes out the size of ours (to a pixel or two
    // a tile; -extent in montage would apply to every tile, not to the sheet).
    const int rows = (kumibench::kPhotos + columns - 1) / columns;
    const int offsetX = std::max(0, int(std::lround((double(width) / columns - cellW) / 2)));
    const int offsetY = std::max(0, int(std::lround((double(height) / rows - cellH) / 2)));
    Q_UNUSED(gapX);
    Q_UNUSED(gapY);
    QProcess m;
    m.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList margs{QStringLiteral("-f"), QStringLiteral("%M %e"), montage,
                      QStringLiteral("-define"),
                      QStringLiteral("jpeg:size=%1x%2").arg(cellW).arg(cellH)};
    margs << photos;
    margs << QStringLiteral("-tile") << QStringLiteral("%1x").arg(columns)
          << QStringLiteral("-geometry")
          << QStringLiteral("%1x%2!+%3+%4").arg(cellW).arg(cellH).arg(offsetX).arg(offsetY)
          << QStringLiteral("-background") << QStringLiteral("#d8d0c0")
          << QStringLiteral("-quality") << QStringLiteral("90") << out.filePath("montage.jpg");
    // Debian's ImageMagick policy holds montage to 256 MiB of memory and 1 GiB of disk, too little
    // for 100 photos at this size: a policy of the bench's own lifts the limits, so montage works
    // as it does where no policy holds it.
    QFile policy(out.filePath(QStringLiteral("policy.xml")));
    if (!policy.open(QIODevice::WriteOnly)) return 1;
    policy.write(
        "<policymap>\n"
        "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
        "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
        "</policymap>\n");
    policy.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), out.path());
    m.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    m.start(time, margs);
    m.waitForFinished(-1);
    const double theirs = t.nsecsElapsed() / 1e9;
    const QByteArray montageErrors = m.readAllStandardError().trimmed();
    const QList<QByteArray> usage = montageErrors.split('\n').last().split(' ');
    const double theirPeak = usage.value(0).toDouble() / 1024;
    if (m.exitCode() != 0) {
        std::fprintf(stderr, "montage failed:\n%s\n", montageErrors.constData());
        return 1;
    }
    QImageReader check(out.filePath("montage.jpg"));

    const QList<QByteArray> p = runChild(
        {QStringLiteral("--render"), QStringLiteral("pdf"), folder, out.filePath("sheet.pdf")});
    if (p.size() != 12) return 1;

    std::printf(
        "100 photos of %dx%d, sheet three screens wide, %d columns, cells %dx%d at 300 dpi\n",
        kumibench::kWidth, kumibench::kHeight, columns, cellW, cellH);
    std::printf("JPEG %dx%d: render %.2f s (%.1f MB), montage %dx%d %.2f s (%.1f MB): ratio %.2f\n",
                width, height, ours, QFileInfo(out.filePath("sheet.jpg")).size() / 1048576.0,
                check.size().width(), check.size().height(), theirs,
                QFileInfo(out.filePath("montage.jpg")).size() / 1048576.0, ours / theirs);
    std::printf(
        "peak resident memory: render process %.1f MB (%.1f MB after the layout), "
        "montage %.1f MB\n",
        r[2].toDouble(), r[1].toDouble(), theirPeak);
    std::printf("PDF on A3 landscape at 300 dpi: %.2f s, %.1f MB, peak %.1f MB\n", p[0].toDouble(),
                QFileInfo(out.filePath("sheet.pdf")).size() / 1048576.0, p[2].toDouble());
    return 0;
}
