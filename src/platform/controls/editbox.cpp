#include "platform/controls/editbox.h"

#include <QKeyEvent>

namespace kumi {

void EditBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace kumi
