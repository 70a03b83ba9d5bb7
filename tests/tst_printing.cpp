#include "core/form1.h"
#include "export/capture.h"
#include "fixtures/picturefixtures.h"
#include "printing/messages.h"
#include "printing/output.h"
#include "printing/printdialog.h"
#include "printing/renderer.h"
#include "sheet/form2.h"
#include "sheet/snapshot.h"
#include "support/filesizelimit.h"
#include "support/sheetfixture.h"
#include "tst_export_common.h"
#include "tst_styling_common.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

using namespace kumi;
using namespace kumi::test;
using namespace kumi::printtext;
namespace fixtures = kumi::fixtures;

namespace {

// A photo-like picture: its own colour with fine detail (a one-pixel checker of small
// amplitude) that a screen-sized copy loses and a print-sized one keeps.
QString addDetailedPicture(PictureFolder& pics, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int d = ((x / 2 + y / 2) % 2) ? 40 : -40;
            image.setPixel(
                x, y,
                qRgb(std::clamp(colour.red() + d, 0, 255), std::clamp(colour.green() + d, 0, 255),
                     std::clamp(colour.blue() + d, 0, 255)));
        }
    const QString path = pics.dir.filePath(name);
    image.save(path, "JPEG", 95);
    return path;
}

const QColor kColours[] = {QColor(200, 40, 40),  QColor(40, 160, 60),  QColor(50, 70, 200),
                           QColor(210, 190, 40), QColor(150, 60, 170), QColor(40, 170, 180)};

// The mean colour of a rectangle.
QColor meanColour(const QImage& image, const QRect& r)
{
    double red = 0, green = 0, blue = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            red += qRed(c);
            green += qGreen(c);
            blue += qBlue(c);
            ++n;
        }
    return n ? QColor(int(red / n), int(green / n), int(blue / n)) : QColor();
}

// Variance of the 4-neighbour Laplacian of the grey levels: how much fine detail there is.
double laplacianVariance(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = 1; y + 1 < grey.height(); ++y) {
        const uchar* up = grey.constScanLine(y - 1);
        const uchar* row = grey.constScanLine(y);
        const uchar* down = grey.constScanLine(y + 1);
        for (int x = 1; x + 1 < grey.width(); ++x) {
            const double l = up[x] + down[x] + row[x - 1] + row[x + 1] - 4.0 * row[x];
            sum += l;
            sum2 += l * l;
            ++n;
        }
    }
    const double mean = sum / n;
    return sum2 / n - mean * mean;
}

QImage renderAt(Context& ctx, double dpi, QStringList* fellBack = nullptr)
{
    SheetRenderer renderer = rendererForSheet(ctx, takeSnapshot(ctx));
    const double scale = dpi / 1440.0;
    QImage out(SheetRenderer::outputSize(renderer.sizeTwips(), scale), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    renderer.render(p, scale, QPointF(0, 0), out.rect());
    p.end();
    if (fellBack) *fellBack = renderer.fellBack();
    return out;
}

// The user's part in the "印刷用に保存" dialog: the kind, the resolution, the paper and its
// orientation chosen with the keyboard, the file name typed, then "保存".
struct DialogChoice {
    int kind = 0;  // 0 PDF, 1 JPEG, 2 PNG
    QString resolution = QStringLiteral("300");
    int paper = 0;        // A4, A3, B5, B4, Letter
    int orientation = 0;  // 縦, 横
    int scaling = 0;      // fit, true size
    QString path;
};

void chooseWithKeys(QComboBox* box, int index)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
}

// `quality`, when given, is typed into ＪＰＧ圧縮率.
std::function<void(QWidget*)> fillDialog(const DialogChoice& choice, const QString& quality = {})
{
    return [choice, quality](QWidget* w) {
        auto* dialog = qobject_cast<PrintSaveDialog*>(w);
        QVERIFY(dialog);
        // In front and active, as the program shows it: the boxes' completion works only there.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        chooseWithKeys(dialog->kindBox, choice.kind);
        QCOMPARE(dialog->kindBox->currentIndex(), choice.kind);
        QCOMPARE(dialog->paperBox->isEnabled(), choice.kind == 0);
        typeInto(dialog->resolutionBox->lineEdit(), choice.resolution);
        QCOMPARE(dialog->resolutionBox->currentText(), choice.resolution);
        if (!quality.isEmpty()) {
            typeInto(dialog->qualityBox->lineEdit(), quality);
            QCOMPARE(dialog->qualityBox->currentText(), quality);
        }
        if (choice.kind == 0) {
            chooseWithKeys(dialog->paperBox, choice.paper);
            chooseWithKeys(dialog->orientationBox, choice.orientation);
            chooseWithKeys(dialog->scalingBox, choice.scaling);
        }
        typeInto(dialog->nameEdit, choice.path);
        QTest::mouseClick(dialog->okButton, Qt::LeftButton);
    };
}

