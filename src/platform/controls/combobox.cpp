#include "platform/controls/combobox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace kumi {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Programmatic texts and typed ones alike: a text that is an entry makes that entry current.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (following_) return;
        const int row = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row >= 0 && row != currentIndex()) setCurrentIndex(row);  // the text is the same
    });
}

void ComboBox::setText(const QString& text)
{
    setEditText(text);
    followText();
}

void ComboBox::followText()
{
    const QString text = currentText();
    const int row = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row == currentIndex()) return;
    if (row >= 0) {
        setCurrentIndex(row);
        return;
    }
    // No entry: the box would clear its text along with the current entry, so it gets the text
    // back, with the cursor where it was.
    following_ = true;
    const int cursor = lineEdit()->cursorPosition();
    setCurrentIndex(-1);
    lineEdit()->setText(text);
    lineEdit()->setCursorPosition(cursor);
    following_ = false;
}

void ComboBox::showPopup()
{
    followText();
    QComboBox::showPopup();
    // A text that is not in the list leaves no entry current, not even the first one the list
    // would otherwise take on getting the focus (Enter there would choose it).
    if (currentIndex() < 0) view()->selectionModel()->clearCurrentIndex();
}

void ComboBox::keyPressEvent(QKeyEvent* event)
{
    // Stepping through the list starts from the entry shown, not from the last one chosen.
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            followText();
            break;
        default:
            break;
    }
    QComboBox::keyPressEvent(event);
}

void ComboBox::wheelEvent(QWheelEvent* event)
{
    followText();
    QComboBox::wheelEvent(event);
}

}  // namespace kumi
