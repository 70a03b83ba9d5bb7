// Keeping the work: album sheet files saved and opened again, broken files refused, undo and redo
// of every kind of change, and the recovery file of a run that did not end cleanly.
#include "core/selection.h"
#include "keeping/commands.h"
#include "keeping/history.h"
#include "keeping/keeper.h"
#include "keeping/sheetfile.h"
#include "sheet/form4.h"
#include "sheet/sheetview.h"
#include "sheet/snapshot.h"
#include "support/menus.h"
#include "tst_styling_common.h"
#include "viewer/form3.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace kumi;
using namespace kumi::test;
using namespace kumi::keepingtext;

namespace {

// A started program with the pattern pictures, pictures of its own and the keeping commands at
// hand.
struct KeepApp : AppFixture {
    Context& ctx;
    Form1* f1;
    Form2* f2;
    PictureFolder pics;
    // Where layOut makes its pictures: a folder of the test's own when they must outlive the
    // program.
    PictureFolder* source = &pics;
    int made = 0;

    KeepApp() : AppFixture(true), ctx(start()), f1(ctx.forms().form1()), f2(ctx.forms().form2())
    {
        f1->show();  // as the program shows it at start
    }

    void choose(MenuArray* menu, int k) { menu->item(k)->trigger(); }
    void place(PictureFolder& folder, const QStringList& names)
    {
        selectFiles(ctx, folder.path(), names);
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
    }

    QAction* action(const char* name) { return f1->findChild<QAction*>(QLatin1String(name)); }

    // New pictures of varied shapes and colours laid out through "一覧表示決定".
    void layOut(int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            ++made;
            const QString name = QStringLiteral("p%1.jpg").arg(made, 3, 10, QLatin1Char('0'));
            source->add(name, made % 3 == 0 ? QSize(48, 64) : QSize(64, 48),
                        QColor::fromHsv((made * 37) % 360, 200, 220));
            names << name;
        }
        place(*source, names);
    }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void tick(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
    }
    void selectPicture(int n) { QTest::mouseDClick(f2->Imagex(n), Qt::LeftButton); }
    void editCaption(int n, const QString& text)
    {
        QTest::mouseDClick(f2->Labelx(n), Qt::LeftButton);
        typeInto(f2->Text1, text);
        QTest::keyClick(f2->Text1, Qt::Key_Return);
    }
    void editTitle(const QString& text)
    {
        QTest::mouseDClick(f2->Label1, Qt::LeftButton);
        typeInto(f2->Text2, text);
        QTest::keyClick(f2->Text2, Qt::Key_Return);
    }
    void pickSheetColour(int swatch)
    {
        f1->m72->trigger();
        auto* f4 = qobject_cast<Form4*>(ctx.forms().loaded(4));
        QVERIFY(f4);
        QVERIFY(QTest::qWaitForWindowExposed(f4));
        const double tops[] = {240, 500, 800, 1100, 1400};
        clickWindowAt(f4, pixelsAt(ctx.display,
                                   {120 + 280 * (swatch % 16) + 140.0, tops[swatch / 16] + 120}));
    }

    // The file chooser of the keeping commands, answered with `path` (empty: cancelled).
    void expectFileChoice(const QString& path)
    {
        ui.expectModal([path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    void saveThroughMenu(const QString& path)
    {
        expectFileChoice(path);
        action("keepSave")->trigger();
    }
    void openThroughMenu(const QString& path)
    {
        expectFileChoice(path);
        action("keepOpen")->trigger();
    }

    // Everything of the sheet but the bitmaps, as the file writes it.
    QByteArray described() { return sheetToJson(takeSnapshot(ctx)); }

    // The cell a person sees at `at` (canvas pixels): the one on top there.
    int cellShownAt(QPoint at)
    {
        QWidget* w = f2->Picture1->childAt(at);
        return w ? f2->Imagex.indexOf(w) : -1;
    }
    // Cell 1 selected and moved over cell 2 with 高速移動 + 右移動; returns a point where they
    // overlap.
    QPoint moveFirstOverSecond()
    {
        selectPicture(1);
        tick(f1->Check1);
        click(f1->Command1);
        tick(f1->Check1);
        const QRect second = f2->Imagex(2)->geometry();
        const QPoint at(second.left() + 5, second.center().y());
        if (!f2->Imagex(1)->geometry().contains(at))
            QTest::qFail("cell 1 does not reach over cell 2", __FILE__, __LINE__);
        return at;
    }
};

// The recovery file of a program started by the test.
QString recoveryOf(const QTemporaryDir& data, qint64 pid)
{
    return Keeper::recoveryPathOf(data.path(), pid);
}

// A program of its own, started on a folder of `pictures` pictures and keeping its work in a
// data folder: it lays them out, moves and captions a cell, and waits to be killed. `sheet` is
// its sheet as its recovery file holds it (empty when it did not get that far).
struct WorkingChild {
    ProgramFolder program;
    PictureFolder pics;
    QTemporaryDir data;
    QProcess process;
    QByteArray sheet;
    qint64 pid = 0;

    explicit WorkingChild(int pictures)
    {
        for (int i = 1; i <= pictures; ++i)
            pics.add(QStringLiteral("k%1.jpg").arg(i), {64, 48}, QColor::fromHsv(i * 70, 200, 200));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), data.filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KEEPING_CHILD), {program.path(), pics.path(), data.path()});
        if (!process.waitForStarted()) return;
        pid = process.processId();
        QByteArray out;
        const QByteArray ready = "\nready\n";
        while (!out.endsWith(ready) && process.waitForReadyRead(60000))
            out += process.readAllStandardOutput();
        if (out.endsWith(ready)) sheet = out.left(out.size() - ready.size());
    }
    QString recoveryFile() const { return recoveryOf(data, pid); }
    bool kill()
    {
        process.kill();
        return process.waitForFinished() && process.exitStatus() == QProcess::CrashExit;
    }
};

