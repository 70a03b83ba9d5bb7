/*
 * Tests the BMP-to-JPEG converter SavetoJPEG. Helpers paint test pictures and encode them as BMP
 * bytes in several layouts: Qt's own 24-bit output, or hand-built 24- or 32-bit files, bottom-up
 * or top-down, with or without bitfields. Each test writes those bytes into a temporary folder and
 * calls the converter through convert. A good conversion is checked by decoding the JPEG and
 * sampling colours, by comparing file sizes across qualities, and byte for byte against the cjpeg
 * tool. The failure rows feed damaged headers, bad targets and a size-limited write, and each must
 * return nonzero with the folder, any older JPEG and the BMP left exactly as they were.
 */
#include "pictures/jpeg.h"

#include <turbojpeg.h>

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <random>

namespace kumi {
namespace {

// Every pair of these colours differs in some channel by far more than the 12-level tolerance used
// when sampling, so a swapped channel or a flipped half fails the check.
const QRgb kTopLeft = qRgb(200, 40, 40);
const QRgb kTopRight = qRgb(40, 160, 60);
const QRgb kBottomLeft = qRgb(40, 60, 200);
const QRgb kBottomRight = qRgb(230, 210, 90);

// Four flat colours: a picture stored upside down, mirrored or with red and blue swapped
// shows up in every quadrant. The odd width gives 24-bit rows a padding byte.
QImage quadrants()
{
    // With 101 × 77, midX is 50 and midY is 38, so the right and bottom quadrants are one pixel
    // wider or taller; the samples at x 25/75 and y 19/57 sit well inside each quadrant.
    QImage image(101, 77, QImage::Format_RGB32);
    const int midX = image.width() / 2;
    const int midY = image.height() / 2;
    QPainter p(&image);
    p.fillRect(0, 0, midX, midY, QColor(kTopLeft));
    p.fillRect(midX, 0, image.width() - midX, midY, QColor(kTopRight));
    p.fillRect(0, midY, midX, image.height() - midY, QColor(kBottomLeft));
    p.fillRect(midX, midY, image.width() - midX, image.height() - midY, QColor(kBottomRight));
    p.end();
    return image;
}

// Gradient, ripples, discs and grain: enough detail for the quality setting to matter.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed makes every call with the same size produce the same pixels, which the size
    // ordering and the cjpeg comparison rely on.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> grain(-18, 18);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double ripple = 30 * std::sin(x * 0.11) * std::cos(y * 0.07);
            // Before clamping, a channel can leave 0..255: red can reach 60 + 149 + 30 + 18 = 257,
            // and std::clamp folds it back to 255.
            const int r = 60 + 150 * x / width + static_cast<int>(ripple) + grain(random);
            const int g = 90 + 100 * y / height - static_cast<int>(ripple) + grain(random);
            const int b = 170 - 80 * (x + y) / (width + height) + grain(random);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 240, 200));
    p.drawEllipse(QPointF(width * 0.3, height * 0.4), width * 0.12, width * 0.12);
    p.setBrush(QColor(30, 50, 40));
    p.drawEllipse(QPointF(width * 0.7, height * 0.6), width * 0.08, height * 0.2);
    p.end();
    return image;
}

QByteArray qtBmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

enum class Rows { BottomUp, TopDown };

