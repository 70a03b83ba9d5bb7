#include "platform/controls/manualdrag.h"
#include "sheet/form2.h"
#include "sheet/sheetrun.h"
#include "sheet/sheetview.h"
#include "sheet/sheetwindow.h"
#include "support/menus.h"
#include "support/sheetcompare.h"
#include "support/sheetfixture.h"
#include "support/windowsheet.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <array>

using namespace kumi;
using namespace kumi::test;

namespace {

// A sheet of `count` cells of 4800 x 3600 (or `height` high) with number captions.
Form2* layOut(AppFixture& app, PictureFolder& pics, int count, const QString& height = "3600")
{
    Context& ctx = *app.ctx;
    ctx.state.kankaku = 1;
    ctx.state.labelno = 5;
    ctx.forms().form1()->Text2->setText(height);
    for (int i = 1; i <= count; ++i) pics.add(QStringLiteral("p%1.jpg").arg(i), {64, 48});
    selectFiles(ctx, pics.path());
    QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
    return ctx.forms().form2();
}

int stackIndex(QWidget* w)
{
    return w->parentWidget()->children().indexOf(w);
}

// The wheel turned with the pointer at `at` (window pixels): the event goes to the widget there,
// as the window system delivers it, and travels up from it to whatever takes it. That widget is
// handed back.
QWidget* turnWheel(QWidget* window, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    QWheelEvent wheel(target->mapFrom(window, QPointF(at)), window->mapToGlobal(QPointF(at)),
                      QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    return target;
}

// A key pressed in the active window, to whichever control has the focus.
void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// A notch of the wheel, in pixels: three lines of 20 unless the desktop says otherwise.
int notch()
{
    return QApplication::wheelScrollLines() * 20;
}
}  // namespace

class TstSheetWindow : public QObject {
    Q_OBJECT
private slots:
    void doubleClickSelectsAPicture_data()
    {
        QTest::addColumn<QString>("cellHeight");
        QTest::addColumn<QSizeF>("preview");
        QTest::addRow("4800 x 3600: ratio 0.75") << "3600" << QSizeF(1993 / 0.75, 1993);
        QTest::addRow("4800 x 3000") << "3000" << QSizeF(2664, 1665);
    }
    void doubleClickSelectsAPicture()
    {
        QFETCH(QString, cellHeight);
        QFETCH(QSizeF, preview);
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 6, cellHeight);
        ctx.forms().form1()->setWindowState(Qt::WindowMinimized);
        QTest::mouseDClick(f2->Imagex(5), Qt::LeftButton);
        Form1* f1 = ctx.forms().form1();
        QCOMPARE(f1->Label2->caption(), QStringLiteral("5"));
        QCOMPARE(ctx.state.indexn2, QStringLiteral("5"));
        QCOMPARE(int(ctx.state.selectedItemKind), 0);
        QCOMPARE(f1->windowState(), Qt::WindowNoState);
        QVERIFY(f1->isVisible());
        // Cell 5 in front of the other cells, its caption in front of it.
        QVERIFY(stackIndex(f2->Imagex(5)) > stackIndex(f2->Imagex(6)));
        QVERIFY(stackIndex(f2->Labelx(5)) > stackIndex(f2->Imagex(5)));
        QCOMPARE(QSizeF(ctx.display.width(f1->Imagex0), ctx.display.height(f1->Imagex0)), preview);
        QCOMPARE(f1->Imagex0->picture(), f2->Imagex(5)->picture());
    }

    // Press on the canvas at (1000, 1000) with the canvas at (0, 120), drop on the canvas at
    // (1500, 1200): the canvas moves by the pointer's displacement.
    void dragArithmetic()
    {
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 2);
        putCanvasAt(ctx, {0, 120});
        onCanvasPressed(ctx, {1000, 1000});
        onDropOnCanvas(ctx, {1500, 1200});
        QCOMPARE(ctx.display.left(f2->Picture1), 500.0);
        QCOMPARE(ctx.display.top(f2->Picture1), 320.0);

