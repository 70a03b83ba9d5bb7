#include "printing/renderer.h"

#include "core/context.h"
#include "core/forms.h"
#include "platform/budgets.h"
#include "platform/files.h"
#include "pictures/pictures.h"
#include "platform/units.h"
#include "sheet/form2.h"
#include "sheet/outputpictures.h"
#include "sheet/patterns.h"
#include "sheet/sheetrun.h"

#include <QDir>
#include <QPaintDevice>
#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

namespace kumi {

namespace {

// One pixel of the screen the sheet was laid out on.
constexpr double kTwipsPerScreenPixel = 15.0;

// A rectangle of the sheet in device units: each edge rounded on its own, so rectangles that
// meet on the sheet meet in the output, at any scale.
QRect deviceRect(const QRectF& twips, double scale, QPointF origin)
{
    const int left = int(std::lround(origin.x() + twips.left() * scale));
    const int top = int(std::lround(origin.y() + twips.top() * scale));
    const int right = int(std::lround(origin.x() + twips.right() * scale));
    const int bottom = int(std::lround(origin.y() + twips.bottom() * scale));
    return QRect(left, top, right - left, bottom - top);
}

// A one-pixel frame of the screen, inside the rectangle, at least one device unit wide.
void drawFrame(QPainter& p, const QRect& r, double scale, const QColor& colour)
{
    const int w = std::max(1, int(std::lround(kTwipsPerScreenPixel * scale)));
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
    p.fillRect(QRect(r.left(), r.bottom() + 1 - w, r.width(), w), colour);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    p.fillRect(QRect(r.right() + 1 - w, r.top(), w, r.height()), colour);
}

// The file's header facts when it still holds the picture the cell was laid out from, as far
// as its size tells.
std::optional<PictureInfo> samePicture(const CellSnapshot& cell)
{
    if (cell.path.isEmpty()) return std::nullopt;
    const PictureInfo info = readPictureInfo(cell.path);
    if (!info.ok()) return std::nullopt;
    const QSizeF natural = naturalHimetric(info.pixels, info.himetric);
    if (cell.natural.isEmpty()) return info;
    if (std::abs(natural.width() - cell.natural.width()) <= 1 &&
        std::abs(natural.height() - cell.natural.height()) <= 1)
        return info;
    return std::nullopt;
}

// The most a picture decoded for `size` device units can hold.
qint64 imageBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

}  // namespace

SheetRenderer::SheetRenderer(SheetSnapshot sheet, const QString& patternPath, double screenFontDpi)
    : sheet_(std::move(sheet)), patternPath_(patternPath), screenFontDpi_(screenFontDpi)
{
}

QSize SheetRenderer::outputSize(QSizeF twips, double scale)
{
    return deviceRect(QRectF(QPointF(0, 0), twips), scale, QPointF(0, 0)).size();
}

int SheetRenderer::pictureCount() const
{
    return int(std::count_if(sheet_.cells.begin(), sheet_.cells.end(),
                             [](const CellSnapshot& c) { return !c.removed; }));
}

SheetRenderer::Decoded SheetRenderer::decode(const CellSnapshot& cell, QSize size,
                                             OutputPictures* ready)
{
    Decoded out;
    if (size.isEmpty()) return out;
    if (const std::optional<PictureInfo> info = samePicture(cell)) {
        // Never more pixels than the picture has: a larger output stretches it when drawn.
        const QSize wanted = size.boundedTo(info->pixels);
        // A sheet drawn smaller than on the screen (fitted on a page) needs no more than the
        // cell's own bitmap holds, decoded from this same picture: nothing is decoded again.
        if (!cell.bitmap.isNull() && cell.bitmap.width() >= wanted.width() &&
            cell.bitmap.height() >= wanted.height()) {
            out.image =
                cell.bitmap.size() == wanted
                    ? cell.bitmap
                    : cell.bitmap.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return out;
        }
        // The layout may have decoded it at this size already, from this same file.
        if (ready) {
            out.image = ready->take(cell.path, wanted);
            if (!out.image.isNull()) return out;
        }
        const PictureResult loaded = loadPictureScaled(cell.path, wanted);
        if (loaded.ok()) {
            out.image = loaded.picture.image;
            return out;
        }
    }
    // The file is gone or is another picture now: the bitmap the cell holds stands in.
    out.fellBack = true;
    out.image = cell.bitmap;
    return out;
}

void SheetRenderer::drawPattern(QPainter& p, double scale, QPointF origin, const QRect& area)
{
    if (patternPath_.isEmpty()) return;
    if (!patternLoaded_) {
        patternLoaded_ = true;
        const PictureResult loaded = loadPicture(patternPath_);
        if (loaded.ok()) {
            pattern_ = loaded.picture.image;
            patternPixels_ = loaded.picture.pixels;
            patternHimetric_ = loaded.picture.himetric;
        }
    }
    if (pattern_.isNull()) return;
    Picture picture{pattern_, patternPixels_, patternHimetric_};
    const QRect canvas = deviceRect(QRectF(QPointF(0, 0), sheet_.canvas.size()), scale, origin);
    std::map<std::pair<int, int>, QImage> scaled;
    p.save();
    p.setClipRect(canvas.intersected(area), Qt::IntersectClip);
    forEachPatternTile(picture, canvasPatternRowLimit(sheet_.sw),
                       canvasPatternDepthLimit(sheet_.canvas.height()), [&](const QRectF& at) {
                           const QRect r = deviceRect(at, scale, origin);
                           if (r.isEmpty() || !r.intersects(area) || !r.intersects(canvas)) return;
                           QImage& made = scaled[{r.width(), r.height()}];
                           if (made.isNull())
                               made = pattern_.scaled(r.size(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation);
                           p.drawImage(r.topLeft(), made);
                       });
    p.restore();
}

QImage SheetRenderer::overCanvas(const QImage& picture, const QRect& at, double scale,
                                 QPointF origin)
{
    QImage flat(at.size(), QImage::Format_RGB32);
    if (flat.isNull()) return picture;
    flat.fill(sheet_.canvasColour);
    QPainter p(&flat);
    // The canvas as it is drawn around the picture: the same origin, moved by whole units.
    drawPattern(p, scale, origin - QPointF(at.topLeft()), flat.rect());
    p.drawImage(flat.rect(), picture);
    return flat;
}

void SheetRenderer::drawLabel(QPainter& p, const LabelSnapshot& label, double scale, QPointF origin)
{
    if (!label.visible) return;
    const QRect r = deviceRect(label.rect, scale, origin);
    if (r.isEmpty()) return;
    if (label.opaque) p.fillRect(r, label.background);
    if (label.borderStyle == 1) drawFrame(p, r, scale, Qt::black);

    // The text is laid out in the label's own screen pixels, as the sheet window lays it out,
    // and drawn scaled: vector text at any resolution.
    const double toDevice = kTwipsPerScreenPixel * scale;
    const QRectF own(0, 0, r.width() / toDevice, r.height() / toDevice);
    const QMarginsF margins =
        label.borderStyle == 1 ? QMarginsF(2, 1, 2, 1) : QMarginsF(1, 0, 1, 0);
    const double deviceDpi = p.device() ? p.device()->logicalDpiY() : 96.0;
    const QFont font =
        labelFont(label, std::max(0.1, label.pointSize * screenFontDpi_ / deviceDpi));
    p.save();
    p.translate(r.topLeft());
    p.scale(toDevice, toDevice);
    p.setClipRect(own, Qt::IntersectClip);
    p.setFont(font);
    p.setPen(label.foreground);
    p.drawText(own.marginsRemoved(margins), Qt::AlignLeft | Qt::AlignVCenter, label.text);
    p.restore();
}

QFont SheetRenderer::labelFont(const LabelSnapshot& label, double pointSize)
{
    QFont font(label.face);
    font.setPointSizeF(pointSize);
    font.setBold(label.bold);
    font.setItalic(label.italic);
    return font;
}

void SheetRenderer::forEachLabel(const std::function<void(const LabelSnapshot&)>& draw) const
{
    if (sheet_.title.visible) draw(sheet_.title);
    for (const CellSnapshot& c : sheet_.cells)
        if (!c.removed && c.hasCaption && c.caption.visible) draw(c.caption);
}

bool SheetRenderer::render(QPainter& p, double scale, QPointF origin, const QRect& area,
                           const RenderProgress& progress)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);

