// `kumishashin sheet`: the real program run as a child process, as a person or a script runs it,
// and the same sheet made in the window by the same choices.
#include "app/sheetcommand.h"
#include "core/form1.h"
#include "keeping/commands.h"
#include "keeping/sheetfile.h"
#include "printing/messages.h"
#include "printing/printdialog.h"
#include "sheet/form6.h"
#include "sheet/snapshot.h"
#include "sheet/title.h"
#include "support/appfixture.h"
#include "support/menus.h"
#include "support/photos.h"
#include "support/sheetfixture.h"
#include "support/smalldisk.h"
#include "tst_styling_common.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {

struct Run {
    int status = -1;
    QString errors;
};

Run runCommand(const QStringList& args, const QString& folder = {})
{
    QProcess child;
    if (!folder.isEmpty()) child.setWorkingDirectory(folder);
    child.start(QStringLiteral(KUMI_PROGRAM), QStringList{QStringLiteral("sheet")} + args);
    child.waitForFinished(120000);
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromLocal8Bit(child.readAllStandardError())};
}

QString pdfInfo(const QString& path)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    info.waitForFinished();
    return QString::fromLocal8Bit(info.readAllStandardOutput());
}

int pdfPages(const QString& path)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdfInfo(path));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Pictures of their own colour each, so that a sheet shows which went where.
void addColouredPictures(PictureFolder& folder, int count, QSize size = QSize(64, 48))
{
    for (int i = 0; i < count; ++i)
        folder.add(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                   i % 3 ? size : size.transposed(), QColor::fromHsv((i * 37) % 360, 160, 200));
}

// Photos with detail in every pixel (every third one upright), so that a picture resampled
// another way than the window's shows in the sheet.
void addDetailedPhotos(PictureFolder& folder, int count, QSize size)
{
    for (int i = 0; i < count; ++i) {
        QImage image(i % 3 ? size : size.transposed(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y,
                               qRgb((x * 7 + i * 40) % 256, (y * 5 + x * y / 64) % 256,
                                    ((x ^ y) * 3 + i * 17) % 256));
        image.save(folder.path() + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                   "JPEG", 90);
    }
}

// The text a PDF carries for copying and searching, as a person's PDF reader extracts it.
QString pdfText(const QString& path)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// A folder of pictures that the file list shows but that cannot be read.
void addBrokenPictures(PictureFolder& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile bad(folder.dir.filePath(QStringLiteral("broken%1.jpg").arg(i)));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xd8\xff\xe0 not a photo");
    }
}

// A process of this machine that has ended: its number is no running process's.
qint64 endedProcess()
{
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    shell.waitForFinished();
    return shell.readAllStandardOutput().trimmed().toLongLong();
}

QString stagedName(const QString& target, qint64 pid)
{
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")), QStringLiteral("_"));
    return QStringLiteral(".%1.kumi-%2-%3.part").arg(target, host).arg(pid);
}

