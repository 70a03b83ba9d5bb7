#include "core/form1.h"
#include "pictures/pictures.h"
#include "sheet/form2.h"
#include "support/appfixture.h"
#include "tst_export_common.h"
#include "viewer/display.h"
#include "viewer/form3.h"
#include "viewersheet.h"

#include <QTemporaryDir>
#include <cstdlib>

using namespace kumi;
using namespace kumi::test;
using namespace kumi::exporttext;

namespace {

const QString kJpegTitle = QStringLiteral("JPG形式保存について");

// The viewer showing a 400 x 300 picture over its picture control at (100, 60) pixels, that is
// (1500, 900) twips, at its own size and without a frame, so the control shows exactly the picture.
Form3* showViewer(Context& ctx, const QImage& picture)
{
    const kumi::Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    f3->resize(800, 600);
    f3->Image1->setStretch(true);
    f3->Image1->setBorderStyle(0);
    d.move(f3->Image1, 1500, 900);
    d.resize(f3->Image1, 6000, 4500);
    f3->Image1->setPicture(picture);
    f3->show();
    return f3;
}

// The crop marked as a person marks it: Ctrl held, the right button pressed at the first corner,
// dragged (a left-button drag would move the picture), released at the second corner. Points in
// pixels of the picture control.
void markCrop(Form3* f3, QPoint first, QPoint second)
{
    QTest::mousePress(f3->Image1, Qt::RightButton, Qt::ControlModifier, first);
    QTest::mouseEvent(QTest::MouseMove, f3->Image1, Qt::NoButton, Qt::ControlModifier,
                      (first + second) / 2);
    QTest::mouseRelease(f3->Image1, Qt::RightButton, Qt::ControlModifier, second);
}

// The mean difference of the colour channels of two pictures over a rectangle.
double meanDifference(const QImage& a, const QImage& b, const QRect& rect)
{
    double sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * rect.width() * rect.height());
}

}  // namespace

