#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

#include <set>

class QThreadPool;

namespace kumi {

// Bounds the memory that decodes running at the same time hold for whole-picture buffers: a
// progressive (or otherwise multi-scan) JPEG keeps every DCT coefficient of the picture until its
// last scan, some 70 MB for a 24-megapixel photo and twice that without chroma subsampling, while
// a baseline JPEG streams through a few rows. A decode needing such a buffer waits until its bytes
// fit within the budget beside the others; one decode is always let in, however large. Waiting
// decodes go in the order given (the lowest first), so the picture wanted next is not overtaken.
// While a decode waits, the pool it runs on may start other work in its place, so baseline
// decodes keep the cores busy.
class DecodeMemoryGate {
public:
    explicit DecodeMemoryGate(qint64 budget, QThreadPool* pool = nullptr);

    void acquire(qint64 bytes, qint64 order);
    void release(qint64 bytes);

    qint64 budget() const { return budget_; }
    // Decodes waiting to pass.
    int waiting();

private:
    const qint64 budget_;
    QThreadPool* const pool_;
    QMutex mutex_;
    QWaitCondition changed_;
    qint64 inUse_ = 0;
    int holders_ = 0;
    std::multiset<qint64> waiting_;
};

}  // namespace kumi
