// Cells and the memory they may take: the size boxes "横" and "縦" as typed, the cell worked out
// for each picture, the bitmap a cell holds and the budgets that follow the machine.

#include "core/form1.h"
#include "platform/budgets.h"
#include "pictures/pictures.h"
#include "sheet/form2.h"
#include "support/sheetfixture.h"

#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {

// Replaces the number in a size box the way a person does: click, select all, type.
void typeInto(QLineEdit* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

// A picture with something in it to scale: a gradient with a sharp square, saved losslessly.
QString addGradient(PictureFolder& pics, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(255 * x / size.width(), 255 * y / size.height(), 90));
    const QRect square(size.width() / 4, size.height() / 4, size.width() / 3, size.height() / 3);
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x) image.setPixel(x, y, qRgb(0, 0, 0));
    const QString path = pics.dir.filePath(name);
    image.save(path, "BMP");
    return path;
}

// The largest and the mean difference of any colour channel between two pictures of one size.
std::pair<int, double> difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (int d : {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                          qBlue(p[col]) - qBlue(q[col])}) {
                largest = std::max(largest, std::abs(d));
                sum += std::abs(d);
            }
        }
    }
    return {largest, sum / (3.0 * x.width() * x.height())};
}

constexpr qint64 kMB = qint64(1) << 20;
constexpr qint64 kGB = qint64(1) << 30;

}  // namespace

class TstCells : public QObject {
    Q_OBJECT
private slots:
    // Numbers typed into the size boxes and a click on "一覧表示決定": a cell too large for the
    // screen (or too small to be a pixel) is refused with the box named and the values that
    // would do, before anything is placed; a file is never blamed for it. A cell larger than its
    // photo is placed holding only the photo's own pixels.
    void typedCellSize_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("kankaku");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QStringList>("told");  // parts of the one message; none: placed
        QTest::addColumn<QSize>("cell");        // pixels of the placed cell
        QTest::addColumn<QSize>("held");        // pixels its bitmap holds

