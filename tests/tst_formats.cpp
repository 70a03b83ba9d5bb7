// Today's photo formats through the picture front door: HEIF (HEIC, AVIF), WebP, TIFF and raw
// files' previews, each made at test time from one generated photo by Debian's tools (or by the
// libraries, where the tools cannot), decoded in the picture helper and checked for size,
// orientation and colour against the photo (CIEDE2000 under 2, converted by LittleCMS where the
// file is in another colour space). Then the helper's own faults: a decoder that loops, crashes
// or answers nonsense costs the program nothing but the file.

#include "core/form1.h"
#include "fixtures/exiffixtures.h"
#include "fixtures/formatfixtures.h"
#include "fixtures/picturefixtures.h"
#include "fixtures/profilefixtures.h"
#include "pictures/colourprofiles.h"
#include "pictures/picturehelper.h"
#include "pictures/pictures.h"
#include "printing/renderer.h"
#include "sheet/form2.h"
#include "sheet/snapshot.h"
#include "support/sheetfixture.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <lcms2.h>

#include <functional>
#include <numeric>

using namespace kumi;
using namespace kumi::fixtures;
using namespace kumi::test;

namespace {

// The photo is 3:2 landscape, so turned rows must come back 240 x 160, not 160 x 240.
const QSize kPhoto(240, 160);
// checkPicture wants kColours[q] at centres()[q], so the order is top left, top right, bottom
// left, bottom right of the upright photo.
const QColor kColours[4] = {QColor(200, 60, 50), QColor(60, 170, 80), QColor(50, 80, 190),
                            QColor(230, 210, 90)};

// The centres of the quadrants of an upright picture of `size`.
QList<QPoint> centres(QSize size)
{
    // Integer division; for 240 x 160 the centres are (60,40), (180,40), (60,120), (180,120), and
    // for a 60 x 40 cell (15,10), (45,10), (15,30), (45,30).
    const int w = size.width(), h = size.height();
    return {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
}

// `colour` as LittleCMS converts it from the colour space of `profile` to sRGB.
QRgb referenceSrgb(QRgb colour, const QByteArray& profile)
{
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // One 8-bit RGB pixel goes through a perceptual transform from the given profile to sRGB; the
    // result is the reference a decoder's converted colour must match within ΔE 2.
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const uchar in[3] = {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour))};
    uchar out[3] = {};
    cmsDoTransform(t, in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(srgb);
    return qRgb(out[0], out[1], out[2]);
}

QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // An empty result stands for any failure here, including empty bytes from a generator, so
    // callers only need to test isEmpty.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A camera set to Adobe RGB marks its photos so instead of carrying a profile.
const ExifFields kAdobeRgbExif{0, 0xFFFF, "R03"};

// What a row of the format table starts from, and what it should come back as.
enum class Colours { Srgb, DisplayP3, AdobeRgb, Grey };
// One row of the format table: name becomes the data tag, colours picks how expected() converts
// the reference colours, and alpha says the bottom-right quadrant must come back clear.
struct Row {
    const char* name;
    Colours colours;
    bool alpha;
    // Makes the file from the photos in `dir` (see TstFormats::initTestCase); empty on failure.
    std::function<QString(const QTemporaryDir&)> make;
};

// Runs each command in turn (a tool, then its arguments; "@" stands for the folder, "%o" for the
// file made) and gives the file made; empty when a tool is missing or fails.
QString made(const QTemporaryDir& dir, const char* out, const QList<QStringList>& commands)
{
    // For example, {{"heif-enc", "-q", "92", "@photo.png", "-o", "%o"}} with out "p3.heic" runs
    // heif-enc on <folder>/photo.png and writes <folder>/p3.heic.
    const QString path = dir.filePath(QString::fromLatin1(out));
    // An old file of the same name is removed first, so one left by an earlier row cannot pass the
    // size check below when a tool writes nothing.
    QFile::remove(path);
    // Each command is taken by value, so the replacements and takeFirst below leave the caller's
    // list as it was.
    for (QStringList command : commands) {
        for (QString& a : command) {
            a.replace(QStringLiteral("%o"), path);
            a.replace(QStringLiteral("@"), dir.path() + QLatin1Char('/'));
        }
        // The first word is the tool and the rest its arguments; a false answer from runTool stops
        // the sequence and the row gets an empty path.
        if (!runTool(command.takeFirst(), command)) return {};
    }
    // The made file must exist and be non-empty.
    return QFileInfo(path).size() > 0 ? path : QString();
}

const QList<Row>& rows()
{
    // Built once and kept for the run, so the indices formats_data hands out stay valid when
    // formats looks the rows up.
    static const QList<Row> all = {
        // HEIF
        {"HEIC", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "plain.heic", {{"heif-enc", "-q", "92", "@photo.png", "-o", "%o"}});
         }},
        {"HEIC with a thumbnail", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "thumb.heic",
                         {{"heif-enc", "-q", "92", "-t", "120", "@photo.png", "-o", "%o"}});
         }},
        {"HEIC, Display P3 profile", Colours::DisplayP3, false,
         [](const auto& d) {
             return made(d, "p3.heic", {{"heif-enc", "-q", "92", "@p3.png", "-o", "%o"}});
         }},
        {"HEIC, Display P3 as nclx colour", Colours::DisplayP3, false,
         [](const auto& d) {
             // Rows the tools cannot make are built in memory by heifMade and written with
             // writeBytes.
             return writeBytes(
                 d, "nclx.heic",
                 heifMade(QImage(d.filePath("photo.png")), HeifMaking().inNclx(12, 13)));
         }},
        {"HEIC turned a quarter (irot)", Colours::Srgb, false,
         [](const auto& d) {
             return writeBytes(d, "irot.heic",
                               heifMade(QImage(d.filePath("photo.png")), HeifMaking().turned(6)));
         }},
        {"HEIC turned and mirrored, its EXIF saying so too", Colours::Srgb, false,
         [](const auto& d) {
             // Both the HEIF transform and its EXIF say 5, yet the row expects the upright photo,
             // so the two may together count as only one turn.
             return writeBytes(d, "imir.heic",
                               heifMade(QImage(d.filePath("photo.png")),
                                        HeifMaking().turned(5).withExif(exifTiff(5))));
         }},
        {"HEIC without a profile, its EXIF saying Adobe RGB", Colours::AdobeRgb, false,
         [](const auto& d) {
             // The HEIF carries no profile, and the expected colours are the photo's numbers read
             // as Adobe RGB.
             return writeBytes(d, "adobe.heic",
                               heifMade(QImage(d.filePath("photo.png")),
                                        HeifMaking().withExif(exifBlock(kAdobeRgbExif))));
         }},
        {"HEIC of 10 bits", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "deep.heic",
                         {{"heif-enc", "-q", "92", "-b", "10", "@photo16.png", "-o", "%o"}});
         }},
        {"HEIC with alpha", Colours::Srgb, true,
         [](const auto& d) {
             return made(d, "alpha.heic", {{"heif-enc", "-q", "92", "@alpha.png", "-o", "%o"}});
         }},
        {"AVIF", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "photo.avif",
                         {{"heif-enc", "-A", "-q", "92", "@photo.png", "-o", "%o"}});
         }},
        // WebP
        {"WebP", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "photo.webp",
                         {{"cwebp", "-quiet", "-q", "95", "@photo.png", "-o", "%o"}});
         }},
        {"WebP lossless with alpha", Colours::Srgb, true,
         [](const auto& d) {
             return made(d, "alpha.webp",
                         {{"cwebp", "-quiet", "-lossless", "-exact", "@alpha.png", "-o", "%o"}});
         }},
        {"WebP, EXIF orientation 6", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "exif6.webp",
                         {{"cwebp", "-quiet", "-q", "95", "-metadata", "exif", "@stored6.jpg", "-o",
                           "%o"}});
         }},
        {"WebP without a profile, its EXIF saying Adobe RGB", Colours::AdobeRgb, false,
         [](const auto& d) {
             return made(
                 d, "adobe.webp",
                 {{"cwebp", "-quiet", "-q", "95", "-metadata", "exif", "@adobe.jpg", "-o", "%o"}});
         }},
        {"WebP, Display P3 profile", Colours::DisplayP3, false,
         [](const auto& d) {
             return made(
                 d, "p3.webp",
                 {{"cwebp", "-quiet", "-q", "95", "-metadata", "icc", "@p3.png", "-o", "%o"}});
         }},
        {"WebP animated: its first frame", Colours::Srgb, false,
         [](const auto& d) {
             // The first frame is the coloured photo and the second the grey one, so a decoder
             // that shows any frame but the first fails the sRGB check.
             return made(d, "anim.webp",
                         {{"img2webp", "-lossless", "@photo.png", "@grey.png", "-o", "%o"}});
         }},
        // TIFF
        {"TIFF, LZW strips", Colours::Srgb, false,
         [](const auto& d) {
             return made(
                 d, "lzw.tif",
                 {{"convert", "@photo.png", "-type", "TrueColor", "-compress", "lzw", "%o"}});
         }},
        {"TIFF, tiles", Colours::Srgb, false,
         [](const auto& d) {
             // Two steps: convert writes a striped TIFF, then tiffcp rewrites it as 32 x 32 tiles
             // under the final name.
             return made(d, "tiles.tif",
                         {{"convert", "@photo.png", "-type", "TrueColor", "@strips.tif"},
                          {"tiffcp", "-t", "-w", "32", "-l", "32", "@strips.tif", "%o"}});
         }},
        {"TIFF, 16 bits", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "deep.tif",
                         {{"convert", "@photo.png", "-type", "TrueColor", "-depth", "16", "%o"}});
         }},
        {"TIFF, 16 bits in tiles, Display P3 profile", Colours::DisplayP3, false,
         [](const auto& d) {
             // As the tiled row, with 16-bit samples and the P3 profile embedded by convert before
             // tiffcp makes 64 x 64 tiles.
             return made(d, "deepp3.tif",
                         {{"convert", "@photo.png", "-type", "TrueColor", "-depth", "16",
                           "-profile", "@p3.icc", "@deepstrips.tif"},
                          {"tiffcp", "-t", "-w", "64", "-l", "64", "@deepstrips.tif", "%o"}});
         }},
        {"TIFF, Display P3 profile", Colours::DisplayP3, false,
         [](const auto& d) {
             return made(
                 d, "p3.tif",
                 {{"convert", "@photo.png", "-type", "TrueColor", "-profile", "@p3.icc", "%o"}});
         }},
        {"TIFF, CMYK", Colours::Srgb, false,
         [](const auto& d) {
             // The CMYK file is still expected back in the photo's sRGB colours within ΔE 2.
             return made(d, "cmyk.tif", {{"convert", "@photo.png", "-colorspace", "CMYK", "%o"}});
         }},
        {"TIFF, palette", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "palette.tif", {{"convert", "@photo.png", "-type", "Palette", "%o"}});
         }},
        {"TIFF, grey", Colours::Grey, false,
         [](const auto& d) {
             return made(d, "grey.tif", {{"convert", "@grey.png", "-type", "Grayscale", "%o"}});
         }},
        {"TIFF, grey of 16 bits", Colours::Grey, false,
         [](const auto& d) {
             return made(d, "grey16.tif",
                         {{"convert", "@grey.png", "-type", "Grayscale", "-depth", "16", "%o"}});
         }},
        {"TIFF, JPEG-compressed", Colours::Srgb, false,
         [](const auto& d) {
             return made(d, "jpeg.tif",
                         {{"convert", "@photo.png", "-type", "TrueColor", "-compress", "jpeg",
                           "-quality", "95", "%o"}});
         }},
        {"TIFF, Orientation 6", Colours::Srgb, false,
         [](const auto& d) {
             // The stored pixels are the photo turned 270 degrees; the second command marks the
             // file with orientation 6, so the decoder must turn it back to upright.
             return made(d, "o6.tif",
                         {{"convert", "@stored6.png", "-type", "TrueColor", "%o"},
                          {"tiffset", "-s", "274", "6", "%o"}});
         }},
        {"TIFF with alpha", Colours::Srgb, true,
         [](const auto& d) {
             return made(d, "alpha.tif",
                         {{"convert", "@alpha.png", "-type", "TrueColorAlpha", "%o"}});
         }},
    };
    return all;
}

}  // namespace

