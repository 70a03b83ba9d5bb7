/*
 * acquire() puts its order in a multiset and sleeps until it is the lowest there and either
 * nothing is held or its bytes fit; release() gives the bytes back and wakes every waiter to check
 * again.
 */
#include "decodegate.h"

#include <QThreadPool>

namespace kumi {

DecodeMemoryGate::DecodeMemoryGate(qint64 budget, QThreadPool* pool) : budget_(budget), pool_(pool)
{
}

void DecodeMemoryGate::acquire(qint64 bytes, qint64 order)
{
    bool lentThread = false;
    {
        QMutexLocker lock(&mutex_);
        const auto ticket = waiting_.insert(order);
        while (*waiting_.begin() != order || (holders_ > 0 && inUse_ + bytes > budget_)) {
            // A waiting thread is lent back to the pool once, then reserved again after the mutex
            // is let go.
            if (pool_ && !lentThread) {
                pool_->releaseThread();
                lentThread = true;
            }
            changed_.wait(&mutex_);
        }
        waiting_.erase(ticket);
        inUse_ += bytes;
        ++holders_;
        changed_.wakeAll();  // the next in line may fit too
    }
    if (lentThread) pool_->reserveThread();
}

int DecodeMemoryGate::waiting()
{
    QMutexLocker lock(&mutex_);
    return int(waiting_.size());
}

void DecodeMemoryGate::release(qint64 bytes)
{
    QMutexLocker lock(&mutex_);
    inUse_ -= bytes;
    --holders_;
    changed_.wakeAll();
}

}  // namespace kumi
