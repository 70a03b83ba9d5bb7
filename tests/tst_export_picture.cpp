#include "core/form1.h"
#include "sheet/form2.h"
#include "support/appfixture.h"
#include "tst_export_common.h"
#include "viewer/form3.h"

#include <QTemporaryDir>

using namespace kumi;
using namespace kumi::test;
using namespace kumi::exporttext;

namespace {

const QString kJpegTitle = QStringLiteral("JPG形式保存について");

// The viewer showing a 400 x 300 picture stretched over its picture control at (100, 60)
// pixels, that is (1500, 900) twips.
Form3* showViewer(Context& ctx, const QImage& picture)
{
    const kumi::Display& d = ctx.display;
    Form3* f3 = ctx.forms().form3();
    f3->resize(800, 600);
    f3->Image1->setStretch(true);
    d.move(f3->Image1, 1500, 900);
    d.resize(f3->Image1, 6000, 4500);
    f3->Image1->setPicture(picture);
    f3->show();
    return f3;
}

void setCrop(AppState& s, const QRectF& corners)
{
    s.cropLeft = float(corners.left());
    s.cropTop = float(corners.top());
    s.cropRight = float(corners.right());
    s.cropBottom = float(corners.bottom());
}

}  // namespace

class TstExportPicture : public QObject {
    Q_OBJECT
private slots:
    void savesTheViewerPictureCutToTheCrop_data()
    {
        QTest::addColumn<QRectF>("corners");  // first corner (left, top), second (right, bottom)
        QTest::addColumn<QRect>("taken");     // pixels of the viewer window
        const QRect cut(100 + 40, 60 + 30, 200, 150);
        const QRect whole(100, 60, 400, 300);
        QTest::addRow("marked crop") << QRectF(QPointF(600, 450), QPointF(3600, 2700)) << cut;
        QTest::addRow("second corner above and left")
            << QRectF(QPointF(3600, 2700), QPointF(600, 450)) << cut;
        QTest::addRow("second corner left only")
            << QRectF(QPointF(3600, 450), QPointF(600, 2700)) << cut;
        QTest::addRow("no crop marked") << QRectF() << whole;
        QTest::addRow("empty crop") << QRectF(QPointF(600, 450), QPointF(600, 2700)) << whole;
    }
    void savesTheViewerPictureCutToTheCrop()
    {
        QFETCH(QRectF, corners);
        QFETCH(QRect, taken);
        AppFixture app;
        Context& ctx = app.start();
        const kumi::Display& d = ctx.display;
        Form3* f3 = showViewer(ctx, gradientPicture({400, 300}, 90));
        setCrop(ctx.state, corners);
        QTemporaryDir dir;
        app.ui.expectMessage(kJpegIntro, kJpegTitle)
            .expectFolder(dir.path(), kSaveFolderTitle)
            .expectModal(typeNameAndOk(QStringLiteral("gazou5")))
            .expectMessage(kJpegStarted, kTitle)
            .expectMessage(kPictureJpegDone, kTitle);
        ctx.forms().form1()->Command12->click();
        QVERIFY(app.ui.done());

        Form10* f10 = ctx.forms().form10();
        QVERIFY(f10->isVisible());
        QCOMPARE(f10->Picture1->pos(), QPoint(0, 0));
        QCOMPARE(f10->Picture1->size(), taken.size());
        QCOMPARE(rgb32(f10->Picture1->snapshot()), rgb32(f3->grab(taken).toImage()));
        QCOMPARE(f10->width() + kFrameWidthPx, taken.width());
        QCOMPARE(f10->height() + kFrameHeightPx, d.toPixelsY(d.toTwipsY(taken.height()) + 400));

        QCOMPARE(folderEntries(dir.path()), QStringList{"gazou5.jpg"});
        QCOMPARE(QImage(dir.filePath(QStringLiteral("gazou5.jpg")), "JPEG").size(), taken.size());
    }

    void cancelledChooserLeavesTheCopyShowing()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form3* f3 = showViewer(ctx, gradientPicture({400, 300}, 200));
        setCrop(ctx.state, QRectF(QPointF(600, 450), QPointF(3600, 2700)));
        app.ui.expectMessage(kJpegIntro, kJpegTitle)
            .expectFolder({})
            .expectMessage(kGiveUp, kTitle);
        ctx.forms().form1()->Command12->click();
        QVERIFY(app.ui.done());
        Form10* f10 = ctx.forms().form10();
        QVERIFY(f10->isVisible());
        QCOMPARE(rgb32(f10->Picture1->snapshot()),
                 rgb32(f3->grab(QRect(140, 90, 200, 150)).toImage()));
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
