// The colour window: its swatches, printed numbers and prompt, the palette box and the free area,
// picked with the mouse for the sheet and for the captions and the title.
#include "sheet/background.h"
#include "sheet/form4.h"
#include "sheet/sheetrun.h"
#include "tst_styling_common.h"
#include "viewer/form3.h"

using namespace kumi;
using namespace kumi::test;

namespace {

QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

struct ColourApp : StylingApp {
    Form4* openColourWindow(QAction* item)
    {
        item->trigger();
        auto* f4 = qobject_cast<Form4*>(ctx.forms().loaded(4));
        if (f4 && !QTest::qWaitForWindowExposed(f4)) return nullptr;
        return f4;
    }
    Form4* openFromOptions() { return openColourWindow(f1->m72); }
    Form4* openFromCaptionMenu() { return openColourWindow(f1->m121->item(0)); }

    // The middle of swatch i, in twips of the window's client area.
    static QPointF swatchCentre(int i)
    {
        const double tops[] = {240, 500, 800, 1100, 1400};
        return {120 + 280 * (i % 16) + 140.0, tops[i / 16] + 120};
    }
    void clickSwatch(Form4* f4, int i)
    {
        clickWindowAt(f4, pixelsAt(ctx.display, swatchCentre(i)));
    }

    // Where the palette box's pixel (x, y), counted inside its frame, lies in the window.
    QPoint paletteAt(Form4* f4, QPoint inside) const
    {
        return f4->Picture1->mapTo(f4, inside + QPoint(1, 1));
    }

    QList<QColor> sheetColours() const
    {
        return {f2->backgroundColor(), f2->Picture1->backgroundColor(),
                ctx.forms().loaded(3)
                    ? static_cast<Form3*>(ctx.forms().loaded(3))->backgroundColor()
                    : QColor(),
                f1->Label11->backgroundColor()};
    }
};

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The first dark pixel of `image` inside `area`, or a null point.
QPoint firstInk(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 80) return {x, y};
    return {};
}

}  // namespace

class TstColour : public QObject {
    Q_OBJECT
private slots:
    void swatchColoursTheSheet_data()
    {
        QTest::addColumn<int>("i");
        QTest::addColumn<QColor>("colour");
        QTest::addRow("0, its own pink") << 0 << QColor(255, 128, 128);
        QTest::addRow("1, navy") << 1 << QColor(0, 0, 128);
        QTest::addRow("7, grey") << 7 << QColor(192, 192, 192);
        QTest::addRow("12, red") << 12 << QColor(255, 0, 0);
        QTest::addRow("15, white") << 15 << QColor(255, 255, 255);
        QTest::addRow("16, first red") << 16 << QColor(230, 10, 10);
        QTest::addRow("17") << 17 << QColor(230, 25, 90);
        QTest::addRow("31") << 31 << QColor(230, 235, 230);
        QTest::addRow("32, first green") << 32 << QColor(20, 250, 20);
        QTest::addRow("33") << 33 << QColor(25, 250, 25);
        QTest::addRow("47") << 47 << QColor(235, 250, 235);
        QTest::addRow("48, first blue") << 48 << QColor(30, 30, 250);
        QTest::addRow("49") << 49 << QColor(25, 25, 250);
        QTest::addRow("63") << 63 << QColor(235, 235, 250);
        QTest::addRow("64, first grey") << 64 << QColor(30, 30, 30);
        QTest::addRow("65") << 65 << QColor(10, 10, 8);
        QTest::addRow("79") << 79 << QColor(220, 220, 190);
    }
    // "オプション " > "背景色" and a click on a swatch: the sheet window, its canvas, the viewer
    // and the main window's sample take the colour; captions and title keep theirs; the window
    // goes.
    void swatchColoursTheSheet()
    {
        QFETCH(int, i);
        QFETCH(QColor, colour);
        ColourApp app;
        const QColor captionColour = app.f2->Labelx.templateControl()->backgroundColor();
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        QCOMPARE(f4->Labelx(i)->backgroundColor(), colour);
        app.clickSwatch(f4, i);
        for (const QColor& c : app.sheetColours()) QCOMPARE(c, colour);
        QCOMPARE(shownAt(app.f2->Picture1, {3, 3}), colour);
        QCOMPARE(app.f1->Label11->size(), QSize(73, 6));  // the 1095 x 86 sample strip
        QVERIFY(app.f1->Label11->isOpaque());
        QCOMPARE(app.f2->Labelx.templateControl()->backgroundColor(), captionColour);
        QCOMPARE(app.f2->Label1->backgroundColor(), captionColour);
        QVERIFY(!app.ctx.forms().isLoaded(4));
        QCOMPARE(int(app.ctx.state.midasicol), 0);
        QVERIFY(app.ui.done());
    }

