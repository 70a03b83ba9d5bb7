// The album title: "無し" / "有り" and the title dialog, typed into and confirmed or closed as a
// person does, with the faces the program maps the dialog's names to.
#include "sheet/form6.h"
#include "sheet/title.h"
#include "tst_styling_common.h"

#include <QFontInfo>
#include <QLineEdit>

using namespace kumi;
using namespace kumi::test;

namespace {

// The user's part in the title dialog: whatever of text, size and face is given is typed, then
// ＯＫ is pressed.
std::function<void(QWidget*)> fillAndOk(const QString& text, const QString& size = {},
                                        const QString& face = {})
{
    return [=](QWidget* dialog) {
        auto* f6 = qobject_cast<Form6*>(dialog);
        QVERIFY(f6);
        QVERIFY(f6->isVisible());
        if (!text.isNull()) typeInto(f6->Text1, text);
        if (!size.isNull()) typeInto(f6->Combo1->lineEdit(), size);
        if (!face.isNull()) typeInto(f6->Combo2->lineEdit(), face);
        QTest::mouseClick(f6->Command1, Qt::LeftButton);
        QVERIFY(f6->isHidden());
    };
}

struct TitleApp : StylingApp {
    Caption* title() const { return f2->Label1; }
    void openDialog() { f1->al11->item(2)->trigger(); }
    QString shownFamily() const { return QFontInfo(title()->font()).family(); }
    QImage drawn() const { return title()->grab().toImage(); }
};

QStringList entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

}  // namespace

class TstTitle : public QObject {
    Q_OBJECT
private slots:
    // "有り" on a new sheet: the default title, centred over the sheet window as it was built.
    void shownOnANewSheet()
    {
        TitleApp app;
        const kumi::Display& d = app.ctx.display;
        QVERIFY(app.title()->isHidden());
        app.choose(app.f1->al11, 1);
        QVERIFY(!app.title()->isHidden());
        QCOMPARE(app.f1->al11->checkedIndex(), 1);
        QCOMPARE(app.title()->caption(), QStringLiteral("アルバム一覧表示"));
        QCOMPARE(app.title()->font().family(), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(app.shownFamily(), QStringLiteral("IPAGothic"));
        QCOMPARE(app.title()->font().pointSizeF(), 18.0);
        QVERIFY(app.title()->font().bold());
        QCOMPARE(d.top(app.title()), 50.0);
        QCOMPARE(d.left(app.title()), roundHalfEven((10020 - d.width(app.title())) / 2));

        app.choose(app.f1->al11, 0);
        QVERIFY(app.title()->isHidden());
        QCOMPARE(app.f1->al11->checkedIndex(), 0);
        QVERIFY(app.ui.done());
    }

    // The dialog as it is built: its lists, "16", "標準ゴシック", and the title's text and colour.
    void dialogAsBuilt()
    {
        TitleApp app;
        app.title()->setBackgroundColor(QColor(30, 30, 250));
        app.ui.expectModal([&app](QWidget* dialog) {
            auto* f6 = qobject_cast<Form6*>(dialog);
            QVERIFY(f6);
            QCOMPARE(f6->windowTitle(), QStringLiteral("組写真アルバム題名入力"));
            QCOMPARE(f6->Text1->text(), QStringLiteral("アルバム一覧表示"));
            QCOMPARE(f6->Text1->palette().color(QPalette::Base), QColor(30, 30, 250));
            QCOMPARE(f6->Text1->font().pointSizeF(), 15.75);
            QVERIFY(f6->Text1->font().bold());
            QCOMPARE(entries(f6->Combo1), QStringList({"12", "14", "16", "18", "20", "24", "28",
                                                       "32", "36", "40", "50"}));
            QCOMPARE(f6->Combo1->text(), QStringLiteral("16"));
            QCOMPARE(entries(f6->Combo2),
                     QStringList({"ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝", "標準ゴシック", "標準明朝",
                                  "ＭＳ ゴシック", "ＭＳ 明朝", "HGP創英角ｺﾞｼｯｸUB",
                                  "HGP創英角ﾎﾟｯﾌﾟ体", "HG正楷書体-PRO", "HG丸ｺﾞｼｯｸM-PRO"}));
            QCOMPARE(f6->Combo2->text(), QStringLiteral("標準ゴシック"));
            QCOMPARE(f6->Label3->caption(), QStringLiteral("フォント集類"));
            QCOMPARE(f6->Label2->caption(), QStringLiteral("フォントサイズ"));
            QCOMPARE(f6->Command1->text(), QStringLiteral("ＯＫ"));
            QTest::mouseClick(f6->Command1, Qt::LeftButton);
        });
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->font().pointSizeF(), 16.0);
        QCOMPARE(app.shownFamily(), QStringLiteral("IPAexGothic"));
    }

