#pragma once

#include "platform/ui.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QScreen;

namespace kumi {

// The program's message box. A message that fits on the screen is a plain message box; a taller
// one (a list of files, say) shows its text in a scrolling box no taller than half the screen,
// so that its buttons are always in reach, whatever list a message is built from.
Answer showMessageBox(const QString& text, const QString& title, Buttons buttons);

// Whether `text` would take more than half the height of `screen`'s free area in a message box.
bool messageTooTall(const QString& text, const QScreen* screen);

// The box for a message too tall for the screen: the text in a scrolling area, OK (and
// キャンセル) below it. Escape and the close box answer as キャンセル, or as OK when there is
// no キャンセル.
class ScrollingMessageBox : public QDialog {
    Q_OBJECT
public:
    ScrollingMessageBox(const QString& text, const QString& title, Buttons buttons,
                        const QScreen* screen);

    Answer answer() const { return answer_; }

    QScrollArea* area;
    QLabel* label;
    QPushButton* okButton;
    QPushButton* cancelButton = nullptr;

private:
    Answer answer_;
};

}  // namespace kumi
