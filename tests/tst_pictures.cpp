// The picture front door (pictures/pictures.h): every format and bit depth it reads, made here
// by the fixture writers, checked for size and pixel colours; EXIF orientation; absurd sizes and
// decompression bombs refused; truncated and bit-flipped files failing cleanly; concurrent use;
// and the third-party samples in ../shared/testdata when they are there.

#include "fixtures/exiffixtures.h"
#include "fixtures/picturefixtures.h"
#include "fixtures/pngfixtures.h"
#include "pictures/decodegate.h"
#include "pictures/picturehelper.h"
#include "pictures/pictures.h"
#include "platform/units.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kumi;
using namespace kumi::fixtures;

namespace {

struct Expect {
    QPoint at;
    QRgb colour;
    int alpha = 255;
};

// What a fixture is and what it must load as.
struct Fixture {
    QString name;
    QByteArray bytes;
    QString suffix;
    QSize pixels;
    QSize himetric;  // empty: pixelsToHimetric(pixels)
    QList<Expect> expect;
    int tolerance = 0;
};

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

QString describe(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Quadrant centres of the test card.
QList<Expect> quadrantCentres(QSize s, QRgb tl, QRgb tr, QRgb bl, QRgb br)
{
    const int hw = s.width() / 2, hh = s.height() / 2;
    return {{QPoint(hw / 2, hh / 2), tl},
            {QPoint(hw + (s.width() - hw) / 2, hh / 2), tr},
            {QPoint(hw / 2, hh + (s.height() - hh) / 2), bl},
            {QPoint(hw + (s.width() - hw) / 2, hh + (s.height() - hh) / 2), br}};
}

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);

QList<Fixture> allFixtures()
{
    QList<Fixture> list;
    const QSize card(37, 23);  // odd: row padding
    const QImage four = quadrants(card);
    const auto fourAt = quadrantCentres(card, kRed, kGreen, kBlue, kWhite);
    const QImage two = quadrants(card, Qt::black, Qt::white, Qt::white, Qt::black);
    const auto twoAt = quadrantCentres(card, kBlack, kWhite, kWhite, kBlack);

    auto addBmp = [&](const QString& name, const QImage& img, const QList<Expect>& at,
                      BmpOptions o) {
        list.append({name, bmp(img, o), QStringLiteral("bmp"), img.size(), {}, at, 0});
    };
    addBmp(QStringLiteral("bmp 1 bit"), two, twoAt, {1});
    addBmp(QStringLiteral("bmp 4 bits"), four, fourAt, {4});
    addBmp(QStringLiteral("bmp 8 bits"), four, fourAt, {8});
    addBmp(QStringLiteral("bmp 8 bits top-down"), four, fourAt, {8, false, true});
    addBmp(QStringLiteral("bmp 8 bits OS/2"), four, fourAt,
           {8, false, false, false, BmpHeader::Os2v1});
    addBmp(QStringLiteral("bmp 8 bits V5 header"), four, fourAt,
           {8, false, false, false, BmpHeader::V5});
    addBmp(QStringLiteral("bmp RLE8"), four, fourAt, {8, true});
    addBmp(QStringLiteral("bmp RLE4"), four, fourAt, {4, true});
    // Five, six and four bits a channel: the largest value is full intensity (255, not 248).
    addBmp(QStringLiteral("bmp 16 bits 5-5-5"), four, fourAt, {16});
    addBmp(QStringLiteral("bmp 16 bits 5-6-5 bitfields"), four, fourAt, {16, false, false, true});
    // The 56-byte header (masks inside it) that common tools write.
    addBmp(QStringLiteral("bmp 16 bits 5-6-5 V3 header"), four, fourAt,
           {16, false, false, true, BmpHeader::V3, {0xF800, 0x07E0, 0x001F, 0}});
    addBmp(QStringLiteral("bmp 16 bits 4-4-4-4 V3 header"), four, fourAt,
           {16, false, false, true, BmpHeader::V3, {0x0F00, 0x00F0, 0x000F, 0xF000}});
    addBmp(QStringLiteral("bmp 16 bits 5-6-5 V3 header top-down"), four, fourAt,
           {16, false, true, true, BmpHeader::V3, {0xF800, 0x07E0, 0x001F, 0}});
    addBmp(QStringLiteral("bmp 32 bits masks V3 header"), four, fourAt,
           {32, false, false, true, BmpHeader::V3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}});
    addBmp(QStringLiteral("bmp 32 bits 10-10-10 V3 header"), four, fourAt,
           {32, false, false, true, BmpHeader::V3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}});
    addBmp(QStringLiteral("bmp 24 bits"), four, fourAt, {24});
    addBmp(QStringLiteral("bmp 24 bits top-down"), four, fourAt, {24, false, true});
    addBmp(QStringLiteral("bmp 24 bits OS/2"), four, fourAt,
           {24, false, false, false, BmpHeader::Os2v1});
    addBmp(QStringLiteral("bmp 32 bits"), four, fourAt, {32});
    addBmp(QStringLiteral("bmp 32 bits bitfields"), four, fourAt, {32, false, false, true});
    addBmp(QStringLiteral("bmp 32 bits bitfields V5"), four, fourAt,
           {32, false, false, true, BmpHeader::V5});

    // JPEG: block-aligned quadrants, colours checked at their centres within a tolerance.
    const QSize jcard(64, 48);
    const QImage jfour = quadrants(jcard);
    const auto jAt = quadrantCentres(jcard, kRed, kGreen, kBlue, kWhite);
    list.append({QStringLiteral("jpeg baseline"),
                 jpeg(jfour, JpegKind::Baseline),
                 QStringLiteral("jpg"),
                 jcard,
                 {},
                 jAt,
                 12});
    list.append({QStringLiteral("jpeg progressive"),
                 jpeg(jfour, JpegKind::Progressive),
                 QStringLiteral("jpg"),
                 jcard,
                 {},
                 jAt,
                 12});
    const QImage jgrey = jfour.convertToFormat(QImage::Format_Grayscale8);  // as the writer sees it
    list.append({QStringLiteral("jpeg greyscale"),
                 jpeg(jfour, JpegKind::Greyscale),
                 QStringLiteral("jpg"),
                 jcard,
                 {},
                 quadrantCentres(jcard, jgrey.pixel(16, 12), jgrey.pixel(48, 12),
                                 jgrey.pixel(16, 36), jgrey.pixel(48, 36)),
                 6});
    list.append({QStringLiteral("jpeg CMYK Adobe (inverted)"),
                 jpeg(jfour, JpegKind::CmykAdobe),
                 QStringLiteral("jpg"),
                 jcard,
                 {},
                 jAt,
                 12});
    list.append({QStringLiteral("jpeg CMYK plain"),
                 jpeg(jfour, JpegKind::CmykPlain),
                 QStringLiteral("jpeg"),
                 jcard,
                 {},
                 jAt,
                 12});

    // ICO: the largest image, wherever it stands in the directory.
    list.append({QStringLiteral("ico largest in the middle"),
                 ico({{quadrants(QSize(16, 16), Qt::red, Qt::red, Qt::red, Qt::red)},
                      {quadrants(QSize(48, 48), Qt::green, Qt::green, Qt::green, Qt::blue)},
                      {quadrants(QSize(32, 32), Qt::blue, Qt::blue, Qt::blue, Qt::blue)}}),
                 QStringLiteral("ico"),
                 QSize(48, 48),
                 {},
                 {{QPoint(5, 5), kGreen}, {QPoint(40, 40), kBlue}},
                 0});
    list.append({QStringLiteral("ico 256 PNG entry"),
                 ico({{quadrants(QSize(32, 32), Qt::red, Qt::red, Qt::red, Qt::red)},
                      {quadrants(QSize(256, 256), Qt::blue, Qt::white, Qt::white, Qt::white), true},
                      {quadrants(QSize(64, 64), Qt::green, Qt::green, Qt::green, Qt::green)}}),
                 QStringLiteral("ico"),
                 QSize(256, 256),
                 {},
                 {{QPoint(10, 10), kBlue}, {QPoint(200, 200), kWhite}},
                 0});
    QImage seeThrough = quadrants(QSize(24, 24), Qt::red, Qt::red, Qt::red, Qt::red)
                            .convertToFormat(QImage::Format_ARGB32);
    for (int y = 12; y < 24; ++y)
        for (int x = 12; x < 24; ++x) seeThrough.setPixel(x, y, qRgba(0, 0, 0, 0));
    list.append({QStringLiteral("ico with transparency"),
                 ico({{seeThrough}}),
                 QStringLiteral("ico"),
                 QSize(24, 24),
                 {},
                 {{QPoint(3, 3), kRed}, {QPoint(20, 20), 0, 0}},
                 0});

    // GIF
    const QSize gcard(40, 30);
    const QImage gfour = quadrants(gcard);
    const auto gAt = quadrantCentres(gcard, kRed, kGreen, kBlue, kWhite);
    list.append(
        {QStringLiteral("gif"), gif(gcard, {{gfour}}), QStringLiteral("gif"), gcard, {}, gAt, 0});
    list.append({QStringLiteral("gif interlaced"),
                 gif(gcard, {{gfour, 0, 0, true}}),
                 QStringLiteral("gif"),
                 gcard,
                 {},
                 gAt,
                 0});
    list.append({QStringLiteral("gif animated: first frame"),
                 gif(gcard, {{quadrants(gcard, Qt::red, Qt::red, Qt::red, Qt::red)},
                             {quadrants(gcard, Qt::blue, Qt::blue, Qt::blue, Qt::blue)}}),
                 QStringLiteral("gif"),
                 gcard,
                 {},
                 quadrantCentres(gcard, kRed, kRed, kRed, kRed),
                 0});
    GifFrame clear{gfour};
    clear.transparentWhite = true;
    list.append({QStringLiteral("gif transparent"),
                 gif(gcard, {clear}),
                 QStringLiteral("gif"),
                 gcard,
                 {},
                 {gAt[0], gAt[1], gAt[2], {gAt[3].at, 0, 0}},
                 0});

    // PNG: every colour type, 8 and 16 bits, interlaced, see-through.
    auto addPng = [&](const QString& name, const QImage& img, const QList<Expect>& at,
                      PngOptions o) {
        list.append({name, png(img, o), QStringLiteral("png"), img.size(), {}, at, 0});
    };
    using Colour = PngOptions::Colour;
    addPng(QStringLiteral("png 8 bits RGB"), four, fourAt, {});
    addPng(QStringLiteral("png 16 bits RGB"), four, fourAt, {Colour::Rgb, 16});
    addPng(QStringLiteral("png palette"), four, fourAt, {Colour::Palette});
    addPng(QStringLiteral("png 1-bit grey"), two, twoAt, {Colour::Grey, 1});
    addPng(QStringLiteral("png 8 bits grey"), two, twoAt, {Colour::Grey});
    addPng(QStringLiteral("png 16 bits grey"), two, twoAt, {Colour::Grey, 16});
    addPng(QStringLiteral("png interlaced"), four, fourAt, {Colour::Rgb, 8, true});
    QImage halfClear = four.convertToFormat(QImage::Format_ARGB32);
    for (int y = halfClear.height() / 2; y < halfClear.height(); ++y)
        for (int x = halfClear.width() / 2; x < halfClear.width(); ++x)
            halfClear.setPixel(x, y, qRgba(0, 0, 0, 0));
    const QList<Expect> clearAt = {fourAt[0], fourAt[1], fourAt[2], {fourAt[3].at, 0, 0}};
    addPng(QStringLiteral("png RGBA"), halfClear, clearAt, {Colour::Rgba});
    addPng(QStringLiteral("png 16 bits RGBA interlaced"), halfClear, clearAt,
           {Colour::Rgba, 16, true});
    addPng(QStringLiteral("png grey and alpha"), two, twoAt, {Colour::GreyAlpha});
    // The colour key: the top-left pixel's colour (red) is the see-through one.
    addPng(QStringLiteral("png RGB with a transparent colour"), four,
           {{fourAt[0].at, 0, 0}, fourAt[1], fourAt[2], fourAt[3]}, {Colour::Rgb, 8, false, true});
    addPng(QStringLiteral("png palette with a see-through entry"), halfClear, clearAt,
           {Colour::Palette, 8, false, true});

    // WMF: 1000 x 500 units. Placeable at 1000 units an inch: 96 x 48 pixels, 25.4 x 12.7 mm.
    list.append({QStringLiteral("wmf placeable"),
                 wmfPlaceable(1000),
                 QStringLiteral("wmf"),
                 QSize(96, 48),
                 QSize(2540, 1270),
                 {{QPoint(24, 24), kRed}, {QPoint(72, 24), kBlue}},
                 0});
    list.append({QStringLiteral("wmf placeable 600 dpi"),
                 wmfPlaceable(600),
                 QStringLiteral("wmf"),
                 QSize(160, 80),
                 QSize(4233, 2117),
                 {{QPoint(40, 40), kRed}, {QPoint(120, 40), kBlue}},
                 0});
    // Only the left half drawn: the frame is the metafile's window, not what was drawn.
    list.append({QStringLiteral("wmf placeable half drawn"),
                 wmfPlaceableHalfDrawn(),
                 QStringLiteral("wmf"),
                 QSize(96, 48),
                 QSize(2540, 1270),
                 {{QPoint(24, 24), kRed}, {QPoint(72, 24), kWhite}},
                 0});
    // Plain: libwmf measures what was drawn, 201 x 101 units (edges included), and takes so
    // small an extent (under 1024 x 1024) as points: 268 x 135 pixels.
    list.append({QStringLiteral("wmf plain"),
                 wmfPlain(),
                 QStringLiteral("wmf"),
                 QSize(268, 135),
                 QSize(7091, 3563),
                 {{QPoint(60, 66), kRed}, {QPoint(200, 66), kBlue}},
                 0});
    list.append({QStringLiteral("wmf placeable with bitmap"),
                 wmfPlaceableWithBitmap(),
                 QStringLiteral("wmf"),
                 QSize(96, 48),
                 QSize(2540, 1270),
                 {{QPoint(24, 24), kRed}, {QPoint(72, 40), kRed}},
                 0});
    return list;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString fileName(const Fixture& f)
{
    QString n = f.name;
    n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    return n + QLatin1Char('.') + f.suffix;
}

