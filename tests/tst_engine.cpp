// The sheet engine without a window: the layout's worked examples as tables of pictures and
// options in, cells, captions and title out. The program runs on QGuiApplication alone, so no
// widget can be made here.
#include "platform/fonts.h"
#include "platform/units.h"
#include "sheet/engine.h"

#include <QGuiApplication>
#include <QTest>
#include <cmath>
#include <numeric>

using namespace kumi;

namespace {

// The shipped settings: top margin 720, gaps 120 and 350, captions 280 above their cells.
LayoutOptions options(int kankaku, double width, double height, double sw = 15360)
{
    LayoutOptions o;
    o.rule = {width, height, kankaku};
    o.sw = sw;
    o.screenHeight = 11520;  // 768 pixels of 15 twips
    o.topMargin = 720;
    o.columnGap = 120;
    o.rowGap = 350;
    o.captionOffsetX = 0;
    o.captionOffsetY = -280;
    return o;
}

SheetPicture picture(QSize pixels, const QString& name = QStringLiteral("a.jpg"))
{
    SheetPicture p;
    p.name = name;
    p.path = QStringLiteral("/photos/") + name;
    p.natural = naturalHimetric(pixels, pixelsToHimetric(pixels));
    return p;
}

using Rects = QList<QRectF>;
using Sizes = QList<QSize>;

}  // namespace

class TstEngine : public QObject {
    Q_OBJECT
private slots:
    // Cells in rows, each after the one before, a new row below the lowest cell once the next
    // would pass the canvas width; the canvas follows the newest cell.
    void rowByRow_data()
    {
        QTest::addColumn<int>("kankaku");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<double>("sw");
        QTest::addColumn<Sizes>("pictures");
        QTest::addColumn<Rects>("cells");
        QTest::addColumn<double>("maxtop");
        QTest::addColumn<double>("canvasHeight");
        const Sizes four(4, QSize(64, 40));
        QTest::addRow("equal widths: three in a row, the fourth below")
            << 1 << QSizeF(4800, 3600) << 15360.0 << four
            << Rects{{210, 720, 4800, 3600},
                     {5130, 720, 4800, 3600},
                     {10050, 720, 4800, 3600},
                     {210, 4670, 4800, 3600}}
            << 4320.0 << 4670.0 + 1000 + 3600;
        QTest::addRow("equal widths, one row: the canvas 1000 short of the screen")
            << 1 << QSizeF(4800, 3600) << 15360.0 << four.mid(0, 3)
            << Rects{{210, 720, 4800, 3600}, {5130, 720, 4800, 3600}, {10050, 720, 4800, 3600}}
            << 4320.0 << 10520.0;
        QTest::addRow("widths by ratio: landscape 4800, portrait 2700")
            << 0 << QSizeF(4800, 3600) << 15360.0
            << Sizes{{4000, 3000}, {3000, 4000}, {4000, 3000}, {3000, 4000}}
            << Rects{{210, 720, 4800, 3600},
                     {5130, 720, 2700, 3600},
                     {7950, 720, 4800, 3600},
                     {210, 4670, 2700, 3600}}
            << 4320.0 << 4670.0 + 1000 + 3600;
        QTest::addRow("right edge exactly at the canvas width stays in the row")
            << 1 << QSizeF(4800, 3600) << 14850.0 << four.mid(0, 3)
            << Rects{{210, 720, 4800, 3600}, {5130, 720, 4800, 3600}, {10050, 720, 4800, 3600}}
            << 4320.0 << 10520.0;
        QTest::addRow("one twip past it wraps")
            << 1 << QSizeF(4800, 3600) << 14849.0 << four.mid(0, 3)
            << Rects{{210, 720, 4800, 3600}, {5130, 720, 4800, 3600}, {210, 4670, 4800, 3600}}
            << 4320.0 << 4670.0 + 1000 + 3600;
        QTest::addRow("wider than the canvas: every cell on a row of its own")
            << 1 << QSizeF(20000, 3600) << 15360.0 << four.mid(0, 2)
            << Rects{{210, 2165, 20000, 3600}, {210, 6115, 20000, 3600}} << 5765.0
            << 6115.0 + 1000 + 3600;
    }
    void rowByRow()
    {
        QFETCH(int, kankaku);
        QFETCH(QSizeF, box);
        QFETCH(double, sw);
        QFETCH(Sizes, pictures);
        QFETCH(Rects, cells);
        QFETCH(double, maxtop);
        QFETCH(double, canvasHeight);
        SheetSnapshot sheet = blankSheet(15360, 11520);
        std::vector<SheetPicture> given;
        for (QSize pixels : pictures) given.push_back(picture(pixels));
        QCOMPARE(layOut(sheet, options(kankaku, box.width(), box.height(), sw), given),
                 int(cells.size()));
        QCOMPARE(int(sheet.maxid), int(cells.size()));
        for (int n = 1; n <= int(cells.size()); ++n) {
            QVERIFY(!sheet.cell(n)->removed);
            QCOMPARE(sheet.cell(n)->rect, cells[n - 1]);
            QVERIFY(!sheet.cell(n)->hasCaption);
        }
        QCOMPARE(sheet.maxtop, maxtop);
        QCOMPARE(sheet.canvas.height(), canvasHeight);
        QCOMPARE(sheet.canvas.width(), 15360.0);
        // The newest lies on top.
        std::vector<int> order(cells.size());
        std::iota(order.begin(), order.end(), 1);
        QCOMPARE(sheet.cellsBottomToTop(), order);
    }

