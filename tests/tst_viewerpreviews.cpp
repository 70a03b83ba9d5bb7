// The viewer's first picture at once: while a camera photo decodes, a stand-in (the camera's own
// preview, or a large thumbnail of the desktop's cache) is shown in the picture's box and then
// replaced in place by the picture; a stand-in never outlives a later step and is never what
// is saved or copied. The viewer's decodes leave x-large and xx-large thumbnails behind.

#include "fixtures/formatfixtures.h"
#include "fixtures/jpegsegments.h"
#include "fixtures/picturefixtures.h"
#include "pictures/thumbnails.h"
#include "tst_export_common.h"
#include "viewer/display.h"
#include "viewer/navigation.h"
#include "viewer/sizemodes.h"
#include "viewersheet.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

using namespace kumi;
using namespace kumi::fixtures;
using namespace kumi::test;
using namespace kumi::exporttext;

namespace {

// Photo n is grain round red = 40 n; its stand-ins are flat with the same red and a green no
// photo has, so a look at a picture tells whose it is and whether it is the photo.
QColor photoColour(int n)
{
    return QColor(40 * n, 100, 150);
}
QColor standInColour(int n)
{
    return QColor(40 * n, 230, 40);
}

// A camera-size photo of grain, slow enough to decode for events to come meanwhile.
QImage grainyPhoto(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(size.width() + colour.red());
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int g = int(random.bounded(61)) - 30;
            line[x] =
                qRgb(std::clamp(colour.red() + g, 0, 255), std::clamp(colour.green() + g, 0, 255),
                     std::clamp(colour.blue() + g, 0, 255));
        }
    }
    return image;
}

QImage flat(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

const QSize kPhoto(4000, 3000);

// What a picture shows: whose (n) and whether it is the photo or a stand-in.
struct Look {
    int n = 0;
    bool standIn = false;
    bool operator==(const Look&) const = default;
};

Look lookAt(const QImage& image)
{
    if (image.isNull()) return {};
    double red = 0, green = 0;
    const QRect middle(image.width() / 2 - 8, image.height() / 2 - 8, 16, 16);
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            red += qRed(image.pixel(x, y));
            green += qGreen(image.pixel(x, y));
        }
    const int count = middle.width() * middle.height();
    return {int(std::lround(red / count / 40)), green / count > 180};
}

// Records what the picture control shows each time it is painted: the picture, its place and
// size on the screen and the number label.
class PaintLog : public QObject {
public:
    struct Entry {
        Look look;
        QRect geometry;
        QString number;
        QSize pixels;  // of the picture held
    };
    explicit PaintLog(Form3* f3) : f3_(f3) { f3->Image1->installEventFilter(this); }
    QList<Entry> entries;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            entries.push_back({lookAt(f3_->Image1->picture()), f3_->Image1->geometry(),
                               f3_->Label3->caption(), f3_->Image1->picture().size()});
        return false;
    }

private:
    Form3* f3_;
};

// A sheet whose cell 1 is a small picture and cells 2 to `count` are slow camera photos, each
// with a stand-in made by `withStandIn` (a preview in the file, a thumbnail in the cache).
struct PhotoSheet : ViewerSheet {
    explicit PhotoSheet(int count)
    {
        addCells(count);
        usePicture(1, flat({400, 300}, photoColour(1)), QStringLiteral("small.jpg"));
    }

    // Photo n with the camera's preview in it; progressive, so that the photo takes clearly
    // longer to decode than its preview to be found, even on a busy machine.
    QString photoWithPreview(int n)
    {
        QByteArray photo = jpeg(grainyPhoto(kPhoto, photoColour(n)), JpegKind::Progressive, 95);
        photo = withEmbeddedPreview(
            photo, jpeg(grainyPhoto({1600, 1200}, standInColour(n)), JpegKind::Baseline, 95));
        return useBytes(n, photo);
    }
    // Photo n without a preview, with a valid thumbnail of each of `sides` in the cache.
    QString photoWithThumbnails(int n, const QList<int>& sides)
    {
        const QString path =
            useBytes(n, jpeg(grainyPhoto(kPhoto, photoColour(n)), JpegKind::Baseline, 95));
        const QString cache = thumbnailCacheFolder();
        const ThumbnailSource source = thumbnailSource(path, kPhoto, cache);
        for (const int side : sides)
            if (!writeThumbnail(cache, side, source,
                                flat(fitWithin(kPhoto, side), standInColour(n))))
                QTest::qFail("cannot write the thumbnail", __FILE__, __LINE__);
        return path;
    }
    // Photo n as a phone stores it: a HEIC of `size` with its 320-pixel thumbnail.
    QString heicWithThumbnail(int n, QSize size)
    {
        const QImage thumbnail = flat(fitWithin(size, 320), standInColour(n));
        return useBytes(n,
                        fixtures::heifMade(grainyPhoto(size, photoColour(n)),
                                           fixtures::HeifMaking().withThumbnail(thumbnail)),
                        "heic", size);
    }
    QString useBytes(int n, const QByteArray& bytes, const char* suffix = "jpg",
                     QSize size = kPhoto)
    {
        const QString path = pictures.filePath(QStringLiteral("photo%1.%2").arg(n).arg(suffix));
        QFile f(path);
        if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            QTest::qFail("cannot write a photo", __FILE__, __LINE__);
        state().imagePaths[n] = path;
        f2()->Imagex(n)->setNaturalSize(size);
        return path;
    }

