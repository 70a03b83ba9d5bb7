#include "sheet/form2.h"
#include "sheet/sheetrun.h"
#include "support/sheetfixture.h"

#include <QCheckBox>
#include <QPointer>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

using namespace kumi;
using namespace kumi::test;

namespace {

const QString kTitle = QStringLiteral("メッセージ");
const QString kSelectToMove =
    QStringLiteral("移動したい画像をダブルクリックして\n選択してから移動を実行してください。");
const QString kSelectToRemove =
    QStringLiteral("表示消去したい画像をダブルクリックして\n選択してから消去を実行してください。");
const QString kLastCannotGo = QStringLiteral("最後の画像は削除できません。");

enum Target { Title, Canvas, Picture };
enum Direction { Right, Left, Up, Down };

// A sheet of `count` cells 4800 x 3600 twips in rows of three (1024-pixel screen), each with its
// number as caption unless `captions` is off: cell 1 at (210, 720), 2 at (5130, 720), 3 at
// (10050, 720), 4 at (210, 4670), 5 at (5130, 4670).
struct Sheet {
    AppFixture app;
    Context& ctx;
    PictureFolder pics;
    int made = 0;

    explicit Sheet(int count = 0, bool captions = true, bool patterns = false)
        : app(patterns), ctx(app.start())
    {
        ctx.state.kankaku = 1;
        ctx.state.labelno = captions ? 5 : 0;
        if (count > 0) layOut(count);
    }

    Form1* f1() { return ctx.forms().form1(); }
    Form2* f2() { return ctx.forms().form2(); }
    const kumi::Display& d() { return ctx.display; }

    // New pictures p<made+1>.. laid out through "一覧表示決定".
    void layOut(int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(++made, 3, 10, QLatin1Char('0'));
            pics.add(name, {64, 48});
            names << name;
        }
        selectFiles(ctx, pics.path(), names);
        QTest::mouseClick(f1()->Command7, Qt::LeftButton);
    }

    void selectPicture(int n) { QTest::mouseDClick(f2()->Imagex(n), Qt::LeftButton); }
    void selectTitle()
    {
        f2()->Label1->show();
        QTest::mouseDClick(f2()->Label1, Qt::LeftButton);
    }
    // Clicks the box where a person clicks it, on its square.
    void tick(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
        QVERIFY(box->isChecked() != before);
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QPushButton* button(Direction direction)
    {
        switch (direction) {
            case Right:
                return f1()->Command1;
            case Left:
                return f1()->Command2;
            case Up:
                return f1()->Command3;
            case Down:
                break;
        }
        return f1()->Command4;
    }
    QPointF at(const QWidget* w) { return {d().left(w), d().top(w)}; }
};

// Where `w` stands among its siblings, bottom first.
int stackIndex(QWidget* w)
{
    return w->parentWidget()->children().indexOf(w);
}

QPointF unit(Direction direction)
{
    switch (direction) {
        case Right:
            return {1, 0};
        case Left:
            return {-1, 0};
        case Up:
            return {0, -1};
        case Down:
            break;
    }
    return {0, 1};
}

}  // namespace

