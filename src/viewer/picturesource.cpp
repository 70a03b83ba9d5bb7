#include "viewer/picturesource.h"

#include <QtConcurrent/qtconcurrentrun.h>
#include <QtConcurrent/qtconcurrenttask.h>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <algorithm>
#include <utility>

namespace kumi {

namespace {

// Worker priorities: letting go of memory first, then what the viewer waits for, then the
// neighbours in order of need.
constexpr int kReleasePriority = 4;
constexpr int kReadPriority = 3;
constexpr int kNeighbourPriority = 2;

constexpr size_t kMostSpares = 2;

// The desktop's thumbnails written from the viewer's decodes, and read back first as stand-ins:
// x-large, which inflates in a few milliseconds, and xx-large.
constexpr int kQuickThumbnailSide = 512;
constexpr int kViewerThumbnailSide = 1024;

// Where the viewer writes its thumbnails: the thumbnail writer and the cache folder.
struct ThumbnailOut {
    ThumbnailWriter* writer = nullptr;
    QString cache;
};

// Hands a camera photo decoded to the x-large size or more, up to a little more than the
// xx-large size (a screen's size), to the writer, which makes its x-large and (from a decode that
// large) xx-large thumbnails in the background, for the next visit and for file managers. A photo
// decoded whole for actual size is not held for that.
void offerThumbnail(const ViewerPicture& picture, const ThumbnailOut& out)
{
    const QImage& image = picture.result.picture.image;
    const int longer = std::max(image.width(), image.height());
    if (!out.writer || out.cache.isEmpty() || !picture.result.ok() ||
        longer < kQuickThumbnailSide || longer > 2 * kViewerThumbnailSide)
        return;
    const PictureInfo info = readPictureInfo(picture.request.path);
    if (!info.ok() || !info.photo) return;
    const ThumbnailSource source = thumbnailSource(picture.request.path, info.pixels, out.cache);
    if (!source.valid()) return;
    std::vector<ThumbnailJob> jobs{{out.cache, kQuickThumbnailSide, source, image}};
    if (longer >= kViewerThumbnailSide)
        jobs.push_back({out.cache, kViewerThumbnailSide, source, image});
    out.writer->write(std::move(jobs));
}

// Decodes `request`: to the size asked for, or to the picture's own size where that is smaller
// (or where nothing smaller was asked for).
ViewerPicture decodePicture(const PictureRequest& request, const FileStamp& stamp,
                            const ThumbnailOut& thumbnails)
{
    ViewerPicture picture;
    picture.request = request;
    picture.stamp = stamp;
    if (request.size.isEmpty()) {
        picture.result = loadPicture(request.path);
    } else {
        QSize size = request.size;
        const PictureInfo info = readPictureInfo(request.path);
        if (info.ok()) size = size.boundedTo(info.pixels);
        picture.result = info.ok() && size == info.pixels ? loadPicture(request.path)
                                                          : loadPictureScaled(request.path, size);
    }
    offerThumbnail(picture, thumbnails);
    return picture;
}

// The stand-ins for `request` that can be shown at once, each reported as soon as it is found,
// the quickest first: the x-large thumbnail, then the sharper xx-large one unless the picture has
// come meanwhile (the read cancels) or the x-large one has all the pixels the picture is drawn
// with; the camera's preview where the cache holds neither. Only valid thumbnails count.
void findStandIns(QPromise<ViewerPicture>& promise, const PictureRequest& request,
                  const FileStamp& stamp, const QString& cache)
{
    const PictureInfo info = readPictureInfo(request.path);
    if (!info.ok() || !info.photo) return;
    const auto report = [&](const QImage& image) {
        ViewerPicture picture;
        picture.request = request;
        picture.stamp = stamp;
        picture.preview = true;
        picture.result.picture = {image, info.pixels, info.himetric};
        promise.addResult(std::move(picture));
    };
    const QSize drawn = request.size.isEmpty() ? info.pixels : request.size.boundedTo(info.pixels);
    QSize reported;
    if (!cache.isEmpty()) {
        const ThumbnailSource source = thumbnailSource(request.path, info.pixels, cache);
        for (const int side : {kQuickThumbnailSide, kViewerThumbnailSide}) {
            if (promise.isCanceled() ||
                (reported.width() >= drawn.width() && reported.height() >= drawn.height()))
                return;
            const QImage image = readLargeThumbnail(cache, source, side);
            if (image.isNull() || image.width() <= reported.width()) continue;
            reported = image.size();
            report(image);
        }
    }
    if (!reported.isEmpty() || promise.isCanceled()) return;
    const PictureResult embedded = loadEmbeddedPreview(request.path, request.size);
    if (embedded.ok()) report(embedded.picture.image);
}

}  // namespace

FileStamp FileStamp::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return {info.size(), info.lastModified()};
}