// A result must be either a real picture or a reason: never a null image passed off as success.
void checkConsistent(const PictureResult& r, QSize asked = QSize())
{
    if (!r.ok()) return;
    QVERIFY(!r.picture.image.isNull());
    QVERIFY(r.picture.pixels.width() > 0 && r.picture.pixels.height() > 0);
    QVERIFY(r.picture.pixels.width() <= kMaxPictureSide &&
            r.picture.pixels.height() <= kMaxPictureSide);
    QVERIFY(r.picture.himetric.width() > 0 && r.picture.himetric.height() > 0);
    if (asked.isValid())
        QCOMPARE(r.picture.image.size(), asked);
    else
        QCOMPARE(r.picture.image.size(), r.picture.pixels);
    QVERIFY(r.picture.image.format() == QImage::Format_RGB32 ||
            r.picture.image.format() == QImage::Format_ARGB32_Premultiplied);
}

void checkConsistent(const PictureInfo& i)
{
    if (!i.ok()) return;
    QVERIFY(i.pixels.width() > 0 && i.pixels.height() > 0);
    QVERIFY(i.pixels.width() <= kMaxPictureSide && i.pixels.height() <= kMaxPictureSide);
    QVERIFY(i.himetric.width() > 0 && i.himetric.height() > 0);
}

// Loads every way; nothing may crash or contradict itself.
void loadEveryWay(const QString& path)
{
    const PictureInfo info = readPictureInfo(path);
    checkConsistent(info);
    const PictureResult full = loadPicture(path);
    checkConsistent(full);
    const PictureResult small = loadPictureScaled(path, QSize(17, 9));
    checkConsistent(small, QSize(17, 9));
}

double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) sum += channelDistance(a.pixel(x, y), b.pixel(x, y));
    return sum / (double(a.width()) * a.height());
}

}  // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void formats_data();
    void formats();
    void orientation_data();
    void orientation();
    void scaledJpegMatchesFullDecode();
    void progressiveWork_data();
    void progressiveWork();
    void absurdSizes_data();
    void absurdSizes();
    void errors_data();
    void errors();
    void formatsToldByContent_data();
    void formatsToldByContent();
    void infoReadsNoPixels();
    void outOfMemorySaysSo();
    void damagedIconShape_data();
    void damagedIconShape();
    void truncated_data();
    void truncated();
    void bitFlips_data();
    void bitFlips();
    void metafileText_data();
    void metafileText();
    void metafileFaces();
    void metafileJapaneseText_data();
    void metafileJapaneseText();
    void metafileWorkBounded_data();
    void metafileWorkBounded();
    void hostileMetafiles_data();
    void hostileMetafiles();
    void flippedBitmaps_data();
    void flippedBitmaps();
    void metafileLargerThanDrawn();
    void metafileKeepingLibwmfBusy();
    void metafilesRefusedWithoutTheHelper();
    void concurrentLoads();
    void gateLetsWholePictureDecodesInTurn();
    void gateKeepsItsOrder();
    void sharedBmpGood();
    void sharedBmpQuestionable();
    void sharedCorrupt();
    void sharedWmf();
    void sharedEmfRefused();
    void sharedJpeg();
    void sharedIcon();

private:
    QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------------------------

void TestPictures::formats_data()
{
    QTest::addColumn<int>("index");
    const QList<Fixture> all = allFixtures();
    for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << i;
}

