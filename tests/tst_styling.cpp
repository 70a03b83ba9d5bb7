// The menus that set how the sheet looks: caption modes, showing and hiding every caption,
// caption background, frame and size, the cell size, the canvas width, the spacing and the
// picture frame. Every item is chosen as a person chooses it, from its menu.
#include "sheet/styling.h"
#include "tst_styling_common.h"
#include "viewer/form3.h"

using namespace kumi;
using namespace kumi::test;

namespace {

QList<Caption*> captionsOf(Form2* f2, int maxid)
{
    QList<Caption*> out;
    for (int n = 1; n <= maxid; ++n)
        if (Caption* c = f2->Labelx(n)) out << c;
    return out;
}

}  // namespace

class TstStyling : public QObject {
    Q_OBJECT
private slots:
    // Modes 0 to 5 only set the mode of pictures placed from now on; the check mark moves.
    void captionModeTakesEffectAtTheNextLayout_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("caption");  // of the second picture of the next layout
        QTest::addRow("見出しなし") << 0 << QString();
        QTest::addRow("ファイル名") << 1 << "p02.jpg";
        QTest::addRow("表示NO") << 5 << "  N0. 4";
        QTest::addRow("ファイルサイズ") << 4 << "Kb";
    }
    void captionModeTakesEffectAtTheNextLayout()
    {
        QFETCH(int, k);
        QFETCH(QString, caption);
        StylingApp app;
        PictureFolder pics;
        addPictures(pics, 2);
        app.place(pics);  // no captions yet
        app.choose(app.f1->m11, k);
        QCOMPARE(int(app.ctx.state.labelno), k);
        QCOMPARE(app.f1->m11->checkedIndex(), k);
        for (int i = 0; i < 7; ++i) QCOMPARE(app.f1->m11->isChecked(i), i == k);
        QVERIFY(captionsOf(app.f2, 2).isEmpty());  // nothing added to the sheet

        app.place(pics);
        Caption* fourth = app.f2->Labelx(4);
        if (caption.isEmpty()) {
            QVERIFY(!fourth);
        } else {
            QVERIFY(fourth);
            QVERIFY2(fourth->caption().contains(caption), qPrintable(fourth->caption()));
            QVERIFY(fourth->isVisible());
        }
        QVERIFY(app.ui.done());
    }

    // "全見出し非表示" hides captions and title and sets the title menu to "無し"; "全見出し呼出"
    // brings them back and moves the mark to "ファイル名".
    void hideAllThenShowAll()
    {
        StylingApp app;
        PictureFolder pics;
        addPictures(pics, 2);
        app.place(pics);  // pictures 1 and 2 without captions
        app.choose(app.f1->m11, 5);
        addPictures(pics, 1, 3);
        app.place(pics, {"p03.jpg"});  // picture 3 with a caption
        app.choose(app.f1->al11, 1);
        QVERIFY(app.f2->Label1->isVisible());
        QCOMPARE(app.f1->al11->checkedIndex(), 1);

        app.choose(app.f1->m11, 6);
        QCOMPARE(int(app.ctx.state.labelno), 0);
        QCOMPARE(app.f1->m11->checkedIndex(), 6);
        QVERIFY(!app.f2->Labelx(3)->isVisible());
        QVERIFY(!app.f2->Label1->isVisible());
        QCOMPARE(app.f1->al11->checkedIndex(), 0);

        app.f1->m11x->trigger();
        QVERIFY(app.f2->Labelx(3)->isVisible());
        QVERIFY(app.f2->Label1->isVisible());
        QCOMPARE(app.f1->m11->checkedIndex(), 1);
        QCOMPARE(int(app.ctx.state.labelno), 1);
        QCOMPARE(app.f1->al11->checkedIndex(), 0);  // the title menu is left alone
        QVERIFY(app.ui.done());
    }

    void showAllLeavesAnotherModeAlone()
    {
        StylingApp app;
        app.choose(app.f1->m11, 3);
        app.f1->m11x->trigger();
        QCOMPARE(app.f1->m11->checkedIndex(), 3);
        QCOMPARE(int(app.ctx.state.labelno), 3);
        QVERIFY(!app.f2->Label1->isHidden());
    }

    void hideAllOnAnEmptySheet()
    {
        StylingApp app;
        app.choose(app.f1->al11, 1);
        app.choose(app.f1->m11, 2);
        app.choose(app.f1->m11, 6);
        QCOMPARE(int(app.ctx.state.labelno), 0);
        QVERIFY(app.f2->Label1->isHidden());
        QCOMPARE(app.f1->al11->checkedIndex(), 0);
        QVERIFY(app.ui.done());
    }

    // Background, frame and size reach the template and every caption left on the sheet,
    // passing over pictures placed without one.
    void captionLookReachesTemplateAndCaptions()
    {
        StylingApp app;
        PictureFolder pics;
        addPictures(pics, 4);
        app.choose(app.f1->m11, 1);
        app.place(pics, {"p01.jpg"});
        app.choose(app.f1->m11, 0);
        app.place(pics, {"p02.jpg", "p03.jpg"});  // 2 and 3 have no caption
        app.choose(app.f1->m11, 5);
        app.place(pics, {"p04.jpg"});
        const QList<Caption*> targets{app.f2->Labelx.templateControl(), app.f2->Labelx(1),
                                      app.f2->Labelx(4)};
        QVERIFY(!app.f2->Labelx(2) && !app.f2->Labelx(3));

        app.choose(app.f1->m141, 2);
        for (Caption* c : targets) QCOMPARE(c->font().pointSizeF(), 14.0);
        const int before = app.f2->Labelx(4)->width();
        app.choose(app.f1->m141, 0);
        for (Caption* c : targets) QCOMPARE(c->font().pointSizeF(), 10.0);
        QVERIFY(app.f2->Labelx(4)->width() < before);  // sized to its text again
        app.choose(app.f1->m141, 1);
        for (Caption* c : targets) QCOMPARE(c->font().pointSizeF(), 12.0);
        QCOMPARE(app.f1->m141->checkedIndex(), 1);

        app.choose(app.f1->m131, 1);
        for (Caption* c : targets) QCOMPARE(c->borderStyle(), 0);
        app.choose(app.f1->m131, 0);
        for (Caption* c : targets) QCOMPARE(c->borderStyle(), 1);

        app.choose(app.f1->m121, 1);
        for (Caption* c : targets) QVERIFY(!c->isOpaque());
        QCOMPARE(int(app.ctx.state.midasicol), 0);
        QCOMPARE(app.f1->m121->checkedIndex(), 1);

        app.choose(app.f1->m121, 0);
        for (Caption* c : targets) QVERIFY(c->isOpaque());
        QCOMPARE(int(app.ctx.state.midasicol), 1);
        QVERIFY(app.ctx.forms().isLoaded(4));
        QVERIFY(app.ctx.forms().loaded(4)->isVisible());
        QVERIFY(app.ui.done());  // no message for the missing captions
    }

    // A caption made after a style was chosen takes it from the template.
    void newCaptionsCopyTheTemplate()
    {
        StylingApp app;
        PictureFolder pics;
        addPictures(pics, 1);
        app.choose(app.f1->m141, 2);
        app.choose(app.f1->m131, 1);
        app.choose(app.f1->m121, 1);
        app.choose(app.f1->m11, 1);
        app.place(pics);
        Caption* c = app.f2->Labelx(1);
        QVERIFY(c);
        QCOMPARE(c->font().pointSizeF(), 14.0);
        QCOMPARE(c->borderStyle(), 0);
        QVERIFY(!c->isOpaque());
    }

    void cellSizeFillsTheBoxes_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        const char* rows[][3] = {{"2000", "1500"},  {"2800", "2100"}, {"3600", "2700"},
                                 {"4800", "3600"},  {"7200", "5400"}, {"9600", "7200"},
                                 {"10800", "8100"}, {"12000", "9000"}};
        for (int k = 0; k < 8; ++k)
            QTest::addRow("%sx%s", rows[k][0], rows[k][1]) << k << rows[k][0] << rows[k][1];
    }
    void cellSizeFillsTheBoxes()
    {
        QFETCH(int, k);
        QFETCH(QString, width);
        QFETCH(QString, height);
        StylingApp app;
        typeInto(app.f1->Text1, "123");  // typed values are replaced
        typeInto(app.f1->Text2, "４５６");
        QCOMPARE(app.f1->Text2->text(), QStringLiteral("４５６"));
        app.choose(app.f1->m21, k);
        QCOMPARE(app.f1->Text1->text(), width);
        QCOMPARE(app.f1->Text2->text(), height);
        for (int i = 0; i < 8; ++i) QCOMPARE(app.f1->m21->isChecked(i), i == k);
    }

    // The next layout takes the chosen size; the cells already placed keep theirs.
    void cellSizeReachesTheNextLayout()
    {
        StylingApp app;
        PictureFolder pics;
        addPictures(pics, 2);
        app.choose(app.f1->m221, 1);
        app.place(pics, {"p01.jpg"});
        app.choose(app.f1->m21, 0);
        app.place(pics, {"p02.jpg"});
        QCOMPARE(app.ctx.display.width(app.f2->Imagex(1)), 4800.0);
        QCOMPARE(app.ctx.display.width(app.f2->Imagex(2)), 2000.0);
        QCOMPARE(app.ctx.display.height(app.f2->Imagex(2)), 1500.0);
    }

    void canvasWidth_data()
    {
        QTest::addColumn<int>("screenPixels");
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("width");
        QTest::addRow("1024 px, 画面幅と同一") << 1024 << 0 << 15360.0;
        QTest::addRow("1024 px, １．２倍") << 1024 << 1 << 18432.0;
        QTest::addRow("1024 px, １．５倍") << 1024 << 2 << 23040.0;
        QTest::addRow("1024 px, ２倍") << 1024 << 3 << 30720.0;
        QTest::addRow("1024 px, ３倍") << 1024 << 4 << 46080.0;
        // Past 16 bits: the products stay whole, nothing wraps.
        QTest::addRow("1820 px, １．２倍") << 1820 << 1 << 32760.0;
        QTest::addRow("1821 px, １．２倍") << 1821 << 1 << 32778.0;
        QTest::addRow("2560 px, １．５倍") << 2560 << 2 << 57600.0;
        QTest::addRow("2560 px, ３倍") << 2560 << 4 << 115200.0;
        // Wider than an X window may be: the canvas is a child drawn inside the sheet window.
        QTest::addRow("16384 px, ３倍") << 16384 << 4 << 737280.0;
    }
    void canvasWidth()
    {
        QFETCH(int, screenPixels);
        QFETCH(int, k);
        QFETCH(double, width);
        StylingApp app;
        app.ctx.display.widthPx = screenPixels;
        app.choose(app.f1->scwid11, k);
        QCOMPARE(app.ctx.display.width(app.f2->Picture1), width);
        QCOMPARE(app.f2->Picture1->width(), int(roundHalfEven(width / 15)));
        QCOMPARE(app.ctx.state.sw, width);
        for (int i = 0; i < 5; ++i) QCOMPARE(app.f1->scwid11->isChecked(i), i == k);
    }

    void canvasWidthRoundsHalvesToEven_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("width");
        QTest::addRow("1.2 x 12.5 = 15 exactly") << 1 << 12.5 << 15.0;
        QTest::addRow("1.5 x 5 = 7.5 -> 8") << 2 << 5.0 << 8.0;
        QTest::addRow("1.5 x 3 = 4.5 -> 4") << 2 << 3.0 << 4.0;
        QTest::addRow("2 x 7.25 not rounded") << 3 << 7.25 << 14.5;
    }
    void canvasWidthRoundsHalvesToEven()
    {
        QFETCH(int, k);
        QFETCH(double, screen);
        QFETCH(double, width);
        QCOMPARE(canvasWidthFor(k, screen), width);
    }

    // Rows wrap at the new width at the next layout.
    void twiceTheScreenWidthHoldsMoreCellsPerRow()
    {
        StylingApp app;
        PictureFolder pics;
        addPictures(pics, 7);
        app.choose(app.f1->m221, 1);
        app.choose(app.f1->scwid11, 3);
        app.place(pics);
        // 4800 wide cells 120 apart from 210: six fit in 30720 (the sixth ends at 29610), the
        // seventh wraps.
        QCOMPARE(app.ctx.display.top(app.f2->Imagex(6)), 720.0);
        QCOMPARE(app.ctx.display.left(app.f2->Imagex(7)), 210.0);
        QVERIFY(app.ctx.display.top(app.f2->Imagex(7)) > 720.0);
    }

    void spacing()
    {
        StylingApp app;
        app.choose(app.f1->m221, 1);
        QCOMPARE(int(app.ctx.state.kankaku), 1);
        QCOMPARE(app.f1->m221->checkedIndex(), 1);
        app.choose(app.f1->m221, 0);
        QCOMPARE(int(app.ctx.state.kankaku), 0);
    }

    // "縁無" takes the frame off the preview, the templates and the viewer's picture; cells
    // already on the sheet keep theirs.
    void pictureFrame()
    {
        StylingApp app;
        PictureFolder pics;
        addPictures(pics, 2);
        app.choose(app.f1->m11, 1);
        app.place(pics, {"p01.jpg"});
        Form3* f3 = app.ctx.forms().form3();
        app.choose(app.f1->m711, 0);
        QCOMPARE(app.f1->m711->checkedIndex(), 0);
        QCOMPARE(app.f1->Imagex0->borderStyle(), 0);
        QCOMPARE(app.f2->Imagex.templateControl()->borderStyle(), 0);
        QCOMPARE(app.f2->Labelx.templateControl()->borderStyle(), 0);
        QCOMPARE(f3->Image1->borderStyle(), 0);
        QCOMPARE(app.f2->Imagex(1)->borderStyle(), 1);
        QCOMPARE(app.f2->Labelx(1)->borderStyle(), 1);
        app.place(pics, {"p02.jpg"});
        QCOMPARE(app.f2->Imagex(2)->borderStyle(), 0);
        QCOMPARE(app.f2->Labelx(2)->borderStyle(), 0);

        app.choose(app.f1->m711, 1);
        QCOMPARE(app.f1->Imagex0->borderStyle(), 1);
        QCOMPARE(f3->Image1->borderStyle(), 1);
        QCOMPARE(app.f2->Labelx.templateControl()->borderStyle(), 1);
    }
};

QTEST_MAIN(TstStyling)
#include "tst_styling.moc"
