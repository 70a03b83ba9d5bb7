#pragma once

#include "pictures/pictures.h"
#include "pictures/thumbnails.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kumi {

// What the viewer asks of a picture file: the file, and the pixels to decode it to.
struct PictureRequest {
    QString path;
    // The size the picture is drawn at; empty for its own size. A picture is never decoded
    // larger than its own size, whatever is asked.
    QSize size;
    bool operator==(const PictureRequest&) const = default;
};

// A file as it stood when a decode of it began; the decode stands for the file while these are
// unchanged.
struct FileStamp {
    qint64 bytes = -1;
    QDateTime modified;
    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};

// A picture decoded for the viewer. The image holds the pixels asked for, which may be fewer
// than the picture's own (result.picture.pixels): a camera photo shown on the screen is decoded
// with the decoder's own scaling to the size it is drawn at, never at full size.
struct ViewerPicture {
    PictureResult result;
    PictureRequest request;
    FileStamp stamp;
    // A stand-in shown at once while the picture itself decodes: a thumbnail from the desktop's
    // cache or the preview a camera stored in the photo. Its image is not the picture: it is
    // never saved, cropped or copied, and the picture replaces it as soon as it is decoded.
    bool preview = false;
    // True when the picture has more pixels than the image holds.
    bool isReduced() const;
};

// Told of a stand-in for the picture being read, while it is still being decoded.
using PreviewShown = std::function<void(const ViewerPicture&)>;

// Where the viewer gets its pictures. Every decode runs on a worker of its own (never the global
// pool, which Qt's own image scaling uses), takes the path by value and hands back only images,
// so no widget is touched off the user-interface thread. While a picture is decoded the
// user-interface thread goes on with its events: the windows repaint, and the user can click,
// step or close the viewer meanwhile.
//
// After a picture is shown the viewer asks for its neighbours in the background. A read finds
// such a decode when it asks for the same file at the same size, unchanged since the decode
// began, and waits only for whatever is left of it; anything else is decoded when asked for.
// Besides the neighbours asked for last, the source holds at most two spare decodes that may be
// wanted again soon (the pictures the viewer let go of); every new list of neighbours lets go of
// all the rest, so memory stays flat however fast the user steps.
//
// A read that has to wait can be told of stand-ins first, found and decoded on a worker of its
// own, so a full decode never holds them up: the valid x-large thumbnail of the desktop's cache,
// which comes in a few milliseconds, then the sharper xx-large one while the picture is still
// decoding; the JPEG's embedded camera preview where the cache holds neither. A decode of a
// camera photo to 512 pixels or more is written to the cache as its x-large thumbnail, and to
// 1024 or more as its xx-large one too, in the background.
class PictureSource {
public:
    PictureSource();
    ~PictureSource();
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    // The picture asked for: the neighbour or spare decode that matches, otherwise decoded now;
    // either way waited for with the events running. Empty when the read was overtaken while it
    // waited (a later read, drop(), or the viewer going away): whatever overtook it owns the
    // viewer now, and the caller must leave the viewer alone.
    // `preview`, when given, is told of each stand-in that comes before the picture, each
    // sharper than the one before; never once the read was overtaken.
    std::optional<ViewerPicture> read(const PictureRequest& request,
                                      const PreviewShown& preview = {});

    // Decodes the neighbours of the shown picture in the background, `wanted` in order of need
    // (the first goes ahead of the second). Neighbour and spare decodes not among them are let go.
    void prefetch(const QList<PictureRequest>& wanted);

    // Takes back the picture the viewer let go of, as a spare that the next list of neighbours
    // may take up.
    void keep(ViewerPicture picture);

    // A decode for the viewer's own use (more pixels for a picture on show), ahead of the
    // neighbours.
    QFuture<ViewerPicture> decode(const PictureRequest& request);
    // The picture a stand-in stands for: the decode a read is waiting for, or a new one.
    QFuture<ViewerPicture> decodeFor(const ViewerPicture& preview);

    // Forgets every neighbour and spare and overtakes any read still waiting; decodes still
    // running finish unseen.
    void drop();

    // Lets go of a picture on the worker: handing back the last reference to a camera photo
    // frees some 96 MB, which takes the user-interface thread several milliseconds.
    void releaseLater(QImage picture);

    // The neighbours being decoded or decoded, in order of need.
    QList<PictureRequest> prefetched() const;
    // True once the neighbour decode of `path` has finished.
    bool isReady(const QString& path) const;
    // Finished decodes the source holds (neighbours and spares), each one picture in memory.
    int heldPictures() const;

    // Waits for `future` with the events running; false when the program is ending first.
    // `preview`, when given, is told of each result `quick` brings before `future` finishes.
    static bool waitFor(const QFuture<ViewerPicture>& future,
                        const QFuture<ViewerPicture>& quick = {}, const PreviewShown& preview = {});

private:
    struct Slot {
        PictureRequest request;
        FileStamp stamp;
        QFuture<ViewerPicture> future;
    };
    // Counts reads and drops; a waiting read that finds the turn moved on was overtaken. Shared,
    // so a read still waiting when the source is destroyed can tell.
    struct Turns {
        quint64 turn = 0;
        bool gone = false;
    };
    // A read waiting for its decode, which a later read or list of neighbours may take up.
    struct Waiting {
        quint64 id = 0;
        Slot slot;
    };

    QFuture<ViewerPicture> start(const PictureRequest& request, const FileStamp& stamp,
                                 int priority);
    // Takes the decode matching `request` out of the neighbours and spares.
    QFuture<ViewerPicture> take(const PictureRequest& request, const FileStamp& stamp);
    // True when a neighbour or spare decode is the one asked for.
    bool holds(const PictureRequest& request, const FileStamp& stamp) const;
    void addSpare(Slot slot);
    // Lets go of a decode; one that a read still waits for is left to finish.
    void release(Slot slot);

    QString thumbnailCache_;  // empty: the desktop's thumbnail cache is not used
    ThumbnailWriter thumbnails_{nullptr, QThread::IdlePriority};
    QThreadPool quickPool_;  // stand-ins, never queued behind a decode
    QThreadPool pool_;
    std::vector<Slot> neighbours_;
    std::vector<Slot> spares_;  // newest first
    std::vector<Waiting> waiting_;
    quint64 lastWaitId_ = 0;
    std::shared_ptr<Turns> turns_ = std::make_shared<Turns>();
};

}  // namespace kumi
