// Every reader of the program (pictures, thumbnails, sheet files, the settings file) refuses what
// is not a regular file at once, without waiting on it or reading it, and reads no more than its
// limit whatever a file says its size is.

#include "core/settings.h"
#include "fixtures/formatfixtures.h"
#include "fixtures/specialfiles.h"
#include "keeping/sheetfile.h"
#include "pictures/pictures.h"
#include "pictures/thumbnails.h"
#include "platform/reading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>

using namespace kumi;
using kumi::fixtures::makeSpecialFile;

namespace {

// Runs `read` on a thread of its own and waits for it a long while: a reader that blocks (on a
// FIFO without a writer) fails the test instead of hanging it, and is let go by opening the FIFO.
bool answers(const std::function<void()>& read, const QString& fifo)
{
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.wait();
    return false;
}

}  // namespace

class TstReading : public QObject {
    Q_OBJECT
private slots:
    void specialFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reader");
        const char* kinds[] = {"link to /dev/zero",  "FIFO", "link to a FIFO", "folder", "socket",
                               "sparse file of 2 GB"};
        const char* readers[] = {"file",      "picture",    "picture size", "scaled picture",
                                 "thumbnail", "sheet file", "settings file"};
        for (const char* kind : kinds)
            for (const char* reader : readers)
                QTest::addRow("%s, %s", kind, reader) << kind << reader;
    }

    // Each reader answers at once with its reason: not a regular file, or too large (a sparse
    // file reports gigabytes it would take seconds to read and memory to hold).
    void specialFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reader);
        QTemporaryDir dir;
        const bool tooLarge = kind.startsWith(QLatin1String("sparse"));
        // The thumbnail reader looks for the thumbnail where the cache names it.
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(photo, "JPEG"));
        const QString cache = dir.filePath(QStringLiteral("thumbnails"));
        const ThumbnailSource source = thumbnailSource(photo, QSize(40, 30), cache);
        QVERIFY(source.valid());
        QString path = dir.filePath(QStringLiteral("special.jpg"));
        if (reader == QLatin1String("thumbnail")) {
            QVERIFY(QDir().mkpath(cache + QStringLiteral("/normal")));
            path = cache + QStringLiteral("/normal/") + thumbnailFileName(source.uri);
        }
        if (!makeSpecialFile(kind, path, dir.path())) QSKIP("this machine cannot make one");
        const QString fifo =
            kind.contains(QLatin1String("FIFO"))
                ? (kind == QLatin1String("FIFO") ? path : dir.filePath(QStringLiteral("fifo")))
                : QString();

        const QString notAFile = QStringLiteral("通常のファイルではない");
        const QString tooLargeText = QStringLiteral("大きすぎる");
        QString outcome;
        bool refused = false;
        const bool answered = answers(
            [&] {
                if (reader == QLatin1String("file")) {
                    const FileBytes f = readRegularFile(path, qint64(64) << 20);
                    refused = !f.ok() && f.bytes.isEmpty() &&
                              f.fault == (tooLarge ? ReadFault::TooLarge : ReadFault::NotRegular);
                    outcome = f.error;
                } else if (reader == QLatin1String("picture")) {
                    const PictureResult r = loadPicture(path);
                    refused = !r.ok() && r.reason() == (tooLarge ? tooLargeText : notAFile);
                    outcome = r.reason() + QLatin1Char(' ') + r.error;
                } else if (reader == QLatin1String("picture size")) {
                    const PictureInfo r = readPictureInfo(path);
                    refused = !r.ok() && r.reason() == (tooLarge ? tooLargeText : notAFile);
                    outcome = r.reason() + QLatin1Char(' ') + r.error;
                } else if (reader == QLatin1String("scaled picture")) {
                    const PictureResult r = loadPictureScaled(path, QSize(32, 24));
                    refused = !r.ok() && r.reason() == (tooLarge ? tooLargeText : notAFile);
                    outcome = r.reason() + QLatin1Char(' ') + r.error;
                } else if (reader == QLatin1String("thumbnail")) {
                    refused = readThumbnail(cache, source, QSize(32, 24)).isNull();
                } else if (reader == QLatin1String("sheet file")) {
                    const SheetFileRead r = readSheetFile(path);
                    refused =
                        !r.sheet &&
                        r.problem == (tooLarge ? QStringLiteral("ファイルが大きすぎます。")
                                               : QStringLiteral("通常のファイルではありません。"));
                    outcome = r.problem;
                } else if (reader == QLatin1String("settings file")) {
                    refused = !readSettingsFile(path).has_value();
                }
            },
            fifo);
        QVERIFY2(answered, "the reader waited on the file");
        QVERIFY2(refused, qPrintable(outcome));
    }

    // A regular file is read whole up to its limit, and refused past it.
    void limits_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty") << 0 << 10 << true;
        QTest::newRow("under the limit") << 9 << 10 << true;
        QTest::newRow("at the limit") << 10 << 10 << true;
        QTest::newRow("one byte over") << 11 << 10 << false;
        QTest::newRow("a megabyte over") << (11 << 20) << (10 << 20) << false;
    }
    void limits()
    {
        QFETCH(int, bytes);
        QFETCH(int, limit);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        QByteArray content(bytes, '\0');
        for (int i = 0; i < bytes; ++i) content[i] = char('a' + i % 26);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == bytes);
        file.close();
        const FileBytes f = readRegularFile(path, limit);
        QCOMPARE(f.ok(), read);
        QCOMPARE(f.bytes, read ? content : QByteArray());
        if (!read) QCOMPARE(f.fault, ReadFault::TooLarge);
    }

    // No such file, and a file that may not be read, each say so.
    void missingAndUnreadable()
    {
        QTemporaryDir dir;
        QCOMPARE(readRegularFile(dir.filePath(QStringLiteral("none")), 10).fault,
                 ReadFault::NotFound);
        QCOMPARE(readRegularFile(QString(), 10).fault, ReadFault::NotFound);
        if (::geteuid() == 0) QSKIP("the superuser reads any file");
        const QString path = dir.filePath(QStringLiteral("secret"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        QCOMPARE(readRegularFile(path, 10).fault, ReadFault::Unreadable);
    }

    // Hostile files of today's formats, made from small good ones: each is refused with its
    // reason by every reader (its size, the picture, a cell), and the next picture is decoded.
    void hostileFormats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("sized");  // its size is within bounds: only decoding it fails
        const QString large = QStringLiteral("大きすぎる"), broken = QStringLiteral("壊れている");
        QTest::newRow("HEIC claiming 100000 x 100000") << "heic" << large << false;
        QTest::newRow("TIFF claiming a million pixels a side") << "tiff" << large << false;
        QTest::newRow("WebP claiming 16384 x 16384") << "webp claim" << large << false;
        QTest::newRow("WebP whose canvas is not its picture's") << "webp canvas" << broken << false;
        QTest::newRow("raw file whose preview lies past its end") << "raw" << broken << false;
#if !defined(__SANITIZE_ADDRESS__)
        // The helper's memory is limited, but not under AddressSanitizer.
        QTest::newRow("TIFF of 16 bits beyond the helper's memory") << "deep tiff" << large << true;
#endif
    }
    void hostileFormats()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(bool, sized);
        QTemporaryDir dir;
        const QByteArray bytes = kumi::fixtures::hostileFormatFile(kind, dir.path());
        QVERIFY2(!bytes.isEmpty(), "the fixture could not be made");
        const QString suffix = kind.contains(QLatin1String("tiff"))     ? QStringLiteral("tif")
                               : kind.startsWith(QLatin1String("webp")) ? QStringLiteral("webp")
                               : kind == QLatin1String("raw")           ? QStringLiteral("dng")
                                                                        : QStringLiteral("heic");
        const QString path = dir.filePath(QStringLiteral("hostile.") + suffix);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        const PictureInfo info = readPictureInfo(path);
        QCOMPARE(info.ok(), sized);
        if (!sized) QCOMPARE(info.reason(), reason);
        for (const QSize size : {QSize(), QSize(32, 24)}) {
            const PictureResult r =
                size.isEmpty() ? loadPicture(path) : loadPictureScaled(path, size);
            QVERIFY2(!r.ok(), qPrintable(path));
            QCOMPARE(r.reason(), reason);
        }
        // Made as good.webp beside it.
        QVERIFY(
            !kumi::fixtures::hostileFormatFile(QStringLiteral("good webp"), dir.path()).isEmpty());
        const PictureResult next = loadPicture(dir.filePath(QStringLiteral("good.webp")));
        QVERIFY2(next.ok(), qPrintable(next.error));
        QCOMPARE(next.picture.image.size(), QSize(64, 48));
    }
};

QTEST_MAIN(TstReading)
#include "tst_reading.moc"