// Qt writes only 24-bit bottom-up BMPs; the other uncompressed layouts are built here.
QByteArray handMadeBmp(const QImage& source, int bits, Rows rows, bool bitfields = false)
{
    // Converting to RGB32 first lets the loop read every source, indexed ones included, as QRgb
    // words.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int bytesPerPixel = bits / 8;
    // Rows are padded to a multiple of 4 bytes: at width 101, 24-bit rows grow from 303 to 304
    // bytes, while 32-bit rows stay at 404.
    const int pitch = (w * bytesPerPixel + 3) / 4 * 4;
    // Pixel data follows the 14-byte file header and the 40-byte info header, plus three 4-byte
    // colour masks when bitfields are used: 54 or 66.
    const quint32 offset = 14 + 40 + (bitfields ? 12 : 0);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("BM", 2);
    // File header: the total size, then the two reserved 16-bit words written as one zero quint32,
    // then the pixel offset.
    s << quint32(offset + pitch * h) << quint32(0) << offset;
    // A negative height marks top-down rows; compression 3 selects the bitfields masks and 0 plain
    // RGB; the two 2835 values fill the resolution fields, and both palette counts are zero.
    s << quint32(40) << qint32(w) << qint32(rows == Rows::TopDown ? -h : h) << quint16(1)
      << quint16(bits) << quint32(bitfields ? 3 : 0) << quint32(pitch * h) << qint32(2835)
      << qint32(2835) << quint32(0) << quint32(0);
    // Red, green and blue masks in the header's order, matching the blue, green, red byte order
    // the loop writes.
    if (bitfields) s << quint32(0x00ff0000) << quint32(0x0000ff00) << quint32(0x000000ff);
    for (int r = 0; r < h; ++r) {
        // Bottom-up files store the last image row first: with h = 77, file row 0 holds image row
        // 76.
        const int y = rows == Rows::TopDown ? r : h - 1 - r;
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row(pitch, '\0');
        for (int x = 0; x < w; ++x) {
            // Each row starts as all zeros, so the padding bytes after the last pixel stay zero.
            row[x * bytesPerPixel] = static_cast<char>(qBlue(line[x]));
            row[x * bytesPerPixel + 1] = static_cast<char>(qGreen(line[x]));
            row[x * bytesPerPixel + 2] = static_cast<char>(qRed(line[x]));
            // The unused fourth byte is junk on purpose: it must not leak into the colours.
            if (bytesPerPixel == 4) row[x * 4 + 3] = static_cast<char>(0x5a);
        }
        s.writeRawData(row.constData(), pitch);
    }
    return out;
}

// Overwrites four bytes at offset at with value, little-endian, in a copy. The failure rows use it
// on the BMP header fields: 10 pixel offset, 14 info header size, 18 width, 22 height.
QByteArray withLe32(QByteArray bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so failures() can also check that a
    // JPEG that did not exist still does not.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList listing(const QString& folder)
{
    // Sorted names of every entry, hidden and system ones included, so any stray file left behind
    // by a conversion changes the listing.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int16_t convert(const QString& bmp, const QString& jpeg, int quality)
{
    // Paths are passed as UTF-8, which the Japanese-name row relies on. Quality is narrowed to
    // uint8_t, so 255 is the largest value the clamping checks can send. A zero result is success.
    return SavetoJPEG(bmp.toUtf8().constData(), jpeg.toUtf8().constData(),
                      static_cast<uint8_t>(quality), 0);
}

bool closeTo(QRgb a, QRgb b, int tolerance)
{
    // Alpha is ignored; each of the three channels must be within tolerance on its own.
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Lowers the largest file this process may write, so a write fails part-way as on a full disk.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that going over the limit makes the write call fail instead of ending
    // the process; active_ records whether the lowered limit took effect.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // The limit is restored before the old handler, so no write can meet the lowered limit once
    // the default signal action is back.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

// Where failures() puts the JPEG: Fresh and WriteCutShort in the temporary folder, MissingFolder
// in a subfolder that does not exist, ReadOnlyFolder in a write-protected folder holding an older
// JPEG, and TheBmpItself at the BMP's own path.
enum class Target { Fresh, MissingFolder, ReadOnlyFolder, TheBmpItself, WriteCutShort };

}  // namespace
}  // namespace kumi

// Lets QTest carry Target values in a data column.
Q_DECLARE_METATYPE(kumi::Target)

namespace kumi {

// Each *_data slot fills a table, and its partner slot runs once per row.
class TestJpeg : public QObject {
    Q_OBJECT

private slots:
    void converts_data();
    void converts();
    void qualityReachesEncoder();
    void matchesCjpeg_data();
    void matchesCjpeg();
    void failures_data();
    void failures();
};

void TestJpeg::converts_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<QString>("bmpName");
    QTest::addColumn<QString>("jpegName");
    QTest::addColumn<bool>("replaces");

    const QImage image = quadrants();
    const QString bmp = QStringLiteral("sheet.bmp");
    const QString jpeg = QStringLiteral("sheet.jpg");
    QTest::addRow("24-bit written by Qt") << qtBmp(image) << bmp << jpeg << false;
    QTest::addRow("24-bit top-down")
        << handMadeBmp(image, 24, Rows::TopDown) << bmp << jpeg << false;
    QTest::addRow("32-bit") << handMadeBmp(image, 32, Rows::BottomUp) << bmp << jpeg << false;
    QTest::addRow("32-bit bitfields top-down")
        << handMadeBmp(image, 32, Rows::TopDown, true) << bmp << jpeg << false;
    QTest::addRow("8-bit palette")
        << qtBmp(image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)) << bmp << jpeg
        << false;
    QTest::addRow("Japanese file names") << qtBmp(image) << QStringLiteral("アルバム台紙.bmp")
                                         << QStringLiteral("台紙 一.jpg") << false;
    QTest::addRow("replaces an older JPEG") << qtBmp(image) << bmp << jpeg << true;
}

