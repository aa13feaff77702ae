// The bounded record queue: what a full queue keeps and counts, the ring's
// wrap, the wait for a first record and its wake-up, the sizes it refuses,
// and a producer and consumers at full speed on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/c/RecordQueue.h"

namespace {

constexpr int kSize = 24;

// A record whose every byte tells its number.
std::vector<unsigned char> Record(std::uint32_t number) {
    std::vector<unsigned char> record(kSize);
    for (int i = 0; i < kSize; ++i) record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(number * 7 + i);
    std::memcpy(record.data(), &number, sizeof number);
    return record;
}

std::uint32_t NumberOf(const unsigned char* record) {
    std::uint32_t number;
    std::memcpy(&number, record, sizeof number);
    return number;
}

// A pull as the C interface makes one: take, and while there is nothing,
// wait until the deadline.
int Pull(RecordQueue& queue, unsigned char* bytes, std::size_t stride, std::int32_t* ids, std::int64_t* times,
         int max, int timeoutMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        const std::uint64_t wakes = queue.Wakes();
        const int n = queue.Take(bytes, stride, ids, times, max);
        if (n > 0 || std::chrono::steady_clock::now() >= deadline) return n;
        queue.Wait(wakes, true, deadline);
    }
}

struct Pulled {
    std::vector<unsigned char> bytes;
    std::vector<std::int32_t> ids;
    std::vector<std::int64_t> times;
    int count = 0;
};

Pulled PullAll(RecordQueue& queue, int max, int timeout = 0) {
    Pulled p;
    p.bytes.assign(static_cast<std::size_t>(max) * kSize, 0);
    p.ids.assign(static_cast<std::size_t>(max), -1);
    p.times.assign(static_cast<std::size_t>(max), -1);
    p.count = Pull(queue, p.bytes.data(), kSize, p.ids.data(), p.times.data(), max, timeout);
    return p;
}

TEST(RecordQueueTest, AFullQueueKeepsTheOldestRecordsWholeAndCountsEveryOneItCouldNotTake) {
    RecordQueue queue(kSize, 3);
    for (std::uint32_t n = 0; n < 5; ++n) {
        EXPECT_EQ(queue.Push(Record(n).data(), static_cast<std::int32_t>(n), 100 + n), n < 3);
    }
    EXPECT_EQ(queue.NotQueued(), 2u);
    EXPECT_EQ(queue.Queued(), 3u);

    const Pulled p = PullAll(queue, 10);
    ASSERT_EQ(p.count, 3);
    for (int i = 0; i < 3; ++i) {
        const auto expected = Record(static_cast<std::uint32_t>(i));
        EXPECT_EQ(0, std::memcmp(p.bytes.data() + i * kSize, expected.data(), kSize)) << "record " << i;
        EXPECT_EQ(p.ids[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(p.times[static_cast<std::size_t>(i)], 100 + i);
    }
    // Entries past the records taken are left as they were.
    EXPECT_EQ(p.ids[3], -1);
    EXPECT_EQ(p.times[3], -1);
    // Room again: the next record is queued, and the count stays as it was.
    EXPECT_TRUE(queue.Push(Record(5).data(), 5, 0));
    EXPECT_EQ(queue.NotQueued(), 2u);
    EXPECT_EQ(PullAll(queue, 10).count, 1);
}

TEST(RecordQueueTest, RecordsComeOutInOrderAcrossTheEndOfTheRingAndPullsTakeAtMostMax) {
    RecordQueue queue(kSize, 4);
    std::uint32_t next = 0, expected = 0;
    // Positions walk round the ring several times, pulls of every size.
    for (int round = 0; round < 12; ++round) {
        const int push = 1 + round % 4;
        for (int i = 0; i < push; ++i, ++next) {
            ASSERT_TRUE(queue.Push(Record(next).data(), static_cast<std::int32_t>(next), next));
        }
        const int max = 1 + round % 3;
        while (true) {
            const Pulled p = PullAll(queue, max);
            ASSERT_LE(p.count, max);
            if (p.count == 0) break;
            for (int i = 0; i < p.count; ++i, ++expected) {
                const auto want = Record(expected);
                ASSERT_EQ(0, std::memcmp(p.bytes.data() + i * kSize, want.data(), kSize)) << "record " << expected;
                ASSERT_EQ(p.ids[static_cast<std::size_t>(i)], static_cast<std::int32_t>(expected));
                ASSERT_EQ(p.times[static_cast<std::size_t>(i)], expected);
            }
        }
    }
    EXPECT_EQ(expected, next);
    EXPECT_EQ(queue.NotQueued(), 0u);
}

TEST(RecordQueueTest, AnEmptyQueueAnswersAtOnceWithoutATimeOutAndAWaitingPullTakesTheFirstRecord) {
    RecordQueue queue(kSize, 8);
    EXPECT_EQ(PullAll(queue, 4, 0).count, 0);
    EXPECT_EQ(PullAll(queue, 4, 20).count, 0);  // waited, and none came

    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.Push(Record(42).data(), 7, 1);
        queue.Published();  // the end of the producer's receive wakes the waiter
    });
    const Pulled p = PullAll(queue, 4, 60000);
    producer.join();
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(NumberOf(p.bytes.data()), 42u);
    EXPECT_EQ(p.ids[0], 7);
    // Null id and time arrays are allowed.
    queue.Push(Record(43).data(), 8, 2);
    std::vector<unsigned char> bytes(kSize);
    EXPECT_EQ(queue.Take(bytes.data(), kSize, nullptr, nullptr, 1), 1);
    EXPECT_EQ(NumberOf(bytes.data()), 43u);
}

