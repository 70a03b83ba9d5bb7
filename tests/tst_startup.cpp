#include "core/form1.h"
#include "core/form7.h"
#include "core/startup.h"
#include "export/exportwindows.h"
#include "folders/folders.h"
#include "sheet/form2.h"
#include "support/appfixture.h"
#include "viewer/form3.h"

#include <QAccessible>
#include <QFile>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {

// The menu bar as lines "menu > item [x]" (x: checked), "-" for separators, "(disabled)" marks.
void describeMenu(const QList<QAction*>& actions, const QString& prefix, QStringList& out)
{
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out << prefix + QStringLiteral("-");
            continue;
        }
        QString line = prefix + QLatin1Char('[') + a->text() + QLatin1Char(']');
        if (a->isChecked()) line += QStringLiteral(" x");
        if (!a->isEnabled()) line += QStringLiteral(" (disabled)");
        out << line;
        if (a->menu()) describeMenu(a->menu()->actions(), prefix + QStringLiteral("  "), out);
    }
}

// Sets an environment variable for the life of the object (unset when `value` is null).
class EnvSet {
public:
    EnvSet(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~EnvSet()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheShippedSettings()
    {
        AppFixture app;
        Context& ctx = app.start();
        QVERIFY(!ctx.ending());
        QVERIFY(app.ui.messages.isEmpty());

        Form1* f1 = ctx.forms().form1();
        QVERIFY(!f1->isVisible());  // the caller shows it
        QCOMPARE(f1->windowTitle(), QStringLiteral("操作メニュ           VELDO     "));
        QVERIFY(!(f1->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!f1->Timer1->isActive());
        QCOMPARE(f1->Combo1->currentText(), QStringLiteral("5"));
        QCOMPARE(f1->Combo1->count(), 6);
        QCOMPARE(f1->Combo1->itemText(5), QStringLiteral("20"));
        QCOMPARE(f1->Combo2->currentText(), QStringLiteral("模様無"));
        QCOMPARE(f1->Combo2->count(), 22);
        QCOMPARE(f1->Combo2->itemText(1), QStringLiteral("模様1 "));
        QCOMPARE(f1->Combo2->itemText(21), QStringLiteral("模様21"));
        QCOMPARE(f1->Text1->text(), QStringLiteral("4800"));
        QCOMPARE(f1->Text2->text(), QStringLiteral("3600"));
        QCOMPARE(f1->File1->selectionMode(), QAbstractItemView::ExtendedSelection);

        // Created hidden, in this order of need: viewer, sheet, settings dialog.
        for (int n : {2, 3, 7}) {
            QVERIFY(ctx.forms().isLoaded(n));
            QVERIFY(!ctx.forms().loaded(n)->isVisible());
        }
        Form3* f3 = ctx.forms().form3();
        QCOMPARE(f3->Label3->caption(), QStringLiteral("  N0. 1"));
        QVERIFY(!f3->Label3->isHidden());
        for (Caption* hidden : {f3->Label1, f3->Label2, f3->Label5, f3->Label6, f3->Label9})
            QVERIFY(hidden->isHidden());
        QCOMPARE(f3->Image1->borderStyle(), 1);

        Form2* f2 = ctx.forms().form2();
        QCOMPARE(f2->windowTitle(), QStringLiteral(" 組写真"));
        QCOMPARE(f2->Imagex.templateControl()->borderStyle(), 1);
        QCOMPARE(f2->Labelx.templateControl()->borderStyle(), 1);
        QCOMPARE(f1->Imagex0->borderStyle(), 1);
        QVERIFY(f2->Labelx.templateControl()->isHidden());
        QVERIFY(f2->Imagex.templateControl()->isHidden());
        QVERIFY(f2->Text1->isHidden());
        QVERIFY(f2->Text2->isHidden());
        QVERIFY(f2->Label1->isHidden());
        QCOMPARE(ctx.display.top(f2->Label1), 50.0);
        QCOMPARE(ctx.state.sw, 15360.0);
        QCOMPARE(ctx.display.height(f2->Picture1), 11520.0);

        const AppState& s = ctx.state;
        QCOMPARE(int(s.topMargin), 720);
        QCOMPARE(int(s.columnGap), 120);
        QCOMPARE(int(s.rowGap), 350);
        QCOMPARE(int(s.captionOffsetX), 0);
        QCOMPARE(int(s.captionOffsetY), -280);
        QCOMPARE(s.settingLabels[0], QStringLiteral("上余白；"));
        QCOMPARE(s.screenWidthTwips, 15360.0f);
        QCOMPARE(s.screenHeightTwips, 11520.0f);
        QCOMPARE(int(s.pwidth3), 15360);
        QCOMPARE(int(s.pheight3), 11520);
        QCOMPARE(s.maxid, int16_t(0));
        QVERIFY(s.indexn2.isEmpty());

        Form7* f7 = ctx.forms().form7();
        const QStringList expected{"720", "120", "350", "0", "-280"};
        for (int k = 1; k <= 5; ++k) QCOMPARE(f7->Combo[k]->currentText(), expected[k - 1]);
        QCOMPARE(QDir::currentPath(), QDir(app.folder.path()).canonicalPath());
    }

    // A 2560 x 1440 screen at 96 dpi is 38400 twips wide: the viewer's boxes start at the
    // largest 16-bit size instead.
    void wideScreenClampsTheViewerBoxes()
    {
        AppFixture app;
        app.display = kumi::Display{2560, 1440, 15.0, 15.0};
        Context& ctx = app.start();
        QCOMPARE(int(ctx.state.pwidth3), 32767);
        QCOMPARE(int(ctx.state.pheight3), 21600);
        QCOMPARE(ctx.state.screenWidthTwips, 32767.0f);
        QCOMPARE(ctx.state.screenHeightTwips, 21600.0f);
        QCOMPARE(ctx.state.sw, 38400.0);  // the sheet itself is as wide as the screen
    }

    void missingOrBrokenSettingsEndTheProgram_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("present");
        QTest::addRow("no file") << QByteArray() << false;
        QTest::addRow("four fields") << QByteArray("1,2,3,4\r\n") << true;
        QTest::addRow("not a number") << QByteArray("\"a\",2,3,4,5\r\n") << true;
    }
    void missingOrBrokenSettingsEndTheProgram()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        AppFixture app;
        QTemporaryDir startDir;
        if (present) {
            QFile f(startDir.filePath(QStringLiteral("bsize01.INI")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        app.ui.expectMessage(QStringLiteral("初期設定データファイル bsize01.INI  が無いか。"
                                            "壊れています。起動できません。"),
                             QString());
        Context& ctx = app.start(startDir.path());
        QVERIFY(app.ui.done());
        QVERIFY(ctx.ending());
        QVERIFY(app.ui.ended);
        for (int n = 1; n <= Forms::kCount; ++n)
            if (QWidget* w = ctx.forms().loaded(n)) QVERIFY(!w->isVisible());
    }

    // The settings come from the folder the program was started in, even when the program's own
    // folder holds another file.
    void readsTheStartingFolder()
    {
        AppFixture app;
        QTemporaryDir startDir;
        QFile f(startDir.filePath(QStringLiteral("bsize01.INI")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("400,30,200,-50,-400\r\n");
        f.close();
        Context& ctx = app.start(startDir.path());
        QCOMPARE(int(ctx.state.topMargin), 400);
        QCOMPARE(int(ctx.state.captionOffsetY), -400);
        QCOMPARE(QDir::currentPath(), QDir(app.folder.path()).canonicalPath());
    }

    // Installed, the lists start in the picture folder used last, else in the desktop's
    // Pictures folder (named in user-dirs.dirs), else in the home folder, never in the program's
    // own folder; a folder that is gone is passed over.
    void installedListsStartInThePictureFolder_data()
    {
        QTest::addColumn<QString>("kept");      // relative to home; empty: nothing kept
        QTest::addColumn<QString>("pictures");  // XDG_PICTURES_DIR under home; made when not "-"
        QTest::addColumn<QString>("expected");  // relative to home
        QTest::addRow("the folder used last") << "旅行/2026"
                                              << "写真"
                                              << "旅行/2026";
        QTest::addRow("that folder gone") << "消えた"
                                          << "写真"
                                          << "写真";
        QTest::addRow("nothing kept") << ""
                                      << "写真"
                                      << "写真";
        QTest::addRow("no Pictures folder") << ""
                                            << "-"
                                            << ".";
    }
    void installedListsStartInThePictureFolder()
    {
        QFETCH(QString, kept);
        QFETCH(QString, pictures);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QDir h(home.path());
        const EnvSet setHome("HOME", home.path());
        const EnvSet setConfig("XDG_CONFIG_HOME", h.filePath(QStringLiteral(".config")));
        QVERIFY(h.mkpath(QStringLiteral(".config")));
        QVERIFY(h.mkpath(QStringLiteral("旅行/2026")));
        if (pictures != QLatin1String("-")) {
            QVERIFY(h.mkpath(pictures));
            writeFile(h.filePath(QStringLiteral(".config/user-dirs.dirs")),
                      QStringLiteral("XDG_PICTURES_DIR=\"$HOME/%1\"\n").arg(pictures).toUtf8());
        }
        AppFixture app;
        const QString keptFile = app.folder.file(QLatin1String(kKeptPictureFolderFile));
        if (!kept.isEmpty()) writeFile(keptFile, h.filePath(kept).toUtf8() + '\n');
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        startInPictureFolder(ctx, keptFile);
        const QString folder = QDir::cleanPath(h.filePath(expected));
        QCOMPARE(f1->Dir1->path(), folder);
        QCOMPARE(f1->File1->path(), folder);
        QCOMPARE(f1->Label4->caption(), folder);
        // The settings still came from the program's folder.
        QCOMPARE(QDir::currentPath(), QDir(app.folder.path()).canonicalPath());
    }

    // The folder the person opens in the list is the one the next start shows.
    void theFolderOpenedIsKeptForTheNextStart()
    {
        QTemporaryDir photos;
        QVERIFY(QDir(photos.path()).mkpath(QStringLiteral("運動会")));
        const QString chosen = QDir(photos.path()).filePath(QStringLiteral("運動会"));
        QTemporaryDir keptDir;
        const QString keptFile = keptDir.filePath(QLatin1String(kKeptPictureFolderFile));
        writeFile(keptFile, photos.path().toUtf8() + '\n');
        {
            AppFixture app;
            Context& ctx = app.start();
            Form1* f1 = ctx.forms().form1();
            startInPictureFolder(ctx, keptFile);
            f1->show();
            QVERIFY(QTest::qWaitForWindowExposed(f1));
            QListWidgetItem* entry = nullptr;
            for (int r = 0; r < f1->Dir1->count(); ++r)
                if (f1->Dir1->entryPath(r) == chosen) entry = f1->Dir1->item(r);
            QVERIFY(entry);
            QTest::mouseClick(f1->Dir1->viewport(), Qt::LeftButton, {},
                              f1->Dir1->visualItemRect(entry).center());
            QTest::keyClick(f1->Dir1, Qt::Key_Return);
            QCOMPARE(f1->Dir1->path(), chosen);
        }
        AppFixture app;
        Context& ctx = app.start();
        startInPictureFolder(ctx, keptFile);
        QCOMPARE(ctx.forms().form1()->File1->path(), chosen);
    }

    void menuTree()
    {
        AppFixture app;
        Context& ctx = app.start();
        QStringList tree;
        describeMenu(ctx.forms().form1()->menuBar()->actions(), QString(), tree);
        const QStringList expected{
            "[ファイル]",
            "  [閉じる]",
            "  -",
            "  [保存（組写真JPG形式）]",
            "  -",
            "  [保存（組写真Bmp形式）]",
            "  -",
            "  [クリップボードへ転送]",
            "    [組写真一覧から]",
            "    [一枚画像]",
            "    [組み写真一覧画面]",
            "  [クリップボードから一枚画像フォームへ取込み]",
            "  -",
            "  [組写真ファイルを開く...]",
            "  [組写真ファイルに保存...]",
            "  [最近使った組写真ファイル] (disabled)",
            "  [前回の組写真を開く] (disabled)",
            "  -",
            "  [元に戻す] (disabled)",
            "  [やり直し] (disabled)",
            "  -",
            "  [印刷用に保存...]",
            "  [印刷...]",
            "[  見出し]",
            "  [見出しなし] x",
            "  [ファイル名]",
            "  [フォルダー+ファイル名]",
            "  [作成日時]",
            "  [ファイルサイズ]",
            "  [表示NO]",
            "  [全見出し非表示]",
            "  -",
            "  [全見出し呼出]",
            "  -",
            "  [アルバム見出]",
            "    [無し] x",
            "    [有り]",
            "    [表示内容設定]",
            "  -",
            "  [背景色]",
            "    [背景色設定] x",
            "    [背景色無し]",
            "  -",
            "  [見出し枠]",
            "    [枠有り] x",
            "    [枠無し]",
            "  -",
            "  [フォント(文字）サイズ]",
            "    [標準] x",
            "    [中]",
            "    [大]",
            "[  サイズ]",
            "  [2000x1500]",
            "  [2800x2100]",
            "  [3600x2700]",
            "  [4800x3600] x",
            "  [7200x5400]",
            "  [9600x7200]",
            "  [10800x8100]",
            "  [12000x9000]",
            "  -",
            "  [組み写真一覧台紙幅]",
            "    [画面幅と同一] x",
            "    [画面幅の１．２倍]",
            "    [画面幅の１．５倍]",
            "    [画面幅の２倍]",
            "    [画面幅の３倍]",
            "  -",
            "  [横幅間隔]",
            "    [各写真幅に合わせる] x",
            "    [等間隔]",
            "[  スライドショー（1枚表示）]",
            "  [開始（昇順）]",
            "  [開始（降順）]",
            "  [終了]",
            "[] (disabled)",
            "[]",
            "[オプション ]",
            "  [画像枠]",
            "    [縁無]",
            "    [縁有] x",
            "  [背景色]",
            "  [一枚画像表示備考]",
            "    [備考無]",
            "    [備考有]",
            "    [画像NOのみ] x",
            "  [一枚表示画像サイズ]",
            "    [最大表示（タスクバー表示有り）] x",
            "    [最大表示]",
            "    [実画像サイズ]",
            "    [中間サイズ]",
            "    [小サイズ]",
            "    [自由サイズ（右ドラッグ）]",
            "  [詳細設定]",
        };
        QCOMPARE(tree, expected);
    }

    // A click on a menu item never toggles its mark by itself; the handler decides.
    void menuClicksLeaveMarksToHandlers()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        QSignalSpy spy(f1->m221, &MenuArray::triggered);
        f1->m221->item(0)->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 0);
        QVERIFY(f1->m221->isChecked(0));
    }

    void controlsCarryTheirNames()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        for (const char* name : {"Drive1", "Dir1", "File1", "Command7", "Command10", "Combo1",
                                 "Combo2", "Text1", "Text2", "Label2", "Imagex(0)", "Check1",
                                 "Check2", "Check3", "Command12", "Image1", "Picture2"}) {
            QWidget* w = f1->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(w, name);
        }
        // Controls without visible text are named for assistive technology.
        for (QWidget* w : {static_cast<QWidget*>(f1->Drive1), static_cast<QWidget*>(f1->Dir1),
                           static_cast<QWidget*>(f1->File1), static_cast<QWidget*>(f1->Text1),
                           static_cast<QWidget*>(f1->Combo1)})
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }

    void selectionLabelFeedsIndexn2()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->Label2->setCaption(QStringLiteral("7"));
        QCOMPARE(ctx.state.indexn2, QStringLiteral("7"));
        f1->Label2->setCaption(QString());
        QVERIFY(ctx.state.indexn2.isEmpty());
    }

    void functionKeysBringWindowsBack()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        Form2* f2 = ctx.forms().form2();
        f1->show();
        f2->show();
        f1->setWindowState(Qt::WindowMinimized);
        QTest::keyClick(f2->Picture1, Qt::Key_F1);
        QCOMPARE(f1->windowState(), Qt::WindowNoState);

        f2->setWindowState(Qt::WindowMinimized);
        QTest::keyClick(f1->File1, Qt::Key_F2);  // seen by the window before the list
        QCOMPARE(f2->windowState(), Qt::WindowNoState);

        f1->setWindowState(Qt::WindowMinimized);
        QTest::keyClick(f1->Text1, Qt::Key_A);
        QCOMPARE(f1->windowState(), Qt::WindowMinimized);  // other keys pass on
        QCOMPARE(f1->Text1->text(), QStringLiteral("4800a"));

        // F1 in the sheet window brings the main window to the front, so the key's release
        // lands there; the next F1 in the sheet window still counts, also with the focus moved
        // from a control to the window itself. The same for F2 the other way round.
        QTest::keyPress(f2->Text1, Qt::Key_F1);
        QCOMPARE(f1->windowState(), Qt::WindowNoState);
        QTest::keyRelease(f1, Qt::Key_F1);
        f1->setWindowState(Qt::WindowMinimized);
        QTest::keyClick(f2, Qt::Key_F1);
        QCOMPARE(f1->windowState(), Qt::WindowNoState);

        f2->setWindowState(Qt::WindowMinimized);
        QTest::keyPress(f1->File1, Qt::Key_F2);
        QCOMPARE(f2->windowState(), Qt::WindowNoState);
        QTest::keyRelease(f2, Qt::Key_F2);
        f2->setWindowState(Qt::WindowMinimized);
        QTest::keyClick(f1, Qt::Key_F2);
        QCOMPARE(f2->windowState(), Qt::WindowNoState);
    }

