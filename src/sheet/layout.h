#pragma once

#include "pictures/thumbnails.h"
#include "platform/units.h"
#include "sheet/engine.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <memory>
#include <vector>

namespace kumi {

class Context;
class DecodeMemoryGate;
class ImageBox;
class OutputPictures;

// "一覧表示決定": every selected file of the file list, in list order, becomes a new cell after
// the cells already on the sheet, rows wrapping at the canvas width, with the caption of the
// current caption mode; then the pattern is tiled. Files that cannot be loaded are skipped and
// named in one message at the end; the sheet holds at most 100 cells until it is cleared.
void placeSelectedPictures(Context& ctx);

// The main window's progress of a run: the name of the file being placed after the folder.
void showFileBeingPlaced(Context& ctx, const QString& name);

// A picture decoded for its cell: the bitmap at the cell's whole-pixel size, or at the picture's
// own size where that is smaller (the cell shows it stretched), and the picture's natural size.
// Made on a worker thread.
struct DecodedCell {
    QImage bitmap;
    QSizeF natural;  // HIMETRIC, see naturalHimetric
    QSize own;       // the picture's own pixels
    QString error;
    QString reason;  // why it cannot be placed, as the end-of-run message says it
    // The file is fine but the cell worked out for it is not (a width following a very tall or
    // very wide picture): `cellPixels` is that cell.
    bool cellOutOfRange = false;
    QSize cellPixels;
    // A thumbnail made on the way, for the cache to be written after the run (null image: none).
    ThumbnailJob thumbnail;
};

// How the decodes of one run go: whether camera photos come from and go to the desktop's
// thumbnail cache, and the gate that bounds the memory of the decodes running at once.
struct CellDecoding {
    QString thumbnailCache;  // the cache folder; empty: the cache is not used
    DecodeMemoryGate* gate = nullptr;
    qint64 order = 0;  // the file's place in the run
    // Where a picture the output will draw larger than its cell is decoded at that size and
    // left for it; null: none.
    OutputPictures* output = nullptr;
};

// The picture at `path`, named `name` in the file list, as the sheet engine places it: its
// natural size (empty when it cannot be read) and what its captions say of the file.
SheetPicture sheetPictureOf(const QString& path, const QString& name);

// The whole pixels of a cell `twips` large on `display`.
QSize cellPixels(const Display& display, QSizeF twips);
// The bitmap a cell of `cellPixels` holds of a picture decoded for it: as decoded when it has
// the cell's pixels (or the picture's own where fewer), otherwise scaled to them.
QImage cellBitmap(const DecodedCell& decoded, QSize cellPixels);

// The options the layout places the next picture with: the cell rule of the run, the caption
// mode, widths, gaps and title menu as they stand now.
LayoutOptions layoutOptions(Context& ctx, const CellRule& rule);

DecodedCell decodeForCell(const QString& path, const CellRule& rule, const Display& display,
                          const CellDecoding& how = {});

// A picture to decode for a cell of the size `rule` gives.
struct CellJob {
    QString path;
    CellRule rule;
};

// Decodes pictures for their cells in the order given, on a small pool, a few ahead of the one
// taken, so both cores work while the caller places cells in order on its own thread. Camera
// photos come from the desktop's thumbnail cache when it has a good one; progressive decodes
// share a memory budget.
class CellDecodeQueue {
public:
    CellDecodeQueue(std::vector<CellJob> jobs, const Display& display,
                    OutputPictures* output = nullptr);
    ~CellDecodeQueue();
    CellDecodeQueue(const CellDecodeQueue&) = delete;
    CellDecodeQueue& operator=(const CellDecodeQueue&) = delete;

    // The next job's picture, waiting for its decode when it is not done yet; one call per job.
    DecodedCell take();

private:
    void submit();

    std::vector<CellJob> jobs_;
    Display display_;
    QString cache_;
    QThreadPool pool_;
    std::unique_ptr<DecodeMemoryGate> gate_;
    OutputPictures* output_;
    std::deque<QFuture<DecodedCell>> inFlight_;
    size_t next_ = 0;
};

// Waits until the thumbnails made by the layouts of the sheet so far are in the cache.
void waitForThumbnails(Context& ctx);

}  // namespace kumi
