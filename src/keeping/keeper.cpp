#include "keeping/keeper.h"

#include "keeping/sheetfile.h"
#include "platform/files.h"
#include "sheet/sheetrun.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QtConcurrent>
#include <unordered_set>

namespace kumi {

namespace {
// Adds the bytes of the bitmaps of `step` not seen before.
void countBitmaps(const SheetSnapshot& step, std::unordered_set<qint64>& seen, qint64& bytes)
{
    for (const CellSnapshot& c : step.cells)
        if (!c.bitmap.isNull() && seen.insert(c.bitmap.cacheKey()).second)
            bytes += c.bitmap.sizeInBytes();
}
}  // namespace

Keeper::Keeper(Context& ctx) : ctx_(ctx)
{
    ctx_.sheetListener = [this](SheetChange kind, int detail) { onSheetChanging(kind, detail); };
    recoveryTimer_.setSingleShot(true);
    connect(&recoveryTimer_, &QTimer::timeout, this, [this] { writeRecovery(); });
}

Keeper::~Keeper()
{
    // The context that holds the keeper goes after it.
    ctx_.sheetListener = nullptr;
    ctx_.cleanEndListener = nullptr;
    recoveryTimer_.stop();
    finishRecoveryWrite();
    // A clean end: nothing of this program's to recover at the next start. The files of other
    // programs running beside it stay theirs.
    if (!folder_.isEmpty()) deleteFile(recoveryPath());
}

void Keeper::onSheetChanging(SheetChange kind, int detail)
{
    if (restoring_) return;
    // Clicks on one direction button for one object, each within a second of the one before,
    // make one step; drags (negative details) are a step each.
    const bool continues = kind == SheetChange::Move && detail >= 0 && chainOpen_ &&
                           chainDetail_ == detail && chainClock_.elapsed() < kMoveChainMs;
    chainOpen_ = kind == SheetChange::Move && detail >= 0;
    chainDetail_ = detail;
    chainClock_.start();
    // A change that came to nothing (a text entered as it was, a menu item already chosen)
    // leaves a step equal to the sheet now: that step stands for this change instead.
    if (!continues) {
        SheetSnapshot now = takeSnapshot(ctx_);
        if (undo_.empty() || !sameSheet(undo_.back(), now)) pushUndo(std::move(now));
    }
    redo_.clear();
    emit stepsChanged();
    scheduleRecovery();
}

void Keeper::pushUndo(SheetSnapshot step)
{
    undo_.push_back(std::move(step));
    while (undo_.size() > kMaxSteps) undo_.pop_front();
    trimSteps();
}

void Keeper::trimSteps()
{
    // Newest first, so that the oldest steps are the ones found beyond the budget.
    std::unordered_set<qint64> seen;
    qint64 bytes = 0;
    for (const SheetSnapshot& step : redo_) countBitmaps(step, seen, bytes);
    for (size_t i = undo_.size(); i-- > 0;) {
        countBitmaps(undo_[i], seen, bytes);
        if (bytes > bitmapBudget_ && i + 1 < undo_.size()) {
            undo_.erase(undo_.begin(), undo_.begin() + std::ptrdiff_t(i + 1));
            return;
        }
    }
}

qint64 Keeper::stepBitmapBytes() const
{
    std::unordered_set<qint64> seen;
    qint64 bytes = 0;
    for (const SheetSnapshot& step : redo_) countBitmaps(step, seen, bytes);
    for (const SheetSnapshot& step : undo_) countBitmaps(step, seen, bytes);
    return bytes;
}

void Keeper::restore(const SheetSnapshot& sheet)
{
    restoring_ = true;
    restoreSnapshot(ctx_, sheet);
    restoring_ = false;
    chainOpen_ = false;
    emit stepsChanged();
    scheduleRecovery();
}

void Keeper::undo()
{
    if (undo_.empty() || ctx_.services.sheet->layoutRunning) return;
    SheetSnapshot now = takeSnapshot(ctx_);
    // The last change may have come to nothing: undo goes back to a sheet that differs.
    while (!undo_.empty() && sameSheet(undo_.back(), now)) undo_.pop_back();
    if (undo_.empty()) {
        emit stepsChanged();
        return;
    }
    redo_.push_back(std::move(now));
    const SheetSnapshot previous = std::move(undo_.back());
    undo_.pop_back();
    restore(previous);
}

void Keeper::redo()
{
    if (redo_.empty() || ctx_.services.sheet->layoutRunning) return;
    pushUndo(takeSnapshot(ctx_));
    const SheetSnapshot next = std::move(redo_.back());
    redo_.pop_back();
    restore(next);
}

void Keeper::replaceSheet(const SheetSnapshot& sheet)
{
    onSheetChanging(SheetChange::Layout, 0);
    restore(sheet);
}

void Keeper::setRecoveryFolder(const QString& folder)
{
    lock_.reset();
    folder_ = folder;
    if (folder_.isEmpty()) return;
    lock_ = std::make_unique<QLockFile>(lockPathOf(recoveryPath()));
    // Held as long as the program runs, however long: only a program that is gone loses it.
    lock_->setStaleLockTime(0);
    // A lock left under this process id can only be from a program that is gone.
    if (!lock_->tryLock(0)) {
        deleteFile(lock_->fileName());
        lock_->tryLock(0);
    }
}

QString Keeper::recoveryPath() const
{
    return folder_.isEmpty() ? QString()
                             : recoveryPathOf(folder_, QCoreApplication::applicationPid());
}

QString Keeper::recoveryPathOf(const QString& folder, qint64 pid)
{
    return QDir(folder).filePath(QStringLiteral("recovery-%1.kumi").arg(pid));
}

QString Keeper::lockPathOf(const QString& recoveryPath)
{
    QString lock = recoveryPath;
    lock.chop(int(kSheetFileSuffix.size()));
    return lock + QStringLiteral("lock");
}

void Keeper::finishRecoveryWrite()
{
    writing_.waitForFinished();
}

void Keeper::scheduleRecovery()
{
    if (folder_.isEmpty() || recoveryTimer_.isActive()) return;
    const qint64 since = sinceWrite_.isValid() ? sinceWrite_.elapsed() : kRecoveryGapMs;
    recoveryTimer_.start(int(std::max<qint64>(0, kRecoveryGapMs - since)));
}

void Keeper::writeRecovery()
{
    // The change is made after its notice: the write waits for the handler to finish, and for a
    // layout run or a dialog that is still under way.
    if (ctx_.ending()) return;
    if (writing_.isRunning() || ctx_.services.sheet->layoutRunning ||
        QApplication::activeModalWidget()) {
        recoveryTimer_.start(200);
        return;
    }
    SheetSnapshot sheet = takeSnapshot(ctx_);
    for (CellSnapshot& cell : sheet.cells) cell.bitmap = QImage();  // the file names the pictures
    sinceWrite_.start();
    const QString path = recoveryPath();
    // The destructor waits for the write, so the keeper outlives it.
    writing_ = QtConcurrent::run([this, sheet = std::move(sheet), path] {
        // Written whole or not at all; a failure (a full disk) leaves the last good file.
        if (writeFileAtomically(path, sheetToJson(sheet)))
            QMetaObject::invokeMethod(this, &Keeper::recoveryWritten, Qt::QueuedConnection);
    });
}

}  // namespace kumi
