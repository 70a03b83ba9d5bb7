#include "platform/files.h"
#include "sheet/captions.h"
#include "sheet/form2.h"
#include "sheet/form9.h"
#include "sheet/layout.h"
#include "sheet/patterns.h"
#include "support/sheetfixture.h"

#include <QFile>
#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {

Form2* sheet(Context& ctx)
{
    return ctx.forms().form2();
}

QPointF cellAt(Context& ctx, int n)
{
    ImageBox* cell = sheet(ctx)->Imagex(n);
    return cell ? QPointF(ctx.display.left(cell), ctx.display.top(cell)) : QPointF(-1, -1);
}

void place(Context& ctx)
{
    QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
}

}  // namespace

class TstSheet : public QObject {
    Q_OBJECT
private slots:
    // Four 4800 x 3600 cells on a sheet one 1024-pixel screen wide: three in the first row, the
    // fourth on the next, the canvas following the lowest cell.
    void workedExample()
    {
        AppFixture app(true);
        Context& ctx = app.start();
        ctx.state.kankaku = 1;
        PictureFolder pics;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            pics.add(QLatin1String(name), {64, 40});
        selectFiles(ctx, pics.path(), {"a.jpg", "b.jpg", "c.jpg"});
        place(ctx);
        QCOMPARE(int(ctx.state.maxid), 3);
        QCOMPARE(cellAt(ctx, 1), QPointF(210, 720));
        QCOMPARE(cellAt(ctx, 2), QPointF(5130, 720));
        QCOMPARE(cellAt(ctx, 3), QPointF(10050, 720));
        QCOMPARE(ctx.state.maxtop, 4320.0);
        QCOMPARE(ctx.display.height(sheet(ctx)->Picture1), 10520.0);
        QCOMPARE(ctx.state.imagePaths[2], pics.dir.filePath(QStringLiteral("b.jpg")));

        selectFiles(ctx, pics.path(), {"d.jpg"});
        place(ctx);
        QCOMPARE(int(ctx.state.maxid), 4);
        QCOMPARE(cellAt(ctx, 4), QPointF(210, 4670));
        QCOMPARE(ctx.display.height(sheet(ctx)->Picture1), 9270.0);
        QCOMPARE(ctx.display.width(sheet(ctx)->Imagex(4)), 4800.0);
        QCOMPARE(ctx.display.height(sheet(ctx)->Imagex(4)), 3600.0);
        // The cell keeps only a bitmap of its own size.
        QCOMPARE(sheet(ctx)->Imagex(4)->picture().size(), QSize(320, 240));
        QVERIFY(sheet(ctx)->isVisible());
        QCOMPARE(ctx.display.windowWidth(sheet(ctx)), 10020.0);
        QCOMPARE(ctx.display.windowHeight(sheet(ctx)), 8415.0);
        QCOMPARE(ctx.forms().form1()->Label5->caption(), QStringLiteral("/d.jpg"));
        QVERIFY(app.ui.done());
    }

