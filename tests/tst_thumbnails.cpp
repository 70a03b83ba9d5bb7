// The desktop's thumbnail cache as the layout reads and writes it. Every test runs with its own
// temporary XDG_CACHE_HOME (the fixture's), never the user's cache.

#include "fixtures/formatfixtures.h"
#include "pictures/thumbnails.h"
#include "sheet/form2.h"
#include "sheet/layout.h"
#include "support/sheetfixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kumi;
using namespace kumi::test;

namespace {

const QColor kPhotoColor(30, 60, 200);  // what the photos show
const QColor kThumbColor(220, 30, 30);  // what hand-made thumbnails show
const QSize kPhoto(1200, 900);          // as stored
// The default cell (4800 x 3600 twips at 15 twips a pixel) of a 4:3 picture: 320 x 240 pixels,
// served by the x-large (512) folder.
const QSize kCell(320, 240);

// A JPEG photo: a colour with a little structure (so resampling shows), optionally with an EXIF
// orientation segment right after the start marker.
QByteArray photoBytes(QSize size, const QColor& color, int orientation = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setPen(QPen(color.lighter(150), 7));
    for (int x = 0; x < size.width(); x += 37)
        p.drawLine(x, 0, x + size.height() / 3, size.height());
    p.fillRect(0, 0, size.width() / 5, size.height() / 7, color.darker(160));
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    if (orientation == 0) return jpeg;
    const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                  0,   'I',  'I',  42,  0,
                                  8,   0,    0,    0,   1,
                                  0,   0x12, 0x01, 3,   0,
                                  1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                  0,   0,    0,    0,   0,
                                  0,   0};
    QByteArray segment("\xFF\xE1", 2);
    segment += char(0);
    segment += char(sizeof exif + 2);
    segment += QByteArray(reinterpret_cast<const char*>(exif), sizeof exif);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

qint64 mtimeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) : -1;
}

bool setMTime(const QString& path, qint64 seconds)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds),
                            QFileDevice::FileModificationTime);
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString thumbnailsFolder()
{
    return qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails");
}

QString thumbnailPath(const QString& folder, const QString& photo)
{
    return thumbnailsFolder() + QLatin1Char('/') + folder + QLatin1Char('/') +
           thumbnailFileName(thumbnailUri(photo));
}

// The attributes a thumbnail of `photo` carries, as it is now.
QMap<QString, QString> attributesOf(const QString& photo)
{
    return {{QStringLiteral("Thumb::URI"), QString::fromLatin1(thumbnailUri(photo))},
            {QStringLiteral("Thumb::MTime"), QString::number(mtimeOf(photo))},
            {QStringLiteral("Thumb::Size"), QString::number(QFileInfo(photo).size())}};
}

// Makes the folders of `path` that are missing private to the user, as the desktop's
// thumbnailers make the cache's folders.
bool makePrivateFolders(const QString& path)
{
    QString at;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        if (!QFileInfo(at).isDir() && ::mkdir(QFile::encodeName(at).constData(), 0700) != 0)
            return false;
    }
    return true;
}

bool writeThumbnailFile(const QString& path, QSize size, const QColor& color,
                        const QMap<QString, QString>& texts)
{
    makePrivateFolders(QFileInfo(path).path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    for (auto it = texts.begin(); it != texts.end(); ++it) image.setText(it.key(), it.value());
    return image.save(path, "PNG");
}

QImage cellPicture(Context& ctx, int n)
{
    ImageBox* cell = ctx.forms().form2()->Imagex(n);
    return cell ? cell->picture() : QImage();
}

// The colour in the middle of a cell.
QColor middleOf(const QImage& image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
           qAbs(a.blue() - b.blue()) < 40;
}

void layOut(Context& ctx, const QString& folder)
{
    selectFiles(ctx, folder);
    QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
}

// photo.jpg in `pics`: the photo the tests lay out.
QString writePhoto(PictureFolder& pics)
{
    const QString photo = pics.dir.filePath(QStringLiteral("photo.jpg"));
    return writeBytes(photo, photoBytes(kPhoto, kPhotoColor)) ? photo : QString();
}

// The files in a folder, temporary ones included.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

}  // namespace