class TstEditing : public QObject {
    Q_OBJECT
private slots:
    // One click, one step of the table, for each thing that moves, each direction, with and
    // without "高速移動".
    void stepSizes_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<double>("step");
        const char* targets[] = {"title", "canvas", "picture"};
        const char* directions[] = {"右移動", "左移動", "上移動", "下移動"};
        //                                 right  left   up    down
        const double normal[3][4] = {{80, 80, 80, 80}, {50, 50, 50, 50}, {50, 50, 50, 50}};
        const double fast[3][4] = {
            {300, 300, 300, 300}, {500, 500, 300, 300}, {500, 500, 300, 300}};
        for (int t = 0; t < 3; ++t)
            for (int dir = 0; dir < 4; ++dir) {
                QTest::addRow("%s %s", targets[t], directions[dir])
                    << t << dir << false << normal[t][dir];
                QTest::addRow("%s %s 高速移動", targets[t], directions[dir])
                    << t << dir << true << fast[t][dir];
            }
    }
    void stepSizes()
    {
        QFETCH(int, target);
        QFETCH(int, direction);
        QFETCH(bool, fast);
        QFETCH(double, step);
        Sheet s(3);
        Form2* f2 = s.f2();
        s.selectPicture(2);
        if (target == Title) s.selectTitle();
        if (target == Canvas) s.tick(s.f1()->Check3);
        if (fast) s.tick(s.f1()->Check1);
        // The sheet window is neither shown nor brought forward by a move.
        f2->hide();

        const QPointF title = s.at(f2->Label1), canvas = s.at(f2->Picture1);
        const QPointF cell = s.at(f2->Imagex(2)), caption = s.at(f2->Labelx(2));
        const QPointF other = s.at(f2->Imagex(1));
        s.click(s.button(Direction(direction)));
        QVERIFY(s.app.ui.done());
        const QPointF delta = unit(Direction(direction)) * step;

        QCOMPARE(s.at(f2->Label1), target == Title ? title + delta : title);
        QCOMPARE(s.at(f2->Picture1), target == Canvas ? canvas + delta : canvas);
        QCOMPARE(s.at(f2->Imagex(2)), target == Picture ? cell + delta : cell);
        QCOMPARE(s.at(f2->Labelx(2)), target == Picture ? caption + delta : caption);
        QCOMPARE(s.at(f2->Imagex(1)), other);
        QVERIFY(!f2->isVisible());
    }

    // Title before "全画像移動" before the selected picture; with none of them, the message.
    void precedence_data()
    {
        QTest::addColumn<bool>("pictureSelected");
        QTest::addColumn<bool>("titleSelected");
        QTest::addColumn<bool>("titleHidden");
        QTest::addColumn<bool>("wholeCanvas");
        QTest::addColumn<int>("moved");  // Target, or -1 for the message
        QTest::addRow("title, canvas and picture: the title")
            << true << true << false << true << int(Title);
        QTest::addRow("title and picture: the title")
            << true << true << false << false << int(Title);
        QTest::addRow("title and canvas: the title")
            << false << true << false << true << int(Title);
        QTest::addRow("hidden title: still the title")
            << true << true << true << false << int(Title);
        QTest::addRow("canvas and picture: the canvas")
            << true << false << false << true << int(Canvas);
        QTest::addRow("canvas, nothing selected: the canvas")
            << false << false << false << true << int(Canvas);
        QTest::addRow("picture") << true << false << false << false << int(Picture);
        QTest::addRow("nothing: the message") << false << false << false << false << -1;
    }
    void precedence()
    {
        QFETCH(bool, pictureSelected);
        QFETCH(bool, titleSelected);
        QFETCH(bool, titleHidden);
        QFETCH(bool, wholeCanvas);
        QFETCH(int, moved);
        Sheet s(2);
        Form2* f2 = s.f2();
        if (pictureSelected) s.selectPicture(1);
        if (titleSelected) s.selectTitle();
        if (titleHidden) f2->Label1->hide();
        if (wholeCanvas) s.tick(s.f1()->Check3);
        const QPointF title = s.at(f2->Label1), canvas = s.at(f2->Picture1);
        const QPointF cell = s.at(f2->Imagex(1));
        if (moved < 0) s.app.ui.expectMessage(kSelectToMove, kTitle);
        s.click(s.f1()->Command1);
        QVERIFY(s.app.ui.done());
        QCOMPARE(s.at(f2->Label1), moved == Title ? title + QPointF(80, 0) : title);
        QCOMPARE(s.at(f2->Picture1), moved == Canvas ? canvas + QPointF(50, 0) : canvas);
        QCOMPARE(s.at(f2->Imagex(1)), moved == Picture ? cell + QPointF(50, 0) : cell);
    }

    // The choice and the step are taken from the boxes as they are at each click.
    void readAtEachClick()
    {
        Sheet s(2);
        Form2* f2 = s.f2();
        s.selectPicture(1);
        const QPointF cell = s.at(f2->Imagex(1)), canvas = s.at(f2->Picture1);
        s.click(s.f1()->Command1);
        s.tick(s.f1()->Check1);
        s.click(s.f1()->Command1);
        QCOMPARE(s.at(f2->Imagex(1)), cell + QPointF(550, 0));
        s.tick(s.f1()->Check3);
        s.click(s.f1()->Command4);
        s.tick(s.f1()->Check1);
        s.click(s.f1()->Command4);
        QCOMPARE(s.at(f2->Picture1), canvas + QPointF(0, 350));
        s.tick(s.f1()->Check3);
        s.click(s.f1()->Command3);
        QCOMPARE(s.at(f2->Imagex(1)), cell + QPointF(550, -50));
        QCOMPARE(s.at(f2->Picture1), canvas + QPointF(0, 350));
    }

    // The moved caption comes to the front; the cell stays where it stood in the stacking, behind
    // every caption.
    void captionComesToTheFront()
    {
        Sheet s(5);
        Form2* f2 = s.f2();
        s.selectPicture(2);
        // A click brings caption 4 in front of caption 2.
        QTest::mouseClick(f2->Labelx(4), Qt::LeftButton);
        QVERIFY(stackIndex(f2->Labelx(4)) > stackIndex(f2->Labelx(2)));
        QCOMPARE(s.at(f2->Labelx(2)) - s.at(f2->Imagex(2)), QPointF(0, -280));
        QList<int> cells;
        for (int n = 1; n <= 5; ++n) cells << stackIndex(f2->Imagex(n));
        s.click(s.f1()->Command4);
        s.click(s.f1()->Command4);
        QCOMPARE(s.at(f2->Labelx(2)) - s.at(f2->Imagex(2)), QPointF(0, -280));
        for (int n = 1; n <= 5; ++n) QCOMPARE(stackIndex(f2->Imagex(n)), cells[n - 1]);
        for (QObject* child : f2->Picture1->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && w != f2->Labelx(2)) QVERIFY(stackIndex(w) < stackIndex(f2->Labelx(2)));
        }
        for (int n = 1; n <= 5; ++n)
            for (int m = 1; m <= 5; ++m)
                QVERIFY(stackIndex(f2->Imagex(n)) < stackIndex(f2->Labelx(m)));
    }

    void pictureWithoutCaptionMovesAlone()
    {
        Sheet s(2, false);
        Form2* f2 = s.f2();
        QVERIFY(!f2->Labelx.exists(1));
        s.selectPicture(1);
        const QPointF cell = s.at(f2->Imagex(1));
        s.tick(s.f1()->Check1);
        s.click(s.f1()->Command4);
        QVERIFY(s.app.ui.done());
        QCOMPARE(s.at(f2->Imagex(1)), cell + QPointF(0, 300));
    }

    // Nothing bounds a position: past the canvas edge, negative; "原点" puts the canvas back.
    void positionsAreNotLimitedAndOriginReturns()
    {
        Sheet s(2);
        Form2* f2 = s.f2();
        s.selectPicture(1);
        s.tick(s.f1()->Check1);
        for (int i = 0; i < 3; ++i) s.click(s.f1()->Command2);
        for (int i = 0; i < 4; ++i) s.click(s.f1()->Command3);
        QCOMPARE(s.at(f2->Imagex(1)), QPointF(210 - 1500, 720 - 1200));
        for (int i = 0; i < 40; ++i) s.click(s.f1()->Command1);
        QCOMPARE(s.d().left(f2->Imagex(1)), 210 - 1500 + 20000.0);
        QVERIFY(s.d().left(f2->Imagex(1)) > s.d().width(f2->Picture1));

        s.tick(s.f1()->Check3);
        for (int i = 0; i < 5; ++i) s.click(s.f1()->Command2);
        for (int i = 0; i < 3; ++i) s.click(s.f1()->Command4);
        QCOMPARE(s.at(f2->Picture1), QPointF(-2500, 900));
        s.click(s.f1()->Command5);
        QCOMPARE(s.at(f2->Picture1), QPointF(0, 0));
        QCOMPARE(s.d().left(f2->Imagex(1)), 210 - 1500 + 20000.0);
    }

    // Quick clicks: each moves once, none is lost.
    void aHundredQuickClicks()
    {
        Sheet s(2);
        s.selectPicture(2);
        const QPointF cell = s.at(s.f2()->Imagex(2));
        for (int i = 0; i < 100; ++i) s.click(s.f1()->Command4);
        QCOMPARE(s.at(s.f2()->Imagex(2)), cell + QPointF(0, 5000));
        s.selectTitle();
        const QPointF title = s.at(s.f2()->Label1);
        for (int i = 0; i < 100; ++i) s.click(s.f1()->Command2);
        QCOMPARE(s.at(s.f2()->Label1), title - QPointF(8000, 0));
    }

    // The next layout continues from wherever the picture placed last now stands.
    void movingTheLastPictureMovesWhereTheNextGoes()
    {
        Sheet s(2);
        s.selectPicture(2);
        s.click(s.f1()->Command1);
        s.click(s.f1()->Command1);
        s.click(s.f1()->Command4);
        QCOMPARE(s.at(s.f2()->Imagex(2)), QPointF(5230, 770));
        s.layOut(1);
        QCOMPARE(int(s.ctx.state.maxid), 3);
        QCOMPARE(s.at(s.f2()->Imagex(3)), QPointF(5230 + 4800 + 120, 770));
    }

    void removeWithNothingSelected()
    {
        Sheet s(3);
        s.app.ui.expectMessage(kSelectToRemove, kTitle);
        s.click(s.f1()->Command6);
        QVERIFY(s.app.ui.done());
        for (int n = 1; n <= 3; ++n) QVERIFY(s.f2()->Imagex.exists(n));
    }

    void lastPictureStays_data()
    {
        QTest::addColumn<int>("count");
        QTest::addRow("the only picture") << 1;
        QTest::addRow("the highest of five") << 5;
    }
    void lastPictureStays()
    {
        QFETCH(int, count);
        Sheet s(count);
        s.selectPicture(count);
        s.f2()->hide();
        s.app.ui.expectMessage(kLastCannotGo, kTitle);
        s.click(s.f1()->Command6);
        QVERIFY(s.app.ui.done());
        QVERIFY(s.f2()->isVisible());
        QVERIFY(s.f2()->Imagex.exists(count));
        QVERIFY(s.f2()->Labelx.exists(count));
        QCOMPARE(s.f1()->Label2->caption(), QString::number(count));
        QCOMPARE(s.ctx.state.indexn2, QString::number(count));
    }

    // Removing 3 of 5 leaves 1, 2, 4 and 5 where they were, with their numbers and captions.
    void removeThreeOfFive()
    {
        Sheet s(5);
        Form2* f2 = s.f2();
        QList<QPointF> places;
        for (int n = 1; n <= 5; ++n) places << s.at(f2->Imagex(n));
        s.selectPicture(3);
        f2->hide();
        s.click(s.f1()->Command6);
        QVERIFY(s.app.ui.done());
        QVERIFY(f2->isVisible());
        QVERIFY(!f2->Imagex.exists(3));
        QVERIFY(!f2->Labelx.exists(3));
        for (int n : {1, 2, 4, 5}) {
            QCOMPARE(s.at(f2->Imagex(n)), places[n - 1]);
            QCOMPARE(f2->Labelx(n)->caption(), QStringLiteral("  N0. %1").arg(n));
            QCOMPARE(f2->Imagex(n)->objectName(), QStringLiteral("Imagex(%1)").arg(n));
        }
        QCOMPARE(int(s.ctx.state.maxid), 5);
        QVERIFY(!s.ctx.state.imagePaths[3].isEmpty());
        QCOMPARE(s.f1()->Label2->caption(), QString());
        QCOMPARE(s.ctx.state.indexn2, QString());

        // Nothing is selected now.
        s.app.ui.expectMessage(kSelectToRemove, kTitle);
        s.click(s.f1()->Command6);
        s.app.ui.expectMessage(kSelectToMove, kTitle);
        s.click(s.f1()->Command1);
        QVERIFY(s.app.ui.done());

        // The next layout goes on after 5 under number 6; the gap stays.
        s.layOut(1);
        QCOMPARE(int(s.ctx.state.maxid), 6);
        QCOMPARE(s.at(f2->Imagex(6)), places[4] + QPointF(4800 + 120, 0));
        QCOMPARE(f2->Labelx(6)->caption(), QStringLiteral("  N0. 6"));
        QVERIFY(!f2->Imagex.exists(3));
    }

    // A number whose cell is already gone (put back into the label by hand) removes and moves
    // nothing, and says nothing.
    void removedNumberSelectedAgain()
    {
        Sheet s(5);
        Form2* f2 = s.f2();
        s.selectPicture(3);
        s.click(s.f1()->Command6);
        s.f1()->Label2->setCaption(QStringLiteral("3"));
        QCOMPARE(s.ctx.state.indexn2, QStringLiteral("3"));
        QList<QPointF> places;
        for (int n : {1, 2, 4, 5}) places << s.at(f2->Imagex(n));
        s.click(s.f1()->Command6);
        s.click(s.f1()->Command1);
        QVERIFY(s.app.ui.done());
        QCOMPARE(s.f1()->Label2->caption(), QStringLiteral("3"));
        int i = 0;
        for (int n : {1, 2, 4, 5}) QCOMPARE(s.at(f2->Imagex(n)), places[i++]);
    }

    // Once removed, nothing of the program holds the cell's bitmap but the undo step, which
    // shares it: undoing the removal puts back that very bitmap.
    void removedCellReleasesItsBitmap()
    {
        Sheet s(3);
        QPointer<ImageBox> cell = s.f2()->Imagex(2);
        QPointer<Caption> caption = s.f2()->Labelx(2);
        QImage held = cell->picture();
        QVERIFY(!held.isNull());
        QVERIFY(!held.isDetached());
        s.selectPicture(2);
        s.click(s.f1()->Command6);
        QVERIFY(cell.isNull());
        QVERIFY(caption.isNull());
        // The preview showed it; another selection replaces it there.
        s.selectPicture(1);
        QVERIFY(!held.isDetached());
        s.f1()->findChild<QAction*>(QStringLiteral("keepUndo"))->trigger();
        QCOMPARE(s.f2()->Imagex(2)->picture().cacheKey(), held.cacheKey());
    }

    void clearSheet()
    {
        Sheet s(5, true, true);
        Form1* f1 = s.f1();
        Form2* f2 = s.f2();
        f1->Combo2->setText(QStringLiteral("模様4"));
        s.layOut(1);
        QVERIFY(!f2->Picture1->drawing().isEmpty());
        QVERIFY(!f2->drawing().isEmpty());
        f1->al11->check(1);
        s.selectPicture(4);
        s.tick(f1->Check3);
        s.click(f1->Command4);
        s.selectTitle();
        s.click(f1->Command1);
        f2->Label1->setCaption(QStringLiteral("旅行の写真"));
        f2->Picture1->setBackgroundColor(QColor(255, 0, 0));
        s.ctx.state.midasicol = 1;
        f1->Text1->setText(QStringLiteral("3600"));
        f1->Text2->setText(QStringLiteral("2700"));
        const QPointF canvas = s.at(f2->Picture1);
        const QSizeF canvasSize(s.d().width(f2->Picture1), s.d().height(f2->Picture1));
        const QPointF title = s.at(f2->Label1);
        const QFont titleFont = f2->Label1->font();
        const double sw = s.ctx.state.sw;
        const QString path1 = s.ctx.state.imagePaths[1];
        QList<QPointer<QWidget>> controls;
        for (int n = 1; n <= 6; ++n) controls << f2->Imagex(n) << f2->Labelx(n);

        s.click(f1->Command9);
        QVERIFY(s.app.ui.done());
        for (const QPointer<QWidget>& c : controls) QVERIFY(c.isNull());
        QVERIFY(f2->Picture1->drawing().isEmpty());
        QVERIFY(f2->drawing().isEmpty());
        QCOMPARE(int(s.ctx.state.maxid), 0);
        QCOMPARE(s.ctx.state.maxtop, 0.0);
        QCOMPARE(f1->Label2->caption(), QString());
        QCOMPARE(s.ctx.state.indexn2, QString());
        QVERIFY(f2->Label1->isHidden());
        QVERIFY(f1->al11->isChecked(0));
        QVERIFY(!f1->al11->isChecked(1));
        QVERIFY(f2->isVisible());
        // What stays.
        QCOMPARE(int(s.ctx.state.labelno), 5);
        QCOMPARE(int(s.ctx.state.selectedItemKind), 1);
        QCOMPARE(int(s.ctx.state.midasicol), 1);
        QVERIFY(f1->Check3->isChecked());
        QCOMPARE(f2->Picture1->backgroundColor(), QColor(255, 0, 0));
        QCOMPARE(s.at(f2->Picture1), canvas);
        QCOMPARE(QSizeF(s.d().width(f2->Picture1), s.d().height(f2->Picture1)), canvasSize);
        QCOMPARE(s.at(f2->Label1), title);
        QCOMPARE(f2->Label1->caption(), QStringLiteral("旅行の写真"));
        QCOMPARE(f2->Label1->font(), titleFont);
        QCOMPARE(s.ctx.state.sw, sw);
        QCOMPARE(int(s.ctx.state.kankaku), 1);
        QCOMPARE(s.ctx.state.imagePaths[1], path1);
        QVERIFY(f2->Imagex.templateControl() && f2->Labelx.templateControl());

        // A new sheet starts from number 1 at the top margin, captions as the mode says; the
        // canvas stays where it was moved.
        s.click(f1->Command5);
        s.layOut(2);
        QCOMPARE(int(s.ctx.state.maxid), 2);
        QCOMPARE(s.at(f2->Imagex(1)), QPointF(210, 720));
        QCOMPARE(s.d().width(f2->Imagex(1)), 3600.0);
        QCOMPARE(s.at(f2->Imagex(2)), QPointF(210 + 3600 + 120, 720));
        QCOMPARE(f2->Labelx(1)->caption(), QStringLiteral("  N0. 1"));
        QCOMPARE(s.ctx.state.imagePaths[1], s.pics.dir.filePath(QStringLiteral("p007.jpg")));
        QCOMPARE(f2->Imagex(1)->objectName(), QStringLiteral("Imagex(1)"));
    }

    // Nothing placed, but a pattern drawn and the title shown: still erased, hidden, reset.
    void clearAnEmptySheet()
    {
        Sheet s(0, true, true);
        Form1* f1 = s.f1();
        Form2* f2 = s.f2();
        f1->Combo2->setText(QStringLiteral("模様3"));
        selectFiles(s.ctx, s.pics.path());
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QCOMPARE(int(s.ctx.state.maxid), 0);
        QVERIFY(!f2->Picture1->drawing().isEmpty());
        QVERIFY(!f2->drawing().isEmpty());
        f1->al11->check(1);
        f2->Label1->show();
        s.click(f1->Command9);
        QVERIFY(f2->Picture1->drawing().isEmpty());
        QVERIFY(f2->drawing().isEmpty());
        QVERIFY(f2->Label1->isHidden());
        QVERIFY(f1->al11->isChecked(0));
        QVERIFY(!f1->al11->isChecked(1));
        // Nothing is selected afterwards, unless the title or the whole canvas moves.
        s.app.ui.expectMessage(kSelectToMove, kTitle);
        s.click(f1->Command1);
        QVERIFY(s.app.ui.done());
    }

    // A full sheet refuses the 101st picture and points to "全消去"; after it, a new sheet
    // starts from 1.
    void aHundredAndOneThenClear()
    {
        Sheet s;
        Form1* f1 = s.f1();
        Form2* f2 = s.f2();
        f1->Text1->setText(QStringLiteral("300"));
        f1->Text2->setText(QStringLiteral("300"));
        for (int i = 0; i < 101; ++i)
            s.pics.add(QStringLiteral("p%1.bmp").arg(i, 3, 10, QLatin1Char('0')), {4, 4});
        selectFiles(s.ctx, s.pics.path());
        s.app.ui.expectMessageContaining(QStringLiteral("「全消去」"), kTitle);
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QVERIFY(s.app.ui.done());
        QCOMPARE(int(s.ctx.state.maxid), 100);

        s.click(f1->Command9);
        QCOMPARE(int(s.ctx.state.maxid), 0);
        QCOMPARE(f2->Imagex.highest(), 0);
        QCOMPARE(f2->Labelx.highest(), 0);

        selectFiles(s.ctx, s.pics.path(), {"p100.bmp", "p050.bmp"});
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QVERIFY(s.app.ui.done());
        QCOMPARE(int(s.ctx.state.maxid), 2);
        QCOMPARE(s.at(f2->Imagex(1)), QPointF(210, 720));
        QCOMPARE(s.ctx.state.imagePaths[1], s.pics.dir.filePath(QStringLiteral("p050.bmp")));
        QCOMPARE(s.ctx.state.imagePaths[2], s.pics.dir.filePath(QStringLiteral("p100.bmp")));
        QCOMPARE(f2->Labelx(2)->caption(), QStringLiteral("  N0. 2"));
    }

    // A layout run yields while it places; "全消去" and "表示消去" clicked then do nothing, and
    // the run places every picture.
    void removalWhileALayoutRuns()
    {
        Sheet s(3);
        s.selectPicture(2);
        for (int i = 0; i < 3; ++i) s.pics.add(QStringLiteral("q%1.jpg").arg(i), {64, 48});
        selectFiles(s.ctx, s.pics.path(), {"q0.jpg", "q1.jpg", "q2.jpg"});
        int clicked = 0;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(s.ctx.services.sheet->layoutRunning);
            s.click(s.f1()->Command6);
            s.click(s.f1()->Command9);
            ++clicked;
        });
        QTest::mouseClick(s.f1()->Command7, Qt::LeftButton);
        QCOMPARE(clicked, 1);
        QCOMPARE(int(s.ctx.state.maxid), 6);
        for (int n = 1; n <= 6; ++n) QVERIFY(s.f2()->Imagex.exists(n));
        QCOMPARE(s.f1()->Label2->caption(), QStringLiteral("2"));
        // Afterwards they act again.
        s.click(s.f1()->Command6);
        QVERIFY(!s.f2()->Imagex.exists(2));
        s.click(s.f1()->Command9);
        QCOMPARE(int(s.ctx.state.maxid), 0);
    }
};

QTEST_MAIN(TstEditing)
#include "tst_editing.moc"
