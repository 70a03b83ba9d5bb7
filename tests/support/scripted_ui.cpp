#include "support/scripted_ui.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace kumi::test {

namespace {
void fail(const QString& what)
{
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
}
QString describe(const QString& text, const QString& title)
{
    return QStringLiteral("[title \"%1\"] \"%2\"").arg(title, text);
}
}  // namespace

ScriptedUi::~ScriptedUi() = default;

ScriptedUi& ScriptedUi::expectMessage(const QString& text, const QString& title, Answer answer)
{
    script_.push_back({Kind::Message, text, title, answer, {}});
    return *this;
}

ScriptedUi& ScriptedUi::expectMessageContaining(const QString& part, const QString& title,
                                                Answer answer)
{
    script_.push_back({Kind::MessageContaining, part, title, answer, {}});
    return *this;
}

ScriptedUi& ScriptedUi::expectShownMessage(const QString& part, const QString& title,
                                           std::function<void(QWidget*)> act)
{
    script_.push_back({Kind::ShownMessage, part, title, Answer::Ok, std::move(act)});
    return *this;
}

ScriptedUi& ScriptedUi::expectFolder(const QString& result, const QString& title)
{
    Step step{Kind::Folder, result, title, Answer::Ok, {}};
    step.checkTitle = !title.isEmpty();
    script_.push_back(step);
    return *this;
}

ScriptedUi& ScriptedUi::expectModal(std::function<void(QWidget*)> act)
{
    script_.push_back({Kind::Modal, {}, {}, Answer::Ok, std::move(act)});
    return *this;
}

bool ScriptedUi::done()
{
    if (script_.empty()) return true;
    const Step& next = script_.front();
    fail(QStringLiteral("%1 scripted dialog(s) never shown; the next was %2")
             .arg(script_.size())
             .arg(describe(next.text, next.title)));
    return false;
}

Answer ScriptedUi::message(const QString& text, const QString& title, Buttons buttons)
{
    messages.append({text, title, buttons});
    if (script_.empty() ||
        (script_.front().kind != Kind::Message && script_.front().kind != Kind::MessageContaining &&
         script_.front().kind != Kind::ShownMessage)) {
        fail(QStringLiteral("unexpected message box %1").arg(describe(text, title)));
        return Answer::Cancel;
    }
    const Step step = script_.front();
    script_.pop_front();
    const bool textMatches =
        step.kind == Kind::Message ? text == step.text : text.contains(step.text);
    if (!textMatches || title != step.title) {
        fail(QStringLiteral("message box %1 where the script expected %2")
                 .arg(describe(text, title), describe(step.text, step.title)));
        return Answer::Cancel;
    }
    if (step.kind != Kind::ShownMessage) return step.answer;
    // The real box, played on once its own event loop runs.
    QTimer::singleShot(0, [act = step.act] {
        QPointer<QWidget> box = QApplication::activeModalWidget();
        act(box);
        if (box && box->isVisible()) {
            fail(QStringLiteral("the message box is still open"));
            box->close();
        }
    });
    QtUi real;
    return real.message(text, title, buttons);
}

QString ScriptedUi::browseForFolder(const QString& title)
{
    folderTitles.append(title);
    if (script_.empty() || script_.front().kind != Kind::Folder) {
        fail(QStringLiteral("unexpected folder chooser \"%1\"").arg(title));
        return {};
    }
    const Step step = script_.front();
    script_.pop_front();
    if (step.checkTitle && title != step.title) {
        fail(QStringLiteral("folder chooser \"%1\" where the script expected \"%2\"")
                 .arg(title, step.title));
    }
    return step.text;
}

void ScriptedUi::runModal(QWidget* dialog)
{
    if (script_.empty() || script_.front().kind != Kind::Modal) {
        fail(QStringLiteral("unexpected modal window \"%1\"").arg(dialog->windowTitle()));
        dialog->hide();
        return;
    }
    const Step step = script_.front();
    script_.pop_front();
    dialog->show();
    step.act(dialog);
}

}  // namespace kumi::test
