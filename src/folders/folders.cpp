#include "folders/folders.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "folders/handed.h"

#include <QDir>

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