class TstThumbnails : public QObject {
    Q_OBJECT
private slots:
    // The URI is the one the desktop's own libraries make, byte for byte: its MD5 names the file.
    // (Expected values made independently, by Python's urllib quote with the same safe set.)
    void fileUri_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QString>("name");
        QTest::addRow("the standard's own example")
            << "/home/jens/photos/me.png" << QByteArray("file:///home/jens/photos/me.png")
            << "c6ee772d9e49320e97ec29a7eb5b1697.png";
        QTest::addRow("Japanese names with spaces")
            << "/tmp/写真 フォルダ/夏 休み.jpg"
            << QByteArray(
                   "file:///tmp/%E5%86%99%E7%9C%9F%20%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80/"
                   "%E5%A4%8F%20%E4%BC%91%E3%81%BF.jpg")
            << "b1e0bba7583d375e41a9b26d54751639.png";
        QTest::addRow("characters that must be escaped")
            << "/a/100%;#?[x].jpg" << QByteArray("file:///a/100%25%3B%23%3F%5Bx%5D.jpg")
            << "d8d325047865f23796ee20483c512128.png";
        QTest::addRow("more that must be escaped")
            << "/a/\"<>\\^`{|}.jpg" << QByteArray("file:///a/%22%3C%3E%5C%5E%60%7B%7C%7D.jpg")
            << "af88b82767d28b5be295a7b3db37d61f.png";
        QTest::addRow("characters left as they are")
            << "/a/b-c_d.e!~*'()@&=+$,:.jpg" << QByteArray("file:///a/b-c_d.e!~*'()@&=+$,:.jpg")
            << "a93b5e29ac4139baf97577fb6409b5d8.png";
        QTest::addRow("dots in the path resolved")
            << "/home/jens/./x/../photos/me.png" << QByteArray("file:///home/jens/photos/me.png")
            << "c6ee772d9e49320e97ec29a7eb5b1697.png";
    }
    void fileUri()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, uri);
        QFETCH(QString, name);
        QCOMPARE(thumbnailUri(path), uri);
        QCOMPARE(thumbnailFileName(uri), name);
    }

    // A thumbnail in the cache serves the layout only when it is a valid one of the file as it
    // is now and can make the cell without enlarging; anything else is passed over, the photo is
    // decoded as before, nothing is said, and the layout's own thumbnail takes its place.
    void readsOnlyValidThumbnails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("used");
        QTest::addRow("valid") << "valid"
                               << "x-large" << QSize(512, 384) << true;
        QTest::addRow("valid without Thumb::Size") << "no size"
                                                   << "x-large" << QSize(512, 384) << true;
        QTest::addRow("valid, extra-extra large") << "valid"
                                                  << "xx-large" << QSize(1024, 768) << true;
        QTest::addRow("valid, just the cell's size") << "valid"
                                                     << "x-large" << kCell << true;
        QTest::addRow("stale: made a second before the file changed")
            << "stale"
            << "x-large" << QSize(512, 384) << false;
        QTest::addRow("wrong URI") << "wrong uri"
                                   << "x-large" << QSize(512, 384) << false;
        QTest::addRow("wrong file size") << "wrong size"
                                         << "x-large" << QSize(512, 384) << false;
        QTest::addRow("truncated PNG") << "truncated"
                                       << "x-large" << QSize(512, 384) << false;
        QTest::addRow("foreign: a PNG without attributes") << "no attributes"
                                                           << "x-large" << QSize(512, 384) << false;
        QTest::addRow("foreign: not a PNG") << "jpeg"
                                            << "x-large" << QSize(512, 384) << false;
        QTest::addRow("turned the wrong way") << "valid"
                                              << "x-large" << QSize(384, 512) << false;
        QTest::addRow("smaller than the cell") << "valid"
                                               << "x-large" << QSize(256, 192) << false;
        QTest::addRow("large folder, smaller than the cell") << "valid"
                                                             << "large" << QSize(256, 192) << false;
        QTest::addRow("larger than its folder allows") << "valid"
                                                       << "x-large" << QSize(600, 450) << false;
        QTest::addRow("see-through pixels") << "transparent"
                                            << "x-large" << QSize(512, 384) << false;
    }
    void readsOnlyValidThumbnails()
    {
        QFETCH(QString, kind);
        QFETCH(QString, folder);
        QFETCH(QSize, size);
        QFETCH(bool, used);
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        const QString photo = pics.dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeBytes(photo, photoBytes(kPhoto, kPhotoColor)));
        QVERIFY(setMTime(photo, mtimeOf(photo) - 100));

        QMap<QString, QString> texts = attributesOf(photo);
        if (kind == QLatin1String("no size")) texts.remove(QStringLiteral("Thumb::Size"));
        if (kind == QLatin1String("stale"))
            texts[QStringLiteral("Thumb::MTime")] = QString::number(mtimeOf(photo) - 1);
        if (kind == QLatin1String("wrong uri"))
            texts[QStringLiteral("Thumb::URI")] =
                QString::fromLatin1(thumbnailUri(pics.dir.filePath(QStringLiteral("other.jpg"))));
        if (kind == QLatin1String("wrong size"))
            texts[QStringLiteral("Thumb::Size")] = QString::number(QFileInfo(photo).size() + 1);
        if (kind == QLatin1String("no attributes")) texts.clear();
        const QString thumb = thumbnailPath(folder, photo);
        QVERIFY(writeThumbnailFile(
            thumb, size,
            kind == QLatin1String("transparent") ? QColor(220, 30, 30, 128) : kThumbColor, texts));
        if (kind == QLatin1String("truncated")) {
            QFile file(thumb);
            QVERIFY(file.resize(file.size() / 2));
        }
        if (kind == QLatin1String("jpeg"))
            QVERIFY(writeBytes(thumb, photoBytes(size, kThumbColor)));

        layOut(ctx, pics.path());
        QCOMPARE(int(ctx.state.maxid), 1);
        QCOMPARE(cellPicture(ctx, 1).size(), kCell);
        const QColor shown = middleOf(cellPicture(ctx, 1));
        QVERIFY2(near(shown, used ? kThumbColor : kPhotoColor), qPrintable(shown.name()));
        QVERIFY(app.ui.messages.isEmpty());

        // What was passed over in the folder the cell needs is replaced by the layout's own; a
        // thumbnail that served is left as it is and nothing is added.
        waitForThumbnails(ctx);
        const QString xlarge = thumbnailPath(QStringLiteral("x-large"), photo);
        const QImage after(xlarge);
        if (used && folder == QLatin1String("x-large")) {
            QVERIFY(near(middleOf(after), kThumbColor));
        } else if (used) {
            QVERIFY(!QFile::exists(xlarge));
        } else {
            QCOMPARE(after.size(), QSize(512, 384));
            QVERIFY(near(middleOf(after), kPhotoColor));
            QCOMPARE(after.text(QStringLiteral("Thumb::MTime")), QString::number(mtimeOf(photo)));
        }
    }

    // After a layout the thumbnail of each photo is in the cache: named by the MD5 of the escaped
    // URI (a Japanese folder and file name with spaces here), carrying the file's URI,
    // modification time and length, an 8-bit RGBA non-interlaced PNG no larger than its folder,
    // private to the user like the folders made for it, and no temporary file left behind.
    void writesTheThumbnail()
    {
        AppFixture app;
        const QString cacheHome = app.cacheHome.filePath(QStringLiteral("made by the layout"));
        qputenv("XDG_CACHE_HOME", cacheHome.toLocal8Bit());
        Context& ctx = app.start();
        PictureFolder pics;
        QVERIFY(QDir(pics.path()).mkdir(QStringLiteral("写真 フォルダ")));
        const QString folder = pics.dir.filePath(QStringLiteral("写真 フォルダ"));
        const QString photo = folder + QStringLiteral("/夏 休み.jpg");
        QVERIFY(writeBytes(photo, photoBytes(kPhoto, kPhotoColor)));
        QVERIFY(setMTime(photo, 1700000000));

        layOut(ctx, folder);
        QCOMPARE(int(ctx.state.maxid), 1);
        waitForThumbnails(ctx);

        const QByteArray uri = "file://" + QFile::encodeName(pics.path()) +
                               "/%E5%86%99%E7%9C%9F%20%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80/"
                               "%E5%A4%8F%20%E4%BC%91%E3%81%BF.jpg";
        const QString name =
            QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
            QStringLiteral(".png");
        const QString xlarge = cacheHome + QStringLiteral("/thumbnails/x-large");
        QCOMPARE(filesIn(xlarge), QStringList{name});
        const QString thumb = xlarge + QLatin1Char('/') + name;
        const QImage image(thumb);
        QCOMPARE(image.size(), QSize(512, 384));
        QCOMPARE(image.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
        QCOMPARE(image.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
        QCOMPARE(image.text(QStringLiteral("Thumb::Size")),
                 QString::number(QFileInfo(photo).size()));
        QVERIFY(near(middleOf(image), kPhotoColor));

        QFile png(thumb);
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray header = png.read(29);
        QVERIFY(header.startsWith("\x89PNG\r\n\x1A\n"));
        QCOMPARE(int(header[24]), 8);  // bit depth
        QCOMPARE(int(header[25]), 6);  // colour type: RGBA
        QCOMPARE(int(header[28]), 0);  // not interlaced

        QCOMPARE(modeOf(thumb), 0600);
        QCOMPARE(modeOf(xlarge), 0700);
        QCOMPARE(modeOf(cacheHome + QStringLiteral("/thumbnails")), 0700);
        QCOMPARE(modeOf(cacheHome), 0700);
        const QStringList folders = QDir(cacheHome + QStringLiteral("/thumbnails"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders, QStringList{QStringLiteral("x-large")});
    }

    // Laid out again, the photos come from the thumbnails the first layout wrote, and every cell
    // shows exactly what it showed the first time, turned upright as its EXIF orientation says;
    // the thumbnails themselves are stored upright.
    void secondLayoutShowsTheSame_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QSize>("thumbnail");
        QTest::addRow("no orientation") << 0 << "x-large" << QSize(512, 384);
        QTest::addRow("turned half round (3)") << 3 << "x-large" << QSize(512, 384);
        QTest::addRow("portrait, turned clockwise (6)") << 6 << "large" << QSize(192, 256);
        QTest::addRow("portrait, turned anticlockwise (8)") << 8 << "large" << QSize(192, 256);
    }
    void secondLayoutShowsTheSame()
    {
        QFETCH(int, orientation);
        QFETCH(QString, folder);
        QFETCH(QSize, thumbnail);
        AppFixture app;
        PictureFolder pics;
        const QString photo = pics.dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeBytes(photo, photoBytes(kPhoto, kPhotoColor, orientation)));

        Context& first = app.start();
        layOut(first, pics.path());
        const QImage before = cellPicture(first, 1);
        QVERIFY(!before.isNull());
        waitForThumbnails(first);
        const QImage stored(thumbnailPath(folder, photo));
        QCOMPARE(stored.size(), thumbnail);

        Context& second = app.start();  // the program started again
        layOut(second, pics.path());
        const QImage after = cellPicture(second, 1);
        QCOMPARE(after.size(), before.size());
        QVERIFY(after == before);
        QVERIFY(app.ui.messages.isEmpty());
    }

    // A run of many photos cannot hold all its thumbnails until it ends: the oldest are written
    // while it runs (uncompressed), the rest after it; every photo gets its thumbnail either way,
    // and the next layout shows exactly the same cells from them.
    void manyPhotosAllGetThumbnails()
    {
        AppFixture app;
        PictureFolder pics;
        const int count = 48;
        for (int i = 0; i < count; ++i)
            QVERIFY(writeBytes(
                pics.dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                photoBytes(QSize(1024, 768), QColor::fromHsv(i * 7, 180, 200))));
        Context& first = app.start();
        layOut(first, pics.path());
        QCOMPARE(int(first.state.maxid), count);
        QList<QImage> before;
        for (int n = 1; n <= count; ++n) before << cellPicture(first, n);
        waitForThumbnails(first);
        const QString xlarge = thumbnailsFolder() + QStringLiteral("/x-large");
        const QStringList written = filesIn(xlarge);
        QCOMPARE(written.size(), count);
        qint64 largest = 0;
        for (const QString& name : written)
            largest = std::max(largest, QFileInfo(xlarge + QLatin1Char('/') + name).size());
        QVERIFY2(largest > 512 * 384 * 4, "no thumbnail was written while the layout ran");

        Context& second = app.start();
        layOut(second, pics.path());
        for (int n = 1; n <= count; ++n)
            QVERIFY2(cellPicture(second, n) == before[n - 1], qPrintable(QString::number(n)));
    }

    // A photo replaced by another of the same name between two layouts: the new one is shown,
    // whether the replacement differs in length (though changed within the same second) or in
    // modification time (though of the same length).
    void replacedPhotoShowsTheNewOne_data()
    {
        QTest::addColumn<bool>("sameLength");
        QTest::addColumn<int>("secondsLater");
        QTest::addRow("another length, the same second") << false << 0;
        QTest::addRow("the same length, a second later") << true << 1;
    }
    void replacedPhotoShowsTheNewOne()
    {
        QFETCH(bool, sameLength);
        QFETCH(int, secondsLater);
        AppFixture app;
        PictureFolder pics;
        const QString photo = pics.dir.filePath(QStringLiteral("photo.jpg"));
        QByteArray old = photoBytes(kPhoto, kPhotoColor);
        QByteArray replacement = photoBytes(QSize(1200, 800), kThumbColor);
        QVERIFY(old.size() != replacement.size());
        if (sameLength) {  // bytes after the end marker are no part of the picture
            const qsizetype length = std::max(old.size(), replacement.size());
            old.append(length - old.size(), '\0');
            replacement.append(length - replacement.size(), '\0');
        }
        QVERIFY(writeBytes(photo, old));
        const qint64 mtime = mtimeOf(photo) - 100;
        QVERIFY(setMTime(photo, mtime));

        Context& first = app.start();
        layOut(first, pics.path());
        waitForThumbnails(first);
        QVERIFY(QFile::exists(thumbnailPath(QStringLiteral("x-large"), photo)));

        QVERIFY(writeBytes(photo, replacement));
        QVERIFY(setMTime(photo, mtime + secondsLater));
        Context& second = app.start();
        layOut(second, pics.path());
        const QImage shown = cellPicture(second, 1);
        QCOMPARE(shown.size(), QSize(360, 240));
        QVERIFY2(near(middleOf(shown), kThumbColor), qPrintable(middleOf(shown).name()));
    }

    // A cache that cannot be written, or is not there at all: the photo is laid out as always,
    // nothing fails and nothing is said.
    void unusableCache_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::addRow("cache folder missing: made") << "missing" << true;
        QTest::addRow("cache folder is a file") << "cache file" << false;
        QTest::addRow("thumbnails folder is a file") << "thumbnails file" << false;
        QTest::addRow("size folder is a file") << "size file" << false;
        QTest::addRow("read-only thumbnails folder") << "read-only" << false;
        QTest::addRow("no cache folder and no home") << "no home" << false;
        QTest::addRow("switched off") << "off" << false;
        // Only into real folders of the user's own, private to them: a link could send the
        // thumbnails anywhere.
        QTest::addRow("thumbnails folder is a link to a folder") << "linked thumbnails" << false;
        QTest::addRow("size folder is a link to a folder") << "linked size" << false;
        QTest::addRow("thumbnails folder open to others") << "open thumbnails" << false;
        QTest::addRow("size folder open to others") << "open size" << false;
        QTest::addRow("thumbnails folder of another user") << "foreign thumbnails" << false;
    }
    void unusableCache()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        if (kind == QLatin1String("read-only") && ::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        if (kind == QLatin1String("foreign thumbnails") && ::geteuid() != 0)
            QSKIP("only the superuser gives a folder to another user");
        AppFixture app;
        const QString cacheHome = app.cacheHome.filePath(QStringLiteral("cache"));
        const QString thumbnails = cacheHome + QStringLiteral("/thumbnails");
        qputenv("XDG_CACHE_HOME", cacheHome.toLocal8Bit());
        const QByteArray home = qgetenv("HOME");
        const bool hadHome = qEnvironmentVariableIsSet("HOME");
        const auto restore = qScopeGuard([&] {
            if (hadHome) qputenv("HOME", home);
            qunsetenv("KUMI_NO_THUMBNAILS");
            qputenv("XDG_CACHE_HOME", cacheHome.toLocal8Bit());
        });
        if (kind == QLatin1String("cache file")) QVERIFY(writeBytes(cacheHome, "x"));
        if (kind == QLatin1String("thumbnails file") || kind == QLatin1String("size file") ||
            kind == QLatin1String("read-only"))
            QVERIFY(makePrivateFolders(thumbnails));
        if (kind == QLatin1String("thumbnails file"))
            QVERIFY(QDir(thumbnails).removeRecursively() && writeBytes(thumbnails, "x"));
        if (kind == QLatin1String("size file"))
            QVERIFY(writeBytes(thumbnails + QStringLiteral("/x-large"), "x"));
        if (kind == QLatin1String("read-only"))
            QVERIFY(::chmod(QFile::encodeName(thumbnails), 0500) == 0);
        // Where a link points: a private folder of the user's own, which stays empty.
        const QString elsewhere = app.cacheHome.filePath(QStringLiteral("elsewhere"));
        if (kind.startsWith(QLatin1String("linked"))) QVERIFY(makePrivateFolders(elsewhere));
        if (kind == QLatin1String("linked thumbnails")) {
            QVERIFY(makePrivateFolders(cacheHome));
            QVERIFY(QFile::link(elsewhere, thumbnails));
        }
        if (kind == QLatin1String("linked size")) {
            QVERIFY(makePrivateFolders(thumbnails));
            QVERIFY(QFile::link(elsewhere, thumbnails + QStringLiteral("/x-large")));
        }
        if (kind == QLatin1String("open thumbnails") || kind == QLatin1String("foreign thumbnails"))
            QVERIFY(makePrivateFolders(thumbnails));
        if (kind == QLatin1String("open thumbnails"))
            QVERIFY(::chmod(QFile::encodeName(thumbnails), 0755) == 0);
        if (kind == QLatin1String("open size")) {
            QVERIFY(makePrivateFolders(thumbnails + QStringLiteral("/x-large")));
            QVERIFY(::chmod(QFile::encodeName(thumbnails + QStringLiteral("/x-large")), 0777) == 0);
        }
        if (kind == QLatin1String("foreign thumbnails"))
            QVERIFY(::chown(QFile::encodeName(thumbnails).constData(), 65534, 65534) == 0);
        if (kind == QLatin1String("no home")) {
            qunsetenv("XDG_CACHE_HOME");
            qunsetenv("HOME");
        }
        if (kind == QLatin1String("off")) qputenv("KUMI_NO_THUMBNAILS", "1");
        Context& ctx = app.start();
        PictureFolder pics;
        const QString photo = pics.dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeBytes(photo, photoBytes(kPhoto, kPhotoColor)));

        layOut(ctx, pics.path());
        waitForThumbnails(ctx);
        QCOMPARE(int(ctx.state.maxid), 1);
        QVERIFY(near(middleOf(cellPicture(ctx, 1)), kPhotoColor));
        QVERIFY(app.ui.messages.isEmpty());
        QCOMPARE(QFile::exists(thumbnails + QStringLiteral("/x-large/") +
                               thumbnailFileName(thumbnailUri(photo))),
                 written);
        if (kind == QLatin1String("read-only")) QVERIFY(filesIn(thumbnails).isEmpty());
        if (kind == QLatin1String("missing")) QCOMPARE(modeOf(cacheHome), 0700);
        if (kind.startsWith(QLatin1String("linked"))) {
            QDirIterator written(elsewhere,
                                 QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                                 QDirIterator::Subdirectories);
            QVERIFY2(!written.hasNext(),
                     qPrintable(written.hasNext() ? written.next() : QString()));
        }
    }

    // A folder of the cache that is a link is still read from: a valid thumbnail there serves.
    void linkedFoldersAreRead_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::addRow("thumbnails folder") << "thumbnails";
        QTest::addRow("size folder") << "x-large";
    }
    void linkedFoldersAreRead()
    {
        QFETCH(QString, linked);
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        const QString photo = writePhoto(pics);
        QVERIFY(setMTime(photo, mtimeOf(photo) - 100));
        const QString real = thumbnailPath(QStringLiteral("x-large"), photo);
        QVERIFY(writeThumbnailFile(real, QSize(512, 384), kThumbColor, attributesOf(photo)));
        const QString folder = linked == QLatin1String("thumbnails")
                                   ? thumbnailsFolder()
                                   : thumbnailsFolder() + QStringLiteral("/x-large");
        const QString target = app.cacheHome.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().rename(folder, target));
        QVERIFY(QFile::link(target, folder));
        layOut(ctx, pics.path());
        QVERIFY(near(middleOf(cellPicture(ctx, 1)), kThumbColor));
    }

    // A thumbnail that is a link to a device, a FIFO or a folder is passed over at once: the
    // photo is decoded and shown, and nothing is said.
    void specialThumbnails_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("link to /dev/zero") << "zero";
        QTest::addRow("link to a FIFO") << "fifo";
        QTest::addRow("FIFO") << "own fifo";
        QTest::addRow("folder") << "folder";
    }
    void specialThumbnails()
    {
        QFETCH(QString, kind);
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        const QString photo = writePhoto(pics);
        const QString thumb = thumbnailPath(QStringLiteral("x-large"), photo);
        QVERIFY(makePrivateFolders(QFileInfo(thumb).path()));
        const QByteArray name = QFile::encodeName(thumb);
        const QByteArray fifo = QFile::encodeName(app.cacheHome.filePath(QStringLiteral("fifo")));
        if (kind == QLatin1String("zero")) QVERIFY(::symlink("/dev/zero", name.constData()) == 0);
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(fifo.constData(), 0600) == 0 &&
                    ::symlink(fifo.constData(), name.constData()) == 0);
        if (kind == QLatin1String("own fifo")) QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(thumb));
        layOut(ctx, pics.path());
        QCOMPARE(int(ctx.state.maxid), 1);
        QVERIFY(near(middleOf(cellPicture(ctx, 1)), kPhotoColor));
        QVERIFY(app.ui.messages.isEmpty());
    }

    // Pictures inside the cache folder get no thumbnails of their own.
    void picturesInTheCacheAreNotThumbnailed()
    {
        AppFixture app;
        Context& ctx = app.start();
        const QString folder = thumbnailsFolder() + QStringLiteral("/saved");
        QVERIFY(QDir().mkpath(folder));
        const QString photo = folder + QStringLiteral("/photo.jpg");
        QVERIFY(writeBytes(photo, photoBytes(kPhoto, kPhotoColor)));
        layOut(ctx, folder);
        waitForThumbnails(ctx);
        QCOMPARE(int(ctx.state.maxid), 1);
        QVERIFY(near(middleOf(cellPicture(ctx, 1)), kPhotoColor));
        QVERIFY(!QFile::exists(thumbnailPath(QStringLiteral("x-large"), photo)));
    }

    // A valid thumbnail is not used and none is written while the cache is switched off.
    void switchedOffCacheIsNotRead()
    {
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        const QString photo = pics.dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeBytes(photo, photoBytes(kPhoto, kPhotoColor)));
        QVERIFY(writeThumbnailFile(thumbnailPath(QStringLiteral("x-large"), photo), QSize(512, 384),
                                   kThumbColor, attributesOf(photo)));
        qputenv("KUMI_NO_THUMBNAILS", "1");
        const auto restore = qScopeGuard([] { qunsetenv("KUMI_NO_THUMBNAILS"); });
        layOut(ctx, pics.path());
        QVERIFY(near(middleOf(cellPicture(ctx, 1)), kPhotoColor));
    }

    // Other programs trust a thumbnail in x-large to be 512 pixels on its longer side (or the
    // photo's own size when smaller) and would scale a smaller one up: whatever the decoder's
    // scaling gave for the cell, the thumbnail is that large, and the cell the same as without a
    // thumbnail cache.
    void xLargeThumbnailsAreFullSize_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("thumbnail");
        // An eighth of 2560 x 1920 is the 320 x 240 cell exactly; a quarter of the others is
        // more than the cell and less than 512.
        QTest::addRow("2560 x 1920") << QSize(2560, 1920) << QSize(512, 384);
        QTest::addRow("1680 x 1260") << QSize(1680, 1260) << QSize(512, 384);
        QTest::addRow("1920 x 1440") << QSize(1920, 1440) << QSize(512, 384);
        QTest::addRow("a photo smaller than 512") << QSize(400, 300) << QSize(400, 300);
    }
    void xLargeThumbnailsAreFullSize()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, thumbnail);
        AppFixture app;
        PictureFolder pics;
        const QString path = pics.dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeBytes(path, photoBytes(photo, kPhotoColor)));
        Context& ctx = app.start();
        layOut(ctx, pics.path());
        waitForThumbnails(ctx);
        const QImage written(thumbnailPath(QStringLiteral("x-large"), path));
        QCOMPARE(written.size(), thumbnail);
        const QImage withCache = cellPicture(ctx, 1);

        qputenv("KUMI_NO_THUMBNAILS", "1");
        const auto restore = qScopeGuard([] { qunsetenv("KUMI_NO_THUMBNAILS"); });
        Context& uncached = app.start();  // the program started again
        layOut(uncached, pics.path());
        const QImage without = cellPicture(uncached, 1);
        QCOMPARE(withCache.size(), without.size());
        QVERIFY(near(middleOf(withCache), middleOf(without)));
    }

    // Today's photo formats are cached as JPEG photos are: a cell decoded from the photo hands
    // over its thumbnail to be written, and the next decode of that cell comes from the cache.
    void todaysFormatsAreCached_data()
    {
        QTest::addColumn<QString>("suffix");
        for (const char* suffix : {"heic", "webp", "tif", "dng"}) QTest::newRow(suffix) << suffix;
    }
    void todaysFormatsAreCached()
    {
        QFETCH(QString, suffix);
        AppFixture app;
        PictureFolder pics;
        const QString png = pics.dir.filePath(QStringLiteral("photo.png"));
        const QString path = pics.dir.filePath(QStringLiteral("photo.") + suffix);
        QImage photo(kPhoto, QImage::Format_RGB32);
        photo.fill(kPhotoColor);
        QVERIFY(photo.save(png));
        using fixtures::runTool;
        const bool made = suffix == QLatin1String("heic") ? runTool("heif-enc", {png, "-o", path})
                          : suffix == QLatin1String("webp")
                              ? runTool("cwebp", {"-quiet", png, "-o", path})
                          : suffix == QLatin1String("tif")
                              ? runTool("convert", {png, "-type", "TrueColor", path})
                              : writeBytes(path, fixtures::dng(photoBytes(kPhoto, kPhotoColor), 1));
        QVERIFY2(made, "the photo could not be made");

        CellDecoding how;
        how.thumbnailCache = thumbnailCacheFolder();
        const CellRule rule{0, 3600, 0};
        const DecodedCell first = decodeForCell(path, rule, app.display, how);
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        const ThumbnailJob& job = first.thumbnail;
        QCOMPARE(job.image.size(), fitWithin(kPhoto, job.side));
        QVERIFY(near(middleOf(job.image), kPhotoColor));
        QVERIFY(near(middleOf(first.bitmap), kPhotoColor));
        // A thumbnail of another colour in its place shows where the next cell comes from.
        QImage marked(job.image.size(), QImage::Format_RGB32);
        marked.fill(kThumbColor);
        QVERIFY(writeThumbnail(job.cacheFolder, job.side, job.source, marked));
        const DecodedCell second = decodeForCell(path, rule, app.display, how);
        QCOMPARE(second.bitmap.size(), first.bitmap.size());
        QVERIFY(near(middleOf(second.bitmap), kThumbColor));
    }
};

QTEST_MAIN(TstThumbnails)
#include "tst_thumbnails.moc"