    const QRect canvas = deviceRect(QRectF(QPointF(0, 0), sheet_.canvas.size()), scale, origin);
    p.fillRect(canvas.intersected(area), sheet_.canvasColour);
    drawPattern(p, scale, origin, area);
    p.save();
    p.setClipRect(canvas.intersected(area), Qt::IntersectClip);
    drawLabel(p, sheet_.title, scale, origin);

    // Pictures kept from the band above that do not reach this one are done with.
    for (auto it = kept_.begin(); it != kept_.end();) {
        const CellSnapshot* c = sheet_.cell(it.key());
        if (!c || deviceRect(c->rect, scale, origin).bottom() < area.top())
            it = kept_.erase(it);
        else
            ++it;
    }

    struct Job {
        int n;
        QRect rect;
        QSize size;
    };
    std::vector<Job> jobs;
    const double screenToDevice = kTwipsPerScreenPixel * scale;
    // Drawn as they overlap on the sheet, the bottom one first.
    for (const int n : sheet_.cellsBottomToTop()) {
        const CellSnapshot& c = sheet_.cells[size_t(n - 1)];
        const QRect r = deviceRect(c.rect, scale, origin);
        if (r.isEmpty() || !r.intersects(area)) continue;
        // A cell that does not stretch shows its bitmap at its own size, cut at the cell.
        const QSize size = c.stretch || c.bitmap.isNull()
                               ? r.size()
                               : QSize(int(std::lround(c.bitmap.width() * screenToDevice)),
                                       int(std::lround(c.bitmap.height() * screenToDevice)));
        jobs.push_back({n, r, size});
    }

