#include "core/form1.h"
#include "folders/folders.h"
#include "sheet/form2.h"
#include "support/sheetfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {
// Creates or empties the file; a failed QVERIFY returns from this helper only, so the calling test
// goes on but is already marked failed.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}
// Collects the texts the list shows, in display order, so a whole listing can be checked with one
// QCOMPARE.
QStringList entries(const FileList* list)
{
    QStringList out;
    for (int i = 0; i < list->entryCount(); ++i) out << list->entryText(i);
    return out;
}
}  // namespace

class TstFolders : public QObject {
    Q_OBJECT
private slots:
    // Only names ending in one of the five given endings are listed, whatever their case, sorted
    // by name; "jpg" without a dot, "g.png", "i.jpeg", "h.txt" and the folder "sub.jpg" all stay
    // out.
    void fileListShowsPicturesOnly()
    {
        QTemporaryDir dir;
        for (const char* name : {"b.JPG", "a.jpg", "c.Bmp", "d.ico", "e.gif", "f.WMF", "g.png",
                                 "h.txt", "jpg", "i.jpeg"})
            touch(dir.filePath(QLatin1String(name)));
        QDir(dir.path()).mkdir(QStringLiteral("sub.jpg"));
        FileList list({".jpg", ".bmp", ".ico", ".gif", ".wmf"});
        QVERIFY(list.setPath(dir.path()));
        QCOMPARE(entries(&list),
                 (QStringList{"a.jpg", "b.JPG", "c.Bmp", "d.ico", "e.gif", "f.WMF"}));
        // A folder that cannot be read makes setPath answer false.
        QVERIFY(!list.setPath(dir.filePath(QStringLiteral("missing"))));
        QCOMPARE(list.entryCount(), 6);  // a folder that cannot be read leaves it as it was
    }

    // The main window's file list shows today's photo formats beside the five first ones,
    // whatever the case of their endings, in the one order; other files stay out of it.
    void fileListShowsTodaysPhotoFormats()
    {
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir dir;
        // The names are already in the order the list must show, numbered a01 to a27, so the
        // single comparison below checks both the filter and the order.
        const QStringList pictures = {
            "a01.jpg",  "a02.BMP",  "a03.ico",  "a04.gif",  "a05.wmf", "a06.JPEG", "a07.jpe",
            "a08.jfif", "a09.png",  "a10.HEIC", "a11.heif", "a12.hif", "a13.avif", "a14.webp",
            "a15.tif",  "a16.TIFF", "a17.dng",  "a18.CR2",  "a19.cr3", "a20.nef",  "a21.nrw",
            "a22.arw",  "a23.orf",  "a24.rw2",  "a25.RAF",  "a26.pef", "a27.srw"};
        for (const QString& name : pictures) touch(dir.filePath(name));
        // "b04.png.part" checks that only the last ending counts, and "png" that a bare ending
        // with no name is not taken as a picture.
        for (const char* other : {"b01.txt", "b02.mp4", "b03.xmp", "b04.png.part", "png"})
            touch(dir.filePath(QLatin1String(other)));
        Form1* f1 = ctx.forms().form1();
        QVERIFY(f1->Dir1->setPath(dir.path()));
        QCOMPARE(entries(f1->File1), pictures);
    }

