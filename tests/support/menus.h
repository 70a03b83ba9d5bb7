#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace kumi::test {

// Chooses a menu item as a person does: a click on its menu in the window's menu bar, a click on
// each submenu on the way, and a click on the item. Fails the test when the item cannot be
// reached that way (hidden, disabled, or in no menu bar).
inline void chooseMenuItem(QAction* item)
{
    QVERIFY(item);
    // The way down from the menu bar, the bar's own entry first.
    QList<QAction*> way{item};
    QMenuBar* bar = nullptr;
    while (!bar) {
        QMenu* holder = nullptr;
        for (QObject* o : way.first()->associatedObjects()) {
            if (auto* b = qobject_cast<QMenuBar*>(o)) bar = b;
            if (auto* m = qobject_cast<QMenu*>(o)) holder = m;
        }
        if (bar) break;
        QVERIFY2(holder, qPrintable(QStringLiteral("%1 is in no menu").arg(item->text())));
        way.prepend(holder->menuAction());
    }
    QWidget* window = bar->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(way.first()).center());
    for (qsizetype i = 1; i < way.size(); ++i) {
        QMenu* menu = way[i - 1]->menu();
        QTRY_VERIFY(menu->isVisible());
        QAction* step = way[i];
        QVERIFY2(step->isVisible() && step->isEnabled(), qPrintable(step->text()));
        const QPoint at = menu->actionGeometry(step).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }
}

}  // namespace kumi::test
