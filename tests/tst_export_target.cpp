#include "export/savetarget.h"
#include "support/appfixture.h"
#include "tst_export_common.h"

#include <QListWidgetItem>
#include <QTemporaryDir>

using namespace kumi;
using namespace kumi::test;
using namespace kumi::exporttext;

Q_DECLARE_METATYPE(kumi::SaveKind)

namespace {

const QStringList kQualities{"30", "40", "50", "60", "70", "80",
                             "85", "90", "95", "98", "99", "100"};

QStringList comboItems(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// The dialog as every showing must find it: the folder, its picture files, no name, "80".
void checkFreshDialog(Form8* f8, const QString& folder, const QStringList& files)
{
    QVERIFY(f8->isVisible());
    QCOMPARE(f8->Label2->caption(), folder);
    QCOMPARE(listEntries(f8->File1), files);
    QCOMPARE(f8->Text1->text(), QString());
    QCOMPARE(f8->focusWidget(), static_cast<QWidget*>(f8->Text1));
    QCOMPARE(comboItems(f8->Combo1), kQualities);
    QCOMPARE(f8->Combo1->currentText(), QStringLiteral("80"));
}

void clickEntry(FileList* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

}  // namespace

class TstExportTarget : public QObject {
    Q_OBJECT
private slots:
    void cancelledChooserStops()
    {
        AppFixture app;
        Context& ctx = app.start();
        app.ui.expectFolder({}, kSaveFolderTitle).expectMessage(kGiveUp, kTitle);
        QVERIFY(!chooseSaveTarget(ctx, SaveKind::SheetBmp));
        QVERIFY(app.ui.done());
        QCOMPARE(ctx.state.folderChooserMode, int16_t(2));
        QVERIFY(ctx.state.saveFolder.isEmpty());
        QVERIFY(!ctx.forms().isLoaded(8));
    }

    void closeBoxStopsSilentlyAndNextShowingIsFresh()
    {
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir dir;
        for (const char* name : {"photo.2004.jpg", "a.bmp", "notes.txt"})
            QVERIFY(writeBytes(dir.filePath(QLatin1String(name)), "x"));
        const QStringList files{"a.bmp", "photo.2004.jpg"};

        app.ui.expectFolder(dir.path(), kSaveFolderTitle).expectModal([&](QWidget* w) {
            auto* f8 = qobject_cast<Form8*>(w);
            QVERIFY(f8);
            checkFreshDialog(f8, dir.path(), files);
            clickEntry(f8->File1, QStringLiteral("photo.2004.jpg"));
            QCOMPARE(f8->Text1->text(), QStringLiteral("photo"));
            f8->Combo1->setEditText(QStringLiteral("50"));
            f8->close();
        });
        QVERIFY(!chooseSaveTarget(ctx, SaveKind::SheetJpeg));
        QVERIFY(app.ui.done());
        QVERIFY(app.ui.messages.isEmpty());
        QCOMPARE(ctx.state.nameDialogClosed, int16_t(0));
        QVERIFY(!ctx.forms().isLoaded(8));

        app.ui.expectFolder(dir.path()).expectModal([&](QWidget* w) {
            auto* f8 = qobject_cast<Form8*>(w);
            QVERIFY(f8);
            checkFreshDialog(f8, dir.path(), files);
            typeNameAndOk(QStringLiteral("photo"))(w);
        });
        QCOMPARE(chooseSaveTarget(ctx, SaveKind::SheetBmp).value_or(QString()),
                 dir.filePath(QStringLiteral("photo.bmp")));
        QVERIFY(app.ui.done());
        QCOMPARE(ctx.state.fname, QStringLiteral("photo.bmp"));
        QCOMPARE(ctx.state.jpegQuality, int16_t(80));
        QVERIFY(!ctx.forms().isLoaded(8));
    }

    void emptyNameStops()
    {
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir dir;
        app.ui.expectFolder(dir.path())
            .expectModal(typeNameAndOk(QString()))
            .expectMessage(kGiveUp, kTitle);
        QVERIFY(!chooseSaveTarget(ctx, SaveKind::SheetBmp));
        QVERIFY(app.ui.done());
        QVERIFY(!ctx.forms().isLoaded(8));
        QVERIFY(folderEntries(dir.path()).isEmpty());
    }

    void overwriteQuestions_data()
    {
        QTest::addColumn<SaveKind>("kind");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("questions");
        QTest::addRow("bmp save, name.bmp present")
            << SaveKind::SheetBmp << QStringList{"gazou.bmp"} << 1;
        QTest::addRow("bmp save does not test name.jpg")
            << SaveKind::SheetBmp << QStringList{"gazou.jpg"} << 0;
        QTest::addRow("jpeg save, both present: asked twice")
            << SaveKind::SheetJpeg << QStringList{"gazou.bmp", "gazou.jpg"} << 2;
        QTest::addRow("jpeg save, name.jpg present")
            << SaveKind::SheetJpeg << QStringList{"gazou.jpg"} << 1;
        QTest::addRow("picture save, both present")
            << SaveKind::Picture << QStringList{"gazou.jpg", "gazou.bmp"} << 2;
        QTest::addRow("other letter case and longer names are other files")
            << SaveKind::SheetJpeg << QStringList{"GAZOU.bmp", "gazou.JPG", "gazou2.bmp"} << 0;
    }
    void overwriteQuestions()
    {
        QFETCH(SaveKind, kind);
        QFETCH(QStringList, present);
        QFETCH(int, questions);
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir dir;
        for (const QString& name : present) QVERIFY(writeBytes(dir.filePath(name), "old"));
        const QString question = kind == SaveKind::SheetBmp ? kOverwriteBmp : kOverwriteBmpOrJpeg;

        app.ui.expectFolder(dir.path()).expectModal(typeNameAndOk(QStringLiteral("gazou")));
        for (int i = 0; i < questions; ++i) app.ui.expectMessage(question, kQuestionTitle);
        QCOMPARE(chooseSaveTarget(ctx, kind).value_or(QString()),
                 dir.filePath(QStringLiteral("gazou.bmp")));
        QVERIFY(app.ui.done());
        for (const ScriptedUi::Shown& shown : app.ui.messages)
            QCOMPARE(shown.buttons, Buttons::OkCancel);
        for (const QString& name : present)
            QCOMPARE(readBytes(dir.filePath(name)), QByteArray("old"));
    }

    void cancelShowsAFreshDialogAndTheNewNameIsUsed()
    {
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("gazou.bmp")), "old"));
        app.ui.expectFolder(dir.path())
            .expectModal(typeNameAndOk(QStringLiteral("gazou"), QStringLiteral("60")))
            .expectMessage(kOverwriteBmp, kQuestionTitle, Answer::Cancel)
            .expectModal([&](QWidget* w) {
                auto* f8 = qobject_cast<Form8*>(w);
                QVERIFY(f8);
                checkFreshDialog(f8, dir.path(), {"gazou.bmp"});
                typeNameAndOk(QStringLiteral("other"))(w);
            });
        QCOMPARE(chooseSaveTarget(ctx, SaveKind::SheetBmp).value_or(QString()),
                 dir.filePath(QStringLiteral("other.bmp")));
        QVERIFY(app.ui.done());
        QCOMPARE(ctx.state.fname, QStringLiteral("other.bmp"));
        QCOMPARE(ctx.state.jpegQuality, int16_t(80));
    }

    void rootFolderKeepsItsSeparator()
    {
        AppFixture app;
        Context& ctx = app.start();
        app.ui.expectFolder(QStringLiteral("/")).expectModal([](QWidget* w) {
            auto* f8 = qobject_cast<Form8*>(w);
            QVERIFY(f8);
            QCOMPARE(f8->Label2->caption(), QStringLiteral("/"));
            QCOMPARE(f8->File1->path(), QStringLiteral("/"));
            typeNameAndOk(QStringLiteral("kumi-no-such-file"))(w);
        });
        QCOMPARE(chooseSaveTarget(ctx, SaveKind::SheetBmp).value_or(QString()),
                 QStringLiteral("/kumi-no-such-file.bmp"));
        QVERIFY(app.ui.done());
        QCOMPARE(ctx.state.saveFolder, QStringLiteral("/"));
    }

    void vanishedFolderStops()
    {
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("album"));
        QVERIFY(QDir().mkdir(folder));
        app.ui.expectFolder(folder)
            .expectModal([&](QWidget* w) {
                QVERIFY(QDir(folder).removeRecursively());
                typeNameAndOk(QStringLiteral("gazou"))(w);
            })
            .expectMessage(kBadTarget, kTitle);
        QVERIFY(!chooseSaveTarget(ctx, SaveKind::SheetJpeg));
        QVERIFY(app.ui.done());
        QVERIFY(!ctx.forms().isLoaded(8));
        QCOMPARE(ctx.state.saveFolder, folder);
    }

    void fileNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::addRow("plain") << "gazou7" << QString();
        QTest::addRow("japanese with spaces") << "旅行 2024 写真" << QString();
        QTest::addRow("inner dots") << "photo..v2" << QString();
        QTest::addRow("leading dot") << ".gazou" << QString();
        QTest::addRow("empty is left to the sequence") << "" << QString();
        QTest::addRow("longest") << QString(244, QLatin1Char('a')) << QString();
        QTest::addRow("one byte too long") << QString(245, QLatin1Char('a')) << kNameTooLong;
        QTest::addRow("too long in UTF-8") << QString(82, QChar(0x5199)) << kNameTooLong;
        QTest::addRow("parent folder") << ".." << kDotsOnly;
        QTest::addRow("this folder") << "." << kDotsOnly;
        QTest::addRow("slash") << "../gazou" << kBadCharacters;
        QTest::addRow("backslash") << "a\\b" << kBadCharacters;
        for (const char* c : {":", "*", "?", "\"", "<", ">", "|", "\t", "\n", "\x7f"}) {
            QTest::addRow("reserved %s", QByteArray(c).toPercentEncoding().constData())
                << QStringLiteral("ga%1zou").arg(QLatin1String(c)) << kBadCharacters;
        }
    }
    void fileNameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QCOMPARE(fileNameProblem(name), problem);
    }

    void qualityRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("quality");  // -1: refused
        QTest::addRow("listed") << "85" << 85;
        QTest::addRow("lowest") << "0" << 0;
        QTest::addRow("highest") << "100" << 100;
        QTest::addRow("spaces around") << " 95 " << 95;
        QTest::addRow("full-width digits") << "７０" << 70;
        QTest::addRow("above 100") << "101" << -1;
        QTest::addRow("fits a byte but not a percentage") << "255" << -1;
        QTest::addRow("negative") << "-1" << -1;
        QTest::addRow("signed") << "+80" << -1;
        QTest::addRow("fraction") << "80.5" << -1;
        QTest::addRow("exponent") << "1e2" << -1;
        QTest::addRow("words") << "高画質" << -1;
        QTest::addRow("empty") << "" << -1;
        QTest::addRow("huge") << "99999999999999999999" << -1;
    }
    void qualityRules()
    {
        QFETCH(QString, text);
        QFETCH(int, quality);
        QCOMPARE(parseJpegQuality(text).value_or(-1), quality);
    }

    // A refused name or quality keeps the dialog open with what was typed, to be put right.
    void refusedInputKeepsTheDialogOpen()
    {
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir dir;
        // The refusals come while the dialog is up, so they follow it in the script.
        app.ui.expectFolder(dir.path()).expectModal([&](QWidget* w) {
            auto* f8 = qobject_cast<Form8*>(w);
            QVERIFY(f8);
            typeNameAndOk(QStringLiteral("../gazou"), QStringLiteral("95"))(w);
            QVERIFY(f8->isVisible());
            QCOMPARE(f8->Text1->text(), QStringLiteral("../gazou"));
            typeNameAndOk(QStringLiteral("gazou"), QStringLiteral("abc"))(w);
            QVERIFY(f8->isVisible());
            QCOMPARE(f8->Combo1->currentText(), QStringLiteral("abc"));
            typeNameAndOk(QStringLiteral("gazou"), QStringLiteral("７０"))(w);
            QVERIFY(!f8->isVisible());
        });
        app.ui.expectMessage(kBadCharacters, kTitle).expectMessage(kBadQuality, kTitle);
        QCOMPARE(chooseSaveTarget(ctx, SaveKind::SheetJpeg).value_or(QString()),
                 dir.filePath(QStringLiteral("gazou.bmp")));
        QVERIFY(app.ui.done());
        QCOMPARE(ctx.state.jpegQuality, int16_t(70));
        QVERIFY(folderEntries(dir.path()).isEmpty());
    }
};

QTEST_MAIN(TstExportTarget)
#include "tst_export_target.moc"
