#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace kumi {

// Files and folders dropped on a window from a file manager (text/uri-list): the window accepts
// the drag when it carries at least one local file, and `onDrop` receives their paths in the
// order given. The window's own controls that take drops (text boxes) keep them.
class FileDrop : public QObject {
public:
    FileDrop(QWidget* window, std::function<void(const QStringList&)> onDrop);

    // The local files of a drag, as full paths; empty when it carries none.
    static QStringList localPaths(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void(const QStringList&)> onDrop_;
};

}  // namespace kumi
