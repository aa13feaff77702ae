#include "client/c/RecordQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

RecordQueue::RecordQueue(int recordSize, int capacity)
    : mRecordSize(recordSize),
      mCapacity(capacity),
      mRecords(new unsigned char[static_cast<std::size_t>(recordSize) * static_cast<std::size_t>(capacity)]),
      mNameIds(new std::int32_t[static_cast<std::size_t>(capacity)]) {}

bool RecordQueue::Push(const unsigned char* record, std::int32_t nameId) {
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
    mNameIds[slot] = nameId;
    // Sequentially consistent with the waiter's flag: either this thread sees
    // the flag set, or the waiter sees the new tail before it sleeps.
    mTail.store(tail + 1, std::memory_order_seq_cst);
    if (mWaiting.load(std::memory_order_seq_cst)) {
        { std::lock_guard<std::mutex> lock(mWaitLock); }
        mArrived.notify_all();
    }
    return true;
}

// The only writer: a plain load and store, no locked instruction.
void RecordQueue::CountNotQueued() {
    mNotQueued.store(mNotQueued.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

int RecordQueue::Available(std::uint64_t head) const {
    return static_cast<int>(mTail.load(std::memory_order_acquire) - head);
}

std::uint64_t RecordQueue::Queued() const {
    const std::uint64_t head = mHead.load(std::memory_order_relaxed);
    // Acquire: what the receive thread counted before it queued a record
    // (its delivered count) is seen by whoever reads it after this.
    const std::uint64_t tail = mTail.load(std::memory_order_acquire);
    return tail > head ? tail - head : 0;
}

int RecordQueue::Pull(unsigned char* records, int stride, std::int32_t* nameIds, int maxRecords,
                      int timeoutMilliseconds) {
    if (maxRecords < 1) return 0;
    std::lock_guard<std::mutex> pull(mPullLock);
    const std::uint64_t head = mHead.load(std::memory_order_relaxed);
    int available = Available(head);
    if (available == 0 && timeoutMilliseconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        std::unique_lock<std::mutex> lock(mWaitLock);
        mWaiting.store(true, std::memory_order_seq_cst);
        mArrived.wait_until(lock, deadline, [&] { return mTail.load(std::memory_order_seq_cst) != head; });
        mWaiting.store(false, std::memory_order_relaxed);
        available = Available(head);
    }
    const int count = std::min(available, maxRecords);
    // The records in at most two runs: to the end of the ring, then from its start.
    const std::size_t first = static_cast<std::size_t>(head % static_cast<std::uint64_t>(mCapacity));
    const std::size_t run = std::min(static_cast<std::size_t>(count), static_cast<std::size_t>(mCapacity) - first);
    const std::size_t size = static_cast<std::size_t>(mRecordSize);
    if (stride == mRecordSize) {
        std::memcpy(records, mRecords.get() + first * size, run * size);
        std::memcpy(records + run * size, mRecords.get(), (static_cast<std::size_t>(count) - run) * size);
    } else {
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            const std::size_t slot = i < run ? first + i : i - run;
            std::memcpy(records + i * static_cast<std::size_t>(stride), mRecords.get() + slot * size, size);
        }
    }
    if (nameIds != nullptr) {
        std::copy_n(mNameIds.get() + first, run, nameIds);
        std::copy_n(mNameIds.get(), static_cast<std::size_t>(count) - run, nameIds + run);
    }
    // The slots are the producer's again only after they were copied out.
    mHead.store(head + static_cast<std::uint64_t>(count), std::memory_order_release);
    return count;
}
