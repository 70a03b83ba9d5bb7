#include "sheet/layout.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "folders/folders.h"
#include "pictures/decodegate.h"
#include "pictures/pictures.h"
#include "pictures/thumbnails.h"
#include "platform/budgets.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/units.h"
#include "sheet/captions.h"
#include "sheet/cellsize.h"
#include "sheet/form2.h"
#include "sheet/form9.h"
#include "sheet/outputpictures.h"
#include "sheet/patterns.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"
#include "sheet/sheetwindow.h"
#include "sheet/snapshot.h"

#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <deque>

namespace kumi {

namespace {

// The preview box on the main window.
constexpr double kPreviewWidth = 2664;
constexpr double kPreviewHeight = 1993;

// Thumbnails made during a run wait in memory until the run ends, when they are written
// compressed in the background; beyond this many bytes the oldest are written at once,
// uncompressed (which costs next to nothing), so that a run of many photos does not hold them
// all beside the large decodes.
constexpr qint64 kMaxWaitingThumbnails = qint64(24) << 20;

void fitPreview(Context& ctx, double ratio)
{
    ImageBox* preview = ctx.forms().form1()->Imagex0;
    if (ratio >= 0.75)
        ctx.display.resize(preview, kPreviewHeight / ratio, kPreviewHeight);
    else
        ctx.display.resize(preview, kPreviewWidth, kPreviewWidth * ratio);
}

// The picture decoded once at the size the output will draw it, left in `how.output`, and the
// cell's bitmap and the thumbnail made from that; false (nothing done) when the output would draw
// no more than the cell's bitmap holds, the store is full or the decode fails, and the picture
// is then decoded for the cell as in the window.
bool decodeForOutput(const QString& path, const PictureInfo& info, const CellRule& rule, QSize cell,
                     const Display& display, const CellDecoding& how, DecodedCell& out)
{
    const QSize pixels = cell.boundedTo(info.pixels);
    // The size the renderer asks for: the cell's rectangle on the sheet at the output's scale,
    // never more than the picture's own pixels.
    const double scale = how.output->scale();
    const QSize drawn = QSize(int(std::lround(cell.width() * display.twipsPerPixelX * scale)),
                              int(std::lround(cell.height() * display.twipsPerPixelY * scale)))
                            .boundedTo(info.pixels);
    if (drawn.isEmpty() || (pixels.width() >= drawn.width() && pixels.height() >= drawn.height()))
        return false;
    ScaledLoad load;
    load.gate = how.gate;
    load.order = how.order;
    ScaledPicture loaded = loadPictureScaled(path, drawn, load);
    if (!loaded.result.ok()) return false;
    const QImage& image = loaded.result.picture.image;
    if (!how.output->keep(path, image)) return false;
    out.bitmap = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A thumbnail only from a picture of the photo's own shape (a width following it), and
    // large enough for the thumbnail.
    if (!how.thumbnailCache.isEmpty() && info.photo && rule.kankaku == 0) {
        const int side = thumbnailSideFor(pixels);
        const ThumbnailSource source = thumbnailSource(path, info.pixels, how.thumbnailCache);
        const QSize fitted = fitWithin(info.pixels, side);
        if (side > 0 && source.valid() && image.width() >= fitted.width() &&
            image.height() >= fitted.height())
            out.thumbnail = {how.thumbnailCache, side, source,
                             image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB888)};
    }
    return true;
}

}  // namespace

void showFileBeingPlaced(Context& ctx, const QString& name)
{
    Form1* f1 = ctx.forms().form1();
    f1->Label5->setCaption(QStringLiteral("/") + name);
    f1->Label5->move(f1->Label4->x() + f1->Label4->width(), f1->Label4->y());
    f1->Label5->resize(f1->Label5->width(), f1->Label4->height());
}

SheetPicture sheetPictureOf(const QString& path, const QString& name)
{
    SheetPicture picture;
    picture.path = path;
    picture.name = name;
    if (const PictureInfo info = readPictureInfo(path); info.ok())
        picture.natural = naturalHimetric(info.pixels, info.himetric);
    readCaptionFacts(picture);
    return picture;
}

QSize cellPixels(const Display& display, QSizeF twips)
{
    return {std::max(0, display.toPixelsX(twips.width())),
            std::max(0, display.toPixelsY(twips.height()))};
}

