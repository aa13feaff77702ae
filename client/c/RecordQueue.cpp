#include "client/c/RecordQueue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

bool RecordQueue::Fits(int recordSize, int capacity) {
    if (recordSize < 1 || capacity < 1) return false;
    const auto records = static_cast<std::uint64_t>(capacity);
    const std::uint64_t limit = SIZE_MAX;
    // The records, and each of the two arrays beside them, in bytes.
    return records <= limit / static_cast<std::uint64_t>(recordSize) && records <= limit / sizeof(std::int64_t);
}

// Zeroed, so the system has given every page before the first record comes:
// a page first touched by the stream's thread would hold up its records.
RecordQueue::RecordQueue(int recordSize, int capacity)
    : mRecordSize(recordSize),
      mCapacity(capacity),
      mRecords(new unsigned char[static_cast<std::size_t>(recordSize) * static_cast<std::size_t>(capacity)]()),
      mObjectIds(new std::int32_t[static_cast<std::size_t>(capacity)]()),
      mReceiveTimes(new std::int64_t[static_cast<std::size_t>(capacity)]()) {}

bool RecordQueue::Push(const unsigned char* record, std::int32_t objectId, std::int64_t receiveTime) {
    const std::uint64_t tail = mTail.load(std::memory_order_relaxed);
    if (tail - mHeadSeen >= static_cast<std::uint64_t>(mCapacity)) {
        mHeadSeen = mHead.load(std::memory_order_acquire);
        if (tail - mHeadSeen >= static_cast<std::uint64_t>(mCapacity)) {
            CountNotQueued();
            return false;
        }
    }
    const std::size_t slot = static_cast<std::size_t>(tail % static_cast<std::uint64_t>(mCapacity));
    std::memcpy(mRecords.get() + slot * static_cast<std::size_t>(mRecordSize), record,
                static_cast<std::size_t>(mRecordSize));
    mObjectIds[slot] = objectId;
    mReceiveTimes[slot] = receiveTime;
    mTail.store(tail + 1, std::memory_order_release);
    return true;
}

// The fence orders the tails stored before it with the waiters' count read
// after it: either this thread sees a waiter, or the waiter sees the new tail
// as it goes to sleep.
bool RecordQueue::Published() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (mWaiters.load(std::memory_order_seq_cst) == 0) return false;
    { std::lock_guard<std::mutex> lock(mWaitLock); }
    mArrived.notify_all();
    return true;
}

// The only writer: a plain load and store, no locked instruction.
void RecordQueue::CountNotQueued() {
    mNotQueued.store(mNotQueued.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

std::uint64_t RecordQueue::Queued() const {
    const std::uint64_t head = mHead.load(std::memory_order_relaxed);
    // Acquire: what the receive thread counted before it queued a record
    // (its delivered count) is seen by whoever reads it after this.
    const std::uint64_t tail = mTail.load(std::memory_order_acquire);
    return tail > head ? tail - head : 0;
}

void RecordQueue::Wait(std::uint64_t wakesSeen, bool untilDeadline, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mWaitLock);
    mWaiters.fetch_add(1, std::memory_order_seq_cst);
    // Sequentially consistent with the producer's store of the tail (see Push).
    const auto ready = [&] {
        return mTail.load(std::memory_order_seq_cst) != mHead.load(std::memory_order_relaxed) ||
               mWakes.load(std::memory_order_seq_cst) != wakesSeen;
    };
    if (untilDeadline) {
        mArrived.wait_until(lock, deadline, ready);
    } else {
        mArrived.wait(lock, ready);
    }
    mWaiters.fetch_sub(1, std::memory_order_relaxed);
}

void RecordQueue::Wake() {
    {
        std::lock_guard<std::mutex> lock(mWaitLock);
        mWakes.fetch_add(1, std::memory_order_seq_cst);
    }
    mArrived.notify_all();
}

int RecordQueue::Take(unsigned char* records, std::size_t stride, std::int32_t* objectIds,
                      std::int64_t* receiveTimes, int maxRecords) {
    if (maxRecords < 1) return 0;
    std::lock_guard<std::mutex> take(mTakeLock);
    const std::uint64_t head = mHead.load(std::memory_order_relaxed);
    const auto available = static_cast<std::size_t>(mTail.load(std::memory_order_acquire) - head);
    const std::size_t count = std::min(available, static_cast<std::size_t>(maxRecords));
    // The records in at most two runs: to the end of the ring, then from its start.
    const auto capacity = static_cast<std::size_t>(mCapacity);
    const std::size_t first = static_cast<std::size_t>(head % capacity);
    const std::size_t run = std::min(count, capacity - first);
    const auto size = static_cast<std::size_t>(mRecordSize);
    if (stride == size) {
        std::memcpy(records, mRecords.get() + first * size, run * size);
        std::memcpy(records + run * size, mRecords.get(), (count - run) * size);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t slot = i < run ? first + i : i - run;
            std::memcpy(records + i * stride, mRecords.get() + slot * size, size);
        }
    }
    if (objectIds != nullptr) {
        std::copy_n(mObjectIds.get() + first, run, objectIds);
        std::copy_n(mObjectIds.get(), count - run, objectIds + run);
    }
    if (receiveTimes != nullptr) {
        std::copy_n(mReceiveTimes.get() + first, run, receiveTimes);
        std::copy_n(mReceiveTimes.get(), count - run, receiveTimes + run);
    }
    // The slots are the producer's again only after they were copied out.
    mHead.store(head + static_cast<std::uint64_t>(count), std::memory_order_release);
    return static_cast<int>(count);
}