class TstFormats : public QObject {
    Q_OBJECT

private:
    // Holds every source file initTestCase writes and every file the rows make, for the whole test
    // case.
    QTemporaryDir dir_;
    QImage photo_;

    // The reference colour of one quadrant, as the decoded picture should show it in sRGB.
    QColor expected(int quadrant, Colours colours) const
    {
        const QRgb c = kColours[quadrant].rgb();
        switch (colours) {
            case Colours::DisplayP3:
                return QColor(referenceSrgb(c, displayP3Profile()));
            case Colours::AdobeRgb:
                return QColor(referenceSrgb(c, adobeRgbIccProfile()));
            case Colours::Grey:
                // The grey reference is qGray of the sRGB colour, the same values grey.png is
                // drawn with, so grey rows compare against exactly what was encoded.
                return QColor(qGray(c), qGray(c), qGray(c));
            case Colours::Srgb:
                break;
        }
        return QColor(c);
    }

    // The picture is the photo, upright, in its colours (the transparent rows: the quadrants
    // on the right half and fully see-through).
    void checkPicture(const QImage& image, Colours colours, bool alpha, const char* what)
    {
        // Alpha rows must decode to premultiplied ARGB32 and all others to RGB32.
        QVERIFY2(
            image.format() == (alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32),
            what);
        const QList<QPoint> at = centres(image.size());
        for (int q = 0; q < 4; ++q) {
            // The colour is averaged around each centre by meanAround, while alpha is read from
            // the centre pixel alone.
            const QRgb got = meanAround(image, at[q], 1);
            const int a = qAlpha(image.pixel(at[q]));
            // Quadrant 3 is the bottom-right quarter made clear in alpha.png, so it must be nearly
            // transparent (alpha under 8), and its colour is not compared.
            if (alpha && q == 3) {
                QVERIFY2(a < 8, qPrintable(QStringLiteral("%1: alpha %2 where the photo is clear")
                                               .arg(QLatin1String(what))
                                               .arg(a)));
                continue;
            }
            // The other quadrants of an alpha row must stay nearly opaque, above 247.
            if (alpha) QVERIFY2(a > 247, what);
            const double difference = colourDifference(got, expected(q, colours).rgb());
            QVERIFY2(difference < 2,
                     qPrintable(QStringLiteral("%1, quadrant %2: %3 for %4, ΔE %5")
                                    .arg(QLatin1String(what))
                                    .arg(q)
                                    .arg(QColor(got).name(), expected(q, colours).name())
                                    .arg(difference)));
        }
    }

private slots:
    // Runs once before any row and writes each source the rows name with "@": photo.png,
    // photo.jpg, p3.png, p3.icc, photo16.png, grey.png, alpha.png, adobe.jpg, stored6.png and
    // stored6.jpg.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(!pictureHelper().isEmpty(), "the picture helper is not built");
        photo_ = quadrants(kPhoto, kColours[0], kColours[1], kColours[2], kColours[3]);
        QVERIFY(photo_.save(dir_.filePath(QStringLiteral("photo.png"))));
        QVERIFY(photo_.save(dir_.filePath(QStringLiteral("photo.jpg")), "JPEG", 95));
        // The same numbers, meant as Display P3 and saying so.
        const QByteArray p3 = displayP3Profile();
        QVERIFY(!p3.isEmpty());
        QImage p3Photo = photo_;
        p3Photo.setColorSpace(QColorSpace::fromIccProfile(p3));
        QVERIFY(p3Photo.save(dir_.filePath(QStringLiteral("p3.png"))));
        QVERIFY(!writeBytes(dir_, QStringLiteral("p3.icc"), p3).isEmpty());
        // A 64-bit RGBX image is saved as 16-bit samples, the source of the 10-bit HEIC row.
        QVERIFY(photo_.convertToFormat(QImage::Format_RGBX64)
                    .save(dir_.filePath(QStringLiteral("photo16.png"))));
        QImage grey = quadrants(kPhoto, expected(0, Colours::Grey), expected(1, Colours::Grey),
                                expected(2, Colours::Grey), expected(3, Colours::Grey));
        QVERIFY(grey.save(dir_.filePath(QStringLiteral("grey.png"))));
        QImage alpha = photo_.convertToFormat(QImage::Format_ARGB32);
        // Clears the bottom-right quarter, x from 120 and y from 80 for 240 x 160, with pixel
        // value 0, fully transparent.
        for (int y = kPhoto.height() / 2; y < kPhoto.height(); ++y)
            for (int x = kPhoto.width() / 2; x < kPhoto.width(); ++x) alpha.setPixel(x, y, 0);
        QVERIFY(alpha.save(dir_.filePath(QStringLiteral("alpha.png"))));
        // The photo's sRGB numbers as a JPEG whose EXIF names Adobe RGB; the WebP Adobe row copies
        // that EXIF into its file.
        QVERIFY(
            !writeBytes(dir_, QStringLiteral("adobe.jpg"),
                        withExif(jpeg(photo_, JpegKind::Baseline, 95), exifBlock(kAdobeRgbExif)))
                 .isEmpty());
        // Stored as a camera turned a quarter stores it, with EXIF orientation 6.
        const QImage stored6 = photo_.transformed(QTransform().rotate(270));
        QVERIFY(stored6.save(dir_.filePath(QStringLiteral("stored6.png"))));
        QVERIFY(!writeBytes(dir_, QStringLiteral("stored6.jpg"),
                            withExifOrientation(jpeg(stored6, JpegKind::Baseline, 95), 6))
                     .isEmpty());
    }

    void formats_data()
    {
        QTest::addColumn<int>("row");
        // The data is only the row's index; formats() looks the Row up in rows() by it.
        for (int i = 0; i < rows().size(); ++i) QTest::addRow("%s", rows()[i].name) << i;
    }

    // Each file's size comes from its header, upright; the picture at its own size and at a
    // cell's size is the photo, upright, in its colours.
    void formats()
    {
        QFETCH(int, row);
        const Row& r = rows()[row];
        // Each file is made inside its own row, so a missing tool fails only the rows that need
        // it.
        const QString path = r.make(dir_);
        QVERIFY2(!path.isEmpty(), "the fixture could not be made");
        // The header alone must give the upright size, 240 x 160, even for rows whose pixels are
        // stored turned as 160 x 240.
        const PictureInfo info = readPictureInfo(path);
        QVERIFY2(info.ok(), qPrintable(info.error));
        QCOMPARE(info.pixels, kPhoto);
        // None of these formats may be reported as a JPEG.
        QVERIFY(!info.jpeg);
        const PictureResult whole = loadPicture(path);
        QVERIFY2(whole.ok(), qPrintable(whole.error));
        QCOMPARE(whole.picture.pixels, kPhoto);
        QCOMPARE(whole.picture.image.size(), kPhoto);
        checkPicture(whole.picture.image, r.colours, r.alpha, "own size");
        // The cell keeps the photo's 3:2 shape at a quarter of each side; pixels still reports the
        // file's own 240 x 160.
        const QSize cell(60, 40);
        const PictureResult scaled = loadPictureScaled(path, cell);
        QVERIFY2(scaled.ok(), qPrintable(scaled.error));
        QCOMPARE(scaled.picture.pixels, kPhoto);
        QCOMPARE(scaled.picture.image.size(), cell);
        checkPicture(scaled.picture.image, r.colours, r.alpha, "cell size");
    }

    // A cell no larger than the thumbnail a phone stored is drawn from the thumbnail when it has
    // the photo's shape; the viewer's quick stand-in asks for it at whatever size it has.
    void heifThumbnails_data()
    {
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<bool>("fromThumbnail");
        // With a 120 x 80 thumbnail, a 60 x 40 or 120 x 80 cell is drawn from it; 180 x 120, a
        // square thumbnail or an empty size (the full load) decode the photo itself.
        QTest::newRow("cell within the thumbnail") << QSize(120, 80) << QSize(60, 40) << true;
        QTest::newRow("cell as large as the thumbnail") << QSize(120, 80) << QSize(120, 80) << true;
        QTest::newRow("cell larger than the thumbnail")
            << QSize(120, 80) << QSize(180, 120) << false;
        QTest::newRow("thumbnail of another shape") << QSize(120, 120) << QSize(60, 40) << false;
        QTest::newRow("the photo's own size") << QSize(120, 80) << QSize() << false;
    }
    void heifThumbnails()
    {
        QFETCH(QSize, thumbnail);
        QFETCH(QSize, asked);
        QFETCH(bool, fromThumbnail);
        // The thumbnail is the grey photo, so what was decoded shows.
        const QImage grey(dir_.filePath(QStringLiteral("grey.png")));
        // IgnoreAspectRatio lets the square row really give a 120 x 120 thumbnail of a 3:2 photo.
        const QString path = writeBytes(dir_, QStringLiteral("thumbnailed.heic"),
                                        heifMade(photo_, HeifMaking().withThumbnail(grey.scaled(
                                                             thumbnail, Qt::IgnoreAspectRatio))));
        QVERIFY(!path.isEmpty());
        // An empty asked size stands for loading the picture at its own size.
        const PictureResult r =
            asked.isEmpty() ? loadPicture(path) : loadPictureScaled(path, asked);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.picture.pixels, kPhoto);
        // The grey reference shows the thumbnail was used, the sRGB one that the photo was, while
        // pixels stays the photo's size either way.
        checkPicture(r.picture.image, fromThumbnail ? Colours::Grey : Colours::Srgb, false, "");
    }

    // The thumbnail as the viewer's first picture: at its own size, however large, and the
    // file's when the thumbnail is not as large as asked for, is of another shape or there is
    // none.
    void heifThumbnailAsPreview()
    {
        const QImage grey(dir_.filePath(QStringLiteral("grey.png")));
        const QString with =
            writeBytes(dir_, QStringLiteral("preview.heic"),
                       heifMade(photo_, HeifMaking().withThumbnail(grey.scaled(120, 80))));
        const QString square =
            writeBytes(dir_, QStringLiteral("square.heic"),
                       heifMade(photo_, HeifMaking().withThumbnail(grey.scaled(120, 120))));
        const QString without =
            writeBytes(dir_, QStringLiteral("nopreview.heic"), heifMade(photo_, {}));
        QVERIFY(!with.isEmpty() && !square.isEmpty() && !without.isEmpty());
        // Neither a square thumbnail nor a file without one counts as a preview: both give
        // NotFound.
        for (const QString& none : {square, without})
            QCOMPARE(loadEmbeddedPreview(none, QSize(60, 40)).fault, PictureFault::NotFound);
        // Asked for 180 x 120, the preview still comes back at its own 120 x 80, neither enlarged
        // nor replaced by the photo.
        const PictureResult preview = loadEmbeddedPreview(with, QSize(180, 120));
        QVERIFY2(preview.ok(), qPrintable(preview.error));
        QCOMPARE(preview.picture.pixels, QSize(120, 80));
        QCOMPARE(preview.picture.image.size(), QSize(120, 80));
        checkPicture(preview.picture.image, Colours::Grey, false, "preview");
        // With embeddedPreview set, loadPictureScaled gives only the preview: a cell larger than
        // it (180 x 120) is NotFound, one within it (60 x 40) gets the grey thumbnail.
        ScaledLoad fromPreview;
        fromPreview.embeddedPreview = true;
        QCOMPARE(loadPictureScaled(with, QSize(180, 120), fromPreview).result.fault,
                 PictureFault::NotFound);
        const ScaledPicture small = loadPictureScaled(with, QSize(60, 40), fromPreview);
        QVERIFY2(small.result.ok(), qPrintable(small.result.error));
        checkPicture(small.result.picture.image, Colours::Grey, false, "small preview");
    }

    // A raw file is shown by its camera's JPEG preview, turned as the file says (its own EXIF
    // first, else the raw file's orientation); one without a preview is refused, saying so.
    void rawPreviews_data()
    {
        QTest::addColumn<int>("rawOrientation");
        QTest::addColumn<int>("previewOrientation");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("fault");
        QTest::newRow("DNG with a JPEG preview") << 1 << 0 << true << int(PictureFault::None);
        QTest::newRow("DNG turned a quarter") << 6 << 0 << true << int(PictureFault::None);
        QTest::newRow("DNG turned half, its preview's EXIF saying a quarter")
            << 3 << 8 << true << int(PictureFault::None);
        QTest::newRow("DNG without a preview") << 1 << 0 << false << int(PictureFault::NoPreview);
    }
    void rawPreviews()
    {
        QFETCH(int, rawOrientation);
        QFETCH(int, previewOrientation);
        QFETCH(bool, preview);
        QFETCH(int, fault);
        // The preview's own EXIF orientation wins over the raw file's: rows give turns of 1, 6 and
        // 8, the last with the raw file's 3 ignored.
        const int turn = previewOrientation ? previewOrientation : rawOrientation;
        // The preview is stored turned so that applying the chosen orientation gives the upright
        // photo back: 270 degrees for 6, 90 for 8, unchanged otherwise.
        const QImage stored = turn == 6   ? photo_.transformed(QTransform().rotate(270))
                              : turn == 8 ? photo_.transformed(QTransform().rotate(90))
                                          : photo_;
        QByteArray jpegPreview = jpeg(stored, JpegKind::Baseline, 95);
        if (previewOrientation) jpegPreview = withExifOrientation(jpegPreview, previewOrientation);
        // A row without a preview passes an empty QByteArray to dng.
        const QString path = writeBytes(dir_, QStringLiteral("camera.dng"),
                                        dng(preview ? jpegPreview : QByteArray(), rawOrientation));
        QVERIFY(!path.isEmpty());
        const PictureResult r = loadPicture(path);
        QCOMPARE(int(r.fault), fault);
        if (fault != int(PictureFault::None)) {
            // A missing preview gives the reason text for NoPreview, and readPictureInfo reports
            // the same fault.
            QCOMPARE(r.reason(), QStringLiteral("埋め込みプレビューがない"));
            QCOMPARE(int(readPictureInfo(path).fault), fault);
            return;
        }
        QCOMPARE(readPictureInfo(path).pixels, kPhoto);
        QCOMPARE(r.picture.pixels, kPhoto);
        checkPicture(r.picture.image, Colours::Srgb, false, "preview");
        const PictureResult cell = loadPictureScaled(path, QSize(60, 40));
        QVERIFY2(cell.ok(), qPrintable(cell.error));
        QCOMPARE(cell.picture.image.size(), QSize(60, 40));
        checkPicture(cell.picture.image, Colours::Srgb, false, "cell");
    }

    // A helper gone wrong (a decoder in a loop, a crash, nonsense or pixels that cannot be
    // trusted) costs the file its picture, with a reason, and nothing else: the next file is
    // decoded by a helper started afresh.
    void helperGoneWrong_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a decoder in a loop")
            << QByteArray("loop") << QStringLiteral("時間がかかりすぎる");
        QTest::newRow("a crash") << QByteArray("crash") << QStringLiteral("壊れている");
        QTest::newRow("nonsense") << QByteArray("garbage") << QStringLiteral("壊れている");
        QTest::newRow("pixels in memory it could shrink")
            << QByteArray("unsealed") << QStringLiteral("壊れている");
        QTest::newRow("pixels in too little memory")
            << QByteArray("short") << QStringLiteral("壊れている");
        QTest::newRow("pixels of another size")
            << QByteArray("resized") << QStringLiteral("壊れている");
    }
    void helperGoneWrong()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, reason);
        // Any WebP made from the photo serves; the fault comes from the helper, not the file.
        const QString path =
            made(dir_, "gonewrong.webp", {{"cwebp", "-quiet", "@photo.png", "-o", "%o"}});
        QVERIFY(!path.isEmpty());
        const QString real = pictureHelper();
        // Puts the real helper back and drops the mode variable however the row ends, including a
        // failed QVERIFY returning early.
        const auto restore = qScopeGuard([&] {
            endPictureHelpers();
            qunsetenv("KUMI_STANDIN");
            setPictureHelper(real);
        });
        endPictureHelpers();
        qputenv("KUMI_STANDIN", mode);
        setPictureHelper(QStringLiteral(KUMI_STANDIN_HELPER));
        const PictureResult r = loadPicture(path);
        QVERIFY(!r.ok());
        QCOMPARE(r.reason(), reason);
        endPictureHelpers();
        setPictureHelper(real);
        const PictureResult next = loadPicture(path);
        QVERIFY2(next.ok(), qPrintable(next.error));
    }

    // More callers than helpers at once (the layout's threads, the viewer, print): each waits
    // for a helper and gets its own picture.
    void manyAtOnce()
    {
        const QString webp =
            made(dir_, "many.webp", {{"cwebp", "-quiet", "-q", "95", "@photo.png", "-o", "%o"}});
        const QString tiff =
            made(dir_, "many.tif", {{"convert", "@grey.png", "-type", "TrueColor", "%o"}});
        QVERIFY(!webp.isEmpty() && !tiff.isEmpty());
        // Twenty-four jobs numbered 0 to 23; even ones load the colour WebP, odd ones the grey
        // TIFF, each at a width of 60 + i so every result can be told apart.
        QList<int> jobs(24);
        std::iota(jobs.begin(), jobs.end(), 0);
        QThreadPool pool;
        // Three threads per helper, so callers outnumber helpers and must wait for one.
        pool.setMaxThreadCount(detail::pictureHelperCount() * 3);
        // blockingMapped keeps the jobs' order, so results[i] belongs to job i.
        const QList<PictureResult> results = QtConcurrent::blockingMapped(&pool, jobs, [&](int i) {
            return loadPictureScaled(i % 2 ? tiff : webp, QSize(60 + i, 40));
        });
        for (int i = 0; i < results.size(); ++i) {
            QVERIFY2(results[i].ok(), qPrintable(results[i].error));
            QCOMPARE(results[i].picture.image.size(), QSize(60 + i, 40));
            checkPicture(results[i].picture.image, i % 2 ? Colours::Grey : Colours::Srgb, false,
                         "");
        }
    }
    // A folder of today's formats laid out as a person lays it out: the first file clicked in
    // the file list, the last Shift-clicked, "一覧表示決定" pressed. Each cell has its file's
    // upright shape and holds the photo the right way up, in its colours; so does the sheet
    // drawn for print at 300 dpi, from the files themselves.
    void folderLaysOutThroughTheWindow()
    {
        PictureFolder pics;
        // Larger than their cells, so that print reads them again. Two stored as the photo and
        // turned a quarter by their files, two stored turned back.
        const QImage landscape = photo_.scaled(kPhoto * 3);
        const QImage portrait = landscape.transformed(QTransform().rotate(90));
        const QImage stored6 = landscape.transformed(QTransform().rotate(270));
        QVERIFY(landscape.save(dir_.filePath(QStringLiteral("large.png"))));
        QVERIFY(!writeBytes(dir_, QStringLiteral("large6.jpg"),
                            withExifOrientation(jpeg(stored6, JpegKind::Baseline, 95), 6))
                     .isEmpty());
        // Each file's name in the folder, the path it was made at, and a reference to the upright
        // picture its cell must show; the referenced images live until the test ends.
        struct File {
            const char* name;
            QString made;
            const QImage& upright;
        };
        // a.heic and b.webp (stored turned, EXIF 6) are upright landscape; c.TIF (landscape
        // pixels, orientation 6) and d.dng (landscape preview, raw orientation 6) are upright
        // portrait.
        const QList<File> files = {
            {"a.heic", made(dir_, "a.heic", {{"heif-enc", "-q", "92", "@large.png", "-o", "%o"}}),
             landscape},
            {"b.webp",
             made(
                 dir_, "b.webp",
                 {{"cwebp", "-quiet", "-q", "95", "-metadata", "exif", "@large6.jpg", "-o", "%o"}}),
             landscape},
            {"c.TIF",
             made(dir_, "c.TIF",
                  {{"convert", "@large.png", "-type", "TrueColor", "%o"},
                   {"tiffset", "-s", "274", "6", "%o"}}),
             portrait},
            {"d.dng", writeBytes(dir_, "d.dng", dng(jpeg(landscape, JpegKind::Baseline, 95), 6)),
             portrait},
        };
        for (const File& f : files) {
            QVERIFY2(!f.made.isEmpty(), f.name);
            QVERIFY(QFile::copy(f.made, pics.dir.filePath(QLatin1String(f.name))));
        }

        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->Combo2->setText(QStringLiteral("模様無"));
        QVERIFY(f1->Dir1->setPath(pics.path()));
        QCOMPARE(f1->File1->entryCount(), files.size());
        // Gives the centre of the entry's rectangle in viewport coordinates, or (-1,-1) unless
        // exactly one entry has the name.
        auto entryAt = [f1](const char* name) {
            const QList<QListWidgetItem*> found =
                f1->File1->findItems(QLatin1String(name), Qt::MatchExactly);
            return found.size() == 1 ? f1->File1->visualItemRect(found.first()).center()
                                     : QPoint(-1, -1);
        };
        // A click on the first name and a Shift-click on the last selects the whole sorted range,
        // all four files.
        QTest::mouseClick(f1->File1->viewport(), Qt::LeftButton, {}, entryAt("a.heic"));
        QTest::mouseClick(f1->File1->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          entryAt("d.dng"));
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QVERIFY(app.ui.done());
        // maxid counts the pictures laid out, one per file.
        QCOMPARE(int(ctx.state.maxid), files.size());

        // Quadrant colours of `image` (the cell at `what`) where the upright photo has them.
        auto checkQuadrants = [](const QImage& image, const QImage& upright, const QString& what) {
            for (const QPoint at : centres(image.size())) {
                // Maps the cell point back to the upright photo: the centre (15,10) of a 60 x 40
                // cell reads the 720 x 480 photo at (180,120).
                const QRgb want = upright.pixel(at.x() * upright.width() / image.width(),
                                                at.y() * upright.height() / image.height());
                const QRgb got = meanAround(image, at, 1);
                QVERIFY2(colourDifference(got, want) < 2,
                         qPrintable(QStringLiteral("%1: %2 where the photo has %3")
                                        .arg(what, QColor(got).name(), QColor(want).name())));
            }
        };
        Form2* f2 = ctx.forms().form2();
        for (int i = 0; i < files.size(); ++i) {
            const QImage& upright = files[i].upright;
            const QRect area = f2->Imagex(i + 1)->geometry();
            const QString what = QLatin1String(files[i].name);
            // Cross-multiplied shapes must agree within rounding: a 300 x 200 cell for 720 x 480
            // gives 0, while 300 x 201 gives |144000 - 144720| = 720, over the allowed 300.
            QVERIFY2(std::abs(area.width() * upright.height() - area.height() * upright.width()) <=
                         std::max(area.width(), area.height()),
                     qPrintable(QStringLiteral("%1: a cell of %2 x %3")
                                    .arg(what)
                                    .arg(area.width())
                                    .arg(area.height())));
            const QImage held = f2->Imagex(i + 1)->picture();
            // A cell keeps the picture at its upright size when that fits the cell's width, and at
            // the cell's size otherwise.
            QCOMPARE(held.size(), upright.width() <= area.width() ? upright.size() : area.size());
            checkQuadrants(held, upright, what);
            // A failed check inside the lambda returns from the lambda only, so the loop stops
            // here at the first file that failed.
            if (QTest::currentTestFailed()) return;
        }

        const SheetSnapshot sheet = takeSnapshot(ctx);
        SheetRenderer renderer = rendererForSheet(ctx, sheet);
        // Twips at 1440 per inch become pixels at 300 dpi: a cell 1440 twips wide is 300 pixels in
        // the printed image.
        const double scale = 300.0 / 1440;
        QImage printed(SheetRenderer::outputSize(renderer.sizeTwips(), scale),
                       QImage::Format_RGB32);
        printed.fill(Qt::white);
        QPainter painter(&printed);
        renderer.render(painter, scale, QPointF(0, 0), printed.rect());
        painter.end();
        // fellBack() must be empty; whatever it lists is joined into the failure message.
        QVERIFY2(renderer.fellBack().isEmpty(), qPrintable(renderer.fellBack().join(u' ')));
        QCOMPARE(sheet.cells.size(), files.size());
        for (int i = 0; i < files.size(); ++i) {
            const QRectF twips = sheet.cells[i].rect;
            // The left and top edges round up and the right and bottom round down less one, so the
            // copy lies inside the cell: a left edge at 1441 twips gives 300.2 and so column 301.
            const QRect at(
                QPoint(int(std::ceil(twips.left() * scale)), int(std::ceil(twips.top() * scale))),
                QPoint(int(twips.right() * scale) - 1, int(twips.bottom() * scale) - 1));
            checkQuadrants(printed.copy(at), files[i].upright,
                           QStringLiteral("%1 printed").arg(QLatin1String(files[i].name)));
        }
    }

    // `kumishashin sheet` over a folder of a HEIC and a DNG lays both out, the photo's colours
    // in the sheet it writes.
    void sheetCommandReadsThem()
    {
        PictureFolder pics;
        const QString folder = pics.path() + QLatin1Char('/');
        const QString heic =
            made(dir_, "phone.heic", {{"heif-enc", "-q", "92", "@photo.png", "-o", "%o"}});
        QVERIFY(!heic.isEmpty() && QFile::copy(heic, folder + QStringLiteral("phone.heic")));
        QVERIFY(!writeBytes(pics.dir, QStringLiteral("camera.dng"),
                            dng(jpeg(photo_, JpegKind::Baseline, 95), 1))
                     .isEmpty());
        QTemporaryDir out;
        const QString sheet = out.filePath(QStringLiteral("sheet.png"));
        QProcess child;
        child.start(QStringLiteral(KUMI_PROGRAM),
                    {QStringLiteral("sheet"), pics.path(), QStringLiteral("-o"), sheet});
        // Up to 120 seconds for the child to finish.
        QVERIFY(child.waitForFinished(120000));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(errors));
        // The child must report on stderr that both pictures were laid out.
        QVERIFY2(errors.contains(QStringLiteral("2 pictures laid out")), qPrintable(errors));
        // Each of the photo's colours covers a quarter of both pictures in the sheet.
        const QImage drawn = QImage(sheet).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!drawn.isNull());
        for (const QColor& colour : kColours) {
            // Counts pixels within 5 of the colour on each channel.
            qint64 near = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
                for (int x = 0; x < drawn.width(); ++x)
                    near += std::abs(qRed(line[x]) - colour.red()) < 6 &&
                            std::abs(qGreen(line[x]) - colour.green()) < 6 &&
                            std::abs(qBlue(line[x]) - colour.blue()) < 6;
            }
            // More than 800 pixels, 20 x 20 for each of the two pictures, must carry each colour.
            QVERIFY2(near > 2 * 20 * 20,
                     qPrintable(QStringLiteral("%1: %2 pixels").arg(colour.name()).arg(near)));
        }
    }
};

// QTEST_MAIN supplies main and runs the private slots in order, initTestCase first.
QTEST_MAIN(TstFormats)
#include "tst_formats.moc"
