// The main window at a fractional scale (QT_SCALE_FACTOR, set for each run of this test): what
// it draws, taken as the screen shows it, keeps every frame whole and every text in its box; and
// the sheet it lays out is the same at every scale.
#include "core/form1.h"
#include "platform/units.h"
#include "printing/output.h"
#include "printing/renderer.h"
#include "sheet/form2.h"
#include "sheet/snapshot.h"
#include "support/menus.h"
#include "support/sheetfixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QMenuBar>
#include <QPixmap>
#include <QRegularExpression>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace kumi;
using namespace kumi::test;

namespace {

// Whether a dark line runs along `side` of `r` (the control's place in the window, logical
// pixels) in `shot` (screen pixels): within one screen pixel of the edge, along most of it.
bool dark(QRgb c)
{
    return qGray(c) < 90;
}
bool lineAlong(const QImage& shot, QRectF r, qreal ratio, char side)
{
    const QRectF d(r.topLeft() * ratio, r.size() * ratio);
    int found = 0, samples = 0;
    const bool vertical = side == 'l' || side == 'r';
    const double from = vertical ? d.top() + d.height() * 0.15 : d.left() + d.width() * 0.15;
    const double to = vertical ? d.bottom() - d.height() * 0.15 : d.right() - d.width() * 0.15;
    const double edge = side == 'l'   ? d.left()
                        : side == 'r' ? d.right() - 1
                        : side == 't' ? d.top()
                                      : d.bottom() - 1;
    for (int along = int(from); along < int(to); ++along) {
        ++samples;
        for (int off = -1; off <= 1; ++off) {
            const int across = int(std::floor(edge)) + off;
            const QPoint p = vertical ? QPoint(across, along) : QPoint(along, across);
            if (shot.valid(p) && dark(shot.pixel(p))) {
                ++found;
                break;
            }
        }
    }
    return samples > 0 && found >= samples * 9 / 10;
}

}  // namespace

class TstScaling : public QObject {
    Q_OBJECT
private slots:
    void framesAndTextsAreWhole()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        const qreal ratio = f1->devicePixelRatioF();
        QVERIFY2(ratio > 1.0, "run with QT_SCALE_FACTOR above 1");
        f1->Label2->setCaption(QStringLiteral("12"));
        QApplication::processEvents();
        const QImage shot = f1->grab().toImage();

