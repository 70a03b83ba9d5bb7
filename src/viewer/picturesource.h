#pragma once

#include "platform/pictures.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>

namespace kumi {

// A picture for the viewer: decoded once at its own size, and, when it was decoded ahead of
// time, a copy already scaled to the size it is expected to be shown at.
struct ViewerPicture {
    PictureResult result;
    QImage shown;  // null when none was made
};

// Where the viewer gets its pictures. A slide show asks for the next picture ahead of its tick;
// the decode runs on a worker of its own (never the global pool, which Qt's own image scaling
// uses), takes the path by value and hands back only images, so no widget is touched off the
// user-interface thread. A prefetched result is used only for the same file, unchanged since
// the prefetch began; anything else is decoded on the spot.
class PictureSource {
public:
    PictureSource();
    ~PictureSource();
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    // The picture at `path`: the prefetched one when it matches (waiting for it if it is still
    // being decoded), otherwise decoded now.
    ViewerPicture read(const QString& path);

    // Starts decoding `path` in the background, replacing any earlier prefetch. `shownSize`
    // (pixels) is the size the picture is expected to be shown at; empty when not known.
    void prefetch(const QString& path, QSize shownSize);

    // Forgets the prefetch; a decode still running finishes unseen.
    void drop();

    // Lets go of a picture on the worker: handing back the last reference to a camera photo
    // frees some 96 MB, which takes the user-interface thread several milliseconds.
    void releaseLater(QImage picture);

    QString prefetchedPath() const { return path_; }
    // True once the background decode of the prefetched picture has finished.
    bool prefetchReady() const { return !path_.isEmpty() && pending_.isFinished(); }

private:
    QThreadPool pool_;
    QFuture<ViewerPicture> pending_;
    QString path_;
    qint64 fileSize_ = -1;
    QDateTime fileTime_;
};

}  // namespace kumi
