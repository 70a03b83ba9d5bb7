#include "pictures/pictures.h"
#include "platform/controls/manualdrag.h"
#include "platform/events.h"
#include "support/menus.h"
#include "support/sheetfixture.h"
#include "viewer/display.h"
#include "viewer/navigation.h"
#include "viewer/sizemodes.h"
#include "viewersheet.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <memory>

using namespace kumi;
using namespace kumi::test;

namespace {

const QString kTitle = QStringLiteral("メッセージ");
const QString kLast = QStringLiteral("最後の画像です。");
const QString kFirst = QStringLiteral("最初の画像です。これ以上戻れません。");

// A click on the picture: press and release at the same point with nothing moved in between.
void clickPicture(Form3* f3, Qt::MouseButton button)
{
    QTest::mouseClick(f3->Image1, button, {}, QPoint(20, 20));
}

// A right-drag released straight above the picture's top-left corner, which scales it to no
// width.
void scaleToNoWidth(Form3* f3)
{
    QTest::mousePress(f3->Image1, Qt::RightButton, {}, QPoint(200, 200));
    QTest::mouseMove(f3->Image1, QPoint(100, 100));
    QTest::mouseRelease(f3->Image1, Qt::RightButton, {}, QPoint(0, -1));
}

// A point of a control in its window's coordinates, where the window system delivers the mouse:
// a press grabs the mouse for the control under it until the release, wherever that lands.
QPoint inWindow(const QWidget* control, QPoint at)
{
    return control->mapTo(control->window(), at);
}

// Takes the sheet windows out of the minimised state the open command left them in.
void restoreMainWindows(ViewerSheet& sheet)
{
    setNormalState(sheet.f1());
    setNormalState(sheet.f2());
}

// How sharp a picture is: the mean grey difference of horizontal neighbours over a square in its
// middle (about 255 for the squares at their own size, near 0 once blurred).
double sharpness(const QImage& image)
{
    const QPoint centre = image.rect().center();
    double sum = 0;
    int count = 0;
    for (int y = centre.y() - 50; y < centre.y() + 50; ++y) {
        for (int x = centre.x() - 50; x < centre.x() + 50; ++x) {
            sum += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y)));
            ++count;
        }
    }
    return sum / count;
}

// A right-drag on the picture, released at `release` (pixels of the picture control).
void rightDragTo(Form3* f3, QPoint release)
{
    QWindow* window = f3->windowHandle();
    QTest::mousePress(window, Qt::RightButton, {}, inWindow(f3->Image1, QPoint(100, 100)));
    QTest::mouseMove(window, inWindow(f3->Image1, QPoint(120, 120)));
    QTest::mouseRelease(window, Qt::RightButton, {}, inWindow(f3->Image1, release));
}

// Watches every picture the viewer puts on the screen: each time the picture control is shown
// or painted, the picture it holds must be the one its number label names.
class ShownPictureWatch : public QObject {
public:
    explicit ShownPictureWatch(ViewerSheet& sheet) : sheet_(sheet)
    {
        sheet.f3()->Image1->installEventFilter(this);
    }
    int looks = 0;
    QStringList wrong;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Paint) return false;
        const std::optional<int> named = shownPictureNumber(sheet_.f3()->Label3->caption());
        ++looks;
        if (named != sheet_.heldPicture())
            wrong << QStringLiteral("%1 shown under %2")
                         .arg(sheet_.heldPicture())
                         .arg(sheet_.f3()->Label3->caption());
        return false;
    }

private:
    ViewerSheet& sheet_;
};

// Clicks a person makes quickly one after the other, one a millisecond, each coming while the
// step before may still wait for its picture: F and B left and right clicks on the picture, f
// and b left and right presses on the window background.
void clickQuickly(Form3* f3, const QString& clicks, bool* done)
{
    auto* timer = new QTimer(f3);
    timer->setInterval(1);
    auto next = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, f3, [f3, clicks, done, timer, next] {
        if (*next == clicks.size()) {
            timer->stop();
            timer->deleteLater();
            *done = true;
            return;
        }
        const QChar c = clicks.at((*next)++);
        const Qt::MouseButton button =
            c.toLower() == QLatin1Char('f') ? Qt::LeftButton : Qt::RightButton;
        if (c.isUpper())
            QTest::mouseClick(f3->Image1, button, {}, QPoint(20, 20));
        else
            QTest::mouseClick(f3, button, {}, QPoint(5, 5));
    });
    timer->start();
}

// A sheet of two pictures, cell n a 1600 x 1200 JPEG of one-pixel squares; returns its path.
QString sheetWithSquares(ViewerSheet& sheet, int n)
{
    sheet.addCells(2);
    return sheet.usePicture(n, checkerboard({1600, 1200}), QStringLiteral("squares.jpg"));
}

// Chooses size mode `mode` and opens picture n with "１枚拡大", as a person does.
void openInMode(ViewerSheet& sheet, int mode, int n)
{
    sheet.f1()->shows11->item(mode)->trigger();
    sheet.select(n);
    sheet.f1()->Command8->click();
}

