#pragma once

#include "core/context.h"
#include "platform/budgets.h"
#include "sheet/snapshot.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

class QLockFile;

namespace kumi {

// Keeps the work on the sheet: the undo and redo steps, and the recovery file written after each
// change. The program's context holds one (Services::keeper); it hears every change through it.
class Keeper : public QObject {
    Q_OBJECT
public:
    // At least this many steps can be undone. The steps share the cells' bitmaps with the sheet
    // and each other, so a step costs little more than its numbers.
    static constexpr size_t kMaxSteps = 100;
    // Clicks on the same direction button closer together than this are one step.
    static constexpr qint64 kMoveChainMs = 1000;
    // The least time between two recovery writes.
    static constexpr int kRecoveryGapMs = 1000;

    explicit Keeper(Context& ctx);
    ~Keeper() override;

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undo();
    void redo();
    // The budget of the machine's undo bitmaps (platform/budgets.h), for a test of a small one.
    void setStepBitmapBudget(qint64 bytes) { bitmapBudget_ = bytes; }
    // The bytes of the bitmaps the undo and redo steps hold, each counted once.
    qint64 stepBitmapBytes() const;

    // Puts `sheet` on the sheet window as one undoable step.
    void replaceSheet(const SheetSnapshot& sheet);

    // Recovery: written into `folder` (empty: not written) after each change, into a file of
    // this program's own, named by its process and locked while it runs, so that programs
    // running side by side keep their work apart.
    void setRecoveryFolder(const QString& folder);
    QString recoveryFolder() const { return folder_; }
    QString recoveryPath() const;
    // The recovery file and its lock of the program with process id `pid` in `folder`.
    static QString recoveryPathOf(const QString& folder, qint64 pid);
    static QString lockPathOf(const QString& recoveryPath);
    // Waits for a recovery write under way (tests and the end of the program).
    void finishRecoveryWrite();

signals:
    void stepsChanged();
    // A recovery file was written (on the worker; queued to this object's thread).
    void recoveryWritten();

private:
    void onSheetChanging(SheetChange kind, int detail);
    void pushUndo(SheetSnapshot step);
    // Drops the oldest undo steps while their bitmaps together (each counted once, however many
    // steps share it) pass the budget; the last one always stays.
    void trimSteps();
    void restore(const SheetSnapshot& sheet);
    void scheduleRecovery();
    void writeRecovery();

    Context& ctx_;
    std::deque<SheetSnapshot> undo_;
    std::deque<SheetSnapshot> redo_;
    bool restoring_ = false;
    qint64 bitmapBudget_ = memoryBudgets().undoBitmaps;
    // The move that the next click on the same button continues.
    int chainDetail_ = 0;
    bool chainOpen_ = false;
    QElapsedTimer chainClock_;

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QTimer recoveryTimer_;
    QElapsedTimer sinceWrite_;
    QFuture<void> writing_;
};

}  // namespace kumi