// Wake ends every wait at once, with nothing queued, and a wake that came
// between reading the count and waiting is not missed.
TEST(RecordQueueTest, WakeEndsEveryWaitAtOnce) {
    RecordQueue queue(kSize, 8);
    // Read before the waiters start, as a wait reads it before it looks: a
    // wake that comes before a waiter sleeps is not missed.
    const std::uint64_t seen = queue.Wakes();
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            queue.Wait(seen, false, {});
            ++woken;
        });
    }
    queue.Wake();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(queue.Queued(), 0u);
}

// Several takers at once: each record goes to exactly one of them.
TEST(RecordQueueTest, EveryRecordGoesToOneOfSeveralTakers) {
    constexpr std::uint32_t kRecords = 100000;
    RecordQueue queue(kSize, 256);
    std::atomic<bool> done{false};
    std::vector<std::vector<std::uint32_t>> taken(3);
    std::vector<std::thread> takers;
    for (auto& mine : taken) {
        takers.emplace_back([&queue, &done, &mine] {
            std::vector<unsigned char> bytes(16 * kSize);
            for (;;) {
                const bool finished = done;
                const int n = Pull(queue, bytes.data(), kSize, nullptr, nullptr, 16, 5);
                for (int i = 0; i < n; ++i) mine.push_back(NumberOf(bytes.data() + i * kSize));
                if (n == 0 && finished) return;
            }
        });
    }
    std::uint64_t pushed = 0;
    for (std::uint32_t n = 0; n < kRecords; ++n) {
        pushed += queue.Push(Record(n).data(), 0, 0) ? 1 : 0;
        if (n % 32 == 31) queue.Published();  // a receive's worth
    }
    queue.Published();
    done = true;
    for (std::thread& taker : takers) taker.join();
    std::vector<std::uint32_t> all;
    for (const auto& mine : taken) {
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));  // each taker sees the queue's order
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());  // none twice
    EXPECT_EQ(all.size(), pushed);
    EXPECT_EQ(pushed + queue.NotQueued(), kRecords);
}

