#include "viewer/picturesource.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace kumi {

PictureSource::PictureSource()
{
    // Two workers, so that a decode left running by a dropped prefetch never holds up the next.
    pool_.setMaxThreadCount(2);
}

PictureSource::~PictureSource()
{
    drop();
    pool_.waitForDone();
}

std::optional<ViewerPicture> PictureSource::read(const QString& path)
{
    QFuture<ViewerPicture> future;
    bool prefetched = false;
    if (!path_.isEmpty() && path_ == path) {
        const QFileInfo info(path);
        prefetched = info.exists() && info.size() == fileSize_ && info.lastModified() == fileTime_;
        future = std::exchange(pending_, {});
        path_.clear();
    }
    if (!prefetched)
        future = QtConcurrent::run(&pool_, [path] { return ViewerPicture{loadPicture(path), {}}; });

    const std::shared_ptr<quint64> turn = turn_;
    const quint64 mine = ++*turn;
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<ViewerPicture> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        // Returns at once when the program is ending; the read then counts as overtaken.
        loop.exec();
    }
    if (*turn != mine || !future.isFinished()) return std::nullopt;
    return future.result();
}

void PictureSource::prefetch(const QString& path, QSize shownSize)
{
    drop();
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    path_ = path;
    fileSize_ = info.size();
    fileTime_ = info.lastModified();
    pending_ = QtConcurrent::run(&pool_, [path, shownSize] {
        ViewerPicture picture{loadPicture(path), {}};
        const QImage& image = picture.result.picture.image;
        if (picture.result.ok() && !shownSize.isEmpty() && shownSize != image.size())
            picture.shown =
                image.scaled(shownSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return picture;
    });
}

void PictureSource::releaseLater(QImage picture)
{
    if (picture.isNull()) return;
    pool_.start([picture = std::move(picture)]() mutable { picture = QImage(); });
}

void PictureSource::drop()
{
    ++*turn_;
    pending_.cancel();  // only takes effect while the decode has not started yet
    pending_ = {};
    path_.clear();
    fileSize_ = -1;
    fileTime_ = {};
}

}  // namespace kumi