void TestPictures::formats()
{
    QFETCH(int, index);
    const Fixture f = allFixtures()[index];
    const QString path = writeFile(dir_, fileName(f), f.bytes);
    const QSize himetric = f.himetric.isEmpty() ? pixelsToHimetric(f.pixels) : f.himetric;

    const PictureInfo info = readPictureInfo(path);
    QVERIFY2(info.ok(), qPrintable(info.error));
    QCOMPARE(info.pixels, f.pixels);
    QCOMPARE(info.himetric, himetric);

    const PictureResult r = loadPicture(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    checkConsistent(r);
    QCOMPARE(r.picture.pixels, f.pixels);
    QCOMPARE(r.picture.himetric, himetric);
    QCOMPARE(r.picture.image.size(), f.pixels);
    for (const Expect& e : f.expect) {
        const QRgb got = r.picture.image.pixel(e.at);
        QVERIFY2(qAlpha(got) == e.alpha || (e.alpha == 255 && qAlpha(got) == 255),
                 qPrintable(QStringLiteral("alpha %1 at (%2,%3), want %4")
                                .arg(qAlpha(got))
                                .arg(e.at.x())
                                .arg(e.at.y())
                                .arg(e.alpha)));
        if (e.alpha == 255) {
            QVERIFY2(channelDistance(got, e.colour) <= f.tolerance,
                     qPrintable(QStringLiteral("%1 at (%2,%3), want %4")
                                    .arg(describe(got))
                                    .arg(e.at.x())
                                    .arg(e.at.y())
                                    .arg(describe(e.colour))));
        }
    }

    // Straight to a cell's size, aspect not kept; the own size still reported.
    const QSize cell(20, 31);
    const PictureResult s = loadPictureScaled(path, cell);
    QVERIFY2(s.ok(), qPrintable(s.error));
    checkConsistent(s, cell);
    QCOMPARE(s.picture.pixels, f.pixels);
    QCOMPARE(s.picture.himetric, himetric);
    // The top-left colour survives the scaling.
    const Expect& first = f.expect.first();
    if (first.alpha == 255) {
        const QRgb got = s.picture.image.pixel(2, 2);
        QVERIFY2(
            channelDistance(got, first.colour) <= f.tolerance + 40,
            qPrintable(
                QStringLiteral("scaled: %1, want %2").arg(describe(got), describe(first.colour))));
    }
}

// ---------------------------------------------------------------------------------------------

void TestPictures::orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    // Corners of the upright picture: top-left, top-right, bottom-left, bottom-right. The stored
    // picture (40 x 24) is red, green / blue, white.
    QTest::addColumn<QList<QRgb>>("corners");
    QTest::addColumn<bool>("png");  // the EXIF in a PNG's eXIf chunk, not a JPEG's APP1
    for (const bool png : {false, true}) {
        const char* in = png ? "PNG eXIf" : "JPEG";
        QTest::addRow("%s: 1 as stored", in)
            << 1 << false << QList<QRgb>{kRed, kGreen, kBlue, kWhite} << png;
        QTest::addRow("%s: 2 mirrored", in)
            << 2 << false << QList<QRgb>{kGreen, kRed, kWhite, kBlue} << png;
        QTest::addRow("%s: 3 half turn", in)
            << 3 << false << QList<QRgb>{kWhite, kBlue, kGreen, kRed} << png;
        QTest::addRow("%s: 4 flipped", in)
            << 4 << false << QList<QRgb>{kBlue, kWhite, kRed, kGreen} << png;
        QTest::addRow("%s: 5 transposed", in)
            << 5 << false << QList<QRgb>{kRed, kBlue, kGreen, kWhite} << png;
        QTest::addRow("%s: 6 quarter turn clockwise", in)
            << 6 << false << QList<QRgb>{kBlue, kRed, kWhite, kGreen} << png;
        QTest::addRow("%s: 6 big-endian EXIF", in)
            << 6 << true << QList<QRgb>{kBlue, kRed, kWhite, kGreen} << png;
        QTest::addRow("%s: 7 transverse", in)
            << 7 << false << QList<QRgb>{kWhite, kGreen, kBlue, kRed} << png;
        QTest::addRow("%s: 8 quarter turn anticlockwise", in)
            << 8 << false << QList<QRgb>{kGreen, kWhite, kRed, kBlue} << png;
    }
}

void TestPictures::orientation()
{
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QFETCH(QList<QRgb>, corners);
    QFETCH(bool, png);
    const QSize stored(48, 32);
    PngOptions withExif;
    withExif.exif = exifBlock({orientation, 0, {}, bigEndian});
    const QByteArray bytes = png ? fixtures::png(quadrants(stored), withExif)
                                 : withExifOrientation(jpeg(quadrants(stored), JpegKind::Baseline),
                                                       orientation, bigEndian);
    const QString path = writeFile(dir_,
                                   QStringLiteral("orientation-%1-%2.%3")
                                       .arg(orientation)
                                       .arg(bigEndian)
                                       .arg(png ? QStringLiteral("png") : QStringLiteral("jpg")),
                                   bytes);
    const bool turned = orientation >= 5;
    const QSize upright = turned ? stored.transposed() : stored;

    const PictureInfo info = readPictureInfo(path);
    QVERIFY2(info.ok(), qPrintable(info.error));
    QCOMPARE(info.pixels, upright);
    QCOMPARE(info.himetric, pixelsToHimetric(upright));

    auto checkCorners = [&](const QImage& img) {
        const int w = img.width(), h = img.height();
        const QPoint at[4] = {{w / 5, h / 5},
                              {w - 1 - w / 5, h / 5},
                              {w / 5, h - 1 - h / 5},
                              {w - 1 - w / 5, h - 1 - h / 5}};
        for (int i = 0; i < 4; ++i) {
            const QRgb got = img.pixel(at[i]);
            QVERIFY2(channelDistance(got, corners[i]) <= 40,
                     qPrintable(QStringLiteral("corner %1: %2, want %3")
                                    .arg(i)
                                    .arg(describe(got), describe(corners[i]))));
        }
    };
    const PictureResult r = loadPicture(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.picture.pixels, upright);
    QCOMPARE(r.picture.image.size(), upright);
    checkCorners(r.picture.image);

    // A cell of the upright shape, at a size that makes the decoder scale by 1/4.
    const QSize cell = turned ? QSize(8, 12) : QSize(12, 8);
    const PictureResult s = loadPictureScaled(path, cell);
    QVERIFY2(s.ok(), qPrintable(s.error));
    QCOMPARE(s.picture.image.size(), cell);
    QCOMPARE(s.picture.pixels, upright);
    checkCorners(s.picture.image);
}

void TestPictures::scaledJpegMatchesFullDecode()
{
    // A smooth photographic-like picture, large enough for 1/8 DCT scaling: the thumbnail decoded
    // at 1/8 must look like the full decode scaled down.
    QImage img(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y,
                         qRgb((x * 255) / 1600, (y * 255) / 1200, ((x + y) * 127) / 2800 + 64));
    const QString path =
        writeFile(dir_, QStringLiteral("gradient.jpg"), jpeg(img, JpegKind::Baseline, 90));
    const QSize cell(160, 100);
    const PictureResult small = loadPictureScaled(path, cell);
    QVERIFY2(small.ok(), qPrintable(small.error));
    QCOMPARE(small.picture.image.size(), cell);
    QCOMPARE(small.picture.pixels, QSize(1600, 1200));
    const PictureResult full = loadPicture(path);
    QVERIFY2(full.ok(), qPrintable(full.error));
    const QImage reference =
        full.picture.image.scaled(cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(meanDifference(small.picture.image, reference) < 4.0,
             qPrintable(QString::number(meanDifference(small.picture.image, reference))));
}

void TestPictures::progressiveWork_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("copies");  // extra copies of the first luminance scan
    QTest::addColumn<bool>("loads");
    QTest::newRow("4000 x 2500 as written") << QSize(4000, 2500) << 0 << true;
    // 200 scans is well under the count limit, but each one is a pass over 10 megapixels:
    // some 30 passes over the whole picture more than any encoder writes.
    QTest::newRow("4000 x 2500 with 200 scans more") << QSize(4000, 2500) << 200 << false;
    // The same count over a small picture is little work, and loads.
    QTest::newRow("64 x 48 with 200 scans more") << QSize(64, 48) << 200 << true;
}

void TestPictures::progressiveWork()
{
    QFETCH(QSize, size);
    QFETCH(int, copies);
    QFETCH(bool, loads);
    const QByteArray written = jpeg(quadrants(size), JpegKind::Progressive, 75);
    const QString path = writeFile(dir_, QStringLiteral("scans.jpg"),
                                   copies ? withRepeatedScan(written, 1, copies) : written);
    const PictureInfo info = readPictureInfo(path);
    QVERIFY2(info.ok(), qPrintable(info.error));  // the header is fine either way
    QCOMPARE(info.pixels, size);
    const PictureResult r = loadPictureScaled(path, QSize(32, 20));
    QCOMPARE(r.ok(), loads);
    if (loads) {
        checkConsistent(r, QSize(32, 20));
    } else {
        QCOMPARE(r.fault, PictureFault::TooSlow);
        QCOMPARE(r.reason(), QStringLiteral("時間がかかりすぎる"));
        QVERIFY(r.picture.image.isNull());
    }
}

// ---------------------------------------------------------------------------------------------

void TestPictures::absurdSizes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("bmp 40000 x 10") << bmpHeaderOnly(40000, 10) << "bmp";
    QTest::newRow("bmp 10 x 40000") << bmpHeaderOnly(10, 40000) << "bmp";
    QTest::newRow("bmp 10 x -40000 (top-down)") << bmpHeaderOnly(10, -40000) << "bmp";
    QTest::newRow("bmp 0 x 10") << bmpHeaderOnly(0, 10) << "bmp";
    QTest::newRow("bmp 10 x 0") << bmpHeaderOnly(10, 0) << "bmp";
    QTest::newRow("bmp -10 x 10") << bmpHeaderOnly(-10, 10) << "bmp";
    QTest::newRow("bmp height INT_MIN")
        << bmpHeaderOnly(10, std::numeric_limits<qint32>::min()) << "bmp";
    QTest::newRow("bmp 20000 x 20000 (too many pixels)") << bmpHeaderOnly(20000, 20000) << "bmp";
    QTest::newRow("gif 0 x 0") << gifClaiming(QSize(0, 0), QSize(1, 1)) << "gif";
    QTest::newRow("gif 40000 x 10") << gifClaiming(QSize(40000, 10), QSize(1, 1)) << "gif";
    QTest::newRow("gif frame 65535 x 65535 in 10 x 10 (bomb)")
        << gifClaiming(QSize(10, 10), QSize(65535, 65535)) << "gif";
    QTest::newRow("gif frame 0 x 5") << gifClaiming(QSize(10, 10), QSize(0, 5)) << "gif";
    const QByteArray small = jpeg(quadrants(QSize(16, 16)), JpegKind::Baseline);
    QTest::newRow("jpeg 40000 x 100") << withJpegFrameSize(small, 40000, 100) << "jpg";
    QTest::newRow("jpeg 100 x 0") << withJpegFrameSize(small, 100, 0) << "jpg";
    QTest::newRow("jpeg 0 x 100") << withJpegFrameSize(small, 0, 100) << "jpg";
    QTest::newRow("jpeg 20000 x 20000 (too many pixels)")
        << withJpegFrameSize(small, 20000, 20000) << "jpg";
    QImage big(8, 8, QImage::Format_ARGB32);
    big.fill(Qt::red);
    QByteArray icon = ico({{big}});
    // The entry's own header claims 65535 x 32767.
    const int at = 6 + 16;
    icon[at + 4] = '\xFF';
    icon[at + 5] = '\xFF';
    icon[at + 8] = '\xFE';
    icon[at + 9] = '\xFF';
    QTest::newRow("ico entry 65535 x 32767 (bomb)") << icon << "ico";
    QByteArray wmf = wmfPlaceable(1000);
    wmf[10] = '\xFF';  // right = 32767 units at 1 unit an inch
    wmf[11] = '\x7F';
    wmf[14] = 1;
    wmf[15] = 0;
    QTest::newRow("wmf placeable 32767 inches wide") << wmf << "wmf";
    QByteArray flat = wmfPlaceable(1000);
    flat[12] = 0;  // bottom = top
    flat[13] = 0;
    QTest::newRow("wmf placeable 0 high") << flat << "wmf";
    QByteArray noInch = wmfPlaceable(1000);
    noInch[14] = 0;
    noInch[15] = 0;
    QTest::newRow("wmf placeable 0 units an inch") << noInch << "wmf";
    // A bitmap header libwmf would loop on for ever.
    QTest::newRow("wmf with a damaged bitmap") << wmfPlaceableWithBitmap(8) << "wmf";
    // Header and first record (a pen, 16 bytes), then a polygon claiming 65535 words.
    QTest::newRow("wmf record running past the end")
        << wmfPlain().left(18 + 16) + QByteArray("\xFF\xFF\x00\x00\x24\x03", 6) << "wmf";
}