void TestJpeg::converts()
{
    QFETCH(QByteArray, bmp);
    QFETCH(QString, bmpName);
    QFETCH(QString, jpegName);
    QFETCH(bool, replaces);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bmpPath = dir.filePath(bmpName);
    const QString jpegPath = dir.filePath(jpegName);
    QVERIFY(writeBytes(bmpPath, bmp));
    // The placeholder text is not a JPEG; the output is decoded below, so it must have been
    // replaced.
    if (replaces) QVERIFY(writeBytes(jpegPath, "an older sheet"));

    QCOMPARE(convert(bmpPath, jpegPath, 90), int16_t(0));

    // The BMP must be untouched, and the folder must hold exactly these two names, so no temporary
    // or extra output may remain.
    QCOMPARE(readBytes(bmpPath), bmp);
    QCOMPARE(listing(dir.path()), QStringList({bmpName, jpegName}));
    const QImage out(jpegPath, "JPEG");
    QVERIFY(!out.isNull());
    QCOMPARE(out.size(), QSize(101, 77));
    const struct {
        QPoint at;
        QRgb colour;
    } samples[] = {{{25, 19}, kTopLeft},
                   {{75, 19}, kTopRight},
                   {{25, 57}, kBottomLeft},
                   {{75, 57}, kBottomRight}};
    for (const auto& s : samples) {
        const QRgb got = out.pixel(s.at);
        // A tolerance of 12 per channel allows JPEG loss at quality 90, but not a wrong channel
        // order or a flipped picture.
        QVERIFY2(closeTo(got, s.colour, 12),
                 qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                .arg(s.at.x())
                                .arg(s.at.y())
                                .arg(describe(got), describe(s.colour))));
    }
}

void TestJpeg::qualityReachesEncoder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bmpPath = dir.filePath(QStringLiteral("photo.bmp"));
    QVERIFY(writeBytes(bmpPath, qtBmp(photoLike(320, 240))));
    const auto encode = [&](int quality) {
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
        // Each quality writes its own file, and a failed conversion yields empty bytes, which the
        // checks below catch.
        return convert(bmpPath, path, quality) == 0 ? readBytes(path) : QByteArray();
    };

    qint64 previous = 0;
    // Sizes must strictly grow with quality; previous starts at 0, so the first quality only has
    // to give a non-empty file.
    for (const int quality : {10, 40, 75, 95}) {
        const QByteArray jpeg = encode(quality);
        QVERIFY2(!jpeg.isEmpty(), qPrintable(QStringLiteral("quality %1").arg(quality)));
        QVERIFY2(jpeg.size() > previous,
                 qPrintable(QStringLiteral("quality %1 gave %2 bytes, a lower one %3")
                                .arg(quality)
                                .arg(jpeg.size())
                                .arg(previous)));
        previous = jpeg.size();
    }
    // Out-of-range qualities must give the same bytes as the nearest valid one: 0 as 1, and both
    // 101 and 255 as 100.
    QCOMPARE(encode(0), encode(1));
    QCOMPARE(encode(101), encode(100));
    QCOMPARE(encode(255), encode(100));

    const QByteArray jpeg = encode(80);
    tjhandle tj = tjInitDecompress();
    QVERIFY(tj);
    int width = 0, height = 0, subsampling = -1, colourspace = -1;
    const int rc = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                       static_cast<unsigned long>(jpeg.size()), &width, &height,
                                       &subsampling, &colourspace);
    // The handle is destroyed before the QCOMPAREs, because a failing compare returns from the
    // slot at once.
    tjDestroy(tj);
    QCOMPARE(rc, 0);
    // The header must declare 4:2:0 chroma subsampling in YCbCr.
    QCOMPARE(subsampling, int(TJSAMP_420));
    QCOMPARE(colourspace, int(TJCS_YCbCr));
}

