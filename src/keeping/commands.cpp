#include "keeping/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "keeping/history.h"
#include "keeping/keeper.h"
#include "keeping/reopen.h"
#include "keeping/sheetfile.h"
#include "platform/files.h"
#include "sheet/sheetrun.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace kumi {

using namespace keepingtext;

namespace {

// Where the sheet-file dialogs start: the folder of the last sheet file, else the folder of
// the pictures in use.
QString dialogFolder(Context& ctx)
{
    QStringList candidates;
    if (const QStringList used = ctx.services.history->files(); !used.isEmpty())
        candidates << QFileInfo(used.first()).absolutePath();
    candidates << ctx.forms().form1()->File1->path() << ctx.state.imageFolder;
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && folderExists(folder)) return folder;
    return {};
}

// The file chooser, run through the Ui service so that tests answer it. Empty: cancelled.
QString chooseSheetFile(Context& ctx, bool save)
{
    Form1* f1 = ctx.forms().form1();
    QPointer<QFileDialog> dialog = new QFileDialog(f1, save ? kSaveItem : kOpenItem);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(kFileFilter);
    dialog->setDefaultSuffix(kSheetFileSuffix);
    if (const QString folder = dialogFolder(ctx); !folder.isEmpty()) dialog->setDirectory(folder);
    ctx.ui.runModal(dialog);
    QString chosen;
    if (dialog && dialog->result() == QDialog::Accepted) chosen = dialog->selectedFiles().value(0);
    delete dialog.data();
    return chosen;
}

void refuse(Context& ctx, const QString& headline, const QString& path, const QString& reason)
{
    ctx.ui.message(
        headline + QLatin1Char('\n') + QDir::toNativeSeparators(path) + QLatin1Char('\n') + reason,
        kTitle);
}

// Reads the sheet at `path` and, when the person agrees to replace a sheet with pictures, puts
// it on the sheet window.
bool openSheetFileAt(Context& ctx, const QString& path)
{
    if (ctx.services.sheet->layoutRunning) return false;
    SheetFileRead read = readSheetFile(path);
    if (!read.sheet) {
        refuse(ctx, kCannotOpen, path, read.problem);
        return false;
    }
    if (ctx.state.maxid > 0 &&
        ctx.ui.message(kReplace, kQuestionTitle, Buttons::OkCancel) != Answer::Ok)
        return false;
    putSheetOnWindow(ctx, std::move(*read.sheet));
    return true;
}

void remember(Context& ctx, const QString& path)
{
    ctx.services.history->add(path);
}

// The sheet as it stands when the program ends cleanly, kept to be opened again; an empty sheet
// keeps the one kept before.
void keepSheetOfCleanEnd(Context& ctx)
{
    if (ctx.state.maxid <= 0 || !ctx.forms().isLoaded(1) || !ctx.forms().isLoaded(2)) return;
    const SheetSnapshot sheet = takeSnapshot(ctx);
    if (sheet.cellsBottomToTop().empty()) return;
    SheetHistory& history = *ctx.services.history;
    history.keepLastSheet(sheetToJson(sheet, history.lastSheetPath()));
}

// The menu of the files used last, made again whenever the list changes.
void fillRecentMenu(Context& ctx, const SheetHistory& history, QMenu* menu, QAction* last)
{
    menu->clear();
    const QStringList files = history.files();
    for (const QString& path : files) {
        QAction* item = menu->addAction(QDir::toNativeSeparators(path));
        QObject::connect(item, &QAction::triggered, menu,
                         [&ctx, path] { openSheetFile(ctx, path); });
    }
    menu->menuAction()->setEnabled(!files.isEmpty());
    last->setEnabled(history.hasLastSheet());
}

}  // namespace

void wireKeepingCommands(Context& ctx, Form1& f)
{
    Keeper* keeper = ctx.services.keeper.get();
    SheetHistory* history = ctx.services.history.get();
    QMenu* file = f.f11;
    file->addSeparator();
    QAction* open = file->addAction(kOpenItem);
    open->setObjectName(QStringLiteral("keepOpen"));
    QAction* save = file->addAction(kSaveItem);
    save->setObjectName(QStringLiteral("keepSave"));
    QMenu* recent = file->addMenu(kRecentMenu);
    recent->setObjectName(QStringLiteral("keepRecent"));
    QAction* last = file->addAction(kLastSheetItem);
    last->setObjectName(QStringLiteral("keepLast"));
    QObject::connect(history, &SheetHistory::changed, &f, [&ctx, history, recent, last] {
        fillRecentMenu(ctx, *history, recent, last);
    });
    fillRecentMenu(ctx, *history, recent, last);
    QObject::connect(last, &QAction::triggered, &f, [&ctx] { openLastSheetCommand(ctx); });
    ctx.cleanEndListener = [&ctx] { keepSheetOfCleanEnd(ctx); };
    file->addSeparator();
    QAction* undo = file->addAction(kUndoItem);
    undo->setObjectName(QStringLiteral("keepUndo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = file->addAction(kRedoItem);
    redo->setObjectName(QStringLiteral("keepRedo"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The keys work in the sheet window and the viewer as well as here; an editor with focus
    // keeps its own undo of the text.
    for (QAction* a : {undo, redo}) a->setShortcutContext(Qt::ApplicationShortcut);
    const auto showSteps = [keeper, undo, redo] {
        undo->setEnabled(keeper->canUndo());
        redo->setEnabled(keeper->canRedo());
    };
    showSteps();
    QObject::connect(keeper, &Keeper::stepsChanged, &f, showSteps);
    QObject::connect(open, &QAction::triggered, &f, [&ctx] { openSheetFileCommand(ctx); });
    QObject::connect(save, &QAction::triggered, &f, [&ctx] { saveSheetFileCommand(ctx); });
    QObject::connect(undo, &QAction::triggered, &f, [&ctx] { undoSheetChange(ctx); });
    QObject::connect(redo, &QAction::triggered, &f, [&ctx] { redoSheetChange(ctx); });
}

bool saveSheetFile(Context& ctx, const QString& path)
{
    QString error;
    if (!writeFileAtomically(path, sheetToJson(takeSnapshot(ctx), path), &error)) {
        refuse(ctx, kCannotSave, path, error);
        return false;
    }
    remember(ctx, path);
    return true;
}

void saveSheetFileCommand(Context& ctx)
{
    QString path = chooseSheetFile(ctx, true);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + kSheetFileSuffix;
    if (fileExists(path) &&
        ctx.ui.message(kOverwrite, kQuestionTitle, Buttons::OkCancel) != Answer::Ok)
        return;
    saveSheetFile(ctx, path);
}

bool openSheetFile(Context& ctx, const QString& path)
{
    if (!openSheetFileAt(ctx, path)) return false;
    remember(ctx, path);
    return true;
}

void openLastSheetCommand(Context& ctx)
{
    if (const SheetHistory& history = *ctx.services.history; history.hasLastSheet())
        openSheetFileAt(ctx, history.lastSheetPath());
}

void openSheetFileCommand(Context& ctx)
{
    const QString path = chooseSheetFile(ctx, false);
    if (!path.isEmpty()) openSheetFile(ctx, path);
}

void undoSheetChange(Context& ctx)
{
    ctx.services.keeper->undo();
}

void redoSheetChange(Context& ctx)
{
    ctx.services.keeper->redo();
}

}  // namespace kumi
