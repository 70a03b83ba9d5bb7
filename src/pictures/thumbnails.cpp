#include "thumbnails.h"

#include "platform/reading.h"
#include "pngdecode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QtEndian>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kumi {

namespace {

// No thumbnail of 1024 x 1024 comes near this; a larger file in the cache is not one.
constexpr qint64 kMaxThumbnailBytes = qint64(16) << 20;

const char* folderName(int side)
{
    for (const ThumbnailFolder& f : kThumbnailFolders)
        if (f.side == side) return f.name;
    return nullptr;
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool insideFolder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

bool statFile(const QString& path, qint64& mtime, qint64& size)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mtime = qint64(st.st_mtim.tv_sec);
    size = qint64(st.st_size);
    return true;
}

// Thumb::MTime as written: whole seconds; a few writers add a fraction, which stat's whole
// seconds do not carry.
bool parseMTime(const QString& text, qint64& seconds)
{
    bool ok = false;
    seconds = text.toLongLong(&ok);
    if (ok) return true;
    const double d = text.toDouble(&ok);
    if (!ok || d < 0 || d > 1e15) return false;
    seconds = qint64(d);
    return true;
}

// The attributes a thumbnail must carry to stand for `source`: its URI and modification time,
// and its length when the thumbnail gives one.
template <typename Text>
bool attributesMatch(Text text, const ThumbnailSource& source)
{
    if (text(QStringLiteral("Thumb::URI")) != QString::fromLatin1(source.uri)) return false;
    qint64 mtime = -1;
    if (!parseMTime(text(QStringLiteral("Thumb::MTime")), mtime) || mtime != source.mtime)
        return false;
    const QString size = text(QStringLiteral("Thumb::Size"));
    if (!size.isEmpty()) {
        bool ok = false;
        if (size.toLongLong(&ok) != source.size || !ok) return false;
    }
    return true;
}

// A thumbnail of `size` has the picture's shape (within a pixel of rounding: one turned the
// wrong way, cropped square or padded does not) and serves a cell of `cell` pixels.
bool shapeServes(QSize size, QSize own, QSize cell)
{
    if (size.isEmpty() || own.isEmpty()) return false;
    const qint64 skew =
        qAbs(qint64(size.height()) * own.width() - qint64(size.width()) * own.height());
    if (skew > std::max(own.width(), own.height())) return false;
    return (size.width() >= cell.width() && size.height() >= cell.height()) || size == own;
}

// A PNG file whose chunks run whole up to its end chunk: one cut short (an interrupted write by
// a program that does not write atomically) is passed over before its pixels are decoded.
bool wholePng(const QByteArray& png)
{
    if (!png.startsWith("\x89PNG\r\n\x1A\n")) return false;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData()) + at;
        const qint64 length =
            (qint64(p[0]) << 24) | (qint64(p[1]) << 16) | (qint64(p[2]) << 8) | qint64(p[3]);
        if (length > png.size() - at - 12) return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
        at += 12 + qsizetype(length);
    }
    return false;
}

// Cache entries refused for what they hold (damaged, seen through, larger than their folder
// allows), by the file as it stands now: such an entry is read once, not again when the
// thumbnail made in its place is about to replace it, nor at the next layout of the photo.
class RefusedEntries {
public:
    // The file at `path` as it stands (its place on the disk, length and times); empty when it
    // cannot be looked at.
    static QByteArray identity(const QString& path)
    {
        struct stat st {};
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &st) != 0) return {};
        const qint64 facts[] = {qint64(st.st_dev),          qint64(st.st_ino),
                                qint64(st.st_size),         qint64(st.st_mtim.tv_sec),
                                qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec),
                                qint64(st.st_ctim.tv_nsec)};
        return name + '\0' + QByteArray(reinterpret_cast<const char*>(facts), sizeof facts);
    }
    bool contains(const QByteArray& identity)
    {
        QMutexLocker lock(&mutex_);
        return !identity.isEmpty() && entries_.contains(identity);
    }
    void add(const QByteArray& identity)
    {
        if (identity.isEmpty()) return;
        QMutexLocker lock(&mutex_);
        if (entries_.size() >= kKept) entries_.removeFirst();
        entries_.append(identity);
    }

