#include "core/form1.h"
#include "core/form7.h"
#include "export/exportwindows.h"
#include "export/savetarget.h"
#include "sheet/form2.h"
#include "support/sheetfixture.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

using namespace kumi;
using namespace kumi::test;

namespace {

QStringList items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// What a person does in an editable box: click into it, select what it holds, type, and
// (when asked) press Enter.
void typeInto(QComboBox* combo, const QString& text, bool enter)
{
    QLineEdit* edit = combo->lineEdit();
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    if (enter) QTest::keyClick(edit, Qt::Key_Return);
}

// The entry the list shows as current when it is opened (F4, as a person opens it from the
// keyboard); closed again with Escape.
QString highlightedWhenOpened(QComboBox* combo)
{
    QTest::keyClick(combo, Qt::Key_F4);
    if (!combo->view()->isVisible()) return QStringLiteral("(list did not open)");
    const QModelIndex current = combo->view()->currentIndex();
    const bool selected = combo->view()->selectionModel()->isSelected(current);
    const QString text = current.isValid() && selected ? current.data().toString() : QString();
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    return text;
}

}  // namespace

// Every editable box of the program keeps exactly what was typed: the list never completes it
// and Enter never adds it to the list.
class TstComboBoxes : public QObject {
    Q_OBJECT
private slots:
    // 詳細設定: the typed texts reach the settings through ＯＫ as typed, where completion from
    // the lists once made 20 into 200.
    void settingsDialogKeepsTypedValues_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addRow("上余白 9 (list has 900)") << 1 << "9";
        QTest::addRow("横間隔 20 (list has 200)") << 2 << "20";
        QTest::addRow("横間隔 5 (list has 50)") << 2 << "5";
        QTest::addRow("縦間隔 12 (list has 1200)") << 3 << "12";
        QTest::addRow("横位置 1 (list has 100)") << 4 << "1";
        QTest::addRow("高位置 -2 (list has -280)") << 5 << "-2";
    }
    void settingsDialogKeepsTypedValues()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        AppFixture app;
        Context& ctx = app.start();
        ctx.forms().form1()->deteil1->trigger();
        Form7* f = ctx.forms().form7();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        const QStringList before = items(f->Combo[box]);
        typeInto(f->Combo[box], typed, true);
        QCOMPARE(f->Combo[box]->currentText(), typed);
        QCOMPARE(items(f->Combo[box]), before);
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QVERIFY(!f->isVisible());
        const int16_t values[] = {0,
                                  ctx.state.topMargin,
                                  ctx.state.columnGap,
                                  ctx.state.rowGap,
                                  ctx.state.captionOffsetX,
                                  ctx.state.captionOffsetY};
        QCOMPARE(int(values[box]), typed.toInt());
    }

    // The main window's boxes: Enter once added the typed text to the list for the rest of the
    // run, and "1" second became 10.
    void mainWindowBoxesKeepTypedText_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addRow("スライド時間 1 (list has 10)") << "Combo1"
                                                      << "1";
        QTest::addRow("スライド時間 2 (list has 20)") << "Combo1"
                                                      << "2";
        QTest::addRow("背景 typed name") << "Combo2"
                                         << "m7";
    }
    void mainWindowBoxesKeepTypedText()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        auto* combo = f1->findChild<QComboBox*>(box);
        QVERIFY(combo);
        const QStringList before = items(combo);
        typeInto(combo, typed, true);
        QCOMPARE(combo->currentText(), typed);
        QCOMPARE(items(combo), before);
        typeInto(combo, typed, true);  // a second Enter adds nothing either
        QCOMPARE(items(combo), before);
        QCOMPARE(highlightedWhenOpened(combo), QString());  // not in the list: nothing current
        QCOMPARE(combo->currentText(), typed);
    }

    // The slide show takes the time as typed: "1" is one second.
    void slideShowTakesTheTypedTime()
    {
        AppFixture app;
        Context& ctx = app.start();
        PictureFolder pics;
        pics.add(QStringLiteral("a.jpg"), {40, 30});
        selectFiles(ctx, pics.path());
        Form1* f1 = ctx.forms().form1();
        QTest::mouseClick(f1->Command7, Qt::LeftButton);
        QTest::mouseDClick(ctx.forms().form2()->Imagex(1), Qt::LeftButton);
        QCOMPARE(f1->Label2->caption(), QStringLiteral("1"));
        typeInto(f1->Combo1, QStringLiteral("1"), false);
        f1->m31->item(0)->trigger();
        QVERIFY(f1->Timer1->isActive());
        QCOMPARE(f1->Timer1->interval(), 1000);
        f1->m31->item(2)->trigger();
    }

    // A list opens on the entry the box shows, or on none.
    void listOpensOnTheShownEntry()
    {
        AppFixture app;
        Context& ctx = app.start();
        Form1* f1 = ctx.forms().form1();
        f1->show();
        QVERIFY(QTest::qWaitForWindowExposed(f1));
        QCOMPARE(highlightedWhenOpened(f1->Combo1), QStringLiteral("5"));
        QCOMPARE(highlightedWhenOpened(f1->Combo2), QStringLiteral("模様無"));
        typeInto(f1->Combo1, QStringLiteral("15"), false);
        QCOMPARE(highlightedWhenOpened(f1->Combo1), QStringLiteral("15"));
        // Stepping down from the shown entry goes to the next one.
        QTest::keyClick(f1->Combo1->lineEdit(), Qt::Key_Down);
        QCOMPARE(f1->Combo1->currentText(), QStringLiteral("20"));

        // Settings that are not in a list: the settings dialog's boxes open on nothing.
        ctx.forms().form1()->deteil1->trigger();
        Form7* f7 = ctx.forms().form7();
        QVERIFY(QTest::qWaitForWindowExposed(f7));
        QCOMPARE(highlightedWhenOpened(f7->Combo[2]), QStringLiteral("120"));
        typeInto(f7->Combo[2], QStringLiteral("125"), false);
        QCOMPARE(highlightedWhenOpened(f7->Combo[2]), QString());
        QCOMPARE(f7->Combo[2]->currentText(), QStringLiteral("125"));
    }

    // The save name dialog's quality box: opened at "80" its list shows "80"; a typed "9" is
    // quality 9, and Enter there adds nothing.
    void saveDialogQualityBox()
    {
        AppFixture app;
        Context& ctx = app.start();
        QTemporaryDir dir;
        QStringList before;
        QString shownAtOpening;
        app.ui.expectFolder(dir.path()).expectModal([&](QWidget* w) {
            auto* f8 = qobject_cast<Form8*>(w);
            QVERIFY(f8);
            QVERIFY(QTest::qWaitForWindowExposed(f8));
            shownAtOpening = highlightedWhenOpened(f8->Combo1);
            before = items(f8->Combo1);
            typeInto(f8->Combo1, QStringLiteral("9"), true);
            QCOMPARE(items(f8->Combo1), before);
            if (f8->isVisible()) {
                QTest::mouseClick(f8->Text1, Qt::LeftButton);
                QTest::keyClicks(f8->Text1, QStringLiteral("gazou"));
                QTest::mouseClick(f8->Command1, Qt::LeftButton);
            }
        });
        QCOMPARE(chooseSaveTarget(ctx, SaveKind::SheetJpeg).value_or(QString()),
                 dir.filePath(QStringLiteral("gazou.bmp")));
        QVERIFY(app.ui.done());
        QCOMPARE(shownAtOpening, QStringLiteral("80"));
        QCOMPARE(before.size(), 12);
        QCOMPARE(int(ctx.state.jpegQuality), 9);
    }
};

QTEST_MAIN(TstComboBoxes)
#include "tst_comboboxes.moc"