// Keys pressed while `window` is the active window, as the window system delivers them (so the
// application's shortcuts see them).
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// The canvas as it shows on screen.
QImage rendered(Form2* f2)
{
    return f2->Picture1->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void compareLabels(const LabelSnapshot& a, const LabelSnapshot& b)
{
    QCOMPARE(a.text, b.text);
    QCOMPARE(a.rect, b.rect);
    QCOMPARE(a.visible, b.visible);
    QCOMPARE(a.borderStyle, b.borderStyle);
    QCOMPARE(a.opaque, b.opaque);
    QCOMPARE(a.background, b.background);
    QCOMPARE(a.foreground, b.foreground);
    QCOMPARE(a.pointSize, b.pointSize);
}

// Cell by cell, in twips: the same sheet.
void compareSheets(const SheetSnapshot& a, const SheetSnapshot& b)
{
    QCOMPARE(a.canvas, b.canvas);
    QCOMPARE(a.canvasColour, b.canvasColour);
    QCOMPARE(a.windowColour, b.windowColour);
    QCOMPARE(a.patternFile, b.patternFile);
    QCOMPARE(a.maxid, b.maxid);
    QCOMPARE(a.maxtop, b.maxtop);
    QCOMPARE(a.labelno, b.labelno);
    QCOMPARE(a.sw, b.sw);
    QVERIFY(a.marks == b.marks);
    compareLabels(a.title, b.title);
    QCOMPARE(a.cells.size(), b.cells.size());
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const CellSnapshot& x = a.cells[i];
        const CellSnapshot& y = b.cells[i];
        QCOMPARE(x.removed, y.removed);
        if (x.removed) continue;
        QCOMPARE(x.rect, y.rect);
        QCOMPARE(x.borderStyle, y.borderStyle);
        QCOMPARE(x.bitmap.size(), y.bitmap.size());
        QCOMPARE(x.hasCaption, y.hasCaption);
        if (x.hasCaption) compareLabels(x.caption, y.caption);
    }
}