void TestPictures::absurdSizes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    const QString path = writeFile(dir_, QStringLiteral("absurd.") + suffix, bytes);
    const PictureInfo info = readPictureInfo(path);
    QVERIFY(!info.ok());
    QVERIFY(!info.error.isEmpty());
    const PictureResult r = loadPicture(path);
    QVERIFY(!r.ok());
    QVERIFY(r.picture.image.isNull());
    const PictureResult s = loadPictureScaled(path, QSize(32, 24));
    QVERIFY(!s.ok());
    QVERIFY(s.picture.image.isNull());
}

// ---------------------------------------------------------------------------------------------

void TestPictures::errors_data()
{
    QTest::addColumn<QString>("name");  // empty: no file at all
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("detail");  // a word the developer's detail must hold
    QTest::addColumn<QString>("reason");  // what the user is told
    const QString corrupt = QStringLiteral("壊れている");
    const QString cut = QStringLiteral("途中で切れている");
    const QString foreign = QStringLiteral("対応していない形式");
    QTest::newRow("no file") << QString() << QByteArray() << "not found"
                             << QStringLiteral("見つからない");
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << "empty" << corrupt;
    // Text is text whatever its name says: not a damaged picture.
    QTest::newRow("text named as a picture")
        << "notes.jpg" << QByteArray("just some words, not a picture at all\n") << "text file"
        << foreign;
    QTest::newRow("text named as a bitmap")
        << "notes.bmp" << QByteArray("BMP notes: a list of pictures\r\n") << "text file" << foreign;
    QTest::newRow("Shift_JIS text named as a picture")
        << "memo.gif"
        << QByteArray(
               "\x8E\xCA\x90\x5E\x82\xCC\x83\x81\x83\x82\x81\x46\x89\xC4\x8B\x78\x82\xDD\r\n")
        << "text file" << foreign;
    QTest::newRow("binary named as a picture")
        << "noise.jpg" << QByteArray("\x01\x02just some words\x00\xFF", 19) << "damaged" << corrupt;
    QTest::newRow("text") << "notes.txt" << QByteArray("just some words, not a picture at all\n")
                          << "not a supported" << foreign;
    const QByteArray eight = png(quadrants(QSize(8, 8)));
    // The header's size, its check sum made again: too large for any memory, refused at once.
    QByteArray wide = eight;
    wide.replace(16, 8, QByteArray("\0\x01\x86\xA0\0\x01\x86\xA0", 8));  // 100000 x 100000
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(wide.constData() + 12), 17);
    for (int i = 0; i < 4; ++i) wide[29 + i] = char(crc >> (24 - 8 * i));
    QTest::newRow("png claiming 100000 x 100000")
        << "huge.png" << wide << "too large" << QStringLiteral("大きすぎる");
    QByteArray badHeader = eight;
    badHeader[20] = char(badHeader[20] ^ 0x01);  // the header's check sum no longer matches
    QTest::newRow("png with a damaged header") << "header.png" << badHeader << "corrupt" << corrupt;
    QTest::newRow("png cut after its header") << "cut.png" << eight.left(41) << "truncated" << cut;
    QTest::newRow("emf") << "drawing.emf" << emfMinimal() << "EMF" << foreign;
    QTest::newRow("emf named wmf") << "drawing.wmf" << emfMinimal() << "EMF" << foreign;
    QTest::newRow("three bytes of jpeg")
        << "short.jpg" << QByteArray("\xFF\xD8\xFF", 3) << "JPEG" << cut;
    QTest::newRow("bmp magic only") << "short.bmp" << QByteArray("BM") << "truncated" << cut;
    QTest::newRow("jpeg cut after header")
        << "cut.jpg" << jpeg(quadrants(QSize(64, 64)), JpegKind::Baseline).left(700) << "truncated"
        << cut;
    const QByteArray progressive = jpeg(quadrants(QSize(64, 64)), JpegKind::Progressive);
    QTest::newRow("progressive jpeg cut")
        << "cut-p.jpg" << progressive.left(progressive.size() * 2 / 3) << "truncated" << cut;
    QTest::newRow("jpeg without EOI")
        << "noeoi.jpg" << jpeg(quadrants(QSize(64, 64)), JpegKind::Baseline).chopped(2)
        << "truncated" << cut;
    QByteArray badHuffman = jpeg(quadrants(QSize(64, 64)), JpegKind::Baseline);
    const qsizetype dht = badHuffman.indexOf(QByteArray("\xFF\xC4", 2));
    for (int i = 5; i < 21; ++i) badHuffman[dht + i] = '\xFF';  // code counts beyond all reason
    QTest::newRow("jpeg with a broken Huffman table")
        << "huff.jpg" << badHuffman << "corrupt" << corrupt;
    const QByteArray b24 = bmp(quadrants(QSize(37, 23)), {24});
    QTest::newRow("bmp cut") << "cut.bmp" << b24.left(b24.size() / 2) << "truncated" << cut;
    QTest::newRow("icon file with no pictures")
        << "none.ico" << QByteArray("\0\0\1\0\0\0", 6) << "no pictures" << corrupt;
    // A damaged GIF whose first bytes happen to read as an icon's is damaged, not "cut short".
    QTest::newRow("gif starting like an icon")
        << "clip.gif" << QByteArray("\0\0\1\0\x09\0GIF89a", 12) << "truncated" << corrupt;
    // A small file cannot hold the picture its header claims: damaged, not too large.
    QTest::newRow("130-byte gif claiming 46565 x 23539")
        << "bomb.gif" << gifClaiming(QSize(46565, 23539), QSize(46565, 23539)).leftJustified(130, 0)
        << "more than" << corrupt;
    QTest::newRow("5 KB bmp claiming 131168 x 4096")
        << "bomb.bmp" << bmpHeaderOnly(131168, 4096).leftJustified(5000, 0) << "more than"
        << corrupt;
    QTest::newRow("5 KB bmp claiming 46565 x 23539")
        << "bomb2.bmp" << bmpHeaderOnly(46565, 23539, 8).leftJustified(5000, 0) << "more than"
        << corrupt;
    // One that can hold it is too large.
    QTest::newRow("gif of 16000 x 16000 with room for it")
        << "big.gif"
        << gifClaiming(QSize(16000, 16000), QSize(16000, 16000)) + QByteArray(100000, '\0')
        << "too large" << QStringLiteral("大きすぎる");
    QTest::newRow("jpeg 40000 wide")
        << "wide.jpg"
        << withJpegFrameSize(jpeg(quadrants(QSize(16, 16)), JpegKind::Baseline), 40000, 100)
        << "too large" << QStringLiteral("大きすぎる");
}

void TestPictures::errors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, detail);
    QFETCH(QString, reason);
    const QString path = name.isEmpty() ? dir_.filePath(QStringLiteral("missing.jpg"))
                                        : writeFile(dir_, name, bytes);
    const PictureResult r = loadPicture(path);
    QVERIFY(!r.ok());
    QVERIFY(r.picture.image.isNull());
    QVERIFY2(r.error.contains(detail, Qt::CaseInsensitive), qPrintable(r.error));
    QCOMPARE(r.reason(), reason);
    const PictureResult s = loadPictureScaled(path, QSize(10, 10));
    QVERIFY(!s.ok());
    QCOMPARE(s.reason(), reason);
    const PictureInfo info = readPictureInfo(path);
    if (!info.ok()) QCOMPARE(info.reason(), reason);
}