    void folderListCouplesToFileList()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("photos"));
        const QString photos = dir.filePath(QStringLiteral("photos"));
        touch(photos + QStringLiteral("/p1.jpg"));
        // The path is given with a trailing separator; the file list, state.fname and Label4 all
        // get it without one, as folderText gives it.
        QVERIFY(f1->Dir1->setPath(photos + QStringLiteral("/")));
        QCOMPARE(f1->File1->path(), photos);
        QCOMPARE(ctx.state.fname, photos);
        QCOMPARE(f1->Label4->caption(), photos);
        QCOMPARE(entries(f1->File1), QStringList{"p1.jpg"});

        // Opening an entry of the folder list moves it (and so the file list) there.
        QVERIFY(f1->Dir1->setPath(dir.path()));
        // The row is found by its path rather than by a fixed index, since the folder list also
        // holds entries other than the subfolder.
        int row = -1;
        for (int r = 0; r < f1->Dir1->count(); ++r)
            if (f1->Dir1->entryPath(r) == photos) row = r;
        QVERIFY(row >= 0);
        // Emitting itemActivated directly drives the same handling as opening the entry in the
        // window.
        emit f1->Dir1->itemActivated(f1->Dir1->item(row));
        QCOMPARE(ctx.state.fname, photos);

        // The root is the one path whose separator is kept, in the state and in the label alike.
        QVERIFY(f1->Dir1->setPath(QStringLiteral("/")));
        QCOMPARE(ctx.state.fname, QStringLiteral("/"));  // the root keeps its separator
        QCOMPARE(f1->Label4->caption(), QStringLiteral("/"));

        // An unreadable folder changes nothing.
        QVERIFY(!f1->Dir1->setPath(dir.filePath(QStringLiteral("missing"))));
        QCOMPARE(ctx.state.fname, QStringLiteral("/"));
    }

    // Each row pairs a path with the text folderText must give: one trailing separator goes,
    // except on the root.
    void folderText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addRow("root") << "/"
                              << "/";
        QTest::addRow("trailing separator") << "/home/a/"
                                            << "/home/a";
        QTest::addRow("plain") << "/home/a"
                               << "/home/a";
    }
    void folderText()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QCOMPARE(kumi::folderText(path), text);
    }

    // The drive list carries a path as each item's data, with the root at index 0.
    void driveListMovesTheFolderList()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        const int home = f1->Drive1->findData(QDir::homePath());
        QVERIFY(home >= 0);
        // Choosing index 0 first makes the move to the home entry a real change of the current
        // index, whichever entry was current at start.
        f1->Drive1->setCurrentIndex(0);
        f1->Drive1->setCurrentIndex(home);
        QCOMPARE(f1->Dir1->path(), QDir::homePath());
        QCOMPARE(ctx.state.fname, QDir::homePath());
        QCOMPARE(f1->Drive1->itemData(0).toString(), QStringLiteral("/"));
    }

    void chooserPicksAFolder()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("x.gif")));
        // The queued answer ends in a separator and the prompt text is checked too; imageFolder,
        // the lists and Label4 get the folder without the separator.
        app.ui.expectFolder(dir.path() + QStringLiteral("/"),
                            QStringLiteral("表示したい画像の入ったホルダーを選択してください。"));
        QTest::mouseClick(f1->Command10, Qt::LeftButton);
        QVERIFY(app.ui.done());
        QCOMPARE(ctx.state.imageFolder, dir.path());
        // A chosen picture folder leaves the chooser mode at 1.
        QCOMPARE(ctx.state.folderChooserMode, int16_t(1));
        QCOMPARE(f1->Dir1->path(), dir.path());
        QCOMPARE(entries(f1->File1), QStringList{"x.gif"});
        QCOMPARE(f1->Label4->caption(), dir.path());
    }

    // The lists, the folder label and the path the layout shows stay on the folder.
    void cancelledChooserLeavesTheLists()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        PictureFolder pics;
        pics.add(QStringLiteral("p1.jpg"), {32, 24});
        QVERIFY(f1->Dir1->setPath(pics.path()));
        const QString before = f1->Dir1->path();
        QCOMPARE(f1->Label4->caption(), before);
        // An empty answer stands for a cancelled chooser: imageFolder stays empty and both lists
        // and the label stay where they were.
        app.ui.expectFolder(QString());
        QTest::mouseClick(f1->Command10, Qt::LeftButton);
        QVERIFY(app.ui.done());
        QVERIFY(ctx.state.imageFolder.isEmpty());
        QCOMPARE(f1->Dir1->path(), before);
        QCOMPARE(f1->File1->path(), before);
        QCOMPARE(f1->Label4->caption(), before);

        // Selecting the only entry and pressing Command7 lays out one picture; Label4 and Label5
        // then read as one path, Label5 starting where Label4 ends.
        f1->File1->setEntrySelected(0, true);
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QCOMPARE(ctx.state.maxid, int16_t(1));
        QCOMPARE(f1->Label4->caption() + f1->Label5->caption(), pics.path() + "/p1.jpg");
        QCOMPARE(f1->Label5->x(), f1->Label4->x() + f1->Label4->width());
    }

    void saveModeOnlySetsTheSaveFolder()
    {
        AppFixture app;
        Context& ctx = app.start();
        const QString before = ctx.forms().form1()->Label4->caption();
        // Mode 2 makes chooseFolder ask for a save folder, with its own prompt, and touch nothing
        // but saveFolder.
        ctx.state.folderChooserMode = 2;
        app.ui.expectFolder(QStringLiteral("/tmp"),
                            QStringLiteral("保存したいホルダーを選択してください。"));
        chooseFolder(ctx);
        QCOMPARE(ctx.state.saveFolder, QStringLiteral("/tmp"));
        // A cancel in save mode empties saveFolder rather than keeping "/tmp", while imageFolder
        // and the folder label stay untouched.
        app.ui.expectFolder(QString());
        chooseFolder(ctx);
        QVERIFY(ctx.state.saveFolder.isEmpty());
        QVERIFY(ctx.state.imageFolder.isEmpty());
        QCOMPARE(ctx.forms().form1()->Label4->caption(), before);
        QVERIFY(app.ui.done());
    }

    void browseWithoutTitleUsesTheDefault()
    {
        AppFixture app;
        Context& ctx = app.start();
        app.ui.expectFolder(QString(), QStringLiteral("フォルダを指定します。"));
        QVERIFY(browseForFolder(ctx, QString()).isEmpty());
        QVERIFY(app.ui.done());
    }
};

// QTEST_MAIN supplies main and runs the private slots in order; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstFolders)
#include "tst_folders.moc"