// The sheet captured from the screen as the BMP save takes it, with the sheet window as wide
// and tall as the screen, so the whole sheet is taken in tiles.
QImage captureWholeSheet(Context& ctx)
{
    Form2* f2 = ctx.forms().form2();
    f2->show();
    const kumi::Display& d = ctx.display;
    d.setWindowWidth(f2, d.widthTwips());
    d.setWindowHeight(f2, d.heightTwips());
    return rgb32(captureSheet(ctx));
}

// Waits (in the event loop the render keeps turning) until the progress window names the
// picture being drawn, keeps what it says, and presses its キャンセル button.
void pressCancelWhenNamed(QString& shown)
{
    QTimer::singleShot(0, [&shown] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(top);
            if (!progress || !progress->isVisible()) continue;
            if (!progress->labelText().contains(QStringLiteral(".jpg"))) break;
            shown = progress->labelText();
            for (QPushButton* b : progress->findChildren<QPushButton*>())
                QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
        pressCancelWhenNamed(shown);
    });
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first value of a JPEG file's first quantisation table (the luminance DC step), which the
// encoder scales from 16 by the quality; -1 when the file has none.
int firstQuantStep(const QByteArray& jpeg)
{
    for (qsizetype i = 2; i + 5 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF) return -1;
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xDB) return (uchar(jpeg[i + 4]) >> 4) == 0 ? uchar(jpeg[i + 5]) : -1;
        if (marker == 0xDA) return -1;
        i += 2 + length;
    }
    return -1;
}

// The step the encoder uses for that first value at a quality (1 to 100).
int quantStepAt(int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    return std::clamp((16 * scale + 50) / 100, 1, 255);
}

QAction* menuItem(Form1* f1, const QString& text)
{
    for (QAction* a : f1->menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("ファイル")) {
            const QList<QAction*> items = a->menu()->actions();
            for (QAction* item : items)
                if (item->text() == text) return item;
        }
    return nullptr;
}

}  // namespace

class TestPrinting : public QObject {
    Q_OBJECT

    // A started program whose folder holds the patterns, with detailed pictures laid out over
    // a pattern, with their captions and the title.
    struct Sheet : AppFixture {
        PictureFolder pics;
        QStringList paths;
        Context& ctx;
        Form1* f1;
        Form2* f2;

        // No pictures (count 0): the options are set and the test lays out its own.
        explicit Sheet(int count = 6, QSize size = {960, 720})
            : AppFixture(true), ctx(start()), f1(ctx.forms().form1()), f2(ctx.forms().form2())
        {
            for (int i = 0; i < count; ++i)
                paths << addDetailedPicture(pics, QStringLiteral("p%1.jpg").arg(i + 1), size,
                                            kColours[i % 6]);
            f1->Combo2->setText(QStringLiteral("模様3"));
            f1->m11->item(1)->trigger();  // captions: the file name
            if (count > 0) layOut();
        }
        void layOut()
        {
            selectFiles(ctx, pics.path());
            QTest::mouseClick(f1->Command7, Qt::LeftButton);
            f1->al11->item(1)->trigger();  // the album title shown
            f1->m131->item(0)->trigger();  // captions framed
        }
    };

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The two commands stand at the end of the "ファイル" menu, after the save items.
    void commandsEndTheFileMenu()
    {
        StylingApp app;
        QMenu* file = nullptr;
        for (QAction* a : app.f1->menuBar()->actions())
            if (a->text() == QStringLiteral("ファイル")) file = a->menu();
        QVERIFY(file);
        const QList<QAction*> items = file->actions();
        QVERIFY(items.size() >= 2);
        QCOMPARE(items[items.size() - 2]->text(), kSaveMenu);
        QCOMPARE(items.last()->text(), kPrintMenu);
    }

