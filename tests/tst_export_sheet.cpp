#include "core/form1.h"
#include "export/capture.h"
#include "export/savefiles.h"
#include "sheet/form2.h"
#include "support/appfixture.h"
#include "tst_export_common.h"

#include <QFileInfo>
#include <QMoveEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <optional>

using namespace kumi;
using namespace kumi::test;
using namespace kumi::exporttext;

Q_DECLARE_METATYPE(kumi::Answer)

namespace {

const QString kBmpTitle = QStringLiteral("BMP形式保存");
const QString kJpegTitle = QStringLiteral("JPG形式保存について");

// Records where the sheet is moved to while it is visible.
class MoveRecorder : public QObject {
public:
    explicit MoveRecorder(QWidget* watched) { watched->installEventFilter(this); }
    QList<QPoint> moves;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move) moves << static_cast<QMoveEvent*>(event)->pos();
        return false;
    }
};

// A sheet built by hand: the canvas in a colour of its own, with cells at the given places.
Form2* showSheet(Context& ctx, QSize sheetPx, const QList<QRect>& cellsPx)
{
    Form2* f2 = ctx.forms().form2();
    f2->Picture1->setBackgroundColor(QColor(30, 90, 160));
    f2->Picture1->resize(sheetPx);
    for (int n = 1; n <= cellsPx.size(); ++n) {
        ImageBox* cell = f2->Imagex.create(n);
        cell->setPicture(gradientPicture(cellsPx[n - 1].size(), 40 * n));
        cell->setGeometry(cellsPx[n - 1]);
        cell->show();
    }
    f2->show();
    return f2;
}

// A sheet window whose client area is exactly the 1024 x 768 screen, as when it is maximized.
void fillTheScreen(Context& ctx, Form2* f2)
{
    const kumi::Display& d = ctx.display;
    d.setWindowWidth(f2, d.toTwipsX(1024 + kFrameWidthPx));
    d.setWindowHeight(f2, d.toTwipsY(768 + kFrameHeightPx));
}

QColor canvasColour(Context& ctx)
{
    return ctx.forms().form5()->Picture1->backgroundColor();
}