// Sizes from a caller's numbers are checked before anything is made: what
// cannot be addressed is refused, whatever the width of the system.
TEST(RecordQueueTest, FitsRefusesWhatCannotBeAddressed) {
    EXPECT_TRUE(RecordQueue::Fits(1828, 1));
    EXPECT_FALSE(RecordQueue::Fits(1828, 0));
    EXPECT_FALSE(RecordQueue::Fits(0, 10));
    EXPECT_FALSE(RecordQueue::Fits(1828, -1));
    const std::uint64_t most = SIZE_MAX;
    const std::uint64_t largest = std::min<std::uint64_t>(most / 1828, INT32_MAX);
    EXPECT_TRUE(RecordQueue::Fits(1828, static_cast<int>(largest)));
    if (largest < INT32_MAX) {
        EXPECT_FALSE(RecordQueue::Fits(1828, static_cast<int>(largest + 1)));
    }
    // The capacities that once wrapped on a 32-bit system.
    EXPECT_EQ(RecordQueue::Fits(1828, 2400000), sizeof(std::size_t) > 4);
    EXPECT_EQ(RecordQueue::Fits(1044, 4113954), sizeof(std::size_t) > 4);
}

// A small queue between two threads at full speed: every record comes out
// once, in order, whole, and the records missing are exactly those counted.
TEST(RecordQueueTest, AtFullSpeedEveryRecordIsTakenOnceInOrderOrCounted) {
    constexpr std::uint32_t kRecords = 200000;
    RecordQueue queue(kSize, 64);
    std::uint64_t pushed = 0;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (std::uint32_t n = 0; n < kRecords; ++n) {
            pushed += queue.Push(Record(n).data(), static_cast<std::int32_t>(n % 5), n) ? 1 : 0;
            if (n % 32 == 31) queue.Published();  // a receive's worth
        }
        done = true;
    });
    std::uint64_t taken = 0, gaps = 0, faults = 0;
    std::int64_t last = -1;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(64) * kSize);
    std::vector<std::int32_t> ids(64);
    for (;;) {
        // Read before the pull: a pull that then finds nothing has seen the last record.
        const bool finished = done;
        const int n = Pull(queue, bytes.data(), kSize, ids.data(), nullptr, 64, 10);
        for (int i = 0; i < n; ++i) {
            const std::uint32_t number = NumberOf(bytes.data() + i * kSize);
            const auto want = Record(number);
            if (std::memcmp(bytes.data() + i * kSize, want.data(), kSize) != 0 ||
                ids[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(number % 5) ||
                static_cast<std::int64_t>(number) <= last) {
                ++faults;
            }
            gaps += static_cast<std::uint64_t>(static_cast<std::int64_t>(number) - last - 1);
            last = number;
            ++taken;
        }
        if (n == 0 && finished) break;
    }
    producer.join();
    EXPECT_EQ(faults, 0u);
    EXPECT_EQ(taken, pushed);
    EXPECT_EQ(taken + queue.NotQueued(), kRecords);
    // Gaps before the last record taken, plus the records dropped after it.
    EXPECT_EQ(gaps + (kRecords - 1 - static_cast<std::uint64_t>(last)), queue.NotQueued());
}

TEST(RecordQueueTest, AStrideLeavesTheBytesBetweenRecordsAsTheCallerHadThem) {
    RecordQueue queue(kSize, 3);
    queue.Push(Record(0).data(), 0, 0);
    queue.Take(std::vector<unsigned char>(kSize).data(), kSize, nullptr, nullptr, 1);  // the next run wraps
    for (std::uint32_t n = 1; n <= 3; ++n) queue.Push(Record(n).data(), static_cast<std::int32_t>(n), n);
    constexpr int kStride = kSize + 5;
    std::vector<unsigned char> bytes(3 * kStride, 0xEE);
    ASSERT_EQ(queue.Take(bytes.data(), kStride, nullptr, nullptr, 3), 3);
    for (int i = 0; i < 3; ++i) {
        const auto want = Record(static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(0, std::memcmp(bytes.data() + i * kStride, want.data(), kSize)) << "record " << i;
        for (int b = kSize; b < kStride; ++b) EXPECT_EQ(bytes[static_cast<std::size_t>(i * kStride + b)], 0xEE);
    }
}

}  // namespace