    // At 96 dots per inch the rendered sheet is the sheet on the screen: the same cells in the
    // same places with the same colours, captions and pattern.
    void rendersTheScreenAt96Dpi_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("as laid out") << "";
        QTest::addRow("a picture removed, the title hidden") << "remove";
        QTest::addRow("a photo turned by its EXIF orientation") << "turned";
    }
    void rendersTheScreenAt96Dpi()
    {
        QFETCH(QString, change);
        std::unique_ptr<Sheet> made;
        if (change == QLatin1String("turned")) {
            // Stored lying on its side (960 x 720, four coloured quadrants), to be turned upright.
            made = std::make_unique<Sheet>(0);
            Sheet& s = *made;
            for (int i = 0; i < 3; ++i)
                addDetailedPicture(s.pics, QStringLiteral("p%1.jpg").arg(i + 1), {960, 720},
                                   kColours[i]);
            QFile f(s.pics.dir.filePath(QStringLiteral("p4.jpg")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fixtures::withExifOrientation(
                fixtures::jpeg(fixtures::quadrants({960, 720}), fixtures::JpegKind::Baseline), 6));
            f.close();
            s.layOut();
            QVERIFY(s.f2->Imagex.exists(4));
            const QSize shown = s.f2->Imagex(4)->size();
            QVERIFY2(shown.height() > shown.width(), "the photo stands upright on the screen");
        } else {
            made = std::make_unique<Sheet>();
        }
        Sheet& app = *made;
        if (change == QLatin1String("remove")) {
            QTest::mouseDClick(app.f2->Imagex(2), Qt::LeftButton);
            QTest::mouseClick(app.f1->Command6, Qt::LeftButton);
            app.f1->al11->item(0)->trigger();
            QVERIFY(!app.f2->Imagex.exists(2));
        }
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        QVERIFY(!sheet.patternFile.isEmpty());
        const QImage screen = captureWholeSheet(app.ctx);
        const QImage printed = renderAt(app.ctx, 96);
        QVERIFY(!screen.isNull());
        const kumi::Display& d = app.ctx.display;
        int compared = 0;
        for (const CellSnapshot& c : sheet.cells) {
            if (c.removed) continue;
            const QRect r(d.toPixelsX(c.rect.left()), d.toPixelsY(c.rect.top()),
                          d.toPixelsX(c.rect.width()), d.toPixelsY(c.rect.height()));
            if (!screen.rect().contains(r)) continue;
            const QRect inside = r.adjusted(3, 3, -3, -3);
            const QColor a = meanColour(screen, inside), b = meanColour(printed, inside);
            QVERIFY2(std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
                         std::abs(a.blue() - b.blue()) <= 4,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(c.path, a.name(), b.name())));
            // The cell's edge is where the screen has it: just outside, the canvas, not the cell.
            const QRect outside(r.right() + 2, r.top() + 3, 1, r.height() - 6);
            if (screen.rect().contains(outside)) {
                const QColor so = meanColour(screen, outside), po = meanColour(printed, outside);
                QVERIFY(std::abs(so.red() - po.red()) <= 12 &&
                        std::abs(so.blue() - po.blue()) <= 12);
            }
            // The caption under it shows the same ink.
            if (c.hasCaption && c.caption.visible) {
                const QRect cr(
                    d.toPixelsX(c.caption.rect.left()), d.toPixelsY(c.caption.rect.top()),
                    d.toPixelsX(c.caption.rect.width()), d.toPixelsY(c.caption.rect.height()));
                if (screen.rect().contains(cr)) {
                    const QColor sc = meanColour(screen, cr), pc = meanColour(printed, cr);
                    QVERIFY(std::abs(sc.red() - pc.red()) <= 12);
                    QVERIFY(std::abs(sc.green() - pc.green()) <= 12);
                }
            }
            ++compared;
        }
        QCOMPARE(compared, int(std::count_if(sheet.cells.begin(), sheet.cells.end(),
                                             [](const CellSnapshot& c) { return !c.removed; })));
        // Over the whole capture, pattern and title included, the two agree almost everywhere.
        const QRect common = screen.rect().intersected(printed.rect());
        int close = 0;
        for (int y = common.top(); y <= common.bottom(); ++y)
            for (int x = common.left(); x <= common.right(); ++x) {
                const QRgb s = screen.pixel(x, y), p = printed.pixel(x, y);
                if (std::abs(qRed(s) - qRed(p)) + std::abs(qGreen(s) - qGreen(p)) +
                        std::abs(qBlue(s) - qBlue(p)) <=
                    60)
                    ++close;
            }
        QVERIFY2(close >= 0.97 * common.width() * common.height(),
                 qPrintable(QString::number(double(close) / (common.width() * common.height()))));
    }

    // At 300 dots per inch each cell is 300/96 times its screen size and holds more detail than
    // the screen capture enlarged to the same size.
    void rendersMoreDetailAt300Dpi()
    {
        Sheet app(2);
        const QImage screen = captureWholeSheet(app.ctx);
        const QImage printed = renderAt(app.ctx, 300);
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        const kumi::Display& d = app.ctx.display;
        const double k = 300.0 / 96.0;
        for (const CellSnapshot& c : sheet.cells) {
            const QRect onScreen(d.toPixelsX(c.rect.left()), d.toPixelsY(c.rect.top()),
                                 d.toPixelsX(c.rect.width()), d.toPixelsY(c.rect.height()));
            const QRect big(int(std::lround(c.rect.left() * 300 / 1440)),
                            int(std::lround(c.rect.top() * 300 / 1440)),
                            int(std::lround(c.rect.right() * 300 / 1440)) -
                                int(std::lround(c.rect.left() * 300 / 1440)),
                            int(std::lround(c.rect.bottom() * 300 / 1440)) -
                                int(std::lround(c.rect.top() * 300 / 1440)));
            QVERIFY(std::abs(big.width() - onScreen.width() * k) <= k + 1);
            QVERIFY(std::abs(big.height() - onScreen.height() * k) <= k + 1);
            const QImage sharp = printed.copy(big.adjusted(4, 4, -4, -4));
            const QImage enlarged =
                screen.copy(onScreen)
                    .scaled(big.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .copy(QRect(QPoint(4, 4), big.size() - QSize(8, 8)));
            const double detail = laplacianVariance(sharp), soft = laplacianVariance(enlarged);
            QVERIFY2(detail > 4 * soft,
                     qPrintable(QStringLiteral("%1 vs %2").arg(detail).arg(soft)));
            // The colour is the same.
            const QColor a = meanColour(printed, big.adjusted(4, 4, -4, -4));
            const QColor b = meanColour(screen, onScreen.adjusted(2, 2, -2, -2));
            QVERIFY(std::abs(a.red() - b.red()) <= 4 && std::abs(a.blue() - b.blue()) <= 4);
        }
    }

    // "印刷用に保存..." as a PDF on A3 landscape at 300 dpi: one page of A3's size holding every
    // picture, each at the page's resolution, under a name with Japanese and spaces.
    void savesPdfOnA3_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addRow("photos with pixels for 300 dpi") << QSize(1920, 1440);
        QTest::addRow("photos with fewer: their own pixels") << QSize(960, 720);
    }
    void savesPdfOnA3()
    {
        QFETCH(QSize, photo);
        Sheet app(6, photo);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("組写真 アルバム 1.pdf"));
        app.ui.expectModal(fillDialog({0, QStringLiteral("300"), 1, 1, 0, path}));
        app.ui.expectMessage(done(path), kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(folderEntries(out.path()), QStringList{QFileInfo(path).fileName()});

        const QString info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
                 qPrintable(info));
        QVERIFY2(info.contains(
                     QRegularExpression(QStringLiteral("Page size:\\s+1191 x 842 pts \\(A3\\)"))),
                 qPrintable(info));
        // Every picture once, as JPEG, at 300 dpi on the page (the pattern's tiles besides), or
        // at its own pixels where it has fewer: never enlarged.
        const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      .mid(2);
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        const double fit = std::min((16.54 - 2 * 10 / 25.4) * 1440 / sheet.canvas.width(),
                                    (11.69 - 2 * 10 / 25.4) * 1440 / sheet.canvas.height());
        const int cellWidth = int(std::lround(sheet.cells[0].rect.width() * fit * 300 / 1440));
        const int width = std::min(cellWidth, photo.width());
        int pictures = 0;
        for (const QString& line : lines) {
            const QStringList f = line.simplified().split(QLatin1Char(' '));
            QVERIFY(f.size() > 12);
            // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
            if (std::abs(f[3].toInt() - width) > 2) continue;
            ++pictures;
            QCOMPARE(f[8], QStringLiteral("jpeg"));
            QVERIFY2(std::abs(f[12].toInt() - 300.0 * width / cellWidth) <= 2, qPrintable(line));
        }
        QCOMPARE(pictures, int(sheet.cells.size()));
        // The captions and the title are text, with their fonts, not pixels.
        const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("アルバム一覧表示")), qPrintable(text));
        for (int n = 1; n <= 6; ++n) QVERIFY(text.contains(QStringLiteral("p%1.jpg").arg(n)));
        QVERIFY(run(QStringLiteral("pdffonts"), {path})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                    .size() > 2);
    }

    // At its true size the sheet goes across as many pages as it takes, each with the margin.
    void savesPdfAtTrueSizeOnPages()
    {
        Sheet app(6, {96, 72});
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("pages.pdf"));
        app.ui.expectModal(fillDialog({0, QStringLiteral("150"), 0, 0, 1, path}));
        app.ui.expectMessage(done(path), kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        // A4 less 10 mm each side: 190 x 277 mm.
        const int across = int(std::ceil(sheet.canvas.width() / 1440 * 25.4 / 190 - 1e-6));
        const int down = int(std::ceil(sheet.canvas.height() / 1440 * 25.4 / 277 - 1e-6));
        QVERIFY(across * down >= 2);
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(
            info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(across * down))),
            qPrintable(info));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts"))));
    }

    // Cancelling in the progress window leaves no file, not even a temporary one.
    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("PDF") << 0;
        QTest::addRow("JPEG") << 1;
        QTest::addRow("PNG") << 2;
    }
    void cancelLeavesNoFile()
    {
        QFETCH(int, kind);
        Sheet app;
        QTemporaryDir out;
        QString shownName;
        const QString path = out.filePath(QStringLiteral("sheet"));
        app.ui.expectModal([&](QWidget* w) {
            fillDialog({kind, QStringLiteral("300"), 0, 0, 0, path})(w);
            // The person presses キャンセル as soon as the progress window shows.
            // The person presses キャンセル once the progress window names a picture.
            pressCancelWhenNamed(shownName);
        });
        app.ui.expectMessage(kGiveUp, kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        QVERIFY2(shownName.contains(QRegularExpression(QStringLiteral("p[1-6]\\.jpg"))),
                 qPrintable(shownName));
        QCOMPARE(folderEntries(out.path()), QStringList());
    }

    // A photo deleted, and one replaced by another picture, since the layout: their cells come
    // from the bitmaps the sheet holds, and the closing message names them.
    void missingPhotoFallsBackAndIsNamed()
    {
        Sheet app;
        QVERIFY(QFile::remove(app.paths[1]));
        addDetailedPicture(app.pics, QStringLiteral("p4.jpg"), {300, 900}, Qt::black);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("sheet.png"));
        app.ui.expectModal(fillDialog({2, QStringLiteral("96"), 0, 0, 0, path}));
        app.ui.expectMessage(
            done(path) + QLatin1Char('\n') + fellBack({app.paths[1], app.paths[3]}), kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());

        const QImage saved = rgb32(QImage(path));
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        QCOMPARE(saved.size(), SheetRenderer::outputSize(sheet.canvas.size(), 96 / 1440.0));
        const kumi::Display& d = app.ctx.display;
        for (int i : {1, 3}) {
            const CellSnapshot& c = sheet.cells[size_t(i)];
            const QRect r(d.toPixelsX(c.rect.left()) + 3, d.toPixelsY(c.rect.top()) + 3,
                          d.toPixelsX(c.rect.width()) - 6, d.toPixelsY(c.rect.height()) - 6);
            const QColor m = meanColour(saved, r);
            QVERIFY2(std::abs(m.red() - kColours[i].red()) <= 8 &&
                         std::abs(m.blue() - kColours[i].blue()) <= 8,
                     qPrintable(m.name()));
        }
    }

    // A disk that fills up while the file is written: the message, and the file that was there
    // before is left as it was, with no partial file beside it.
    void fullDiskLeavesTheOldFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addRow("PDF") << 0 << "sheet.pdf";
        QTest::addRow("JPEG") << 1 << "sheet.jpg";
        QTest::addRow("PNG") << 2 << "sheet.png";
    }
    void fullDiskLeavesTheOldFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        Sheet app(3, {320, 240});
        QTemporaryDir out;
        const QString path = out.filePath(name);
        QVERIFY(writeBytes(path, "the old file"));
        app.ui.expectModal(fillDialog({kind, QStringLiteral("300"), 0, 0, 0, path}));
        app.ui.expectMessage(kOverwrite, kQuestionTitle, Answer::Ok);
        app.ui.expectMessageContaining(path + QStringLiteral("  を保存できませんでした。"), kTitle);
        {
            FileSizeLimit limit(20000);
            QVERIFY(limit.active());
            menuItem(app.f1, kSaveMenu)->trigger();
        }
        QVERIFY(app.ui.done());
        QCOMPARE(folderEntries(out.path()), QStringList{name});
        QCOMPARE(readBytes(path), QByteArray("the old file"));
    }

    // A picture larger than JPEG or PNG can hold is refused before anything is drawn, with its
    // size; PDF is not limited so.
    void oversizeIsRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("JPEG") << 1;
        QTest::addRow("PNG") << 2;
    }
    void oversizeIsRefused()
    {
        QFETCH(int, kind);
        StylingApp app;
        PictureFolder pics;
        for (int i = 0; i < 7; ++i) pics.add(QStringLiteral("t%1.jpg").arg(i), {64, 48});
        typeInto(app.f1->Text2, QStringLiteral("24000"));
        typeInto(app.f1->Text1, QStringLiteral("30000"));
        app.place(pics);
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        const QSize size = SheetRenderer::outputSize(sheet.canvas.size(), 600 / 1440.0);
        QVERIFY2(size.height() > kMaxOutputSide, qPrintable(QString::number(size.height())));
        QTemporaryDir out;
        app.ui.expectModal(fillDialog(
            {kind, QStringLiteral("600"), 0, 0, 0, out.filePath(QStringLiteral("big"))}));
        app.ui.expectMessage(tooLarge(size.width(), size.height(), kMaxOutputSide), kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(folderEntries(out.path()), QStringList());
    }

    // Bad entries in the dialog: a message, nothing written.
    void badEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addRow("resolution not a number") << "abc"
                                                 << "x" << kBadResolution;
        QTest::addRow("resolution too fine") << "5000"
                                             << "x" << kBadResolution;
        QTest::addRow("no name") << "300"
                                 << "" << kGiveUp;
        QTest::addRow("no such folder") << "300"
                                        << "/nonexistent/folder/x" << kBadFolder;
    }
    void badEntriesAreRefused()
    {
        QFETCH(QString, resolution);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Sheet app(2, {96, 72});
        QTemporaryDir out;
        const QString path =
            name.startsWith(QLatin1Char('/')) ? name : (name.isEmpty() ? name : out.filePath(name));
        app.ui.expectModal(fillDialog({2, resolution, 0, 0, 0, path}));
        app.ui.expectMessage(message, kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(folderEntries(out.path()), QStringList());
    }

    // JPEG at 150 dpi: written in bands through the program's encoder, of the sheet's size.
    void savesJpegOfTheSheetsSize()
    {
        Sheet app(3, {320, 240});
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("sheet.jpg"));
        app.ui.expectModal(fillDialog({1, QStringLiteral("150"), 0, 0, 0, path}));
        app.ui.expectMessage(done(path), kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        const QImage saved(path);
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        QCOMPARE(saved.size(), SheetRenderer::outputSize(sheet.canvas.size(), 150 / 1440.0));
        QCOMPARE(qRound(saved.dotsPerMeterX() * 0.0254), 150);
        const QImage reference = renderAt(app.ctx, 150);
        const CellSnapshot& c = sheet.cells[0];
        const QRect r(int(c.rect.left() * 150 / 1440) + 4, int(c.rect.top() * 150 / 1440) + 4,
                      int(c.rect.width() * 150 / 1440) - 8, int(c.rect.height() * 150 / 1440) - 8);
        const QColor a = meanColour(rgb32(saved), r), b = meanColour(reference, r);
        QVERIFY(std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3);
    }

    // The numbers typed into the resolution and quality boxes are the numbers used: the list's
    // entries once completed "10" into 100, "30" into 300, "6" into 600 and "15" into 150.
    void typedNumbersStayAsTyped_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("message");  // empty: saved
        QTest::addRow("ＪＰＧ圧縮率 10 (list has 100)") << "96"
                                                        << "10" << QString();
        QTest::addRow("ＪＰＧ圧縮率 9 (list has 90)") << "96"
                                                      << "9" << QString();
        QTest::addRow("dpi 30 (list has 300)") << "30"
                                               << "" << kBadResolution;
        QTest::addRow("dpi 6 (list has 600)") << "6"
                                              << "" << kBadResolution;
        QTest::addRow("dpi 15 (list has 150)") << "15"
                                               << "" << kBadResolution;
    }
    void typedNumbersStayAsTyped()
    {
        QFETCH(QString, resolution);
        QFETCH(QString, quality);
        QFETCH(QString, message);
        Sheet app(2, {96, 72});
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("typed.jpg"));
        app.ui.expectModal(fillDialog({1, resolution, 0, 0, 0, path}, quality));
        app.ui.expectMessage(message.isEmpty() ? done(path) : message, kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        if (!message.isEmpty()) {
            QCOMPARE(folderEntries(out.path()), QStringList());
            return;
        }
        const QImage saved(path);
        QCOMPARE(qRound(saved.dotsPerMeterX() * 0.0254), resolution.toInt());
        QCOMPARE(firstQuantStep(readBytes(path)), quantStepAt(quality.toInt()));
    }

    // The name typed and the kind chosen always agree: a known extension chooses the kind (the
    // box follows), a kind chosen afterwards renames it, and any other name gets the kind's
    // extension added.
    void nameAndKindAgree_data()
    {
        QTest::addColumn<int>("chosen");  // kind chosen before the name is typed
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("after");  // kind chosen after the name is typed, -1 none
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("file");
        QTest::addRow("PDF, then named.jpg") << 0 << "named.jpg" << -1 << 1 << "named.jpg";
        QTest::addRow("PDF, then NAMED.JPEG") << 0 << "NAMED.JPEG" << -1 << 1 << "NAMED.JPEG";
        QTest::addRow("JPEG, then named.pdf") << 1 << "named.pdf" << -1 << 0 << "named.pdf";
        QTest::addRow("JPEG, then named.png") << 1 << "named.png" << -1 << 2 << "named.png";
        QTest::addRow("named.jpg, then PDF") << 1 << "named.jpg" << 0 << 0 << "named.pdf";
        QTest::addRow("PNG, then named.txt") << 2 << "named.txt" << -1 << 2 << "named.txt.png";
        QTest::addRow("JPEG, then named.") << 1 << "named." << -1 << 1 << "named.jpg";
        QTest::addRow("PDF, then sheet") << 0 << "sheet" << -1 << 0 << "sheet.pdf";
    }
    void nameAndKindAgree()
    {
        QFETCH(int, chosen);
        QFETCH(QString, typed);
        QFETCH(int, after);
        QFETCH(int, written);
        QFETCH(QString, file);
        Sheet app(2, {96, 72});
        QTemporaryDir out;
        app.ui.expectModal([&](QWidget* w) {
            auto* dialog = qobject_cast<PrintSaveDialog*>(w);
            QVERIFY(dialog);
            chooseWithKeys(dialog->kindBox, chosen);
            typeInto(dialog->resolutionBox->lineEdit(), QStringLiteral("96"));
            typeInto(dialog->nameEdit, out.filePath(typed));
            if (after >= 0) chooseWithKeys(dialog->kindBox, after);
            QCOMPARE(dialog->kindBox->currentIndex(), written);
            QCOMPARE(dialog->qualityBox->isEnabled(), written == 1);
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
        });
        app.ui.expectMessage(done(out.filePath(file)), kTitle);
        menuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(folderEntries(out.path()), QStringList{file});
        const QByteArray bytes = readBytes(out.filePath(file));
        const QByteArray magic[] = {"%PDF", "\xFF\xD8\xFF", "\x89PNG"};
        QVERIFY2(bytes.startsWith(magic[written]), bytes.left(8).toHex().constData());
    }

    // "印刷..." shows Qt's preview: one page fitted, several at the sheet's true size.
    void printPreviewFitsOrSplits()
    {
        // Cells so large that the sheet is taller than a page whichever way the paper turns.
        Sheet app(0);
        for (int i = 0; i < 6; ++i)
            app.paths << addDetailedPicture(app.pics, QStringLiteral("p%1.jpg").arg(i + 1),
                                            {96, 72}, kColours[i]);
        app.f1->m21->item(5)->trigger();
        app.layOut();
        int fitted = 0, split = 0;
        app.ui.expectModal([&](QWidget* w) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(w);
            QVERIFY(preview);
            auto* widget = preview->findChild<QPrintPreviewWidget*>();
            QVERIFY(widget);
            QTRY_VERIFY(widget->pageCount() > 0);
            fitted = widget->pageCount();
            QAction* trueSize = preview->findChild<QAction*>(QStringLiteral("trueSizeAction"));
            QVERIFY(trueSize);
            QToolButton* button = nullptr;
            for (QToolBar* bar : preview->findChildren<QToolBar*>())
                if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(trueSize)))
                    button = b;
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY(widget->pageCount() != fitted);
            split = widget->pageCount();
            preview->reject();
        });
        menuItem(app.f1, kPrintMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(fitted, 1);
        QVERIFY2(split >= 2, qPrintable(QString::number(split)));
    }

    // The PDF allows no transparency (it names its colours sRGB as PDF/A does): an icon's
    // transparent corners show the sheet's colour in it, as on the screen, not white.
    void transparentPictureInThePdfShowsTheSheet()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("poppler-utils is not installed");
        Sheet app(0);
        QImage disc(64, 64, QImage::Format_ARGB32);
        disc.fill(Qt::transparent);
        {
            QPainter p(&disc);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::red);
            p.setPen(Qt::NoPen);
            p.drawEllipse(disc.rect());
        }
        QFile icon(app.pics.dir.filePath(QStringLiteral("disc.ico")));
        QVERIFY(icon.open(QIODevice::WriteOnly));
        icon.write(fixtures::ico({{disc, false}}));
        icon.close();
        app.f1->Combo2->setText(QStringLiteral("模様無"));
        app.layOut();
        QCOMPARE(int(app.ctx.state.maxid), 1);
        SheetSnapshot sheet = takeSnapshot(app.ctx);
        sheet.canvasColour = QColor(0, 128, 0);
        SheetRenderer renderer = rendererForSheet(app.ctx, sheet);
        const QString pdf = app.pics.dir.filePath(QStringLiteral("sheet.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString error;
        QVERIFY(writeSheetPdf(file, renderer, 150, PaperChoice{}, {}, &error));
        file.close();
        const QString page = app.pics.dir.filePath(QStringLiteral("page"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                               QStringLiteral("-singlefile"), pdf, page}),
            0);
        const QImage shown(page + QStringLiteral(".png"));
        QVERIFY(!shown.isNull());
        // The disc's box: its corners lie inside the icon's cell but outside the disc.
        QRect box;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) box |= QRect(x, y, 1, 1);
            }
        // Drawn at the cell's size on the page, not at the fewer pixels the cell holds: the disc
        // spans the same share of the green canvas as its cell does of the sheet.
        const int row = box.center().y();
        int left = -1, right = -1;
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, row);
            if (c.green() > 100 && c.red() < 40 && c.blue() < 40) {
                if (left < 0) left = x;
                right = x;
            }
        }
        const double cellWidth =
            (right - left + 1) * sheet.cells[0].rect.width() / sheet.canvas.width();
        QVERIFY2(std::abs(box.width() - cellWidth) <= 3,
                 qPrintable(QStringLiteral("%1 for %2").arg(box.width()).arg(cellWidth)));
        const QColor corner = shown.pixelColor(box.topLeft() + QPoint(2, 2));
        QVERIFY2(corner.green() > 100 && corner.red() < 40 && corner.blue() < 40,
                 qPrintable(corner.name()));
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