    // Pictures are decoded on the worker threads a few ahead of the one being drawn, in order,
    // so only a handful are held at once, and no more bytes than the budget beside those kept
    // for the next band (one is always let in, however large).
    const int ahead = std::max(2, QThread::idealThreadCount());
    const qint64 budget = memoryBudgets().printPictures;
    std::deque<QFuture<Decoded>> inFlight;
    std::deque<qint64> inFlightBytes;
    qint64 heldBytes = 0;
    for (const QImage& image : std::as_const(kept_)) heldBytes += image.sizeInBytes();
    size_t next = 0;
    auto submit = [&] {
        while (next < jobs.size() && inFlight.size() < size_t(ahead)) {
            const Job& job = jobs[next];
            const qint64 bytes = kept_.contains(job.n) ? 0 : imageBytes(job.size);
            if (!inFlight.empty() && heldBytes + bytes > budget) break;
            ++next;
            heldBytes += bytes;
            inFlightBytes.push_back(bytes);
            if (kept_.contains(job.n)) {
                QFutureInterface<Decoded> ready;
                ready.reportStarted();
                ready.reportResult(Decoded{kept_.value(job.n), false});
                ready.reportFinished();
                inFlight.push_back(ready.future());
                continue;
            }
            const CellSnapshot cell = sheet_.cells[size_t(job.n - 1)];
            const QSize size = job.size;
            inFlight.push_back(QtConcurrent::run(
                [cell, size, ready = ready_] { return decode(cell, size, ready); }));
        }
    };
    auto drainAll = [&] {
        for (QFuture<Decoded>& f : inFlight) f.waitForFinished();
    };

    const int total = pictureCount();
    for (size_t i = 0; i < jobs.size(); ++i) {
        submit();
        const Job& job = jobs[i];
        const CellSnapshot& c = sheet_.cells[size_t(job.n - 1)];
        const bool fresh = !kept_.contains(job.n);
        if (fresh && progress && !progress(drawn_, total, c.path)) {
            drainAll();
            p.restore();
            return false;
        }
        QFuture<Decoded> f = inFlight.front();
        inFlight.pop_front();
        heldBytes -= inFlightBytes.front();
        inFlightBytes.pop_front();
        const Decoded d = f.result();
        if (fresh) {
            ++drawn_;
            if (d.fellBack && !fellBack_.contains(c.path)) fellBack_ << c.path;
        }
        if (!d.image.isNull()) {
            p.save();
            p.setClipRect(job.rect.intersected(area), Qt::IntersectClip);
            // A cell holds at most its picture's own pixels, stretched to the cell here.
            const QRect target(job.rect.topLeft(), job.size);
            p.drawImage(target, opaquePictures_ && d.image.hasAlphaChannel()
                                    ? overCanvas(d.image, target, scale, origin)
                                    : d.image);
            p.restore();
        }
        if (c.borderStyle == 1) drawFrame(p, job.rect, scale, Qt::black);
        if (job.rect.bottom() > area.bottom()) {
            if (fresh) heldBytes += d.image.sizeInBytes();
            kept_.insert(job.n, d.image);
        } else {
            kept_.remove(job.n);
        }
    }

    for (const CellSnapshot& c : sheet_.cells) {
        if (c.removed || !c.hasCaption) continue;
        if (!deviceRect(c.caption.rect, scale, origin).intersects(area)) continue;
        drawLabel(p, c.caption, scale, origin);
    }
    p.restore();
    return true;
}

SheetRenderer rendererForSheet(Context& ctx, const SheetSnapshot& sheet)
{
    // The pattern is read from where the layout read it.
    const QString pattern =
        sheet.patternFile.isEmpty() ? QString() : QDir(currentFolder()).filePath(sheet.patternFile);
    Form2* f2 = ctx.forms().form2();
    SheetRenderer renderer(sheet, pattern, f2->logicalDpiY());
    renderer.takePicturesFrom(ctx.services.sheet->outputPictures);
    return renderer;
}

}  // namespace kumi