bool ViewerPicture::isReduced() const
{
    const Picture& p = result.picture;
    return result.ok() && !p.image.isNull() && p.image.size() != p.pixels;
}

PictureSource::PictureSource()
{
    // Two workers: the two cores of a small machine, and a decode left running by a read that
    // was overtaken never holds up the next one alone.
    pool_.setMaxThreadCount(2);
    quickPool_.setMaxThreadCount(1);
    if (thumbnailCacheEnabled()) thumbnailCache_ = thumbnailCacheFolder();
}

PictureSource::~PictureSource()
{
    drop();
    turns_->gone = true;
    quickPool_.clear();
    quickPool_.waitForDone();
    pool_.waitForDone();
}

QFuture<ViewerPicture> PictureSource::start(const PictureRequest& request, const FileStamp& stamp,
                                            int priority)
{
    const ThumbnailOut thumbnails{&thumbnails_, thumbnailCache_};
    return QtConcurrent::task(
               [request, stamp, thumbnails] { return decodePicture(request, stamp, thumbnails); })
        .onThreadPool(pool_)
        .withPriority(priority)
        .spawn();
}

namespace {

bool same(const PictureRequest& request, const FileStamp& stamp, const PictureRequest& other,
          const FileStamp& otherStamp)
{
    return request == other && stamp == otherStamp;
}

}  // namespace

QFuture<ViewerPicture> PictureSource::take(const PictureRequest& request, const FileStamp& stamp)
{
    for (std::vector<Slot>* list : {&neighbours_, &spares_}) {
        const auto match = std::find_if(list->begin(), list->end(), [&](const Slot& s) {
            return same(s.request, s.stamp, request, stamp);
        });
        if (match == list->end()) continue;
        QFuture<ViewerPicture> future = match->future;
        list->erase(match);
        return future;
    }
    // A read that is still waiting was overtaken by whatever asks now; its decode is shared.
    for (const Waiting& w : waiting_) {
        if (same(w.slot.request, w.slot.stamp, request, stamp)) return w.slot.future;
    }
    return {};
}

bool PictureSource::holds(const PictureRequest& request, const FileStamp& stamp) const
{
    for (const std::vector<Slot>* list : {&neighbours_, &spares_}) {
        for (const Slot& s : *list) {
            if (same(s.request, s.stamp, request, stamp)) return true;
        }
    }
    return false;
}

void PictureSource::release(Slot slot)
{
    const bool shared = holds(slot.request, slot.stamp) ||
                        std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
                            return same(w.slot.request, w.slot.stamp, slot.request, slot.stamp);
                        });
    // A decode that has not started never will; one that is running throws its picture away
    // when it ends; a finished one is freed on the worker.
    if (!shared) slot.future.cancel();
    pool_.start([future = std::move(slot.future)]() mutable { future = {}; }, kReleasePriority);
}

void PictureSource::addSpare(Slot slot)
{
    spares_.insert(spares_.begin(), std::move(slot));
    while (spares_.size() > kMostSpares) {
        release(std::move(spares_.back()));
        spares_.pop_back();
    }
}

std::optional<ViewerPicture> PictureSource::read(const PictureRequest& request,
                                                 const PreviewShown& preview)
{
    const FileStamp stamp = FileStamp::of(request.path);
    QFuture<ViewerPicture> future = take(request, stamp);
    if (!future.isValid()) future = start(request, stamp, kReadPriority);

    const std::shared_ptr<Turns> turns = turns_;
    const quint64 mine = ++turns->turn;
    if (!future.isFinished()) {
        const quint64 id = ++lastWaitId_;
        waiting_.push_back({id, {request, stamp, future}});
        QFuture<ViewerPicture> quick;
        if (preview)
            quick = QtConcurrent::run(&quickPool_, [request, stamp, cache = thumbnailCache_](
                                                       QPromise<ViewerPicture>& promise) {
                findStandIns(promise, request, stamp, cache);
            });
        // A stand-in that comes after a later read took the viewer over is not shown.
        waitFor(future, quick, [&turns, mine, &preview](const ViewerPicture& standIn) {
            if (!turns->gone && turns->turn == mine) preview(standIn);
        });
        quick.cancel();
        // The viewer went away meanwhile, and with it `this`.
        if (turns->gone) return std::nullopt;
        std::erase_if(waiting_, [id](const Waiting& w) { return w.id == id; });
    }
    if (turns->turn != mine || !future.isFinished()) {
        // Dropped, or overtaken by a later step, which has taken the decode up by now if it
        // wants it as a neighbour.
        release({request, stamp, future});
        return std::nullopt;
    }
    if (future.isCanceled() || future.resultCount() == 0) return std::nullopt;
    return future.result();
}

