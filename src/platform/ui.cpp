/*
 * Carries out the Ui service with real Qt widgets and the system clipboard. Message boxes go to
 * showMessageBox and folder choice to Qt's non-native dialog; runModal blocks in a local event
 * loop until the dialog hides or is destroyed.
 */
#include "platform/ui.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace kumi {

Answer QtUi::message(const QString& text, const QString& title, Buttons buttons)
{
    return showMessageBox(text, title, buttons);
}

QString QtUi::browseForFolder(const QString& title)
{
    // Qt's own dialog: it offers folders only and works the same on every desktop.
    QString path = QFileDialog::getExistingDirectory(
        nullptr, title, QDir::currentPath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return {};
    // Cleaned and given the platform's separators, so a path chosen with a trailing slash comes
    // back without it.
    path = QDir::toNativeSeparators(QDir::cleanPath(path));
    return path;
}

void QtUi::runModal(QWidget* dialog)
{
    // The dialog may be deleted while the loop runs, so after the loop it is touched only through
    // this guard.
    QPointer<QWidget> guard(dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QEventLoop loop;
    // Hidden by its own button or closed (and so destroyed): either ends the wait.
    class Watcher : public QObject {
    public:
        explicit Watcher(QEventLoop* l) : loop(l) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide) loop->quit();
            return false;
        }
        QEventLoop* loop;
    } watcher(&loop);
    dialog->installEventFilter(&watcher);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Skipped when show() left the dialog hidden: its Hide event has already passed, and the loop
    // would never end.
    if (dialog->isVisible()) loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(Qt::NonModal);
    }
}

void QtUi::clearClipboard()
{
    QApplication::clipboard()->clear();
}

void QtUi::putClipboardImage(const QImage& image)
{
    QApplication::clipboard()->setImage(image);
}

QImage QtUi::clipboardImage()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) return {};
    return qvariant_cast<QImage>(data->imageData());
}

void QtUi::endProgram()
{
    QCoreApplication::exit(0);
}

}  // namespace kumi