    // Five rows of sixteen, each swatch where the one before it ends.
    void swatchesStandInFiveRows()
    {
        ColourApp app;
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        const kumi::Display& d = app.ctx.display;
        QCOMPARE(f4->windowTitle(), QStringLiteral("背景色指定"));
        QCOMPARE(f4->findChildren<Caption*>().size(), 80);
        const double tops[] = {240, 500, 800, 1100, 1400};
        for (int i = 0; i < 80; ++i) {
            Caption* swatch = f4->Labelx(i);
            QVERIFY(swatch && swatch->isVisible());
            QCOMPARE(d.left(swatch), 120.0 + 280 * (i % 16));
            QCOMPARE(d.top(swatch), tops[i / 16]);
            QCOMPARE(d.width(swatch), 280.0);
            QCOMPARE(d.height(swatch), 240.0);
        }
        QCOMPARE(d.left(f4->Picture1), 120.0);
        QCOMPARE(d.top(f4->Picture1), 2160.0);
        QCOMPARE(d.width(f4->Picture1), 5295.0);
        QCOMPARE(d.height(f4->Picture1), 1095.0);
        // Everything the window draws is inside it, with the left margin on the right and below.
        const QRect box = f4->Picture1->geometry();
        QCOMPARE(f4->width() - 1 - box.right(), box.left());
        QCOMPARE(f4->height() - 1 - box.bottom(), d.toPixelsY(120));
        for (int i = 0; i < 80; ++i) QVERIFY(f4->rect().contains(f4->Labelx(i)->geometry()));
    }

