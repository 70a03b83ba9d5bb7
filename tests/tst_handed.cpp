// Pictures handed to the program: the command line, and files dropped from a file manager on
// the main window and the sheet window.
#include "app/commandline.h"
#include "core/form1.h"
#include "folders/handed.h"
#include "sheet/form2.h"
#include "support/sheetfixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>

using namespace kumi;
using namespace kumi::test;

namespace {

using Action = CommandLine::Action;

QStringList selectedEntries(const FileList* list)
{
    QStringList out;
    for (int i = 0; i < list->entryCount(); ++i)
        if (list->isEntrySelected(i)) out << list->entryText(i);
    return out;
}

// A drag from a file manager entering `window` at `at` and dropped there, delivered to the
// window's platform window as the window system delivers it: Qt finds the widget that takes it.
bool dropFiles(QWidget* window, QPoint at, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QWindow* handle = window->windowHandle();
    if (!handle) return false;
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

}  // namespace

class TstHanded : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("qt");

        const int start = int(Action::Start);
        const int refuse = int(Action::Refuse);
        QTest::addRow("nothing") << QStringList{} << start << QStringList{} << QStringList{};
        QTest::addRow("files and a folder")
            << QStringList{"a.jpg", "/p/b.JPG", "photos"} << start
            << QStringList{"a.jpg", "/p/b.JPG", "photos"} << QStringList{};
        QTest::addRow("help after a file") << QStringList{"a.jpg", "--help"} << int(Action::Help)
                                           << QStringList{} << QStringList{};
        QTest::addRow("-v") << QStringList{"-v"} << int(Action::Version) << QStringList{}
                            << QStringList{};
        QTest::addRow("unknown long option")
            << QStringList{"a.jpg", "--frobnicate"} << refuse << QStringList{} << QStringList{};
        QTest::addRow("unknown short option")
            << QStringList{"-x"} << refuse << QStringList{} << QStringList{};
        QTest::addRow("session manager's restart")
            << QStringList{"-session", "1234_abc", "a.jpg"} << start << QStringList{"a.jpg"}
            << QStringList{"-session", "1234_abc"};
        QTest::addRow("Qt option with two dashes and =")
            << QStringList{"--style=Fusion", "-reverse", "a.jpg"} << start << QStringList{"a.jpg"}
            << QStringList{"--style=Fusion", "-reverse"};
        QTest::addRow("Qt option without its value")
            << QStringList{"-platform"} << refuse << QStringList{} << QStringList{};
        QTest::addRow("value given to a flag")
            << QStringList{"-reverse=yes"} << refuse << QStringList{} << QStringList{};
        QTest::addRow("-- makes names of options")
            << QStringList{"--", "-x.jpg", "--help"} << start << QStringList{"-x.jpg", "--help"}
            << QStringList{};
    }
    void commandLine()
    {
        QFETCH(QStringList, words);
        QFETCH(int, action);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, qt);
        const CommandLine line = parseCommandLine(words);
        QCOMPARE(int(line.action), action);
        if (line.action == Action::Refuse) {
            QVERIFY(line.problem.startsWith(QLatin1String("kumishashin: ")));
            QVERIFY(!line.problem.contains(QLatin1Char('\n')));
            return;
        }
        if (line.action != Action::Start) return;
        QCOMPARE(line.pictures, pictures);
        QCOMPARE(line.qtArguments, qt);
    }

    void handedPaths_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("path");
        QTest::addRow("relative") << "photos/a.jpg"
                                  << "/home/u/photos/a.jpg";
        QTest::addRow("parent") << "../b.jpg"
                                << "/home/b.jpg";
        QTest::addRow("absolute") << "/srv/c.jpg"
                                  << "/srv/c.jpg";
        QTest::addRow("file URL") << "file:///srv/%E5%86%99%E7%9C%9F.jpg"
                                  << "/srv/写真.jpg";
    }
    void handedPaths()
    {
        QFETCH(QString, word);
        QFETCH(QString, path);
        QCOMPARE(handedPath(word, QStringLiteral("/home/u")), path);
    }

    // What main does with `kumishashin a.jpg photos/ c.jpg`: the folder of the first is opened
    // and the files given there are selected, ready for "一覧表示決定".
    void startedWithTwoFilesAndAFolder()
    {
        PictureFolder pictures;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            pictures.add(QLatin1String(name), QSize(40, 30));
        QDir(pictures.path()).mkdir(QStringLiteral("more"));
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));

        const CommandLine line = parseCommandLine({"a.jpg", "c.jpg", "."});
        QCOMPARE(int(line.action), int(Action::Start));
        QStringList paths;
        for (const QString& word : line.pictures) paths << handedPath(word, pictures.path());
        openHandedPictures(ctx, paths);

        QCOMPARE(f1->Dir1->path(), pictures.path());
        QCOMPARE(f1->File1->path(), pictures.path());
        QCOMPARE(f1->Label4->caption(), pictures.path());
        QCOMPARE(selectedEntries(f1->File1), (QStringList{"a.jpg", "c.jpg"}));
        QVERIFY(app.ui.messages.isEmpty());

        // The selection is the layout's: one click places the two.
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QTRY_COMPARE(ctx.state.maxid, 2);
        QVERIFY(app.ui.done());
    }

    void aFolderAloneIsOpenedWithNothingSelected()
    {
        PictureFolder pictures;
        pictures.add(QStringLiteral("a.jpg"), QSize(40, 30));
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->File1->setEntrySelected(0, true);
        openHandedPictures(ctx, {pictures.path()});
        QCOMPARE(f1->File1->path(), pictures.path());
        QCOMPARE(f1->File1->entryCount(), 1);
        QVERIFY(selectedEntries(f1->File1).isEmpty());
        QVERIFY(app.ui.done());
    }

    // One message names everything that could not be selected, and the rest is selected.
    void whatCannotBeSelectedIsNamedOnce()
    {
        PictureFolder pictures;
        pictures.add(QStringLiteral("a.jpg"), QSize(40, 30));
        QFile notes(pictures.dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("a list of photos\n") > 0);
        notes.close();
        PictureFolder other;
        const QString elsewhere = other.add(QStringLiteral("x.jpg"), QSize(40, 30));
        AppFixture app;
        Context& ctx = app.start();
        const QString a = pictures.dir.filePath(QStringLiteral("a.jpg"));
        const QString notesPath = pictures.dir.filePath(QStringLiteral("notes.txt"));
        const QString gone = pictures.dir.filePath(QStringLiteral("gone.jpg"));
        // Shown in the list by their names, found out by their first bytes: a text file named
        // .jpg and a photo cut short before its size.
        const QString memo = pictures.dir.filePath(QStringLiteral("memo.jpg"));
        const QString cut = pictures.dir.filePath(QStringLiteral("cut.jpg"));
        QFile file(memo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("これは写真ではありません\n");
        file.close();
        QFile photo(a);
        QVERIFY(photo.open(QIODevice::ReadOnly));
        file.setFileName(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(photo.read(100));
        file.close();
        app.ui.expectMessageContaining(QStringLiteral("次のものは選べませんでした。"),
                                       QStringLiteral("メッセージ"));
        openHandedPictures(ctx, {gone, a, memo, notesPath, cut, elsewhere, other.path()});
        QVERIFY(app.ui.done());
        QCOMPARE(selectedEntries(ctx.forms().form1()->File1), QStringList{"a.jpg"});
        QCOMPARE(app.ui.messages.size(), 1);
        const QString text = app.ui.messages[0].text;
        for (const QString& notAPicture : {notesPath, memo})
            QVERIFY2(text.contains(notAPicture + QStringLiteral("（画像ファイルではありません）")),
                     qPrintable(text));
        QVERIFY2(text.contains(cut + QStringLiteral("（途中で切れている）")), qPrintable(text));
        QVERIFY2(text.contains(gone + QStringLiteral("（見つかりません）")), qPrintable(text));
        QVERIFY2(text.contains(elsewhere + QStringLiteral("（別のフォルダーのファイル）")),
                 qPrintable(text));
        QVERIFY2(text.contains(other.path() + QStringLiteral("（別のフォルダー）")),
                 qPrintable(text));
        QVERIFY2(!text.contains(a + QStringLiteral("（")), qPrintable(text));
    }

    void aLongListStaysOnTheScreen()
    {
        PictureFolder pictures;
        pictures.add(QStringLiteral("a.jpg"), QSize(40, 30));
        QStringList paths{pictures.dir.filePath(QStringLiteral("a.jpg"))};
        for (int i = 0; i < 30; ++i)
            paths << pictures.dir.filePath(QStringLiteral("gone%1.jpg").arg(i));
        AppFixture app;
        Context& ctx = app.start();
        app.ui.expectMessageContaining(QStringLiteral("ほか 10 件"), QStringLiteral("メッセージ"));
        openHandedPictures(ctx, paths);
        QVERIFY(app.ui.done());
        QCOMPARE(app.ui.messages[0].text.count(QLatin1Char('\n')), 21);
    }

    void droppedOnEachWindow_data()
    {
        QTest::addColumn<int>("window");
        QTest::addRow("main window, over the file list") << 1;
        QTest::addRow("sheet window, over the canvas") << 2;
    }
    void droppedOnEachWindow()
    {
        QFETCH(int, window);
        PictureFolder pictures;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            pictures.add(QLatin1String(name), QSize(40, 30));
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        Form2* f2 = ctx.forms().form2();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        QWidget* target = f1;
        QPoint at = f1->File1->mapTo(f1, f1->File1->rect().center());
        if (window == 2) {
            f2->show();
            QVERIFY(QTest::qWaitForWindowExposed(f2));
            target = f2;
            at = f2->Picture1->mapTo(f2, QPoint(20, 20));
        }
        const QStringList dropped{pictures.dir.filePath(QStringLiteral("c.jpg")),
                                  pictures.dir.filePath(QStringLiteral("a.jpg"))};
        QVERIFY(dropFiles(target, at, dropped));
        QTRY_COMPARE(f1->File1->path(), pictures.path());
        QCOMPARE(selectedEntries(f1->File1), (QStringList{"a.jpg", "c.jpg"}));
        QVERIFY(f1->isVisible());
        QVERIFY(app.ui.done());
    }

    void aDragWithoutFilesIsNotTaken()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg"))});
        QDragEnterEvent enter(f1->File1->mapTo(f1, QPoint(5, 5)), Qt::CopyAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f1->windowHandle(), &enter);
        QVERIFY(!enter.isAccepted());
    }
};

QTEST_MAIN(TstHanded)
#include "tst_handed.moc"