// A file's format is told by its content: a picture named as another format loads as what it
// is; today's photo formats are recognised each by its own signature and handed to its decoder,
// which finds a header with nothing behind it damaged; a file of another kind named as one of
// them is damaged, a text a text.
void TestPictures::formatsToldByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");  // the format named in the failure; empty: loads
    QTest::addColumn<QString>("reason");
    const QString foreign = QStringLiteral("対応していない形式");
    const QString corrupt = QStringLiteral("壊れている");
    const QByteArray pad(200, '\0');
    auto box = [&pad](const QByteArray& brands) {
        QByteArray b("\0\0\0", 3);
        b += char(8 + brands.size());
        return b + "ftyp" + brands + pad;
    };
    // A classic TIFF structure: its header and a first directory of `entries`.
    auto tiff = [&pad](const QByteArray& head, const QByteArray& entries) {
        QByteArray b = head + QByteArray("\x08\0\0\0", 4);
        b += char(entries.size() / 12);
        b += '\0';
        return b + entries + QByteArray(4, '\0') + pad;
    };
    const QByteArray dngVersion("\x12\xC6\x01\0\x04\0\0\0\x01\x04\0\0", 12);
    const QByteArray width("\0\x01\x03\0\x01\0\0\0\x40\0\0\0", 12);
    QTest::newRow("PNG named .jpg") << "png.jpg" << png(quadrants(QSize(8, 8))) << ""
                                    << "";
    QTest::newRow("JPEG named .png")
        << "jpeg.png" << jpeg(quadrants(QSize(16, 16)), JpegKind::Baseline) << ""
        << "";
    QTest::newRow("HEIC") << "phone.heic" << box("heic\0\0\0\0mif1heic") << "HEIF" << corrupt;
    QTest::newRow("HEIF by a compatible brand, named .jpg")
        << "phone.jpg" << box("msf1\0\0\0\0msf1hevc") << "HEIF" << corrupt;
    QTest::newRow("AVIF") << "web.avif" << box("avif\0\0\0\0avifmif1miaf") << "HEIF" << corrupt;
    QTest::newRow("CR3") << "IMG_0001.CR3" << box("crx \0\0\0\x01crx isom") << "raw" << corrupt;
    QTest::newRow("a video named .heic")
        << "clip.heic" << box("isom\0\0\x02\0isomiso2mp41") << "damaged" << corrupt;
    QTest::newRow("WebP") << "sticker.webp" << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) + pad
                          << "WebP" << corrupt;
    QTest::newRow("a sound named .webp")
        << "sound.webp" << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + pad << "damaged" << corrupt;
    QTest::newRow("TIFF, Intel order")
        << "scan.tif" << tiff(QByteArray("II*\0", 4), width) << "TIFF" << corrupt;
    QTest::newRow("TIFF, Motorola order")
        << "scan.tiff" << QByteArray("MM\0*\0\0\0\x08\0\0", 10) + pad << "TIFF" << corrupt;
    QTest::newRow("BigTIFF") << "big.tif" << QByteArray("II+\0\x08\0\0\0", 8) + pad << "TIFF"
                             << corrupt;
    QTest::newRow("DNG named .tif")
        << "raw.tif" << tiff(QByteArray("II*\0", 4), width + dngVersion) << "raw" << corrupt;
    QTest::newRow("CR2") << "IMG_0002.cr2" << QByteArray("II*\0\x10\0\0\0CR\x02\0", 12) + pad
                         << "raw" << corrupt;
    QTest::newRow("NEF: a TIFF structure named so")
        << "DSC_0003.NEF" << tiff(QByteArray("II*\0", 4), width) << "raw" << corrupt;
    QTest::newRow("ORF") << "P0004.orf" << QByteArray("IIRO\x08\0\0\0", 8) + pad << "raw"
                         << corrupt;
    QTest::newRow("RW2") << "P0005.rw2" << QByteArray("IIU\0\x08\0\0\0", 8) + pad << "raw"
                         << corrupt;
    QTest::newRow("RAF") << "DSCF0006.RAF" << QByteArray("FUJIFILMCCD-RAW 0201FF383501") + pad
                         << "raw" << corrupt;
    QTest::newRow("a text named .heic")
        << "notes.heic" << QByteArray("just some words, not a picture at all\n") << "text file"
        << foreign;
}

void TestPictures::formatsToldByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(QString, reason);
    const QString path = writeFile(dir_, name, bytes);
    const PictureInfo info = readPictureInfo(path);
    const PictureResult r = loadPicture(path);
    const PictureResult s = loadPictureScaled(path, QSize(4, 4));
    if (format.isEmpty()) {
        QVERIFY2(info.ok() && r.ok() && s.ok(), qPrintable(info.error + r.error + s.error));
        checkConsistent(r);
        QCOMPARE(r.picture.pixels, info.pixels);
        return;
    }
    for (const QString& error : {info.error, r.error, s.error})
        QVERIFY2(error.contains(format, Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(info.reason(), reason);
    QCOMPARE(r.reason(), reason);
    QCOMPARE(s.reason(), reason);
}

// Memory that runs out while a picture is decoded is said to be that, not a damaged file: the
// load runs in a child process whose address space ends a little past what it holds already.
void TestPictures::outOfMemorySaysSo()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's own bookkeeping needs the address space a limit takes away");
#else
    // A run-length coded bitmap: a file of 200 KB whose picture Qt decodes into 25 MB.
    QImage picture(5000, 5000, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = writeFile(dir_, QStringLiteral("big-rle.bmp"), bmp(picture, {8, true}));
    picture = QImage();
    const pid_t child = ::fork();
    if (child == 0) {
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly)) ::_exit(90);
        const qint64 pages = status.readAll().split(' ').value(0).toLongLong();
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (2 << 20);
        const rlimit limit{room, room};
        std::vector<void*> taken;
        taken.reserve(1 << 16);
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(91);
        // What the heap holds free is taken too, all but a few megabytes for the small things.
        while (void* block = std::malloc(1 << 20)) taken.push_back(block);
        for (int i = 0; i < 4 && !taken.empty(); ++i) {
            std::free(taken.back());
            taken.pop_back();
        }
        const PictureResult r = loadPicture(path);
        ::_exit(r.ok()
                    ? 92
                    : (r.reason() == QStringLiteral("メモリが足りない") ? 0 : 10 + int(r.fault)));
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
#endif
}

void TestPictures::damagedIconShape_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QImage card = quadrants(QSize(12, 12)).convertToFormat(QImage::Format_ARGB32);
    const QByteArray icon = ico({{card}});
    // The entry's own header claims 1008 x 1020 (height doubled for the mask) while the
    // directory says 12 x 12.
    QByteArray claims = icon;
    const int header = 6 + 16;
    claims[header + 4] = char(1008 & 0xFF);
    claims[header + 5] = char(1008 >> 8);
    claims[header + 8] = char(2040 & 0xFF);
    claims[header + 9] = char(2040 >> 8);
    QTest::newRow("entry header claims 1008 x 1020") << claims;
    QByteArray wide = icon;
    wide[header + 4] = char(200);
    QTest::newRow("entry header claims 200 wide") << wide;
    // Random damage to the directory and the entry's header, as the fuzzing found it.
    QRandomGenerator random(0x1C0);
    for (int c = 0; c < 60; ++c) {
        QByteArray bytes =
            ico({{card}, {quadrants(QSize(20, 16)).convertToFormat(QImage::Format_ARGB32)}});
        for (int i = 0; i < 2; ++i) {
            const qsizetype at = random.bounded(6 + 32 + 40);
            bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
        }
        QTest::addRow("flipped %d", c) << bytes;
    }
}

void TestPictures::damagedIconShape()
{
    // A cell takes its shape from the header read and its bitmap from the load: the two must
    // agree, or the picture is stretched.
    QFETCH(QByteArray, bytes);
    const QString path = writeFile(dir_, QStringLiteral("damaged.ico"), bytes);
    const PictureInfo info = readPictureInfo(path);
    const PictureResult r = loadPicture(path);
    if (!info.ok() || !r.ok()) {
        QCOMPARE(info.ok(), r.ok());
        return;
    }
    QCOMPARE(info.pixels, r.picture.pixels);
    QCOMPARE(info.himetric, r.picture.himetric);
    QCOMPARE(r.picture.image.size(), r.picture.pixels);
}

void TestPictures::infoReadsNoPixels()
{
    // Everything but the entropy-coded data: the header alone gives the size, and the load says
    // what is wrong.
    const QByteArray whole = jpeg(quadrants(QSize(320, 200)), JpegKind::Baseline);
    const qsizetype sos = whole.indexOf(QByteArray("\xFF\xDA", 2));
    QVERIFY(sos > 0);
    const QString path = writeFile(dir_, QStringLiteral("headers-only.jpg"), whole.left(sos + 20));
    const PictureInfo info = readPictureInfo(path);
    QVERIFY2(info.ok(), qPrintable(info.error));
    QCOMPARE(info.pixels, QSize(320, 200));
    const PictureResult r = loadPicture(path);
    QVERIFY(!r.ok());
    QVERIFY2(r.error.contains(QLatin1String("truncated")), qPrintable(r.error));

    // No file, no name, a folder.
    QVERIFY(!readPictureInfo(QString()).ok());
    QVERIFY(!loadPicture(QString()).ok());
    QVERIFY(!loadPictureScaled(QString(), QSize(5, 5)).ok());
    QVERIFY(readPictureInfo(dir_.filePath(QStringLiteral("missing.jpg")))
                .error.contains(QLatin1String("not found")));
    QVERIFY(loadPicture(dir_.filePath(QStringLiteral("missing.jpg")))
                .error.contains(QLatin1String("not found")));
    QVERIFY(!loadPicture(dir_.path()).ok());
    QVERIFY(!readPictureInfo(dir_.path()).ok());
    // Sizes a cell cannot have.
    const QString good =
        writeFile(dir_, QStringLiteral("good.bmp"), bmp(quadrants(QSize(8, 8)), {24}));
    QVERIFY(loadPictureScaled(good, QSize(4, 4)).ok());
    QVERIFY(!loadPictureScaled(good, QSize(0, 4)).ok());
    QVERIFY(!loadPictureScaled(good, QSize(-1, 4)).ok());
    QVERIFY(!loadPictureScaled(good, QSize()).ok());
    QVERIFY(!loadPictureScaled(good, QSize(kMaxPictureSide + 1, 4)).ok());
}

