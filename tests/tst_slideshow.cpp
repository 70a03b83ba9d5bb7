#include "platform/events.h"
#include "slideshow/slideshow.h"
#include "viewer/display.h"
#include "viewer/navigation.h"
#include "viewer/sizemodes.h"
#include "viewersheet.h"

#include <QFile>
#include <QTest>
#include <QTimer>

using namespace kumi;
using namespace kumi::test;

namespace {

const QString kTitle = QStringLiteral("メッセージ");
const QString kEnd = QStringLiteral("スライドショーの終了です。");
const QString kSelectFirst = QStringLiteral(
    "スライドショーを開始したい画像をダブルクリックして\n"
    "選択してから「スライドショー」を実行してください。");

// A sheet of eight pictures with picture `selected` selected and `seconds` per slide.
struct Show : ViewerSheet {
    explicit Show(int selected = 5, const QString& seconds = QStringLiteral("3"))
    {
        addCells(8);
        select(selected);
        f1()->Combo1->setEditText(seconds);
    }
    QTimer* timer() { return f1()->Timer1; }
    QString label() { return f3()->Label3->caption(); }
};

}  // namespace

class TstSlideShow : public QObject {
    Q_OBJECT
private slots:
    void intervalFromTheSecondsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms");  // -1: refused
        QTest::addRow("list entry") << QStringLiteral("3") << 3000;
        QTest::addRow("fraction") << QStringLiteral("2.5") << 2500;
        QTest::addRow("blanks") << QStringLiteral(" 7 ") << 7000;
        QTest::addRow("full-width digits") << QStringLiteral("１５") << 15000;
        QTest::addRow("half a millisecond to even") << QStringLiteral("0.0025") << 2;
        QTest::addRow("longest") << QStringLiteral("2147483.647") << 2147483647;
        QTest::addRow("empty") << QString() << -1;
        QTest::addRow("words") << QStringLiteral("五秒") << -1;
        QTest::addRow("zero") << QStringLiteral("0") << -1;
        QTest::addRow("negative") << QStringLiteral("-3") << -1;
        QTest::addRow("under a millisecond") << QStringLiteral("0.0004") << -1;
        QTest::addRow("too long for the timer") << QStringLiteral("3000000") << -1;
        QTest::addRow("infinite") << QStringLiteral("inf") << -1;
    }
    void intervalFromTheSecondsText()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        QString problem;
        const std::optional<int> got = slideIntervalMs(text, &problem);
        QCOMPARE(got.value_or(-1), ms);
        QCOMPARE(problem.isEmpty(), ms >= 0);
    }

    // Picture 5 of 8 at once, then one neighbour per tick; the tick that shows the last picture
    // of the direction also ends the show.
    void showWalksToTheEnd_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QList<int>>("ticks");
        QTest::addRow("ascending") << 0 << QList<int>{6, 7, 8};
        QTest::addRow("descending") << 1 << QList<int>{4, 3, 2, 1};
    }
    void showWalksToTheEnd()
    {
        QFETCH(int, item);
        QFETCH(QList<int>, ticks);
        Show show;
        Context& ctx = *show.ctx;
        show.f1()->m31->item(item)->trigger();
        QVERIFY(show.f1()->m31->isChecked(item));
        QCOMPARE(show.label(), QStringLiteral("  N0. 5"));
        QCOMPARE(show.heldPicture(), 5);
        QVERIFY(!show.f3()->Image1->isHidden());
        QVERIFY(show.f3()->isVisible());
        QCOMPARE(show.f3()->windowTitle(), QStringLiteral("スライドショー表示"));
        QVERIFY(isMinimised(show.f1()) && isMinimised(show.f2()));
        QVERIFY(show.timer()->isActive());
        QCOMPARE(show.timer()->interval(), 3000);
        QCOMPARE(int(ctx.state.stp), item == 0 ? 1 : -1);

        for (int i = 0; i < ticks.size(); ++i) {
            const bool last = i == ticks.size() - 1;
            if (last) show.app.ui.expectMessage(kEnd, kTitle);
            onSlideTick(ctx);
            QCOMPARE(show.label(), QStringLiteral("  N0. %1").arg(ticks[i]));
            QCOMPARE(show.heldPicture(), ticks[i]);
            QCOMPARE(show.timer()->isActive(), !last);
        }
        QVERIFY(show.app.ui.done());
        QVERIFY(show.f1()->m31->isChecked(item));  // the mark stays on the start item
    }

    void selectedLastEndsAtTheFirstTick()
    {
        Show show(8);
        Context& ctx = *show.ctx;
        chooseSlideShowItem(ctx, 0);
        QCOMPARE(show.heldPicture(), 8);
        show.app.ui.expectMessage(kEnd, kTitle);
        onSlideTick(ctx);
        QVERIFY(show.app.ui.done());
        QVERIFY(!show.timer()->isActive());
        QCOMPARE(show.label(), QStringLiteral("  N0. 8"));
    }

    // The timer drives the show on its own, through the real wiring.
    void timerRunsTheShow()
    {
        Show show(7, QStringLiteral("0.02"));
        show.f1()->m31->item(0)->trigger();
        QCOMPARE(show.timer()->interval(), 20);
        show.app.ui.expectMessage(kEnd, kTitle);
        QTRY_VERIFY(!show.timer()->isActive());
        QVERIFY(show.app.ui.done());
        QCOMPARE(show.heldPicture(), 8);
    }

    void stopWithNothingSelectedLeavesTheShowRunning()
    {
        Show show;
        Context& ctx = *show.ctx;
        chooseSlideShowItem(ctx, 0);
        show.select(0);
        show.app.ui.expectMessage(kSelectFirst, kTitle);
        show.f1()->m31->item(2)->trigger();
        QVERIFY(show.app.ui.done());
        QVERIFY(show.timer()->isActive());
        QVERIFY(show.f1()->m31->isChecked(0));

        show.app.ui.expectMessage(kSelectFirst, kTitle);
        onSlideTick(ctx);
        QVERIFY(show.app.ui.done());
        QVERIFY(!show.timer()->isActive());
        QCOMPARE(show.label(), QStringLiteral("  N0. 5"));
    }

    void startWithNothingSelectedOnlyAsks()
    {
        Show show(0);
        show.app.ui.expectMessage(kSelectFirst, kTitle);
        chooseSlideShowItem(*show.ctx, 1);
        QVERIFY(show.app.ui.done());
        QVERIFY(!show.timer()->isActive());
        QCOMPARE(show.f1()->m31->checkedIndex(), -1);
        QVERIFY(!isMinimised(show.f1()));
        QVERIFY(!show.f3()->isVisible());
    }

    void stopItemAndButton_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addRow("終了") << false;
        QTest::addRow("スライド終了") << true;
    }
    void stopItemAndButton()
    {
        QFETCH(bool, button);
        Show show;
        Context& ctx = *show.ctx;
        chooseSlideShowItem(ctx, 0);
        setNormalState(show.f1());
        if (button)
            show.f1()->Command11->click();
        else
            show.f1()->m31->item(2)->trigger();
        QVERIFY(!show.timer()->isActive());
        QCOMPARE(show.f1()->m31->checkedIndex(), 2);
        QCOMPARE(isMinimised(show.f1()), !button);  // the button leaves the windows alone
        QVERIFY(show.viewerPictures().prefetched().isEmpty());
    }

    // A seconds text the timer cannot take refuses the start with a message; a show already
    // running goes on untouched.
    void badSecondsRefuseTheStart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString notUsable = QStringLiteral(
            "スライド時間(秒)の「%1」は使えません。\n0.001 以上の秒数を数字で入力してください。");
        QTest::addRow("words") << QStringLiteral("abc") << notUsable.arg(QStringLiteral("abc"));
        QTest::addRow("empty") << QString() << notUsable.arg(QString());
        QTest::addRow("zero") << QStringLiteral("0") << notUsable.arg(QStringLiteral("0"));
        QTest::addRow("too long") << QStringLiteral("3000000")
                                  << QStringLiteral(
                                         "スライド時間(秒)の「3000000」は長すぎます。\n"
                                         "2147483 秒以下の秒数を入力してください。");
    }
    void badSecondsRefuseTheStart()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        Show show;
        Context& ctx = *show.ctx;
        chooseSlideShowItem(ctx, 0);
        onSlideTick(ctx);
        QCOMPARE(int(ctx.state.scount), 7);

        show.select(3);
        show.f1()->Combo1->setEditText(text);
        show.app.ui.expectMessage(message, kTitle);
        chooseSlideShowItem(ctx, 1);
        QVERIFY(show.app.ui.done());
        QVERIFY(show.timer()->isActive());
        QCOMPARE(show.timer()->interval(), 3000);
        QVERIFY(show.f1()->m31->isChecked(0));
        QCOMPARE(int(ctx.state.scount), 7);
        QCOMPARE(int(ctx.state.stp), 1);
        QCOMPARE(show.label(), QStringLiteral("  N0. 6"));
    }

    void restartTakesTheNewDirectionAndSeconds()
    {
        Show show;
        Context& ctx = *show.ctx;
        chooseSlideShowItem(ctx, 0);
        onSlideTick(ctx);
        show.select(3);
        show.f1()->Combo1->setEditText(QStringLiteral("10"));
        chooseSlideShowItem(ctx, 1);
        QCOMPARE(show.label(), QStringLiteral("  N0. 3"));
        QCOMPARE(show.timer()->interval(), 10000);
        QCOMPARE(int(ctx.state.scount), 2);
        QCOMPARE(int(ctx.state.stp), -1);
        QCOMPARE(show.f1()->m31->checkedIndex(), 1);
    }

    // A picture that cannot be shown is skipped without a word: a removed sheet cell outside
    // mode 2 (the ratio comes from the cell), an unreadable file in every mode.
    void unshowablePicturesAreSkipped_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("removeCell");
        QTest::addColumn<int>("shown");
        QTest::addRow("removed, mode 1") << 1 << true << 7;
        QTest::addRow("removed, mode 5") << 5 << true << 7;
        QTest::addRow("removed, mode 2") << 2 << true << 6;
        QTest::addRow("unreadable, mode 1") << 1 << false << 7;
        QTest::addRow("unreadable, mode 2") << 2 << false << 7;
    }
    void unshowablePicturesAreSkipped()
    {
        QFETCH(int, mode);
        QFETCH(bool, removeCell);
        QFETCH(int, shown);
        Show show;
        Context& ctx = *show.ctx;
        chooseSizeMode(ctx, mode);
        if (removeCell) {
            show.f2()->Imagex.destroy(6);
        } else {
            QFile f(ctx.state.imagePaths[6]);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("garbage");
        }
        chooseSlideShowItem(ctx, 0);
        onSlideTick(ctx);
        QCOMPARE(show.label(), QStringLiteral("  N0. %1").arg(shown));
        QCOMPARE(show.heldPicture(), shown);
        QCOMPARE(int(ctx.state.scount), shown + 1);
        QVERIFY(show.app.ui.messages.isEmpty());
    }

    void skippingPastTheEndEndsTheShow()
    {
        Show show(6);
        Context& ctx = *show.ctx;
        show.f2()->Imagex.destroy(7);
        show.f2()->Imagex.destroy(8);
        chooseSlideShowItem(ctx, 0);
        show.app.ui.expectMessage(kEnd, kTitle);
        onSlideTick(ctx);
        QVERIFY(show.app.ui.done());
        QVERIFY(!show.timer()->isActive());
    }

    // In mode 5 the show fits into the free size; a free size with no width skips every
    // picture, the selected one included, and the first tick ends the show.
    void freeSizeWithoutWidthSkipsEverything()
    {
        Show show;
        Context& ctx = *show.ctx;
        chooseSizeMode(ctx, kModeFreeSize);
        ctx.state.screenWidthTwips = 6000;
        ctx.state.screenHeightTwips = 6000;
        chooseSlideShowItem(ctx, 0);
        QCOMPARE(show.geometry(show.f3()->Image1), QRectF(0, 0, 6000, 4500));
        QCOMPARE(int(ctx.state.pwidth3), 6000);

        ctx.state.screenWidthTwips = 0;
        chooseSlideShowItem(ctx, 0);
        QVERIFY(show.f3()->Image1->isHidden());
        QVERIFY(show.timer()->isActive());
        show.app.ui.expectMessage(kEnd, kTitle);
        onSlideTick(ctx);
        QVERIFY(show.app.ui.done());
    }

    // The next picture is decoded ahead of its tick, at the size it will be shown at, and the
    // one before it is kept for a click back; a stopped show lets both go, and a file changed
    // since its decode is read afresh.
    void nextPictureIsReadAhead()
    {
        Show show;
        Context& ctx = *show.ctx;
        chooseSizeMode(ctx, kModeScreen);
        chooseSlideShowItem(ctx, 0);
        PictureSource& pictures = show.viewerPictures();
        const auto request = [&ctx](int n) {
            // Mode 1 on a 1024 x 768 screen: the 4:3 pictures fill the box.
            return PictureRequest{ctx.state.imagePaths[n], QSize(1024, 768)};
        };
        QCOMPARE(pictures.prefetched(), (QList<PictureRequest>{request(6), request(4)}));
        onSlideTick(ctx);
        QCOMPARE(show.heldPicture(), 6);
        QCOMPARE(pictures.prefetched(), (QList<PictureRequest>{request(7), request(5)}));
        QTRY_VERIFY(pictures.isReady(request(7).path) && pictures.isReady(request(5).path));
        QCOMPARE(pictures.heldPictures(), 2);

        // Picture 7 is rewritten (another size) after its decode has finished.
        const QString seven = show.writePicture(QStringLiteral("p7.bmp"), {64, 48}, 7);
        QCOMPARE(seven, ctx.state.imagePaths[7]);
        onSlideTick(ctx);
        QCOMPARE(show.heldPicture(), 7);
        QCOMPARE(show.f3()->Image1->picture().size(), QSize(64, 48));

        stopSlideShow(ctx);
        QVERIFY(pictures.prefetched().isEmpty());
        QCOMPARE(pictures.heldPictures(), 0);
    }

    // Esc puts the viewer away; the show goes on unseen.
    void escDuringAShowKeepsItRunning()
    {
        Show show;
        Context& ctx = *show.ctx;
        chooseSlideShowItem(ctx, 0);
        onViewerKey(ctx, kKeyEscape);
        QVERIFY(isMinimised(show.f3()));
        onSlideTick(ctx);
        QVERIFY(show.timer()->isActive());
        QVERIFY(isMinimised(show.f3()));
        QCOMPARE(show.label(), QStringLiteral("  N0. 6"));
    }

    // A slide that takes long to decode does not hold up the program: keys are answered while
    // it loads, the last slide staying up, and the slide then comes up as usual.
    void slowSlideLeavesTheViewerAnswering()
    {
        Show show;
        Context& ctx = *show.ctx;
        show.usePhoto(6);
        show.f1()->m31->item(0)->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(show.f3()));
        // Slide 6 may already be decoded ahead; forget that, so the tick has to wait for it.
        show.viewerPictures().drop();
        bool tickReturned = false;
        bool ranMeanwhile = false;
        QTimer::singleShot(0, show.f3(), [&] {
            ranMeanwhile = !tickReturned;
            QCOMPARE(show.label(), QStringLiteral("  N0. 5"));
            QCOMPARE(show.heldPicture(), 5);
            QTest::keyClick(show.f3(), Qt::Key_Escape);
            QVERIFY(isMinimised(show.f3()));
        });
        onSlideTick(ctx);
        tickReturned = true;
        QVERIFY(ranMeanwhile);
        QCOMPARE(show.label(), QStringLiteral("  N0. 6"));
        // Decoded to the size it is shown at, not its own.
        QCOMPARE(show.f3()->Image1->picture().size(), show.f3()->Image1->size());
        QCOMPARE(show.f3()->Image1->decodedPicture()->result.picture.pixels, QSize(4000, 3000));
        QVERIFY(isMinimised(show.f3()));
        QVERIFY(show.timer()->isActive());
        QCOMPARE(int(ctx.state.scount), 7);
    }

    // The viewer's clicks step from the picture on show, whose label carries "  N0. ".
    void viewerStepsFromThePictureOnShow()
    {
        Show show;
        Context& ctx = *show.ctx;
        chooseSlideShowItem(ctx, 0);
        onSlideTick(ctx);
        onViewerBackgroundPress(ctx, kButtonLeft, 60, 60);
        QCOMPARE(show.label(), QStringLiteral("  NO.7"));
    }
};

QTEST_MAIN(TstSlideShow)
#include "tst_slideshow.moc"
