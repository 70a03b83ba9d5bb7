/*
 * Builds a group of menu actions from a list of captions and reports a click on any of them as
 * triggered(index). For checkable items, the toggle that Qt applies on the click is undone before
 * the signal. Marks therefore change only through check or direct calls on the actions.
 */
#include "platform/controls/menuarray.h"

#include <QMenu>

namespace kumi {

MenuArray::MenuArray(const QString& name, QMenu* menu, const QStringList& captions, bool checkable,
                     QObject* parent)
    : QObject(parent)
{
    setObjectName(name);
    for (int i = 0; i < captions.size(); ++i) {
        QAction* action = menu->addAction(captions[i]);
        // Object names "name(0)", "name(1)" and so on let each item be found by name.
        action->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(i));
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, [this, action, i] {
            // Qt toggles a checkable item before reporting the click; undo that, the handler
            // decides the marks.
            if (action->isCheckable()) {
                // The blocker keeps the undo from emitting the action's toggled and changed
                // signals.
                QSignalBlocker block(action);
                action->setChecked(!action->isChecked());
            }
            emit triggered(i);
        });
        items_.append(action);
    }
}

void MenuArray::check(int index)
{
    // Any index outside the group, such as -1, clears every mark.
    for (int i = 0; i < items_.size(); ++i) items_[i]->setChecked(i == index);
}

bool MenuArray::isChecked(int index) const
{
    // value gives nullptr for an index out of range, so such an index reads as unchecked.
    const QAction* action = items_.value(index);
    return action && action->isChecked();
}

int MenuArray::checkedIndex() const
{
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i]->isChecked()) return i;
    return -1;
}

}  // namespace kumi