    // "１枚拡大" on picture n in mode 1, the viewer on the screen.
    void open(int n)
    {
        f1()->shows11->item(kModeScreen)->trigger();
        select(n);
        QTest::mouseClick(f1()->Command8, Qt::LeftButton);
        if (!QTest::qWaitForWindowExposed(f3()))
            QTest::qFail("the viewer is not on the screen", __FILE__, __LINE__);
    }
};

// The entries from the first that shows picture n on.
QList<PaintLog::Entry> from(const QList<PaintLog::Entry>& entries, int n)
{
    qsizetype i = 0;
    while (i < entries.size() && entries[i].look.n != n) ++i;
    return entries.mid(i);
}

}  // namespace

class TstViewerPreviews : public QObject {
    Q_OBJECT
private slots:
    // A click forward at once: the next photo's stand-in is painted first, in the box, place
    // and under the number the photo then takes, and the photo replaces it there.
    void coldStepShowsAStandInThenThePicture_data()
    {
        QTest::addColumn<QString>("standIn");
        QTest::addRow("the camera's preview") << "preview";
        QTest::addRow("an xx-large thumbnail") << "xx-large";
        QTest::addRow("an x-large thumbnail") << "x-large";
        QTest::addRow("a HEIC's thumbnail") << "heic";
    }
    void coldStepShowsAStandInThenThePicture()
    {
        QFETCH(QString, standIn);
        PhotoSheet sheet(2);
        if (standIn == QLatin1String("preview"))
            sheet.photoWithPreview(2);
        else if (standIn == QLatin1String("heic"))
            sheet.heicWithThumbnail(2, {2400, 1800});
        else
            sheet.photoWithThumbnails(2, {standIn == QLatin1String("xx-large") ? 1024 : 512});
        sheet.open(1);
        Form3* f3 = sheet.f3();
        QCOMPARE(lookAt(f3->Image1->picture()), (Look{1, false}));

        PaintLog log(f3);
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(lookAt(f3->Image1->picture()), (Look{2, false}));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.2"));
        // The photo is painted once the events run.
        QTRY_VERIFY(!log.entries.isEmpty() && log.entries.last().look == (Look{2, false}));
        const QList<PaintLog::Entry> painted = from(log.entries, 2);
        QVERIFY(!painted.isEmpty());
        QCOMPARE(painted.first().look, (Look{2, true}));
        QCOMPARE(painted.last().look, (Look{2, false}));
        for (const PaintLog::Entry& e : painted) {
            QCOMPARE(e.look.n, 2);
            QCOMPARE(e.geometry, f3->Image1->geometry());
            QCOMPARE(e.number, QStringLiteral("  NO.2"));
        }
        QVERIFY(!f3->Image1->showsPreview());
    }

    // Both large thumbnails in the cache, the photo shown by a click forward or by "１枚拡大":
    // the x-large one, which comes soonest, is painted first, then the xx-large one only while
    // the photo is still decoding, and the photo last, all in the photo's box, place and number.
    void theQuickerThumbnailComesFirst_data()
    {
        QTest::addColumn<bool>("step");
        QTest::addRow("a click forward") << true;
        QTest::addRow("１枚拡大") << false;
    }
    void theQuickerThumbnailComesFirst()
    {
        QFETCH(bool, step);
        PhotoSheet sheet(2);
        sheet.photoWithThumbnails(2, {512, 1024});
        Form3* f3 = sheet.f3();
        if (step) sheet.open(1);
        PaintLog log(f3);
        if (step)
            QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        else
            sheet.open(2);
        QTRY_VERIFY(!log.entries.isEmpty() && log.entries.last().look == (Look{2, false}));
        QStringList shown;  // what was painted in turn: the stand-ins by their width, the photo
        for (const PaintLog::Entry& e : from(log.entries, 2)) {
            const QString what =
                e.look.standIn ? QString::number(e.pixels.width()) : QStringLiteral("photo");
            if (shown.isEmpty() || shown.last() != what) shown << what;
            QCOMPARE(e.geometry, f3->Image1->geometry());
            QCOMPARE(e.number, step ? QStringLiteral("  NO.2") : QStringLiteral("  N0. 2"));
        }
        const QStringList quick{"512", "photo"}, both{"512", "1024", "photo"};
        QVERIFY2(shown == quick || shown == both, qPrintable(shown.join(QLatin1String(", "))));
    }