void TestJpeg::matchesCjpeg_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<int>("quality");
    // 203 × 131 is not a multiple of the 16-pixel blocks that 4:2:0 JPEG works in, so edge
    // handling must match too.
    const QImage photo = photoLike(203, 131);
    QTest::addRow("24-bit, quality 80") << qtBmp(photo) << 80;
    QTest::addRow("24-bit, quality 35") << qtBmp(photo) << 35;
    QTest::addRow("32-bit, quality 92") << handMadeBmp(photo, 32, Rows::BottomUp) << 92;
}

// cjpeg with its defaults is the reference the sheets are meant to match: same DCT, same
// subsampling, same tables, same resolution in the header.
void TestJpeg::matchesCjpeg()
{
    QFETCH(QByteArray, bmp);
    QFETCH(int, quality);
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    // Without cjpeg, these rows are skipped rather than failed.
    if (cjpeg.isEmpty()) QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bmpPath = dir.filePath(QStringLiteral("in.bmp"));
    const QString ours = dir.filePath(QStringLiteral("ours.jpg"));
    const QString theirs = dir.filePath(QStringLiteral("cjpeg.jpg"));
    QVERIFY(writeBytes(bmpPath, bmp));
    // cjpeg gets only -quality and -outfile, so all its other settings are its defaults; it must
    // exit with 0.
    QCOMPARE(QProcess::execute(cjpeg, {QStringLiteral("-quality"), QString::number(quality),
                                       QStringLiteral("-outfile"), theirs, bmpPath}),
             0);
    QCOMPARE(convert(bmpPath, ours, quality), int16_t(0));
    const QByteArray expected = readBytes(theirs);
    QVERIFY(!expected.isEmpty());
    // The two files must be equal byte for byte.
    QCOMPARE(readBytes(ours), expected);
}

void TestJpeg::failures_data()
{
    QTest::addColumn<QByteArray>("bmp");  // null: no BMP file at all
    QTest::addColumn<Target>("target");

    const QByteArray good = qtBmp(photoLike(64, 48));
    const QByteArray palette =
        qtBmp(quadrants().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photoLike(64, 48).save(&buffer, "PNG");
    }

    // A null QByteArray means no BMP is written at all, while QByteArray("") is non-null but empty
    // and writes a zero-byte file.
    QTest::addRow("missing BMP") << QByteArray() << Target::Fresh;
    QTest::addRow("empty file") << QByteArray("") << Target::Fresh;
    // 30 bytes hold the file header and the info header only up to the bit count; everything after
    // that is missing.
    QTest::addRow("cut inside the header") << good.left(30) << Target::Fresh;
    QTest::addRow("cut inside the pixels") << good.left(good.size() - 200) << Target::Fresh;
    QTest::addRow("8-bit cut inside the pixels")
        << palette.left(palette.size() - 300) << Target::Fresh;
    QTest::addRow("PNG named .bmp") << png << Target::Fresh;
    // Width 0x7fffffff and height 0x80000000, which is the most negative 32-bit value when read as
    // signed, test the size arithmetic.
    QTest::addRow("absurd width") << withLe32(good, 18, 0x7fffffff) << Target::Fresh;
    QTest::addRow("absurd height") << withLe32(good, 22, 0x80000000) << Target::Fresh;
    QTest::addRow("zero width") << withLe32(good, 18, 0) << Target::Fresh;
    // A pixel offset close to 4 GiB points far past the end of the file.
    QTest::addRow("pixels past the end") << withLe32(good, 10, 0xfffffff0) << Target::Fresh;
    // The info header size claims 0x10000 bytes, more than the whole file.
    QTest::addRow("header larger than the file") << withLe32(good, 14, 0x10000) << Target::Fresh;
    QTest::addRow("JPEG folder missing") << good << Target::MissingFolder;
    QTest::addRow("read-only folder") << good << Target::ReadOnlyFolder;
    QTest::addRow("JPEG path is the BMP") << good << Target::TheBmpItself;
    QTest::addRow("write cut short") << good << Target::WriteCutShort;
}

