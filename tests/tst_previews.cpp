// The large preview a camera stores inside a JPEG photo: found through the photo's Multi-Picture
// Format index, decoded upright and in sRGB, used by the layout when it is as large as the cell
// (and for the thumbnail it writes), never for print, and never mistaken for what is not one.

#include "fixtures/jpegsegments.h"
#include "fixtures/picturefixtures.h"
#include "fixtures/profilefixtures.h"
#include "pictures/pictures.h"
#include "printing/renderer.h"
#include "sheet/form2.h"
#include "sheet/layout.h"
#include "sheet/snapshot.h"
#include "support/sheetfixture.h"

#include <QFile>
#include <QPainter>
#include <QTest>

using namespace kumi;
using namespace kumi::fixtures;
using namespace kumi::test;

namespace {

const QColor kPhotoColour(40, 90, 200);     // what the photo itself shows
const QColor kPreviewColour(200, 150, 40);  // what its preview shows, to tell them apart

// A photo of `size` (as stored) filled with the photo's colour, a darker block in its top-left
// corner so that turning shows.
QImage card(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 4, size.height() / 4, colour.darker(300));
    return image;
}

QByteArray photoWithPreview(QSize photo, QSize preview, quint32 kind = kMpfLargeThumbnail,
                            bool bigEndian = false, qint64 offsetShift = 0)
{
    return withEmbeddedPreview(jpeg(card(photo, kPhotoColour), JpegKind::Baseline, 90),
                               jpeg(card(preview, kPreviewColour), JpegKind::Baseline, 90), kind,
                               bigEndian, offsetShift);
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

bool near(QRgb a, const QColor& b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance &&
           std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QRgb middle(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

void layOut(Context& ctx, const QString& folder)
{
    selectFiles(ctx, folder);
    QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
}

}  // namespace

class TstPreviews : public QObject {
    Q_OBJECT
private slots:
    // The preview decodes on its own, as large as it is, turned as the photo is turned.
    void previewStandsInForThePhoto_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<int>("orientation");
        QTest::addRow("index in Intel byte order") << false << 1;
        QTest::addRow("index in Motorola byte order") << true << 1;
        QTest::addRow("photo turned clockwise by EXIF") << false << 6;
        QTest::addRow("photo turned half round by EXIF") << true << 3;
    }
    void previewStandsInForThePhoto()
    {
        QFETCH(bool, bigEndian);
        QFETCH(int, orientation);
        QTemporaryDir dir;
        QByteArray primary = jpeg(card({1200, 800}, kPhotoColour), JpegKind::Baseline, 90);
        if (orientation != 1) primary = withExifOrientation(primary, orientation);
        const QString path =
            writeFile(dir.filePath(QStringLiteral("photo.jpg")),
                      withEmbeddedPreview(
                          primary, jpeg(card({480, 320}, kPreviewColour), JpegKind::Baseline, 90),
                          kMpfLargeThumbnail, bigEndian));
        const PictureResult preview = loadEmbeddedPreview(path, QSize());
        QVERIFY2(preview.ok(), qPrintable(preview.error));
        const bool turned = orientation == 6;
        QCOMPARE(preview.picture.pixels, turned ? QSize(320, 480) : QSize(480, 320));
        const QImage& image = preview.picture.image;
        QCOMPARE(image.size(), preview.picture.pixels);
        QVERIFY(near(middle(image), kPreviewColour));
        // The dark corner block of the stored picture, where turning puts it.
        const QPoint corner = orientation == 6   ? QPoint(image.width() - 10, 10)
                              : orientation == 3 ? QPoint(image.width() - 10, image.height() - 10)
                                                 : QPoint(10, 10);
        QVERIFY(near(image.pixel(corner), kPreviewColour.darker(300)));
        // Asked for less, the decoder's own scaling gives no less than asked (a quarter).
        const PictureResult quarter =
            loadEmbeddedPreview(path, turned ? QSize(70, 100) : QSize(100, 70));
        QVERIFY(quarter.ok());
        QCOMPARE(quarter.picture.image.size(), turned ? QSize(80, 120) : QSize(120, 80));
        // The photo itself is as it always was.
        const PictureResult photo = loadPicture(path);
        QVERIFY(photo.ok());
        QCOMPARE(photo.picture.pixels, turned ? QSize(800, 1200) : QSize(1200, 800));
        QVERIFY(near(middle(photo.picture.image), kPhotoColour));
    }

    // A preview without a profile of its own is in the photo's colour space.
    void previewTakesThePhotosProfile()
    {
        const QByteArray p3 = displayP3Profile();
        QTemporaryDir dir;
        const QByteArray primary =
            withIccProfile(jpeg(card({1200, 800}, kPhotoColour), JpegKind::Baseline, 90), p3);
        const QByteArray previewJpeg =
            jpeg(card({480, 320}, kPreviewColour), JpegKind::Baseline, 90);
        const QString path = writeFile(dir.filePath(QStringLiteral("photo.jpg")),
                                       withEmbeddedPreview(primary, previewJpeg));
        // What the preview's pixels are in sRGB: the same JPEG carrying the profile itself.
        const QString alone =
            writeFile(dir.filePath(QStringLiteral("alone.jpg")), withIccProfile(previewJpeg, p3));
        const PictureResult preview = loadEmbeddedPreview(path, QSize());
        const PictureResult expected = loadPicture(alone);
        QVERIFY(preview.ok() && expected.ok());
        QCOMPARE(preview.picture.image, expected.picture.image);
        QVERIFY(!near(middle(preview.picture.image), kPreviewColour, 4));
    }

    // Only a large preview of the photo's own shape, wholly within the file, stands for it.
    void noPreviewIsTakenForWhatIsNotOne_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QSize photo(1200, 800);
        QTest::addRow("the other eye of a stereo pair")
            << photoWithPreview(photo, {480, 320}, kMpfDisparity);
        QTest::addRow("a preview of another shape") << photoWithPreview(photo, {480, 270});
        QTest::addRow("an index pointing past the end")
            << photoWithPreview(photo, {480, 320}, kMpfLargeThumbnail, false, 1 << 20);
        QTest::addRow("an index pointing into the photo")
            << photoWithPreview(photo, {480, 320}, kMpfLargeThumbnail, false, -2000);
        QTest::addRow("a preview larger than the photo") << photoWithPreview(photo, {2400, 1600});
        QTest::addRow("no index") << jpeg(card(photo, kPhotoColour), JpegKind::Baseline, 90);
        QTest::addRow("not a JPEG") << bmp(card(photo, kPhotoColour), BmpOptions());
        const QByteArray whole = photoWithPreview(photo, {480, 320});
        const QByteArray cut =
            whole.left(whole.size() -
                       jpeg(card({480, 320}, kPreviewColour), JpegKind::Baseline, 90).size() / 2);
        QTest::addRow("a preview cut short (its header still there)") << cut;
    }
    void noPreviewIsTakenForWhatIsNotOne()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(QStringLiteral("photo.jpg")), file);
        const PictureResult preview = loadEmbeddedPreview(path, QSize());
        QVERIFY(!preview.ok());
        QVERIFY(preview.picture.image.isNull());
        const PictureResult photo = loadPicture(path);
        QVERIFY2(photo.ok(), qPrintable(photo.error));
        QVERIFY(near(middle(photo.picture.image), kPhotoColour));
    }

    // A layout decodes the preview instead of the photo when it is at least as large as the
    // cell (the default cell of a 3:2 photo is 360 x 240 pixels), and writes the cache's
    // thumbnail from it; a smaller preview is passed over. Print always decodes the photo.
    void layoutUsesAPreviewAsLargeAsTheCell_data()
    {
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<bool>("used");
        QTest::addColumn<bool>("thumbnailWritten");
        QTest::addRow("1920 x 1280 preview") << QSize(1920, 1280) << true << true;
        // Too small for a thumbnail of x-large's size: none is written.
        QTest::addRow("preview just the cell's size") << QSize(360, 240) << true << false;
        QTest::addRow("preview smaller than the cell") << QSize(300, 200) << false << true;
    }
    void layoutUsesAPreviewAsLargeAsTheCell()
    {
        QFETCH(QSize, preview);
        QFETCH(bool, used);
        QFETCH(bool, thumbnailWritten);
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        const QString path = writeFile(pics.dir.filePath(QStringLiteral("photo.jpg")),
                                       photoWithPreview({3000, 2000}, preview));
        layOut(ctx, pics.path());
        QCOMPARE(int(ctx.state.maxid), 1);
        const QImage cell = ctx.forms().form2()->Imagex(1)->picture();
        QCOMPARE(cell.size(), QSize(360, 240));
        QVERIFY(near(middle(cell), used ? kPreviewColour : kPhotoColour));
        // The cell's shape is the photo's, whatever the preview's pixels.
        const QSizeF natural = ctx.forms().form2()->Imagex(1)->naturalSize();
        QCOMPARE(qRound(natural.width() * 1000 / natural.height()), 1500);

        waitForThumbnails(ctx);
        const QImage thumbnail(qEnvironmentVariable("XDG_CACHE_HOME") +
                               QStringLiteral("/thumbnails/x-large/") +
                               thumbnailFileName(thumbnailUri(path)));
        QCOMPARE(thumbnail.size(), thumbnailWritten ? QSize(512, 341) : QSize(0, 0));
        if (thumbnailWritten)
            QVERIFY(near(middle(thumbnail), used ? kPreviewColour : kPhotoColour));

        // Printed at 300 dots an inch from the photo itself.
        SheetRenderer renderer = rendererForSheet(ctx, takeSnapshot(ctx));
        const double scale = 300 / 1440.0;
        QImage out(SheetRenderer::outputSize(renderer.sizeTwips(), scale), QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        QVERIFY(renderer.render(p, scale, QPointF(0, 0), out.rect()));
        p.end();
        const kumi::Display& d = ctx.display;
        const ImageBox* box = ctx.forms().form2()->Imagex(1);
        const QPointF centre(d.left(box) + d.width(box) / 2, d.top(box) + d.height(box) / 2);
        QVERIFY(near(out.pixel((centre * scale).toPoint()), kPhotoColour));
    }
};

QTEST_MAIN(TstPreviews)
#include "tst_previews.moc"