    // Clicks that come while a photo is still decoding: the picture on show is always the one
    // its number names, and once the second click has come nothing of the picture the first one
    // stepped to is painted, not even its stand-in when that is found after the click.
    void aStaleStandInNeverAppears()
    {
        PhotoSheet sheet(4);
        for (int n = 2; n <= 4; ++n) sheet.photoWithPreview(n);
        sheet.open(1);
        Form3* f3 = sheet.f3();
        PaintLog log(f3);
        // The second click comes as soon as the first step waits for its photo.
        qsizetype beforeSecond = -1;
        QTimer::singleShot(0, f3, [f3, &log, &beforeSecond] {
            beforeSecond = log.entries.size();
            QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        });
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(beforeSecond >= 0);
        QTRY_COMPARE(f3->Label3->caption(), QStringLiteral("  NO.3"));
        QTRY_VERIFY(!log.entries.isEmpty() && log.entries.last().look == (Look{3, false}));
        for (const PaintLog::Entry& e : log.entries)
            QCOMPARE(QStringLiteral("  NO.%1").arg(e.look.n), e.number);
        for (const PaintLog::Entry& e : log.entries.mid(beforeSecond)) QVERIFY(e.look.n != 2);
    }

    // "拡大画像をクリップボードへ" and "1枚変形画像保存" chosen while the stand-in (a JPEG's
    // preview, a HEIC's thumbnail) is up hand on the photo, not the stand-in.
    void savesAndCopiesNeverTakeAStandIn_data()
    {
        QTest::addColumn<bool>("heic");
        QTest::newRow("JPEG") << false;
        QTest::newRow("HEIC") << true;
    }
    void savesAndCopiesNeverTakeAStandIn()
    {
        QFETCH(bool, heic);
        PhotoSheet sheet(2);
        const QSize own = heic ? QSize(2400, 1800) : kPhoto;
        if (heic)
            sheet.heicWithThumbnail(2, own);
        else
            sheet.photoWithPreview(2);
        Form3* f3 = sheet.f3();
        QTemporaryDir dir;
        sheet.app.ui.expectMessage(kJpegIntro, QStringLiteral("JPG形式保存について"))
            .expectFolder(dir.path(), kSaveFolderTitle)
            .expectModal(typeNameAndOk(QStringLiteral("cut")))
            .expectMessage(kJpegStarted, kTitle)
            .expectMessage(kPictureJpegDone, kTitle);
        // The person sees the stand-in, brings the main window up and presses the button.
        bool pressed = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, f3, [&] {
            if (pressed || !f3->Image1->isVisible() || !f3->Image1->showsPreview()) return;
            pressed = true;
            sheet.f1()->clip11->item(1)->trigger();  // "拡大画像をクリップボードへ"
            QTest::keyClick(f3, Qt::Key_F1);
            QTest::mouseClick(sheet.f1()->Command12, Qt::LeftButton);
        });
        poll.start();
        sheet.open(2);
        QTRY_VERIFY(sheet.app.ui.done());
        poll.stop();
        QVERIFY(pressed);
        const QImage saved(dir.filePath(QStringLiteral("cut.jpg")));
        QVERIFY(!saved.isNull());
        QCOMPARE(lookAt(saved), (Look{2, false}));
        QCOMPARE(sheet.app.ui.clipboard.size(), own);
        QCOMPARE(lookAt(sheet.app.ui.clipboard), (Look{2, false}));
    }

    // A photo the viewer decoded to 1024 pixels or more leaves its x-large and xx-large
    // thumbnails in the desktop's cache, from which the next visit starts: a JPEG, a HEIC (not
    // its own small thumbnail), a raw file's preview.
    void viewerWritesLargeThumbnails_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format : {"jpg", "heic", "dng"}) QTest::newRow(format) << format;
    }
    void viewerWritesLargeThumbnails()
    {
        QFETCH(QString, format);
        PhotoSheet sheet(2);
        const QSize own(2048, 1536);
        const QByteArray photo = jpeg(grainyPhoto(own, photoColour(2)), JpegKind::Baseline, 95);
        const QString path = format == QLatin1String("heic") ? sheet.heicWithThumbnail(2, own)
                             : format == QLatin1String("dng")
                                 ? sheet.useBytes(2, fixtures::dng(photo, 1), "dng", own)
                                 : sheet.useBytes(2, photo, "jpg", own);
        sheet.open(2);
        QTRY_COMPARE(lookAt(sheet.f3()->Image1->picture()), (Look{2, false}));
        for (const auto& [folder, size] :
             {std::pair{"x-large", QSize(512, 384)}, std::pair{"xx-large", QSize(1024, 768)}}) {
            const QString thumbnail = thumbnailCacheFolder() + QLatin1Char('/') +
                                      QLatin1String(folder) + QLatin1Char('/') +
                                      thumbnailFileName(thumbnailUri(path));
            QTRY_VERIFY2(QFile::exists(thumbnail), folder);
            const QImage written(thumbnail);
            QCOMPARE(written.size(), size);
            QCOMPARE(lookAt(written), (Look{2, false}));
            QCOMPARE(written.text(QStringLiteral("Thumb::URI")),
                     QString::fromLatin1(thumbnailUri(path)));
        }
    }
};

QTEST_MAIN(TstViewerPreviews)
#include "tst_viewerpreviews.moc"