// Words a person types into captions and titles: kanji that Japanese fonts draw with the glyph of
// a radical too (日 and ⽇, 長 and ⻑), kana, and full-width signs.
const QStringList kTypedWords{
    "日本",     "行事",     "長野",     "山田太郎",   "入学式", "子供",   "見学",        "金曜日",
    "青空",     "食事",     "風景",     "高校",       "門前",   "雨",     "麦",          "鳥",
    "魚",       "竹",       "言葉",     "走る",       "母校",   "黄色",   "一二三",      "ひらがな",
    "カタカナ", "ー・。、", "「写真」", "（１２３）", "！？：", "～＆％", "ＡＢＣ＋－＝"};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSheetCommand : public QObject {
    Q_OBJECT

private slots:
    // Each option with a good value is taken; bad values, unknown options, missing paths and a
    // folder without pictures are refused with a reason and status 2, and nothing is written.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");  // on stderr, or in pdfinfo's answer for status 0

        const QStringList in{QStringLiteral("@pics")};
        auto row = [&](const char* name, QStringList args, int status, const QString& says) {
            QTest::newRow(name) << args << status << says;
        };
        row("every sheet option",
            in + QStringList{"--caption", "path", "--cell", "3600x2700", "--widths", "equal",
                             "--canvas", "1.5", "--title", "運動会", "--title-size", "20",
                             "--background", "#ffeecc", "--pattern", "3", "--settings", "@settings",
                             "--quiet"},
            0, "Pages:           1");
        row("output options",
            in + QStringList{"--dpi=150", "--paper", "a3", "--orientation", "portrait", "--fit",
                             "--quality", "70"},
            0, "(A3)");
        row("a typed cell size and equal widths",
            in + QStringList{"--cell", "4000 x 3000", "--widths", "equal"}, 0,
            "Pages:           1");
        row("unknown option", in + QStringList{"--colour", "red"}, 2, "unknown option: --colour");
        row("caption mode", in + QStringList{"--caption", "title"}, 2, "--caption");
        row("cell not a size", in + QStringList{"--cell", "big"}, 2, "--cell");
        row("cell out of range", in + QStringList{"--cell", "0x0"}, 2, "「横」");
        row("width rule", in + QStringList{"--widths", "wide"}, 2, "--widths");
        row("canvas width", in + QStringList{"--canvas", "4"}, 2, "--canvas");
        row("title size", in + QStringList{"--title", "T", "--title-size", "abc"}, 2,
            kNoSuchFontText);
        row("title face", in + QStringList{"--title", "T", "--title-font", "No Such Face"}, 2,
            kNoSuchFontText);
        row("face without a title", in + QStringList{"--title-font", "ＭＳ 明朝"}, 2, "--title");
        row("background", in + QStringList{"--background", "sky"}, 2, "--background");
        row("pattern", in + QStringList{"--pattern", "22"}, 2, "--pattern");
        row("dpi", in + QStringList{"--dpi", "50"}, 2, "--dpi");
        row("paper for a picture", in + QStringList{"--paper", "a3", "-o", "@out/s.jpg"}, 2,
            "--paper");
        row("true size for a picture", in + QStringList{"--true-size", "-o", "@out/s.png"}, 2,
            "--paper");
        row("pictures a sheet", in + QStringList{"--per-sheet", "101"}, 2, "--per-sheet");
        row("no pictures a sheet", in + QStringList{"--per-sheet", "0"}, 2, "--per-sheet");
        row("sheets backwards", in + QStringList{"--sheets", "3-2"}, 2, "--sheets");
        row("sheets from 0", in + QStringList{"--sheets", "0-1"}, 2, "--sheets");
        row("sheets not numbers", in + QStringList{"--sheets", "a-b"}, 2, "--sheets");
        row("sheets past the run", in + QStringList{"--sheets", "2-3"}, 2, "makes 1");
        row("split of a saved sheet", QStringList{"--sheet", "@settings", "--per-sheet", "5"}, 2,
            "--sheet");
        row("quality", in + QStringList{"--quality", "0"}, 2, "--quality");
        row("paper", in + QStringList{"--paper", "A0"}, 2, "--paper");
        row("orientation", in + QStringList{"--orientation", "up"}, 2, "--orientation");
        row("value missing", in + QStringList{"--dpi"}, 2, "--dpi needs a value");
        row("settings missing", in + QStringList{"--settings", "@out/none.INI"}, 2, "none.INI");
        row("settings broken", in + QStringList{"--settings", "@broken"}, 2, "bsize01.INI");
        row("sheet file with pictures", in + QStringList{"--sheet", "@settings"}, 2, "--sheet");
        row("missing path", QStringList{"@out/gone"}, 2, "gone");
        row("empty folder", QStringList{"@out"}, 2, "no pictures");
        row("no pictures", QStringList{}, 2, "no pictures given");
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        PictureFolder pics;
        addColouredPictures(pics, 3);
        QTemporaryDir out, files;
        const QString settings = files.filePath(QStringLiteral("bsize01.INI"));
        QFile::copy(resourcesFolder() + QStringLiteral("/bsize01.INI"), settings);
        const QString broken = files.filePath(QStringLiteral("mine.INI"));
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("\"720\",\"abc\"\r\n");
        b.close();
        for (QString& a : args)
            a.replace(QStringLiteral("@pics"), pics.path())
                .replace(QStringLiteral("@settings"), settings)
                .replace(QStringLiteral("@broken"), broken)
                .replace(QStringLiteral("@out"), out.path());
        const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
        const Run run = runCommand(QStringList{QStringLiteral("-o"), pdf} + args);
        QVERIFY2(run.status == status, qPrintable(run.errors));
        if (status == 0) {
            QVERIFY2(pdfInfo(pdf).contains(says), qPrintable(pdfInfo(pdf)));
        } else {
            QVERIFY2(run.errors.contains(says), qPrintable(run.errors));
            QCOMPARE(entries(out.path()), QStringList());
        }
    }

    // Outputs the command cannot take: an extension of no kind, none at all.
    void outputRefused_data()
    {
        QTest::addColumn<QStringList>("output");
        QTest::addRow("no -o") << QStringList{};
        QTest::addRow("a GIF") << QStringList{"-o", "sheet.gif"};
    }
    void outputRefused()
    {
        QFETCH(QStringList, output);
        PictureFolder pics;
        addColouredPictures(pics, 1);
        QTemporaryDir out;
        const Run run = runCommand(QStringList{pics.path()} + output, out.path());
        QVERIFY2(run.status == 2, qPrintable(run.errors));
        QVERIFY(run.errors.contains(QStringLiteral("output")));
        QCOMPARE(entries(out.path()), QStringList());
    }

    // A sheet holds 100 pictures: 250 make three pages of one PDF, or three numbered pictures.
    void twoHundredFiftyPictures()
    {
        PictureFolder pics;
        addColouredPictures(pics, 250, QSize(32, 24));
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("album.pdf"));
        Run run = runCommand({pics.path(), QStringLiteral("-o"), pdf});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QCOMPARE(pdfPages(pdf), 3);
        // Not a terminal: plain lines, one a step, no bar drawn in place.
        QVERIFY(!run.errors.contains(QLatin1Char('\r')));
        QVERIFY2(run.errors.contains(QStringLiteral("sheet 3/3: 50 pictures laid out")),
                 qPrintable(run.errors));

        run = runCommand({pics.path(), QStringLiteral("--quiet"), QStringLiteral("--dpi"),
                          QStringLiteral("72"), QStringLiteral("-o"),
                          out.filePath(QStringLiteral("album.png"))});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QCOMPARE(run.errors, QString());
        QCOMPARE(entries(out.path()),
                 (QStringList{"album-01.png", "album-02.png", "album-03.png", "album.pdf"}));
        // The last sheet holds the last 50: it is shorter than a full one.
        const QSize full = QImageReader(out.filePath(QStringLiteral("album-01.png"))).size();
        const QSize last = QImageReader(out.filePath(QStringLiteral("album-03.png"))).size();
        QVERIFY(full.isValid() && last.isValid());
        QCOMPARE(last.width(), full.width());
        QVERIFY(last.height() < full.height());
    }

    // The window's sheet with the same choices, saved for print there, is the command's sheet
    // to the pixel. Both lay out for the command's screen.
    // Also for photos the sheet draws larger than their cells, which the command decodes once
    // at the size drawn where the window decodes them for the cell and again for the sheet.
    void sameSheetAsTheWindow_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QString>("dpi");
        QTest::addRow("pictures smaller than their cells") << QSize() << QStringLiteral("100");
        QTest::addRow("photos drawn larger than their cells")
            << QSize(900, 600) << QStringLiteral("300");
    }
    void sameSheetAsTheWindow()
    {
        QFETCH(QSize, photo);
        QFETCH(QString, dpi);
        PictureFolder pics;
        if (photo.isEmpty())
            addColouredPictures(pics, 12, QSize(120, 90));
        else
            addDetailedPhotos(pics, 12, photo);
        QTemporaryDir out;
        const QString fromWindow = out.filePath(QStringLiteral("window.png"));
        const QString fromCommand = out.filePath(QStringLiteral("command.png"));

        AppFixture app(true);
        app.display = kSheetCommandScreen;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        chooseMenuItem(f1->m11->item(1));      // 見出し: ファイル名
        chooseMenuItem(f1->scwid11->item(2));  // 画面幅の１．５倍
        chooseMenuItem(f1->m21->item(2));      // 3600x2700
        app.ui.expectModal([](QWidget* w) {
            auto* dialog = qobject_cast<Form6*>(w);
            QVERIFY(dialog);
            typeInto(dialog->Text1, QStringLiteral("運動会"));
            QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        });
        chooseMenuItem(f1->al11->item(2));  // 表示内容設定
        chooseMenuItem(f1->al11->item(1));  // 有り
        f1->Combo2->setFocus();
        QTest::keyClick(f1->Combo2, Qt::Key_Home);
        for (int i = 0; i < 4; ++i) QTest::keyClick(f1->Combo2, Qt::Key_Down);  // 模様4
        selectFiles(ctx, pics.path());
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QVERIFY(app.ui.done());
        QCOMPARE(ctx.state.maxid, 12);

        app.ui.expectModal([&](QWidget* w) {
            auto* dialog = qobject_cast<PrintSaveDialog*>(w);
            QVERIFY(dialog);
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            dialog->kindBox->setFocus();
            QTest::keyClick(dialog->kindBox, Qt::Key_End);  // PNG
            typeInto(dialog->resolutionBox->lineEdit(), dpi);
            typeInto(dialog->nameEdit, fromWindow);
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
        });
        app.ui.expectMessage(printtext::done(fromWindow), printtext::kTitle);
        chooseMenuItem(f1->findChild<QAction*>(QStringLiteral("printsave1")));
        QVERIFY(app.ui.done());

        const Run run =
            runCommand({pics.path(), "--caption", "name", "--canvas", "1.5", "--cell", "3600x2700",
                        "--title", "運動会", "--pattern", "4", "--dpi", dpi, "--settings",
                        app.folder.file("bsize01.INI"), "-o", fromCommand});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        const QImage window(fromWindow), command(fromCommand);
        QVERIFY(!window.isNull());
        QCOMPARE(command.size(), window.size());
        QVERIFY(command.convertToFormat(QImage::Format_RGB32) ==
                window.convertToFormat(QImage::Format_RGB32));
    }

    // A saved sheet file is drawn as it stands; a picture gone since keeps its empty cell, is
    // named, and gives status 1.
    void savedSheetFile_data()
    {
        QTest::addColumn<bool>("removeOne");
        QTest::addRow("every picture there") << false;
        QTest::addRow("one picture gone") << true;
    }
    void savedSheetFile()
    {
        QFETCH(bool, removeOne);
        PictureFolder pics;
        addColouredPictures(pics, 4);
        QTemporaryDir out;
        const QString sheetFile = out.filePath(QStringLiteral("album.kumi"));
        {
            AppFixture app;
            Context& ctx = app.start();
            selectFiles(ctx, pics.path());
            QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
            QCOMPARE(ctx.state.maxid, 4);
            QFile file(sheetFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(sheetToJson(takeSnapshot(ctx), sheetFile));
        }
        if (removeOne) QVERIFY(QFile::remove(pics.dir.filePath(QStringLiteral("p002.jpg"))));
        const QString pdf = out.filePath(QStringLiteral("album.pdf"));
        const Run run =
            runCommand({QStringLiteral("--sheet"), sheetFile, QStringLiteral("-o"), pdf});
        QVERIFY2(run.status == (removeOne ? 1 : 0), qPrintable(run.errors));
        QCOMPARE(run.errors.contains(keepingtext::kMissing), removeOne);
        QCOMPARE(run.errors.contains(QStringLiteral("p002.jpg")), removeOne);
        QCOMPARE(pdfPages(pdf), 1);
    }

    // A file that cannot be read is named with its reason and skipped: the sheet is still made,
    // with status 1.
    void skippedFile()
    {
        PictureFolder pics;
        addColouredPictures(pics, 2);
        QFile bad(pics.dir.filePath(QStringLiteral("broken.jpg")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xd8\xff\xe0 not a photo");
        bad.close();
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
        const Run run = runCommand({pics.path(), QStringLiteral("-o"), pdf});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.errors.contains(QStringLiteral("broken.jpg（")), qPrintable(run.errors));
        QVERIFY2(run.errors.contains(QStringLiteral("2 pictures laid out")),
                 qPrintable(run.errors));
        QCOMPARE(pdfPages(pdf), 1);
    }

    // An output that is there already is kept unless --force: nothing is written, status 3, and
    // for numbered pictures none of the set is made when one of them is in the way.
    void existingOutput_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("existing");
        QTest::addRow("a PDF") << 3 << "sheet.pdf"
                               << "sheet.pdf";
        QTest::addRow("the second of three JPEG sheets") << 250 << "sheet.jpg"
                                                         << "sheet-02.jpg";
    }
    void existingOutput()
    {
        QFETCH(int, pictures);
        QFETCH(QString, output);
        QFETCH(QString, existing);
        PictureFolder pics;
        addColouredPictures(pics, pictures, QSize(32, 24));
        QTemporaryDir out;
        QFile old(out.filePath(existing));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept");
        old.close();

        Run run = runCommand({pics.path(), QStringLiteral("-o"), out.filePath(output)});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.errors.contains(existing + QStringLiteral(" はすでにあります")),
                 qPrintable(run.errors));
        QCOMPARE(entries(out.path()), QStringList{existing});
        QCOMPARE(contents(out.filePath(existing)), QByteArray("kept"));

        run = runCommand(
            {pics.path(), QStringLiteral("--force"), QStringLiteral("-o"), out.filePath(output)});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QVERIFY(contents(out.filePath(existing)) != QByteArray("kept"));
    }

    // A disk that fills up on the way: status 3, the reason in Japanese, and neither a part of a
    // file nor the sheets written before the failure are left.
    void fullDiskLeavesNothing_data()
    {
        QTest::addColumn<int>("kib");
        QTest::addColumn<int>("photos");  // photo-like 1200 x 900, else 250 small pictures
        QTest::addColumn<QStringList>("args");
        QTest::addRow("three PNG sheets")
            << 512 << 0 << QStringList{"--dpi", "300", "-o", "@disk/s.png"};
        QTest::addRow("a JPEG sheet that passes the check")
            << 64 << 6 << QStringList{"--cell", "7200x5400", "--dpi", "150", "-o", "@disk/s.jpg"};
    }
    void fullDiskLeavesNothing()
    {
        QFETCH(int, kib);
        QFETCH(int, photos);
        QFETCH(QStringList, args);
        SmallDisk disk(kib);
        if (!disk.mounted()) QSKIP("no small file system can be mounted here");
        PictureFolder pics;
        if (photos == 0) addColouredPictures(pics, 250, QSize(64, 48));
        for (int i = 0; i < photos; ++i)
            writePhoto(pics.dir.filePath(QStringLiteral("p%1.jpg").arg(i)), {1200, 900}, i + 1);
        args.replaceInStrings(QStringLiteral("@disk"), disk.path());
        const Run run = runCommand(QStringList{pics.path()} + args);
        QCOMPARE(run.status, 3);
        QVERIFY2(run.errors.contains(QStringLiteral("空き容量が足りません")),
                 qPrintable(run.errors));
        QVERIFY2(!run.errors.contains(QStringLiteral("No space")), qPrintable(run.errors));
        QCOMPARE(entries(disk.path()), QStringList());
    }

    // An output that surely cannot fit is refused before it is drawn, for every kind, with the
    // room it needs and the room there is: the figures are those of the real output.
    void fullDiskMessageTellsTheTrueSize_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("dpi");
        QTest::addRow("PDF") << "pdf"
                             << "300";
        QTest::addRow("JPEG") << "jpg"
                              << "150";
        QTest::addRow("PNG") << "png"
                             << "72";
    }
    void fullDiskMessageTellsTheTrueSize()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, dpi);
        SmallDisk disk(16);
        if (!disk.mounted()) QSKIP("no small file system can be mounted here");
        PictureFolder pics;
        for (int i = 0; i < 4; ++i)
            writePhoto(pics.dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                       QSize(640, 480), i + 1);
        const QStringList args{pics.path(), "--cell", "9600x7200", "--dpi", dpi, "--quiet", "-o"};
        const Run refused = runCommand(args + QStringList{disk.path() + "/s." + suffix});
        QCOMPARE(refused.status, 3);
        QCOMPARE(entries(disk.path()), QStringList());
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("約 ([0-9.]+) (KB|MB) 必要ですが，空きは ([0-9.]+) (KB|MB) です"))
                .match(refused.errors);
        QVERIFY2(m.hasMatch(), qPrintable(refused.errors));
        auto bytes = [&](int number) {
            return m.captured(number).toDouble() *
                   (m.captured(number + 1) == u"MB" ? 1024.0 * 1024 : 1024.0);
        };

        QTemporaryDir out;
        const QString written = out.filePath("s." + suffix);
        const Run run = runCommand(args + QStringList{written});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        const double real = double(QFileInfo(written).size());
        const QString figures =
            QStringLiteral("%1; real %2 bytes").arg(refused.errors).arg(qint64(real));
        QVERIFY2(bytes(1) >= real / 2 && bytes(1) <= real * 2, qPrintable(figures));
        QVERIFY2(bytes(3) <= 16 * 1024, qPrintable(figures));
    }

    // A picture wider than JPEG holds is refused before any picture is laid out: the canvas's
    // width is known from the options.
    void tooWideRefusedBeforeTheLayout()
    {
        PictureFolder pics;
        addColouredPictures(pics, 2);
        QTemporaryDir out;
        const Run run = runCommand({pics.path(), "--canvas", "3", "--dpi", "1200", "-o",
                                    out.filePath(QStringLiteral("wide.jpg"))});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.errors.contains(QStringLiteral("出力する画像が大きすぎます（72000 × ")),
                 qPrintable(run.errors));
        QVERIFY2(!run.errors.contains(QStringLiteral("laid out")), qPrintable(run.errors));
        QCOMPARE(entries(out.path()), QStringList());
    }

    // The PDF's text copies and searches as it was typed, in the title and in the captions, from
    // "印刷用に保存..." and from the command alike.
    void pdfTextIsTheTypedText_data()
    {
        QTest::addColumn<bool>("fromWindow");
        QTest::addRow("印刷用に保存...") << true;
        QTest::addRow("kumishashin sheet") << false;
    }
    void pdfTextIsTheTypedText()
    {
        QFETCH(bool, fromWindow);
        PictureFolder pics;
        for (const QString& word : kTypedWords) pics.add(word + QStringLiteral(".jpg"), {32, 24});
        const QString title = kTypedWords.mid(0, 23).join(QStringLiteral("・"));
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
        if (fromWindow) {
            AppFixture app(true);
            app.display = kSheetCommandScreen;
            Context& ctx = app.start();
            Form1* f1 = ctx.forms().form1();
            f1->show();
            chooseMenuItem(f1->m11->item(1));  // 見出し: ファイル名
            app.ui.expectModal([&](QWidget* w) {
                auto* dialog = qobject_cast<Form6*>(w);
                QVERIFY(dialog);
                typeInto(dialog->Text1, title);
                QTest::mouseClick(dialog->Command1, Qt::LeftButton);
            });
            chooseMenuItem(f1->al11->item(2));  // 表示内容設定
            chooseMenuItem(f1->al11->item(1));  // 有り
            selectFiles(ctx, pics.path());
            QTest::mouseClick(f1->Command7, Qt::LeftButton);
            QCOMPARE(ctx.state.maxid, int(kTypedWords.size()));
            app.ui.expectModal([&](QWidget* w) {
                auto* dialog = qobject_cast<PrintSaveDialog*>(w);
                QVERIFY(dialog);
                typeInto(dialog->nameEdit, pdf);
                QTest::mouseClick(dialog->okButton, Qt::LeftButton);
            });
            app.ui.expectMessage(printtext::done(pdf), printtext::kTitle);
            chooseMenuItem(f1->findChild<QAction*>(QStringLiteral("printsave1")));
            QVERIFY(app.ui.done());
        } else {
            const Run run = runCommand(
                {pics.path(), "--caption", "name", "--title", title, "--quiet", "-o", pdf});
            QVERIFY2(run.status == 0, qPrintable(run.errors));
        }
        // Still a whole PDF/A document: the reader finds nothing wrong, the sRGB intent is there.
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished();
        QCOMPARE(info.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(info.readAllStandardError()), QString());
        QVERIFY(contents(pdf).contains("/OutputIntents"));

        const QString text = pdfText(pdf);
        QStringList missing;
        if (!text.contains(title)) missing << title;
        for (const QString& word : kTypedWords)
            if (!text.contains(word + QStringLiteral(".jpg"))) missing << word;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the text: %1\n%2")
                                                   .arg(missing.join(QLatin1Char(' ')), text)));
    }

    // The album title is drawn only when --title gives one.
    void titleOnlyWhenAsked_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");  // empty: none drawn
        QTest::addRow("captions, no title") << QStringList{"--caption", "name"} << QString();
        QTest::addRow("a title") << QStringList{"--caption", "name", "--title", "遠足"} << "遠足";
    }
    void titleOnlyWhenAsked()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        PictureFolder pics;
        addColouredPictures(pics, 2);
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
        const Run run = runCommand(QStringList{pics.path(), "--quiet", "-o", pdf} + args);
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("p000.jpg")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("アルバム一覧表示")), qPrintable(text));
        if (!title.isEmpty()) QVERIFY2(text.contains(title), qPrintable(text));
    }

    // An output that is one of the pictures it is made from, by its name or through a link, is
    // refused before any work, --force or not, and the picture is kept.
    void outputThatIsAnInputIsRefused_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"the picture itself", "a hard link to it", "a symbolic link to it",
                                "a numbered sheet's name"})
            QTest::addRow("%s", way) << QString::fromLatin1(way);
    }
    void outputThatIsAnInputIsRefused()
    {
        QFETCH(QString, way);
        PictureFolder pics;
        addColouredPictures(pics, 3);
        const QString photo = pics.dir.filePath(QStringLiteral("p001.jpg"));
        const QByteArray before = contents(photo);
        QTemporaryDir out;
        QString output = photo;
        QStringList extra;
        if (way == QLatin1String("a hard link to it")) {
            output = out.filePath(QStringLiteral("link.jpg"));
            QVERIFY(::link(QFile::encodeName(photo), QFile::encodeName(output)) == 0);
        } else if (way == QLatin1String("a symbolic link to it")) {
            output = out.filePath(QStringLiteral("link.jpg"));
            QVERIFY(QFile::link(photo, output));
        } else if (way == QLatin1String("a numbered sheet's name")) {
            // Two sheets of two: "s-01.jpg" and "s-02.jpg", the second a picture given.
            pics.add(QStringLiteral("s-02.jpg"), {64, 48});
            output = pics.dir.filePath(QStringLiteral("s.jpg"));
            extra << "--per-sheet"
                  << "2";
        }
        const QByteArray numbered = contents(pics.dir.filePath(QStringLiteral("s-02.jpg")));
        const Run run =
            runCommand(QStringList{pics.path(), "--force", "--dpi", "72", "-o", output} + extra);
        QVERIFY2(run.status == 2, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(QStringLiteral("同じファイル")), qPrintable(run.errors));
        QCOMPARE(contents(photo), before);
        QCOMPARE(contents(pics.dir.filePath(QStringLiteral("s-02.jpg"))), numbered);
    }

    // The staged pictures a killed run left in the output's folder (hidden, named after their
    // target and the run's process) are removed by the next run into that folder: only those of
    // a process that no longer runs, nothing that merely looks like them.
    void staleStagedPicturesAreRemoved()
    {
        PictureFolder pics;
        addColouredPictures(pics, 3);
        QTemporaryDir out;
        const qint64 ended = endedProcess();
        QVERIFY(ended > 0);
        const QString stale = stagedName(QStringLiteral("old-01.png"), ended);
        const QStringList kept{
            stagedName(QStringLiteral("old-02.png"), QCoreApplication::applicationPid()),
            stagedName(QStringLiteral("old-03.png"), ended).mid(1),  // not hidden
            stagedName(QStringLiteral("old-04.png"), ended) + QStringLiteral(".bak"),
            QStringLiteral(".old-05.png.kumi-%1.part").arg(ended),  // no machine named
            QStringLiteral(".old-06.png.kumi-other-host-%1.part").arg(ended),
            QStringLiteral("photo.jpg")};
        const QStringList made = QStringList(kept) << stale;
        for (const QString& name : made) {
            QFile f(out.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("staged");
        }
        QVERIFY(QDir(out.path()).mkdir(stagedName(QStringLiteral("old-07.png"), ended)));
        const Run run = runCommand(
            {pics.path(), "--dpi", "72", "--quiet", "-o", out.filePath(QStringLiteral("new.png"))});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QStringList expected = kept;
        expected << stagedName(QStringLiteral("old-07.png"), ended) << "new.png";
        expected.sort();
        QStringList found =
            QDir(out.path())
                .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name);
        found.sort();
        QCOMPARE(found, expected);
    }

    // A run in which no picture could be placed says so in the same words for every kind of
    // output, and writes nothing.
    void nothingPlacedSaysSoForEveryKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("PDF") << "sheet.pdf";
        QTest::addRow("JPEG") << "sheet.jpg";
        QTest::addRow("PNG") << "sheet.png";
    }
    void nothingPlacedSaysSoForEveryKind()
    {
        QFETCH(QString, name);
        PictureFolder pics;
        addBrokenPictures(pics, 2);
        QTemporaryDir out;
        const QString output = out.filePath(name);
        const Run run = runCommand({pics.path(), "-o", output});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.errors.contains(printtext::failed(output, printtext::kNothingPlaced)),
                 qPrintable(run.errors));
        QCOMPARE(entries(out.path()), QStringList());
    }

    // A label of a sheet file drawn too small to take a pixel is named as too small, not too
    // large; one drawn too large still is.
    void labelSizesOfASheetFile_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("says");
        QTest::addRow("a caption at 0.0001 pt")
            << 0.0001 << "小さすぎて描けません（0.0001 ポイント）";
        QTest::addRow("a caption at 2000 pt") << 2000.0 << "大きすぎます";
    }
    void labelSizesOfASheetFile()
    {
        QFETCH(double, size);
        QFETCH(QString, says);
        PictureFolder pics;
        addColouredPictures(pics, 2);
        QTemporaryDir out;
        const QString sheetFile = out.filePath(QStringLiteral("album.kumi"));
        QByteArray json;
        {
            AppFixture app;
            Context& ctx = app.start();
            ctx.forms().form1()->m11->item(2)->trigger();  // 見出し: パス名
            selectFiles(ctx, pics.path());
            QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
            QCOMPARE(ctx.state.maxid, 2);
            SheetSnapshot sheet = takeSnapshot(ctx);
            sheet.cells[1].caption.pointSize = size;
            json = sheetToJson(sheet, sheetFile);
        }
        QFile file(sheetFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        const Run run = runCommand({"--sheet", sheetFile, "-o", out.filePath("sheet.pdf")});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.errors.contains(QStringLiteral("写真 2 の見出し")), qPrintable(run.errors));
        QVERIFY2(run.errors.contains(says), qPrintable(run.errors));
    }

    // --sheets makes exactly those sheets of the split --per-sheet gives, numbered as in the
    // whole run: three runs over parts of it make the whole run's files, byte for byte. For PDF
    // a part is a PDF of its sheets' pages.
    void partsOfARunMakeTheWholeRunsFiles()
    {
        PictureFolder pics;
        addColouredPictures(pics, 7, QSize(32, 24));
        QTemporaryDir whole, parts;
        const QStringList args{pics.path(), "--per-sheet", "2",      "--dpi",
                               "72",        "--caption",   "number", "--quiet"};
        Run run = runCommand(args + QStringList{"-o", whole.filePath("s.png")});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        const QStringList files{"s-01.png", "s-02.png", "s-03.png", "s-04.png"};
        QCOMPARE(entries(whole.path()), files);
        // The last range reaches past the last sheet: the sheets there are.
        for (const char* range : {"1-1", "2-3", "4-9"}) {
            run = runCommand(args + QStringList{"--sheets", range, "-o", parts.filePath("s.png")});
            QVERIFY2(run.status == 0, qPrintable(run.errors));
        }
        QCOMPARE(entries(parts.path()), files);
        for (const QString& file : files)
            QVERIFY2(contents(parts.filePath(file)) == contents(whole.filePath(file)),
                     qPrintable(file));

        run = runCommand(args + QStringList{"--sheets", "2-3", "-o", parts.filePath("s.pdf")});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QCOMPARE(pdfPages(parts.filePath("s.pdf")), 2);
    }
};

QTEST_MAIN(TestSheetCommand)
#include "tst_sheetcommand.moc"