// ---------------------------------------------------------------------------------------------

void TestPictures::truncated_data()
{
    QTest::addColumn<int>("index");
    const QList<Fixture> all = allFixtures();
    for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << i;
}

void TestPictures::truncated()
{
    QFETCH(int, index);
    const Fixture f = allFixtures()[index];
    const qsizetype n = f.bytes.size();
    QList<qsizetype> cuts = {1,  2,  3,  4,  6,     8,     13,        18,    22,
                             26, 40, 54, 64, n / 4, n / 2, 3 * n / 4, n - 2, n - 1};
    for (qsizetype cut : cuts) {
        if (cut <= 0 || cut >= n) continue;
        const QString path =
            writeFile(dir_, QStringLiteral("cut-%1-").arg(cut) + fileName(f), f.bytes.left(cut));
        loadEveryWay(path);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("cut at %1 of %2").arg(cut).arg(n)));
    }
    // Half a JPEG or an uncompressed BMP is refused, not shown half grey.
    const bool mustFail =
        f.suffix.startsWith(QLatin1String("jp")) || f.suffix == QLatin1String("png") ||
        (f.suffix == QLatin1String("bmp") && !f.name.contains(QLatin1String("RLE")));
    if (mustFail) {
        const QString path =
            writeFile(dir_, QStringLiteral("half-") + fileName(f), f.bytes.left(n / 2));
        const PictureResult r = loadPicture(path);
        QVERIFY2(!r.ok(), "half a file loaded as a whole picture");
        QVERIFY(r.picture.image.isNull());
    }
}

void TestPictures::bitFlips_data()
{
    QTest::addColumn<int>("index");
    const QList<Fixture> all = allFixtures();
    for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << i;
}

void TestPictures::bitFlips()
{
    // Damaged copies must never crash (run under the asan preset for the memory checks); they
    // may load, garbled, or be refused.
    QFETCH(int, index);
    const Fixture f = allFixtures()[index];
    QRandomGenerator random(quint32(0x5EED + index));
    const int copies = 40;
    for (int c = 0; c < copies; ++c) {
        QByteArray bytes = f.bytes;
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i) {
            // Mostly in the headers, where a flip does the most harm.
            const qsizetype limit =
                random.bounded(2) ? std::min<qsizetype>(bytes.size(), 128) : bytes.size();
            const qsizetype at = random.bounded(int(limit));
            if (random.bounded(3) == 0)
                bytes[at] = char(random.bounded(256));
            else
                bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
        }
        const QString path =
            writeFile(dir_, QStringLiteral("flip-%1-").arg(c) + fileName(f), bytes);
        loadEveryWay(path);
        if (QTest::currentTestFailed()) QFAIL(qPrintable(QStringLiteral("copy %1").arg(c)));
    }
}

// ---------------------------------------------------------------------------------------------

void TestPictures::metafileText_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::newRow("ordinary") << -100 << 0;
    QTest::newRow("condensed") << -100 << 30;
    // One damaged byte in a real file's font record gave a width 928 times the height, and
    // libwmf's text drawing read through a null pointer.
    QTest::newRow("928 times wider than high") << -24 << -22272;
    QTest::newRow("widest") << 1 << 32767;
    QTest::newRow("tallest") << -32768 << 0;
    QTest::newRow("zero") << 0 << 0;
}

void TestPictures::metafileText()
{
    QFETCH(int, height);
    QFETCH(int, width);
    const QString path =
        writeFile(dir_, QStringLiteral("text.wmf"), wmfPlaceableWithText(height, width));
    for (const QSize size : {QSize(), QSize(40, 20), QSize(3000, 1500)}) {
        const PictureResult r = size.isValid() ? loadPictureScaled(path, size) : loadPicture(path);
        checkConsistent(r, size);
        if (height == -100) {  // ordinary text must come out, as black on white
            QVERIFY2(r.ok(), qPrintable(r.error));
            bool ink = false;
            for (int y = 0; y < r.picture.image.height() && !ink; ++y)
                for (int x = 0; x < r.picture.image.width() && !ink; ++x)
                    ink = qGray(r.picture.image.pixel(x, y)) < 128;
            QVERIFY(ink);
        }
    }
}

void TestPictures::metafileFaces()
{
    // Faces that libwmf maps to the same stand-in font file (where the URW fonts are missing,
    // several names share one TrueType file): every one of them must still be found.
    const QList<QByteArray> faces = {
        "Arial",    "Symbol",    "Helvetica",   "Tahoma",   "Times New Roman", "Bookman Old Style",
        "Garamond", "MS Mincho", "Courier New", "Wingdings"};
    const QString path =
        writeFile(dir_, QStringLiteral("faces.wmf"), wmfPlaceableWithText(-60, 0, faces));
    const PictureResult r = loadPicture(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    checkConsistent(r);
}

void TestPictures::metafileJapaneseText_data()
{
    QTest::addColumn<bool>("spacing");
    QTest::newRow("TextOut") << false;
    QTest::newRow("ExtTextOut with character spacing") << true;
}

void TestPictures::metafileJapaneseText()
{
    // Japanese clip art carries Shift_JIS text in a SHIFTJIS_CHARSET font: it must be drawn as the
    // characters it encodes, not byte by byte. The rendering is compared, at a coarse scale, with
    // Qt's own drawing of the right characters and of the same characters in another order.
    QFETCH(bool, spacing);
    QStringEncoder toSjis("Shift_JIS");
    const QString words = QStringLiteral("日本語");
    const QByteArray sjis = toSjis.encode(words);
    QVERIFY(!toSjis.hasError());
    const QByteArray face = toSjis.encode(QStringLiteral("ＭＳ ゴシック"));
    const QString path = writeFile(dir_, QStringLiteral("japanese.wmf"),
                                   wmfPlaceableWithCharsetText(sjis, 128, face, spacing));
    const QSize size(1000, 500);  // one pixel a unit: the font is 100 pixels high
    const PictureResult r = loadPictureScaled(path, size);
    QVERIFY2(r.ok(), qPrintable(r.error));

    auto drawn = [&](const QString& text) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font;
        font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans CJK JP")});
        font.setPixelSize(100);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(100, 250), text);
        return image;
    };
    auto coarse = [](const QImage& image) {
        return image.scaled(100, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage shown = coarse(r.picture.image);
    const double right = meanDifference(shown, coarse(drawn(words)));
    const double reordered = meanDifference(shown, coarse(drawn(QStringLiteral("語日本"))));
    const double blank = meanDifference(shown, coarse(drawn(QString())));
    QVERIFY2(blank > 2.0, qPrintable(QStringLiteral("no text drawn (%1)").arg(blank)));
    QVERIFY2(right < reordered / 2,
             qPrintable(QStringLiteral("difference %1 from the right text, %2 from reordered")
                            .arg(right)
                            .arg(reordered)));
}

void TestPictures::metafileWorkBounded_data()
{
    // Damaged records that once kept the renderer busy for minutes inside one drawing call, where
    // the time limit between records could not stop it: each must now load or be refused as
    // damaged, never given up as too slow.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    QTest::newRow("bitmap over the window") << wmfPlaceableStretchedBitmap(1000, 500) << true;
    QTest::newRow("bitmap hanging over the edge") << wmfPlaceableStretchedBitmap(1500, 700) << true;
    // A negative destination draws the bitmap mirrored, into the strip above or left of its
    // place: nothing that libwmf may take for 65535 units.
    QTest::newRow("bitmap destination height -1") << wmfPlaceableStretchedBitmap(1000, -1) << true;
    QTest::newRow("bitmap destination height -2") << wmfPlaceableStretchedBitmap(1000, -2) << true;
    QTest::newRow("bitmap destination height -62")
        << wmfPlaceableStretchedBitmap(1000, -62) << true;
    QTest::newRow("bitmap destination width -1") << wmfPlaceableStretchedBitmap(-1, 500) << true;
    const struct {
        const char* name;
        WmfShape shape;
    } shapes[] = {{"polygon", WmfShape::Polygon},
                  {"polyline", WmfShape::Polyline},
                  {"rectangle", WmfShape::Rectangle}};
    for (const auto& shape : shapes) {
        for (int width : {20, 0x41C6, 0x8000, 0xFFFF})
            QTest::addRow("%s, pen %d wide", shape.name, width)
                << wmfPlaceableWithPen(width, shape.shape) << true;
    }
    QTest::newRow("window extent 1 x 1") << wmfPlaceableWithPolygonAt(1, 1, 1000, 500) << false;
    QTest::newRow("window extent 2 x 1") << wmfPlaceableWithPolygonAt(2, 1, 1000, 500) << false;
    QTest::newRow("polygon corners from garbage")
        << wmfPlaceableWithPolygonAt(1000, 500, 30000, 29000) << false;
    QTest::newRow("polygon within the window")
        << wmfPlaceableWithPolygonAt(1000, 500, 900, 400) << true;
}

void TestPictures::metafileWorkBounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    const QString path = writeFile(dir_, QStringLiteral("work.wmf"), bytes);
    // The viewer's size on a large screen, and a cell's.
    for (const QSize size : {QSize(1920, 960), QSize(96, 48)}) {
        const PictureResult r = loadPictureScaled(path, size);
        QVERIFY2(r.ok() == loads, qPrintable(r.error));
        if (loads) {
            checkConsistent(r, size);
        } else {
            QCOMPARE(r.fault, PictureFault::Corrupt);
            QCOMPARE(r.reason(), QStringLiteral("壊れている"));
        }
    }
}