        for (QWidget* framed :
             {static_cast<QWidget*>(f1->Imagex0), static_cast<QWidget*>(f1->Label2)}) {
            const QRectF r(framed->mapTo(f1, QPoint(0, 0)), framed->size());
            for (char side : {'l', 't', 'r', 'b'})
                QVERIFY2(lineAlong(shot, r, ratio, side),
                         qPrintable(QStringLiteral("%1: no frame on side %2")
                                        .arg(framed->objectName())
                                        .arg(QLatin1Char(side))));
        }
        // Each label is as wide as its text.
        for (Caption* label : {f1->Label1, f1->Label3, f1->Label4}) {
            const double text = QFontMetricsF(label->font()).horizontalAdvance(label->text());
            QVERIFY2(label->contentsRect().width() >= std::ceil(text),
                     qPrintable(label->objectName()));
        }
    }

    // On a 1920 x 1080 screen scaled up to 2 (tst_scaling_1080_*), the main window fits the
    // screen's free area with the frame a window manager draws around it, and every command
    // stands whole inside it.
    void mainWindowFitsTheScreen()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if ((QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() != QSize(1920, 1080))
            QSKIP("made for a 1920 x 1080 screen");
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        const QRect free = screen->availableGeometry();
        const QSize frame = (f1->frameGeometry().size() - f1->size())
                                .expandedTo(QSize(kFrameWidthPx, kFrameHeightPx));
        QVERIFY2(f1->height() + frame.height() <= free.height(),
                 qPrintable(QStringLiteral("%1 + %2 > %3")
                                .arg(f1->height())
                                .arg(frame.height())
                                .arg(free.height())));
        QVERIFY(f1->width() + frame.width() <= free.width());
        for (QAbstractButton* command : f1->findChildren<QAbstractButton*>(
                 QRegularExpression(QStringLiteral("^(Command|Check)\\d+$")))) {
            const QRect at(command->mapTo(f1, QPoint(0, 0)), command->size());
            QVERIFY2(command->isVisible() && f1->rect().contains(at),
                     qPrintable(command->objectName()));
        }
    }

    // The sheet is measured in twips of the screen's logical pixels, which a scale factor leaves
    // alone: 15 twips a pixel, and a layout on the screen as it is places its cells exactly.
    void sheetIsExactInTwips()
    {
        const kumi::Display screen = kumi::Display::primary();
        QCOMPARE(screen.twipsPerPixelX, 15.0);
        QCOMPARE(screen.twipsPerPixelY, 15.0);
        PictureFolder pictures;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            pictures.add(QLatin1String(name), QSize(300, 400));
        AppFixture app;
        app.display = screen;
        Context& ctx = app.start();
        selectFiles(ctx, pictures.path());
        QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
        QCOMPARE(ctx.state.maxid, 3);
        Form2* f2 = ctx.forms().form2();
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(ctx.display.width(f2->Imagex(n)), 2700.0);
            QCOMPARE(ctx.display.height(f2->Imagex(n)), 3600.0);
        }
        // Three upright cells fit in one row at every scale run.
        QCOMPARE(ctx.display.top(f2->Imagex(3)), ctx.display.top(f2->Imagex(1)));
        QCOMPARE(ctx.display.left(f2->Imagex(2)) - ctx.display.left(f2->Imagex(1)),
                 ctx.display.left(f2->Imagex(3)) - ctx.display.left(f2->Imagex(2)));
    }

    // The same folder makes the same sheet at any scale of the desktop: laid out in the window on
    // a screen of 1920 x 1080 pixels shown at this run's scale, the sheet saved for print is the
    // command line's, pixel for pixel. ctest runs it at the scales 1, 1.25 and 1.5.
    void sameSheetAsTheCommand()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (QSizeF(screen->geometry().size()) * screen->devicePixelRatio() != QSizeF(1920, 1080))
            QSKIP("the command line lays sheets out for a screen of 1920 x 1080 pixels");
        // Landscape, upright, square and wide pictures, their cells as wide as their shapes:
        // rows of unequal lengths, wrapping at the canvas width.
        PictureFolder pics;
        const QList<QSize> shapes{{64, 48}, {48, 64}, {50, 50}, {90, 30}};
        for (int i = 0; i < 14; ++i)
            pics.add(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), shapes[i % 4],
                     QColor::fromHsv(i * 25, 160, 200));
        AppFixture app(true);
        app.display = kumi::Display::primary();
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        chooseMenuItem(f1->m11->item(1));  // file names as captions
        selectFiles(ctx, pics.path());
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QCOMPARE(int(ctx.state.maxid), 14);
        QVERIFY(app.ui.done());
        // The command draws no title unless it is given one.
        chooseMenuItem(f1->al11->item(0));

        QTemporaryDir out;
        const QString fromWindow = out.filePath(QStringLiteral("window.png"));
        const QString fromCommand = out.filePath(QStringLiteral("command.png"));
        SheetRenderer renderer = rendererForSheet(ctx, takeSnapshot(ctx));
        QFile file(fromWindow);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString error;
        QVERIFY2(writeSheetPicture(file, renderer, OutputKind::Png, 100, 90, {}, &error),
                 qPrintable(error));
        file.close();

        QProcess command;
        command.start(QStringLiteral(KUMI_PROGRAM),
                      {QStringLiteral("sheet"), pics.path(), QStringLiteral("--caption"),
                       QStringLiteral("name"), QStringLiteral("--dpi"), QStringLiteral("100"),
                       QStringLiteral("--settings"), app.folder.file(QStringLiteral("bsize01.INI")),
                       QStringLiteral("-o"), fromCommand});
        QVERIFY(command.waitForFinished(120000));
        QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
        const QImage window(fromWindow), made(fromCommand);
        QVERIFY(!made.isNull());
        QCOMPARE(window.size(), made.size());
        QVERIFY(window.convertToFormat(QImage::Format_RGB32) ==
                made.convertToFormat(QImage::Format_RGB32));
    }

    // The open folders and the closed ones are drawn with icons of one size: an icon is drawn
    // at the size of the picture it gives for the list's icon size, never enlarged.
    void folderIconsAreOneSize()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        QVERIFY(f1->Dir1->setPath(dir.path()));
        const qreal ratio = f1->devicePixelRatioF();
        const int side =
            f1->Dir1->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, f1->Dir1);
        const QSize device = (QSizeF(side, side) * ratio).toSize();
        const int last = f1->Dir1->count() - 1;
        QCOMPARE(f1->Dir1->entryPath(last), dir.filePath(QStringLiteral("sub")));
        for (int row : {last - 1, last}) {
            const QPixmap drawn = f1->Dir1->item(row)->icon().pixmap(QSize(side, side), ratio);
            QCOMPARE(drawn.size(), device);
        }
    }

    // Label5 reads on from Label4 whatever the folder's name, and the colour sample keeps a
    // place of its own, clear of the other controls.
    void pathAndColourSampleKeepTheirPlaces()
    {
        QTemporaryDir dir;
        const QString longer = dir.filePath(QStringLiteral("とても長いフォルダーの名前"));
        QVERIFY(QDir().mkpath(longer));
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        f1->Label5->setCaption(QStringLiteral("/a.jpg"));
        QVERIFY(f1->Dir1->setPath(longer));
        QVERIFY(f1->Label5->x() >= f1->Label4->x() + f1->Label4->width());

        f1->Label11->setBackgroundColor(Qt::red);
        f1->Label11->setOpaque(true);
        const QRect sample(f1->Label11->mapTo(f1, QPoint(0, 0)), f1->Label11->size());
        QVERIFY(f1->rect().contains(sample));
        for (QWidget* other : {f1->Drive1->parentWidget(), static_cast<QWidget*>(f1->Combo2),
                               static_cast<QWidget*>(f1->Label14), static_cast<QWidget*>(f1->File1),
                               static_cast<QWidget*>(f1->Dir1), static_cast<QWidget*>(f1->Drive1),
                               static_cast<QWidget*>(f1->menuBar())})
            QVERIFY2(!sample.intersects(QRect(other->mapTo(f1, QPoint(0, 0)), other->size())),
                     qPrintable(other->objectName()));
    }
};

QTEST_MAIN(TstScaling)
#include "tst_scaling.moc"