class TstExportPicture : public QObject {
    Q_OBJECT
private slots:
    // The copy holds the picture cut to the crop and none of the frame the crop left on the
    // viewer; the window shows the whole copy.
    void savesTheViewerPictureCutToTheCrop_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QPoint>("first");  // pixels of the picture control
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<QRect>("taken");  // pixels of the picture
        const QRect cut(40, 30, 200, 150);
        const QRect whole(0, 0, 400, 300);
        QTest::addRow("marked crop") << true << QPoint(40, 30) << QPoint(240, 180) << cut;
        QTest::addRow("second corner above and left")
            << true << QPoint(240, 180) << QPoint(40, 30) << cut;
        QTest::addRow("second corner left only")
            << true << QPoint(240, 30) << QPoint(40, 180) << cut;
        QTest::addRow("no crop marked") << false << QPoint() << QPoint() << whole;
        QTest::addRow("empty crop") << true << QPoint(40, 30) << QPoint(40, 180) << whole;
    }
    void savesTheViewerPictureCutToTheCrop()
    {
        QFETCH(bool, marked);
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        QFETCH(QRect, taken);
        AppFixture app;
        Context& ctx = app.start();
        const QImage picture = gradientPicture({400, 300}, 90);
        Form3* f3 = showViewer(ctx, picture);
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        if (marked) {
            markCrop(f3, first, second);
            QVERIFY(!f3->frames->isEmpty());
        }
        QTemporaryDir dir;
        app.ui.expectMessage(kJpegIntro, kJpegTitle)
            .expectFolder(dir.path(), kSaveFolderTitle)
            .expectModal(typeNameAndOk(QStringLiteral("gazou5")))
            .expectMessage(kJpegStarted, kTitle)
            .expectMessage(kPictureJpegDone, kTitle);
        QTest::mouseClick(ctx.forms().form1()->Command12, Qt::LeftButton);
        QVERIFY(app.ui.done());

        const QImage expected = picture.copy(taken);
        Form10* f10 = ctx.forms().form10();
        QVERIFY(f10->isVisible());
        QCOMPARE(f10->Picture1->pos(), QPoint(0, 0));
        QCOMPARE(f10->Picture1->size(), taken.size());
        QCOMPARE(rgb32(f10->Picture1->snapshot()), expected);
        // The window's client area is the picture box, so the whole copy shows.
        QCOMPARE(f10->size(), taken.size());
        QCOMPARE(rgb32(f10->grab().toImage()), expected);
        QVERIFY(f3->frames->isEmpty());

        QCOMPARE(folderEntries(dir.path()), QStringList{"gazou5.jpg"});
        const QImage saved(dir.filePath(QStringLiteral("gazou5.jpg")), "JPEG");
        QCOMPARE(saved.size(), taken.size());
        // A frame line would differ by far more than the compression does.
        const QRect topRow(0, 0, taken.width(), 1);
        const QRect leftColumn(0, 0, 1, taken.height());
        QVERIFY(meanDifference(saved, expected, topRow) < 8);
        QVERIFY(meanDifference(saved, expected, leftColumn) < 8);
    }

    void cancelledChooserLeavesTheCopyShowing()
    {
        AppFixture app;
        Context& ctx = app.start();
        const QImage picture = gradientPicture({400, 300}, 200);
        Form3* f3 = showViewer(ctx, picture);
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        markCrop(f3, QPoint(40, 30), QPoint(240, 180));
        app.ui.expectMessage(kJpegIntro, kJpegTitle)
            .expectFolder({})
            .expectMessage(kGiveUp, kTitle);
        QTest::mouseClick(ctx.forms().form1()->Command12, Qt::LeftButton);
        QVERIFY(app.ui.done());
        Form10* f10 = ctx.forms().form10();
        QVERIFY(f10->isVisible());
        QCOMPARE(rgb32(f10->Picture1->snapshot()), picture.copy(40, 30, 200, 150));
    }

    // A picture just enlarged past the pixels it was decoded to is copied once its sharper
    // pixels are up, as the screen then shows it.
    void copiesAnEnlargedPictureSharp()
    {
        ViewerSheet sheet;
        sheet.addCells(1);
        const QString path =
            sheet.usePicture(1, checkerboard({1200, 1600}), QStringLiteral("squares.jpg"));
        sheet.f1()->shows11->item(kModeSmall)->trigger();
        sheet.select(1);
        sheet.f1()->Command8->click();
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        // Mode 4 on a 1024 x 768 screen: the upright picture 388 x 518 pixels, decoded to that.
        QCOMPARE(f3->Image1->picture().size(), QSize(388, 518));

        // Right-dragged to 600 x 690 pixels and copied at once.
        QWindow* window = f3->windowHandle();
        const auto at = [f3](QPoint p) { return f3->Image1->mapTo(f3, p); };
        QTest::mousePress(window, Qt::RightButton, {}, at(QPoint(100, 100)));
        QTest::mouseMove(window, at(QPoint(120, 120)));
        QTest::mouseRelease(window, Qt::RightButton, {}, at(QPoint(600, 690)));
        sheet.app.ui.expectMessage(kJpegIntro, kJpegTitle)
            .expectFolder({})
            .expectMessage(kGiveUp, kTitle);
        QTest::mouseClick(sheet.f1()->Command12, Qt::LeftButton);
        QVERIFY(sheet.app.ui.done());

        const QImage copy = rgb32(sheet.ctx->forms().form10()->Picture1->snapshot());
        QCOMPARE(copy.size(), QSize(600, 690));
        // Inside the picture control's frame, the squares decoded at just that size.
        const QRect inside(1, 1, 598, 688);
        QCOMPARE(copy.copy(inside), loadPictureScaled(path, {600, 690}).picture.image.copy(inside));
    }

    void copyToClipboard_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");  // "cell", "viewer" or "" for an empty clipboard
        QTest::addRow("selected cell") << 0 << "3"
                                       << "cell";
        QTest::addRow("no cell selected") << 0 << ""
                                          << "";
        QTest::addRow("selected cell removed") << 0 << "7"
                                               << "";
        QTest::addRow("viewer picture") << 1 << "3"
                                        << "viewer";
    }
    void copyToClipboard()
    {
        QFETCH(int, item);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        // The cell holds the picture as the layout rendered it, shown here at another size.
        const QImage cellPicture = gradientPicture({120, 90}, 10);
        ImageBox* cell = ctx.forms().form2()->Imagex.create(3);
        cell->setPicture(cellPicture);
        cell->resize(200, 150);
        const QImage viewerPicture = gradientPicture({640, 480}, 250);
        showViewer(ctx, viewerPicture);
        f1->Label2->setCaption(selected);
        f1->clip11->check(2);
        app.ui.clipboard = gradientPicture({10, 10}, 0);

        f1->clip11->item(item)->trigger();
        QVERIFY(app.ui.messages.isEmpty());
        const QImage wanted = expected == QLatin1String("cell")     ? cellPicture
                              : expected == QLatin1String("viewer") ? viewerPicture
                                                                    : QImage();
        QCOMPARE(app.ui.clipboard, wanted);
        QCOMPARE(f1->clip11->checkedIndex(), item);
        QVERIFY(!f1->clip11->isChecked(2));
    }

    void viewerWithoutPictureEmptiesTheClipboard()
    {
        AppFixture app;
        Context& ctx = app.start();
        app.ui.clipboard = gradientPicture({10, 10}, 0);
        ctx.forms().form1()->clip11->item(1)->trigger();
        QVERIFY(app.ui.clipboard.isNull());
        QVERIFY(app.ui.messages.isEmpty());
    }

    void sheetWindowLiftedForTheUsersScreenShot_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addRow("maximized") << true;
        QTest::addRow("normal") << false;
    }
    void sheetWindowLiftedForTheUsersScreenShot()
    {
        QFETCH(bool, maximized);
        AppFixture app;
        Context& ctx = app.start();
        const kumi::Display& d = ctx.display;
        Form1* f1 = ctx.forms().form1();
        Form2* f2 = ctx.forms().form2();
        d.setWindowLeft(f2, 900);
        d.setWindowTop(f2, 1500);
        // Left hidden: a shown window's place is the platform's to settle, and the offscreen
        // one nudges windows by its own frame.
        if (maximized) f2->setWindowState(Qt::WindowMaximized);
        const QSize before = f2->size();

        app.ui.expectMessage(kScreenShotPrompt, QString());
        f1->clip11->item(2)->trigger();
        QVERIFY(app.ui.done());

        QCOMPARE(f1->clip11->checkedIndex(), 2);
        QVERIFY(!f2->isMaximized());
        QCOMPARE(f2->pos().y(), d.toPixelsY(-400));
        if (maximized) {
            QCOMPARE(f2->pos().x(), 0);
            QCOMPARE(d.windowWidth(f2), d.widthTwips());
            // One twip short of the screen, in whole pixels.
            QCOMPARE(f2->height() + kFrameHeightPx, d.toPixelsY(d.heightTwips() - 1));
        } else {
            QCOMPARE(f2->pos().x(), d.toPixelsX(900));
            QCOMPARE(f2->size(), before);
        }
        QVERIFY(f2->Timer1->isActive());
        QCOMPARE(f2->Timer1->interval(), 5000);
        // The tick brings the window back down; not waiting the five seconds for it.
        f2->Timer1->start(10);
        QTRY_COMPARE(f2->pos().y(), 0);
        QVERIFY(!f2->Timer1->isActive());
    }

    void pasteShowsTheClipboardPictureInTheViewer()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form3* f3 = showViewer(ctx, gradientPicture({400, 300}, 90));
        f3->hide();
        const QImage pasted = gradientPicture({320, 200}, 160);
        app.ui.clipboard = pasted;
        ctx.forms().form1()->clip2->trigger();
        QVERIFY(app.ui.messages.isEmpty());
        QVERIFY(f3->isVisible());
        QCOMPARE(f3->Image1->picture(), pasted);
        QCOMPARE(f3->Image1->size(), QSize(400, 300));  // stretched to the control as before
    }

    void pasteWithoutPictureLeavesTheViewer()
    {
        AppFixture app;
        Context& ctx = app.start();
        const QImage shown = gradientPicture({400, 300}, 90);
        Form3* f3 = showViewer(ctx, shown);
        app.ui.clipboard = QImage();
        app.ui.expectMessage(kClipboardEmpty, kTitle);
        ctx.forms().form1()->clip2->trigger();
        QVERIFY(app.ui.done());
        QVERIFY(f3->isVisible());
        QCOMPARE(f3->Image1->picture(), shown);
    }
};

QTEST_MAIN(TstExportPicture)
#include "tst_export_picture.moc"
