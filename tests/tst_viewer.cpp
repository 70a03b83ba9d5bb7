#include "platform/controls/manualdrag.h"
#include "platform/events.h"
#include "viewer/display.h"
#include "viewer/navigation.h"
#include "viewer/sizemodes.h"
#include "viewersheet.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace kumi;
using namespace kumi::test;

namespace {

const QString kTitle = QStringLiteral("メッセージ");
const QString kLast = QStringLiteral("最後の画像です。");
const QString kFirst = QStringLiteral("最初の画像です。これ以上戻れません。");

// A click on the picture: press and release at the same point with nothing moved in between.
void clickPicture(Context& ctx, int button, float x = 300, float y = 300)
{
    onPicturePress(ctx, button, 0, x, y);
    onPictureRelease(ctx, button, 0, x, y);
}

// Takes the sheet windows out of the minimised state the open command left them in.
void restoreMainWindows(ViewerSheet& sheet)
{
    setNormalState(sheet.f1());
    setNormalState(sheet.f2());
}

}  // namespace

class TstViewer : public QObject {
    Q_OBJECT
private slots:
    void fittedSizeKeepsTheRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("boxWidth");
        QTest::addColumn<int>("boxHeight");
        QTest::addColumn<float>("boxRatio");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QSizeF>("size");
        QTest::addRow("taller than the box")
            << 4.0 / 3 << 15360 << 11520 << 0.75f << true << QSizeF(8640, 11520);
        QTest::addRow("wider than the box")
            << 0.5 << 15360 << 11520 << 0.75f << true << QSizeF(15360, 7680);
        // The box's ratio is set apart from its sides here so that the two fits differ.
        QTest::addRow("equal ratio fitted by height")
            << 0.75 << 1000 << 500 << 0.75f << true << QSizeF(500 / 0.75, 500);
        QTest::addRow("flat picture in a box with height")
            << 0.0 << 1000 << 500 << 0.5f << true << QSizeF(1000, 0);
        QTest::addRow("flat picture in a flat box")
            << 0.0 << 1000 << 0 << 0.0f << false << QSizeF();
    }
    void fittedSizeKeepsTheRatio()
    {
        QFETCH(double, ratio);
        QFETCH(int, boxWidth);
        QFETCH(int, boxHeight);
        QFETCH(float, boxRatio);
        QFETCH(bool, fits);
        QFETCH(QSizeF, size);
        const std::optional<QSizeF> got =
            fittedSize(ratio, {int16_t(boxWidth), int16_t(boxHeight), boxRatio});
        QCOMPARE(got.has_value(), fits);
        if (fits) QCOMPARE(*got, size);
    }

    void fittingBoxRefusesWhatHasNoRatio_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("clamp");
        QTest::addColumn<int>("expectedWidth");  // 0: no box
        QTest::addColumn<int>("expectedHeight");
        QTest::addRow("screen") << 15360.0 << 11520.0 << false << 15360 << 11520;
        QTest::addRow("zero width") << 0.0 << 600.0 << false << 0 << 0;
        QTest::addRow("width rounds to zero") << 0.5 << 600.0 << true << 0 << 0;
        QTest::addRow("beyond 16 bits") << 40000.0 << 600.0 << false << 0 << 0;
        QTest::addRow("beyond 16 bits, clamped") << 40000.0 << 600.0 << true << 32767 << 600;
    }
    void fittingBoxRefusesWhatHasNoRatio()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, clamp);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedHeight);
        const std::optional<FittingBox> box = fittingBox(width, height, clamp);
        QCOMPARE(box.has_value(), expectedWidth != 0);
        if (!box) return;
        QCOMPARE(int(box->width), expectedWidth);
        QCOMPARE(int(box->height), expectedHeight);
        QCOMPARE(box->ratio, float(double(expectedHeight) / expectedWidth));
    }

    // Mode 1 on a 15360-twip screen: the first open fits into the screen box; the next open,
    // without choosing the mode again, fits into the size the first one left.
    void modeOneFitsIntoWhatTheLastDisplayLeft()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCell(1, {3000, 4000});  // portrait, 4/3
        sheet.addCell(2, {4000, 3000});  // landscape, 0.75
        sheet.f1()->shows11->item(kModeScreen)->trigger();
        QVERIFY(sheet.f1()->shows11->isChecked(kModeScreen));
        QCOMPARE(int(ctx.state.showsindex), int(kModeScreen));

        sheet.select(1);
        sheet.f1()->Command8->click();
        Form3* f3 = sheet.f3();
        QCOMPARE(int(ctx.state.pwidth3), 15360);
        QCOMPARE(int(ctx.state.pheight3), 11520);
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(0, 0, 8640, 11520));
        QCOMPARE(sheet.heldPicture(), 1);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));
        QVERIFY(f3->isVisible());
        QVERIFY(!f3->Image1->isHidden());
        QVERIFY(f3->windowState() & Qt::WindowMaximized);
        QVERIFY(isMinimised(sheet.f1()));
        QVERIFY(isMinimised(sheet.f2()));

        sheet.select(2);
        sheet.f1()->Command8->click();
        QCOMPARE(int(ctx.state.pwidth3), 8640);
        QCOMPARE(int(ctx.state.pheight3), 11520);
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(0, 0, 8640, 6480));
        QCOMPARE(sheet.heldPicture(), 2);
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    // Mode 0 prepares the full box again at every open: a landscape picture after a portrait
    // one fills the screen box (its ratio equals the box's, so it is fitted by height).
    void modeZeroResetsTheBoxAtEveryOpen()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCell(1, {3000, 4000});
        sheet.addCell(2, {4000, 3000});
        chooseSizeMode(ctx, kModeScreenWithTaskbar);
        sheet.select(1);
        openSelectedPicture(ctx);
        QCOMPARE(sheet.geometry(sheet.f3()->Image1), QRectF(0, 0, 8640, 11520));
        sheet.select(2);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(0, 0, 15360, 11520));
        QCOMPARE(int(ctx.state.pwidth3), 15360);
        QCOMPARE(int(ctx.state.pheight3), 11520);
        QCOMPARE(f3->windowState(), Qt::WindowNoState);
        QCOMPARE(sheet.left(f3), 0.0);
        QCOMPARE(sheet.top(f3), -300.0);
        QCOMPARE(QSizeF(sheet.width(f3), sheet.height(f3)), QSizeF(15360, 11520));
    }

    void actualSizeIsCentredAndLeavesTheBox()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCell(1, {4000, 3000}, {40, 30});
        chooseSizeMode(ctx, kModeActualSize);
        ctx.state.pwidth3 = 5000;
        ctx.state.pheight3 = 4000;
        ctx.state.oritu = 0.8f;
        sheet.select(1);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        QVERIFY(!f3->Image1->stretch());
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(7380, 5535, 600, 450));
        QCOMPARE(sheet.left(f3->Label3), 7380.0);
        QCOMPARE(sheet.top(f3->Label3), 5335.0);
        QCOMPARE(int(ctx.state.pwidth3), 5000);
        QCOMPARE(int(ctx.state.pheight3), 4000);
        QCOMPARE(ctx.state.oritu, 0.8f);
        QVERIFY(f3->windowState() & Qt::WindowMaximized);
    }

    void numberLabelStandsAboveThePicture_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPointF>("picture");
        QTest::addColumn<QPointF>("label");
        QTest::addRow("0") << 0 << QPointF(0, 0) << QPointF(0, -200);
        QTest::addRow("1") << 1 << QPointF(0, 0) << QPointF(0, -200);
        QTest::addRow("2") << 2 << QPointF(7380, 5535) << QPointF(7380, 5335);
        QTest::addRow("3") << 3 << QPointF(1100, 850) << QPointF(1100, 650);
        QTest::addRow("4") << 4 << QPointF(2500, 1500) << QPointF(2500, 1300);
        QTest::addRow("5") << 5 << QPointF(0, 0) << QPointF(0, -200);
    }
    void numberLabelStandsAboveThePicture()
    {
        QFETCH(int, mode);
        QFETCH(QPointF, picture);
        QFETCH(QPointF, label);
        ViewerSheet sheet;
        sheet.addCell(1);
        sheet.select(1);
        chooseSizeMode(*sheet.ctx, mode);
        openSelectedPicture(*sheet.ctx);
        Form3* f3 = sheet.f3();
        QCOMPARE(QPointF(sheet.left(f3->Image1), sheet.top(f3->Image1)), picture);
        QCOMPARE(QPointF(sheet.left(f3->Label3), sheet.top(f3->Label3)), label);
    }

    // Choosing a mode prepares the control and takes the box from it, but the held picture is
    // neither reloaded nor refitted.
    void choosingAModeStretchesTheHeldPicture_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("label");
        QTest::addRow("picture selected") << 1 << QStringLiteral("  N0. 1");
        QTest::addRow("nothing selected") << 0 << QStringLiteral("  N0. ");
    }
    void choosingAModeStretchesTheHeldPicture()
    {
        QFETCH(int, selected);
        QFETCH(QString, label);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCell(1, {3000, 4000});
        chooseSizeMode(ctx, kModeScreen);
        sheet.select(1);
        openSelectedPicture(ctx);
        QCOMPARE(sheet.geometry(sheet.f3()->Image1), QRectF(0, 0, 8640, 11520));
        sheet.select(selected);
        sheet.f3()->setWindowTitle(QStringLiteral("スライドショー表示"));

        sheet.f1()->shows11->item(kModeMedium)->trigger();
        Form3* f3 = sheet.f3();
        QVERIFY(sheet.f1()->shows11->isChecked(kModeMedium));
        QVERIFY(!sheet.f1()->shows11->isChecked(kModeScreen));
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(1100, 850, 13160, 9870));
        QCOMPARE(sheet.heldPicture(), 1);
        QCOMPARE(int(ctx.state.pwidth3), 13160);
        QCOMPARE(int(ctx.state.pheight3), 9870);
        QCOMPARE(f3->Label3->caption(), label);
        QCOMPARE(f3->windowTitle(), QStringLiteral("１画像拡大表示"));
        QVERIFY(!f3->Image1->isHidden());
    }

    void openWithNothingSelectedOnlyAsks()
    {
        ViewerSheet sheet;
        sheet.addCell(1);
        sheet.app.ui.expectMessage(QStringLiteral("拡大表示したい画像をダブルクリックして\n"
                                                  "選択してから「１枚拡大」を実行してください。"),
                                   kTitle);
        sheet.f1()->Command8->click();
        QVERIFY(sheet.app.ui.done());
        QVERIFY(!isMinimised(sheet.f1()));
        QVERIFY(!isMinimised(sheet.f2()));
        QVERIFY(!sheet.f3()->isVisible());
        QCOMPARE(sheet.heldPicture(), 0);
    }

    void unreadablePictureKeepsTheViewer_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("reason");
        QTest::addRow("missing file") << QByteArray() << QStringLiteral("見つからない");
        QTest::addRow("not a picture")
            << QByteArray("BM this is no bitmap") << QStringLiteral("壊れている");
    }
    void unreadablePictureKeepsTheViewer()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCell(1);
        sheet.addCell(2);
        const QString path = ctx.state.imagePaths[2];
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        chooseSizeMode(ctx, kModeScreen);
        sheet.select(1);
        openSelectedPicture(ctx);
        restoreMainWindows(sheet);
        const QRectF shown = sheet.geometry(sheet.f3()->Image1);

        sheet.select(2);
        sheet.app.ui.expectMessage(
            QStringLiteral("画像ファイルを読み込めません（%1）。\n").arg(reason) + path, kTitle);
        QTest::mouseClick(sheet.f1()->Command8, Qt::LeftButton);
        QVERIFY(sheet.app.ui.done());
        Form3* f3 = sheet.f3();
        QCOMPARE(sheet.heldPicture(), 1);
        QCOMPARE(sheet.geometry(f3->Image1), shown);
        QVERIFY(!f3->Image1->isHidden());
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));
        QVERIFY(!isMinimised(sheet.f1()));
    }

    // A picture control dragged to nothing leaves no box to fit into; the open says so and
    // changes nothing.
    void openWithAZeroBoxRefuses()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCell(1);
        sheet.addCell(2);
        chooseSizeMode(ctx, kModeFreeSize);
        sheet.select(1);
        openSelectedPicture(ctx);
        onPicturePress(ctx, kButtonRight, 0, 3000, 3000);
        onPictureMove(ctx, kButtonRight, 0, 1500, 1500);
        onPictureRelease(ctx, kButtonRight, 0, 0, 0);
        QCOMPARE(sheet.geometry(sheet.f3()->Image1), QRectF(0, 0, 0, 0));
        const FittingBox before = currentBox(ctx);

        sheet.select(2);
        sheet.app.ui.expectMessageContaining(QStringLiteral("「一枚表示画像サイズ」"), kTitle);
        openSelectedPicture(ctx);
        QVERIFY(sheet.app.ui.done());
        QCOMPARE(sheet.heldPicture(), 1);
        QCOMPARE(int(ctx.state.pwidth3), int(before.width));
        QCOMPARE(ctx.state.oritu, before.ratio);
    }

    void numberIsReadAfterFiveCharacters_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("number");  // -1: none
        QTest::addRow("opened") << QStringLiteral("  N0. 12") << 12;
        QTest::addRow("stepped") << QStringLiteral("  NO.13") << 13;
        QTest::addRow("more blanks") << QStringLiteral("  N0.   7") << 7;
        QTest::addRow("no number") << QStringLiteral("  N0. ") << -1;
        QTest::addRow("not a number") << QStringLiteral("  NO.x1") << -1;
        QTest::addRow("too large") << QStringLiteral("  NO.99999") << -1;
    }
    void numberIsReadAfterFiveCharacters()
    {
        QFETCH(QString, label);
        QFETCH(int, number);
        const std::optional<int> n = shownPictureNumber(label);
        QCOMPARE(n.value_or(-1), number);
    }

    // Clicks go through the real picture control: each step reads the number back from the
    // label, whichever prefix it carries.
    void clicksStepFromTheNumberLabel()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(14);
        chooseSizeMode(ctx, kModeScreen);
        sheet.select(12);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 12"));
        const auto click = [f3](int button) {
            emit f3->Image1->mousePressed(button, 0, QPoint(20, 20));
            emit f3->Image1->mouseReleased(button, 0, QPoint(20, 20));
        };
        click(kButtonLeft);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.13"));
        QCOMPARE(sheet.heldPicture(), 13);
        click(kButtonLeft);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.14"));
        click(kButtonRight);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.13"));
        QCOMPARE(sheet.heldPicture(), 13);
        QVERIFY(!f3->Image1->isHidden());

        // A release elsewhere than the press (say after a middle-button move) does not step.
        emit f3->Image1->mouseMoved(kButtonMiddle, 0, QPoint(25, 25));
        emit f3->Image1->mousePressed(kButtonLeft, 0, QPoint(20, 20));
        emit f3->Image1->mouseReleased(kButtonLeft, 0, QPoint(30, 20));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.13"));
        QCOMPARE(f3->xf1, 450.0f);

        // A press on the window background steps too.
        emit f3->mousePressed(kButtonLeft, 0, QPoint(5, 5));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.14"));
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    void labelWithoutANumberDoesNothing()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(3);
        sheet.select(2);
        openSelectedPicture(ctx);
        sheet.select(0);
        chooseSizeMode(ctx, kModeScreen);
        QCOMPARE(sheet.f3()->Label3->caption(), QStringLiteral("  N0. "));
        restoreMainWindows(sheet);
        clickPicture(ctx, kButtonLeft);
        clickPicture(ctx, kButtonRight);
        QCOMPARE(sheet.f3()->Label3->caption(), QStringLiteral("  N0. "));
        QCOMPARE(sheet.heldPicture(), 2);
        QVERIFY(!isMinimised(sheet.f1()));
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    void endsOfTheSheetSaySo_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::addRow("after the last") << 3 << kButtonLeft << kLast;
        QTest::addRow("before the first") << 1 << kButtonRight << kFirst;
    }
    void endsOfTheSheetSaySo()
    {
        QFETCH(int, selected);
        QFETCH(int, button);
        QFETCH(QString, message);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(3);
        sheet.select(selected);
        openSelectedPicture(ctx);
        restoreMainWindows(sheet);
        const QString label = sheet.f3()->Label3->caption();
        sheet.app.ui.expectMessage(message, kTitle);
        clickPicture(ctx, button);
        QVERIFY(sheet.app.ui.done());
        QVERIFY(isMinimised(sheet.f1()));
        QVERIFY(isMinimised(sheet.f2()));
        QCOMPARE(sheet.f3()->Label3->caption(), label);
        QCOMPARE(sheet.heldPicture(), selected);
        QVERIFY(!sheet.f3()->Image1->isHidden());
    }

    // Mode 2 needs only the file, the other modes also the sheet cell for the ratio.
    void unshowablePicturesAreSkipped_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("removeCell");
        QTest::addColumn<bool>("breakFile");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("shown");
        QTest::addRow("removed, mode 1") << 1 << true << false << 2 << kButtonLeft << 4;
        QTest::addRow("removed, mode 1, back") << 1 << true << false << 4 << kButtonRight << 2;
        QTest::addRow("removed, mode 5") << 5 << true << false << 2 << kButtonLeft << 4;
        QTest::addRow("removed, mode 2") << 2 << true << false << 2 << kButtonLeft << 3;
        QTest::addRow("unreadable, mode 1") << 1 << false << true << 2 << kButtonLeft << 4;
        QTest::addRow("unreadable, mode 2") << 2 << false << true << 2 << kButtonLeft << 4;
    }
    void unshowablePicturesAreSkipped()
    {
        QFETCH(int, mode);
        QFETCH(bool, removeCell);
        QFETCH(bool, breakFile);
        QFETCH(int, from);
        QFETCH(int, button);
        QFETCH(int, shown);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(5);
        chooseSizeMode(ctx, mode);
        sheet.select(from);
        openSelectedPicture(ctx);
        if (removeCell) sheet.f2()->Imagex.destroy(3);
        if (breakFile) {
            QFile f(ctx.state.imagePaths[3]);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("garbage");
        }
        clickPicture(ctx, button);
        QCOMPARE(sheet.f3()->Label3->caption(), QStringLiteral("  NO.%1").arg(shown));
        QCOMPARE(sheet.heldPicture(), shown);
        QVERIFY(!sheet.f3()->Image1->isHidden());
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    void skippingPastTheEndSaysSo()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(3);
        chooseSizeMode(ctx, kModeScreen);
        sheet.select(2);
        openSelectedPicture(ctx);
        sheet.f2()->Imagex.destroy(3);
        sheet.app.ui.expectMessage(kLast, kTitle);
        clickPicture(ctx, kButtonLeft);
        QVERIFY(sheet.app.ui.done());
        QVERIFY(sheet.f3()->Image1->isHidden());
        QCOMPARE(sheet.f3()->Label3->caption(), QStringLiteral("  N0. 2"));
    }

    // The right-drag sets the picture to the release point's distances from its top-left
    // corner, which stays, and makes that the free size.
    void rightDragRescales_data()
    {
        QTest::addColumn<QPointF>("release");
        QTest::addColumn<QSizeF>("size");
        QTest::addRow("down-right") << QPointF(6000, 4500) << QSizeF(6000, 4500);
        QTest::addRow("up-left of the corner") << QPointF(-900, -600) << QSizeF(900, 600);
        QTest::addRow("on the corner") << QPointF(0, 0) << QSizeF(0, 0);
    }
    void rightDragRescales()
    {
        QFETCH(QPointF, release);
        QFETCH(QSizeF, size);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(2);
        chooseSizeMode(ctx, kModeMedium);
        sheet.select(1);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        const QPointF corner(sheet.left(f3->Image1), sheet.top(f3->Image1));

        onPicturePress(ctx, kButtonRight, 0, 3000, 3000);
        onPictureMove(ctx, kButtonRight, 0, 1500, 1500);
        QCOMPARE(int(f3->dragflag), 2);
        QCOMPARE(f3->Label9->caption(), QStringLiteral("【拡大縮小中（モード番号2）】"));
        QVERIFY(!f3->frames->isEmpty());
        onPictureRelease(ctx, kButtonRight, 0, float(release.x()), float(release.y()));

        QCOMPARE(sheet.geometry(f3->Image1), QRectF(corner, size));
        QCOMPARE(QSizeF(ctx.state.screenWidthTwips, ctx.state.screenHeightTwips), size);
        QCOMPARE(QRectF(ctx.state.cropLeft, ctx.state.cropTop, ctx.state.cropRight,
                        ctx.state.cropBottom),
                 QRectF(QPointF(0, 0), size));
        QCOMPARE(f3->Label9->caption(), QStringLiteral("【表示中】"));
        QVERIFY(f3->frames->isEmpty());
        QVERIFY(!f3->Image1->isHidden());
        QCOMPARE(int(f3->dragflag), 2);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));  // no step
    }

    // In mode 5 every step takes the free size; one with no width or beyond 16-bit twips makes
    // every picture unshowable, and the step ends with its direction's message.
    void unusableFreeSizeSkipsEveryPicture_data()
    {
        QTest::addColumn<bool>("dragToCorner");
        QTest::addColumn<QSizeF>("freeSize");
        QTest::addRow("dragged to the corner") << true << QSizeF();
        QTest::addRow("beyond 16 bits") << false << QSizeF(40000, 30000);
        QTest::addRow("no width") << false << QSizeF(0, 9000);
    }
    void unusableFreeSizeSkipsEveryPicture()
    {
        QFETCH(bool, dragToCorner);
        QFETCH(QSizeF, freeSize);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(3);
        chooseSizeMode(ctx, kModeFreeSize);
        sheet.select(1);
        openSelectedPicture(ctx);
        if (dragToCorner) {
            onPicturePress(ctx, kButtonRight, 0, 3000, 3000);
            onPictureMove(ctx, kButtonRight, 0, 1500, 1500);
            onPictureRelease(ctx, kButtonRight, 0, 0, 0);
        } else {
            ctx.state.screenWidthTwips = float(freeSize.width());
            ctx.state.screenHeightTwips = float(freeSize.height());
        }
        const FittingBox before = currentBox(ctx);
        sheet.app.ui.expectMessage(kLast, kTitle);
        onViewerBackgroundPress(ctx, kButtonLeft, 60, 60);
        QVERIFY(sheet.app.ui.done());
        QVERIFY(sheet.f3()->Image1->isHidden());
        QCOMPARE(sheet.f3()->Label3->caption(), QStringLiteral("  N0. 1"));
        QCOMPARE(int(ctx.state.pwidth3), int(before.width));
    }

    // A press with Ctrl alone marks the first corner, a release with Ctrl alone the second and
    // draws the crop frame over a freshly wiped window; any other press or release on the
    // picture resets the crop to the whole control, and a step leaves it as it was.
    void ctrlMarksTheCrop()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        AppState& s = ctx.state;
        sheet.addCell(1, {4000, 3000});
        sheet.addCell(2, {3000, 4000});
        chooseSizeMode(ctx, kModeScreen);
        sheet.select(1);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(0, 0, 15360, 11520));
        onPicturePress(ctx, kButtonLeft, 0, 600, 600);

        onPicturePress(ctx, kButtonLeft, kShiftCtrl, 1500, 900);
        QCOMPARE(QPointF(s.cropLeft, s.cropTop), QPointF(1500, 900));
        QCOMPARE(QPointF(f3->x1, f3->y1), QPointF(600, 600));  // a Ctrl press records nothing else
        onPictureMove(ctx, 0, kShiftCtrl, 4500, 3000);
        QVERIFY(f3->frames->isInverted(QPoint(300, 200)));  // corner of the trailing frame
        onPictureRelease(ctx, kButtonLeft, kShiftCtrl, 3000, 2400);
        QCOMPARE(QRectF(QPointF(s.cropLeft, s.cropTop), QPointF(s.cropRight, s.cropBottom)),
                 QRectF(QPointF(1500, 900), QPointF(3000, 2400)));
        QVERIFY(!f3->frames->isInverted(QPoint(300, 200)));
        QVERIFY(f3->frames->isInverted(QPoint(100, 60)));
        QVERIFY(f3->frames->isInverted(QPoint(200, 160)));

        // Ctrl press, then a release without Ctrl: back to the whole picture, and no step.
        onPicturePress(ctx, kButtonLeft, kShiftCtrl, 1500, 900);
        onPictureRelease(ctx, kButtonLeft, 0, 3000, 2400);
        QCOMPARE(QRectF(QPointF(s.cropLeft, s.cropTop), QPointF(s.cropRight, s.cropBottom)),
                 QRectF(0, 0, 15360, 11520));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));

        // A click steps to the portrait picture; the crop still holds the landscape size.
        clickPicture(ctx, kButtonLeft, 600, 600);
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(0, 0, 8640, 11520));
        QCOMPARE(QPointF(s.cropRight, s.cropBottom), QPointF(15360, 11520));
    }

    // Frames invert what the window shows with the pen RGB(160, 150, 160): the same frame
    // drawn twice leaves the window as it was.
    void framesInvertAndVanishWhenDrawnTwice()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(1);
        chooseSizeMode(ctx, kModeSmall);
        sheet.select(1);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        const QColor background(10, 200, 30);
        f3->setBackgroundColor(background);
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        const QImage before = f3->grab().toImage();

        // A scaling frame from the picture's corner (167, 100 px) 60 x 40 pixels across, which
        // reaches from the window background onto the picture.
        const QPoint corner(ctx.display.toPixelsX(sheet.left(f3->Image1)),
                            ctx.display.toPixelsY(sheet.top(f3->Image1)));
        QCOMPARE(corner, QPoint(167, 100));
        onPictureMove(ctx, kButtonRight, 0, 900, 600);
        const QImage once = f3->grab().toImage();
        const QRgb pictureColour = f3->Image1->picture().pixel(0, 0);
        QCOMPARE(once.pixel(corner + QPoint(60, 40)) & 0xFFFFFF,
                 FrameOverlay::invertedColour(pictureColour) & 0xFFFFFF);
        QCOMPARE(once.pixel(corner + QPoint(30, 0)) & 0xFFFFFF,
                 FrameOverlay::invertedColour(before.pixel(corner + QPoint(30, 0))) & 0xFFFFFF);
        QCOMPARE(once.pixel(corner + QPoint(30, 20)), before.pixel(corner + QPoint(30, 20)));

        onPictureMove(ctx, kButtonRight, 0, 900, 600);
        QVERIFY(f3->frames->isEmpty());
        QCOMPARE(f3->grab().toImage(), before);

        // Frames drawn over the background leave a trail until a repaint wipes them.
        f3->frames->drawFrame(QPoint(2, 2), QPoint(20, 20));
        f3->frames->drawFrame(QPoint(4, 4), QPoint(30, 30));
        QCOMPARE(f3->grab().toImage().pixel(30, 30) & 0xFFFFFF,
                 FrameOverlay::invertedColour(background.rgb()) & 0xFFFFFF);
        f3->wipeDrawings();
        QCOMPARE(f3->grab().toImage(), before);
    }

    // A left-drag ends in a drop wherever the button is released: the grabbed point ends under
    // the pointer when it is the picture or the window background, and nothing moves on a label.
    void leftDragDropsThePicture_data()
    {
        QTest::addColumn<int>("remarks");
        QTest::addColumn<QPoint>("releasePx");
        QTest::addColumn<QPointF>("picture");
        QTest::addColumn<bool>("labelShown");
        QTest::addColumn<QString>("mode");
        const QString showing = QStringLiteral("【表示中】");
        const QString moving = QStringLiteral("【移動中（モード番号1）】");
        // Pressed 600 x 450 twips into the picture, which stands at 1100 x 850 twips, shown at
        // 73 x 57 pixels; a drop on it arrives in its own pixels.
        QTest::addRow("window background")
            << 2 << QPoint(20, 20) << QPointF(-300, -150) << true << showing;
        QTest::addRow("the picture itself")
            << 0 << QPoint(300, 200)
            << QPointF(1100 + (300 - 73) * 15 - 600, 850 + (200 - 57) * 15 - 450) << false
            << showing;
        QTest::addRow("a label") << 1 << QPoint(10, 10) << QPointF(1100, 850) << false << moving;
    }
    void leftDragDropsThePicture()
    {
        QFETCH(int, remarks);
        QFETCH(QPoint, releasePx);
        QFETCH(QPointF, picture);
        QFETCH(bool, labelShown);
        QFETCH(QString, mode);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(1);
        chooseSizeMode(ctx, kModeMedium);
        chooseRemarks(ctx, remarks);
        sheet.select(1);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));

        onPicturePress(ctx, kButtonLeft, 0, 600, 450);
        onPictureMove(ctx, kButtonLeft, 0, 750, 450);
        QCOMPARE(int(f3->dragflag), 1);
        QCOMPARE(f3->Label9->caption(), QStringLiteral("【移動中（モード番号1）】"));
        QVERIFY(f3->Label3->isHidden());
        QVERIFY(manualDragActive());
        // The release ends the drag wherever it lands; no release reaches the picture.
        QTest::mouseRelease(f3, Qt::LeftButton, Qt::NoModifier, releasePx);
        QVERIFY(!manualDragActive());

        QCOMPARE(QPointF(sheet.left(f3->Image1), sheet.top(f3->Image1)), picture);
        QCOMPARE(f3->Label9->caption(), mode);
        QCOMPARE(!f3->Label3->isHidden(), labelShown);
        if (mode == QStringLiteral("【表示中】")) {
            QCOMPARE(sheet.left(f3->Label3), picture.x());
            QCOMPARE(sheet.top(f3->Label3), picture.y() - 200);
        }
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));
    }

    void keysSwitchWindows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("viewerMinimised");
        QTest::addColumn<bool>("mainMinimised");
        QTest::addColumn<bool>("sheetMinimised");
        QTest::addRow("Esc") << int(Qt::Key_Escape) << true << false << true;
        QTest::addRow("F1") << int(Qt::Key_F1) << false << false << true;
        QTest::addRow("F2") << int(Qt::Key_F2) << false << true << false;
        QTest::addRow("other") << int(Qt::Key_A) << false << true << true;
    }
    void keysSwitchWindows()
    {
        QFETCH(int, key);
        QFETCH(bool, viewerMinimised);
        QFETCH(bool, mainMinimised);
        QFETCH(bool, sheetMinimised);
        ViewerSheet sheet;
        sheet.addCells(1);
        sheet.select(1);
        openSelectedPicture(*sheet.ctx);
        QVERIFY(isMinimised(sheet.f1()) && isMinimised(sheet.f2()));
        QTest::keyClick(sheet.f3(), Qt::Key(key));
        QCOMPARE(isMinimised(sheet.f3()), viewerMinimised);
        QCOMPARE(isMinimised(sheet.f1()), mainMinimised);
        QCOMPARE(isMinimised(sheet.f2()), sheetMinimised);
    }

    void remarksChooseTheLabels_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("others");
        QTest::addRow("備考無") << 0 << false << false;
        QTest::addRow("備考有") << 1 << true << true;
        QTest::addRow("画像NOのみ") << 2 << true << false;
    }
    void remarksChooseTheLabels()
    {
        QFETCH(int, index);
        QFETCH(bool, number);
        QFETCH(bool, others);
        ViewerSheet sheet;
        Form3* f3 = sheet.f3();
        const QString caption = f3->Label1->caption();
        sheet.f1()->m731->item(index)->trigger();
        QCOMPARE(sheet.f1()->m731->checkedIndex(), index);
        QCOMPARE(!f3->Label3->isHidden(), number);
        for (Caption* label : {f3->Label1, f3->Label2, f3->Label5, f3->Label6, f3->Label9})
            QCOMPARE(!label->isHidden(), others);
        QCOMPARE(f3->Label1->caption(), caption);
    }

    // The labels report the press point and the pointer in plain decimal twips.
    void labelsReportThePointer()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(1);
        sheet.select(1);
        chooseSizeMode(ctx, kModeMedium);
        openSelectedPicture(ctx);
        onPicturePress(ctx, kButtonLeft, 0, 150, 1207.5f);
        onPictureMove(ctx, 0, 0, 45, 30);
        Form3* f3 = sheet.f3();
        QCOMPARE(f3->Label1->caption(), QStringLiteral("x1 / 150"));
        QCOMPARE(f3->Label2->caption(), QStringLiteral("y1 / 1207.5"));
        QCOMPARE(f3->Label5->caption(), QStringLiteral("x / 45"));
        QCOMPARE(f3->Label6->caption(), QStringLiteral("y / 30"));
        QCOMPARE(QPointF(f3->x0, f3->y0), QPointF(1100, 850));
        QCOMPARE(int(f3->dragflag), 0);
    }
};

QTEST_MAIN(TstViewer)
#include "tst_viewer.moc"