    // A run continues from cell maxid wherever it was moved, smaller numbers removed or not, and
    // a new row starts below the lowest of the cells it passed.
    void continuesAfterTheLastCell_data()
    {
        QTest::addColumn<QPointF>("movedTo");
        QTest::addColumn<bool>("firstRemoved");
        QTest::addColumn<QRectF>("next");
        QTest::addColumn<double>("maxtop");
        QTest::addRow("moved down and left, the first removed")
            << QPointF(600, 3000) << true << QRectF(600 + 4800 + 120, 3000, 4800, 3600) << 6600.0;
        QTest::addRow("moved so far right the next wraps below it")
            << QPointF(12000, 3000) << false << QRectF(210, 3000 + 3600 + 350, 4800, 3600)
            << 6600.0;
        QTest::addRow("moved up: the next wraps below the lowest cell before")
            << QPointF(12000, 0) << false << QRectF(210, 4320 + 350, 4800, 3600) << 4320.0;
    }
    void continuesAfterTheLastCell()
    {
        QFETCH(QPointF, movedTo);
        QFETCH(bool, firstRemoved);
        QFETCH(QRectF, next);
        QFETCH(double, maxtop);
        const LayoutOptions o = options(1, 4800, 3600);
        SheetSnapshot sheet = blankSheet(15360, 11520);
        layOut(sheet, o, {picture({8, 6}), picture({8, 6})});
        if (firstRemoved) sheet.cells[0].removed = true;
        sheet.cells[1].rect.moveTo(movedTo);
        QCOMPARE(placePicture(sheet, o, picture({8, 6})), 3);
        QCOMPARE(sheet.cell(3)->rect, next);
        QCOMPARE(sheet.maxtop, maxtop);
    }

    // Each caption mode's text, at the settings' offset from its cell in the template's look;
    // a caption shows the title when its menu is on "無し", and a cell without one leaves it.
    void captions_data()
    {
        QTest::addColumn<int>("labelno");
        QTest::addColumn<QString>("text");
        QTest::addRow("none") << 0 << QString();
        QTest::addRow("file name") << 1 << "b.jpg";
        QTest::addRow("path") << 2 << "/photos/b.jpg";
        QTest::addRow("date") << 3 << "2024/05/06 7:08:09";
        QTest::addRow("size") << 4 << "  123.456Kb";
        QTest::addRow("number") << 5 << "  N0. 2";
    }
    void captions()
    {
        QFETCH(int, labelno);
        QFETCH(QString, text);
        LayoutOptions o = options(1, 4800, 3600);
        o.captionOffsetX = 30;
        o.captionShowsTitle = true;
        SheetSnapshot sheet = blankSheet(15360, 11520);
        sheet.captionTemplate.pointSize = 12;
        sheet.captionTemplate.background = QColor(30, 30, 250);
        placePicture(sheet, options(1, 4800, 3600), picture({8, 6}));
        o.labelno = labelno;
        SheetPicture p = picture({8, 6}, QStringLiteral("b.jpg"));
        p.bytes = 123456;
        p.modified = QStringLiteral("2024/05/06 7:08:09");
        placePicture(sheet, o, p);
        const CellSnapshot* c = sheet.cell(2);
        QCOMPARE(c->hasCaption, labelno != 0);
        QCOMPARE(sheet.title.visible, labelno != 0);
        if (labelno == 0) return;
        QCOMPARE(c->caption.text, text);
        QCOMPARE(c->caption.rect.topLeft(), QPointF(5130 + 30, 720 - 280));
        QCOMPARE(c->caption.rect.size(), labelSize(c->caption));
        QVERIFY(c->caption.visible);
        QCOMPARE(c->caption.pointSize, 12.0);
        QCOMPARE(c->caption.background, QColor(30, 30, 250));
        QCOMPARE(c->caption.borderStyle, sheet.captionTemplate.borderStyle);
    }