// ---------------------------------------------------------------------------------------------

// Metafiles that once kept the renderer busy for seconds to minutes inside a record, or made it
// allocate gigabytes, each drawn now at a cell's size, a large viewer's and its own.
void TestPictures::hostileMetafiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("84 bytes: a 6 x 6 ellipse, pen -62 wide") << wmfPlainEllipseWithPen(-62);
    QTest::newRow("6 x 6 ellipse, pen 62 wide") << wmfPlainEllipseWithPen(62);
    QTest::newRow("twenty ellipses, pen 300 wide") << wmfPlainEllipsesWithPen(20, 300);
    QTest::newRow("lines, pen 2000 wide") << wmfPlainLinesWithPen(2000);
    QTest::newRow("lines, pen -2000 wide") << wmfPlainLinesWithPen(-2000);
    QTest::newRow("text clipped from -32768, turned -6.2 degrees, after a long escape")
        << wmfPlainClippedText(-32768, -62, 0xFFFF);
    QTest::newRow("DIBSTRETCHBLT to 30000 x 30000") << wmfPlainStretchBlt(30000, 30000);
    QTest::newRow("DIBSTRETCHBLT to -30000 x -30000") << wmfPlainStretchBlt(-30000, -30000);
    QTest::newRow("largest record 0x3B00000C, plain")
        << wmfWithLargestRecord(wmfPlain(), 0x3B00000C);
    QTest::newRow("largest record 0x3B00000C, placeable")
        << wmfWithLargestRecord(wmfPlaceable(1000), 0x3B00000C);
    QTest::newRow("largest record 3, smaller than its records")
        << wmfWithLargestRecord(wmfPlaceable(1000), 3);
}

void TestPictures::hostileMetafiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeFile(dir_, QStringLiteral("hostile.wmf"), bytes);
    const PictureInfo info = readPictureInfo(path);
    QVERIFY2(info.ok(), qPrintable(info.error));
    for (const QSize size : {QSize(320, 240), QSize(1920, 960), QSize()}) {
        const PictureResult r = size.isValid() ? loadPictureScaled(path, size) : loadPicture(path);
        // At its own size (up to 8 megapixels) a file may take most of its time; on a busy
        // machine it is then refused for its time, which is the bound at work, not a fault.
        if (!size.isValid() && r.fault == PictureFault::TooSlow) continue;
        QVERIFY2(r.ok(), qPrintable(r.error));
        checkConsistent(r, size);
        QCOMPARE(r.picture.pixels, info.pixels);
    }
}

// A bitmap drawn with a negative height stands mirrored in its place, as Windows draws it: the
// red that is its bottom row stands at the top.
void TestPictures::flippedBitmaps_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("bottom");
    QTest::newRow("upright") << wmfPlaceableTwoToneBitmap(0, 0, 1000, 500) << QColor(Qt::blue)
                             << QColor(Qt::red);
    QTest::newRow("height -500 from the bottom")
        << wmfPlaceableTwoToneBitmap(0, 500, 1000, -500) << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("width -1000 from the right")
        << wmfPlaceableTwoToneBitmap(1000, 0, -1000, 500) << QColor(Qt::blue) << QColor(Qt::red);
}

void TestPictures::flippedBitmaps()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);
    const QString path = writeFile(dir_, QStringLiteral("flipped.wmf"), bytes);
    for (const QSize size : {QSize(200, 100), QSize(1920, 960)}) {
        const PictureResult r = loadPictureScaled(path, size);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QImage& image = r.picture.image;
        for (int x : {2, size.width() / 2, size.width() - 3}) {
            QVERIFY2(channelDistance(image.pixel(x, 2), top.rgb()) < 40,
                     qPrintable(image.pixelColor(x, 2).name()));
            QVERIFY2(channelDistance(image.pixel(x, size.height() - 3), bottom.rgb()) < 40,
                     qPrintable(image.pixelColor(x, size.height() - 3).name()));
        }
    }
}

// A metafile whose own size is more than is drawn comes scaled up from what is drawn; one asked
// for at more than that is too large, and still draws at a cell's size.
void TestPictures::metafileLargerThanDrawn()
{
    // 1000 x 500 units at 13 an inch: 7385 x 3692 pixels, 27 megapixels.
    const QString large = writeFile(dir_, QStringLiteral("large.wmf"), wmfPlaceable(13));
    const PictureResult r = loadPicture(large);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.picture.image.size(), QSize(7385, 3692));
    QVERIFY(channelDistance(r.picture.image.pixel(1000, 1800), qRgb(255, 0, 0)) < 40);
    QVERIFY(channelDistance(r.picture.image.pixel(6000, 1800), qRgb(0, 0, 255)) < 40);
    // At 11 an inch: 8727 x 4364, 38 megapixels.
    const QString larger = writeFile(dir_, QStringLiteral("larger.wmf"), wmfPlaceable(11));
    const PictureResult refused = loadPicture(larger);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.reason(), QStringLiteral("大きすぎる"));
    QVERIFY(loadPictureScaled(larger, QSize(96, 48)).ok());
}

// A metafile whose records are each quick but keep libwmf busy all together is given up when its
// time is spent, and afterwards answered at once without drawing it again; its size, which its
// header gives, is still known.
void TestPictures::metafileKeepingLibwmfBusy()
{
    const QString quick = writeFile(dir_, QStringLiteral("floods.wmf"), wmfPlaceableFloods(3));
    QVERIFY(loadPictureScaled(quick, QSize(1920, 960)).ok());
    const QString busy = writeFile(dir_, QStringLiteral("busy.wmf"), wmfPlaceableFloods(20000));
    for (const QSize size : {QSize(1920, 960), QSize(96, 48)}) {
        const PictureResult r = loadPictureScaled(busy, size);
        QVERIFY(!r.ok());
        QCOMPARE(r.fault, PictureFault::TooSlow);
        QCOMPARE(r.reason(), QStringLiteral("時間がかかりすぎる"));
    }
    QVERIFY(readPictureInfo(busy).ok());
}

// Metafiles are drawn by the helper program only: when it is not there, a metafile is refused
// with a reason, never played in this process.
void TestPictures::metafilesRefusedWithoutTheHelper()
{
    const QString helper = pictureHelper();
    QVERIFY2(!helper.isEmpty(), "the tests' metafiles are not drawn by the helper");
    const auto restore = qScopeGuard([&] { setPictureHelper(helper); });
    const QList<QByteArray> files = {wmfPlain(), wmfPlaceableWithText(-100, 0)};
    for (const QByteArray& bytes : files) {
        const QString path = writeFile(dir_, QStringLiteral("alone.wmf"), bytes);
        setPictureHelper(helper);
        QVERIFY(loadPictureScaled(path, QSize(300, 150)).ok());
        setPictureHelper(dir_.filePath(QStringLiteral("no-such-helper")));
        QVERIFY(pictureHelper().isEmpty());
        const PictureResult here = loadPictureScaled(path, QSize(300, 150));
        QCOMPARE(int(here.fault), int(PictureFault::Unreadable));
    }
}

void TestPictures::concurrentLoads()
{
    // Worker threads load at once (the caller runs a QThreadPool); results must equal the
    // one-at-a-time ones, metafiles (libwmf, serialised inside) included.
    const QList<Fixture> all = allFixtures();
    QStringList paths;
    for (const Fixture& f : all)
        paths << writeFile(dir_, QStringLiteral("mt-") + fileName(f), f.bytes);
    QHash<QString, QImage> expected;
    for (const QString& p : paths) {
        const PictureResult r = loadPictureScaled(p, QSize(21, 13));
        QVERIFY2(r.ok(), qPrintable(p + QLatin1String(": ") + r.error));
        expected.insert(p, r.picture.image);
    }
    QStringList work;
    for (int i = 0; i < 6; ++i) work += paths;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    const QList<QImage> images = QtConcurrent::blockingMapped(&pool, work, [](const QString& p) {
        const PictureResult r = loadPictureScaled(p, QSize(21, 13));
        (void)readPictureInfo(p);
        return r.ok() ? r.picture.image : QImage();
    });
    for (int i = 0; i < work.size(); ++i)
        QVERIFY2(images[i] == expected.value(work[i]), qPrintable(work[i]));
}

// A progressive JPEG holds the whole picture while it decodes and so passes the gate: while the
// budget is taken it waits, lending its pool thread, so a baseline one (which does not wait) still
// decodes on a pool of one thread; once let through it decodes as without a gate.
void TestPictures::gateLetsWholePictureDecodesInTurn()
{
    const QImage picture = quadrants(QSize(320, 240));
    const QString progressive =
        writeFile(dir_, QStringLiteral("gate-p.jpg"), jpeg(picture, JpegKind::Progressive));
    const QString baseline =
        writeFile(dir_, QStringLiteral("gate-b.jpg"), jpeg(picture, JpegKind::Baseline));
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    DecodeMemoryGate gate(1, &pool);
    gate.acquire(1, 0);  // a decode holding the whole budget
    ScaledLoad how;
    how.gate = &gate;
    how.order = 1;
    QFuture<ScaledPicture> waiting = QtConcurrent::run(
        &pool, [&] { return loadPictureScaled(progressive, QSize(40, 30), how); });
    QTRY_COMPARE(gate.waiting(), 1);
    QFuture<ScaledPicture> passing =
        QtConcurrent::run(&pool, [&] { return loadPictureScaled(baseline, QSize(40, 30), how); });
    QTRY_VERIFY(passing.isFinished());
    QVERIFY(passing.result().result.ok());
    QVERIFY(!waiting.isFinished());
    QCOMPARE(gate.waiting(), 1);
    gate.release(1);
    QTRY_VERIFY(waiting.isFinished());
    const ScaledPicture done = waiting.result();
    QVERIFY2(done.result.ok(), qPrintable(done.result.error));
    QVERIFY(done.result.picture.image ==
            loadPictureScaled(progressive, QSize(40, 30)).picture.image);
    QCOMPARE(gate.waiting(), 0);
    // A decode larger than the whole budget passes alone rather than never.
    gate.acquire(1000, 2);
    gate.release(1000);
}

