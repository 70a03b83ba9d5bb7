#pragma once

// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails):
// PNG files named by the MD5 of the picture's file URI, in one folder per largest side (normal
// 128, large 256, x-large 512, xx-large 1024), each carrying the URI, modification time and size
// of the file it was made from. File managers and image viewers fill it; a layout reads a valid
// thumbnail instead of decoding a camera photo and writes the ones it could make from what it
// decoded anyway. A thumbnail is only ever trusted when it names the file, its modification time
// and (when it says) its size as they are now; anything else in the cache is passed over.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <vector>

namespace kumi {

// The cache folder; empty when there is neither XDG_CACHE_HOME nor HOME.
QString thumbnailCacheFolder();
// On unless KUMI_NO_THUMBNAILS is set to anything: the benchmark measures the layout without it.
bool thumbnailCacheEnabled();

// The absolute canonical file URI of a local path: "file://" and the path's bytes, with every
// byte but letters, digits, "-_.!~*'()" and "/:@&=+$," written as %XX (upper-case hex), as the
// desktop's own libraries write it; a Japanese name or a space is escaped byte by byte.
QByteArray thumbnailUri(const QString& path);
// The cache's file name of a URI: the MD5 of the URI in lower-case hex, then ".png".
QString thumbnailFileName(const QByteArray& uri);

// The largest side of the thumbnails in each size folder, smallest first.
struct ThumbnailFolder {
    const char* name;
    int side;
};
inline constexpr ThumbnailFolder kThumbnailFolders[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// `own` made to fit within `side` x `side`, the ratio kept, never enlarged.
QSize fitWithin(QSize own, int side);

// The facts of a picture file a thumbnail is checked against, taken when the file is read.
struct ThumbnailSource {
    QString path;
    QByteArray uri;
    qint64 mtime = -1;  // seconds since 1970, as stat gives it
    qint64 size = -1;   // bytes
    QSize own;          // the picture's upright size in pixels
    bool valid() const { return mtime >= 0 && size >= 0 && !uri.isEmpty(); }
    bool operator==(const ThumbnailSource&) const = default;
};
// An invalid source when the file cannot be read or lies inside the cache folder itself.
ThumbnailSource thumbnailSource(const QString& path, QSize own, const QString& cacheFolder);

// A valid thumbnail of `source` from which a picture of `cell` pixels can be made without
// enlarging (at least `cell` in both directions, or the picture at its own size), upright and in
// Format_RGB32; a null image when the cache holds none. The smallest suitable one is chosen.
QImage readThumbnail(const QString& cacheFolder, const ThumbnailSource& source, QSize cell);

// The valid thumbnail of `source` in the folder of `side` (x-large 512, xx-large 1024), whatever
// its size within the folder's; null when there is none. For showing something at once while the
// picture itself decodes.
QImage readLargeThumbnail(const QString& cacheFolder, const ThumbnailSource& source, int side);

// The size folder a thumbnail made for a cell of `cell` pixels goes into: the smallest whose
// thumbnails can still serve that cell; 0 when the cell is larger than any.
int thumbnailSideFor(QSize cell);

// Writes `image` (upright, at most `side` on its longer side) as the thumbnail of `source` into
// the `side` folder of `cacheFolder`: an 8-bit RGBA non-interlaced PNG with the attributes ahead
// of the pixels, through a temporary file in that folder renamed over the target; folders it
// makes are private to the user (0700) and so is the file (0600). Keeps a valid thumbnail of
// the file at least as large that is already there. `fast`: uncompressed, for writing while a
// layout runs. False on any failure, silently. A larger image is made to fit first.
bool writeThumbnail(const QString& cacheFolder, int side, const ThumbnailSource& source,
                    const QImage& image, bool fast = false);

// A thumbnail to be written: what writeThumbnail takes.
struct ThumbnailJob {
    QString cacheFolder;
    int side = 0;
    ThumbnailSource source;
    QImage image;
};

// Writes thumbnails one after another on a thread of its own, in the background of the window
// that owns it. Dropping the writer drops what has not begun and waits for the one being written.
class ThumbnailWriter : public QObject {
    Q_OBJECT
public:
    // `priority`: of the writing thread; the viewer's writes wait for idle processors.
    explicit ThumbnailWriter(QObject* parent = nullptr,
                             QThread::Priority priority = QThread::InheritPriority);
    ~ThumbnailWriter() override;

    // After a layout: compressed, one after another.
    void write(std::vector<ThumbnailJob> jobs);
    // While a layout runs, when holding more thumbnails until its end would cost too much
    // memory: uncompressed, which costs next to nothing.
    void writeNow(ThumbnailJob job);
    // Waits until every thumbnail handed over has been written or given up.
    void waitForDone();

private:
    QThreadPool pool_;
};

}  // namespace kumi