bool PictureSource::waitFor(const QFuture<ViewerPicture>& future,
                            const QFuture<ViewerPicture>& quick, const PreviewShown& preview)
{
    if (future.isFinished()) return true;
    QEventLoop loop;
    QFutureWatcher<ViewerPicture> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QFutureWatcher<ViewerPicture> quickWatcher;
    if (quick.isValid() && preview) {
        QObject::connect(&quickWatcher, &QFutureWatcherBase::resultsReadyAt, &loop,
                         [&](int, int end) {
                             // Too late once the picture itself is there; of stand-ins that come
                             // together, the last is the sharpest.
                             if (future.isFinished() || quick.isCanceled()) return;
                             preview(quick.resultAt(end - 1));
                         });
        quickWatcher.setFuture(quick);
    }
    watcher.setFuture(future);
    // Returns at once when the program is ending.
    loop.exec();
    return future.isFinished();
}

void PictureSource::prefetch(const QList<PictureRequest>& wanted)
{
    std::vector<Slot> previous = std::move(neighbours_);
    neighbours_.clear();
    int priority = kNeighbourPriority;
    for (const PictureRequest& request : wanted) {
        if (request.path.isEmpty()) continue;
        if (std::any_of(neighbours_.begin(), neighbours_.end(),
                        [&](const Slot& s) { return s.request == request; }))
            continue;
        const FileStamp stamp = FileStamp::of(request.path);
        QFuture<ViewerPicture> future;
        const auto match = std::find_if(previous.begin(), previous.end(), [&](const Slot& s) {
            return same(s.request, s.stamp, request, stamp);
        });
        if (match != previous.end()) {
            future = match->future;
            previous.erase(match);
        }
        if (!future.isValid()) future = take(request, stamp);
        if (!future.isValid()) future = start(request, stamp, priority);
        neighbours_.push_back({request, stamp, future});
        priority = std::max(0, priority - 1);
    }
    for (Slot& slot : previous) release(std::move(slot));
    for (Slot& slot : spares_) release(std::move(slot));
    spares_.clear();
}

void PictureSource::keep(ViewerPicture picture)
{
    // A stand-in must never be found by a read as the picture it stands for.
    if (picture.request.path.isEmpty() || !picture.result.ok() || picture.preview) {
        releaseLater(std::move(picture.result.picture.image));
        return;
    }
    Slot slot{picture.request, picture.stamp, {}};
    slot.future = QtFuture::makeReadyFuture(std::move(picture));
    addSpare(std::move(slot));
}

QFuture<ViewerPicture> PictureSource::decode(const PictureRequest& request)
{
    return start(request, FileStamp::of(request.path), kReadPriority);
}

QFuture<ViewerPicture> PictureSource::decodeFor(const ViewerPicture& preview)
{
    for (const Waiting& w : waiting_)
        if (same(w.slot.request, w.slot.stamp, preview.request, preview.stamp))
            return w.slot.future;
    return start(preview.request, preview.stamp, kReadPriority);
}

void PictureSource::releaseLater(QImage picture)
{
    if (picture.isNull()) return;
    pool_.start([picture = std::move(picture)]() mutable { picture = QImage(); }, kReleasePriority);
}

void PictureSource::drop()
{
    ++turns_->turn;
    for (std::vector<Slot>* list : {&neighbours_, &spares_}) {
        for (Slot& slot : *list) release(std::move(slot));
        list->clear();
    }
}

QList<PictureRequest> PictureSource::prefetched() const
{
    QList<PictureRequest> requests;
    for (const Slot& slot : neighbours_) requests << slot.request;
    return requests;
}

bool PictureSource::isReady(const QString& path) const
{
    return std::any_of(neighbours_.begin(), neighbours_.end(), [&](const Slot& s) {
        return s.request.path == path && s.future.isFinished();
    });
}

int PictureSource::heldPictures() const
{
    int held = 0;
    for (const std::vector<Slot>* list : {&neighbours_, &spares_}) {
        for (const Slot& slot : *list) {
            if (slot.future.isFinished() && slot.future.resultCount() > 0 &&
                !slot.future.result().result.picture.image.isNull())
                ++held;
        }
    }
    return held;
}

}  // namespace kumi