    // A second opening brings up the same window: one set of swatches, numbers and prompt.
    void openingTwiceShowsOneWindow()
    {
        ColourApp app;
        Form4* first = app.openFromOptions();
        QVERIFY(first);
        const QImage before = first->grab().toImage();
        Form4* second = app.openFromOptions();
        QCOMPARE(second, first);
        QCOMPARE(second->findChildren<Caption*>().size(), 80);
        QCOMPARE(second->grab().toImage(), before);
        const auto windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget* w) { return qobject_cast<Form4*>(w); }),
                 1);

        // Picked and opened again: a fresh window, built the same.
        app.clickSwatch(second, 3);
        Form4* third = app.openFromOptions();
        QVERIFY(third);
        QCOMPARE(third->findChildren<Caption*>().size(), 80);
        QCOMPARE(third->grab().toImage(), before);
    }

    // The numbers over the first row and the prompt are printed on the window and survive a
    // repaint; a click on them is a click on the window: the default grey.
    void printedTextIsFreeArea_data()
    {
        QTest::addColumn<QPointF>("at");  // twips: where the text starts
        QTest::addRow("number 0") << QPointF(120, 15);
        QTest::addRow("number 9") << QPointF(120 + 9 * 280, 15);
        QTest::addRow("number 15") << QPointF(120 + 15 * 280, 15);
        QTest::addRow("prompt") << QPointF(150, 1820);
    }
    void printedTextIsFreeArea()
    {
        QFETCH(QPointF, at);
        ColourApp app;
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        const QPoint start = pixelsAt(app.ctx.display, at);
        const QRect area(start, QSize(16, 14));
        f4->update();
        QTest::qWait(0);
        const QImage shown = f4->grab().toImage();
        const QPoint ink = firstInk(shown, area);
        QVERIFY2(!ink.isNull(), "nothing printed there");
        QCOMPARE(f4->childAt(ink), nullptr);
        clickWindowAt(f4, ink);
        for (const QColor& c : app.sheetColours()) QCOMPARE(c, QColor(192, 192, 192));
        QVERIFY(!app.ctx.forms().isLoaded(4));
    }

    void freeAreaPicksTheDefaultGrey()
    {
        ColourApp app;
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        const QPoint free = pixelsAt(app.ctx.display, {4800, 1800});
        QCOMPARE(f4->childAt(free), nullptr);
        clickWindowAt(f4, free);
        for (const QColor& c : app.sheetColours()) QCOMPARE(c, QColor(192, 192, 192));
        QVERIFY(!app.ctx.forms().isLoaded(4));
    }

    void paletteSquare_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QColor>("colour");
        QTest::addRow("white corner") << 0 << 0 << QColor(255, 255, 255);
        QTest::addRow("row 0, column 1") << 0 << 1 << QColor(255, 255, 204);
        QTest::addRow("row 1, column 6") << 1 << 6 << QColor(204, 204, 255);
        QTest::addRow("row 2, column 13") << 2 << 13 << QColor(153, 153, 204);
        QTest::addRow("row 3, column 29") << 3 << 29 << QColor(102, 51, 0);
        QTest::addRow("row 3, last column") << 3 << 31 << QColor(102, 0, 204);
        QTest::addRow("row 4, column 0") << 4 << 0 << QColor(51, 255, 255);
        QTest::addRow("row 4, column 20") << 4 << 20 << QColor(51, 102, 153);
        QTest::addRow("darkest row, column 7") << 5 << 7 << QColor(0, 204, 204);
        QTest::addRow("darkest row, last column") << 5 << 31 << QColor(0, 0, 204);
    }
    // A press on a square and the click after it pick the square's colour as shown.
    void paletteSquare()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QColor, colour);
        ColourApp app;
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        const QPoint inside(11 * column + 5, 4 + 11 * row + 5);
        const QPoint at = app.paletteAt(f4, inside);
        QVERIFY(f4->rect().contains(at));
        QTest::mousePress(f4->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(int(app.ctx.services.sheet->xc), inside.x() * 15);
        QCOMPARE(int(app.ctx.services.sheet->yc), inside.y() * 15);
        QTest::mouseRelease(f4->windowHandle(), Qt::LeftButton, {}, at);
        const QColor picked = app.f2->backgroundColor();
        QVERIFY2(near(picked, colour, 8), qPrintable(describe(picked)));
        QCOMPARE(app.f2->Picture1->backgroundColor(), picked);
        QVERIFY(!app.ctx.forms().isLoaded(4));
    }

    // The colour is the one under the press, where the click started.
    void paletteTakesThePressPoint()
    {
        ColourApp app;
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        QTest::mousePress(f4->windowHandle(), Qt::LeftButton, {}, app.paletteAt(f4, {5, 9}));
        QTest::mouseRelease(f4->windowHandle(), Qt::LeftButton, {},
                            app.paletteAt(f4, {11 * 29 + 5, 4 + 33 + 5}));
        QVERIFY2(near(app.f2->backgroundColor(), Qt::white, 8),
                 qPrintable(describe(app.f2->backgroundColor())));
    }

    // Below the picture the box shows its own colour, and that is what is picked; the strip is
    // inside the window as it opens.
    void paletteBelowThePicture()
    {
        ColourApp app;
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        const QPoint at = app.paletteAt(f4, {100, 69});
        QVERIFY(f4->rect().contains(at));
        QTest::mousePress(f4->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(f4->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(app.f2->backgroundColor(), buttonFace());
        QVERIFY(!app.ctx.forms().isLoaded(4));
    }

    // "背景色設定" then swatch 48: the caption template, every caption on the sheet and the
    // title turn blue, the sheet keeps its colour and the target goes back to the sheet.
    void swatchColoursCaptionsAndTitle()
    {
        ColourApp app;
        PictureFolder pics;
        addPictures(pics, 4);
        app.choose(app.f1->m11, 1);
        app.place(pics, {"p01.jpg"});
        app.choose(app.f1->m11, 0);
        app.place(pics, {"p02.jpg"});  // no caption for 2
        app.choose(app.f1->m11, 5);
        app.place(pics, {"p03.jpg", "p04.jpg"});
        const QList<QColor> sheet = app.sheetColours();

        Form4* f4 = app.openFromCaptionMenu();
        QVERIFY(f4);
        QCOMPARE(int(app.ctx.state.midasicol), 1);
        app.clickSwatch(f4, 48);
        const QColor blue(30, 30, 250);
        QCOMPARE(app.f2->Labelx.templateControl()->backgroundColor(), blue);
        for (int n : {1, 3, 4}) QCOMPARE(app.f2->Labelx(n)->backgroundColor(), blue);
        QCOMPARE(app.f2->Label1->backgroundColor(), blue);
        QCOMPARE(app.sheetColours(), sheet);
        QCOMPARE(int(app.ctx.state.midasicol), 0);
        QVERIFY(!app.ctx.forms().isLoaded(4));
        QVERIFY(app.ui.done());

        // The next caption is made from the template.
        app.place(pics, {"p01.jpg"});
        QCOMPARE(app.f2->Labelx(5)->backgroundColor(), blue);
    }

    // Closed with its close box after "背景色設定", the window leaves the target on the
    // captions: the next opening from "オプション " colours them, not the sheet.
    void closedWindowKeepsTheCaptionTarget()
    {
        ColourApp app;
        Form4* f4 = app.openFromCaptionMenu();
        QVERIFY(f4);
        f4->close();
        QVERIFY(!app.ctx.forms().isLoaded(4));
        QCOMPARE(int(app.ctx.state.midasicol), 1);
        const QList<QColor> sheet = app.sheetColours();

        f4 = app.openFromOptions();
        QVERIFY(f4);
        QCOMPARE(int(app.ctx.state.midasicol), 1);
        app.clickSwatch(f4, 12);
        QCOMPARE(app.f2->Label1->backgroundColor(), QColor(255, 0, 0));
        QCOMPARE(app.sheetColours(), sheet);
        QCOMPARE(int(app.ctx.state.midasicol), 0);
    }

    // Escape closes the window as its close box does: nothing is picked and the target stays.
    void escapeClosesWithoutAPick_data()
    {
        QTest::addColumn<bool>("captions");
        QTest::addRow("opened for the sheet") << false;
        QTest::addRow("opened for the captions") << true;
    }
    void escapeClosesWithoutAPick()
    {
        QFETCH(bool, captions);
        ColourApp app;
        const QList<QColor> sheet = app.sheetColours();
        const QColor title = app.f2->Label1->backgroundColor();
        Form4* f4 = captions ? app.openFromCaptionMenu() : app.openFromOptions();
        QVERIFY(f4);
        QPointer<Form4> window = f4;
        QTest::keyClick(f4, Qt::Key_Escape);
        QVERIFY(!app.ctx.forms().isLoaded(4));
        QTRY_VERIFY(!window);
        QCOMPARE(app.sheetColours(), sheet);
        QCOMPARE(app.f2->Label1->backgroundColor(), title);
        QCOMPARE(int(app.ctx.state.midasicol), captions ? 1 : 0);
    }

    // "背景色無し" takes the target back to the sheet.
    void noCaptionBackgroundResetsTheTarget()
    {
        ColourApp app;
        QVERIFY(app.openFromCaptionMenu());
        app.choose(app.f1->m121, 1);
        QCOMPARE(int(app.ctx.state.midasicol), 0);
        Form4* f4 = app.openFromOptions();
        QVERIFY(f4);
        app.clickSwatch(f4, 12);
        QCOMPARE(app.f2->backgroundColor(), QColor(255, 0, 0));
    }
};

QTEST_MAIN(TstColour)
#include "tst_colour.moc"