// A sheet of `count` photos of `pixels`, picture `selected` opened in mode 3 by "１枚拡大".
Form3* openAmongPhotos(ViewerSheet& sheet, int count, QSize pixels, int selected)
{
    sheet.addCells(count);
    for (int n = 1; n <= count; ++n) sheet.usePhoto(n, pixels);
    openInMode(sheet, kModeMedium, selected);
    return sheet.f3();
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
        QCOMPARE(sheet.top(f3), 0.0);
        QCOMPARE(QSizeF(sheet.width(f3), sheet.height(f3)), QSizeF(15360, 11520));
    }

    // A landscape and a portrait photo laid out on the sheet, picked by a double-click on their
    // cell and opened with "１枚拡大": on a wide screen each size mode draws it whole on the
    // screen, the picture's top on the screen's; on a 4:3 screen the boxes are as they were.
    void pictureIsDrawnWholeOnTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cell");  // 1: 3:2 landscape, 2: 2:3 portrait
        QTest::addColumn<QRectF>("picture");
        const QSize wide(1920, 1080), square(1024, 768);
        QTest::addRow("1920 x 1080, taskbar mode, landscape")
            << wide << 0 << 1 << QRectF(0, 0, 24300, 16200);
        QTest::addRow("1920 x 1080, taskbar mode, portrait")
            << wide << 0 << 2 << QRectF(0, 0, 10800, 16200);
        QTest::addRow("1920 x 1080, screen, landscape")
            << wide << 1 << 1 << QRectF(0, 0, 24300, 16200);
        QTest::addRow("1920 x 1080, screen, portrait")
            << wide << 1 << 2 << QRectF(0, 0, 10800, 16200);
        QTest::addRow("1920 x 1080, medium, landscape")
            << wide << 3 << 1 << QRectF(1100, 850, 23025, 15350);
        QTest::addRow("1920 x 1080, medium, portrait")
            << wide << 3 << 2 << QRectF(1100, 850, 30700.0 / 3, 15350);
        QTest::addRow("1920 x 1080, small, landscape")
            << wide << 4 << 1 << QRectF(2500, 1500, 22050, 14700);
        QTest::addRow("1920 x 1080, small, portrait")
            << wide << 4 << 2 << QRectF(2500, 1500, 9800, 14700);
        QTest::addRow("1024 x 768, taskbar mode, portrait")
            << square << 0 << 2 << QRectF(0, 0, 7680, 11520);
        QTest::addRow("1024 x 768, medium, landscape")
            << square << 3 << 1 << QRectF(1100, 850, 13160, 26320.0 / 3);
    }
    void pictureIsDrawnWholeOnTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(int, mode);
        QFETCH(int, cell);
        QFETCH(QRectF, picture);
        ViewerSheet sheet(kumi::Display{screen.width(), screen.height(), 15.0, 15.0});
        Context& ctx = *sheet.ctx;
        PictureFolder photos;
        photos.add(QStringLiteral("a-landscape.jpg"), {300, 200});
        photos.add(QStringLiteral("b-portrait.jpg"), {200, 300});
        selectFiles(ctx, photos.path());
        QTest::mouseClick(sheet.f1()->Command7, Qt::LeftButton);
        QCOMPARE(int(ctx.state.maxid), 2);

        sheet.f1()->shows11->item(mode)->trigger();
        QTest::mouseDClick(sheet.f2()->Imagex(cell), Qt::LeftButton);
        QTest::mouseClick(sheet.f1()->Command8, Qt::LeftButton);
        Form3* f3 = sheet.f3();
        QVERIFY(f3->isVisible());
        QVERIFY(f3->Image1->isVisible());
        QCOMPARE(sheet.geometry(f3->Image1), picture);
        // A maximised viewer covers the screen; the window of the taskbar mode is placed.
        const QPointF window = f3->windowState() & Qt::WindowMaximized
                                   ? QPointF(0, 0)
                                   : QPointF(sheet.left(f3), sheet.top(f3));
        const QRectF onScreen = picture.translated(window);
        QVERIFY2(
            QRectF(0, 0, ctx.display.widthTwips(), ctx.display.heightTwips()).contains(onScreen),
            qPrintable(QStringLiteral("the picture at (%1, %2) %3 x %4 twips")
                           .arg(onScreen.left())
                           .arg(onScreen.top())
                           .arg(onScreen.width())
                           .arg(onScreen.height())));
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
            << QByteArray("BM this is no bitmap") << QStringLiteral("対応していない形式");
        QTest::addRow("a damaged bitmap")
            << QByteArray("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00", 16)
            << QStringLiteral("途中で切れている");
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
        scaleToNoWidth(sheet.f3());
        QCOMPARE(sheet.geometry(sheet.f3()->Image1), QRectF(0, 0, 0, 15));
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

    // Clicks on the picture control: each step reads the number back from the label, whichever
    // prefix it carries.
    void clicksStepFromTheNumberLabel()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(14);
        chooseSizeMode(ctx, kModeMedium);
        sheet.select(12);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 12"));
        const QPoint onPicture(20, 20);
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, onPicture);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.13"));
        QCOMPARE(sheet.heldPicture(), 13);
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, onPicture);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.14"));
        QTest::mouseClick(f3->Image1, Qt::RightButton, {}, onPicture);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.13"));
        QCOMPARE(sheet.heldPicture(), 13);
        QVERIFY(!f3->Image1->isHidden());

        // A release elsewhere than the press does not step.
        QTest::mousePress(f3->Image1, Qt::LeftButton, {}, onPicture);
        QTest::mouseRelease(f3->Image1, Qt::LeftButton, {}, QPoint(30, 20));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.13"));
        QCOMPARE(sheet.run().xf1, 450.0f);

        // A press on the window background steps too.
        QTest::mouseClick(f3, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.14"));
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    // Only the picture and the window background answer the mouse: a press on any label is no
    // press on the window behind it. The background steps on the first press of a double-click.
    void onlyThePictureAndTheBackgroundStep_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("target");  // a label's name, or "Form3" for the background
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<int>("shown");
        for (const int mode : {kModeActualSize, kModeMedium, kModeSmall})
            QTest::addRow("number label, mode %d", mode) << mode << "Label3" << false << 2;
        for (const char* label : {"Label1", "Label2", "Label5", "Label6", "Label9"})
            QTest::addRow("%s", label) << int(kModeMedium) << label << false << 2;
        QTest::addRow("number label, double-click") << int(kModeMedium) << "Label3" << true << 2;
        QTest::addRow("background") << int(kModeMedium) << "Form3" << false << 3;
        QTest::addRow("background, double-click") << int(kModeMedium) << "Form3" << true << 3;
    }
    void onlyThePictureAndTheBackgroundStep()
    {
        QFETCH(int, mode);
        QFETCH(QString, target);
        QFETCH(bool, doubleClick);
        QFETCH(int, shown);
        ViewerSheet sheet;
        sheet.addCells(4);
        sheet.f1()->shows11->item(mode)->trigger();
        sheet.f1()->m731->item(1)->trigger();  // 備考有: every label shown
        sheet.select(2);
        sheet.f1()->Command8->click();
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        QWidget* widget = target == QLatin1String("Form3") ? f3 : f3->findChild<QWidget*>(target);
        QVERIFY(widget && widget->isVisible());
        // Well inside the label, or a corner of the background no control covers.
        const QPoint at = widget == f3 ? QPoint(3, 3) : widget->rect().center();
        QCOMPARE(f3->childAt(widget->mapTo(f3, at)), widget == f3 ? nullptr : widget);

        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::LeftButton}) {
            const int before = sheet.heldPicture();
            QTest::mouseClick(widget, button, {}, at);
            if (doubleClick) {
                QTest::mouseDClick(widget, button, {}, at);
                QTest::mouseRelease(widget, button, {}, at);
            }
            const int expected = widget == f3 ? before + (button == Qt::LeftButton ? 1 : -1) : 2;
            QCOMPARE(sheet.heldPicture(), expected);
        }
        QCOMPARE(sheet.heldPicture(), shown);
        QCOMPARE(f3->Label3->caption(),
                 shown == 2 ? QStringLiteral("  N0. 2") : QStringLiteral("  NO.3"));
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    // After a move or a scaling, the next pointer move without a button ends the mouse mode, so
    // a click on the picture steps again instead of rescaling it.
    void clickStepsAgainAfterADrag_data()
    {
        QTest::addColumn<Qt::MouseButton>("dragButton");
        QTest::addColumn<QRect>("afterDrag");  // pixels of the viewer window
        // The picture stands at (73, 57) pixels, 877 x 658; pressed at (100, 100) of it.
        QTest::addRow("after a move") << Qt::LeftButton << QRect(73 + 40, 57 + 30, 877, 658);
        QTest::addRow("after a scaling") << Qt::RightButton << QRect(73, 57, 300, 200);
    }
    void clickStepsAgainAfterADrag()
    {
        QFETCH(Qt::MouseButton, dragButton);
        QFETCH(QRect, afterDrag);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(3);
        sheet.f1()->shows11->item(kModeMedium)->trigger();
        sheet.select(1);
        sheet.f1()->Command8->click();
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        QCOMPARE(f3->Image1->geometry(), QRect(73, 57, 877, 658));

        QTest::mousePress(f3->Image1, dragButton, {}, QPoint(100, 100));
        QTest::mouseMove(f3->Image1, QPoint(120, 110));
        QCOMPARE(int(sheet.run().dragflag), dragButton == Qt::LeftButton ? 1 : 2);
        if (dragButton == Qt::LeftButton)
            QTest::mouseRelease(f3, Qt::LeftButton, {}, QPoint(73 + 140, 57 + 130));
        else
            QTest::mouseRelease(f3->Image1, Qt::RightButton, {}, QPoint(300, 200));
        QCOMPARE(f3->Image1->geometry(), afterDrag);
        const QSizeF freeSize(ctx.state.screenWidthTwips, ctx.state.screenHeightTwips);

        // The pointer moves on with no button held, then clicks the picture.
        QTest::mouseMove(f3->Image1, QPoint(50, 60));
        QCOMPARE(int(sheet.run().dragflag), 0);
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(50, 60));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.2"));
        QCOMPARE(sheet.heldPicture(), 2);
        QCOMPARE(QSizeF(ctx.state.screenWidthTwips, ctx.state.screenHeightTwips), freeSize);
        // Fitted into the box of the open again, not shrunk to the click point.
        QCOMPARE(f3->Image1->size(), QSize(877, 658));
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
        clickPicture(sheet.f3(), Qt::LeftButton);
        clickPicture(sheet.f3(), Qt::RightButton);
        QCOMPARE(sheet.f3()->Label3->caption(), QStringLiteral("  N0. "));
        QCOMPARE(sheet.heldPicture(), 2);
        QVERIFY(!isMinimised(sheet.f1()));
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    void endsOfTheSheetSaySo_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("message");
        QTest::addRow("after the last") << 3 << Qt::LeftButton << kLast;
        QTest::addRow("before the first") << 1 << Qt::RightButton << kFirst;
    }
    void endsOfTheSheetSaySo()
    {
        QFETCH(int, selected);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, message);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(3);
        sheet.select(selected);
        openSelectedPicture(ctx);
        restoreMainWindows(sheet);
        const QString label = sheet.f3()->Label3->caption();
        sheet.app.ui.expectMessage(message, kTitle);
        clickPicture(sheet.f3(), button);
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
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("shown");
        QTest::addRow("removed, mode 1") << 1 << true << false << 2 << Qt::LeftButton << 4;
        QTest::addRow("removed, mode 1, back") << 1 << true << false << 4 << Qt::RightButton << 2;
        QTest::addRow("removed, mode 5") << 5 << true << false << 2 << Qt::LeftButton << 4;
        QTest::addRow("removed, mode 2") << 2 << true << false << 2 << Qt::LeftButton << 3;
        QTest::addRow("unreadable, mode 1") << 1 << false << true << 2 << Qt::LeftButton << 4;
        QTest::addRow("unreadable, mode 2") << 2 << false << true << 2 << Qt::LeftButton << 4;
    }
    void unshowablePicturesAreSkipped()
    {
        QFETCH(int, mode);
        QFETCH(bool, removeCell);
        QFETCH(bool, breakFile);
        QFETCH(int, from);
        QFETCH(Qt::MouseButton, button);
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
        clickPicture(sheet.f3(), button);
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
        clickPicture(sheet.f3(), Qt::LeftButton);
        QVERIFY(sheet.app.ui.done());
        QVERIFY(sheet.f3()->Image1->isHidden());
        QCOMPARE(sheet.f3()->Label3->caption(), QStringLiteral("  N0. 2"));
    }

    // The right-drag sets the picture to the release point's distances from its top-left
    // corner, which stays, and makes that the free size.
    void rightDragRescales_data()
    {
        QTest::addColumn<QPoint>("release");  // pixels of the picture control
        QTest::addColumn<QSizeF>("size");
        QTest::addRow("down-right") << QPoint(400, 300) << QSizeF(6000, 4500);
        QTest::addRow("up-left of the corner") << QPoint(-60, -40) << QSizeF(900, 600);
        QTest::addRow("on the corner") << QPoint(0, 0) << QSizeF(0, 0);
    }
    void rightDragRescales()
    {
        QFETCH(QPoint, release);
        QFETCH(QSizeF, size);
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        sheet.addCells(2);
        chooseSizeMode(ctx, kModeMedium);
        sheet.select(1);
        openSelectedPicture(ctx);
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        const QPointF corner(sheet.left(f3->Image1), sheet.top(f3->Image1));

        QWindow* window = f3->windowHandle();
        QTest::mousePress(window, Qt::RightButton, {}, inWindow(f3->Image1, QPoint(200, 200)));
        QTest::mouseMove(window, inWindow(f3->Image1, QPoint(100, 100)));
        QCOMPARE(int(sheet.run().dragflag), 2);
        QCOMPARE(f3->Label9->caption(), QStringLiteral("【拡大縮小中（モード番号2）】"));
        QVERIFY(!f3->frames->isEmpty());
        QTest::mouseRelease(window, Qt::RightButton, {}, inWindow(f3->Image1, release));

        QCOMPARE(sheet.geometry(f3->Image1), QRectF(corner, size));
        QCOMPARE(QSizeF(ctx.state.screenWidthTwips, ctx.state.screenHeightTwips), size);
        QCOMPARE(QRectF(ctx.state.cropLeft, ctx.state.cropTop, ctx.state.cropRight,
                        ctx.state.cropBottom),
                 QRectF(QPointF(0, 0), size));
        QCOMPARE(f3->Label9->caption(), QStringLiteral("【表示中】"));
        QVERIFY(f3->frames->isEmpty());
        QVERIFY(!f3->Image1->isHidden());
        QCOMPARE(int(sheet.run().dragflag), 2);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));  // no step
    }

    // In mode 5 every step takes the free size; one with no width or beyond 16-bit twips makes
    // every picture unshowable, and the step ends with its direction's message.
    void unusableFreeSizeSkipsEveryPicture_data()
    {
        QTest::addColumn<bool>("dragToCorner");
        QTest::addColumn<QSizeF>("freeSize");
        QTest::addRow("dragged to no width") << true << QSizeF();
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
            scaleToNoWidth(sheet.f3());
        } else {
            ctx.state.screenWidthTwips = float(freeSize.width());
            ctx.state.screenHeightTwips = float(freeSize.height());
        }
        const FittingBox before = currentBox(ctx);
        sheet.app.ui.expectMessage(kLast, kTitle);
        QTest::mouseClick(sheet.f3(), Qt::LeftButton, {}, QPoint(4, 4));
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
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(0, 0, 15360, 11520));
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(40, 40));   // steps to 2
        QTest::mouseClick(f3->Image1, Qt::RightButton, {}, QPoint(40, 40));  // and back
        QCOMPARE(QPointF(sheet.run().x1, sheet.run().y1), QPointF(600, 600));

        // Marked with the right button: a left-button move would drag the picture.
        QTest::mousePress(f3->Image1, Qt::RightButton, Qt::ControlModifier, QPoint(100, 60));
        QCOMPARE(QPointF(s.cropLeft, s.cropTop), QPointF(1500, 900));
        QCOMPARE(QPointF(sheet.run().x1, sheet.run().y1),
                 QPointF(600, 600));  // a Ctrl press records nothing else
        QTest::mouseEvent(QTest::MouseMove, f3->Image1, Qt::NoButton, Qt::ControlModifier,
                          QPoint(300, 200));
        QVERIFY(f3->frames->isInverted(QPoint(250, 60)));  // on the trailing frame
        QTest::mouseRelease(f3->Image1, Qt::RightButton, Qt::ControlModifier, QPoint(200, 160));
        QCOMPARE(QRectF(QPointF(s.cropLeft, s.cropTop), QPointF(s.cropRight, s.cropBottom)),
                 QRectF(QPointF(1500, 900), QPointF(3000, 2400)));
        QVERIFY(!f3->frames->isInverted(QPoint(250, 60)));
        QVERIFY(f3->frames->isInverted(QPoint(100, 60)));
        QVERIFY(f3->frames->isInverted(QPoint(200, 160)));
        QCOMPARE(sheet.geometry(f3->Image1), QRectF(0, 0, 15360, 11520));  // not rescaled

        // Ctrl press, then a release without Ctrl: back to the whole picture, and no step.
        QTest::mouseMove(f3->Image1, QPoint(90, 50));
        QTest::mousePress(f3->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 60));
        QTest::mouseRelease(f3->Image1, Qt::LeftButton, {}, QPoint(200, 160));
        QCOMPARE(QRectF(QPointF(s.cropLeft, s.cropTop), QPointF(s.cropRight, s.cropBottom)),
                 QRectF(0, 0, 15360, 11520));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.1"));

        // A click steps to the portrait picture; the crop still holds the landscape size.
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.2"));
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
        QTest::mousePress(f3->Image1, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseMove(f3->Image1, QPoint(60, 40));
        const QImage once = f3->grab().toImage();
        const QRgb pictureColour = f3->Image1->picture().pixel(0, 0);
        QCOMPARE(once.pixel(corner + QPoint(60, 40)) & 0xFFFFFF,
                 FrameOverlay::invertedColour(pictureColour) & 0xFFFFFF);
        QCOMPARE(once.pixel(corner + QPoint(30, 0)) & 0xFFFFFF,
                 FrameOverlay::invertedColour(before.pixel(corner + QPoint(30, 0))) & 0xFFFFFF);
        QCOMPARE(once.pixel(corner + QPoint(30, 20)), before.pixel(corner + QPoint(30, 20)));

        QTest::mouseMove(f3->Image1, QPoint(60, 40));
        QVERIFY(f3->frames->isEmpty());
        QCOMPARE(f3->grab().toImage(), before);

        // Frames drawn over the background leave a trail until a repaint wipes them.
        f3->frames->drawFrame(QPoint(2, 2), QPoint(20, 20));
        f3->frames->drawFrame(QPoint(4, 4), QPoint(30, 30));
        QCOMPARE(f3->grab().toImage().pixel(30, 30) & 0xFFFFFF,
                 FrameOverlay::invertedColour(background.rgb()) & 0xFFFFFF);
        f3->wipeDrawings();
        QCOMPARE(f3->grab().toImage(), before);
        QTest::mouseRelease(f3->Image1, Qt::RightButton, {}, QPoint(60, 40));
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

        QTest::mousePress(f3->Image1, Qt::LeftButton, {}, QPoint(40, 30));
        QTest::mouseMove(f3->Image1, QPoint(50, 30));
        QCOMPARE(int(sheet.run().dragflag), 1);
        QCOMPARE(f3->Label9->caption(), QStringLiteral("【移動中（モード番号1）】"));
        QVERIFY(f3->Label3->isHidden());
        QVERIFY(sheet.ctx->services.drag->active());
        // The release ends the drag wherever it lands; no release reaches the picture.
        QTest::mouseRelease(f3, Qt::LeftButton, Qt::NoModifier, releasePx);
        QVERIFY(!sheet.ctx->services.drag->active());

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

    // The labels report the press point and the pointer in plain decimal twips; the pointer
    // labels follow the mouse with no button held, and so does the frame while Ctrl is held.
    void labelsFollowThePointer()
    {
        ViewerSheet sheet;
        sheet.addCells(1);
        sheet.select(1);
        sheet.f1()->m731->item(1)->trigger();
        sheet.f1()->shows11->item(kModeMedium)->trigger();
        sheet.f1()->Command8->click();
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        QTest::mousePress(f3->Image1, Qt::LeftButton, {}, QPoint(10, 81));
        QTest::mouseRelease(f3->Image1, Qt::LeftButton, {}, QPoint(12, 81));
        QCOMPARE(f3->Label1->caption(), QStringLiteral("x1 / 150"));
        QCOMPARE(f3->Label2->caption(), QStringLiteral("y1 / 1215"));
        QCOMPARE(QPointF(sheet.run().x0, sheet.run().y0), QPointF(1100, 850));

        QTest::mouseMove(f3->Image1, QPoint(3, 2));
        QCOMPARE(f3->Label5->caption(), QStringLiteral("x / 45"));
        QCOMPARE(f3->Label6->caption(), QStringLiteral("y / 30"));
        QCOMPARE(int(sheet.run().dragflag), 0);
        QVERIFY(f3->frames->isEmpty());

        // Ctrl held, no button: a frame from the crop's first corner to the pointer.
        QTest::keyPress(f3, Qt::Key_Control, Qt::ControlModifier);
        QTest::mouseMove(f3->Image1, QPoint(50, 40));
        QTest::keyRelease(f3, Qt::Key_Control, Qt::NoModifier);
        QCOMPARE(f3->Label5->caption(), QStringLiteral("x / 750"));
        const QPoint corner = f3->Image1->pos();
        QVERIFY(f3->frames->isInverted(corner));
        QVERIFY(f3->frames->isInverted(corner + QPoint(50, 40)));
        QVERIFY(!f3->frames->isInverted(corner + QPoint(25, 20)));
    }

    // Quick clicks, forward and back, on the picture and the background: every picture put on
    // the screen is the one the number label names, and the last click's picture is the one
    // left showing.
    void quickStepsShowTheRightPicture_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<int>("last");
        QTest::addRow("forward") << QStringLiteral("FFFFFFFF") << 10;
        QTest::addRow("forward and back") << QStringLiteral("FFFFBBBFFB") << 4;
        QTest::addRow("picture and background") << QStringLiteral("FfFbBfFF") << 6;
        QTest::addRow("back and forth") << QStringLiteral("FBFBFBbf") << 2;
    }
    void quickStepsShowTheRightPicture()
    {
        QFETCH(QString, clicks);
        QFETCH(int, last);
        ViewerSheet sheet;
        Form3* f3 = openAmongPhotos(sheet, 12, {1600, 1200}, 2);
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        ShownPictureWatch watch(sheet);

        bool done = false;
        clickQuickly(f3, clicks, &done);
        QTRY_VERIFY(done && sheet.run().steppingTo == 0);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.%1").arg(last));
        QCOMPARE(sheet.heldPicture(), last);
        QVERIFY(f3->Image1->isVisible());
        f3->Image1->repaint();
        QVERIFY(watch.looks > 0);
        QCOMPARE(watch.wrong, QStringList());
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    // Stepping through fifty pictures quickly keeps no more pictures at hand than the two
    // neighbours of the one shown: whatever was decoded ahead for pictures left behind is let go.
    void quickStepsKeepOnlyTheNeighbours()
    {
        ViewerSheet sheet;
        Context& ctx = *sheet.ctx;
        Form3* f3 = openAmongPhotos(sheet, 52, {320, 240}, 1);
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        PictureSource& pictures = sheet.viewerPictures();
        int mostAhead = 0;
        int mostHeld = 0;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            mostAhead = std::max(mostAhead, int(pictures.prefetched().size()));
            mostHeld = std::max(mostHeld, pictures.heldPictures());
        });
        watch.start();

        bool done = false;
        clickQuickly(f3, QString(50, QLatin1Char('F')), &done);
        QTRY_VERIFY(done && sheet.run().steppingTo == 0);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.51"));
        QCOMPARE(f3->Image1->decodedPicture()->request.path, ctx.state.imagePaths[51]);
        const QList<PictureRequest> ahead = pictures.prefetched();
        QCOMPARE(ahead.size(), 2);
        QCOMPARE(ahead[0].path, ctx.state.imagePaths[52]);
        QCOMPARE(ahead[1].path, ctx.state.imagePaths[50]);
        QTRY_VERIFY(pictures.isReady(ahead[0].path) && pictures.isReady(ahead[1].path));
        QCOMPARE(pictures.heldPictures(), 2);
        // Two neighbours and the two pictures last let go, at any moment.
        QVERIFY(mostAhead <= 2);
        QVERIFY(mostHeld <= 4);
    }

    // A picture is decoded only to the size it is shown at; a right-drag that makes it larger
    // decodes it again at the new size, up to its own, so it looks sharp rather than enlarged.
    void rightDragPastTheDecodedSizeShowsASharpPicture_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QSize>("decoded");  // the pixels held after the drag
        QTest::addRow("larger, within its own size") << QPoint(1200, 900) << QSize(1200, 900);
        QTest::addRow("to its own size") << QPoint(1600, 1200) << QSize(1600, 1200);
        QTest::addRow("past its own size") << QPoint(2000, 1500) << QSize(1600, 1200);
        QTest::addRow("wider and lower") << QPoint(1000, 300) << QSize(1000, 300);
        QTest::addRow("smaller") << QPoint(400, 300) << QSize(691, 518);
    }
    void rightDragPastTheDecodedSizeShowsASharpPicture()
    {
        QFETCH(QPoint, release);
        QFETCH(QSize, decoded);
        ViewerSheet sheet;
        const QString path = sheetWithSquares(sheet, 1);
        openInMode(sheet, kModeSmall, 1);
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        // Mode 4 on a 1024 x 768 screen: 691 x 518 pixels, decoded to just that.
        QCOMPARE(f3->Image1->size(), QSize(691, 518));
        QCOMPARE(f3->Image1->picture().size(), QSize(691, 518));
        QVERIFY(sharpness(f3->Image1->grab().toImage()) < 60);

        rightDragTo(f3, release);
        QCOMPARE(f3->Image1->size(), QSize(release.x(), release.y()));
        QTRY_COMPARE(f3->Image1->picture().size(), decoded);
        QVERIFY(!f3->Image1->isSharpening());
        const PictureResult direct =
            decoded == QSize(1600, 1200) ? loadPicture(path) : loadPictureScaled(path, decoded);
        QCOMPARE(f3->Image1->picture(), direct.picture.image);
        if (decoded == QSize(1600, 1200) && release == QPoint(1600, 1200))
            QVERIFY(sharpness(f3->Image1->grab().toImage()) > 200);
    }

    // In actual size the picture is held and shown whole, at its own size, however it came
    // there: opened, stepped to, or a picture decoded for a smaller mode when mode 2 is chosen.
    void actualSizeShowsThePictureWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("opened") << QStringLiteral("open");
        QTest::addRow("stepped to") << QStringLiteral("step");
        QTest::addRow("mode chosen") << QStringLiteral("choose");
    }
    void actualSizeShowsThePictureWhole()
    {
        QFETCH(QString, how);
        ViewerSheet sheet;
        const QString path = sheetWithSquares(sheet, 2);
        Form3* f3 = sheet.f3();
        if (how == QLatin1String("open")) {
            openInMode(sheet, kModeActualSize, 2);
        } else if (how == QLatin1String("step")) {
            openInMode(sheet, kModeActualSize, 1);
            QVERIFY(QTest::qWaitForWindowExposed(f3));
            QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            openInMode(sheet, kModeSmall, 2);
            QVERIFY(QTest::qWaitForWindowExposed(f3));
            QCOMPARE(f3->Image1->picture().size(), QSize(691, 518));
            sheet.f1()->shows11->item(kModeActualSize)->trigger();
        }
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        // The control takes the picture's own size at once, the pixels follow.
        QCOMPARE(f3->Image1->size(), QSize(1600, 1200));
        QTRY_COMPARE(f3->Image1->picture().size(), QSize(1600, 1200));
        QCOMPARE(f3->Image1->picture(), loadPicture(path).picture.image);
        QVERIFY(sharpness(f3->Image1->grab().toImage()) > 200);
    }

    // "一枚画像" puts the viewer's picture on the clipboard at its own size, though the viewer
    // holds it decoded only to the size it shows it at.
    void clipboardTakesThePictureAtItsOwnSize()
    {
        ViewerSheet sheet;
        const QString path = sheetWithSquares(sheet, 1);
        openInMode(sheet, kModeSmall, 1);
        QCOMPARE(sheet.f3()->Image1->picture().size(), QSize(691, 518));
        sheet.f1()->clip11->item(1)->trigger();
        QCOMPARE(sheet.app.ui.clipboard, loadPicture(path).picture.image);
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }

    // A picture that takes long to decode does not hold up the viewer: the window goes on
    // answering while it loads, showing the last picture, and a step that comes meanwhile goes
    // on from the loading picture, whose late arrival then changes nothing.
    void slowPictureLeavesTheViewerAnswering()
    {
        ViewerSheet sheet;
        sheet.addCells(3);
        sheet.usePhoto(2);
        sheet.f1()->shows11->item(kModeScreen)->trigger();
        sheet.select(1);
        sheet.f1()->Command8->click();
        Form3* f3 = sheet.f3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));

        // Picture 2 is decoded ahead as picture 1's neighbour; forget that, so the click has to
        // wait for it.
        sheet.viewerPictures().drop();
        bool clickReturned = false;
        bool ranMeanwhile = false;
        QTimer::singleShot(0, f3, [&] {
            ranMeanwhile = !clickReturned;
            QCOMPARE(sheet.heldPicture(), 1);
            QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));
            QVERIFY(f3->Image1->isVisible());
            QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
            QCOMPARE(sheet.heldPicture(), 3);
        });
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        clickReturned = true;
        QVERIFY(ranMeanwhile);
        QCOMPARE(sheet.heldPicture(), 3);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.3"));
        QVERIFY(f3->Image1->isVisible());
        QVERIFY(sheet.app.ui.messages.isEmpty());
    }
    // The box of "中間サイズ" after the viewer was used in another mode and put away, with camera
    // photos (each decoded only to the size it is shown at, its neighbours ahead): picture 1
    // opened over the whole screen, stepped to 2 and back, Esc, then the mode chosen. A 4:3
    // picture opened next fills the mode's 13160 x 9870 box; a picture shown in between (a click
    // on the viewer the choice brought up shows the portrait picture 2) leaves its own size as
    // the box, and the 4:3 picture fits inside that.
    void mediumModeBoxAfterStepsAndEscape_data()
    {
        QTest::addColumn<bool>("stepAfterChoice");
        QTest::addColumn<QRectF>("opened");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("nothing shown since the choice")
            << false << QRectF(1100, 850, 13160, 9870) << QSize(877, 658);
        // Portrait 3:4 in the mode's box is 7402.5 x 9870, taken as the box in whole twips
        // (7402, halves to even); the 4:3 picture fits inside at 7402 x 5551.5.
        QTest::newRow("a picture shown since the choice")
            << true << QRectF(1100, 850, 7402, 5551.5) << QSize(493, 370);
    }
    void mediumModeBoxAfterStepsAndEscape()
    {
        QFETCH(bool, stepAfterChoice);
        QFETCH(QRectF, opened);
        QFETCH(QSize, pixels);
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        Form2* f2 = ctx.forms().form2();
        f1->show();
        PictureFolder pics;
        const QList<QSize> sizes{{4032, 3024}, {3024, 4032}, {6000, 4000}, {4032, 3024}};
        for (int i = 1; i <= sizes.size(); ++i)
            pics.add(QStringLiteral("p%1.jpg").arg(i), sizes[i - 1],
                     QColor::fromHsv(i * 80, 200, 200));
        selectFiles(ctx, pics.path());
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QCOMPARE(int(ctx.state.maxid), 4);

        QVERIFY(f1->shows11->isChecked(kModeScreenWithTaskbar));
        QTest::mouseDClick(f2->Imagex(1), Qt::LeftButton);
        QTest::mouseClick(f1->Command8, Qt::LeftButton);
        Form3* f3 = ctx.forms().form3();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        const kumi::Display& d = ctx.display;
        QCOMPARE(f3->Image1->size(), QSize(1024, 768));
        QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.2"));
        QTest::mouseClick(f3->Image1, Qt::RightButton, {}, QPoint(20, 20));
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.1"));
        QTest::keyClick(f3, Qt::Key_Escape);
        QVERIFY(isMinimised(f3));

        chooseMenuItem(f1->shows11->item(kModeMedium));
        QVERIFY(f1->shows11->isChecked(kModeMedium));
        if (stepAfterChoice) {
            QVERIFY(!isMinimised(f3));
            QTest::mouseClick(f3->Image1, Qt::LeftButton, {}, QPoint(20, 20));
            QCOMPARE(f3->Label3->caption(), QStringLiteral("  NO.2"));
            QTest::keyClick(f3, Qt::Key_Escape);
        }
        setNormalState(f2);
        QTest::mouseDClick(f2->Imagex(4), Qt::LeftButton);
        QTest::mouseClick(f1->Command8, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        QCOMPARE(QRectF(d.left(f3->Image1), d.top(f3->Image1), d.width(f3->Image1),
                        d.height(f3->Image1)),
                 opened);
        QCOMPARE(f3->Image1->size(), pixels);
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 4"));
        QVERIFY(app.ui.done());
    }
};

QTEST_MAIN(TstViewer)
#include "tst_viewer.moc"