    // A label is as large as its text on the sheet's grid: whole 15-twip pixels, a frame one
    // pixel more on each side, each line one line higher; the title keeps a full-width
    // character's room when it is empty, so it can still be double-clicked.
    void labelSizes()
    {
        LabelSnapshot label = defaultLabel(QStringLiteral("ＭＳ ゴシック"), 9.75, false);
        label.text = QStringLiteral("運動会 2024");
        const QSizeF plain = labelSize(label);
        QVERIFY(plain.width() > 15 * 20 && plain.height() > 15 * 5);
        QCOMPARE(std::fmod(plain.width(), 15.0), 0.0);
        QCOMPARE(std::fmod(plain.height(), 15.0), 0.0);

        label.borderStyle = 1;
        QCOMPARE(labelSize(label), plain + QSizeF(30, 30));
        label.borderStyle = 0;

        LabelSnapshot longer = label;
        longer.text += QStringLiteral(" の写真");
        QVERIFY(labelSize(longer).width() > plain.width());
        QCOMPARE(labelSize(longer).height(), plain.height());
        LabelSnapshot twoLines = label;
        twoLines.text += QStringLiteral("\n") + label.text;
        QCOMPARE(labelSize(twoLines).width(), plain.width());
        QVERIFY(labelSize(twoLines).height() > 1.8 * plain.height());
        LabelSnapshot larger = label;
        larger.pointSize = 19.5;
        QVERIFY(labelSize(larger).width() > 1.8 * plain.width());

        LabelSnapshot empty = label;
        empty.text.clear();
        QVERIFY(labelSize(empty, true).width() >= labelSize(empty).width() + 15 * 8);
        QCOMPARE(labelSize(empty, true).height(), plain.height());
    }

    // The sheet at start: the canvas the screen's size, the title hidden at the top, centred in
    // the sheet window as it opens; the templates framed.
    void blank()
    {
        const SheetSnapshot sheet = blankSheet(28800, 16200);
        QCOMPARE(sheet.canvas, QRectF(0, 0, 28800, 16200));
        QCOMPARE(sheet.sw, 28800.0);
        QCOMPARE(int(sheet.maxid), 0);
        QVERIFY(!sheet.title.visible);
        QCOMPARE(sheet.title.text, QStringLiteral("アルバム一覧表示"));
        QCOMPARE(sheet.title.rect.top(), 50.0);
        QCOMPARE(sheet.title.rect.size(), labelSize(sheet.title));
        QCOMPARE(sheet.title.rect.left(), roundHalfEven((10020 - sheet.title.rect.width()) / 2));
        QVERIFY(sheet.title.rect.width() > 15 * 100);
        QCOMPARE(sheet.cellTemplateBorder, 1);
        QCOMPARE(sheet.captionTemplate.borderStyle, 1);
        QVERIFY(!sheet.captionTemplate.visible);
    }

    // The sheet holds 100 cells until it is cleared.
    void hundredCells()
    {
        SheetSnapshot sheet = blankSheet(15360, 11520);
        const std::vector<SheetPicture> many(105, picture({8, 6}));
        QCOMPARE(layOut(sheet, options(1, 2000, 1500), many), 100);
        QCOMPARE(int(sheet.maxid), 100);
        QCOMPARE(int(sheet.cells.size()), 100);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    useJapaneseFaces();
    TstEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_engine.moc"