private:
    static constexpr qsizetype kKept = 256;
    QMutex mutex_;
    QList<QByteArray> entries_;
};

RefusedEntries& refusedEntries()
{
    static RefusedEntries entries;
    return entries;
}

// The thumbnail at `path` when it is a valid one of `source` from which `cell` can be made.
QImage readOne(const QString& path, int side, const ThumbnailSource& source, QSize cell)
{
    const QByteArray identity = RefusedEntries::identity(path);
    if (refusedEntries().contains(identity)) return {};
    auto refuse = [&identity] {
        refusedEntries().add(identity);
        return QImage();
    };
    // Anything in the cache may be a link to a device or a FIFO: only a regular file is read,
    // and no more of it than a thumbnail can be.
    const FileBytes file = readRegularFile(path, kMaxThumbnailBytes);
    if (!file.ok()) return {};
    const QByteArray& png = file.bytes;
    if (!wholePng(png)) return refuse();
    // Thumbnailers write the attributes ahead of the pixels; checked there, a foreign or stale
    // thumbnail costs no decoding.
    const QHash<QString, QString> texts = detail::pngTexts(png, detail::PngTexts::BeforePixels);
    if (texts.contains(QStringLiteral("Thumb::URI")) &&
        !attributesMatch([&texts](const QString& key) { return texts.value(key); }, source))
        return {};
    // The size from the header chunk, which comes first in a whole file (thumbnails are stored
    // upright).
    const auto* header = reinterpret_cast<const uchar*>(png.constData()) + 16;
    const QSize size(int(qFromBigEndian<quint32>(header) & 0x7FFFFFFF),
                     int(qFromBigEndian<quint32>(header + 4) & 0x7FFFFFFF));
    if (png.mid(12, 4) != "IHDR" || size.isEmpty() || size.width() > side || size.height() > side)
        return refuse();
    if (!shapeServes(size, source.own, cell)) return {};
    const detail::DecodedPng decoded = detail::decodePng(png, side);
    if (decoded.image.size() != size) return refuse();
    if (!attributesMatch([&decoded](const QString& key) { return decoded.texts.value(key); },
                         source))
        return {};
    // Every pixel opaque: a photo's thumbnail has nothing to see through.
    if (decoded.image.format() != QImage::Format_RGB32) return refuse();
    return decoded.image;
}

// ---- PNG writing (libpng reports errors by a long jump back to the setjmp in writePngRows,
// whose frame holds nothing with a destructor)

struct PngSink {
    QIODevice* device;
    bool failed;
};

void writeToDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->device->write(reinterpret_cast<const char*>(data), qint64(length)) !=
        qint64(length)) {
        sink->failed = true;
        png_error(png, "write failed");
    }
}

void flushNothing(png_structp) {}

[[noreturn]] void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool writePngRows(png_structp png, png_infop info, PngSink& sink, const QImage& rgba,
                  png_textp texts, int textCount, bool fast)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &sink, writeToDevice, flushNothing);
    png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_text(png, info, texts, textCount);
    // Each row against its left neighbour and the fastest compression that packs: a tenth
    // larger than the usual settings, in a fifth of the time or less. Uncompressed, while a
    // layout is still running, it costs next to nothing.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, fast ? PNG_FILTER_NONE : PNG_FILTER_SUB);
    png_set_compression_level(png, fast ? 0 : 1);
    png_write_info(png, info);
    for (int y = 0; y < rgba.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.constScanLine(y)));
    png_write_end(png, info);
    return !sink.failed;
}

