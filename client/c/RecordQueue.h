#pragma once
// A bounded queue of whole records of one kind between the stream's receive
// thread (the only producer) and the application's pulls. A full queue drops
// the new record and counts it, never an old one: what the application takes
// is every record in order up to a gap it is told about. All memory is taken
// at construction; Push copies one record and allocates nothing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class RecordQueue {
public:
    // capacity records of recordSize bytes each, both at least 1. Throws
    // std::bad_alloc when the memory is not there.
    RecordQueue(int recordSize, int capacity);

    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // The producer's thread only: queues a copy of the record and its name
    // id, or, when the queue is full, counts it as not queued. False then.
    bool Push(const unsigned char* record, std::int32_t nameId);
    // The producer's thread only: a record it could not hand to Push.
    void CountNotQueued();

    // Moves up to maxRecords of the oldest records into records, one every
    // stride bytes (the record size or more), and their ids into nameIds
    // (when not null), waiting up to timeoutMilliseconds for the first when
    // there is none. Returns how many. Any thread; pulls are taken one at a
    // time.
    int Pull(unsigned char* records, int stride, std::int32_t* nameIds, int maxRecords, int timeoutMilliseconds);

    int RecordSize() const { return mRecordSize; }
    int Capacity() const { return mCapacity; }
    // Any thread, without a lock.
    std::uint64_t NotQueued() const { return mNotQueued.load(std::memory_order_relaxed); }
    std::uint64_t Queued() const;

private:
    int Available(std::uint64_t head) const;

    const int mRecordSize;
    const int mCapacity;
    std::unique_ptr<unsigned char[]> mRecords;
    std::unique_ptr<std::int32_t[]> mNameIds;

    // Positions count records from the start and never wrap in practice;
    // the slot of a position is its remainder by the capacity. The producer
    // writes only mTail and mNotQueued, the consumer only mHead; each keeps
    // the other's last value it read, so the cache line of the other side is
    // touched only when the queue looks full or empty.
    alignas(64) std::atomic<std::uint64_t> mTail{0};
    std::atomic<std::uint64_t> mNotQueued{0};
    std::uint64_t mHeadSeen = 0;  // producer's
    alignas(64) std::atomic<std::uint64_t> mHead{0};

    // A pull waiting for the first record sets mWaiting; the producer takes
    // the lock and signals only then, so a busy stream costs no system call.
    alignas(64) std::atomic<bool> mWaiting{false};
    std::mutex mWaitLock;
    std::condition_variable mArrived;
    std::mutex mPullLock;  // one pull at a time
};