    // Labels that show a value read out that value; what it is goes in the description.
    void valueLabelsReadTheirValue()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        QVERIFY(f1->Dir1->setPath(app.folder.path()));
        f1->Label5->setCaption(QStringLiteral("/p1.jpg"));
        f1->Label2->setCaption(QStringLiteral("3"));
        ctx.state.saveFolder = app.folder.path();
        Form8* f8 = ctx.forms().form8();
        f8->Label2->setCaption(app.folder.path());
        const struct {
            QWidget* label;
            QString value;
            QString purpose;
        } labels[] = {
            {f1->Label4, app.folder.path(), QStringLiteral("フォルダー名")},
            {f1->Label5, QStringLiteral("/p1.jpg"), QStringLiteral("ファイル名")},
            {f1->Label2, QStringLiteral("3"), QStringLiteral("表示番号")},
            {f8->Label2, app.folder.path(), QStringLiteral("指定フォルダ")},
        };
        for (const auto& l : labels) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l.label);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), l.value);
            QCOMPARE(a->text(QAccessible::Description), l.purpose);
        }
    }

    void closingTheSheetWindowEndsTheProgram()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form2()->close();
        for (int n = 1; n <= Forms::kCount; ++n) QVERIFY(!ctx.forms().isLoaded(n));
        QVERIFY(app.ui.ended);
    }

    void closingTheMainWindowTakesTheRest()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->close();
        for (int n = 1; n <= Forms::kCount; ++n) QVERIFY(!ctx.forms().isLoaded(n));
        QVERIFY(app.ui.ended);
    }

    void closeItemEndsAtOnce()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->f11_0->trigger();
        QVERIFY(app.ui.ended);
        QVERIFY(ctx.forms().isLoaded(2));  // no unload handler ran
    }

    void closedDialogIsBuiltAfresh()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form7* first = ctx.forms().form7();
        first->close();
        QVERIFY(!ctx.forms().isLoaded(7));
        QVERIFY(!app.ui.ended);
        Form7* second = ctx.forms().form7();
        QVERIFY(second);
        QCOMPARE(second->Combo[1]->currentText(), QStringLiteral("720"));
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