QImage cellBitmap(const DecodedCell& decoded, QSize cellPixels)
{
    const QSize pixels = cellPixels.boundedTo(decoded.own);
    return decoded.bitmap.size() == pixels || pixels.isEmpty()
               ? decoded.bitmap
               : decoded.bitmap.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

LayoutOptions layoutOptions(const AppState& s, const CellRule& rule, double screenHeight,
                            bool captionShowsTitle)
{
    LayoutOptions o;
    o.rule = rule;
    o.labelno = s.labelno;
    o.sw = s.sw;
    o.screenHeight = screenHeight;
    o.topMargin = s.topMargin;
    o.columnGap = s.columnGap;
    o.rowGap = s.rowGap;
    o.captionOffsetX = s.captionOffsetX;
    o.captionOffsetY = s.captionOffsetY;
    o.captionShowsTitle = captionShowsTitle;
    return o;
}

LayoutOptions layoutOptions(Context& ctx, const CellRule& rule)
{
    return layoutOptions(ctx.state, rule, sheetScreen(ctx.display).height(),
                         ctx.forms().form1()->al11->isChecked(0));
}

SheetPicture decodedPicture(const QString& path, const QString& name, const DecodedCell& decoded,
                            const CellRule& rule, const Display& display, int labelno)
{
    SheetPicture picture;
    picture.path = path;
    picture.name = name;
    picture.natural = decoded.natural;
    if (labelno == 3 || labelno == 4) readCaptionFacts(picture);
    // The bitmap was decoded at the cell's size (or the picture's own where smaller).
    const double ratio = decoded.natural.height() / decoded.natural.width();
    picture.bitmap = cellBitmap(
        decoded, cellPixels(display, QSizeF(cellSizeTwips(rule, ratio).width(), rule.height)));
    return picture;
}

QString skippedFileLine(const QString& name, const QString& reason)
{
    return reason.isEmpty() ? name : QStringLiteral("%1（%2）").arg(name, reason);
}

QString outOfRangeLine(const Display& display, const QString& name, const DecodedCell& decoded)
{
    const auto range =
        CellBoxes(display).heightRangeFor(decoded.natural.height() / decoded.natural.width());
    const QString fits = range ? QStringLiteral("この画像の「縦」は %1 から %2 まで")
                                     .arg(plainNumber(range->first), plainNumber(range->second))
                               : QStringLiteral("この画像に合う「縦」の値はありません");
    return QStringLiteral("%1（%2 × %3 ピクセル。%4）")
        .arg(name)
        .arg(decoded.cellPixels.width())
        .arg(decoded.cellPixels.height())
        .arg(fits);
}

QString outOfRangeMessage(const QString& heightText, const QStringList& lines)
{
    return QStringLiteral(
               "「各写真幅に合わせる」で「縦」の値「%1」では、次の画像の枠の大きさが"
               "範囲外になるため、並べませんでした。\n")
               .arg(heightText) +
           lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n枠の大きさは各辺 1 から %1 ピクセル、%2 万ピクセルまでです。")
               .arg(kMaxCellSide)
               .arg(kMaxCellPixels / 10000);
}

QString skippedFilesMessage(const QStringList& lines)
{
    return QStringLiteral("次の画像ファイルは読み込めなかったため、並べませんでした。\n") +
           lines.join(QLatin1Char('\n'));
}

void RunThumbnails::add(ThumbnailJob job)
{
    if (job.image.isNull()) return;
    bytes_ += job.image.sizeInBytes();
    held_.push_back(std::move(job));
    while (bytes_ > kMaxWaitingThumbnails) {
        bytes_ -= held_.front().image.sizeInBytes();
        writer_.writeNow(std::move(held_.front()));
        held_.pop_front();
    }
}

void RunThumbnails::finish()
{
    if (!held_.empty())
        writer_.write(
            {std::make_move_iterator(held_.begin()), std::make_move_iterator(held_.end())});
    held_.clear();
    bytes_ = 0;
}

DecodedCell decodeForCell(const QString& path, const CellRule& rule, const Display& display,
                          const CellDecoding& how)
{
    DecodedCell out;
    const PictureInfo info = readPictureInfo(path);
    if (!info.ok()) {
        out.error = info.error;
        out.reason = info.reason();
        return out;
    }
    out.natural = naturalHimetric(info.pixels, info.himetric);
    const double ratio = out.natural.height() / out.natural.width();
    const QSizeF twips = cellSizeTwips(rule, ratio);
    const QSize cell(display.toPixelsX(twips.width()), display.toPixelsY(twips.height()));
    if (!cellFits(cell)) {
        out.error = QStringLiteral("cell size out of range");
        out.reason = QStringLiteral("枠の大きさが範囲外");
        out.cellOutOfRange = true;
        out.cellPixels = cell;
        return out;
    }
    // A cell larger than its picture shows the picture stretched: it never holds more pixels
    // than the picture has.
    out.own = info.pixels;
    const QSize pixels = cell.boundedTo(info.pixels);
    if (how.output && decodeForOutput(path, info, rule, cell, display, how, out)) return out;
    // A camera photo laid out before, or shown by a file manager, has a thumbnail to start from.
    ThumbnailSource source;
    ScaledLoad load;
    load.gate = how.gate;
    load.order = how.order;
    if (!how.thumbnailCache.isEmpty() && info.photo) {
        source = thumbnailSource(path, info.pixels, how.thumbnailCache);
        const QImage cached = readThumbnail(how.thumbnailCache, source, pixels);
        if (!cached.isNull()) {
            out.bitmap = cached.size() == pixels ? cached
                                                 : cached.scaled(pixels, Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation);
            return out;
        }
        if (source.valid()) load.keepSide = thumbnailSideFor(pixels);
    }
    ScaledPicture loaded;
    if (info.jpeg) {
        // The preview a camera stored in the photo, when it is as large as the cell, shows the
        // same for a fraction of the work.
        ScaledLoad fromPreview = load;
        fromPreview.embeddedPreview = true;
        loaded = loadPictureScaled(path, pixels, fromPreview);
    }
    if (!info.jpeg || !loaded.result.ok()) loaded = loadPictureScaled(path, pixels, load);
    if (!loaded.result.ok()) {
        out.error = loaded.result.error;
        out.reason = loaded.result.reason();
        return out;
    }
    out.bitmap = std::move(loaded.result.picture.image);
    // Three bytes a pixel while it waits for the end of the run: a run of 100 photos holds
    // some 50 MB of thumbnails.
    if (!loaded.kept.isNull())
        out.thumbnail = {how.thumbnailCache, load.keepSide, source,
                         loaded.kept.convertToFormat(QImage::Format_RGB888)};
    return out;
}

namespace {

// Decodes run ahead of the one taken on a few threads; more in flight only costs memory.
constexpr int kDecodeAhead = 8;

}  // namespace

CellDecodeQueue::CellDecodeQueue(std::vector<CellJob> jobs, const Display& display,
                                 OutputPictures* output)
    : jobs_(std::move(jobs)),
      display_(display),
      gate_(std::make_unique<DecodeMemoryGate>(memoryBudgets().wholePictureDecodes, &pool_)),
      output_(output)
{
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
    if (thumbnailCacheEnabled()) cache_ = thumbnailCacheFolder();
    while (int(inFlight_.size()) < kDecodeAhead && next_ < jobs_.size()) submit();
}

CellDecodeQueue::~CellDecodeQueue()
{
    pool_.waitForDone();
}

DecodedCell CellDecodeQueue::take()
{
    QFuture<DecodedCell> front = inFlight_.front();
    inFlight_.pop_front();
    if (next_ < jobs_.size()) submit();
    return front.result();
}

void CellDecodeQueue::submit()
{
    CellDecoding how;
    how.thumbnailCache = cache_;
    how.gate = gate_.get();
    how.order = qint64(next_);
    how.output = output_;
    const CellJob& job = jobs_[next_++];
    inFlight_.push_back(
        QtConcurrent::run(&pool_, [path = job.path, rule = job.rule, display = display_, how] {
            return decodeForCell(path, rule, display, how);
        }));
}

void waitForThumbnails(Context& ctx)
{
    ctx.services.thumbnails->waitForDone();
}

void placeSelectedPictures(Context& ctx)
{
    AppState& s = ctx.state;
    Form1* f1 = ctx.forms().form1();
    const Display& d = ctx.display;

    // A second click while a run is placing (it yields) would interleave two runs on the same
    // numbers; it is ignored.
    QPointer<Form2> f2 = ctx.forms().form2();
    if (ctx.services.sheet->layoutRunning) return;

    QStringList names;
    for (int i = 0; i < f1->File1->entryCount(); ++i)
        if (f1->File1->isEntrySelected(i)) names << f1->File1->entryText(i);

    CellRule rule;
    rule.kankaku = s.kankaku;
    if (!names.isEmpty()) {
        const QString problem =
            CellBoxes(d).problem(f1->Text1->text(), f1->Text2->text(), rule.kankaku == 1);
        if (!problem.isEmpty()) {
            ctx.ui.message(problem, QStringLiteral("メッセージ"));
            return;
        }
        rule.width = *typedLength(f1->Text1->text());
        rule.height = *typedLength(f1->Text2->text());
    }
    // As typed when the run began: the box may change while the run yields.
    const QString heightText = f1->Text2->text();

    ctx.sheetChanging(SheetChange::Layout);
    ctx.services.sheet->layoutRunning = true;
    loadPattern(ctx);
    s.fname = folderText(f1->File1->path());
    QStringList paths;
    for (const QString& name : names) paths << joinPath(s.fname, name);
    // The limit is on cells placed: a file skipped or declined uses no room, and the run stops
    // only when the sheet is full with files still to place.
    bool overflow = false;
    QStringList skipped;
    QStringList outOfRange;
    RunThumbnails thumbnails(*ctx.services.thumbnails);
    {
        std::vector<CellJob> jobs;
        jobs.reserve(size_t(paths.size()));
        for (const QString& path : paths) jobs.push_back({path, rule});
        CellDecodeQueue queue(std::move(jobs), d);
        for (int i = 0; i < paths.size(); ++i) {
            if (s.maxid >= AppState::kMaxCells) {
                overflow = true;
                break;
            }
            const QString& name = names[i];
            const QString& path = paths[i];
            DecodedCell decoded = queue.take();
            thumbnails.add(std::move(decoded.thumbnail));
            if (decoded.cellOutOfRange) {
                outOfRange << outOfRangeLine(d, name, decoded);
                continue;
            }
            if (!decoded.error.isEmpty()) {
                skipped << skippedFileLine(name, decoded.reason);
                continue;
            }
            const double ratio = decoded.natural.height() / decoded.natural.width();

            if (f1->Check2->isChecked()) {
                setNormalState(f1);
                f1->show();
                f1->Imagex0->setPicture(decoded.bitmap);
                fitPreview(ctx, ratio);
                if (ctx.ui.message(QStringLiteral("この画像を一覧表示しますか。"),
                                   QStringLiteral("PREVIEW"), Buttons::OkCancel) != Answer::Ok)
                    continue;
            }

            setNormalState(f2);
            f2->show();

            // The cell is placed on the sheet first; its widgets follow.
            SheetSnapshot& sheet = f2->sheet;
            const LayoutOptions o = layoutOptions(ctx, rule);
            const int n =
                placePicture(sheet, o, decodedPicture(path, name, decoded, rule, d, o.labelno));
            mirrorSheetState(ctx);

            showFileBeingPlaced(ctx, name);
            ImageBox* cell = makeCell(ctx, n);
            d.setTop(f2->Imagex.templateControl(), s.topMargin);
            yieldEvents(1);
            if (!f2 || ctx.ending()) return;  // the sheet window was closed meanwhile

            d.setHeight(f2->Picture1, sheet.canvas.height());
            cell->show();
            if (sheet.cells[size_t(n - 1)].hasCaption) {
                makeCaption(ctx, n);
                setNormalState(f2);
                if (sheet.title.visible) f2->Label1->show();
            }
        }
    }

    setNormalState(f2);
    f2->show();
    f2->raise();
    f2->activateWindow();
    const QString pattern = f1->Combo2->currentText();
    if (patternTiled(pattern)) {
        if (!ctx.forms().form9()->picture.image.isNull()) f2->sheet.patternFile = s.patternFile;
        tileCanvas(ctx);
        tileWindow(ctx);
    }
    d.setWindowWidth(f2, 10020);
    d.setWindowHeight(f2, 8415);
    ctx.services.sheet->layoutRunning = false;

    // The thumbnails made on the way go into the cache now that the run no longer needs the
    // cores; the sheet window's writer finishes them in the background.
    thumbnails.finish();

    if (!outOfRange.isEmpty())
        ctx.ui.message(outOfRangeMessage(heightText, outOfRange), QStringLiteral("メッセージ"));
    if (!skipped.isEmpty())
        ctx.ui.message(skippedFilesMessage(skipped), QStringLiteral("メッセージ"));
    if (overflow) {
        ctx.ui.message(
            QStringLiteral("組写真に並べられる画像は100枚までです。\n"
                           "新しい組写真は「全消去」で台紙を空にしてから作成してください。"),
            QStringLiteral("メッセージ"));
    }
}

}  // namespace kumi
