#include "platform/files.h"
#include "sheet/captions.h"
#include "sheet/engine.h"
#include "sheet/form2.h"
#include "sheet/form6.h"
#include "sheet/form9.h"
#include "sheet/layout.h"
#include "sheet/patterns.h"
#include "sheet/snapshot.h"
#include "support/menus.h"
#include "support/sheetcompare.h"
#include "support/sheetfixture.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QPainter>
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

// Text as the Japanese input method hands it to a box: one committed string.
void commitText(QLineEdit* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

// Pixels of `image` that are exactly `color`.
int pixelsOf(const QImage& image, QColor color)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xffffff) == (color.rgb() & 0xffffff)) ++count;
    }
    return count;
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
        // The cell keeps only a bitmap of its own size, or its picture's own where that is
        // smaller: the 64 x 40 photo is stretched over the 320 x 240 cell when painted.
        QCOMPARE(sheet(ctx)->Imagex(4)->picture().size(), QSize(64, 40));
        QVERIFY(sheet(ctx)->isVisible());
        QCOMPARE(ctx.display.windowWidth(sheet(ctx)), 10020.0);
        QCOMPARE(ctx.display.windowHeight(sheet(ctx)), 8415.0);
        QCOMPARE(ctx.forms().form1()->Label5->caption(), QStringLiteral("/d.jpg"));
        QVERIFY(app.ui.done());
    }

    // The engine lays a sheet out as the window does: after "一覧表示決定" the window's sheet is
    // the engine's layout of the same pictures with the same options over the sheet before it,
    // also for a second run after the last cell was moved.
    void engineLaysOutAsTheWindow_data()
    {
        QTest::addColumn<int>("spacing");      // 横幅間隔
        QTest::addColumn<int>("captionMode");  // 見出し
        QTest::addColumn<int>("canvasWidth");  // 組み写真一覧台紙幅
        QTest::addColumn<int>("cellSize");     // サイズ, -1: the boxes as they start
        QTest::addColumn<int>("fontSize");     // フォント(文字）サイズ
        QTest::addColumn<int>("frame");        // 見出し枠
        QTest::addColumn<int>("titleMenu");    // アルバム見出: 0 無し, 1 有り
        QTest::addRow("equal widths, no captions") << 1 << 0 << 0 << -1 << 0 << 0 << 0;
        QTest::addRow("widths by ratio, file names, title shown by captions")
            << 0 << 1 << 0 << -1 << 0 << 0 << 0;
        QTest::addRow("paths in 14 points unframed, 1.5 screens wide")
            << 0 << 2 << 2 << 2 << 2 << 1 << 1;
        QTest::addRow("dates, 2 screens, small cells") << 1 << 3 << 3 << 0 << 1 << 0 << 1;
        QTest::addRow("sizes, 1.2 screens, large cells") << 0 << 4 << 1 << 5 << 0 << 0 << 0;
        QTest::addRow("numbers, 3 screens") << 1 << 5 << 4 << 3 << 2 << 1 << 0;
    }
    void engineLaysOutAsTheWindow()
    {
        QFETCH(int, spacing);
        QFETCH(int, captionMode);
        QFETCH(int, canvasWidth);
        QFETCH(int, cellSize);
        QFETCH(int, fontSize);
        QFETCH(int, frame);
        QFETCH(int, titleMenu);
        PictureFolder pics;
        const QList<QSize> sizes{{64, 48}, {30, 40}, {50, 50}, {90, 30}, {40, 30},
                                 {48, 64}, {64, 48}, {33, 61}, {70, 20}};
        QStringList names;
        for (int i = 0; i < int(sizes.size()); ++i) {
            names << QStringLiteral("p%1.%2").arg(i).arg(i % 3 ? "jpg" : "bmp");
            pics.add(names.last(), sizes[i]);
        }
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        chooseMenuItem(f1->m221->item(spacing));
        chooseMenuItem(f1->m11->item(captionMode));
        chooseMenuItem(f1->scwid11->item(canvasWidth));
        if (cellSize >= 0) chooseMenuItem(f1->m21->item(cellSize));
        chooseMenuItem(f1->m141->item(fontSize));
        chooseMenuItem(f1->m131->item(frame));
        chooseMenuItem(f1->al11->item(titleMenu));

        LayoutOptions o;
        o.rule = {f1->Text1->text().toDouble(), f1->Text2->text().toDouble(), spacing};
        o.labelno = captionMode;
        o.sw = ctx.state.sw;
        o.screenHeight = 11520;
        o.topMargin = 720;
        o.columnGap = 120;
        o.rowGap = 350;
        o.captionOffsetY = -280;
        o.captionShowsTitle = titleMenu == 0;
        // Lays `batch` out in the window and the engine from the same sheet, and compares.
        auto run = [&](const QStringList& batch) {
            SheetSnapshot expected = takeSnapshot(ctx);
            selectFiles(ctx, pics.path(), batch);
            place(ctx);
            const SheetSnapshot shown = takeSnapshot(ctx);
            for (const QString& name : batch)
                placePicture(expected, o, sheetPictureOf(pics.dir.filePath(name), name));
            compareSheets(shown, expected);
        };
        run(names.mid(0, 6));
        if (QTest::currentTestFailed()) return;
        // The last cell moved 1000 right and 300 down with the direction buttons.
        QTest::mouseDClick(sheet(ctx)->Imagex(6), Qt::LeftButton);
        f1->Check1->setChecked(true);
        for (QPushButton* b : {f1->Command1, f1->Command1, f1->Command4})
            QTest::mouseClick(b, Qt::LeftButton);
        run(names.mid(6));
        QVERIFY(app.ui.done());
    }

    // The sheet window as it starts shows the engine's blank sheet; a title given another text,
    // size and face in its dialog takes the size the engine gives it, where it stood.
    void titleAsTheEngineSizesIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("face");
        QTest::addRow("as it starts") << QString() << QString() << QString();
        QTest::addRow("運動会 in 24-point mincho") << "運動会"
                                                   << "24"
                                                   << "ＭＳ 明朝";
        QTest::addRow("empty, 16 points") << ""
                                          << "16"
                                          << "標準ゴシック";
        QTest::addRow("latin letters, 50 points") << "Sports Day 2024"
                                                  << "50"
                                                  << "HGP創英角ｺﾞｼｯｸUB";
    }
    void titleAsTheEngineSizesIt()
    {
        QFETCH(QString, text);
        QFETCH(QString, size);
        QFETCH(QString, face);
        AppFixture app;
        Context& ctx = app.start();
        SheetSnapshot expected = blankSheet(15360, 11520);
        if (!size.isEmpty()) {
            Form1* f1 = ctx.forms().form1();
            f1->show();
            app.ui.expectModal([&](QWidget* w) {
                auto* dialog = qobject_cast<Form6*>(w);
                QVERIFY(dialog);
                commitText(dialog->Text1, text);
                if (text.isEmpty()) QTest::keyClick(dialog->Text1, Qt::Key_Delete);
                commitText(dialog->Combo1->lineEdit(), size);
                commitText(dialog->Combo2->lineEdit(), face);
                QTest::mouseClick(dialog->Command1, Qt::LeftButton);
            });
            chooseMenuItem(f1->al11->item(2));  // 表示内容設定
            QVERIFY(app.ui.done());
            expected.title.text = text;
            expected.title.pointSize = size.toDouble();
            expected.title.face = face;
            fitLabel(expected.title, true);
        }
        const SheetSnapshot shown = takeSnapshot(ctx);
        QCOMPARE(shown.title.text, text.isNull() ? QStringLiteral("アルバム一覧表示") : text);
        compareSheets(shown, expected);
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
        QTest::addRow("size 100000000") << 4 << qint64(100000000) << "  100000Kb";
        QTest::addRow("size 123456789012") << 4 << qint64(123456789012) << "  123456789.012Kb";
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
        QVERIFY(f.resize(bytes));  // sparse: no disk is filled for the large sizes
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
        QTest::addRow("縦 under one pixel") << "4800"
                                            << "5"
                                            << "縦";
        QTest::addRow("横 half a pixel") << "7.5"
                                         << "3600"
                                         << "横";
        QTest::addRow("縦 over 30000 pixels") << "4800"
                                              << "450008"
                                              << "縦";
        QTest::addRow("横 over 30000 pixels") << "４６００００"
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
                           "e.bmp（対応していない形式）\nf.jpg（見つからない）"),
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

    // Full-width digits, as the Japanese input method gives them, are numbers like any other.
    void fullWidthCellSize()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.state.kankaku = 1;
        Form1* f1 = ctx.forms().form1();
        f1->show();
        commitText(f1->Text1, QStringLiteral("４８００"));
        commitText(f1->Text2, QStringLiteral("３６００"));
        QCOMPARE(f1->Text2->text(), QStringLiteral("３６００"));
        PictureFolder pics;
        pics.add(QStringLiteral("a.jpg"), {40, 30});
        selectFiles(ctx, pics.path());
        place(ctx);
        QVERIFY(app.ui.done());
        QCOMPARE(int(ctx.state.maxid), 1);
        QCOMPARE(ctx.display.width(sheet(ctx)->Imagex(1)), 4800.0);
        QCOMPARE(ctx.display.height(sheet(ctx)->Imagex(1)), 3600.0);
    }

    // The hundred are counted in cells placed: a file skipped or declined leaves its room to the
    // next one, and the limit is told only when a file is left over.
    void limitCountsCellsPlaced_data()
    {
        QTest::addColumn<int>("already");
        QTest::addColumn<QStringList>("files");  // "bad" cannot be read
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("placed");
        QTest::addColumn<bool>("limitTold");
        QTest::addRow("98: one unreadable, two good")
            << 98 << QStringList{"bad", "good", "good"} << false << QList<Answer>{} << 100 << false;
        QTest::addRow("98: one unreadable, three good")
            << 98 << QStringList{"bad", "good", "good", "good"} << false << QList<Answer>{} << 100
            << true;
        QTest::addRow("99 with 表示確認: Cancel, then OK")
            << 99 << QStringList{"good", "good"} << true
            << QList<Answer>{Answer::Cancel, Answer::Ok} << 100 << false;
        QTest::addRow("99 with 表示確認: OK, one left over")
            << 99 << QStringList{"good", "good"} << true << QList<Answer>{Answer::Ok} << 100
            << true;
    }
    void limitCountsCellsPlaced()
    {
        QFETCH(int, already);
        QFETCH(QStringList, files);
        QFETCH(bool, preview);
        QFETCH(QList<Answer>, answers);
        QFETCH(int, placed);
        QFETCH(bool, limitTold);
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->Text1->setText(QStringLiteral("300"));
        f1->Text2->setText(QStringLiteral("300"));
        PictureFolder first;
        for (int i = 0; i < already; ++i)
            first.add(QStringLiteral("p%1.bmp").arg(i, 3, 10, QLatin1Char('0')), {4, 4});
        selectFiles(ctx, first.path());
        place(ctx);
        QCOMPARE(int(ctx.state.maxid), already);

        PictureFolder second;
        for (int i = 0; i < files.size(); ++i) {
            const QString name = QStringLiteral("q%1.bmp").arg(i);
            if (files[i] == QLatin1String("good")) {
                second.add(name, {4, 4});
            } else {
                QFile bad(second.dir.filePath(name));
                QVERIFY(bad.open(QIODevice::WriteOnly));
                bad.write("not a picture");
            }
        }
        f1->Check2->setChecked(preview);
        for (Answer answer : answers)
            app.ui.expectMessage(QStringLiteral("この画像を一覧表示しますか。"),
                                 QStringLiteral("PREVIEW"), answer);
        if (files.contains(QStringLiteral("bad")))
            app.ui.expectMessageContaining(QStringLiteral("q0.bmp"), QStringLiteral("メッセージ"));
        if (limitTold)
            app.ui.expectMessageContaining(QStringLiteral("100枚まで"),
                                           QStringLiteral("メッセージ"));
        selectFiles(ctx, second.path());
        place(ctx);
        QVERIFY(app.ui.done());
        QCOMPARE(int(ctx.state.maxid), placed);
        QVERIFY(ctx.state.imagePaths[100].startsWith(second.path()));
    }

    // The pattern's tiles meet without a seam whatever the screen's scale, on the canvas and on
    // the window behind it.
    void patternTilesAreSeamless_data()
    {
        QTest::addColumn<double>("twipsPerPixel");
        QTest::addRow("15 twips a pixel (96 dpi)") << 15.0;
        QTest::addRow("12 twips a pixel (120 dpi)") << 12.0;
        QTest::addRow("7.5 twips a pixel (a 2x display)") << 7.5;
    }
    void patternTilesAreSeamless()
    {
        QFETCH(double, twipsPerPixel);
        AppFixture app(true);
        app.display.twipsPerPixelX = twipsPerPixel;
        app.display.twipsPerPixelY = twipsPerPixel;
        Context& ctx = app.start();
        const QColor gap(255, 0, 255);
        sheet(ctx)->Picture1->setBackgroundColor(gap);
        sheet(ctx)->setBackgroundColor(gap);
        ctx.forms().form1()->Combo2->setEditText(QStringLiteral("模様2"));
        place(ctx);  // nothing selected: only the pattern
        QVERIFY(app.ui.done());
        const QImage tile = ctx.forms().form9()->picture.image;
        QVERIFY(!tile.isNull());
        QCOMPARE(pixelsOf(tile, gap), 0);

        const QImage canvas = sheet(ctx)->Picture1->snapshot();
        QVERIFY(canvas.width() >= 1000);
        QCOMPARE(pixelsOf(canvas, gap), 0);

        QImage window(sheet(ctx)->size(), QImage::Format_RGB32);
        window.fill(gap);
        QPainter painter(&window);
        sheet(ctx)->drawing().paint(painter, window.rect());
        painter.end();
        QCOMPARE(pixelsOf(window, gap), 0);
    }

    // A caption stays in front of every cell, also one reaching into the next row with a large
    // 高位置, also after the cell it lies on is selected.
    void captionsStayInFront()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.state.kankaku = 1;
        ctx.state.labelno = 5;
        ctx.state.captionOffsetY = 4000;
        PictureFolder pics;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            pics.add(QLatin1String(name), {64, 48}, QColor(0, 0, 200));
        selectFiles(ctx, pics.path());
        place(ctx);
        Form2* f2 = sheet(ctx);
        Caption* caption = f2->Labelx(1);
        ImageBox* below = f2->Imagex(4);
        QVERIFY(caption && below);
        QVERIFY(below->geometry().contains(caption->geometry().center()));
        auto captionShows = [&] {
            const QImage canvas = f2->Picture1->snapshot();
            const QImage own = caption->grab().toImage();
            const QPoint at = caption->geometry().center();
            return canvas.pixel(at) == own.pixel(caption->rect().center()) &&
                   canvas.pixel(at) != below->picture().pixel(0, 0);
        };
        QVERIFY(captionShows());
        // Double-click cell 4 away from the caption: it comes in front of the cells only.
        QTest::mouseDClick(below, Qt::LeftButton, {},
                           QPoint(below->width() - 5, below->height() - 5));
        QCOMPARE(ctx.state.indexn2, QStringLiteral("4"));
        QVERIFY(captionShows());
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
        Form1* f1 = ctx.forms().form1();
        QTest::mouseDClick(sheet(ctx)->Imagex(1), Qt::LeftButton);
        QTest::mouseClick(f1->Command6, Qt::LeftButton);  // 表示消去
        QVERIFY(!sheet(ctx)->Imagex.exists(1));
        // Cell 2 from (5130, 720) 2000 to the left and 2400 down, in fast steps.
        QTest::mouseDClick(sheet(ctx)->Imagex(2), Qt::LeftButton);
        f1->Check1->setChecked(true);
        for (int i = 0; i < 4; ++i) QTest::mouseClick(f1->Command2, Qt::LeftButton);
        for (int i = 0; i < 8; ++i) QTest::mouseClick(f1->Command4, Qt::LeftButton);
        QCOMPARE(cellAt(ctx, 2), QPointF(3130, 3120));
        selectFiles(ctx, pics.path(), {"a.bmp"});
        place(ctx);
        QCOMPARE(cellAt(ctx, 3), QPointF(3130 + 4800 + 120, 3120));
    }
};

QTEST_MAIN(TstSheet)
#include "tst_sheet.moc"
