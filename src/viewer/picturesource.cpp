#include "viewer/picturesource.h"

#include <QFileInfo>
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

ViewerPicture PictureSource::read(const QString& path)
{
    if (!path_.isEmpty() && path_ == path) {
        const QFileInfo info(path);
        const bool unchanged =
            info.exists() && info.size() == fileSize_ && info.lastModified() == fileTime_;
        QFuture<ViewerPicture> pending = std::exchange(pending_, {});
        path_.clear();
        if (unchanged) return pending.result();
    }
    return {loadPicture(path), {}};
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
    pending_.cancel();  // only takes effect while the decode has not started yet
    pending_ = {};
    path_.clear();
    fileSize_ = -1;
    fileTime_ = {};
}

}  // namespace kumi