        QTest::addRow("縦 450000, a portrait photo")
            << QSize(30, 40) << 0 << "4800"
            << "450000"
            << QStringList{"「縦」の値「450000」", "photo.jpg（22500 × 30000 ピクセル",
                           "この画像の「縦」は 15 から 138562 まで", "6400 万ピクセルまで"}
            << QSize() << QSize();
        QTest::addRow("縦 15, a 40 x 1000 photo")
            << QSize(40, 1000) << 0 << "4800"
            << "15"
            << QStringList{"「縦」の値「15」", "photo.jpg（0 × 1 ピクセル",
                           "この画像の「縦」は 188 から 450000 まで"}
            << QSize() << QSize();
        QTest::addRow("縦 400000, a 2000 x 100 photo")
            << QSize(2000, 100) << 0 << "4800"
            << "400000"
            << QStringList{"「縦」の値「400000」", "photo.jpg（533333 × 26667 ピクセル",
                           "この画像の「縦」は 15 から 22500 まで"}
            << QSize() << QSize();
        QTest::addRow("縦 14: below the range the message states")
            << QSize(30, 40) << 0 << "4800"
            << "14"
            << QStringList{"「縦」の値「14」では画像の大きさになりません。\n"
                           "15 から 450000 までの数（単位 twip）を入力してください。"}
            << QSize() << QSize();
        QTest::addRow("横 450001 with 等間隔: above it")
            << QSize(30, 40) << 1 << "450001"
            << "3600"
            << QStringList{"「横」の値「450001」では画像の大きさになりません。\n"
                           "15 から 450000 までの数（単位 twip）を入力してください。"}
            << QSize() << QSize();
        QTest::addRow("等間隔 150000 x 150000: the area")
            << QSize(30, 40) << 1 << "150000"
            << "150000"
            << QStringList{"「横」の値「150000」と「縦」の値「150000」では画像が大きすぎます"
                           "（10000 × 10000 ピクセル、6400 万ピクセルまで）。\n"
                           "「横」が 150000 なら「縦」は 96000 まで、「縦」が 150000 なら"
                           "「横」は 96000 までの数（単位 twip）を入力してください。"}
            << QSize() << QSize();
        QTest::addRow("縦 15: the lowest, one pixel")
            << QSize(30, 40) << 0 << "4800"
            << "15" << QStringList{} << QSize(1, 1) << QSize(1, 1);
        QTest::addRow("縦 120000, a portrait photo: 48 megapixels, the photo's own held")
            << QSize(30, 40) << 0 << "4800"
            << "120000" << QStringList{} << QSize(6000, 8000) << QSize(30, 40);
        QTest::addRow("等間隔 4800 x 450000: tall and narrow")
            << QSize(30, 40) << 1 << "4800"
            << "450000" << QStringList{} << QSize(320, 30000) << QSize(30, 40);
        QTest::addRow("等間隔 96000 x 150000: just within the area")
            << QSize(30, 40) << 1 << "96000"
            << "150000" << QStringList{} << QSize(6400, 10000) << QSize(30, 40);
    }
    void typedCellSize()
    {
        QFETCH(QSize, photo);
        QFETCH(int, kankaku);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QStringList, told);
        QFETCH(QSize, cell);
        QFETCH(QSize, held);
        AppFixture app;
        Context& ctx = app.start();
        ctx.state.kankaku = int16_t(kankaku);
        Form1* f1 = ctx.forms().form1();
        f1->show();
        PictureFolder pics;
        pics.add(QStringLiteral("photo.jpg"), photo);
        selectFiles(ctx, pics.path());
        typeInto(f1->Text1, width);
        typeInto(f1->Text2, height);
        QCOMPARE(f1->Text2->text(), height);
        if (!told.isEmpty())
            app.ui.expectMessageContaining(told.first(), QStringLiteral("メッセージ"));
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QVERIFY(app.ui.done());
        Form2* f2 = ctx.forms().form2();
        if (!told.isEmpty()) {
            const QString text = app.ui.messages.last().text;
            for (const QString& part : told) QVERIFY2(text.contains(part), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("読み込めなかった")) &&
                         !text.contains(pictureFaultText(PictureFault::TooLarge)),
                     qPrintable(text));
            QCOMPARE(int(ctx.state.maxid), 0);
            QVERIFY(!f2->Imagex.exists(1));
            return;
        }
        QCOMPARE(int(ctx.state.maxid), 1);
        ImageBox* placed = f2->Imagex(1);
        QVERIFY(placed);
        QCOMPARE(placed->size(), cell);
        QCOMPARE(placed->picture().size(), held);
    }

    // A cell holds its picture at the cell's size or, when the picture is smaller, at the
    // picture's own; on the screen it looks as a bitmap made at the cell's size did.
    void cellHoldsAtMostItsPicture_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("held");
        QTest::addRow("photo smaller than its cell") << QSize(40, 30) << QSize(40, 30);
        QTest::addRow("photo as large as its cell") << QSize(320, 240) << QSize(320, 240);
        QTest::addRow("photo larger than its cell") << QSize(640, 480) << QSize(320, 240);
        QTest::addRow("wide photo, larger one way only") << QSize(640, 120) << QSize(320, 120);
    }
    void cellHoldsAtMostItsPicture()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, held);
        AppFixture app;
        Context& ctx = app.start();
        ctx.state.kankaku = 1;
        Form1* f1 = ctx.forms().form1();
        f1->show();
        PictureFolder pics;
        const QString path = addGradient(pics, QStringLiteral("photo.bmp"), photo);
        selectFiles(ctx, pics.path());
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QVERIFY(app.ui.done());
        ImageBox* cell = ctx.forms().form2()->Imagex(1);
        QVERIFY(cell);
        QCOMPARE(cell->size(), QSize(320, 240));
        QCOMPARE(cell->picture().size(), held);

        // The bitmap the layout made before: the picture decoded at the cell's size. Inside the
        // cell's frame.
        const PictureResult before = loadPictureScaled(path, cell->size());
        QVERIFY(before.ok());
        const QRect inside = cell->rect().adjusted(1, 1, -1, -1);
        const auto [largest, mean] =
            difference(cell->grab(inside).toImage(), before.picture.image.copy(inside));
        QVERIFY2(mean < 1 && largest <= 8,
                 qPrintable(QStringLiteral("largest %1, mean %2").arg(largest).arg(mean)));
    }

    // The memory budgets follow the machine's memory: the figures the program was tuned with
    // on 8 GB and more, less on a smaller machine, the three within an eighth of it.
    void budgetsFollowPhysicalMemory_data()
    {
        QTest::addColumn<qint64>("physical");
        QTest::addColumn<qint64>("undo");
        QTest::addColumn<qint64>("decodes");
        QTest::addColumn<qint64>("print");
        QTest::addRow("unknown") << qint64(0) << 512 * kMB << 96 * kMB << 256 * kMB;
        QTest::addRow("64 GB") << 64 * kGB << 512 * kMB << 96 * kMB << 256 * kMB;
        QTest::addRow("8 GB") << 8 * kGB << 512 * kMB << 96 * kMB << 256 * kMB;
        QTest::addRow("4 GB") << 4 * kGB << 256 * kMB << 64 * kMB << 128 * kMB;
        QTest::addRow("2 GB") << 2 * kGB << 128 * kMB << 32 * kMB << 64 * kMB;
        QTest::addRow("1 GB") << 1 * kGB << 64 * kMB << 16 * kMB << 32 * kMB;
    }
    void budgetsFollowPhysicalMemory()
    {
        QFETCH(qint64, physical);
        QFETCH(qint64, undo);
        QFETCH(qint64, decodes);
        QFETCH(qint64, print);
        const MemoryBudgets b = budgetsFor(physical);
        QCOMPARE(b.undoBitmaps, undo);
        QCOMPARE(b.wholePictureDecodes, decodes);
        QCOMPARE(b.printPictures, print);
        if (physical > 0)
            QVERIFY(b.undoBitmaps + b.wholePictureDecodes + b.printPictures <= physical / 8);
    }

    // This machine's budgets are the ones its memory gives.
    void budgetsOfThisMachine()
    {
        QVERIFY(physicalMemoryBytes() > 0);
        QCOMPARE(memoryBudgets(), budgetsFor(physicalMemoryBytes()));
    }
};

QTEST_MAIN(TstCells)
#include "tst_cells.moc"
