#pragma once
// A bounded queue of whole records of one kind between the stream's receive
// thread (the only producer) and the application's pulls. A full queue drops
// the new record and counts it, never an old one: what the application takes
// is every record in order up to a gap it is told about. All memory is taken
// at construction; Push copies one record and allocates nothing.
//
// Taking never blocks; waiting is apart from taking, so several threads may
// wait on one queue and each record still goes to one of them, and a waiter
// can be woken for reasons of the queue's owner (Wake).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class RecordQueue {
public:
    // Whether capacity records of recordSize bytes, with their ids and
    // times, can be addressed on this system at all; both at least 1.
    static bool Fits(int recordSize, int capacity);

    // capacity records of recordSize bytes each, both at least 1, and Fits.
    // Throws std::bad_alloc when the memory is not there.
    RecordQueue(int recordSize, int capacity);

    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // The producer's thread only: queues a copy of the record with its
    // object id and receive time, or, when the queue is full, counts it as
    // not queued. False then. A waiter sees the record at once, but is woken
    // only by Published: once for all the records of one receive, so that
    // it does not take the processor from the producer record by record.
    bool Push(const unsigned char* record, std::int32_t objectId, std::int64_t receiveTime);
    // The producer's thread only: wakes a waiting taker for the records
    // pushed since the last call; true when one was waiting.
    bool Published();
    // The producer's thread only: a record it could not hand to Push.
    void CountNotQueued();

    // Moves up to maxRecords of the oldest records into records, one every
    // stride bytes (the record size or more), their ids into objectIds and
    // their times into receiveTimes (each when not null). Returns how many;
    // 0 at once when there are none. Any thread; takes are one at a time.
    int Take(unsigned char* records, std::size_t stride, std::int32_t* objectIds, std::int64_t* receiveTimes,
             int maxRecords);

    // The count Wake has reached: read it before looking at what a wait is
    // for, and hand it to Wait, so that a Wake in between is not missed.
    std::uint64_t Wakes() const { return mWakes.load(std::memory_order_seq_cst); }
    // Sleeps until records are queued, until Wakes() moves past wakesSeen,
    // or until the deadline (none when untilDeadline is false).
    void Wait(std::uint64_t wakesSeen, bool untilDeadline, std::chrono::steady_clock::time_point deadline);
    // Wakes every thread in Wait now. Any thread, the producer's included.
    void Wake();

    int RecordSize() const { return mRecordSize; }
    int Capacity() const { return mCapacity; }
    // Any thread, without a lock.
    std::uint64_t NotQueued() const { return mNotQueued.load(std::memory_order_relaxed); }
    std::uint64_t Queued() const;

private:
    const int mRecordSize;
    const int mCapacity;
    std::unique_ptr<unsigned char[]> mRecords;
    std::unique_ptr<std::int32_t[]> mObjectIds;
    std::unique_ptr<std::int64_t[]> mReceiveTimes;

    // Positions count records from the start and never wrap in practice;
    // the slot of a position is its remainder by the capacity. The producer
    // writes only mTail and mNotQueued, the takers only mHead; each keeps
    // the other's last value it read, so the cache line of the other side is
    // touched only when the queue looks full or empty.
    alignas(64) std::atomic<std::uint64_t> mTail{0};
    std::atomic<std::uint64_t> mNotQueued{0};
    std::uint64_t mHeadSeen = 0;  // producer's
    alignas(64) std::atomic<std::uint64_t> mHead{0};

    // Waiters count themselves in mWaiters; the producer takes the lock and
    // signals only then, so a busy stream costs no system call.
    alignas(64) std::atomic<int> mWaiters{0};
    std::atomic<std::uint64_t> mWakes{0};
    std::mutex mWaitLock;
    std::condition_variable mArrived;
    std::mutex mTakeLock;  // one take at a time
};