void TestJpeg::failures()
{
    QFETCH(QByteArray, bmp);
    QFETCH(Target, target);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bmpPath = dir.filePath(QStringLiteral("sheet.bmp"));
    // For a null bmp no file is written, so the conversion faces a missing input.
    if (!bmp.isNull()) QVERIFY(writeBytes(bmpPath, bmp));

    QString folder = dir.path();
    QString jpegPath = dir.filePath(QStringLiteral("sheet.jpg"));
    // Only ReadOnlyFolder writes this older JPEG; for TheBmpItself, the existing file at the JPEG
    // path is the BMP itself.
    const QByteArray older = "an older sheet that must survive";
    switch (target) {
        case Target::Fresh:
        case Target::WriteCutShort:
            break;
        case Target::MissingFolder:
            jpegPath = dir.filePath(QStringLiteral("no such folder/sheet.jpg"));
            break;
        case Target::ReadOnlyFolder: {
            folder = dir.filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkdir(folder));
            jpegPath = folder + QStringLiteral("/sheet.jpg");
            QVERIFY(writeBytes(jpegPath, older));
            // Read and execute but no write for the owner: files inside stay readable, but no
            // entry can be created or removed.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            // If a file can still be created here, for example when running as root, the test
            // would prove nothing. The probe is removed, write permission is given back so the
            // temporary folder can be deleted, and the row is skipped.
            QFile probe(folder + QStringLiteral("/probe"));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("running with privileges that ignore folder permissions");
            }
            break;
        }
        case Target::TheBmpItself:
            jpegPath = bmpPath;
            break;
    }
    // Taken after setup and compared after the call: the folder listing, and the JPEG's bytes,
    // empty when it does not exist.
    const QStringList before = listing(folder);
    const QByteArray jpegBefore = readBytes(jpegPath);

    int16_t result = 0;
    if (target == Target::WriteCutShort) {
        // 512 bytes lets the write begin and then fail part-way. The limit lasts only for this
        // block, so it is lifted before the file checks read anything.
        const FileSizeLimit limit(512);
        QVERIFY(limit.active());
        result = convert(bmpPath, jpegPath, 90);
    } else {
        result = convert(bmpPath, jpegPath, 90);
    }
    // Write permission comes back before any check, because a failing check returns at once, and
    // the locked folder's contents could not be removed otherwise.
    if (target == Target::ReadOnlyFolder) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Every row must fail and leave no trace: the same listing, the same JPEG bytes or absence,
    // and the BMP unchanged when one was written.
    QVERIFY(result != 0);
    QCOMPARE(listing(folder), before);
    QCOMPARE(readBytes(jpegPath), jpegBefore);
    if (!bmp.isNull()) QCOMPARE(readBytes(bmpPath), bmp);
}

}  // namespace kumi

// Entry point that runs the slots under a non-GUI application object.
QTEST_GUILESS_MAIN(kumi::TestJpeg)
#include "tst_jpeg.moc"