// True when every pixel of `rect` in `image` has the colour.
bool allOf(const QImage& image, const QRect& rect, QColor colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != colour.rgb()) return false;
    return true;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Files may grow only so far, as on a nearly full disk: a longer write fails (instead of the
// signal ending the process). Binds root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace

class TstExportSheet : public QObject {
    Q_OBJECT
private slots:
    // The sheet window narrower than the screen is taken as it shows, in one copy.
    void windowCaptureIsTheVisibleWindow()
    {
        AppFixture app;
        Context& ctx = app.start();
        const kumi::Display& d = ctx.display;
        Form1* f1 = ctx.forms().form1();
        f1->show();
        Form2* f2 = showSheet(ctx, {1024, 768}, {{120, 40, 200, 150}, {560, 300, 160, 120}});
        QCOMPARE(d.windowWidth(f2), 10020.0);
        QCOMPARE(d.windowHeight(f2), 8415.0);
        f2->Picture1->move(-100, -50);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gazou.bmp"));
        QVERIFY(writeBytes(path, "replace me"));

        app.ui.expectMessage(kBmpIntro, kBmpTitle)
            .expectFolder(dir.path(), kSaveFolderTitle)
            .expectModal(typeNameAndOk(QStringLiteral("gazou")))
            .expectMessage(kOverwriteBmp, kQuestionTitle)
            .expectMessage(path + kBmpSaved, kTitle);
        f1->albumsave1->trigger();
        QVERIFY(app.ui.done());

        const QImage saved(path, "BMP");
        QCOMPARE(saved.size(), QSize(661, 531));
        // The client area is 660 pixels wide; the copy's last column lies outside the window.
        const QImage shown = rgb32(f2->grab(QRect(0, 0, 660, 531)).toImage());
        QCOMPARE(rgb32(saved.copy(0, 0, 660, 531)), shown);
        QVERIFY(allOf(saved, QRect(660, 0, 1, 531), canvasColour(ctx)));
        QCOMPARE(rgb32(ctx.forms().form5()->Picture1->snapshot()), rgb32(saved));

        QCOMPARE(f2->Picture1->pos(), QPoint(-100, -50));
        QVERIFY(f1->isMinimized());
        QCOMPARE(folderEntries(dir.path()), QStringList{"gazou.bmp"});
    }

    // The sheet wider than the screen is taken whole, tile by tile, cells where they were put.
    void tiledCaptureHoldsTheWholeSheet()
    {
        AppFixture app;
        Context& ctx = app.start();
        const QList<QRect> cells{{20, 30, 300, 200}, {900, 600, 300, 250}, {1700, 1000, 330, 190}};
        Form2* f2 = showSheet(ctx, {2048, 1200}, cells);
        fillTheScreen(ctx, f2);
        f2->Picture1->move(0, -300);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sheet.bmp"));
        app.ui.expectMessage(kBmpIntro, kBmpTitle)
            .expectFolder(dir.path())
            .expectModal(typeNameAndOk(QStringLiteral("sheet")))
            .expectMessage(path + kBmpSaved, kTitle);
        ctx.forms().form1()->albumsave1->trigger();
        QVERIFY(app.ui.done());

        const QImage saved = rgb32(QImage(path, "BMP"));
        QCOMPARE(saved.size(), QSize(2048, 1200));
        QCOMPARE(saved, rgb32(f2->Picture1->grab().toImage()));
        for (int n = 1; n <= cells.size(); ++n) {
            const QRect cell = cells[n - 1];
            QCOMPARE(saved.pixel(cell.center()),
                     gradientPicture(cell.size(), 40 * n).pixel(cell.center() - cell.topLeft()));
        }
        QCOMPARE(f2->Picture1->pos(), QPoint(0, 0));
    }

    // A sheet one screen wide still visits a second column, whose tiles fall off the canvas.
    void tiledCaptureVisitsTwoColumnsForOneScreenWidth()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form2* f2 = showSheet(ctx, {1024, 600}, {{500, 400, 300, 150}});
        fillTheScreen(ctx, f2);
        f2->Picture1->move(0, -100);
        MoveRecorder recorder(f2->Picture1);

        const QImage canvas = captureSheet(ctx);
        const QList<QPoint> expected{{0, 0}, {0, -708}, {-1024, 0}, {-1024, -708}, {0, 0}};
        QCOMPARE(recorder.moves, expected);
        QCOMPARE(canvas.size(), QSize(1024, 600));
        QCOMPARE(rgb32(canvas), rgb32(f2->Picture1->grab().toImage()));
    }

    // Eleven rows of tiles reach 10 x (768 - 60) + 768 + 27 - 30 pixels down; below, the canvas
    // keeps its own colour.
    void tiledCaptureStopsAtElevenRows()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form2* f2 = showSheet(ctx, {1024, 9000}, {{100, 7700, 400, 1000}});
        fillTheScreen(ctx, f2);

        const QImage canvas = rgb32(captureSheet(ctx));
        QCOMPARE(canvas.size(), QSize(1024, 9000));
        const int reach = 10 * 708 + 765;
        const QImage sheet = rgb32(f2->Picture1->grab().toImage());
        QCOMPARE(canvas.copy(0, 0, 1024, reach), sheet.copy(0, 0, 1024, reach));
        QVERIFY(allOf(canvas, QRect(0, reach, 1024, 9000 - reach), canvasColour(ctx)));
        QVERIFY(canvas.copy(0, reach, 1024, 9000 - reach) !=
                sheet.copy(0, reach, 1024, 9000 - reach));
        QCOMPARE(f2->Picture1->pos(), QPoint(0, 0));
    }

    // A sheet moved sideways is taken with the same offset; vertically from its top.
    void tiledCaptureKeepsTheSidewaysOffset()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form2* f2 = showSheet(ctx, {1324, 600}, {{250, 100, 300, 200}, {1100, 350, 200, 200}});
        fillTheScreen(ctx, f2);
        f2->Picture1->move(-300, -200);

        const QImage canvas = rgb32(captureSheet(ctx));
        QCOMPARE(canvas.size(), QSize(1324, 600));
        QCOMPARE(f2->Picture1->pos(), QPoint(0, 0));
        // What the window shows with the sheet 300 pixels to the left and at the top.
        f2->Picture1->move(-300, 0);
        const QImage shown = rgb32(f2->grab(QRect(0, 0, 1024, 600)).toImage());
        QCOMPARE(canvas.copy(0, 0, 1024, 600), shown);
        QVERIFY(shown != rgb32(f2->Picture1->grab(QRect(0, 0, 1024, 600)).toImage()));
    }

    void jpegSaveLeavesOnlyTheJpeg_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("quality");
        QTest::addRow("quality as offered") << QString() << 80;
        QTest::addRow("quality typed") << QStringLiteral("50") << 50;
    }
    void jpegSaveLeavesOnlyTheJpeg()
    {
        QFETCH(QString, typed);
        QFETCH(int, quality);
        AppFixture app;
        Context& ctx = app.start();
        showSheet(ctx, {1024, 768}, {{60, 60, 320, 240}, {420, 200, 200, 300}});
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("gazou.bmp")), "old"));
        app.ui.expectMessage(kJpegIntro, kJpegTitle)
            .expectFolder(dir.path())
            .expectModal(typeNameAndOk(QStringLiteral("gazou"), typed))
            .expectMessage(kOverwriteBmpOrJpeg, kQuestionTitle)
            .expectMessage(kSheetJpegDone, kTitle);
        ctx.forms().form1()->savejpg11->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(folderEntries(dir.path()), QStringList{"gazou.jpg"});
        const QByteArray jpeg = readBytes(dir.filePath(QStringLiteral("gazou.jpg")));
        QCOMPARE(QImage::fromData(jpeg, "JPEG").size(), QSize(661, 531));

        // The converter run by hand on the canvas at the chosen quality gives the same file.
        QTemporaryDir ref;
        const QString refBmp = ref.filePath(QStringLiteral("ref.bmp"));
        QVERIFY(writeBmpFile(refBmp, ctx.forms().form5()->Picture1->snapshot(), false));
        QCOMPARE(convertToJpeg(refBmp, uint8_t(quality)), int16_t(0));
        QCOMPARE(jpeg, readBytes(ref.filePath(QStringLiteral("ref.jpg"))));
        QCOMPARE(convertToJpeg(refBmp, uint8_t(quality == 80 ? 50 : 80)), int16_t(0));
        QVERIFY(jpeg != readBytes(ref.filePath(QStringLiteral("ref.jpg"))));
    }

    void converterFailureKeepsTheBmp()
    {
        AppFixture app;
        Context& ctx = app.start();
        showSheet(ctx, {1024, 768}, {{60, 60, 320, 240}});
        QTemporaryDir dir;
        // A folder in the JPEG file's place: the converter cannot write there.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gazou.jpg")));
        app.ui.expectMessage(kJpegIntro, kJpegTitle)
            .expectFolder(dir.path())
            .expectModal(typeNameAndOk(QStringLiteral("gazou")))
            .expectMessage(kConverterFailed, kTitle);
        ctx.forms().form1()->savejpg11->trigger();
        QVERIFY(app.ui.done());
        QCOMPARE(folderEntries(dir.path()), (QStringList{"gazou.bmp", "gazou.jpg"}));
        QVERIFY(folderEntries(dir.filePath(QStringLiteral("gazou.jpg"))).isEmpty());
        const QImage kept(dir.filePath(QStringLiteral("gazou.bmp")), "BMP");
        QCOMPARE(kept.size(), QSize(661, 531));
        QCOMPARE(rgb32(kept), rgb32(ctx.forms().form5()->Picture1->snapshot()));
    }

    // Hidden files are in the dialog's list like any other, so one under the typed name is
    // asked about before it is replaced.
    void hiddenFilesAreAskedAbout_data()
    {
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("after");
        QTest::addRow("bmp save, replaced")
            << false << QStringList{".g.bmp"} << Answer::Ok << QStringList{".g.bmp"};
        QTest::addRow("bmp save, cancelled")
            << false << QStringList{".g.bmp"} << Answer::Cancel << QStringList{".g.bmp"};
        QTest::addRow("jpeg save, replaced")
            << true << QStringList{".g.bmp", ".g.jpg"} << Answer::Ok << QStringList{".g.jpg"};
        QTest::addRow("jpeg save, cancelled") << true << QStringList{".g.bmp", ".g.jpg"}
                                              << Answer::Cancel << QStringList{".g.bmp", ".g.jpg"};
    }
    void hiddenFilesAreAskedAbout()
    {
        QFETCH(bool, jpeg);
        QFETCH(QStringList, present);
        QFETCH(Answer, answer);
        QFETCH(QStringList, after);
        AppFixture app;
        Context& ctx = app.start();
        showSheet(ctx, {1024, 768}, {{60, 60, 320, 240}});
        QTemporaryDir dir;
        for (const QString& name : present) QVERIFY(writeBytes(dir.filePath(name), "old"));

        app.ui.expectMessage(jpeg ? kJpegIntro : kBmpIntro, jpeg ? kJpegTitle : kBmpTitle)
            .expectFolder(dir.path())
            .expectModal([&](QWidget* w) {
                auto* f8 = qobject_cast<Form8*>(w);
                QVERIFY(f8);
                QCOMPARE(listEntries(f8->File1), present);
                typeNameAndOk(QStringLiteral(".g"))(w);
            })
            .expectMessage(jpeg ? kOverwriteBmpOrJpeg : kOverwriteBmp, kQuestionTitle, answer);
        if (answer == Answer::Ok) {
            if (jpeg) app.ui.expectMessage(kOverwriteBmpOrJpeg, kQuestionTitle);
            app.ui.expectMessage(jpeg ? kSheetJpegDone : dir.filePath(".g.bmp") + kBmpSaved,
                                 kTitle);
        } else {
            app.ui.expectModal(closeTheDialog);
        }
        Form1* f1 = ctx.forms().form1();
        (jpeg ? f1->savejpg11 : f1->albumsave1)->trigger();
        QVERIFY(app.ui.done());

        QCOMPARE(folderEntries(dir.path()), after);
        for (const QString& name : after) {
            const QByteArray bytes = readBytes(dir.filePath(name));
            if (answer == Answer::Cancel)
                QCOMPARE(bytes, QByteArray("old"));
            else
                QCOMPARE(QImage::fromData(bytes).size(), QSize(661, 531));
        }
    }

    // A name that is a symbolic link is asked about like a file, and agreeing replaces the link
    // itself with the saved file: nothing is written where the link points.
    void linksAreReplacedNotWrittenThrough_data()
    {
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QString>("link");    // in the save folder
        QTest::addColumn<QString>("target");  // in another folder
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<Answer>("answer");
        QTest::addRow("bmp save, broken link") << false << "gazou.bmp"
                                               << "gone.bmp" << false << Answer::Ok;
        QTest::addRow("bmp save, link to a photo") << false << "gazou.bmp"
                                                   << "photo.bmp" << true << Answer::Ok;
        QTest::addRow("jpeg save, link to a photo") << true << "gazou.jpg"
                                                    << "photo.jpg" << true << Answer::Ok;
        QTest::addRow("jpeg save, link for the temporary bmp") << true << "gazou.bmp"
                                                               << "photo.bmp" << true << Answer::Ok;
        QTest::addRow("bmp save, cancelled") << false << "gazou.bmp"
                                             << "photo.bmp" << true << Answer::Cancel;
    }
    void linksAreReplacedNotWrittenThrough()
    {
        QFETCH(bool, jpeg);
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(bool, targetExists);
        QFETCH(Answer, answer);
        AppFixture app;
        Context& ctx = app.start();
        showSheet(ctx, {1024, 768}, {{60, 60, 320, 240}});
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QByteArray precious("the user's own photo");
        const QString targetPath = elsewhere.filePath(target);
        if (targetExists) QVERIFY(writeBytes(targetPath, precious));
        QVERIFY(QFile::link(targetPath, dir.filePath(link)));

        app.ui.expectMessage(jpeg ? kJpegIntro : kBmpIntro, jpeg ? kJpegTitle : kBmpTitle)
            .expectFolder(dir.path())
            .expectModal(typeNameAndOk(QStringLiteral("gazou")))
            .expectMessage(jpeg ? kOverwriteBmpOrJpeg : kOverwriteBmp, kQuestionTitle, answer);
        if (answer == Answer::Ok)
            app.ui.expectMessage(jpeg ? kSheetJpegDone : dir.filePath(link) + kBmpSaved, kTitle);
        else
            app.ui.expectModal(closeTheDialog);
        Form1* f1 = ctx.forms().form1();
        (jpeg ? f1->savejpg11 : f1->albumsave1)->trigger();
        QVERIFY(app.ui.done());

        QCOMPARE(folderEntries(elsewhere.path()),
                 targetExists ? QStringList{target} : QStringList());
        if (targetExists) QCOMPARE(readBytes(targetPath), precious);
        if (answer == Answer::Cancel) {
            QCOMPARE(folderEntries(dir.path()), QStringList{link});
            QCOMPARE(QFileInfo(dir.filePath(link)).symLinkTarget(), targetPath);
            return;
        }
        const QString saved = dir.filePath(jpeg ? QStringLiteral("gazou.jpg") : link);
        QCOMPARE(folderEntries(dir.path()), QStringList{QFileInfo(saved).fileName()});
        QVERIFY(!QFileInfo(saved).isSymLink());
        QCOMPARE(QImage(saved).size(), QSize(661, 531));
    }

    void failedWriteLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QString>("fault");
        for (const bool jpeg : {false, true}) {
            const char* kind = jpeg ? "jpeg" : "bmp";
            QTest::addRow("%s: disk full", kind) << jpeg << "full";
            QTest::addRow("%s: read-only folder", kind) << jpeg << "read-only";
            QTest::addRow("%s: folder moved away under the capture", kind) << jpeg << "moved";
            QTest::addRow("%s: name taken by a folder", kind) << jpeg << "taken";
        }
    }
    void failedWriteLeavesTheFolderAsItWas()
    {
        QFETCH(bool, jpeg);
        QFETCH(QString, fault);
        if (fault == QLatin1String("read-only") && runningAsRoot())
            QSKIP("file permissions do not bind root");
        AppFixture app;
        Context& ctx = app.start();
        showSheet(ctx, {1024, 768}, {{60, 60, 320, 240}});
        QTemporaryDir parent;
        QString folder = parent.filePath(QStringLiteral("album"));
        QVERIFY(QDir().mkdir(folder));
        // The user's own file under the name typed, asked about and agreed to be replaced;
        // except when a folder holds that name, which the list does not show.
        const bool taken = fault == QLatin1String("taken");
        const QString existing = taken ? QStringLiteral("old.bmp") : QStringLiteral("gazou.bmp");
        const QByteArray precious("the user's own picture");
        QVERIFY(writeBytes(QDir(folder).filePath(existing), precious));
        if (taken) QVERIFY(QDir(folder).mkdir(QStringLiteral("gazou.bmp")));
        const QStringList before = folderEntries(folder);

        std::optional<FileSizeLimit> limit;
        app.ui.expectMessage(jpeg ? kJpegIntro : kBmpIntro, jpeg ? kJpegTitle : kBmpTitle)
            .expectFolder(folder)
            .expectModal([&](QWidget* w) {
                typeNameAndOk(QStringLiteral("gazou"))(w);
                if (fault == QLatin1String("full")) limit.emplace(64 * 1024);
                if (fault == QLatin1String("read-only"))
                    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                if (fault == QLatin1String("moved")) {
                    // Runs in the first pause of the capture, after the folder was checked.
                    QTimer::singleShot(0, [&] {
                        const QString away = parent.filePath(QStringLiteral("moved"));
                        QVERIFY(QDir().rename(folder, away));
                        folder = away;
                    });
                }
            });
        if (!taken)
            app.ui.expectMessage(jpeg ? kOverwriteBmpOrJpeg : kOverwriteBmp, kQuestionTitle);
        app.ui.expectMessage(kBadTarget, kTitle);
        Form1* f1 = ctx.forms().form1();
        (jpeg ? f1->savejpg11 : f1->albumsave1)->trigger();
        limit.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(app.ui.done());

        QCOMPARE(folderEntries(folder), before);
        QCOMPARE(readBytes(QDir(folder).filePath(existing)), precious);
    }
};

QTEST_MAIN(TstExportSheet)
#include "tst_export_sheet.moc"