// Waiting decodes pass lowest order first (the picture the layout places next), and as many as
// fit the budget pass together.
void TestPictures::gateKeepsItsOrder()
{
    DecodeMemoryGate gate(100);
    gate.acquire(60, 0);
    QMutex mutex;
    QList<int> passed;
    auto decode = [&](qint64 order) {
        gate.acquire(60, order);
        {
            QMutexLocker lock(&mutex);
            passed << int(order);
        }
        gate.release(60);
    };
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QFuture<void> later = QtConcurrent::run(&pool, decode, 2);
    QTRY_COMPARE(gate.waiting(), 1);
    QFuture<void> sooner = QtConcurrent::run(&pool, decode, 1);
    QTRY_COMPARE(gate.waiting(), 2);
    gate.release(60);
    later.waitForFinished();
    sooner.waitForFinished();
    QCOMPARE(passed, (QList<int>{1, 2}));

    gate.acquire(40, 3);
    gate.acquire(40, 4);  // both fit: neither waits
    QCOMPARE(gate.waiting(), 0);
    gate.release(40);
    gate.release(40);
}

// ---------------------------------------------------------------------------------------------
// Third-party samples

namespace {

QStringList sharedFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

}  // namespace

#define REQUIRE_SHARED()                                 \
    const QString shared = kumi::test::sharedTestData(); \
    if (shared.isEmpty()) QSKIP("../shared/testdata is not here");

void TestPictures::sharedBmpGood()
{
    REQUIRE_SHARED();
    const QStringList files = sharedFiles(shared + QLatin1String("/bmp/bmpsuite-g-good"));
    QVERIFY(!files.isEmpty());
    for (const QString& path : files) {
        const PictureInfo info = readPictureInfo(path);
        QVERIFY2(info.ok(), qPrintable(path + QLatin1String(": ") + info.error));
        const PictureResult r = loadPicture(path);
        QVERIFY2(r.ok(), qPrintable(path + QLatin1String(": ") + r.error));
        checkConsistent(r);
        QCOMPARE(r.picture.pixels, info.pixels);
        // The suite's pictures are 127 x 64, a few a little smaller or half as high.
        QVERIFY2(r.picture.pixels.width() >= 100 && r.picture.pixels.width() <= 127,
                 qPrintable(path));
        QVERIFY2(r.picture.pixels.height() >= 32 && r.picture.pixels.height() <= 64,
                 qPrintable(path));
        const PictureResult s = loadPictureScaled(path, QSize(40, 20));
        QVERIFY2(s.ok(), qPrintable(path + QLatin1String(": ") + s.error));
    }
}

void TestPictures::sharedBmpQuestionable()
{
    REQUIRE_SHARED();
    for (const QString& path :
         sharedFiles(shared + QLatin1String("/bmp/bmpsuite-q-questionable"))) {
        loadEveryWay(path);
        if (QTest::currentTestFailed()) QFAIL(qPrintable(path));
    }
}

void TestPictures::sharedCorrupt()
{
    REQUIRE_SHARED();
    const QStringList files = sharedFiles(shared + QLatin1String("/corrupt"));
    QVERIFY(!files.isEmpty());
    for (const QString& path : files) {
        loadEveryWay(path);
        if (QTest::currentTestFailed()) QFAIL(qPrintable(path));
    }
    // These must be refused, not merely survived.
    const QStringList refused = {
        QStringLiteral("/corrupt/misc/pillow-decompression_bomb.gif"),
        QStringLiteral("/corrupt/misc/pillow-decompression_bomb.ico"),
        QStringLiteral("/corrupt/misc/pillow-truncated_jpeg.jpg"),
        QStringLiteral("/corrupt/misc/pillow-zero_width.gif"),
        QStringLiteral("/corrupt/misc/pillow-no_cursors.cur"),
        QStringLiteral("/corrupt/bmpsuite-b-bad/reallybig.bmp"),
        QStringLiteral("/corrupt/bmpsuite-b-bad/badwidth.bmp"),
        QStringLiteral("/corrupt/bmpsuite-b-bad/shortfile.bmp"),
    };
    for (const QString& name : refused) {
        if (!QFile::exists(shared + name)) continue;
        const PictureResult r = loadPicture(shared + name);
        QVERIFY2(!r.ok(), qPrintable(name));
        QVERIFY2(!loadPictureScaled(shared + name, QSize(10, 10)).ok(), qPrintable(name));
        QVERIFY2(!readPictureInfo(shared + name).ok() || name.contains(QLatin1String("truncated")),
                 qPrintable(name));
    }
}

void TestPictures::sharedWmf()
{
    REQUIRE_SHARED();
    QStringList mustLoad = sharedFiles(shared + QLatin1String("/wmf/placeable"));
    mustLoad += sharedFiles(shared + QLatin1String("/wmf/non-placeable"));
    QVERIFY(!mustLoad.isEmpty());
    for (const QString& path : mustLoad) {
        const PictureInfo info = readPictureInfo(path);
        QVERIFY2(info.ok(), qPrintable(path + QLatin1String(": ") + info.error));
        const PictureResult r = loadPicture(path);
        QVERIFY2(r.ok(), qPrintable(path + QLatin1String(": ") + r.error));
        checkConsistent(r);
        QCOMPARE(r.picture.pixels, info.pixels);
        QCOMPARE(r.picture.himetric, info.himetric);
        const PictureResult s = loadPictureScaled(path, QSize(64, 48));
        QVERIFY2(s.ok(), qPrintable(path + QLatin1String(": ") + s.error));
        checkConsistent(s, QSize(64, 48));
    }
    // A placeable file's size is its header's: pillow's drawing is 1369 units square at 1200 an
    // inch, 29 mm.
    const PictureInfo drawing =
        readPictureInfo(shared + QLatin1String("/wmf/placeable/pillow-drawing.wmf"));
    if (drawing.ok()) {
        QCOMPARE(drawing.pixels, QSize(110, 110));
        QCOMPARE(drawing.himetric, QSize(2898, 2898));
    }
    // libwmf's own examples load too: text in many faces (text.wmf), bitmaps, fills, rotation.
    for (const QString& path : sharedFiles(shared + QLatin1String("/wmf/libwmf-examples"))) {
        const PictureResult r = loadPicture(path);
        QVERIFY2(r.ok(), qPrintable(path + QLatin1String(": ") + r.error));
        checkConsistent(r);
        loadEveryWay(path);
        if (QTest::currentTestFailed()) QFAIL(qPrintable(path));
    }
}

void TestPictures::sharedEmfRefused()
{
    REQUIRE_SHARED();
    const QStringList files = sharedFiles(shared + QLatin1String("/wmf/emf-not-wmf"));
    QVERIFY(!files.isEmpty());
    for (const QString& path : files) {
        const PictureResult r = loadPicture(path);
        QVERIFY2(!r.ok() && r.error.contains(QLatin1String("EMF")),
                 qPrintable(path + QLatin1String(": ") + r.error));
        QVERIFY(!readPictureInfo(path).ok());
    }
}

void TestPictures::sharedJpeg()
{
    REQUIRE_SHARED();
    // The EXIF-turned sample is square, so "upright" is checked by content: it must be the
    // stored picture turned a quarter clockwise.
    const QStringList turned = sharedFiles(shared + QLatin1String("/jpeg/orientation"));
    QVERIFY(!turned.isEmpty());
    for (const QString& path : turned) {
        if (!path.contains(QLatin1String("orientation_6"))) continue;
        const PictureResult r = loadPicture(path);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QImageReader raw(path);
        raw.setAutoTransform(false);
        const QImage stored = raw.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!stored.isNull());
        QCOMPARE(r.picture.pixels, stored.size().transposed());
        const QImage upright = stored.transformed(QTransform().rotate(90));
        QVERIFY2(meanDifference(r.picture.image, upright) < 2.0,
                 qPrintable(QString::number(meanDifference(r.picture.image, upright))));
        QVERIFY(meanDifference(r.picture.image, stored) > 10.0);
        const PictureInfo info = readPictureInfo(path);
        QCOMPARE(info.pixels, stored.size().transposed());
        const PictureResult s = loadPictureScaled(path, QSize(32, 32));
        QVERIFY(s.ok());
        const QImage uprightSmall =
            upright.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(meanDifference(s.picture.image, uprightSmall) < 8.0);
    }
    for (const QString& path : sharedFiles(shared + QLatin1String("/jpeg/variants"))) {
        const PictureResult r = loadPicture(path);
        QVERIFY2(r.ok(), qPrintable(path + QLatin1String(": ") + r.error));
        checkConsistent(r);
        // Qt reads these too (taking CMYK as Adobe-inverted, as this sample is); they must agree.
        const QImage qt = QImage(path).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(meanDifference(r.picture.image, qt) < 3.0, qPrintable(path));
    }
}

void TestPictures::sharedIcon()
{
    REQUIRE_SHARED();
    for (const QString& path : sharedFiles(shared + QLatin1String("/ico"))) {
        const PictureResult r = loadPicture(path);
        QVERIFY2(r.ok(), qPrintable(path + QLatin1String(": ") + r.error));
        checkConsistent(r);
        QCOMPARE(r.picture.pixels, QSize(256, 256));
    }
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
