// The program's message boxes on a screen of 1024 x 768 pixels: every message, however long the
// list it is built from, fits on the screen with its buttons in reach.
#include "platform/messagebox.h"
#include "tst_styling_common.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace kumi;
using namespace kumi::test;

namespace {

// The screen the tests run on, as a laptop of a few years ago has it.
const QSize kScreen(1024, 768);

QPushButton* buttonNamed(QWidget* box, const QString& text)
{
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
}

QString shownText(QWidget* box)
{
    QStringList texts;
    for (QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
    return texts.join(QLatin1Char('\n'));
}

// The box and its buttons lie inside the screen's free area.
void checkFits(QWidget* box)
{
    QVERIFY(box);
    const QRect free = box->screen()->availableGeometry();
    QCOMPARE(free.size(), kScreen);
    QVERIFY2(free.contains(box->frameGeometry()), qPrintable(QStringLiteral("%1 x %2 at (%3, %4)")
                                                                 .arg(box->frameGeometry().width())
                                                                 .arg(box->frameGeometry().height())
                                                                 .arg(box->frameGeometry().x())
                                                                 .arg(box->frameGeometry().y())));
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->isVisible()) QVERIFY(free.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
}

QStringList fileNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("写真%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

}  // namespace

class TstMessages : public QObject {
    Q_OBJECT
private slots:
    // 120 files that cannot be read, laid out: the message naming them fits on the screen, every
    // name can be scrolled to, and its OK button takes a click.
    void skippedFilesFitOnTheScreen()
    {
        StylingApp app;
        PictureFolder pics;
        const QStringList names = fileNames(120);
        for (const QString& name : names) {
            QFile f(pics.dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture at all");
        }
        bool played = false;
        app.ui.expectShownMessage(
            QStringLiteral("次の画像ファイルは読み込めなかったため、並べませんでした。"),
            QStringLiteral("メッセージ"), [&](QWidget* box) {
                checkFits(box);
                const QString text = shownText(box);
                for (const QString& name : names) QVERIFY2(text.contains(name), qPrintable(name));
                auto* area = box->findChild<QScrollArea*>();
                QVERIFY(area);
                QVERIFY(area->verticalScrollBar()->maximum() > 0);
                QPushButton* ok = buttonNamed(box, QStringLiteral("OK"));
                QVERIFY(ok);
                played = true;
                QTest::mouseClick(ok, Qt::LeftButton);
            });
        app.place(pics);
        QVERIFY(app.ui.done());
        QVERIFY(played);
        QCOMPARE(int(app.ctx.state.maxid), 0);
    }

    // Any message: a short one is the plain box it always was; a long list, or a long list with
    // OK and キャンセル, scrolls inside a box that fits, answered by the mouse or the keyboard.
    void everyMessageFits_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("okCancel");
        QTest::addColumn<int>("key");  // 0: OK clicked with the mouse
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<int>("answer");  // 0 OK, 1 キャンセル
        QTest::addRow("two lines") << 2 << false << 0 << false << 0;
        QTest::addRow("fifteen lines") << 15 << false << 0 << false << 0;
        QTest::addRow("120 lines") << 120 << false << 0 << true << 0;
        QTest::addRow("120 lines, Enter") << 120 << false << int(Qt::Key_Return) << true << 0;
        QTest::addRow("120 lines, OK or cancel, Escape")
            << 120 << true << int(Qt::Key_Escape) << true << 1;
        QTest::addRow("1000 lines, OK or cancel") << 1000 << true << 0 << true << 0;
    }
    void everyMessageFits()
    {
        QFETCH(int, lines);
        QFETCH(bool, okCancel);
        QFETCH(int, key);
        QFETCH(bool, scrolls);
        QFETCH(int, answer);
        useJapaneseFaces();
        const QString text = QStringLiteral("次のファイルは見つかりませんでした。\n") +
                             fileNames(lines).join(QLatin1Char('\n'));
        bool played = false;
        ScriptedUi ui;
        ui.expectShownMessage(text, QStringLiteral("メッセージ"), [&](QWidget* box) {
            checkFits(box);
            QCOMPARE(box->findChild<QScrollArea*>() != nullptr, scrolls);
            QCOMPARE(qobject_cast<QMessageBox*>(box) != nullptr, !scrolls);
            QVERIFY(shownText(box).contains(fileNames(lines).last()));
            QCOMPARE(buttonNamed(box, QStringLiteral("キャンセル")) != nullptr, okCancel);
            played = true;
            if (key)
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key));
            else
                QTest::mouseClick(buttonNamed(box, QStringLiteral("OK")), Qt::LeftButton);
        });
        const Answer got = ui.message(text, QStringLiteral("メッセージ"),
                                      okCancel ? Buttons::OkCancel : Buttons::Ok);
        QVERIFY(ui.done());
        QVERIFY(played);
        QCOMPARE(int(got), answer);
    }
};

// The tests' screen is 1024 x 768 pixels (the offscreen platform's own is smaller).
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(
        QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                       "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                       "\"dpr\": 1}]}")
            .arg(kScreen.width())
            .arg(kScreen.height())
            .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    TstMessages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messages.moc"
