#include "core/context.h"
#include "keeping/commands.h"
#include "keeping/history.h"
#include "keeping/keeper.h"
#include "keeping/reopen.h"
#include "keeping/sheetfile.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTimer>

namespace kumi {

using namespace keepingtext;

namespace {

const QString kSetAside = QStringLiteral("recovery-previous.kumi");
// The file of a program that kept its work before files were named by process.
const QString kUnnamedRecovery = QStringLiteral("recovery.kumi");

void offerRecovery(Context& ctx, const SheetSnapshot& sheet)
{
    if (ctx.ending()) return;
    if (ctx.ui.message(kOfferRecovery, kQuestionTitle, Buttons::OkCancel) != Answer::Ok) return;
    putSheetOnWindow(ctx, sheet);
}

// The recovery files in `folder` whose programs are gone, the oldest first. The lock of each is
// taken while it is set aside, so that two programs starting at once do not both take it.
QStringList recoveryFilesLeft(const QString& folder)
{
    static const QRegularExpression named(QStringLiteral("^recovery-(\\d+)\\.kumi$"));
    const QDir dir(folder);
    QStringList left;
    const QFileInfoList found = dir.entryInfoList({QStringLiteral("recovery*.kumi")}, QDir::Files,
                                                  QDir::Time | QDir::Reversed);
    for (const QFileInfo& file : found) {
        const QRegularExpressionMatch m = named.match(file.fileName());
        if (!m.hasMatch() && file.fileName() != kUnnamedRecovery) continue;
        left << file.filePath();
    }
    return left;
}

}  // namespace

void startRecovery(Context& ctx, const QString& folder)
{
    Keeper* keeper = ctx.services.keeper.get();
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    ctx.services.history->setFolder(folder);
    const QString aside = QDir(folder).filePath(kSetAside);
    const QString own = Keeper::recoveryPathOf(folder, QCoreApplication::applicationPid());
    for (const QString& path : recoveryFilesLeft(folder)) {
        QLockFile lock(Keeper::lockPathOf(path));
        lock.setStaleLockTime(0);
        // A lock under this program's own process id is one left by a program that is gone.
        if (path == own) deleteFile(lock.fileName());
        // Its program still runs and keeps its work there.
        if (!lock.tryLock(0)) continue;
        // Set aside at once: offered once, and a person who declines keeps the copy.
        deleteFile(aside);
        if (!QFile::rename(path, aside)) continue;
        SheetFileRead read = readSheetFile(aside);
        // Half written or unreadable, or an empty sheet: nothing to offer.
        if (!read.sheet || read.sheet->maxid == 0) continue;
        QTimer::singleShot(0, keeper,
                           [&ctx, sheet = std::move(*read.sheet)] { offerRecovery(ctx, sheet); });
    }
    keeper->setRecoveryFolder(folder);
}

}  // namespace kumi