    // A new text, 24 and "ＭＳ 明朝": text, size and face change; visibility and marks do not.
    void textSizeAndFace()
    {
        TitleApp app;
        app.ui.expectModal(fillAndOk(QStringLiteral("夏休みの旅"), QStringLiteral("24"),
                                     QStringLiteral("ＭＳ 明朝")));
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->caption(), QStringLiteral("夏休みの旅"));
        QCOMPARE(app.title()->font().pointSizeF(), 24.0);
        QCOMPARE(app.title()->font().family(), QStringLiteral("ＭＳ 明朝"));
        QCOMPARE(app.shownFamily(), QStringLiteral("IPAMincho"));
        QVERIFY(app.title()->font().bold());
        QVERIFY(app.title()->isHidden());
        QCOMPARE(app.f1->al11->checkedIndex(), 0);
        QVERIFY(!app.f1->al11->item(2)->isChecked());

        app.choose(app.f1->al11, 1);
        QVERIFY(!app.title()->isHidden());
        QCOMPARE(app.title()->caption(), QStringLiteral("夏休みの旅"));
    }

    void sizeText_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<double>("points");  // 0: refused
        QTest::addRow("not a number") << "abc" << 0.0;
        QTest::addRow("empty") << "" << 0.0;
        QTest::addRow("zero") << "0" << 0.0;
        QTest::addRow("negative") << "-5" << 0.0;
        QTest::addRow("too large") << "99999" << 0.0;
        QTest::addRow("with a unit") << "24pt" << 0.0;
        QTest::addRow("full-width digits") << "２４" << 24.0;
        QTest::addRow("a fraction") << "10.5" << 10.5;
        QTest::addRow("from the list") << "50" << 50.0;
        QTest::addRow("largest") << "2160" << 2160.0;
    }
    // A size that cannot be applied is named in the message; the text is applied all the same
    // and size and face stay as they were.
    void sizeText()
    {
        QFETCH(QString, size);
        QFETCH(double, points);
        TitleApp app;
        app.ui.expectModal(fillAndOk(QStringLiteral("題名"), size, QStringLiteral("ＭＳ 明朝")));
        if (points == 0) app.ui.expectMessage(kNoSuchFontText, QString());
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->caption(), QStringLiteral("題名"));
        if (points == 0) {
            QCOMPARE(app.title()->font().pointSizeF(), 18.0);
            QCOMPARE(app.title()->font().family(), QStringLiteral("ＭＳ ゴシック"));
        } else {
            QCOMPARE(app.title()->font().pointSizeF(), points);
            QCOMPARE(app.title()->font().family(), QStringLiteral("ＭＳ 明朝"));
        }
    }

    // A face that is not installed and stands for nothing installed: the message; text and size
    // are applied, the face stays.
    void unknownFace_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addRow("typed name") << "存在しない書体";
        QTest::addRow("a Windows face not in the list") << "ＭＳ Ｐ行書";
        QTest::addRow("blank") << " ";
    }
    void unknownFace()
    {
        QFETCH(QString, face);
        TitleApp app;
        app.ui.expectModal(fillAndOk(QStringLiteral("題名"), QStringLiteral("28"), face));
        app.ui.expectMessage(kNoSuchFontText, QString());
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->caption(), QStringLiteral("題名"));
        QCOMPARE(app.title()->font().pointSizeF(), 28.0);
        QCOMPARE(app.title()->font().family(), QStringLiteral("ＭＳ ゴシック"));
    }

    // Every face of the list is drawn in a face of its own style, and looks different from the
    // default one.
    void eachFaceOfTheList_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("drawnIn");
        QTest::addRow("ＭＳ Ｐゴシック") << "ＭＳ Ｐゴシック"
                                         << "IPAPGothic";
        QTest::addRow("ＭＳ Ｐ明朝") << "ＭＳ Ｐ明朝"
                                     << "IPAPMincho";
        QTest::addRow("標準ゴシック") << "標準ゴシック"
                                      << "IPAexGothic";
        QTest::addRow("標準明朝") << "標準明朝"
                                  << "IPAexMincho";
        QTest::addRow("ＭＳ ゴシック") << "ＭＳ ゴシック"
                                       << "IPAGothic";
        QTest::addRow("ＭＳ 明朝") << "ＭＳ 明朝"
                                   << "IPAMincho";
        QTest::addRow("HGP創英角ｺﾞｼｯｸUB") << "HGP創英角ｺﾞｼｯｸUB"
                                          << "Noto Sans CJK JP Black";
        QTest::addRow("HGP創英角ﾎﾟｯﾌﾟ体") << "HGP創英角ﾎﾟｯﾌﾟ体"
                                          << "RocknRoll One";
        QTest::addRow("HG正楷書体-PRO") << "HG正楷書体-PRO"
                                        << "KouzanBrushFont";
        QTest::addRow("HG丸ｺﾞｼｯｸM-PRO") << "HG丸ｺﾞｼｯｸM-PRO"
                                        << "MotoyaLMaru";
    }
    void eachFaceOfTheList()
    {
        QFETCH(QString, face);
        QFETCH(QString, drawnIn);
        TitleApp app;
        app.choose(app.f1->al11, 1);
        const QImage before = app.drawn();
        app.ui.expectModal([face](QWidget* dialog) {
            auto* f6 = qobject_cast<Form6*>(dialog);
            QVERIFY(f6);
            // Chosen from the list, as a person picks it.
            const int index = f6->Combo2->findText(face);
            QVERIFY(index >= 0);
            f6->Combo2->setFocus();
            f6->Combo2->showPopup();
            QAbstractItemView* list = f6->Combo2->view();
            const QModelIndex item = list->model()->index(index, 0);
            list->scrollTo(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(item).center());
            QCOMPARE(f6->Combo2->text(), face);
            typeInto(f6->Combo1->lineEdit(), QStringLiteral("18"));
            QTest::mouseClick(f6->Command1, Qt::LeftButton);
        });
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->font().family(), face);
        QCOMPARE(app.shownFamily(), drawnIn);
        if (face != QStringLiteral("ＭＳ ゴシック")) QVERIFY(app.drawn() != before);
    }

    // The close box destroys the dialog: its fields are read from one built afresh, the title's
    // own text with 16 and "標準ゴシック". Typed text in the closed dialog is lost.
    void closeBox()
    {
        TitleApp app;
        app.ui.expectModal(
            fillAndOk(QStringLiteral("夏"), QStringLiteral("24"), QStringLiteral("ＭＳ 明朝")));
        app.openDialog();
        QPointer<Form6> first = qobject_cast<Form6*>(app.ctx.forms().loaded(6));
        QVERIFY(first);

        app.ui.expectModal([](QWidget* dialog) {
            auto* f6 = qobject_cast<Form6*>(dialog);
            QVERIFY(f6);
            QCOMPARE(f6->Text1->text(), QStringLiteral("夏"));  // kept since the last ＯＫ
            QCOMPARE(f6->Combo1->text(), QStringLiteral("24"));
            typeInto(f6->Text1, QStringLiteral("冬"));
            f6->close();
        });
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->caption(), QStringLiteral("夏"));
        QCOMPARE(app.title()->font().pointSizeF(), 16.0);
        QCOMPARE(app.title()->font().family(), QStringLiteral("標準ゴシック"));
        QTRY_VERIFY(!first);  // destroyed
        auto* fresh = qobject_cast<Form6*>(app.ctx.forms().loaded(6));
        QVERIFY(fresh && fresh->isHidden());
        QCOMPARE(fresh->Text1->text(), QStringLiteral("夏"));
    }

    // A title edited in place is not brought into the dialog; ＯＫ puts the dialog's text back.
    void inPlaceEditPutBackByOk()
    {
        TitleApp app;
        app.f2->show();
        app.choose(app.f1->al11, 1);
        app.ui.expectModal(fillAndOk(QStringLiteral("春の旅")));
        app.openDialog();
        QCOMPARE(app.title()->caption(), QStringLiteral("春の旅"));

        QTest::mouseDClick(app.title(), Qt::LeftButton);
        QVERIFY(app.f2->Text2->isVisible());
        typeInto(app.f2->Text2, QStringLiteral("別の題"));
        QTest::keyClick(app.f2->Text2, Qt::Key_Return);
        QCOMPARE(app.title()->caption(), QStringLiteral("別の題"));

        app.ui.expectModal([](QWidget* dialog) {
            auto* f6 = qobject_cast<Form6*>(dialog);
            QVERIFY(f6);
            QCOMPARE(f6->Text1->text(), QStringLiteral("春の旅"));
            // Enter in the text box answers as ＯＫ.
            QTest::keyClick(f6->Text1, Qt::Key_Return);
            QVERIFY(f6->isHidden());
        });
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->caption(), QStringLiteral("春の旅"));
    }

    // Longer, larger or shorter, the title keeps its left edge.
    void keepsItsLeftEdge_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("size");
        QTest::addRow("longer") << "二〇二六年 夏休み 家族旅行の思い出アルバム"
                                << "16";
        QTest::addRow("larger") << "アルバム一覧表示"
                                << "36";
        QTest::addRow("shorter") << "旅"
                                 << "16";
    }
    void keepsItsLeftEdge()
    {
        QFETCH(QString, text);
        QFETCH(QString, size);
        TitleApp app;
        app.choose(app.f1->al11, 1);
        const kumi::Display& d = app.ctx.display;
        const double left = d.left(app.title());
        const double width = d.width(app.title());
        app.ui.expectModal(fillAndOk(text, size, QStringLiteral("ＭＳ ゴシック")));
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(d.left(app.title()), left);
        QCOMPARE(d.top(app.title()), 50.0);
        if (text.size() < 8)
            QVERIFY(d.width(app.title()) < width);
        else
            QVERIFY(d.width(app.title()) > width);
        QCOMPARE(app.title()->width(), app.title()->sizeHint().width());
    }

    // The ultra-bold face is drawn in a face of black weight, with more ink at the same size than
    // the plain gothic faces in their bold (it was once thinner than they are).
    void ultraBoldIsTheHeaviest()
    {
        TitleApp app;
        app.choose(app.f1->al11, 1);
        const auto ink = [&app](const QString& face) {
            app.ui.expectModal(
                fillAndOk(QStringLiteral("組写真の題名"), QStringLiteral("24"), face));
            app.openDialog();
            const QImage drawn = app.drawn();
            int dark = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) dark += qGray(drawn.pixel(x, y)) < 96;
            return dark;
        };
        const int ultraBold = ink(QStringLiteral("HGP創英角ｺﾞｼｯｸUB"));
        QVERIFY(app.ui.done());
        // The face found is the black weight itself, not a bold made heavier.
        QCOMPARE(QFontInfo(app.title()->font()).styleName(), QStringLiteral("Black"));
        for (const char* other : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "標準ゴシック"}) {
            const int plain = ink(QString::fromUtf8(other));
            QVERIFY2(ultraBold > plain, qPrintable(QStringLiteral("%1 dark pixels against %2 in %3")
                                                       .arg(ultraBold)
                                                       .arg(plain)
                                                       .arg(QString::fromUtf8(other))));
        }
        QVERIFY(app.ui.done());
    }

    // A title made empty keeps the width of one full-width character, and a double-click there
    // opens its editor again.
    void emptyTitleStaysClickable()
    {
        TitleApp app;
        app.f2->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.f2));
        app.choose(app.f1->al11, 1);
        app.ui.expectModal(fillAndOk(QStringLiteral("")));
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->caption(), QString());
        const int fullWidth = app.title()->fontMetrics().horizontalAdvance(QChar(0x3000));
        QVERIFY2(app.title()->width() >= fullWidth,
                 qPrintable(QString::number(app.title()->width())));
        QVERIFY(app.title()->height() >= app.title()->fontMetrics().height());

        // Where a person aims: the middle of where one character would stand.
        const QPoint at =
            app.title()->mapTo(app.f2, QPoint(fullWidth / 2, app.title()->height() / 2));
        QWidget* under = app.f2->childAt(at);
        QVERIFY(under);
        QTest::mouseDClick(under, Qt::LeftButton, {}, under->mapFrom(app.f2, at));
        QVERIFY(app.f2->Text2->isVisible());
        QCOMPARE(int(app.ctx.state.selectedItemKind), 1);

        // Typed into again, the title takes the text and sizes itself to it.
        typeInto(app.f2->Text2, QStringLiteral("題"));
        QTest::keyClick(app.f2->Text2, Qt::Key_Return);
        QCOMPARE(app.title()->caption(), QStringLiteral("題"));
        QCOMPARE(app.title()->width(), app.title()->sizeHint().width());
    }

    // Escape in the title dialog gives up what was typed there: the title keeps its text, size
    // and face, and the dialog opens again as it was before.
    void escapeCancelsTheDialog_data()
    {
        QTest::addColumn<QString>("focus");  // the box Escape is pressed in
        QTest::addRow("in the text box") << "Text1";
        QTest::addRow("in the size box") << "Combo1";
        QTest::addRow("in the face box") << "Combo2";
    }
    void escapeCancelsTheDialog()
    {
        QFETCH(QString, focus);
        TitleApp app;
        app.ui.expectModal(
            fillAndOk(QStringLiteral("夏"), QStringLiteral("24"), QStringLiteral("ＭＳ 明朝")));
        app.openDialog();
        QCOMPARE(app.title()->caption(), QStringLiteral("夏"));

        app.ui.expectModal([&focus](QWidget* dialog) {
            auto* f6 = qobject_cast<Form6*>(dialog);
            QVERIFY(f6);
            typeInto(f6->Text1, QStringLiteral("冬"));
            typeInto(f6->Combo1->lineEdit(), QStringLiteral("40"));
            typeInto(f6->Combo2->lineEdit(), QStringLiteral("ＭＳ ゴシック"));
            QWidget* box = f6->findChild<QWidget*>(focus);
            QVERIFY(box);
            if (auto* combo = qobject_cast<QComboBox*>(box)) box = combo->lineEdit();
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClick(box, Qt::Key_Escape);
            QVERIFY(f6->isHidden());
        });
        app.openDialog();
        QVERIFY(app.ui.done());
        QCOMPARE(app.title()->caption(), QStringLiteral("夏"));
        QCOMPARE(app.title()->font().pointSizeF(), 24.0);
        QCOMPARE(app.title()->font().family(), QStringLiteral("ＭＳ 明朝"));
        QVERIFY(app.ui.messages.isEmpty());

        app.ui.expectModal([](QWidget* dialog) {
            auto* f6 = qobject_cast<Form6*>(dialog);
            QVERIFY(f6);
            QCOMPARE(f6->Text1->text(), QStringLiteral("夏"));
            QCOMPARE(f6->Combo1->text(), QStringLiteral("24"));
            QCOMPARE(f6->Combo2->text(), QStringLiteral("ＭＳ 明朝"));
            QTest::mouseClick(f6->Command1, Qt::LeftButton);
        });
        app.openDialog();
        QVERIFY(app.ui.done());
    }

    // "全見出し非表示" sets the title menu back to "無し" and "全見出し呼出" shows the title
    // whatever that menu says.
    void captionMenusShowAndHideTheTitle()
    {
        TitleApp app;
        app.choose(app.f1->al11, 1);
        app.choose(app.f1->m11, 6);
        QVERIFY(app.title()->isHidden());
        QCOMPARE(app.f1->al11->checkedIndex(), 0);
        app.f1->m11x->trigger();
        QVERIFY(!app.title()->isHidden());
        QCOMPARE(app.f1->al11->checkedIndex(), 0);
    }
};

QTEST_MAIN(TstTitle)
#include "tst_title.moc"
