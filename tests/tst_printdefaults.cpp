// "印刷用に保存..." and "印刷..." as a person expects them: the paper turned to the sheet, the
// file in the picture folder named after the album, the PDF's title; and the space a saved sheet
// takes, told before it is drawn, against what the program really writes.
#include "core/form1.h"
#include "printing/estimate.h"
#include "printing/messages.h"
#include "printing/output.h"
#include "printing/printdialog.h"
#include "printing/renderer.h"
#include "sheet/form2.h"
#include "sheet/snapshot.h"
#include "support/photos.h"
#include "support/sheetfixture.h"
#include "support/smalldisk.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <functional>

using namespace kumi;
using namespace kumi::test;
using namespace kumi::printtext;

namespace {

QString addPhoto(PictureFolder& pics, const QString& name, QSize size, int seed)
{
    const QString path = pics.dir.filePath(name);
    writePhoto(path, size, seed);
    return path;
}

QAction* fileMenuItem(Form1* f1, const QString& text)
{
    for (QAction* a : f1->menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("ファイル"))
            for (QAction* item : a->menu()->actions())
                if (item->text() == text) return item;
    return nullptr;
}

QString pdfInfo(const QString& path, const QString& field)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(field + QLatin1Char(':'))) return line.mid(field.size() + 1).trimmed();
    return {};
}

// A started program with photos laid out: `sizeItem` of the "サイズ" menu, the title shown or
// not, over a pattern or not.
// Types `text` over what `box` holds, as a person does: a click, Ctrl+A, the keys.
void typeOver(QWidget* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

// The save dialog filled in: the file's name typed, the resolution too when one is given, ＯＫ.
std::function<void(QWidget*)> fillSaveDialog(const QString& path, const QString& resolution = {})
{
    return [path, resolution](QWidget* w) {
        auto* dialog = qobject_cast<PrintSaveDialog*>(w);
        QVERIFY(dialog);
        typeOver(dialog->nameEdit, path);
        if (!resolution.isEmpty()) typeOver(dialog->resolutionBox->lineEdit(), resolution);
        QTest::mouseClick(dialog->okButton, Qt::LeftButton);
    };
}

struct PhotoSheet : AppFixture {
    PictureFolder pics;
    Context& ctx;
    Form1* f1;
    Form2* f2;

    PhotoSheet(int count, int sizeItem, bool title, bool pattern)
        : AppFixture(true), ctx(start()), f1(ctx.forms().form1()), f2(ctx.forms().form2())
    {
        for (int i = 0; i < count; ++i)
            addPhoto(pics, QStringLiteral("p%1.jpg").arg(i + 1), QSize(1200, 900), i + 1);
        if (pattern) f1->Combo2->setText(QStringLiteral("模様3"));
        f1->m21->item(sizeItem)->trigger();
        selectFiles(ctx, pics.path());
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        if (title) f1->al11->item(1)->trigger();
    }
};

}  // namespace

class TstPrintDefaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void saveDefaults_data()
    {
        QTest::addColumn<int>("sizeItem");
        QTest::addColumn<bool>("title");
        QTest::addColumn<QString>("titleText");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("name");
        QTest::addRow("wide sheet with its title")
            << 3 << true << QString() << 1 << QStringLiteral("アルバム一覧表示");
        QTest::addRow("tall sheet without a title")
            << 7 << false << QString() << 0 << QStringLiteral("組写真");
        QTest::addRow("a title no file may be named")
            << 3 << true << QStringLiteral("旅/2026: 春") << 1 << QStringLiteral("旅_2026_ 春");
    }
    // The dialog opens on a file in the photos' folder named after the album, the paper turned
    // to the sheet; saved as it stands, the PDF carries the album's title and the program's name.
    void saveDefaults()
    {
        QFETCH(int, sizeItem);
        QFETCH(bool, title);
        QFETCH(QString, titleText);
        QFETCH(int, orientation);
        QFETCH(QString, name);
        PhotoSheet app(3, sizeItem, title, false);
        QCOMPARE(app.ctx.state.maxid, 3);
        if (!titleText.isEmpty()) {
            // Typed into the title's editor, as the input method commits it.
            QTest::mouseDClick(app.f2->Label1, Qt::LeftButton);
            app.f2->Text2->selectAll();
            QInputMethodEvent typed;
            typed.setCommitString(titleText);
            QCoreApplication::sendEvent(app.f2->Text2, &typed);
            QTest::keyClick(app.f2->Text2, Qt::Key_Return);
        }
        const QString expected = app.pics.dir.filePath(name + QStringLiteral(".pdf"));
        QString shownName;
        int shownOrientation = -1;
        app.ui.expectModal([&](QWidget* w) {
            auto* dialog = qobject_cast<PrintSaveDialog*>(w);
            QVERIFY(dialog);
            shownName = dialog->nameEdit->text();
            shownOrientation = dialog->orientationBox->currentIndex();
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
        });
        app.ui.expectMessageContaining(QStringLiteral("に保存が完了しました。"), kTitle);
        fileMenuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(shownName, QDir::toNativeSeparators(expected));
        QCOMPARE(shownOrientation, orientation);
        QVERIFY(QFileInfo(expected).isFile());
        const QString pdfTitle =
            title ? (titleText.isEmpty() ? QStringLiteral("アルバム一覧表示") : titleText)
                  : QStringLiteral("組写真");
        QCOMPARE(pdfInfo(expected, QStringLiteral("Title")), pdfTitle);
        QCOMPARE(pdfInfo(expected, QStringLiteral("Creator")), QStringLiteral("組写真"));
        // "842 x 595 pts (A4)": landscape when the first is the larger.
        const QString pages = pdfInfo(expected, QStringLiteral("Page size"));
        const QStringList sides = pages.split(QLatin1Char(' '));
        QVERIFY2(sides.size() >= 3, qPrintable(pages));
        QCOMPARE(sides[0].toDouble() > sides[2].toDouble(), orientation == 1);
    }

    // "印刷...": the preview shows the wide sheet on landscape paper, and the print dialog offers
    // the same default file as "印刷用に保存", not one in the program's own folder.
    void printDefaults()
    {
        PhotoSheet app(3, 3, true, false);
        const QString expected = app.pics.dir.filePath(QStringLiteral("アルバム一覧表示.pdf"));
        QPageLayout::Orientation shown = QPageLayout::Portrait;
        QString fileLine;
        app.ui.expectModal([&](QWidget* w) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(w);
            QVERIFY(preview);
            auto* widget = preview->findChild<QPrintPreviewWidget*>();
            QVERIFY(widget);
            QTRY_VERIFY(widget->pageCount() > 0);
            shown = widget->orientation();
            QAction* print = nullptr;
            for (QAction* a : preview->findChildren<QAction*>())
                if (a->text() == QStringLiteral("Print") || a->text() == QStringLiteral("印刷"))
                    print = a;
            QVERIFY(print);
            QToolButton* button = nullptr;
            for (QToolBar* bar : preview->findChildren<QToolBar*>())
                if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(print))) button = b;
            QVERIFY(button);
            QTimer::singleShot(0, [&] {
                auto* dialog = preview->findChild<QPrintDialog*>();
                if (!dialog) return;
                if (auto* line = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
                    fileLine = line->text();
                dialog->reject();
            });
            QTest::mouseClick(button, Qt::LeftButton);
            preview->reject();
        });
        fileMenuItem(app.f1, kPrintMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(shown, QPageLayout::Landscape);
        QCOMPARE(fileLine, expected);
    }

    // A disk with room for the file takes it, however little room is left beyond; on one too
    // small the save fails as the disk fills, says why in Japanese, and leaves nothing behind.
    void savesThatFitAreNotRefused_data()
    {
        QTest::addColumn<int>("kib");
        QTest::addColumn<bool>("fits");
        QTest::addRow("1 MiB free for a PDF of about 0.7 MB") << 1024 << true;
        QTest::addRow("64 KiB free") << 64 << false;
    }
    void savesThatFitAreNotRefused()
    {
        QFETCH(int, kib);
        QFETCH(bool, fits);
        SmallDisk disk(kib);
        if (!disk.mounted()) QSKIP("no file system of its own can be mounted here");
        PhotoSheet app(6, 3, true, false);
        const QString path = QDir(disk.path()).filePath(QStringLiteral("sheet.pdf"));
        app.ui.expectModal(fillSaveDialog(path));
        if (fits)
            app.ui.expectMessage(done(path), kTitle);
        else
            app.ui.expectMessage(failed(path, QStringLiteral("空き容量が足りません")), kTitle);
        fileMenuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 fits ? QStringList{"sheet.pdf"} : QStringList{});
    }

    // A picture that cannot fit on a small disk is refused before anything is drawn, with the
    // room needed and free in numbers a person can compare (under a megabyte free is never
    // "0 MB"); one that fills the disk on the way says so in Japanese. Nothing is left behind.
    void fullDiskSaysWhyInJapanese_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<bool>("refusedAtOnce");
        QTest::addRow("JPEG at 600 dpi, refused at once") << "sheet.jpg"
                                                          << "600" << true;
        QTest::addRow("JPEG filling the disk") << "sheet.jpg"
                                               << "150" << false;
        QTest::addRow("PNG, refused at once") << "sheet.png"
                                              << "150" << true;
    }
    void fullDiskSaysWhyInJapanese()
    {
        QFETCH(QString, name);
        QFETCH(QString, resolution);
        QFETCH(bool, refusedAtOnce);
        SmallDisk disk(64);
        if (!disk.mounted()) QSKIP("no file system of its own can be mounted here");
        PhotoSheet app(6, 3, true, false);
        const QString path = QDir(disk.path()).filePath(name);
        app.ui.expectModal(fillSaveDialog(path, resolution));
        if (refusedAtOnce)
            app.ui.expectMessageContaining(QStringLiteral("保存先の空き容量が足りません"), kTitle);
        else
            app.ui.expectMessage(failed(path, QStringLiteral("空き容量が足りません")), kTitle);
        fileMenuItem(app.f1, kSaveMenu)->trigger();
        QVERIFY(app.ui.done());
        if (refusedAtOnce) {
            const QString text = app.ui.messages.last().text;
            const QRegularExpressionMatch m =
                QRegularExpression(
                    QStringLiteral("約 ([0-9.]+) (KB|MB) 必要ですが，空きは ([0-9]+) KB です"))
                    .match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            const double needKb = m.captured(1).toDouble() * (m.captured(2) == u"MB" ? 1024 : 1);
            QVERIFY(m.captured(3).toInt() <= 64);
            QVERIFY(needKb > m.captured(3).toInt());
        }
        QVERIFY(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The estimate against the bytes the program really writes: never more than them at its
    // least (a save that fits is never refused), and near them as expected.
    void estimateAgainstRealOutputs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("pattern");
        for (bool pattern : {false, true}) {
            const char* under = pattern ? ", pattern" : "";
            for (int q : {70, 90, 100})
                QTest::addRow("JPEG 150 dpi q%d%s", q, under)
                    << int(OutputKind::Jpeg) << 150 << q << pattern;
            QTest::addRow("JPEG 300 dpi q90%s", under)
                << int(OutputKind::Jpeg) << 300 << 90 << pattern;
            QTest::addRow("PNG 150 dpi%s", under) << int(OutputKind::Png) << 150 << 0 << pattern;
            QTest::addRow("PDF A4 300 dpi%s", under) << int(OutputKind::Pdf) << 300 << 0 << pattern;
            QTest::addRow("PDF A4 150 dpi%s", under) << int(OutputKind::Pdf) << 150 << 0 << pattern;
        }
    }
    void estimateAgainstRealOutputs()
    {
        QFETCH(int, kind);
        QFETCH(int, dpi);
        QFETCH(int, quality);
        QFETCH(bool, pattern);
        PhotoSheet app(6, 3, true, pattern);
        const SheetSnapshot sheet = takeSnapshot(app.ctx);
        SheetRenderer renderer = rendererForSheet(app.ctx, sheet);
        PaperChoice paper;
        paper.orientation = QPageLayout::Landscape;
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        QString error;
        const bool written =
            kind == int(OutputKind::Pdf)
                ? writeSheetPdf(out, renderer, dpi, paper, {}, &error)
                : writeSheetPicture(out, renderer, OutputKind(kind), dpi, quality, {}, &error);
        QVERIFY2(written, qPrintable(error));
        const qint64 real = out.size();
        const OutputEstimate estimate =
            estimateSheetOutput(sheet, OutputKind(kind), dpi, quality, paper);
        const QString figures = QStringLiteral("real %1, expected %2, least %3")
                                    .arg(real)
                                    .arg(estimate.expected)
                                    .arg(estimate.least);
        QVERIFY2(estimate.least <= real, qPrintable(figures));
        QVERIFY2(real <= 2 * estimate.expected && estimate.expected <= 2 * real,
                 qPrintable(figures));
    }
};

QTEST_MAIN(TstPrintDefaults)
#include "tst_printdefaults.moc"
