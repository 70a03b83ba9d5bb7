#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace kumi {

// Shown on message boxes that carry no title of their own.
inline const QString kProgramName = QStringLiteral("組写真");

enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

// Everything that reaches the user or the desktop goes through this service, so every handler
// can run headless: the Qt implementation shows real dialogs, the test double answers from a
// script and fails the test on any dialog the script did not expect.
class Ui {
public:
    virtual ~Ui() = default;

    // A modal message box. Line feeds in the text break lines; an empty title shows the
    // program's name.
    virtual Answer message(const QString& text, const QString& title = {},
                           Buttons buttons = Buttons::Ok) = 0;

    // A folder-only chooser showing the title; the chosen folder's full path, or empty text when
    // the user cancels.
    virtual QString browseForFolder(const QString& title) = 0;

    // Shows the dialog modally and returns once it is hidden or closed.
    virtual void runModal(QWidget* dialog) = 0;

    virtual void clearClipboard() = 0;
    virtual void putClipboardImage(const QImage& image) = 0;
    // The picture on the clipboard, or a null image when it holds none.
    virtual QImage clipboardImage() = 0;

    // Ends the program at once.
    virtual void endProgram() = 0;
};

// The real dialogs and the system clipboard.
class QtUi final : public Ui {
public:
    Answer message(const QString& text, const QString& title, Buttons buttons) override;
    QString browseForFolder(const QString& title) override;
    void runModal(QWidget* dialog) override;
    void clearClipboard() override;
    void putClipboardImage(const QImage& image) override;
    QImage clipboardImage() override;
    void endProgram() override;
};

}  // namespace kumi
