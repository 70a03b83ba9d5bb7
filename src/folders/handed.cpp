#include "folders/handed.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "pictures/pictures.h"
#include "platform/controls/filedrop.h"
#include "platform/controls/window.h"

#include <QDir>
#include <QFileInfo>

namespace kumi {

namespace {

// A message names at most this many; the rest are counted, so the box stays on the screen.
constexpr qsizetype kMaxNamed = 20;

QString refusedLine(const QString& path, const QString& why)
{
    return QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(path), why);
}

QString refusedMessage(const QStringList& lines)
{
    QString text = QStringLiteral(
        "次のものは選べませんでした。選べるのは、開いたフォルダーの画像ファイル"
        "（JPEG、BMP、アイコン、GIF、メタファイル）だけです。");
    for (qsizetype i = 0; i < std::min(lines.size(), kMaxNamed); ++i)
        text += QLatin1Char('\n') + lines[i];
    if (lines.size() > kMaxNamed)
        text += QStringLiteral("\nほか %1 件").arg(lines.size() - kMaxNamed);
    return text;
}

// The folder the lists open: the first path that is a folder or lies in one.
QString folderToOpen(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) return QDir::cleanPath(info.absoluteFilePath());
        if (info.exists()) return QDir::cleanPath(info.absolutePath());
    }
    return {};
}

const QString kNotAPicture = QStringLiteral("画像ファイルではありません");

// Why a file the list shows by its name is no picture after all (a text file named .jpg, a
// picture cut short), from its header alone; empty when it may be laid out.
QString whyNoPicture(const QString& path)
{
    const PictureInfo info = readPictureInfo(path);
    if (info.ok()) return {};
    return info.fault == PictureFault::Unsupported ? kNotAPicture : info.reason();
}

int entryNamed(const FileList& list, const QString& name)
{
    for (int i = 0; i < list.entryCount(); ++i)
        if (list.entryText(i) == name) return i;
    return -1;
}

}  // namespace

void openHandedPictures(Context& ctx, const QStringList& paths)
{
    if (paths.isEmpty()) return;
    Form1* f1 = ctx.forms().form1();
    const QString folder = folderToOpen(paths);
    bool opened = false;
    if (!folder.isEmpty()) {
        if (f1->Dir1->path() != folder) f1->Drive1->setDriveFor(folder);
        opened = f1->Dir1->path() == folder || f1->Dir1->setPath(folder);
    }

    QStringList refused;
    QListWidgetItem* first = nullptr;
    if (opened) f1->File1->clearSelection();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString clean = QDir::cleanPath(info.absoluteFilePath());
        if (!info.exists()) {
            refused << refusedLine(path, QStringLiteral("見つかりません"));
        } else if (!opened) {
            refused << refusedLine(path, QStringLiteral("フォルダーを開けません"));
        } else if (info.isDir()) {
            if (clean != folder) refused << refusedLine(path, QStringLiteral("別のフォルダー"));
        } else if (QDir::cleanPath(info.absolutePath()) != folder) {
            refused << refusedLine(path, QStringLiteral("別のフォルダーのファイル"));
        } else if (const int row = entryNamed(*f1->File1, info.fileName()); row < 0) {
            refused << refusedLine(path, kNotAPicture);
        } else if (const QString why = whyNoPicture(clean); !why.isEmpty()) {
            refused << refusedLine(path, why);
        } else {
            f1->File1->setEntrySelected(row, true);
            if (!first) first = f1->File1->item(row);
        }
    }
    if (first) {
        // The current entry moves without touching the selection made above.
        f1->File1->setCurrentItem(first, QItemSelectionModel::NoUpdate);
        f1->File1->scrollToItem(first);
    }
    if (!refused.isEmpty()) ctx.ui.message(refusedMessage(refused), QStringLiteral("メッセージ"));
}

void wirePictureDrops(Context& ctx, QWidget& window)
{
    new FileDrop(&window, [&ctx](const QStringList& paths) {
        Form1* f1 = ctx.forms().form1();
        setNormalState(f1);
        f1->show();
        f1->raise();
        f1->activateWindow();
        openHandedPictures(ctx, paths);
    });
}

}  // namespace kumi
