#pragma once

#include <QAction>
#include <QList>
#include <QObject>

class QMenu;

namespace kumi {

// An indexed group of menu items. Check marks are the handlers' business, as in a radio group
// whose handler clears every mark and sets the chosen one; a click alone never toggles a mark.
class MenuArray : public QObject {
    Q_OBJECT
public:
    // Adds one item per caption to `menu`, named name(0), name(1)... `checkable` items can carry
    // a check mark.
    MenuArray(const QString& name, QMenu* menu, const QStringList& captions, bool checkable,
              QObject* parent = nullptr);

    int count() const { return int(items_.size()); }
    QAction* item(int index) const { return items_.value(index); }
    QAction* operator()(int index) const { return item(index); }

    // Clears every mark of the group and sets it on `index`.
    void check(int index);
    bool isChecked(int index) const;
    // The index of the checked item, or -1.
    int checkedIndex() const;

signals:
    void triggered(int index);

private:
    QList<QAction*> items_;
};

}  // namespace kumi