    void rowBreakAtTheCanvasWidth_data()
    {
        QTest::addColumn<double>("sw");
        QTest::addColumn<QPointF>("third");
        QTest::addRow("right edge exactly at sw") << 14850.0 << QPointF(10050, 720);
        QTest::addRow("one twip more") << 14849.0 << QPointF(210, 4670);
    }
    void rowBreakAtTheCanvasWidth()
    {
        QFETCH(double, sw);
        QFETCH(QPointF, third);
        AppFixture app;
        Context& ctx = app.start();
        ctx.state.kankaku = 1;
        ctx.state.sw = sw;
        PictureFolder pics;
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) pics.add(QLatin1String(name), {8, 6});
        selectFiles(ctx, pics.path());
        place(ctx);
        QCOMPARE(cellAt(ctx, 3), third);
    }

    // Wider than the sheet: a row break every time, the first below the template.
    void cellWiderThanTheSheet()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.state.kankaku = 1;
        ctx.forms().form1()->Text1->setText(QStringLiteral("20000"));
        PictureFolder pics;
        pics.add(QStringLiteral("a.bmp"), {8, 6});
        pics.add(QStringLiteral("b.bmp"), {8, 6});
        selectFiles(ctx, pics.path());
        place(ctx);
        QCOMPARE(cellAt(ctx, 1), QPointF(210, 720 + 1095 + 350));
        QCOMPARE(cellAt(ctx, 2), QPointF(210, 2165 + 3600 + 350));
    }

    // With the width rule by ratio the cell keeps the picture's proportions at the set height.
    void widthFollowsTheRatio_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("width");
        QTest::addRow("4000 x 3000") << QSize(4000, 3000) << 4800.0;
        QTest::addRow("3000 x 4000") << QSize(3000, 4000) << 2700.0;
    }
    void widthFollowsTheRatio()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, width);
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        pics.add(QStringLiteral("p.jpg"), pixels);
        selectFiles(ctx, pics.path());
        place(ctx);
        QCOMPARE(ctx.display.width(sheet(ctx)->Imagex(1)), width);
        QCOMPARE(ctx.display.height(sheet(ctx)->Imagex(1)), 3600.0);
    }

    void patternChoice_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<bool>("withPatterns");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("tiled");
        QTest::addRow("模様1 with its space") << "模様1 " << true << "m1.jpg" << true;
        QTest::addRow("模様5") << "模様5" << true << "m5.jpg" << true;
        QTest::addRow("typed 模様22") << "模様22" << true << "m1.jpg" << true;
        QTest::addRow("模様無") << "模様無" << true << "m1.jpg" << false;
        QTest::addRow("missing 模様7") << "模様7" << true << "m1.jpg" << true;
        QTest::addRow("m1.jpg missing too") << "模様3" << false << "m1.jpg" << false;
    }
    void patternChoice()
    {
        QFETCH(QString, combo);
        QFETCH(bool, withPatterns);
        QFETCH(QString, file);
        QFETCH(bool, tiled);
        AppFixture app(withPatterns);
        if (withPatterns) QFile::remove(app.folder.file(QStringLiteral("m7.jpg")));
        Context& ctx = app.start();
        ctx.forms().form1()->Combo2->setEditText(combo);
        PictureFolder pics;
        pics.add(QStringLiteral("a.jpg"), {40, 30});
        selectFiles(ctx, pics.path());
        place(ctx);
        QCOMPARE(ctx.state.patternFile, file);
        QCOMPARE(int(ctx.state.maxid), 1);
        QCOMPARE(!sheet(ctx)->Picture1->drawing().isEmpty(), tiled);
        QCOMPARE(!sheet(ctx)->drawing().isEmpty(), tiled);
        QCOMPARE(ctx.forms().form9()->picture.image.isNull(), !withPatterns);
        if (tiled) {
            // The canvas shows the pattern where no cell stands.
            const QImage shown = sheet(ctx)->Picture1->snapshot();
            const QImage tile = ctx.forms().form9()->picture.image;
            QCOMPARE(shown.pixelColor(600, 600).rgb() & 0xffffff,
                     tile.pixelColor(600 % 112, 600 % 106).rgb() & 0xffffff);
        }
        QVERIFY(app.ui.done());
    }

    void captions_data()
    {
        QTest::addColumn<int>("labelno");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addRow("file name") << 1 << qint64(10) << "f.jpg";
        QTest::addRow("size 123456") << 4 << qint64(123456) << "  123.456Kb";
        QTest::addRow("size 5000") << 4 << qint64(5000) << "  5Kb";
        QTest::addRow("size 999") << 4 << qint64(999) << "  0.999Kb";
        QTest::addRow("number") << 5 << qint64(10) << "  N0. 7";
    }
    void captions()
    {
        QFETCH(int, labelno);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        f.close();
        QCOMPARE(captionText(labelno, QStringLiteral("f.jpg"), path, 7), expected);
    }

    // Captions made by the layout: the mode's text, placed at the settings' offset from the
    // cell, in front; with the title menu on "無し" the title shows.
    void captionsOnTheSheet()
    {
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        const QString path = pics.add(QStringLiteral("a.jpg"), {40, 30});
        pics.add(QStringLiteral("b.jpg"), {40, 30});
        for (int mode = 0; mode <= 5; ++mode) {
            ctx.state.labelno = mode;
            selectFiles(ctx, pics.path(), {"a.jpg"});
            place(ctx);
            const int n = ctx.state.maxid;
            Caption* caption = sheet(ctx)->Labelx(n);
            QCOMPARE(caption != nullptr, mode != 0);
            if (!caption) {
                QVERIFY(sheet(ctx)->Label1->isHidden());  // untouched without a caption
                continue;
            }
            const QString expected[] = {QString(),
                                        QStringLiteral("a.jpg"),
                                        path,
                                        modificationText(path),
                                        sizeCaption(fileLength(path)),
                                        QStringLiteral("  N0. %1").arg(n)};
            QCOMPARE(caption->caption(), expected[mode]);
            QCOMPARE(ctx.display.left(caption), ctx.display.left(sheet(ctx)->Imagex(n)));
            QCOMPARE(ctx.display.top(caption), ctx.display.top(sheet(ctx)->Imagex(n)) - 280);
            QVERIFY(caption->isVisible());
            QVERIFY(!sheet(ctx)->Label1->isHidden());
        }
        QVERIFY(modificationText(path).contains(QLatin1Char('/')));
    }

    void previewQuestion_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QSizeF>("preview");
        // 480 x 360 pixels are 12700 x 9525 HIMETRIC: a ratio of exactly 0.75.
        QTest::addRow("ratio 0.75, OK")
            << QSize(480, 360) << Answer::Ok << QSizeF(1993 / 0.75, 1993);
        QTest::addRow("just below 0.75, OK")
            << QSize(480, 359) << Answer::Ok << QSizeF(2664, 2664 * 359.0 / 480);
        QTest::addRow("cancel") << QSize(480, 360) << Answer::Cancel << QSizeF(1993 / 0.75, 1993);
    }
    void previewQuestion()
    {
        QFETCH(QSize, pixels);
        QFETCH(Answer, answer);
        QFETCH(QSizeF, preview);
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->Check2->setChecked(true);
        PictureFolder pics;
        const QString path = pics.add(QStringLiteral("p.bmp"), pixels);
        selectFiles(ctx, pics.path());
        app.ui.expectMessage(QStringLiteral("この画像を一覧表示しますか。"),
                             QStringLiteral("PREVIEW"), answer);
        place(ctx);
        QVERIFY(app.ui.done());
        QCOMPARE(app.ui.messages.first().buttons, Buttons::OkCancel);
        ImageBox* shown = ctx.forms().form1()->Imagex0;
        QCOMPARE(QSizeF(ctx.display.width(shown), ctx.display.height(shown)), preview);
        QVERIFY(ctx.forms().form1()->isVisible());
        QCOMPARE(int(ctx.state.maxid), answer == Answer::Ok ? 1 : 0);
        if (answer == Answer::Ok) QCOMPARE(ctx.state.imagePaths[1], path);
    }

    // Nothing selected: no cell, but the pattern and the window size still happen.
    void noSelection()
    {
        AppFixture app(true);
        Context& ctx = app.start();
        ctx.forms().form1()->Combo2->setEditText(QStringLiteral("模様2"));
        ctx.forms().form1()->Text2->setText(QStringLiteral("abc"));  // not read without cells
        PictureFolder pics;
        pics.add(QStringLiteral("a.jpg"), {40, 30});
        selectFiles(ctx, pics.path(), {QStringLiteral("none")});
        place(ctx);
        QCOMPARE(int(ctx.state.maxid), 0);
        QCOMPARE(ctx.state.patternFile, QStringLiteral("m2.jpg"));
        QCOMPARE(ctx.display.windowWidth(sheet(ctx)), 10020.0);
        QCOMPARE(ctx.display.windowHeight(sheet(ctx)), 8415.0);
        QVERIFY(!sheet(ctx)->Picture1->drawing().isEmpty());
        QVERIFY(app.ui.done());
    }

    void badCellSizeIsRefused_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("box");
        QTest::addRow("letters in 横") << "abc"
                                       << "3600"
                                       << "横";
        QTest::addRow("zero 縦") << "4800"
                                 << "0"
                                 << "縦";
        QTest::addRow("negative 縦") << "4800"
                                     << "-5"
                                     << "縦";
        QTest::addRow("empty 横") << ""
                                  << "3600"
                                  << "横";
        QTest::addRow("absurd 横") << "9e9"
                                   << "3600"
                                   << "横";
    }
    void badCellSizeIsRefused()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, box);
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->Text1->setText(width);
        ctx.forms().form1()->Text2->setText(height);
        PictureFolder pics;
        pics.add(QStringLiteral("a.jpg"), {40, 30});
        selectFiles(ctx, pics.path());
        app.ui.expectMessageContaining(QStringLiteral("「%1」").arg(box),
                                       QStringLiteral("メッセージ"));
        place(ctx);
        QVERIFY(app.ui.done());
        QCOMPARE(int(ctx.state.maxid), 0);
        QVERIFY(!sheet(ctx)->isVisible());
    }

    // Files that cannot be loaded are skipped without using a number and named once at the end,
    // each with why.
    void unloadableFilesAreSkipped()
    {
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        pics.add(QStringLiteral("a.jpg"), {40, 30});
        const QString good = pics.add(QStringLiteral("c.jpg"), {40, 30});
        QFile truncated(pics.dir.filePath(QStringLiteral("b.jpg")));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        QFile source(good);
        QVERIFY(source.open(QIODevice::ReadOnly));
        truncated.write(source.read(source.size() / 2));
        truncated.close();
        QFile empty(pics.dir.filePath(QStringLiteral("d.gif")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QFile text(pics.dir.filePath(QStringLiteral("e.bmp")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture at all");
        text.close();
        pics.add(QStringLiteral("f.jpg"), {40, 30});
        selectFiles(ctx, pics.path());
        QFile::remove(pics.dir.filePath(QStringLiteral("f.jpg")));  // vanished after selecting
        app.ui.expectMessage(
            QStringLiteral("次の画像ファイルは読み込めなかったため、並べませんでした。\n"
                           "b.jpg（途中で切れている）\nd.gif（壊れている）\n"
                           "e.bmp（壊れている）\nf.jpg（見つからない）"),
            QStringLiteral("メッセージ"));
        place(ctx);
        QVERIFY(app.ui.done());
        QCOMPARE(int(ctx.state.maxid), 2);
        QCOMPARE(ctx.state.imagePaths[2], good);
        QCOMPARE(cellAt(ctx, 2),
                 QPointF(ctx.display.left(sheet(ctx)->Imagex(1)) + 4800 + 120, 720));
    }

    void atMostAHundredCells()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->Text1->setText(QStringLiteral("300"));
        ctx.forms().form1()->Text2->setText(QStringLiteral("300"));
        PictureFolder pics;
        for (int i = 0; i < 101; ++i)
            pics.add(QStringLiteral("p%1.bmp").arg(i, 3, 10, QLatin1Char('0')), {4, 4});
        selectFiles(ctx, pics.path());
        app.ui.expectMessageContaining(QStringLiteral("100枚まで"), QStringLiteral("メッセージ"));
        place(ctx);
        QVERIFY(app.ui.done());
        QCOMPARE(int(ctx.state.maxid), 100);
        QVERIFY(sheet(ctx)->Imagex.exists(100));
        QCOMPARE(ctx.state.imagePaths[100], pics.dir.filePath(QStringLiteral("p099.bmp")));

        // Full: a further run places nothing and says so again.
        selectFiles(ctx, pics.path(), {"p100.bmp"});
        app.ui.expectMessageContaining(QStringLiteral("「全消去」"), QStringLiteral("メッセージ"));
        place(ctx);
        QVERIFY(app.ui.done());
        QCOMPARE(int(ctx.state.maxid), 100);
    }

    // The layout continues from cell maxid wherever it stands, even with smaller numbers gone.
    void continuesFromTheLastCell()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.state.kankaku = 1;
        PictureFolder pics;
        pics.add(QStringLiteral("a.bmp"), {8, 6});
        pics.add(QStringLiteral("b.bmp"), {8, 6});
        selectFiles(ctx, pics.path());
        place(ctx);
        sheet(ctx)->Imagex.destroy(1);
        ctx.display.move(sheet(ctx)->Imagex(2), 600, 3000);
        selectFiles(ctx, pics.path(), {"a.bmp"});
        place(ctx);
        QCOMPARE(cellAt(ctx, 3), QPointF(600 + 4800 + 120, 3000));
    }
};

QTEST_MAIN(TstSheet)
#include "tst_sheet.moc"