        // Pressed on cell 1, dropped on cell 2: moved as a drop on the canvas would.
        putCanvasAt(ctx, {0, 0});
        onCellPressed(ctx, 1, {100, 100});  // canvas (310, 820)
        onDropOnCell(ctx, 2, {300, 400});   // canvas (5430, 1120)
        QCOMPARE(ctx.display.left(f2->Picture1), 5430.0 - 310);
        QCOMPARE(ctx.display.top(f2->Picture1), 1120.0 - 820);

        // On the window, outside the canvas: window coordinates.
        onCanvasPressed(ctx, {1000, 1000});
        onDropOnWindow(ctx, {3000, 2000});
        QCOMPARE(ctx.display.left(f2->Picture1), 2000.0);
        QCOMPARE(ctx.display.top(f2->Picture1), 1000.0);
    }

    // The real mouse: press a cell, move with the left button, release over another cell.
    // The window shows the sheet value through every kind of change a person makes: a layout,
    // moves of a picture, the title and the canvas, edited captions and title, a removal, the
    // looks of the captions, the canvas width and frames, undo and redo, and "全消去".
    void windowShowsTheSheetThroughEdits()
    {
        AppFixture app(true);
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        Form2* f2 = ctx.forms().form2();
        f1->show();
        f2->show();
        PictureFolder pics;
        for (int i = 1; i <= 6; ++i) pics.add(QStringLiteral("p%1.jpg").arg(i), {64 - 4 * i, 48});
        auto shows = [&](const char* step) {
            compareSheets(sheetOnTheWindow(ctx), shownSheet(ctx));
            if (QTest::currentTestFailed()) qWarning("after: %s", step);
        };
        auto type = [](QLineEdit* editor, const QString& text) {
            QTest::mouseClick(editor, Qt::LeftButton);
            QTest::keyClick(editor, Qt::Key_End);
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
        };
        auto press = [&](QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); };
        auto key = [&](Qt::Key k) {
            f2->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f2));
            QTest::keyClick(f2->windowHandle(), k, Qt::ControlModifier);
        };

        chooseMenuItem(f1->m11->item(1));   // file names
        chooseMenuItem(f1->al11->item(1));  // the title shown
        selectFiles(ctx, pics.path());
        press(f1->Command7);
        shows("layout");
        QTest::mouseDClick(f2->Imagex(3), Qt::LeftButton);
        press(f1->Command1);
        f1->Check1->setChecked(true);
        press(f1->Command4);
        shows("picture moved");
        QTest::mouseDClick(f2->Label1, Qt::LeftButton);
        type(f2->Text2, QStringLiteral(" 2024"));
        press(f1->Command2);
        shows("title edited and moved");
        QTest::mouseDClick(f2->Labelx(2), Qt::LeftButton);
        type(f2->Text1, QStringLiteral("a much longer caption"));
        shows("caption edited");
        f1->Check3->setChecked(true);
        press(f1->Command3);
        shows("canvas moved");
        press(f1->Command5);
        f1->Check3->setChecked(false);
        shows("canvas at the origin");
        QTest::mouseDClick(f2->Imagex(4), Qt::LeftButton);
        press(f1->Command6);
        shows("picture removed");
        chooseMenuItem(f1->m141->item(2));     // 14 points
        chooseMenuItem(f1->m131->item(1));     // unframed captions
        chooseMenuItem(f1->scwid11->item(3));  // two screens wide
        chooseMenuItem(f1->m711->item(0));     // pictures unframed
        shows("looks changed");
        for (int i = 0; i < 5; ++i) {
            key(Qt::Key_Z);
            shows("undone");
        }
        key(Qt::Key_Y);
        shows("redone");
        chooseMenuItem(f1->m11->item(5));  // numbers
        selectFiles(ctx, pics.path(), {"p1.jpg", "p2.jpg"});
        press(f1->Command7);
        shows("second layout");
        press(f1->Command9);
        shows("cleared");
        QVERIFY(app.ui.done());
    }

    void dragWithTheMouse()
    {
        AppFixture app;
        app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 2);
        f2->show();
        QVERIFY(QTest::qWaitForWindowExposed(f2));
        const QPoint before = f2->Picture1->pos();
        ImageBox* from = f2->Imagex(1);
        ImageBox* to = f2->Imagex(2);
        QTest::mousePress(from, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(from, QPoint(30, 20));
        QVERIFY(app.ctx->services.drag->active());
        QCOMPARE(f2->Picture1->pos(), before);  // the canvas waits for the drop
        QTest::mouseRelease(to, Qt::LeftButton, {}, QPoint(40, 25));
        QVERIFY(!app.ctx->services.drag->active());
        const QPoint pressed = from->mapTo(f2, QPoint(10, 10));
        const QPoint dropped = to->mapTo(f2, QPoint(40, 25));
        QCOMPARE(f2->Picture1->pos(), before + (dropped - pressed));
    }

    // A drag still under way when its program goes ends with it: it takes no mouse event of the
    // next program, whose buttons answer and whose canvas drags as before.
    void dragEndsWithItsProgram()
    {
        PictureFolder pics;
        {
            AppFixture gone;
            gone.start();
            Form2* f2 = layOut(gone, pics, 2);
            f2->show();
            QVERIFY(QTest::qWaitForWindowExposed(f2));
            QTest::mousePress(f2->Imagex(1), Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(f2->Imagex(1), QPoint(30, 20));
            QVERIFY(gone.ctx->services.drag->active());
        }
        AppFixture app;
        app.start();
        Form2* f2 = layOut(app, pics, 2);
        QVERIFY(f2->Imagex.exists(2));  // the click on "一覧表示決定" came through
        f2->show();
        QVERIFY(QTest::qWaitForWindowExposed(f2));
        const QPoint before = f2->Picture1->pos();
        QTest::mousePress(f2->Imagex(1), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(f2->Imagex(1), QPoint(30, 20));
        QVERIFY(app.ctx->services.drag->active());
        QTest::mouseRelease(f2->Imagex(2), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!app.ctx->services.drag->active());
        const QPoint moved =
            f2->Imagex(2)->mapTo(f2, QPoint(10, 10)) - f2->Imagex(1)->mapTo(f2, QPoint(10, 10));
        QCOMPARE(f2->Picture1->pos(), before + moved);
    }

    // The wheel over a cell, a caption or the bare canvas moves the canvas as a drag would:
    // sideways with Shift or a horizontal wheel, as far as the canvas's edge meets the window's
    // edge; a place beyond that which a drag chose is kept until the wheel goes back.
    void wheelMovesTheCanvas_data()
    {
        QTest::addColumn<QString>("over");
        QTest::addColumn<QPoint>("start");  // the canvas in the window, pixels; x < -5000: at
                                            // 10 pixels from its far edges
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("moved");
        const int n = notch();
        const QPoint mid(-100, -100);
        const QPoint far(-9999, -9999);
        QTest::addRow("down over a cell") << "cell" << mid << QPoint(0, -120) << 0 << QPoint(0, -n);
        QTest::addRow("up over a caption")
            << "caption" << mid << QPoint(0, 120) << 0 << QPoint(0, n);
        QTest::addRow("half a notch over the canvas")
            << "canvas" << mid << QPoint(0, -60) << 0 << QPoint(0, -n / 2);
        QTest::addRow("Shift: sideways")
            << "cell" << mid << QPoint(0, -120) << int(Qt::ShiftModifier) << QPoint(-n, 0);
        QTest::addRow("horizontal wheel") << "canvas" << mid << QPoint(120, 0) << 0 << QPoint(n, 0);
        QTest::addRow("stops at the corner")
            << "cell" << QPoint(-10, -10) << QPoint(0, 120) << 0 << QPoint(0, 10);
        QTest::addRow("stops at the far edge")
            << "cell" << far << QPoint(0, -120) << 0 << QPoint(0, -10);
        QTest::addRow("a drag's place beyond the corner kept")
            << "cell" << QPoint(50, 80) << QPoint(0, 120) << 0 << QPoint(0, 0);
        QTest::addRow("and scrolled back from")
            << "cell" << QPoint(50, 80) << QPoint(0, -120) << 0 << QPoint(0, -n);
        QTest::addRow("Ctrl: nothing")
            << "cell" << mid << QPoint(0, -120) << int(Qt::ControlModifier) << QPoint(0, 0);
    }
    void wheelMovesTheCanvas()
    {
        QFETCH(QString, over);
        QFETCH(QPoint, start);
        QFETCH(QPoint, angle);
        QFETCH(int, modifiers);
        QFETCH(QPoint, moved);
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 12);
        f2->show();
        QVERIFY(QTest::qWaitForWindowExposed(f2));
        const QSize room = f2->Picture1->size() - f2->size();
        QVERIFY(room.width() > 100 && room.height() > 100);
        if (start.x() < -5000) start = QPoint(10 - room.width(), 10 - room.height());
        f2->Picture1->move(start);

        // A cell or a caption in sight, or the bare canvas above a cell, beside its caption.
        QWidget* expected = nullptr;
        QPoint at;
        for (int i = 1; i <= 12 && !expected; ++i) {
            QWidget* w = f2->Picture1;
            if (over == QLatin1String("cell")) w = f2->Imagex(i);
            if (over == QLatin1String("caption")) w = f2->Labelx(i);
            at = w == f2->Picture1 ? f2->Imagex(i)->mapTo(f2, QPoint(200, -8))
                                   : w->mapTo(f2, w->rect().center());
            if (f2->rect().contains(at) && f2->childAt(at) == w) expected = w;
        }
        QVERIFY(expected);
        QCOMPARE(turnWheel(f2, at, angle, Qt::KeyboardModifiers(modifiers)), expected);
        QCOMPARE(f2->Picture1->pos(), start + moved);
        QCOMPARE(ctx.display.left(f2->Picture1), ctx.display.toTwipsX(start.x() + moved.x()));
    }

    // Page Down and Page Up scroll a window's height less a notch, as far as the canvas reaches;
    // Home puts it back at the corner. Each is a step to undo as a drag is, a chain of page
    // keys and notches one step. Home typed into an open editor stays there.
    void pageKeysMoveTheCanvas()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->show();  // as the program shows it, with the menu of Ctrl+Z
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 12);
        f2->show();
        QVERIFY(QTest::qWaitForWindowExposed(f2));
        const int page = f2->height() - notch();
        const int low = f2->height() - f2->Picture1->height();
        QVERIFY(low < -page);
        QCOMPARE(f2->Picture1->pos(), QPoint(0, 0));

        pressKey(f2, Qt::Key_PageDown);
        QCOMPARE(f2->Picture1->pos(), QPoint(0, -page));
        pressKey(f2, Qt::Key_PageDown);
        QCOMPARE(f2->Picture1->pos(), QPoint(0, std::max(-2 * page, low)));
        pressKey(f2, Qt::Key_PageUp);
        const QPoint paged(0, std::max(-2 * page, low) + page);
        QCOMPARE(f2->Picture1->pos(), paged);
        turnWheel(f2, f2->Imagex(1)->mapTo(f2, QPoint(5, 5)), QPoint(-120, 0), {});
        const QPoint scrolled = paged + QPoint(-notch(), 0);
        QCOMPARE(f2->Picture1->pos(), scrolled);

        pressKey(f2, Qt::Key_Home);
        QCOMPARE(f2->Picture1->pos(), QPoint(0, 0));
        pressKey(f2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f2->Picture1->pos(), scrolled);
        pressKey(f2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f2->Picture1->pos(), QPoint(0, 0));

        QTest::mouseDClick(f2->Labelx(1), Qt::LeftButton);
        QTest::mouseClick(f2->Text1, Qt::LeftButton);
        QTest::keyClicks(f2->Text1, QStringLiteral("hamabe"));
        pressKey(f2, Qt::Key_PageDown);
        pressKey(f2, Qt::Key_Home);
        QCOMPARE(f2->Text1->cursorPosition(), 0);
        QCOMPARE(f2->Picture1->pos(), QPoint(0, -page));
    }

    void dropsOnCaptionsTitleOrEditorsDoNothing()
    {
        AppFixture app;
        app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 2);
        f2->show();
        QVERIFY(QTest::qWaitForWindowExposed(f2));
        f2->Label1->show();
        const QPoint before = f2->Picture1->pos();
        for (QWidget* target :
             {static_cast<QWidget*>(f2->Labelx(2)), static_cast<QWidget*>(f2->Label1)}) {
            QTest::mousePress(f2->Imagex(1), Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(f2->Imagex(1), QPoint(20, 20));
            QVERIFY(app.ctx->services.drag->active());
            QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(2, 2));
            QVERIFY(!app.ctx->services.drag->active());
            QCOMPARE(f2->Picture1->pos(), before);
        }
        // The right button moves nothing.
        QTest::mousePress(f2->Imagex(1), Qt::RightButton, {}, QPoint(10, 10));
        QTest::mouseMove(f2->Imagex(1), QPoint(20, 20));
        QVERIFY(!app.ctx->services.drag->active());
        QTest::mouseRelease(f2->Imagex(1), Qt::RightButton, {}, QPoint(20, 20));
    }

    // A press on a caption or the title, moved with the left button held, is no drag of the
    // canvas and leaves the drag start where the last press on the canvas put it; the caption
    // still answers its click.
    void pressOnCaptionOrTitleNeverDrags()
    {
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 3);
        f2->show();
        QVERIFY(QTest::qWaitForWindowExposed(f2));
        f2->Label1->show();
        QTest::mousePress(f2->Picture1, Qt::LeftButton, {}, QPoint(700, 500));
        QTest::mouseRelease(f2->Picture1, Qt::LeftButton, {}, QPoint(700, 500));
        const QPoint before = f2->Picture1->pos();
        const std::array<double, 4> dragStart{
            ctx.services.sheet->dragLeft0, ctx.services.sheet->dragTop0,
            ctx.services.sheet->dragPressX, ctx.services.sheet->dragPressY};
        QCOMPARE(dragStart[2], 700.0 * 15);

        for (Caption* pressed : {f2->Labelx(1), f2->Label1}) {
            QTest::mousePress(pressed, Qt::LeftButton, {}, QPoint(3, 3));
            QTest::mouseMove(pressed, QPoint(20, 15));
            QTest::mouseMove(pressed, QPoint(60, 40));
            QVERIFY(!app.ctx->services.drag->active());
            QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(3, 3));
            QVERIFY(!app.ctx->services.drag->active());
            QCOMPARE(f2->Picture1->pos(), before);
            const std::array<double, 4> after{
                ctx.services.sheet->dragLeft0, ctx.services.sheet->dragTop0,
                ctx.services.sheet->dragPressX, ctx.services.sheet->dragPressY};
            QCOMPARE(after, dragStart);
        }
        // The click still counts: caption 1 came in front of the later captions.
        QVERIFY(stackIndex(f2->Labelx(1)) > stackIndex(f2->Labelx(3)));
        QCOMPARE(int(ctx.state.selectedItemKind), 0);
    }

    void captionEditor()
    {
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 3);
        Caption* caption = f2->Labelx(2);
        QTest::mouseDClick(caption, Qt::LeftButton);
        QVERIFY(f2->Text1->isVisibleTo(f2));
        QCOMPARE(ctx.display.left(f2->Text1), ctx.display.left(caption));
        QCOMPARE(ctx.display.top(f2->Text1), ctx.display.top(caption) + 350);
        QCOMPARE(int(ctx.services.sheet->indexn3), 2);

        QTest::keyClick(f2->Text1, Qt::Key_Return);  // empty: hidden, caption unchanged
        QVERIFY(f2->Text1->isHidden());
        QCOMPARE(caption->caption(), QStringLiteral("  N0. 2"));

        QTest::mouseDClick(caption, Qt::LeftButton);
        f2->Text1->setText(QStringLiteral("浜辺"));
        QTest::keyClick(f2->Text1, Qt::Key_Enter);
        QCOMPARE(caption->caption(), QStringLiteral("浜辺"));
        QVERIFY(f2->Text1->text().isEmpty());
        QVERIFY(f2->Text1->isHidden());

        // A click brings a caption to the front.
        f2->Imagex(3)->raise();
        QTest::mouseClick(f2->Labelx(1), Qt::LeftButton);
        QVERIFY(stackIndex(f2->Labelx(1)) > stackIndex(f2->Imagex(3)));
    }

    void titleEditor()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form2* f2 = ctx.forms().form2();
        f2->Label1->show();
        QTest::mouseDClick(f2->Label1, Qt::LeftButton);
        QCOMPARE(int(ctx.state.selectedItemKind), 1);
        QCOMPARE(f2->Text2->text(), QStringLiteral("アルバム一覧表示"));
        QCOMPARE(ctx.display.top(f2->Text2),
                 ctx.display.top(f2->Label1) + ctx.display.height(f2->Label1) + 40);
        f2->Text2->clear();
        QTest::keyClick(f2->Text2, Qt::Key_Return);
        QVERIFY(f2->Text2->isHidden());
        QCOMPARE(f2->Label1->caption(), QStringLiteral("アルバム一覧表示"));

        QTest::mouseDClick(f2->Label1, Qt::LeftButton);
        f2->Text2->setText(QStringLiteral("夏休み 2026"));
        QTest::keyClick(f2->Text2, Qt::Key_Return);
        QCOMPARE(f2->Label1->caption(), QStringLiteral("夏休み 2026"));
        QVERIFY(f2->Text2->isHidden());
        QVERIFY(f2->Text2->text().isEmpty());
    }

    // Escape in an editor gives the edit up: the editor closes, the caption or the title keeps
    // its text, and what was typed is not brought back by the next opening.
    void escapeCancelsTheEditors_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addRow("caption editor") << false;
        QTest::addRow("title editor") << true;
    }
    void escapeCancelsTheEditors()
    {
        QFETCH(bool, title);
        AppFixture app;
        app.start();
        PictureFolder pics;
        Form2* f2 = layOut(app, pics, 3);
        f2->Label1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f2));
        Caption* target = title ? f2->Label1 : f2->Labelx(2);
        QLineEdit* editor = title ? f2->Text2 : f2->Text1;
        const QString before = target->caption();

        QTest::mouseDClick(target, Qt::LeftButton);
        QVERIFY(editor->isVisible());
        QTest::mouseClick(editor, Qt::LeftButton);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("given up"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(editor->isHidden());
        QCOMPARE(target->caption(), before);

        // Opened again: the title's own text, or the caption editor empty; Enter changes nothing.
        QTest::mouseDClick(target, Qt::LeftButton);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->text(), title ? before : QString());
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(editor->isHidden());
        QCOMPARE(target->caption(), before);
    }

    void timerMovesTheWindowDownOnce()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form2* f2 = ctx.forms().form2();
        QCOMPARE(f2->Timer1->interval(), 5000);
        QVERIFY(!f2->Timer1->isActive());
        ctx.display.setWindowTop(f2, -400);
        f2->Timer1->setInterval(10);
        f2->Timer1->start();
        QTRY_VERIFY(!f2->Timer1->isActive());
        QCOMPARE(ctx.display.windowTop(f2), 0.0);
        QTest::qWait(50);
        QCOMPARE(ctx.display.windowTop(f2), 0.0);
    }
};

QTEST_MAIN(TstSheetWindow)
#include "tst_sheetwindow.moc"
