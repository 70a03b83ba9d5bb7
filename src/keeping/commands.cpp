#include "keeping/commands.h"

#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "keeping/keeper.h"
#include "keeping/sheetfile.h"
#include "platform/files.h"
#include "sheet/form2.h"
#include "sheet/layout.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace kumi {

using namespace keepingtext;

namespace {

const QString kSetAside = QStringLiteral("recovery-previous.kumi");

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
    if (folderExists(ctx.state.imageFolder)) dialog->setDirectory(ctx.state.imageFolder);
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

// Puts a sheet read from a file on the sheet window, decoding its pictures; names the missing
// ones in one message.
void putSheet(Context& ctx, SheetSnapshot sheet)
{
    const QStringList missing = decodeSheetPictures(ctx, sheet);
    Form2* f2 = ctx.forms().form2();
    if (Keeper* keeper = Keeper::of(ctx))
        keeper->replaceSheet(sheet);
    else
        restoreSnapshot(ctx, sheet);
    ctx.forms().form1()->Label2->setCaption(QString());
    setNormalState(f2);
    f2->show();
    f2->raise();
    if (!missing.isEmpty())
        ctx.ui.message(kMissing + QLatin1Char('\n') + missing.join(QLatin1Char('\n')), kTitle);
}

void offerRecovery(Context& ctx, const SheetSnapshot& sheet)
{
    if (ctx.ending()) return;
    if (ctx.ui.message(kOfferRecovery, kQuestionTitle, Buttons::OkCancel) != Answer::Ok) return;
    putSheet(ctx, sheet);
}

}  // namespace

void wireKeepingCommands(Context& ctx, Form1& f)
{
    auto* keeper = new Keeper(ctx, f);
    QMenu* file = f.findChild<QMenu*>(QStringLiteral("f11"));
    if (!file) return;
    file->addSeparator();
    QAction* open = file->addAction(kOpenItem);
    open->setObjectName(QStringLiteral("keepOpen"));
    QAction* save = file->addAction(kSaveItem);
    save->setObjectName(QStringLiteral("keepSave"));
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
    undo->setEnabled(false);
    redo->setEnabled(false);
    QObject::connect(keeper, &Keeper::stepsChanged, &f, [keeper, undo, redo] {
        undo->setEnabled(keeper->canUndo());
        redo->setEnabled(keeper->canRedo());
    });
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
    if (ctx.forms().form2()->layoutRunning) return false;
    SheetFileRead read = readSheetFile(path);
    if (!read.sheet) {
        refuse(ctx, kCannotOpen, path, read.problem);
        return false;
    }
    if (ctx.state.maxid > 0 &&
        ctx.ui.message(kReplace, kQuestionTitle, Buttons::OkCancel) != Answer::Ok)
        return false;
    putSheet(ctx, std::move(*read.sheet));
    return true;
}

void openSheetFileCommand(Context& ctx)
{
    const QString path = chooseSheetFile(ctx, false);
    if (!path.isEmpty()) openSheetFile(ctx, path);
}

QStringList decodeSheetPictures(Context& ctx, SheetSnapshot& sheet)
{
    // The layout's own decoding: each picture at its cell's size, from the desktop's thumbnail
    // when one is good enough, a few at once.
    std::vector<size_t> numbers;
    std::vector<CellJob> jobs;
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const CellSnapshot& c = sheet.cells[i];
        if (c.removed) continue;
        CellRule rule;
        rule.width = c.rect.width();
        rule.height = c.rect.height();
        rule.kankaku = 1;
        numbers.push_back(i);
        jobs.push_back({c.path, rule});
    }
    CellDecodeQueue queue(std::move(jobs), ctx.display);
    QStringList missing;
    for (size_t i : numbers) {
        CellSnapshot& c = sheet.cells[i];
        DecodedCell decoded = queue.take();
        if (!decoded.error.isEmpty()) {
            // An empty cell with its frame keeps the place and the caption.
            c.borderStyle = 1;
            c.bitmap = QImage();
            const QString name = QDir::toNativeSeparators(c.path);
            missing << (decoded.reason.isEmpty()
                            ? name
                            : QStringLiteral("%1（%2）").arg(name, decoded.reason));
            continue;
        }
        c.bitmap = std::move(decoded.bitmap);
        if (c.natural.isEmpty()) c.natural = decoded.natural;
    }
    return missing;
}

void undoSheetChange(Context& ctx)
{
    if (Keeper* keeper = Keeper::of(ctx)) keeper->undo();
}

void redoSheetChange(Context& ctx)
{
    if (Keeper* keeper = Keeper::of(ctx)) keeper->redo();
}

void startRecovery(Context& ctx, const QString& folder)
{
    Keeper* keeper = Keeper::of(ctx);
    if (!keeper || folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QString left = QDir(folder).filePath(QStringLiteral("recovery.kumi"));
    const QString aside = QDir(folder).filePath(kSetAside);
    keeper->setRecoveryFolder(folder);
    if (!fileExists(left)) return;
    // Set aside at once: offered once, and a person who declines keeps the copy.
    deleteFile(aside);
    if (!QFile::rename(left, aside)) return;
    SheetFileRead read = readSheetFile(aside);
    // Half written or unreadable, or an empty sheet: nothing to offer.
    if (!read.sheet || read.sheet->maxid == 0) return;
    QTimer::singleShot(0, keeper,
                       [&ctx, sheet = std::move(*read.sheet)] { offerRecovery(ctx, sheet); });
}

}  // namespace kumi