// An 8-bit RGBA, non-interlaced PNG of `image` with `texts` ahead of the pixels.
bool writePng(QIODevice& device, const QImage& image,
              const QList<std::pair<QByteArray, QByteArray>>& texts, bool fast)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return false;
    std::vector<png_text> entries(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        png_text& t = entries[size_t(i)];
        t = {};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(texts[i].first.constData());
        t.text = const_cast<char*>(texts[i].second.constData());
        t.text_length = size_t(texts[i].second.size());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    PngSink sink{&device, false};
    const bool ok =
        info && writePngRows(png, info, sink, rgba, entries.data(), int(entries.size()), fast);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

// Makes the folders of `path` that are missing, each private to the user.
bool makePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir()) return true;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        if (QFileInfo(at).isDir()) continue;
        if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && !QFileInfo(at).isDir())
            return false;
    }
    return true;
}

// An open folder descriptor, closed when dropped.
class Folder {
public:
    explicit Folder(int fd = -1) : fd_(fd) {}
    ~Folder()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A folder of the cache opened for writing into, when it is a real folder (not a link to one:
// a link could send the thumbnails anywhere, into another user's folder or onto a full disk),
// the user's own and private to them. Checked on the opened descriptor, so the name cannot be
// pointed elsewhere between the check and the writing. `parent` < 0: `name` is a path.
int openPrivateFolder(int parent, const QByteArray& name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd =
        parent < 0 ? ::open(name.constData(), flags) : ::openat(parent, name.constData(), flags);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new file of its own in `folder` for writing, readable and writable by the user only.
int createTemporary(int folder, const QByteArray& prefix, QByteArray& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = prefix + '.' +
               QByteArray::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
        const int fd = ::openat(folder, name.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

QString thumbnailCacheFolder()
{
    // XDG_CACHE_HOME counts only when it is an absolute path, as the base-directory rules say.
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg + QStringLiteral("/thumbnails"));
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) return {};
    return QDir::cleanPath(home + QStringLiteral("/.cache/thumbnails"));
}

bool thumbnailCacheEnabled()
{
    return qEnvironmentVariableIsEmpty("KUMI_NO_THUMBNAILS");
}

QByteArray thumbnailUri(const QString& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = QFile::encodeName(absoluteClean(path));
    QByteArray uri = QByteArrayLiteral("file://");
    uri.reserve(uri.size() + bytes.size() * 3);
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || std::strchr("-_.!~*'()/:@&=+$,", u);
        if (plain && u != 0) {
            uri += char(u);
        } else {
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return uri;
}

QString thumbnailFileName(const QByteArray& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QSize fitWithin(QSize own, int side)
{
    if (own.isEmpty() || side <= 0) return {};
    const int longer = std::max(own.width(), own.height());
    if (longer <= side) return own;
    const double scale = double(side) / longer;
    return {std::max(1, int(own.width() * scale + 0.5)),
            std::max(1, int(own.height() * scale + 0.5))};
}

ThumbnailSource thumbnailSource(const QString& path, QSize own, const QString& cacheFolder)
{
    ThumbnailSource source;
    const QString absolute = absoluteClean(path);
    // Files inside the cache are not thumbnailed: their thumbnails would be cache entries too.
    if (insideFolder(absolute, QDir::cleanPath(cacheFolder)) || own.isEmpty()) return source;
    if (!statFile(absolute, source.mtime, source.size)) {
        source.mtime = source.size = -1;
        return source;
    }
    source.path = absolute;
    source.uri = thumbnailUri(absolute);
    source.own = own;
    return source;
}

QImage readThumbnail(const QString& cache, const ThumbnailSource& source, QSize cell)
{
    if (cache.isEmpty() || !source.valid() || cell.isEmpty()) return {};
    const QString name = thumbnailFileName(source.uri);
    // A folder whose thumbnails are smaller than the cell can serve only a picture that small.
    const int needed = std::min(std::max(cell.width(), cell.height()),
                                std::max(source.own.width(), source.own.height()));
    for (const ThumbnailFolder& folder : kThumbnailFolders) {
        if (folder.side < needed) continue;
        const QString path =
            cache + QLatin1Char('/') + QLatin1String(folder.name) + QLatin1Char('/') + name;
        QImage image = readOne(path, folder.side, source, cell);
        if (!image.isNull()) return image;
    }
    return {};
}

QImage readLargeThumbnail(const QString& cache, const ThumbnailSource& source, int side)
{
    const char* folder = folderName(side);
    if (!folder || cache.isEmpty() || !source.valid()) return {};
    return readOne(cache + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') +
                       thumbnailFileName(source.uri),
                   side, source, QSize(1, 1));
}

int thumbnailSideFor(QSize cell)
{
    const int longer = std::max(cell.width(), cell.height());
    for (const ThumbnailFolder& folder : kThumbnailFolders)
        if (folder.side >= longer) return folder.side;
    return 0;
}

bool writeThumbnail(const QString& cacheFolder, int side, const ThumbnailSource& source,
                    const QImage& picture, bool fast)
{
    const char* folder = folderName(side);
    if (!folder || cacheFolder.isEmpty() || !source.valid() || picture.isNull()) return false;
    const QImage image = picture.width() > side || picture.height() > side
                             ? picture.scaled(fitWithin(picture.size(), side),
                                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             : picture;
    // The file must still be the one the picture was decoded from.
    if (thumbnailSource(source.path, source.own, cacheFolder) != source) return false;
    // Only into the cache's own private folders: thumbnails/ made when missing, and the size
    // folder made inside it.
    if (!makePrivateFolder(cacheFolder)) return false;
    const Folder root(openPrivateFolder(-1, QFile::encodeName(cacheFolder)));
    if (root.fd() < 0) return false;
    if (::mkdirat(root.fd(), folder, 0700) != 0 && errno != EEXIST) return false;
    const Folder sized(openPrivateFolder(root.fd(), QByteArray(folder)));
    if (sized.fd() < 0) return false;
    const QString name = thumbnailFileName(source.uri);
    const QString target =
        cacheFolder + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + name;
    // A valid thumbnail at least as large is kept; a smaller one (that could not serve the cell)
    // is replaced.
    if (!readOne(target, side, source, image.size()).isNull()) return true;

    const QList<std::pair<QByteArray, QByteArray>> texts = {
        {"Thumb::URI", source.uri},
        {"Thumb::MTime", QByteArray::number(source.mtime)},
        {"Thumb::Size", QByteArray::number(source.size)},
        {"Thumb::Image::Width", QByteArray::number(source.own.width())},
        {"Thumb::Image::Height", QByteArray::number(source.own.height())},
        {"Thumb::Mimetype", "image/jpeg"},
        {"Software", "kumishashin"},
    };
    const QByteArray finalName = name.toLatin1();
    QByteArray temporaryName;
    const int fd = createTemporary(sized.fd(), finalName, temporaryName);
    if (fd < 0) return false;
    bool written = false;
    {
        QFile temporary;
        written = temporary.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                  writePng(temporary, image, texts, fast) && temporary.flush();
        if (!temporary.isOpen()) ::close(fd);
    }
    if (!written ||
        ::renameat(sized.fd(), temporaryName.constData(), sized.fd(), finalName.constData()) != 0) {
        ::unlinkat(sized.fd(), temporaryName.constData(), 0);
        return false;
    }
    return true;
}

ThumbnailWriter::ThumbnailWriter(QObject* parent, QThread::Priority priority) : QObject(parent)
{
    pool_.setMaxThreadCount(1);
    pool_.setThreadPriority(priority);
}

ThumbnailWriter::~ThumbnailWriter()
{
    pool_.clear();
    pool_.waitForDone();
}

void ThumbnailWriter::write(std::vector<ThumbnailJob> jobs)
{
    for (ThumbnailJob& job : jobs)
        pool_.start([job = std::move(job)] {
            writeThumbnail(job.cacheFolder, job.side, job.source, job.image);
        });
}

void ThumbnailWriter::writeNow(ThumbnailJob job)
{
    pool_.start([job = std::move(job)] {
        writeThumbnail(job.cacheFolder, job.side, job.source, job.image, true);
    });
}

void ThumbnailWriter::waitForDone()
{
    pool_.waitForDone();
}

}  // namespace kumi
