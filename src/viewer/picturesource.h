#pragma once

#include "platform/pictures.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace kumi {

// A picture for the viewer: decoded once at its own size, and, when it was decoded ahead of
// time, a copy already scaled to the size it is expected to be shown at.
struct ViewerPicture {
    PictureResult result;
    QImage shown;  // null when none was made
};

// Where the viewer gets its pictures. Every decode runs on a worker of its own (never the global
// pool, which Qt's own image scaling uses), takes the path by value and hands back only images,
// so no widget is touched off the user-interface thread. While a picture is decoded the
// user-interface thread goes on with its events: the windows repaint, and the user can click,
// step or close the viewer meanwhile. A slide show asks for the next picture ahead of its tick; a
// prefetched result is used only for the same file, unchanged since the prefetch began; anything
// else is decoded when asked for.
class PictureSource {
public:
    PictureSource();
    ~PictureSource();
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    // The picture at `path`: the prefetched one when it matches, otherwise decoded now; either
    // way waited for with the events running. Empty when the read was overtaken while it waited
    // (a later read, drop(), or the viewer going away): whatever overtook it owns the viewer now,
    // and the caller must leave the viewer alone.
    std::optional<ViewerPicture> read(const QString& path);

    // Starts decoding `path` in the background, replacing any earlier prefetch. `shownSize`
    // (pixels) is the size the picture is expected to be shown at; empty when not known.
    void prefetch(const QString& path, QSize shownSize);

    // Forgets the prefetch and overtakes any read still waiting; a decode still running finishes
    // unseen.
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
    // Counts reads and drops; a waiting read that finds it moved on was overtaken. Shared, so a
    // read still waiting when the source is destroyed can tell.
    std::shared_ptr<quint64> turn_ = std::make_shared<quint64>(0);
};

}  // namespace kumi
