#include "core/form1.h"
#include "core/form7.h"
#include "core/settings.h"
#include "platform/units.h"
#include "support/appfixture.h"

#include <QAbstractItemView>
#include <QFile>
#include <QLineEdit>
#include <QStringEncoder>
#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void setBoxes(Form7* f, const QStringList& texts)
{
    for (int k = 1; k <= 5; ++k) f->Combo[k]->setEditText(texts[k - 1]);
}
}  // namespace

class TstSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void opensWithListsAndSettings()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->deteil1->trigger();
        Form7* f = ctx.forms().form7();
        QVERIFY(f->isVisible());
        QVERIFY(!f->isModal());
        QCOMPARE(f->windowTitle(), QStringLiteral("詳細設定"));
        QCOMPARE(f->Combo[1]->count(), 9);
        QCOMPARE(f->Combo[2]->itemText(0), QStringLiteral("0"));
        QCOMPARE(f->Combo[5]->itemText(3), QStringLiteral("-280"));
        QCOMPARE(f->Label[10]->caption(), QStringLiteral("  -280"));
        QCOMPARE(f->Frame1->title(), QStringLiteral("組写真レイアウト仕様"));
        QCOMPARE(f->Combo[3]->currentText(), QStringLiteral("350"));
    }

    // On screen the dialog is 3240 x 4215 twips, frame included (the frame the window system
    // reports), with every control whole inside it.
    void sizeOnScreen_data()
    {
        QTest::addColumn<double>("twipsPerPixel");
        QTest::addRow("15 twips a pixel") << 15.0;
        QTest::addRow("12 twips a pixel") << 12.0;
    }
    void sizeOnScreen()
    {
        QFETCH(double, twipsPerPixel);
        AppFixture app;
        app.display.twipsPerPixelX = twipsPerPixel;
        app.display.twipsPerPixelY = twipsPerPixel;
        Context& ctx = app.start();
        ctx.forms().form1()->deteil1->trigger();
        Form7* f = ctx.forms().form7();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        const QSize outer(ctx.display.toPixelsX(3240), ctx.display.toPixelsY(4215));
        // Measured with the frame the window system gives it, not an assumed one.
        QTRY_COMPARE(f->frameGeometry().size(), outer);
        QCOMPARE(ctx.display.windowWidth(f), 3240.0);
        QCOMPARE(ctx.display.windowHeight(f), 4215.0);
        for (QWidget* w : f->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow() || w->parentWidget() == nullptr) continue;
            const QRect inWindow(w->mapTo(f, QPoint(0, 0)), w->size());
            QVERIFY2(f->rect().contains(inWindow), qPrintable(w->objectName()));
            // Whole texts: captions and buttons show theirs, a box has room for any 16-bit value.
            QString text;
            if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
            if (auto* c = qobject_cast<Caption*>(w)) text = c->caption();
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                QVERIFY(c->height() >= c->minimumSizeHint().height());
                w = c->lineEdit();
                text = QStringLiteral("-32768");
            }
            if (!text.isEmpty()) {
                QVERIFY2(w->contentsRect().width() >= w->fontMetrics().horizontalAdvance(text),
                         qPrintable(text + QStringLiteral(" is cut")));
            }
        }
    }

    // Escape gives up what was typed, as the close box does: the settings stay, and the dialog
    // opens again with them. An open list takes the first Escape for itself.
    void escapeCancels()
    {
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->deteil1->trigger();
        Form7* f = ctx.forms().form7();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QLineEdit* edit = f->Combo[1]->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("1500"));
        QTest::keyClick(f->Combo[2], Qt::Key_F4);
        QTRY_VERIFY(f->Combo[2]->view()->isVisible());
        QTest::keyClick(f->Combo[2]->view(), Qt::Key_Escape);
        QTRY_VERIFY(!f->Combo[2]->view()->isVisible());
        QVERIFY(f->isVisible());

        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        QCOMPARE(int(ctx.state.topMargin), 720);
        ctx.forms().form1()->deteil1->trigger();
        f = ctx.forms().form7();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QCOMPARE(f->Combo[1]->currentText(), QStringLiteral("720"));
    }

    void defaultsThenOk()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form7* f = ctx.forms().form7();
        setBoxes(f, {"400", "30", "200", "-50", "-400"});
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QCOMPARE(int(ctx.state.topMargin), 400);
        QCOMPARE(int(ctx.state.captionOffsetY), -400);
        QTest::mouseClick(f->Command2, Qt::LeftButton);
        QCOMPARE(f->Combo[5]->currentText(), QStringLiteral("-280"));
        QCOMPARE(int(ctx.state.topMargin), 400);  // only ＯＫ changes the settings
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QCOMPARE(int(ctx.state.topMargin), 720);
        QCOMPARE(int(ctx.state.columnGap), 120);
        QCOMPARE(int(ctx.state.rowGap), 350);
        QCOMPARE(int(ctx.state.captionOffsetX), 0);
        QCOMPARE(int(ctx.state.captionOffsetY), -280);
        QVERIFY(!f->isVisible());
    }

    void saveWritesTheSettingsInEffect()
    {
        AppFixture app;
        Context& ctx = app.start();
        const QString path = app.folder.file(QStringLiteral("bsize01.INI"));
        const QByteArray before = readAll(path);
        Form7* f = ctx.forms().form7();
        setBoxes(f, {"900", "30", "200", "-50", "-400"});
        QTest::mouseClick(f->Command3, Qt::LeftButton);  // 値保存 before ＯＫ
        QCOMPARE(readAll(path), before);
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QTest::mouseClick(f->Command3, Qt::LeftButton);
        QStringEncoder encode("Shift_JIS");
        const QByteArray expected = encode(QStringLiteral(
            "\"上余白；900\",\"横間隔；30\",\"縦間隔；200\",\"横位置；-50\",\"高位置；-400\"\r\n"));
        QCOMPARE(readAll(path), expected);
    }

    // Bare numbers in the starting folder; the save goes to the program's folder.
    void saveGoesToTheProgramFolder()
    {
        AppFixture app;
        QTemporaryDir startDir;
        QFile f(startDir.filePath(QStringLiteral("bsize01.INI")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("720,120,350,0,-280\r\n");
        f.close();
        Context& ctx = app.start(startDir.path());
        QTest::mouseClick(ctx.forms().form7()->Command3, Qt::LeftButton);
        QCOMPARE(readAll(app.folder.file(QStringLiteral("bsize01.INI"))),
                 QByteArray("\"720\",\"120\",\"350\",\"0\",\"-280\"\r\n"));
        QCOMPARE(readAll(startDir.filePath(QStringLiteral("bsize01.INI"))),
                 QByteArray("720,120,350,0,-280\r\n"));
    }

    void badBoxTextIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("letters") << "abc";
        QTest::addRow("empty") << "";
        QTest::addRow("fraction") << "120.5";
        QTest::addRow("too large") << "32768";
        QTest::addRow("too small") << "-32769";
    }
    void badBoxTextIsRefused()
    {
        QFETCH(QString, text);
        AppFixture app;
        Context& ctx = app.start();
        Form7* f = ctx.forms().form7();
        f->show();
        setBoxes(f, {"400", "30", text, "-50", "-400"});
        app.ui.expectMessageContaining(QStringLiteral("「縦間隔」"), QStringLiteral("メッセージ"));
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QVERIFY(app.ui.done());
        QVERIFY(f->isVisible());
        QCOMPARE(int(ctx.state.topMargin), 720);  // nothing changed, not even the good boxes
        QCOMPARE(int(ctx.state.rowGap), 350);
    }

    void failedSaveSaysSo()
    {
        AppFixture app;
        Context& ctx = app.start();
        // A current folder that has gone away cannot take the file.
        QTemporaryDir gone;
        QVERIFY(QDir::setCurrent(gone.path()));
        gone.remove();
        app.ui.expectMessageContaining(QStringLiteral("設定を保存できませんでした。"),
                                       QStringLiteral("メッセージ"));
        QTest::mouseClick(ctx.forms().form7()->Command3, Qt::LeftButton);
        QVERIFY(app.ui.done());
        QDir::setCurrent(app.folder.path());
    }

    void reopensAfterCloseWithSettingsInEffect()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form7* f = ctx.forms().form7();
        setBoxes(f, {"1200", "30", "200", "-50", "-400"});
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        ctx.forms().form1()->deteil1->trigger();
        f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ctx.forms().form1()->deteil1->trigger();
        Form7* again = ctx.forms().form7();
        QVERIFY(again->isVisible());
        QCOMPARE(again->Combo[1]->count(), 9);
        QCOMPARE(again->Combo[1]->currentText(), QStringLiteral("1200"));
        QCOMPARE(again->Combo[5]->currentText(), QStringLiteral("-400"));
    }
};

QTEST_MAIN(TstSettingsDialog)
#include "tst_settingsdialog.moc"
