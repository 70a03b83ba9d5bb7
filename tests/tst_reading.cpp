// Every reader of the program (pictures, thumbnails, sheet files, the settings file) refuses what
// is not a regular file at once, without waiting on it or reading it, and reads no more than its
// limit whatever a file says its size is.

#include "core/settings.h"
#include "fixtures/exiffixtures.h"
#include "fixtures/formatfixtures.h"
#include "fixtures/pngfixtures.h"
#include "fixtures/nonregularfiles.h"
#include "keeping/sheetfile.h"
#include "pictures/exif.h"
#include "pictures/pictures.h"
#include "pictures/thumbnails.h"
#include "platform/reading.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/inotify.h>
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

// Counts the times files in a folder are opened, by name, from the moment it is made.
class OpenCounter {
public:
    explicit OpenCounter(const QString& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(fd_ < 0 ? -1
                         : ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN))
    {
    }
    ~OpenCounter()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return watch_ >= 0; }
    int opensOf(const QString& name)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0) ++opens_[QFile::decodeName(e->name)];
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        return opens_.value(name);
    }

private:
    int fd_;
    int watch_;
    QHash<QString, int> opens_;
};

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

    // A thumbnail whose pixels' stream goes on after its last row (here a quarter of a gigabyte
    // of zeros in a file of a quarter of a megabyte, its last chunk damaged) is read up to its
    // last row and no further: it serves the cell. A reader that inflates the stream to its end
    // takes seconds over it and then meets the damage. One with see-through pixels is refused,
    // and opened once: not again when the thumbnail made in its place replaces it.
    void thumbnailIsReadToItsLastRowOnly_data()
    {
        QTest::addColumn<bool>("seeThrough");
        QTest::addRow("opaque: used") << false;
        QTest::addRow("see-through: refused once, then replaced") << true;
    }
    void thumbnailIsReadToItsLastRowOnly()
    {
        QFETCH(bool, seeThrough);
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(photo, "JPEG"));
        const QString cache = dir.filePath(QStringLiteral("thumbnails"));
        const ThumbnailSource source = thumbnailSource(photo, picture.size(), cache);
        QVERIFY(source.valid());
        const QString folder = cache + QStringLiteral("/x-large");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(
            QFile::setPermissions(cache, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString name = thumbnailFileName(source.uri);
        QImage thumbnail(512, 384, QImage::Format_ARGB32);
        thumbnail.fill(seeThrough ? QColor(255, 0, 0, 128) : QColor(Qt::red));
        QByteArray bomb =
            fixtures::pngWithZeroTail(thumbnail,
                                      {{"Thumb::URI", source.uri},
                                       {"Thumb::MTime", QByteArray::number(source.mtime)},
                                       {"Thumb::Size", QByteArray::number(source.size)}},
                                      256);
        // The CRC of the last IDAT chunk, 16 bytes before the end (then IEND's 12).
        bomb[bomb.size() - 13] = char(bomb[bomb.size() - 13] ^ 0x5A);
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bomb) == bomb.size());
        file.close();

        OpenCounter opens(folder);
        QVERIFY(opens.watching());
        const QImage read = readThumbnail(cache, source, QSize(320, 240));
        if (!seeThrough) {
            QCOMPARE(read.size(), QSize(512, 384));
            QCOMPARE(read.pixelColor(256, 192), QColor(Qt::red));
            return;
        }
        QVERIFY(read.isNull());
        const QImage made = picture.scaled(512, 384);
        QVERIFY(writeThumbnail(cache, 512, source, made));
        QCOMPARE(opens.opensOf(name), 1);
        QCOMPARE(readThumbnail(cache, source, QSize(320, 240)).pixelColor(256, 192),
                 QColor(Qt::blue));
    }

    // A PNG picture is read the same way: its rows, and not the quarter of a gigabyte after
    // them, whatever asks for it.
    void pictureIsReadToItsLastRowOnly()
    {
        QTemporaryDir dir;
        QImage picture(320, 240, QImage::Format_ARGB32);
        picture.fill(QColor(30, 160, 90));
        QByteArray bomb = fixtures::pngWithZeroTail(picture, {}, 256);
        bomb[bomb.size() - 13] = char(bomb[bomb.size() - 13] ^ 0x5A);  // the last IDAT's CRC
        const QString path = dir.filePath(QStringLiteral("bomb.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bomb) == bomb.size());
        file.close();
        const PictureInfo info = readPictureInfo(path);
        QVERIFY2(info.ok(), qPrintable(info.error));
        QCOMPARE(info.pixels, picture.size());
        for (const QSize size : {QSize(), QSize(80, 60)}) {
            const PictureResult r =
                size.isEmpty() ? loadPicture(path) : loadPictureScaled(path, size);
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(r.picture.image.pixelColor(10, 10), QColor(30, 160, 90));
        }
    }

    // EXIF blocks come from files as they are: whatever their offsets and counts say, the reader
    // reads within the block, follows no pointer twice, and takes what it can.
    void exifBlocks_data()
    {
        using fixtures::exifBlock;
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("colourSpace");
        QTest::addColumn<QByteArray>("index");
        const QByteArray whole = exifBlock({6, 0xFFFF, "R03", false});
        const QByteArray wholeBig = exifBlock({8, 1, "R98", true});
        auto with = [](QByteArray b, qsizetype at, QByteArray bytes) {
            b.replace(at, bytes.size(), bytes);
            return b;
        };
        // The little-endian block: the first directory at 8 (orientation at 10, the Exif
        // pointer at 22), the Exif directory at 38 (ColorSpace at 40, the interoperability
        // pointer at 52), the interoperability directory at 68 (its index at 70).
        QTest::addRow("all three, little-endian") << whole << 6 << 0xFFFF << QByteArray("R03");
        QTest::addRow("all three, big-endian") << wholeBig << 8 << 1 << QByteArray("R98");
        QTest::addRow("after Exif and two zeros")
            << QByteArray("Exif\0\0", 6) + whole << 6 << 0xFFFF << QByteArray("R03");
        QTest::addRow("empty") << QByteArray() << 1 << 0 << QByteArray();
        QTest::addRow("not a TIFF structure")
            << QByteArray("JFIF\0\0\0\0\0\0", 10) << 1 << 0 << QByteArray();
        QTest::addRow("the header alone") << whole.left(8) << 1 << 0 << QByteArray();
        QTest::addRow("first directory past the end")
            << with(whole, 4, QByteArray("\xF0\xFF\xFF\x7F", 4)) << 1 << 0 << QByteArray();
        QTest::addRow("first directory two bytes before the end")
            << with(whole, 4, QByteArray("\x54\0\0\0", 4)) << 1 << 0 << QByteArray();
        QTest::addRow("directory claiming 65535 entries")
            << with(whole, 8, QByteArray("\xFF\xFF", 2)) << 6 << 0xFFFF << QByteArray("R03");
        QTest::addRow("cut inside the first directory") << whole.left(22) << 6 << 0 << QByteArray();
        QTest::addRow("orientation 9")
            << with(whole, 18, QByteArray("\x09", 1)) << 1 << 0xFFFF << QByteArray("R03");
        QTest::addRow("orientation of an unknown type")
            << with(whole, 12, QByteArray("\x63", 1)) << 1 << 0xFFFF << QByteArray("R03");
        QTest::addRow("orientation as a LONG")
            << with(whole, 12, QByteArray("\x04", 1)) << 6 << 0xFFFF << QByteArray("R03");
        QTest::addRow("Exif directory pointing at the first (a loop)")
            << with(whole, 30, QByteArray("\x08\0\0\0", 4)) << 6 << 0 << QByteArray();
        QTest::addRow("Exif directory past the end")
            << with(whole, 30, QByteArray("\xFF\xFF\xFF\xFF", 4)) << 6 << 0 << QByteArray();
        QTest::addRow("ColorSpace 2")
            << with(whole, 48, QByteArray("\x02", 1)) << 6 << 0 << QByteArray("R03");
        QTest::addRow("interoperability directory pointing at itself's pointer")
            << with(whole, 60, QByteArray("\x34\0\0\0", 4)) << 6 << 0xFFFF << QByteArray();
        QTest::addRow("interoperability directory past the end")
            << with(whole, 60, QByteArray("\x00\x00\x00\x80", 4)) << 6 << 0xFFFF << QByteArray();
        QTest::addRow("index of 4000 bytes lying past the end")
            << with(whole, 74, QByteArray("\xA0\x0F\0\0", 4)) << 6 << 0xFFFF << QByteArray();
        QTest::addRow("index without its zero")
            << with(whole, 78, QByteArray("R03X", 4)) << 6 << 0xFFFF << QByteArray("R03X");
        QTest::addRow("index count of 4294967295")
            << with(whole, 74, QByteArray("\xFF\xFF\xFF\xFF", 4)) << 6 << 0xFFFF << QByteArray();
    }
    void exifBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, orientation);
        QFETCH(int, colourSpace);
        QFETCH(QByteArray, index);
        const detail::ExifFacts facts = detail::readExif(block);
        QCOMPARE(facts.orientation, orientation);
        QCOMPARE(facts.colourSpace, colourSpace);
        QCOMPARE(facts.interoperability, index);
        QCOMPARE(facts.adobeRgb(), colourSpace == 0xFFFF && index == "R03");
    }

    // A short run of damaged blocks, the same every time: bytes changed, values planted at
    // random places, the block cut short. Under the address sanitizer a read outside the
    // block fails the run; whatever the damage, the facts stay within what they can be.
    void damagedExifBlocks()
    {
        const QByteArray blocks[] = {fixtures::exifBlock({6, 0xFFFF, "R03", false}),
                                     fixtures::exifBlock({3, 1, "R98", true})};
        QRandomGenerator random(2718);
        for (int round = 0; round < 4000; ++round) {
            QByteArray b = blocks[round % 2];
            const int changes = 1 + int(random.bounded(4));
            for (int i = 0; i < changes; ++i) {
                const qsizetype at = qsizetype(random.bounded(quint32(b.size())));
                switch (random.bounded(3)) {
                    case 0:
                        b[at] = char(random.bounded(256));
                        break;
                    case 1:  // a 32-bit value: an offset or a count
                        for (int k = 0; k < 4 && at + k < b.size(); ++k)
                            b[at + k] = char(random.bounded(256));
                        break;
                    default:
                        b.truncate(at);
                        break;
                }
                if (b.isEmpty()) break;
            }
            const detail::ExifFacts facts = detail::readExif(b);
            QVERIFY(facts.orientation >= 1 && facts.orientation <= 8);
            QVERIFY(facts.colourSpace == 0 || facts.colourSpace == 1 ||
                    facts.colourSpace == 0xFFFF);
            QVERIFY(facts.interoperability.size() <= 4);
        }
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
