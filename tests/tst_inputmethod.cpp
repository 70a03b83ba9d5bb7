// Japanese is typed through the desktop's input method: Qt loads a plug-in for it (named by
// QT_IM_MODULE), which shows the reading being composed as pre-edit text in the focused editor
// and then commits the converted text to it. These tests check that the plug-ins are there and
// send the editors the events such a plug-in sends.
#include "core/form1.h"
#include "sheet/form2.h"
#include "sheet/form6.h"
#include "support/sheetfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QTest>
#include <functional>

using namespace kumi;
using namespace kumi::test;

namespace {

// What an input method sends to the focused editor while the user types a reading: the reading
// so far as pre-edit text, underlined.
void compose(const QString& reading)
{
    const QList<QInputMethodEvent::Attribute> underline{
        {QInputMethodEvent::TextFormat, 0, int(reading.size()), QVariant()}};
    for (qsizetype n = 1; n <= reading.size(); ++n) {
        QInputMethodEvent composing(reading.left(n), underline);
        QVERIFY(QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composing));
    }
}

// ...and when the user accepts the conversion: the converted text as the commit string.
void commit(const QString& converted)
{
    QInputMethodEvent event;
    event.setCommitString(converted);
    QVERIFY(QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event));
}

// The editors Japanese is typed into, each with its way of opening in open() below.
enum class Editor { Caption, SheetTitle, TitleDialog };

struct Opened {
    QLineEdit* edit = nullptr;
    Caption* target = nullptr;  // where the text shows once Enter is pressed
};

// A sheet of three cells with number captions, its window active, and the editor opened: the
// caption and title editors by a double-click on what they edit, each calling `type` once open.
// The title dialog is modal: it is opened through "表示内容設定" and typed into while it waits.
Opened open(AppFixture& app, PictureFolder& pics, Editor editor,
            const std::function<void(QLineEdit*)>& type)
{
    Context& ctx = *app.ctx;
    ctx.state.labelno = 5;
    for (int i = 1; i <= 3; ++i) pics.add(QStringLiteral("p%1.jpg").arg(i), {64, 48});
    selectFiles(ctx, pics.path());
    QTest::mouseClick(ctx.forms().form1()->Command7, Qt::LeftButton);
    Form2* f2 = ctx.forms().form2();
    f2->show();
    f2->activateWindow();
    if (!QTest::qWaitForWindowActive(f2)) return {};
    Opened opened;
    switch (editor) {
        case Editor::Caption:
            opened = {f2->Text1, f2->Labelx(2)};
            break;
        case Editor::SheetTitle:
            opened = {f2->Text2, f2->Label1};
            f2->Label1->show();
            break;
        case Editor::TitleDialog:
            app.ui.expectModal([&opened, &type](QWidget* dialog) {
                auto* f6 = qobject_cast<Form6*>(dialog);
                QVERIFY(f6);
                f6->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(f6));
                opened.edit = f6->Text1;
                type(f6->Text1);
            });
            opened.target = f2->Label1;
            ctx.forms().form1()->al11->item(2)->trigger();
            return opened;
    }
    QTest::mouseDClick(opened.target, Qt::LeftButton);
    if (opened.edit && opened.edit->isVisible()) type(opened.edit);
    return opened;
}

}  // namespace

Q_DECLARE_METATYPE(Editor)

class TstInputMethod : public QObject {
    Q_OBJECT
private slots:
    // QT_IM_MODULE=ibus and QT_IM_MODULE=fcitx each find a plug-in that loads.
    void pluginsArePresent_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addRow("ibus") << "ibus";
        QTest::addRow("fcitx") << "fcitx";
        QTest::addRow("fcitx5") << "fcitx5";
    }
    void pluginsArePresent()
    {
        QFETCH(QString, module);
        const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforminputcontexts"));
        QStringList found;
        for (const QString& file : plugins.entryList(QDir::Files)) {
            QPluginLoader loader(plugins.filePath(file));
            const QJsonArray keys = loader.metaData()
                                        .value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value("Keys")
                                        .toArray();
            for (const QJsonValue& key : keys) {
                if (key.toString().compare(module, Qt::CaseInsensitive) != 0) continue;
                QVERIFY2(loader.load(), qPrintable(loader.errorString()));
                found << file;
            }
        }
        QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("no input method plug-in for %1 in %2")
                                                  .arg(module, plugins.path())));
    }

    // Each editor a caption or a title is typed into: opened as a person opens it, clicked into,
    // typed into through the input method and closed with Enter.
    void committedTextReachesTheEditor_data()
    {
        QTest::addColumn<Editor>("editor");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("converted");
        QTest::addRow("caption editor") << Editor::Caption << "かわべ"
                                        << "川辺";
        QTest::addRow("caption editor, mixed") << Editor::Caption << "なつ"
                                               << "夏 2026 ８月";
        QTest::addRow("title editor") << Editor::SheetTitle << "なつやすみ"
                                      << "夏休みの思い出";
        QTest::addRow("title dialog") << Editor::TitleDialog << "たびのきろく"
                                      << "旅の記録 ２０２６";
    }
    void committedTextReachesTheEditor()
    {
        QFETCH(Editor, editor);
        QFETCH(QString, reading);
        QFETCH(QString, converted);
        AppFixture app;
        app.start();
        PictureFolder pics;
        bool typed = false;
        // A click into the editor, the text composed and converted, Enter.
        auto type = [&](QLineEdit* edit) {
            QTest::mouseClick(edit, Qt::LeftButton);
            QTRY_COMPARE(QGuiApplication::focusObject(), edit);
            // The question the input method asks before it turns itself on for the focused
            // widget.
            QInputMethodQueryEvent query(Qt::ImEnabled);
            QCoreApplication::sendEvent(QGuiApplication::focusObject(), &query);
            QVERIFY(query.value(Qt::ImEnabled).toBool());
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);  // the title editors hold text

            compose(reading);
            QVERIFY(!edit->text().contains(reading));  // shown while composing, not taken yet
            commit(converted);
            QCOMPARE(edit->text(), converted);

            QTest::keyClick(edit, Qt::Key_Return);
            typed = true;
        };
        const Opened opened = open(app, pics, editor, type);
        QVERIFY(opened.edit);
        QVERIFY(typed);
        QCOMPARE(opened.target->caption(), converted);
        QVERIFY(!opened.edit->isVisible());
        QVERIFY(app.ui.done());
    }
};

QTEST_MAIN(TstInputMethod)
#include "tst_inputmethod.moc"
