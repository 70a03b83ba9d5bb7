#include "folders/folders.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "folders/handed.h"
#include "platform/files.h"
#include "platform/reading.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kumi {

void wireFolderCommands(Context& ctx, Form1& f)
{
    QObject::connect(f.Drive1, &DriveList::driveChanged, &f, [&ctx] { onDriveChanged(ctx); });
    QObject::connect(f.Dir1, &FolderList::pathChanged, &f, [&ctx] { onFolderChanged(ctx); });
    QObject::connect(f.Command10, &QPushButton::clicked, &f, [&ctx] { onFolderButton(ctx); });
    // Label5 reads on from Label4 as one path, whatever length the folder's name takes.
    QObject::connect(f.Label4, &Caption::captionChanged, &f,
                     [&f] { f.Label5->move(f.Label4->x() + f.Label4->width(), f.Label5->y()); });
    wirePictureDrops(ctx, f);
}

namespace {

// A path fills a line of a few kilobytes at most.
constexpr qint64 kMaxKeptFolderBytes = 64 * 1024;

QString keptFolder(const QString& keptFile)
{
    const FileBytes kept = readRegularFile(keptFile, kMaxKeptFolderBytes);
    if (!kept.ok()) return {};
    QString path = QString::fromUtf8(kept.bytes);
    if (path.endsWith(QLatin1Char('\n'))) path.chop(1);
    return path;
}

}  // namespace

void startInPictureFolder(Context& ctx, const QString& keptFile)
{
    const QString kept = keptFolder(keptFile);
    QString folder;
    // The desktop's Pictures folder counts only where it is there (its name comes from
    // XDG_PICTURES_DIR, else ~/Pictures).
    for (const QString& candidate :
         {kept, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
          QDir::homePath()}) {
        if (!candidate.isEmpty() && QDir::isAbsolutePath(candidate) &&
            QFileInfo(candidate).isDir()) {
            folder = QDir::cleanPath(candidate);
            break;
        }
    }
    Form1* f1 = ctx.forms().form1();
    if (!folder.isEmpty() && f1->Dir1->path() != folder) {
        f1->Drive1->setDriveFor(folder);
        f1->Dir1->setPath(folder);
    }
    // A failed write only loses the folder for the next start.
    auto keep = [keptFile, last = kept](const QString& path) mutable {
        if (path == last) return;
        last = path;
        writeFileAtomically(keptFile, path.toUtf8() + '\n');
    };
    keep(f1->Dir1->path());
    QObject::connect(f1->Dir1, &FolderList::pathChanged, f1,
                     [f1, keep]() mutable { keep(f1->Dir1->path()); });
}

QString folderText(const QString& path)
{
    QString text = path;
    while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

void onDriveChanged(Context& ctx)
{
    Form1* f1 = ctx.forms().form1();
    f1->Dir1->setPath(f1->Drive1->drive());
}

void onFolderChanged(Context& ctx)
{
    Form1* f1 = ctx.forms().form1();
    f1->File1->setPath(f1->Dir1->path());
    ctx.state.fname = folderText(f1->File1->path());
    f1->Label4->setCaption(ctx.state.fname);
}

void onFolderButton(Context& ctx)
{
    ctx.state.folderChooserMode = 1;
    chooseFolder(ctx);
    // A cancelled chooser leaves the lists where they were.
    if (ctx.state.imageFolder.isEmpty()) return;
    Form1* f1 = ctx.forms().form1();
    f1->File1->setPath(ctx.state.imageFolder);
    f1->Dir1->setPath(ctx.state.imageFolder);
}

void chooseFolder(Context& ctx)
{
    AppState& s = ctx.state;
    if (s.folderChooserMode == 1) {
        s.imageFolder = browseForFolder(
            ctx, QStringLiteral("表示したい画像の入ったホルダーを選択してください。"));
        // A cancel leaves the lists on their folder, and the folder label with them.
        if (s.imageFolder.isEmpty()) return;
        Form1* f1 = ctx.forms().form1();
        f1->Label4->setCaption(s.imageFolder);
        f1->Drive1->setDriveFor(s.imageFolder);
    } else if (s.folderChooserMode == 2) {
        s.saveFolder =
            browseForFolder(ctx, QStringLiteral("保存したいホルダーを選択してください。"));
    }
}

QString browseForFolder(Context& ctx, const QString& title)
{
    const QString shown = title.isEmpty() ? QStringLiteral("フォルダを指定します。") : title;
    const QString path = ctx.ui.browseForFolder(shown);
    if (path.isEmpty()) return {};
    return folderText(QDir::cleanPath(path));
}

}  // namespace kumi
