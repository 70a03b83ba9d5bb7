// Colour profiles: photos stored in Display P3 and Adobe RGB come out of every decode in sRGB, as
// ImageMagick (LittleCMS underneath) converts them; photos without a profile, or with one that
// describes sRGB or cannot be used, keep their pixels bit for bit.

#include "fixtures/exiffixtures.h"
#include "fixtures/picturefixtures.h"
#include "fixtures/profilefixtures.h"
#include "pictures/colourprofiles.h"
#include "pictures/pictures.h"
#include "pictures/thumbnails.h"
#include "printing/output.h"
#include "printing/renderer.h"
#include "sheet/form2.h"
#include "sheet/layout.h"
#include "sheet/snapshot.h"
#include "support/sheetfixture.h"
#include "viewer/form3.h"

#include <turbojpeg.h>
#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kumi;
using namespace kumi::fixtures;
using namespace kumi::test;

namespace {

// The middle of patch i of a card drawn `size` large.
QPoint patchCentre(int i, QSize size)
{
    return {int((i % 4 + 0.5) * size.width() / 4), int((i / 4 + 0.5) * size.height() / 2)};
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

// libjpeg-turbo's own decode of a JPEG, colour profile or not: the pixels as stored.
QImage storedPixels(const QByteArray& jpeg)
{
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    QImage out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    if (tjDecompressHeader3(tj, bytes, jpeg.size(), &w, &h, &sub, &space) == 0) {
        out = QImage(w, h, QImage::Format_RGB32);
        if (tjDecompress2(tj, bytes, jpeg.size(), out.bits(), w, int(out.bytesPerLine()), h,
                          TJPF_BGRX, 0) != 0)
            out = QImage();
    }
    tjDestroy(tj);
    return out;
}

int channelsApart(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

QImage opaque(QImage image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Patch by patch, how far `image` (the card drawn over `area` of it) is from `reference`; the
// first patch further than CIEDE2000 2 is named in `why`.
bool looksLike(const QImage& image, const QRect& area, const QImage& reference, QString* why)
{
    for (int i = 0; i < 8; ++i) {
        const QRgb expected = meanAround(reference, patchCentre(i, reference.size()));
        const QRgb got = meanAround(image, area.topLeft() + patchCentre(i, area.size()), 1);
        const double difference = colourDifference(got, expected);
        if (difference >= 2) {
            *why = QStringLiteral("patch %1: #%2 where ImageMagick has #%3 (CIEDE2000 %4)")
                       .arg(i)
                       .arg(got & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                       .arg(expected & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                       .arg(difference);
            return false;
        }
    }
    return true;
}

// True when a picture's stated colour space is sRGB: its primaries, and colours carried over to
// sRGB unchanged (the curve may be stated as a table).
bool describesSrgb(const QColorSpace& space)
{
    if (!space.isValid() || space.primaries() != QColorSpace::Primaries::SRgb) return false;
    const QColorTransform toSrgb = space.transformationToColorSpace(QColorSpace::SRgb);
    for (const QRgb c : kPatchColours)
        if (channelsApart(toSrgb.map(c), c) > 1) return false;
    return true;
}

// The largest picture a PDF file embeds, as pdfimages takes it out.
QImage largestPictureIn(const QString& pdf)
{
    QTemporaryDir out;
    QProcess::execute(QStringLiteral("pdfimages"),
                      {QStringLiteral("-png"), pdf, out.filePath(QStringLiteral("p"))});
    QImage largest;
    for (const QString& name : QDir(out.path()).entryList({QStringLiteral("*.png")})) {
        const QImage image(out.filePath(name));
        if (qint64(image.width()) * image.height() > qint64(largest.width()) * largest.height())
            largest = image;
    }
    return largest.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TstProfiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (adobeRgbProfile().isEmpty() || srgbProfile().isEmpty())
            QSKIP("icc-profiles-free is not installed");
        if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
            QSKIP("ImageMagick's convert is not installed");
    }

    // A photo with an embedded profile decodes to the sRGB colours ImageMagick makes of it, at
    // its own size, scaled down (the layout's and the viewer's decodes), and stood up by its EXIF
    // orientation first.
    void photosInOtherColourSpacesComeOutInSrgb_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bmp");
        QTest::addColumn<QSize>("scaledTo");
        QTest::addRow("Display P3") << "p3" << 1 << QList<int>() << 1 << false << QSize();
        QTest::addRow("Adobe RGB") << "adobe" << 1 << QList<int>() << 1 << false << QSize();
        QTest::addRow("Display P3 in three segments, stored out of order")
            << "p3" << 3 << QList<int>{3, 1, 2} << 1 << false << QSize();
        QTest::addRow("Adobe RGB turned a quarter by EXIF")
            << "adobe" << 1 << QList<int>() << 6 << false << QSize();
        QTest::addRow("Display P3 scaled to an eighth")
            << "p3" << 1 << QList<int>() << 1 << false << QSize(32, 16);
        QTest::addRow("Adobe RGB turned and scaled to a quarter")
            << "adobe" << 1 << QList<int>() << 8 << false << QSize(32, 64);
        QTest::addRow("Display P3 BMP") << "p3" << 1 << QList<int>() << 1 << true << QSize();
        QTest::addRow("Adobe RGB BMP scaled")
            << "adobe" << 1 << QList<int>() << 1 << true << QSize(128, 64);
        QTest::addRow("Display P3 after 200 other APP2 segments of 60 kB")
            << "p3" << 1 << QList<int>() << 1 << false << QSize();
    }
    void photosInOtherColourSpacesComeOutInSrgb()
    {
        QFETCH(QString, profile);
        QFETCH(int, pieces);
        QFETCH(QList<int>, order);
        QFETCH(int, orientation);
        QFETCH(bool, bmp);
        QFETCH(QSize, scaledTo);
        const QByteArray icc =
            profile == QLatin1String("p3") ? displayP3Profile() : adobeRgbProfile();
        QVERIFY(!icc.isEmpty());
        QTemporaryDir dir;
        const QImage card = patchCard();
        const QByteArray stored = jpeg(card, JpegKind::Baseline, 100);
        // ImageMagick's reference is made of the same pixels with the profile in one segment, as
        // it reads no profile from a BMP and puts segments together in file order; the BMP's
        // pixels are the card's own, which the JPEG's centres hold within a step.
        QImage reference = convertedToSrgbByImageMagick(
            writeFile(dir, QStringLiteral("reference.jpg"), withIccProfile(stored, icc)));
        QString path;
        if (bmp) {
            path = writeFile(dir, QStringLiteral("card.bmp"), bmpWithProfile(card, icc));
        } else {
            QByteArray file = orientation != 1 ? withExifOrientation(stored, orientation) : stored;
            if (QByteArray(QTest::currentDataTag()).contains("other APP2")) {
                // What a camera's maker writes there (Flashpix extensions and the like).
                QByteArray other(
                    "\xFF\xE2\xEA\x62"
                    "FPXR",
                    8);
                other += QByteArray(60000 - 4, '\x33');
                const qsizetype at = afterApplicationSegments(file);
                file = file.left(at) + other.repeated(200) + file.mid(at);
            }
            path = writeFile(dir, QStringLiteral("card.jpg"),
                             withIccProfile(file, icc, pieces, order));
            // ImageMagick does not stand the picture up; its reference is turned here.
            if (orientation == 6) reference = reference.transformed(QTransform().rotate(90));
            if (orientation == 8) reference = reference.transformed(QTransform().rotate(270));
        }
        QVERIFY(!path.isEmpty());
        QVERIFY(!reference.isNull());

        const PictureResult loaded =
            scaledTo.isEmpty() ? loadPicture(path) : loadPictureScaled(path, scaledTo);
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        const QImage image = opaque(loaded.picture.image);
        const bool turned = orientation == 6 || orientation == 8;
        QCOMPARE(loaded.picture.pixels, turned ? card.size().transposed() : card.size());
        double furthestFromRaw = 0;
        for (int i = 0; i < 8; ++i) {
            // The card's patches, turned with it: locate them on the upright reference.
            const QPoint onReference = patchCentre(i, card.size());
            QPoint at = onReference;
            QPoint onImage = patchCentre(i, image.size());
            if (turned) {
                // Patch centres of the stored card map onto the turned picture.
                const QPointF unit(double(onReference.x()) / card.width(),
                                   double(onReference.y()) / card.height());
                const QPointF turnedUnit = orientation == 6 ? QPointF(1 - unit.y(), unit.x())
                                                            : QPointF(unit.y(), 1 - unit.x());
                at = QPoint(int(turnedUnit.x() * reference.width()),
                            int(turnedUnit.y() * reference.height()));
                onImage = QPoint(int(turnedUnit.x() * image.width()),
                                 int(turnedUnit.y() * image.height()));
            }
            const QRgb expected = meanAround(reference, at);
            const QRgb got = meanAround(image, onImage, scaledTo.isEmpty() ? 2 : 1);
            const double difference = colourDifference(got, expected);
            QVERIFY2(difference < 2, qPrintable(QStringLiteral("patch %1: %2 where ImageMagick has "
                                                               "%3 (CIEDE2000 %4)")
                                                    .arg(i)
                                                    .arg(got, 6, 16)
                                                    .arg(expected, 6, 16)
                                                    .arg(difference)));
            furthestFromRaw =
                std::max(furthestFromRaw, colourDifference(kPatchColours[i], expected));
        }
        // The card must look different in sRGB, or this test could not tell.
        QVERIFY2(furthestFromRaw > 3, qPrintable(QString::number(furthestFromRaw)));
    }

    // A camera set to Adobe RGB commonly writes no profile, only EXIF: ColorSpace "uncalibrated"
    // and the interoperability index "R03". Such a photo decodes to the colours LittleCMS makes
    // of it with Debian's Adobe RGB profile; "R98", ColorSpace sRGB or half of the pair leave
    // the pixels as stored, and a profile in the file wins over what EXIF says. The same holds
    // for a camera's preview standing in for the photo.
    void adobeRgbSaidByExifOnly_data()
    {
        QTest::addColumn<int>("colourSpace");
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QString>("embedded");  // "p3": a Display P3 profile in the file
        QTest::addColumn<QString>("load");      // "whole", "scaled", "preview"
        QTest::addColumn<QString>("expected");  // the colour space the pixels are read in
        QTest::addRow("uncalibrated, R03") << 0xFFFF << QByteArray("R03") << false << ""
                                           << "whole"
                                           << "adobe";
        QTest::addRow("uncalibrated, R03, big-endian") << 0xFFFF << QByteArray("R03") << true << ""
                                                       << "whole"
                                                       << "adobe";
        QTest::addRow("uncalibrated, R03, scaled to a quarter")
            << 0xFFFF << QByteArray("R03") << false << ""
            << "scaled"
            << "adobe";
        QTest::addRow("uncalibrated, R03, the camera's preview")
            << 0xFFFF << QByteArray("R03") << false << ""
            << "preview"
            << "adobe";
        QTest::addRow("uncalibrated, R98") << 0xFFFF << QByteArray("R98") << false << ""
                                           << "whole"
                                           << "srgb";
        QTest::addRow("sRGB, R03") << 1 << QByteArray("R03") << false << ""
                                   << "whole"
                                   << "srgb";
        QTest::addRow("uncalibrated, no index") << 0xFFFF << QByteArray() << false << ""
                                                << "whole"
                                                << "srgb";
        QTest::addRow("no colour space, R03") << 0 << QByteArray("R03") << false << ""
                                              << "whole"
                                              << "srgb";
        QTest::addRow("uncalibrated, R03, a Display P3 profile in the file")
            << 0xFFFF << QByteArray("R03") << false << "p3"
            << "whole"
            << "p3";
    }
    void adobeRgbSaidByExifOnly()
    {
        QFETCH(int, colourSpace);
        QFETCH(QByteArray, index);
        QFETCH(bool, bigEndian);
        QFETCH(QString, embedded);
        QFETCH(QString, load);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QImage card = patchCard();
        const QByteArray plain = jpeg(card, JpegKind::Baseline, 100);
        QByteArray file = withExif(plain, exifBlock({0, colourSpace, index, bigEndian}));
        if (embedded == QLatin1String("p3")) file = withIccProfile(file, displayP3Profile());
        if (load == QLatin1String("preview"))  // the photo carries the EXIF; its preview none
            file = withEmbeddedPreview(file, plain);
        const QString path = writeFile(dir, QStringLiteral("card.jpg"), file);
        const PictureResult loaded = load == QLatin1String("whole") ? loadPicture(path)
                                     : load == QLatin1String("scaled")
                                         ? loadPictureScaled(path, QSize(64, 32))
                                         : loadEmbeddedPreview(path, QSize());
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        const QImage image = opaque(loaded.picture.image);
        const QImage stored = storedPixels(plain);
        const QByteArray profile = expected == QLatin1String("adobe") ? adobeRgbProfile()
                                   : expected == QLatin1String("p3")  ? displayP3Profile()
                                                                      : QByteArray();
        for (int i = 0; i < 8; ++i) {
            const QRgb raw = meanAround(stored, patchCentre(i, stored.size()));
            const QRgb want = profile.isEmpty() ? raw : toSrgbByLittleCms(raw, profile);
            const QRgb got = meanAround(image, patchCentre(i, image.size()), 1);
            QVERIFY2(colourDifference(got, want) < 2,
                     qPrintable(QStringLiteral("patch %1: #%2 where LittleCMS has #%3")
                                    .arg(i)
                                    .arg(got & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                    .arg(want & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
            // Adobe RGB read as sRGB looks visibly different, or this could not tell.
            if (i == 1 && !profile.isEmpty()) QVERIFY(colourDifference(raw, want) > 3);
        }
    }

    // Pixels as stored, bit for bit, whenever there is nothing to convert or nothing usable to
    // convert with: the photo is taken as sRGB.
    void picturesWithoutAUsableProfileKeepTheirPixels_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("count");
        const QByteArray p3 = displayP3Profile();
        QByteArray scrambled = p3;
        for (qsizetype i = 128; i < scrambled.size(); i += 7)
            scrambled[i] = char(scrambled[i] ^ 0x5A);
        QFile grey(QStringLiteral("/usr/share/color/icc/Gray.icc"));
        QVERIFY(grey.open(QIODevice::ReadOnly));
        QTest::addRow("no profile") << QByteArray() << 1 << QList<int>() << 0;
        QTest::addRow("an sRGB profile") << srgbProfile() << 1 << QList<int>() << 0;
        QTest::addRow("a profile cut short") << p3.left(p3.size() / 2) << 1 << QList<int>() << 0;
        QTest::addRow("a profile with its tags scrambled") << scrambled << 1 << QList<int>() << 0;
        QTest::addRow("not a profile at all") << QByteArray(600, '\x7F') << 1 << QList<int>() << 0;
        QTest::addRow("a grey profile on a colour photo")
            << grey.readAll() << 1 << QList<int>() << 0;
        QTest::addRow("the second of three segments missing") << p3 << 3 << QList<int>{1, 3} << 0;
        QTest::addRow("a segment twice") << p3 << 3 << QList<int>{1, 2, 2, 3} << 0;
        QTest::addRow("segments counting differently") << p3 << 3 << QList<int>() << 4;
        QTest::addRow("segment number zero") << p3 << 3 << QList<int>{0, 1, 2} << 0;
        // More than any profile a photo carries: left out as it is read.
        QTest::addRow("segments of 5 MB")
            << QByteArray(5 << 20, '\x21') << 100 << QList<int>() << 0;
    }
    void picturesWithoutAUsableProfileKeepTheirPixels()
    {
        QFETCH(QByteArray, profile);
        QFETCH(int, pieces);
        QFETCH(QList<int>, numbers);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QByteArray plain = jpeg(patchCard(), JpegKind::Baseline, 90);
        const QByteArray file =
            profile.isEmpty() ? plain : withIccProfile(plain, profile, pieces, numbers, count);
        const QString path = writeFile(dir, QStringLiteral("photo.jpg"), file);
        const PictureResult loaded = loadPicture(path);
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        QCOMPARE(loaded.picture.image, storedPixels(plain));
        // The same for the decoder's own scaling.
        const QString plainPath = writeFile(dir, QStringLiteral("plain.jpg"), plain);
        QCOMPARE(loadPictureScaled(path, QSize(64, 32)).picture.image,
                 loadPictureScaled(plainPath, QSize(64, 32)).picture.image);
    }

    // A BMP whose header says sRGB or names a profile file is taken as sRGB; so is one whose
    // embedded profile lies outside the file.
    void bmpsWithoutAnEmbeddedProfileKeepTheirPixels_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("sRGB colour space") << "";
        QTest::addRow("the Windows colour space") << "Win ";
        QTest::addRow("a linked profile file") << "LINK";
        QTest::addRow("embedded, but past the end of the file") << "past";
    }
    void bmpsWithoutAnEmbeddedProfileKeepTheirPixels()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QImage card = patchCard(8);
        BmpOptions options;
        options.header = BmpHeader::V5;
        QByteArray file = bmp(card, options);
        if (change == QLatin1String("past")) {
            file = bmpWithProfile(card, displayP3Profile());
            file.chop(100);
            file[2] = char(file.size() & 0xFF);
        } else if (!change.isEmpty()) {
            const QByteArray type = change.toLatin1();
            for (int i = 0; i < 4; ++i) file[14 + 56 + i] = type[3 - i];
            if (change == QLatin1String("LINK")) {
                // The profile named by a path, as Windows writes it, after the pixels.
                const QByteArray name("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
                const qsizetype at = file.size();
                file += name + '\0';
                for (int i = 0; i < 4; ++i) {
                    file[14 + 112 + i] = char(((at - 14) >> (8 * i)) & 0xFF);
                    file[14 + 116 + i] = char(((name.size() + 1) >> (8 * i)) & 0xFF);
                }
            }
        }
        const PictureResult loaded = loadPicture(writeFile(dir, QStringLiteral("card.bmp"), file));
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        QCOMPARE(opaque(loaded.picture.image), card);
    }

    // A photo in another colour space looks the same on the sheet, in the thumbnail the layout
    // writes, in the viewer, and in the JPEG, PNG and PDF made for print as ImageMagick shows
    // it; the outputs say they are sRGB.
    void aPhotoLooksTheSameEverywhere_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addRow("Display P3") << "p3";
        QTest::addRow("Adobe RGB") << "adobe";
        QTest::addRow("Adobe RGB said by EXIF only") << "adobe exif";
    }
    void aPhotoLooksTheSameEverywhere()
    {
        QFETCH(QString, profile);
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("poppler-utils is not installed");
        const QByteArray icc =
            profile == QLatin1String("p3") ? displayP3Profile() : adobeRgbProfile();
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        const QByteArray stored = jpeg(patchCard(128), JpegKind::Baseline, 100);
        // ImageMagick reads no EXIF colour space: its reference is the same pixels carrying the
        // profile, in a folder of its own.
        QTemporaryDir referenceDir;
        const QImage reference = convertedToSrgbByImageMagick(
            writeFile(referenceDir, QStringLiteral("card.jpg"), withIccProfile(stored, icc)));
        const QString path =
            writeFile(pics.dir, QStringLiteral("card.jpg"),
                      profile == QLatin1String("adobe exif")
                          ? withExif(stored, exifBlock({0, 0xFFFF, QByteArray("R03"), false}))
                          : withIccProfile(stored, icc));
        QVERIFY(!reference.isNull());
        QString why;

        selectFiles(ctx, pics.path());
        QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
        QCOMPARE(int(ctx.state.maxid), 1);
        const ImageBox* cell = ctx.forms().form2()->Imagex(1);
        const QImage onSheet = opaque(cell->picture());
        QVERIFY2(looksLike(onSheet, onSheet.rect(), reference, &why), qPrintable("sheet: " + why));

        waitForThumbnails(ctx);
        const QImage thumbnail = opaque(QImage(qEnvironmentVariable("XDG_CACHE_HOME") +
                                               QStringLiteral("/thumbnails/x-large/") +
                                               thumbnailFileName(thumbnailUri(path))));
        QVERIFY(!thumbnail.isNull());
        QVERIFY2(looksLike(thumbnail, thumbnail.rect(), reference, &why),
                 qPrintable("thumbnail: " + why));

        QTest::mouseDClick(ctx.forms().form2()->Imagex(1), Qt::LeftButton);
        QCOMPARE(ctx.forms().form1()->Label2->caption(), QStringLiteral("1"));
        QTest::mouseClick(ctx.forms().form1()->Command8, Qt::LeftButton);
        Form3* f3 = ctx.forms().form3();
        QTRY_VERIFY(f3->Image1->isVisible() && f3->Image1->decodedPicture().has_value());
        const QImage inViewer = opaque(f3->Image1->picture());
        QVERIFY2(looksLike(inViewer, inViewer.rect(), reference, &why),
                 qPrintable("viewer: " + why));

        // Print at 150 dots an inch: where the cell lies on the sheet, the photo.
        const kumi::Display& d = ctx.display;
        const double scale = 150 / 1440.0;
        const QRectF cellTwips(d.left(cell), d.top(cell), d.width(cell), d.height(cell));
        const QRect cellArea((cellTwips.topLeft() * scale).toPoint(),
                             (cellTwips.bottomRight() * scale).toPoint());
        for (const OutputKind kind : {OutputKind::Jpeg, OutputKind::Png}) {
            SheetRenderer renderer = rendererForSheet(ctx, takeSnapshot(ctx));
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QString error;
            QVERIFY(writeSheetPicture(buffer, renderer, kind, 150, 95, {}, &error));
            const QImage printed = QImage::fromData(buffer.data());
            QVERIFY(describesSrgb(printed.colorSpace()));
            QVERIFY2(looksLike(opaque(printed), cellArea, reference, &why),
                     qPrintable(QStringLiteral("print %1: %2").arg(int(kind)).arg(why)));
        }
        SheetRenderer renderer = rendererForSheet(ctx, takeSnapshot(ctx));
        const QString pdf = pics.dir.filePath(QStringLiteral("sheet.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString error;
        QVERIFY(writeSheetPdf(file, renderer, 150, PaperChoice{}, {}, &error));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("/OutputIntents") && bytes.contains("/DestOutputProfile"));
        const QImage inPdf = largestPictureIn(pdf);
        QVERIFY2(looksLike(inPdf, inPdf.rect(), reference, &why), qPrintable("PDF: " + why));
    }
};

QTEST_MAIN(TstProfiles)
#include "tst_profiles.moc"