QJsonObject jsonOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray bytesOf(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

class TstKeeping : public QObject {
    Q_OBJECT
private slots:
    // The new items stand after the existing ones of "ファイル", after a separator, with the keys.
    void menuItems()
    {
        KeepApp app;
        QMenu* file = app.f1->findChild<QMenu*>(QStringLiteral("f11"));
        QVERIFY(file);
        QStringList texts;
        for (QAction* a : file->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(texts.mid(0, 8),
                 (QStringList{QStringLiteral("閉じる"), QStringLiteral("-"),
                              QStringLiteral("保存（組写真JPG形式）"), QStringLiteral("-"),
                              QStringLiteral("保存（組写真Bmp形式）"), QStringLiteral("-"),
                              QStringLiteral("クリップボードへ転送"),
                              QStringLiteral("クリップボードから一枚画像フォームへ取込み")}));
        QCOMPARE(texts.mid(8, 8),
                 (QStringList{QStringLiteral("-"), kOpenItem, kSaveItem, kRecentMenu,
                              kLastSheetItem, QStringLiteral("-"), kUndoItem, kRedoItem}));
        QCOMPARE(app.action("keepUndo")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
        QCOMPARE(app.action("keepRedo")->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                      QKeySequence(QStringLiteral("Ctrl+Y"))}));
        QVERIFY(!app.action("keepUndo")->isEnabled());
    }

    // A sheet arranged through clicks and menus, saved, opened in a fresh program: the same
    // cells in twips, the same captions, title, colours and pattern, the same picture on screen;
    // the next layout continues after the last number.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("hideCaptions");
        QTest::addRow("captions shown") << false;
        QTest::addRow("captions and title hidden") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, hideCaptions);
        QTemporaryDir files;
        const QString sheetPath = files.filePath(QStringLiteral("album.kumi"));
        QByteArray before;
        QImage picture;
        SheetSnapshot saved;
        KeepApp first;
        {
            KeepApp& app = first;
            app.choose(app.f1->m11, 1);  // captions: file names
            app.layOut(7);
            app.selectPicture(2);
            app.click(app.f1->Command1);
            app.click(app.f1->Command1);
            app.click(app.f1->Command4);
            app.selectPicture(4);
            app.click(app.f1->Command6);  // 表示消去
            app.editCaption(3, QStringLiteral("浜辺で"));
            app.choose(app.f1->al11, 1);
            app.editTitle(QStringLiteral("夏の旅"));
            app.click(app.f1->Command1);  // the title, selected by the edit
            app.choose(app.f1->m131, 1);  // caption frames off
            app.choose(app.f1->m141, 2);  // large captions
            app.pickSheetColour(12);
            app.selectPicture(1);
            app.tick(app.f1->Check3);  // the whole canvas, to negative coordinates
            app.click(app.f1->Command2);
            app.click(app.f1->Command3);
            app.tick(app.f1->Check3);
            if (hideCaptions) app.choose(app.f1->m11, 6);
            QVERIFY(app.ctx.display.left(app.f2->Picture1) < 0);

            app.saveThroughMenu(sheetPath);
            QVERIFY(app.ui.done());
            QVERIFY(QFile::exists(sheetPath));
            saved = takeSnapshot(app.ctx);
            before = app.described();
            picture = rendered(app.f2);
        }
        KeepApp app;
        app.openThroughMenu(sheetPath);
        QVERIFY(app.ui.done());
        const SheetSnapshot opened = takeSnapshot(app.ctx);
        compareSheets(opened, saved);
        QVERIFY(opened.cell(4)->removed);
        QCOMPARE(opened.cell(3)->caption.text, QStringLiteral("浜辺で"));
        QCOMPARE(opened.title.text, QStringLiteral("夏の旅"));
        QCOMPARE(app.described(), before);
        QCOMPARE(rendered(app.f2), picture);
        QVERIFY(app.f2->isVisible());

        // The next layout continues after number 7, below the sheet as it was.
        app.layOut(1);
        QVERIFY(app.f2->Imagex.exists(8));
        QCOMPARE(int(app.ctx.state.maxid), 8);
    }

    // A folder moved together with its sheet file still opens: the pictures are found beside it.
    void movedFolder()
    {
        QTemporaryDir root;
        const QString first = root.filePath(QStringLiteral("album"));
        QByteArray before;
        {
            KeepApp app;
            app.layOut(3);
            QVERIFY(QDir().rename(app.pics.path(), first));
            app.pics.dir.setAutoRemove(false);
            // The pictures now lie in the album folder; the sheet is saved beside them.
            for (CellSnapshot& c : shownSheet(app.ctx).cells)
                c.path = QDir(first).filePath(QFileInfo(c.path).fileName());
            mirrorSheetState(app.ctx);
            QVERIFY(saveSheetFile(app.ctx, QDir(first).filePath(QStringLiteral("a.kumi"))));
            before = app.described();
        }
        const QString moved = root.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(first, moved));
        KeepApp app;
        app.openThroughMenu(QDir(moved).filePath(QStringLiteral("a.kumi")));
        QVERIFY(app.ui.done());  // no message: every picture was found
        QCOMPARE(int(app.ctx.state.maxid), 3);
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(!app.f2->Imagex(n)->picture().isNull());
            QVERIFY(app.ctx.state.imagePaths[size_t(n)].startsWith(moved));
        }
    }

    // A picture gone since the sheet was saved: the others are placed, the missing one keeps an
    // empty framed cell and its caption, and one message names it.
    void missingPicture()
    {
        QTemporaryDir files;
        const QString sheetPath = files.filePath(QStringLiteral("a.kumi"));
        KeepApp first;
        first.choose(first.f1->m11, 1);
        first.layOut(4);
        const SheetSnapshot saved = takeSnapshot(first.ctx);
        QVERIFY(saveSheetFile(first.ctx, sheetPath));
        const QString gone = first.ctx.state.imagePaths[2];
        QVERIFY(QFile::remove(gone));

        KeepApp app;
        app.expectFileChoice(sheetPath);
        app.ui.expectMessageContaining(
            kMissing + QLatin1Char('\n') + QDir::toNativeSeparators(gone), kTitle);
        app.action("keepOpen")->trigger();
        QVERIFY(app.ui.done());
        ImageBox* cell = app.f2->Imagex(2);
        QVERIFY(cell);
        QVERIFY(cell->picture().isNull());
        QCOMPARE(cell->borderStyle(), 1);
        QCOMPARE(app.ctx.display.left(cell), saved.cell(2)->rect.left());
        QCOMPARE(app.f2->Labelx(2)->caption(), saved.cell(2)->caption.text);
        for (int n : {1, 3, 4}) QVERIFY(!app.f2->Imagex(n)->picture().isNull());
    }

    // A picture that has become a FIFO since the sheet was saved is named with its reason at
    // once, never waited on; the others are placed.
    void pictureBecameAFifo()
    {
        QTemporaryDir files;
        const QString sheetPath = files.filePath(QStringLiteral("a.kumi"));
        KeepApp first;
        first.choose(first.f1->m11, 1);
        first.layOut(3);
        QVERIFY(saveSheetFile(first.ctx, sheetPath));
        const QString fifo = first.ctx.state.imagePaths[2];
        QVERIFY(QFile::remove(fifo));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

        KeepApp app;
        app.expectFileChoice(sheetPath);
        app.ui.expectMessageContaining(
            QDir::toNativeSeparators(fifo) + QStringLiteral("（通常のファイルではない）"), kTitle);
        app.action("keepOpen")->trigger();
        QVERIFY(app.ui.done());
        QVERIFY(app.f2->Imagex(2)->picture().isNull());
        for (int n : {1, 3}) QVERIFY(!app.f2->Imagex(n)->picture().isNull());
    }

    // Broken sheet files: one clear message naming the file and the reason; the sheet on screen
    // stays exactly as it was.
    void brokenFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addRow("truncated") << "truncated"
                                   << "途中で切れているか";
        QTest::addRow("not JSON") << "not json"
                                  << "途中で切れているか";
        QTest::addRow("empty") << "empty"
                               << "途中で切れているか";
        QTest::addRow("another format") << "format"
                                        << "組写真ファイルではありません";
        QTest::addRow("newer version") << "version"
                                       << "新しい版";
        QTest::addRow("500 pictures") << "500"
                                      << "写真が500枚";
        QTest::addRow("negative cell width") << "negative"
                                             << "写真 1 の大きさ";
        QTest::addRow("absurd position") << "position"
                                         << "写真 2 の位置";
        QTest::addRow("caption far away") << "caption"
                                          << "写真 1 の見出しの位置";
        QTest::addRow("parent step in path") << "dots"
                                             << "「..」";
        QTest::addRow("count and last number differ") << "count"
                                                      << "合いません";
        // Not a file at all: answered at once, never waited on or read without end.
        QTest::addRow("link to /dev/zero") << "zero"
                                           << "通常のファイルではありません";
        QTest::addRow("FIFO") << "fifo"
                              << "通常のファイルではありません";
        QTest::addRow("2 GB") << "huge"
                              << "大きすぎます";
        QTest::addRow("pattern outside the program") << "pattern"
                                                     << "背景模様";
        QTest::addRow("stacking names a cell twice") << "stacking"
                                                     << "重なり順";
        QTest::addRow("cell of 100 megapixels") << "huge cell"
                                                << "写真 1 の大きさが大きすぎます（10000 × 10000";
        QTest::addRow("caption of 10,000 letters at 2160 pt") << "long caption"
                                                              << "写真 1 の見出しが大きすぎます";
        QTest::addRow("title of 2,000 lines") << "tall title"
                                              << "題名が大きすぎます";
        QTest::addRow("relative path too long once absolute") << "long relative path"
                                                              << "写真 1 のファイル名が長すぎます";
    }
    void brokenFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("broken.kumi"));
        KeepApp app;
        app.choose(app.f1->m11, 1);
        app.layOut(2);
        QJsonObject good = jsonOf(app.described());
        QJsonArray cells = good[QLatin1String("cells")].toArray();
        auto setCell = [&](int i, const char* key, const QJsonValue& v) {
            QJsonObject c = cells[i].toObject();
            c[QLatin1String(key)] = v;
            cells[i] = c;
            good[QLatin1String("cells")] = cells;
        };
        QByteArray bytes;
        if (kind == "truncated") {
            bytes = bytesOf(good);
            bytes.truncate(bytes.size() / 2);
        } else if (kind == "not json") {
            bytes = "BM\x36\x00 not a sheet at all";
        } else if (kind == "empty") {
        } else if (kind == "format") {
            good[QLatin1String("format")] = QStringLiteral("something-else");
        } else if (kind == "version") {
            good[QLatin1String("version")] = kSheetFileVersion + 1;
        } else if (kind == "500") {
            for (int i = 2; i < 500; ++i) cells.append(cells[1]);
            good[QLatin1String("cells")] = cells;
            good[QLatin1String("maxid")] = 500;
        } else if (kind == "negative") {
            setCell(0, "width", -4800);
        } else if (kind == "position") {
            setCell(1, "left", 1e12);
        } else if (kind == "caption") {
            QJsonObject caption = cells[0].toObject()[QLatin1String("caption")].toObject();
            caption[QLatin1String("top")] = -9e9;
            setCell(0, "caption", caption);
        } else if (kind == "dots") {
            setCell(0, "path", QStringLiteral("/tmp/../etc/passwd"));
        } else if (kind == "count") {
            good[QLatin1String("maxid")] = 3;
        } else if (kind == "pattern") {
            QJsonObject pattern = good[QLatin1String("pattern")].toObject();
            pattern[QLatin1String("file")] = QStringLiteral("../../m1.jpg");
            good[QLatin1String("pattern")] = pattern;
        } else if (kind == "stacking") {
            good[QLatin1String("stacking")] = QJsonArray{1, 1};
        } else if (kind == "huge cell") {
            setCell(0, "width", 150000);
            setCell(0, "height", 150000);
        } else if (kind == "long caption") {
            QJsonObject caption = cells[0].toObject()[QLatin1String("caption")].toObject();
            caption[QLatin1String("text")] = QString(10000, QChar(0x3042));
            caption[QLatin1String("size")] = 2160;
            setCell(0, "caption", caption);
        } else if (kind == "tall title") {
            QJsonObject title = good[QLatin1String("title")].toObject();
            title[QLatin1String("text")] = QStringLiteral("題\n").repeated(2000);
            title[QLatin1String("size")] = 72;
            good[QLatin1String("title")] = title;
        } else if (kind == "long relative path") {
            setCell(0, "path", QString(10000, QLatin1Char('a')));
        }
        if (bytes.isEmpty() && kind != "empty") bytes = bytesOf(good);
        const QByteArray name = QFile::encodeName(path);
        if (kind == "zero")
            QVERIFY(::symlink("/dev/zero", name.constData()) == 0);
        else if (kind == "fifo")
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        else
            writeBytes(path, bytes);
        if (kind == "huge") QVERIFY(QFile(path).resize(qint64(2) << 30));  // sparse: no disk

        const QByteArray before = app.described();
        const QImage shown = rendered(app.f2);
        app.expectFileChoice(path);
        app.ui.expectMessageContaining(
            kCannotOpen + QLatin1Char('\n') + QDir::toNativeSeparators(path) + QLatin1Char('\n'),
            kTitle);
        app.action("keepOpen")->trigger();
        QVERIFY(app.ui.done());
        QVERIFY2(app.ui.messages.last().text.contains(reason),
                 qPrintable(app.ui.messages.last().text));
        QCOMPARE(app.described(), before);
        QCOMPARE(rendered(app.f2), shown);
        QVERIFY(!app.action("keepUndo")->isEnabled() || app.ctx.state.maxid == 2);
    }

    // What opens must save: a sheet whose picture path is opened as it stands (the picture
    // missing) is saved through the menu into a file that opens again; a path that would save
    // too long is refused when opening, not found out at the next opening.
    void whatOpensSaves_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::addRow("relative") << "gone/photo.jpg" << true;
        QTest::addRow("absolute, 10,000 characters")
            << QLatin1Char('/') + QString(9999, QLatin1Char('a')) << true;
        QTest::addRow("relative, 10,000 characters") << QString(10000, QLatin1Char('a')) << false;
    }
    void whatOpensSaves()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        QTemporaryDir files;
        const QString first = files.filePath(QStringLiteral("first.kumi"));
        const QString again = files.filePath(QStringLiteral("again.kumi"));
        QJsonObject sheet;
        {
            KeepApp made;
            made.layOut(1);
            sheet = jsonOf(made.described());
        }
        QJsonArray cells = sheet[QLatin1String("cells")].toArray();
        QJsonObject cell = cells[0].toObject();
        cell[QLatin1String("path")] = path;
        cells[0] = cell;
        sheet[QLatin1String("cells")] = cells;
        writeBytes(first, bytesOf(sheet));

        KeepApp app;
        app.expectFileChoice(first);
        app.ui.expectMessageContaining(opens ? kMissing : kCannotOpen, kTitle);
        app.action("keepOpen")->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(int(app.ctx.state.maxid), opens ? 1 : 0);
        if (!opens) return;
        app.saveThroughMenu(again);
        QVERIFY(app.ui.done());
        const SheetFileRead read = readSheetFile(again);
        QVERIFY2(read.sheet, qPrintable(read.problem));
        QCOMPARE(read.sheet->cell(1)->path, app.ctx.state.imagePaths[1]);
    }

    // A sheet with pictures is replaced only when the person agrees.
    void askBeforeReplacing()
    {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("a.kumi"));
        KeepApp app;
        app.layOut(1);
        QVERIFY(saveSheetFile(app.ctx, path));
        app.layOut(2);
        const QByteArray three = app.described();
        app.expectFileChoice(path);
        app.ui.expectMessage(kReplace, kQuestionTitle, Answer::Cancel);
        app.action("keepOpen")->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(app.described(), three);

        app.expectFileChoice(path);
        app.ui.expectMessage(kReplace, kQuestionTitle, Answer::Ok);
        app.action("keepOpen")->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(int(app.ctx.state.maxid), 1);
        QVERIFY(!app.f2->Imagex.exists(2));
        // Opening is a step of its own.
        press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(app.described(), three);
    }

    // Saving over a file asks first; a cancelled chooser saves nothing.
    void saveAsksBeforeOverwriting()
    {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("a.kumi"));
        writeBytes(path, "old");
        KeepApp app;
        app.layOut(1);
        app.expectFileChoice(path);
        app.ui.expectMessage(kOverwrite, kQuestionTitle, Answer::Cancel);
        app.action("keepSave")->trigger();
        QVERIFY(app.ui.done());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        f.close();

        app.expectFileChoice(QString());
        app.action("keepSave")->trigger();
        app.expectFileChoice(files.filePath(QStringLiteral("b")));  // the suffix is added
        app.action("keepSave")->trigger();
        QVERIFY(app.ui.done());
        QVERIFY(QFile::exists(files.filePath(QStringLiteral("b.kumi"))));
    }

    // Each kind of step: the change, Ctrl+Z in the sheet window brings back the sheet before it
    // (its bitmaps shared, not decoded again), Ctrl+Shift+Z and Ctrl+Y redo it.
    void undoRedo_data()
    {
        QTest::addColumn<QString>("step");
        for (const char* step :
             {"layout", "move", "removal", "clear", "caption", "title", "frame menu",
              "canvas width", "colour", "canvas moves", "canvas drag", "title move"})
            QTest::addRow("%s", step) << QString::fromLatin1(step);
    }
    void undoRedo()
    {
        QFETCH(QString, step);
        KeepApp app;
        app.choose(app.f1->m11, 5);
        app.layOut(4);
        app.choose(app.f1->al11, 1);
        // Selecting raises the cell, which is no step: it comes before.
        if (step == "move") app.selectPicture(3);
        if (step == "removal") app.selectPicture(2);
        const QByteArray before = app.described();
        const qint64 bitmap = app.f2->Imagex(3)->picture().cacheKey();
        if (step == "layout") {
            app.layOut(3);
        } else if (step == "move") {
            app.click(app.f1->Command4);
        } else if (step == "removal") {
            app.click(app.f1->Command6);
        } else if (step == "clear") {
            app.click(app.f1->Command9);
        } else if (step == "caption") {
            app.editCaption(3, QStringLiteral("ここ"));
        } else if (step == "title") {
            app.editTitle(QStringLiteral("題"));
        } else if (step == "frame menu") {
            app.choose(app.f1->m131, 1);
        } else if (step == "canvas width") {
            app.choose(app.f1->scwid11, 3);
        } else if (step == "colour") {
            app.pickSheetColour(12);
        } else if (step == "title move") {
            QTest::mouseDClick(app.f2->Label1, Qt::LeftButton);
            app.click(app.f1->Command1);
        } else if (step == "canvas drag") {
            // Pressed on cell 1, dragged and dropped on cell 2: the canvas moves.
            QVERIFY(QTest::qWaitForWindowExposed(app.f2));
            QTest::mousePress(app.f2->Imagex(1), Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(app.f2->Imagex(1), QPoint(30, 20));
            QTest::mouseRelease(app.f2->Imagex(2), Qt::LeftButton, {}, QPoint(40, 25));
        } else {
            app.tick(app.f1->Check3);
            app.click(app.f1->Command3);
            app.click(app.f1->Command3);  // the same step
            app.click(app.f1->Command2);  // a step of its own
        }
        const QByteArray after = app.described();
        QVERIFY(after != before);

        press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        if (step == "frame menu")  // the viewer's picture is framed again with the cells
            QCOMPARE(app.ctx.forms().form3()->Image1->borderStyle(), 1);
        if (step == "canvas moves") {
            QVERIFY(app.described() != before);  // the step to the left first
            press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        }
        QCOMPARE(app.described(), before);
        QCOMPARE(app.f2->Imagex(3)->picture().cacheKey(), bitmap);
        QVERIFY(app.action("keepRedo")->isEnabled());

        if (step == "canvas moves") press(app.f2, Qt::Key_Y, Qt::ControlModifier);
        press(app.f1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(app.described(), after);
        press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        if (step == "canvas moves") press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        press(app.f2, Qt::Key_Y, Qt::ControlModifier);
        if (step == "canvas moves") press(app.f2, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(app.described(), after);
        QVERIFY(app.ui.done());
    }

    // "全消去" of 100 cells by mistake: Ctrl+Z brings back every cell with its bitmap, every
    // caption, the title and the pattern; redo clears again; a new change drops the redo step.
    void undoClearOfHundred()
    {
        KeepApp app;
        app.f1->Combo2->setText(QStringLiteral("模様3"));
        app.choose(app.f1->m11, 5);
        app.choose(app.f1->al11, 1);
        app.choose(app.f1->m21, 0);
        app.layOut(100);
        QCOMPARE(int(app.ctx.state.maxid), 100);
        QVERIFY(!app.f2->Picture1->drawing().isEmpty());
        const QByteArray full = app.described();
        const QImage shown = rendered(app.f2);
        std::vector<qint64> keys;
        for (int n = 1; n <= 100; ++n) keys.push_back(app.f2->Imagex(n)->picture().cacheKey());

        app.click(app.f1->Command9);
        QCOMPARE(int(app.ctx.state.maxid), 0);
        QVERIFY(app.f2->Picture1->drawing().isEmpty());
        QVERIFY(!app.f2->Label1->isVisibleTo(app.f2));

        app.action("keepUndo")->trigger();
        QCOMPARE(app.described(), full);
        for (int n = 1; n <= 100; ++n)
            QCOMPARE(app.f2->Imagex(n)->picture().cacheKey(), keys[size_t(n - 1)]);
        QVERIFY(app.f2->Label1->isVisibleTo(app.f2));
        QVERIFY(!app.f2->Picture1->drawing().isEmpty());
        QCOMPARE(rendered(app.f2), shown);

        app.action("keepRedo")->trigger();
        QCOMPARE(int(app.ctx.state.maxid), 0);
        QVERIFY(!app.f2->Imagex.exists(1));
        app.action("keepUndo")->trigger();
        QCOMPARE(int(app.ctx.state.maxid), 100);

        app.selectPicture(5);
        app.click(app.f1->Command1);
        QVERIFY(!app.action("keepRedo")->isEnabled());
        app.action("keepRedo")->trigger();
        QCOMPARE(int(app.ctx.state.maxid), 100);
    }

    // Clicks on the same direction button in quick succession are one step; another direction
    // starts a new one. Undo reaches back at least 50 steps.
    void movesAndDepth()
    {
        KeepApp app;
        app.layOut(2);
        app.selectPicture(1);
        const QByteArray start = app.described();
        for (int i = 0; i < 3; ++i) app.click(app.f1->Command1);
        const QByteArray right = app.described();
        app.click(app.f1->Command4);
        app.action("keepUndo")->trigger();
        QCOMPARE(app.described(), right);
        app.action("keepUndo")->trigger();
        QCOMPARE(app.described(), start);

        // 60 steps, alternating directions so that none joins the one before.
        std::vector<QByteArray> states{app.described()};
        for (int i = 0; i < 60; ++i) {
            app.click(i % 2 ? app.f1->Command2 : app.f1->Command4);
            states.push_back(app.described());
        }
        for (int i = 59; i >= 0; --i) {
            app.action("keepUndo")->trigger();
            QCOMPARE(app.described(), states[size_t(i)]);
        }
    }

    // The steps' bitmaps are bounded: beyond the budget the oldest steps go, the newest stays.
    void stepsBoundedByTheirBitmaps_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addRow("budget of two and a half bitmaps") << true;
        QTest::addRow("the program's budget") << false;
    }
    void stepsBoundedByTheirBitmaps()
    {
        QFETCH(bool, small);
        KeepApp app;
        for (int i = 0; i < 3; ++i) app.layOut(1);
        const qint64 one = app.f2->Imagex(1)->picture().sizeInBytes();
        if (small) app.ctx.services.keeper.get()->setStepBitmapBudget(one * 5 / 2);
        app.click(app.f1->Command9);
        app.action("keepUndo")->trigger();
        QCOMPARE(int(app.ctx.state.maxid), 3);
        QCOMPARE(app.action("keepUndo")->isEnabled(), !small);
        app.action("keepUndo")->trigger();
        QCOMPARE(int(app.ctx.state.maxid), small ? 3 : 2);
    }

    // Every change is written to the recovery file, at most once a second and off this thread;
    // a clean end deletes it.
    void recoveryFileFollowsTheSheet()
    {
        QTemporaryDir data;
        const QString recovery = recoveryOf(data, QCoreApplication::applicationPid());
        {
            KeepApp app;
            startRecovery(app.ctx, data.path());
            Keeper* keeper = app.ctx.services.keeper.get();
            QSignalSpy written(keeper, &Keeper::recoveryWritten);
            app.choose(app.f1->m11, 1);
            QVERIFY(written.wait(5000));
            app.layOut(3);
            QVERIFY(written.wait(5000));
            SheetFileRead read = readSheetFile(recovery);
            QVERIFY(read.sheet);
            QCOMPARE(int(read.sheet->maxid), 3);

            app.selectPicture(2);
            for (int i = 0; i < 5; ++i) app.click(app.f1->Command2);
            app.editCaption(2, QStringLiteral("秋"));
            QTRY_COMPARE(written.count(), 3);
            read = readSheetFile(recovery);
            QVERIFY(read.sheet);
            QCOMPARE(read.sheet->cell(2)->caption.text, QStringLiteral("秋"));
            QCOMPARE(read.sheet->cell(2)->rect, takeSnapshot(app.ctx).cell(2)->rect);
        }
        QVERIFY(!QFile::exists(recovery));
    }

    // A run that did not end cleanly left its recovery file: the next start offers it once, after
    // the main window is up, and restores it; a decline keeps a copy; a half-written file is
    // ignored without a word.
    void recoveryOffered_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("accept");
        QTest::addRow("accepted") << "whole" << true;
        QTest::addRow("declined") << "whole" << false;
        QTest::addRow("half written") << "half" << false;
        QTest::addRow("garbage") << "garbage" << false;
    }
    void recoveryOffered()
    {
        QFETCH(QString, file);
        QFETCH(bool, accept);
        QTemporaryDir data;
        const QString recovery = QDir(data.path()).filePath(QStringLiteral("recovery.kumi"));
        const QString aside = QDir(data.path()).filePath(QStringLiteral("recovery-previous.kumi"));
        KeepApp first;
        first.choose(first.f1->m11, 5);
        first.layOut(3);
        first.selectPicture(1);
        first.click(first.f1->Command4);
        const SheetSnapshot left = takeSnapshot(first.ctx);
        QByteArray bytes = sheetToJson(left);
        if (file == "half") bytes.truncate(bytes.size() * 2 / 3);
        if (file == "garbage") bytes = QByteArray(300, '\0');
        writeBytes(recovery, bytes);

        KeepApp app;
        if (file == "whole")
            app.ui.expectMessage(kOfferRecovery, kQuestionTitle,
                                 accept ? Answer::Ok : Answer::Cancel);
        startRecovery(app.ctx, data.path());
        QVERIFY(!QFile::exists(recovery));
        QVERIFY(QFile::exists(aside));
        QTRY_VERIFY(app.ui.pending() == 0);
        QVERIFY(app.ui.done());
        if (accept) {
            compareSheets(takeSnapshot(app.ctx), left);
        } else {
            QCOMPARE(int(app.ctx.state.maxid), 0);
        }
    }

    // The program killed in the middle of its work (a sheet laid out, a cell moved and captioned):
    // its recovery file stays, and the next start offers it and restores that sheet.
    void recoveryAfterKill()
    {
        WorkingChild child(4);
        QVERIFY2(!child.sheet.isEmpty(), child.process.readAllStandardError().constData());
        const QByteArray& sheet = child.sheet;
        QVERIFY(child.kill());
        QVERIFY(QFile::exists(child.recoveryFile()));

        KeepApp app;
        app.ui.expectMessage(kOfferRecovery, kQuestionTitle, Answer::Ok);
        startRecovery(app.ctx, child.data.path());
        QTRY_VERIFY(app.ui.pending() == 0);
        QVERIFY(app.ui.done());
        QCOMPARE(app.described(), sheet);
        QCOMPARE(app.f2->Labelx(2)->caption(), QStringLiteral("途中"));
        for (int n = 1; n <= 4; ++n) QVERIFY(!app.f2->Imagex(n)->picture().isNull());
    }
    // Two programs keep their work apart: A works on a sheet; B starts beside it, offers
    // nothing and leaves A's file alone, works, and ends cleanly, deleting only its own; A is
    // then killed, and the next start offers A's sheet.
    void twoProgramsKeepTheirWorkApart()
    {
        WorkingChild a(3);
        QVERIFY2(!a.sheet.isEmpty(), a.process.readAllStandardError().constData());
        const QString fileOfA = a.recoveryFile();
        const QTemporaryDir& data = a.data;
        QVERIFY(QFile::exists(fileOfA));
        {
            KeepApp b;
            startRecovery(b.ctx, data.path());
            QCoreApplication::processEvents();  // where an offer would come
            QVERIFY(b.ui.messages.isEmpty());
            QVERIFY(QFile::exists(fileOfA));
            QSignalSpy written(b.ctx.services.keeper.get(), &Keeper::recoveryWritten);
            b.layOut(2);
            QVERIFY(written.wait(5000));
            QVERIFY(QFile::exists(b.ctx.services.keeper.get()->recoveryPath()));
            QCOMPARE(readSheetFile(fileOfA).sheet->maxid, int16_t(3));
        }
        QVERIFY(!QFile::exists(recoveryOf(data, QCoreApplication::applicationPid())));
        QVERIFY(QFile::exists(fileOfA));
        QVERIFY(a.kill());

        KeepApp next;
        next.ui.expectMessage(kOfferRecovery, kQuestionTitle, Answer::Ok);
        startRecovery(next.ctx, data.path());
        QTRY_VERIFY(next.ui.pending() == 0);
        QVERIFY(next.ui.done());
        QCOMPARE(next.described(), a.sheet);
        QVERIFY(!QFile::exists(fileOfA));
    }

    // Two programs in one process keep their own steps: a change in one is no step of the other,
    // and an undo in the other leaves it alone.
    void stepsAreEachProgramsOwn()
    {
        KeepApp a;
        KeepApp b;
        a.layOut(2);
        QVERIFY(a.action("keepUndo")->isEnabled());
        QVERIFY(!b.action("keepUndo")->isEnabled());
        b.layOut(3);
        chooseMenuItem(b.action("keepUndo"));
        QCOMPARE(int(b.ctx.state.maxid), 0);
        QCOMPARE(int(a.ctx.state.maxid), 2);
        QVERIFY(a.f2->Imagex.exists(2));
        QVERIFY(a.action("keepUndo")->isEnabled());
        QVERIFY(!a.action("keepRedo")->isEnabled());
        chooseMenuItem(a.action("keepUndo"));
        QCOMPARE(int(a.ctx.state.maxid), 0);
        QVERIFY(a.ui.done() && b.ui.done());
    }

    // The selected picture the commands act on is the number the main window shows, through a
    // double-click on a cell, a removal, undo and redo (0: nothing selected).
    void selectionIsWhatTheLabelShows()
    {
        KeepApp app;
        app.layOut(4);
        const auto shows = [&app](int n) {
            QCOMPARE(app.f1->Label2->caption(), n ? QString::number(n) : QString());
            QCOMPARE(selectedPictureNumber(app.ctx).value_or(0), n);
        };
        shows(0);
        app.selectPicture(2);
        shows(2);
        app.click(app.f1->Command6);  // 表示消去
        QVERIFY(!app.f2->Imagex.exists(2));
        shows(0);
        press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(app.f2->Imagex.exists(2));
        shows(0);
        app.selectPicture(2);
        app.layOut(2);
        app.selectPicture(6);
        shows(6);
        // Undone, the layout takes cell 6 and the selection with it; one that still names a cell
        // stays through redo.
        press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!app.f2->Imagex.exists(6));
        shows(0);
        app.selectPicture(3);
        press(app.f2, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(app.f2->Imagex.exists(6));
        shows(3);
        QVERIFY(app.ui.done());
    }

    // Cell 1 raised by a double-click and moved over cell 2 stays on top through undo, a save
    // and reopening, and recovery; a file without the order stacks the cells by number.
    void stackingOrderIsKept_data()
    {
        QTest::addColumn<QString>("through");
        QTest::addColumn<int>("onTop");
        QTest::addRow("undo of a later change") << "undo" << 1;
        QTest::addRow("save and reopen") << "file" << 1;
        QTest::addRow("recovery") << "recovery" << 1;
        QTest::addRow("older file without the order") << "older" << 2;
    }
    void stackingOrderIsKept()
    {
        QFETCH(QString, through);
        QFETCH(int, onTop);
        QTemporaryDir files;
        const QString sheetPath = files.filePath(QStringLiteral("a.kumi"));
        QByteArray recovered;
        QPoint overlap;
        PictureFolder pics;
        {
            KeepApp app;
            app.source = &pics;
            startRecovery(app.ctx, files.path());
            app.layOut(3);
            overlap = app.moveFirstOverSecond();
            QCOMPARE(app.cellShownAt(overlap), 1);
            if (through == "undo") {
                app.selectPicture(3);
                app.click(app.f1->Command4);  // any other change
                QCOMPARE(app.cellShownAt(overlap), 1);
                press(app.f2, Qt::Key_Z, Qt::ControlModifier);
                QCOMPARE(app.cellShownAt(overlap), onTop);
                return;
            }
            if (through == "recovery") {
                // Once the recovery file holds the sheet as it stands.
                const QByteArray now = app.described();
                QFile f(app.ctx.services.keeper.get()->recoveryPath());
                QTRY_VERIFY_WITH_TIMEOUT(f.open(QIODevice::ReadOnly) &&
                                             (recovered = f.readAll(), f.close(), recovered == now),
                                         5000);
            } else {
                app.saveThroughMenu(sheetPath);
                QVERIFY(app.ui.done());
            }
        }
        KeepApp app;
        if (through == "recovery") {
            // As the program left it when it was killed.
            writeBytes(recoveryOf(files, QCoreApplication::applicationPid()), recovered);
            app.ui.expectMessage(kOfferRecovery, kQuestionTitle, Answer::Ok);
            startRecovery(app.ctx, files.path());
            QTRY_VERIFY(app.ui.pending() == 0);
        } else {
            if (through == "older") {
                QFile f(sheetPath);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QJsonObject o = jsonOf(f.readAll());
                f.close();
                QVERIFY(o.contains(QLatin1String("stacking")));
                o.remove(QLatin1String("stacking"));
                writeBytes(sheetPath, bytesOf(o));
            }
            app.openThroughMenu(sheetPath);
        }
        QVERIFY(app.ui.done());
        QCOMPARE(app.cellShownAt(overlap), onTop);
    }

    // A change that comes to nothing records no step: the first Ctrl+Z after it undoes the
    // change before it.
    void changesThatChangeNothingAreNoSteps_data()
    {
        QTest::addColumn<QString>("nothing");
        QTest::addRow("title entered as it was after a title move") << "title";
        QTest::addRow("caption typed as it was") << "caption";
        QTest::addRow("frame menu item chosen again") << "menu";
    }
    void changesThatChangeNothingAreNoSteps()
    {
        QFETCH(QString, nothing);
        KeepApp app;
        app.choose(app.f1->m11, 1);
        app.choose(app.f1->al11, 1);
        app.layOut(2);
        if (nothing != "title") app.selectPicture(1);
        const QByteArray before = app.described();
        if (nothing == "title") {
            QTest::mouseDClick(app.f2->Label1, Qt::LeftButton);
            app.click(app.f1->Command1);
            QTest::keyClick(app.f2->Text2, Qt::Key_Return);
        } else {
            app.click(app.f1->Command4);
            if (nothing == "caption")
                app.editCaption(1, app.f2->Labelx(1)->caption());
            else
                chooseMenuItem(app.f1->m131->item(app.f1->m131->checkedIndex()));
        }
        QVERIFY(app.described() != before);
        press(app.f2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(app.described(), before);
    }

    // A photo replaced by another of another size under the same name is named when the sheet
    // is opened again, in the same message as a missing one.
    void replacedPhotoIsNamed()
    {
        QTemporaryDir files;
        const QString sheetPath = files.filePath(QStringLiteral("a.kumi"));
        KeepApp first;
        first.layOut(3);
        QVERIFY(saveSheetFile(first.ctx, sheetPath));
        const QString replaced = first.ctx.state.imagePaths[1];
        const QString gone = first.ctx.state.imagePaths[3];
        first.pics.add(QFileInfo(replaced).fileName(), {48, 80});
        QVERIFY(QFile::remove(gone));

        KeepApp app;
        app.expectFileChoice(sheetPath);
        app.ui.expectMessageContaining(
            kReplaced + QLatin1Char('\n') + QDir::toNativeSeparators(replaced), kTitle);
        app.action("keepOpen")->trigger();
        QVERIFY(app.ui.done());
        const QString text = app.ui.messages.last().text;
        QVERIFY2(text.contains(kMissing + QLatin1Char('\n') + QDir::toNativeSeparators(gone)),
                 qPrintable(text));
        QVERIFY(!text.contains(QFileInfo(app.ctx.state.imagePaths[2]).fileName()));
    }

    // The sheet-file dialogs start in the picture folder in use, then in the folder of the last
    // sheet file; the files used last are in "ファイル" and open from there; the sheet of a
    // clean end ("閉じる") opens again at the next start.
    void sheetFilesAreRemembered()
    {
        QTemporaryDir data;
        QTemporaryDir elsewhere;
        const QString sheetPath = elsewhere.filePath(QStringLiteral("旅.kumi"));
        QByteArray saved;
        QByteArray atEnd;
        PictureFolder pics;
        auto expectDialogIn = [](KeepApp& app, const QString& folder, const QString& answer) {
            app.ui.expectModal([folder, answer](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                QVERIFY(dialog);
                QCOMPARE(dialog->directory().absolutePath(), QDir(folder).absolutePath());
                if (answer.isEmpty()) {
                    dialog->reject();
                    return;
                }
                dialog->selectFile(answer);
                static_cast<QDialog*>(dialog)->accept();
            });
        };
        {
            KeepApp app;
            app.source = &pics;
            startRecovery(app.ctx, data.path());
            QVERIFY(!app.action("keepLast")->isEnabled());
            app.layOut(2);
            expectDialogIn(app, pics.path(), sheetPath);
            chooseMenuItem(app.action("keepSave"));
            QVERIFY(app.ui.done());
            saved = app.described();
            expectDialogIn(app, elsewhere.path(), QString());
            chooseMenuItem(app.action("keepOpen"));
            QVERIFY(app.ui.done());
            app.layOut(1);
            atEnd = app.described();
            chooseMenuItem(app.f1->f11_0);  // 閉じる
            QVERIFY(app.ui.ended);
        }
        KeepApp app;
        startRecovery(app.ctx, data.path());
        auto* recent = app.f1->findChild<QMenu*>(QStringLiteral("keepRecent"));
        QVERIFY(recent);
        QCOMPARE(recent->actions().size(), 1);
        QCOMPARE(recent->actions().first()->text(), QDir::toNativeSeparators(sheetPath));
        chooseMenuItem(recent->actions().first());
        QVERIFY(app.ui.done());
        QCOMPARE(app.described(), saved);

        app.ui.expectMessage(kReplace, kQuestionTitle, Answer::Ok);
        chooseMenuItem(app.action("keepLast"));
        QVERIFY(app.ui.done());
        QCOMPARE(app.described(), atEnd);
    }

    // Reopening goes on with the events running: the sheet window repaints as the pictures come
    // in, and the main window names the file being placed, as during a layout.
    void reopeningKeepsTheWindowAnswering()
    {
        QTemporaryDir files;
        const QString sheetPath = files.filePath(QStringLiteral("a.kumi"));
        QByteArray saved;
        PictureFolder pics;
        {
            KeepApp first;
            first.source = &pics;
            first.layOut(12);
            QVERIFY(saveSheetFile(first.ctx, sheetPath));
            saved = first.described();
        }
        KeepApp app;
        QVERIFY(QTest::qWaitForWindowExposed(app.f1));
        // What a timer saw while the sheet came in: the cells standing, some still empty.
        int cellsStanding = -1;
        int cellsWithPictures = -1;
        QTimer::singleShot(0, app.f1, [&] {
            cellsStanding = cellsWithPictures = 0;
            for (int n = 1; n <= 12; ++n) {
                ImageBox* cell = app.f2->Imagex(n);
                cellsStanding += cell ? 1 : 0;
                cellsWithPictures += cell && cell->hasPicture() ? 1 : 0;
            }
        });
        app.openThroughMenu(sheetPath);
        QVERIFY(app.ui.done());
        QCOMPARE(cellsStanding, 12);
        QVERIFY2(cellsWithPictures < 12, qPrintable(QString::number(cellsWithPictures)));
        QCOMPARE(app.f1->Label5->caption(), QStringLiteral("/p012.jpg"));
        QCOMPARE(app.described(), saved);
        for (int n = 1; n <= 12; ++n) QVERIFY(app.f2->Imagex(n)->hasPicture());
    }
};

QTEST_MAIN(TstKeeping)
#include "tst_keeping.moc"
