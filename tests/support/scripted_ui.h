#pragma once

#include "platform/ui.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>

class QWidget;

namespace kumi::test {

// The test double of the Ui service. A test scripts every dialog it expects, in order; a dialog
// the script does not expect (or one that differs from the script) fails the running test.
// Everything shown is recorded.
class ScriptedUi final : public Ui {
public:
    struct Shown {
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
    };

    ~ScriptedUi() override;

    // The next dialog must be a message box with exactly this text and title (empty title: a
    // box without a title of its own); it is answered with `answer`.
    ScriptedUi& expectMessage(const QString& text, const QString& title,
                              Answer answer = Answer::Ok);
    // The next dialog must be a message box whose text contains `part`.
    ScriptedUi& expectMessageContaining(const QString& part, const QString& title,
                                        Answer answer = Answer::Ok);
    // The next dialog must be a message box whose text contains `part`; it is shown as the
    // program shows it, on the screen, and `act` plays the user's part on the box (a box still
    // open after it is closed and fails the test).
    ScriptedUi& expectShownMessage(const QString& part, const QString& title,
                                   std::function<void(QWidget*)> act);
    // The next dialog must be the folder chooser; it returns `result` (empty: cancelled).
    ScriptedUi& expectFolder(const QString& result, const QString& title = {});
    // The next dialog must be a modal window; `act` plays the user's part (it must hide or
    // close the dialog).
    ScriptedUi& expectModal(std::function<void(QWidget*)> act);

    // True when every scripted dialog has been shown; otherwise also fails the test.
    bool done();
    int pending() const { return int(script_.size()); }

    QList<Shown> messages;        // every message box shown, in order
    QList<QString> folderTitles;  // every folder chooser title, in order
    bool ended = false;           // endProgram() was called
    QImage clipboard;

    Answer message(const QString& text, const QString& title, Buttons buttons) override;
    QString browseForFolder(const QString& title) override;
    void runModal(QWidget* dialog) override;
    void clearClipboard() override { clipboard = QImage(); }
    void putClipboardImage(const QImage& image) override { clipboard = image; }
    QImage clipboardImage() override { return clipboard; }
    void endProgram() override { ended = true; }

private:
    enum class Kind { Message, MessageContaining, ShownMessage, Folder, Modal };
    struct Step {
        Kind kind;
        QString text;
        QString title;
        Answer answer = Answer::Ok;
        std::function<void(QWidget*)> act;
        bool checkTitle = true;
    };
    std::deque<Step> script_;
};

}  // namespace kumi::test
