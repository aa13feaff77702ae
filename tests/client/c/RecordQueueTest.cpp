// The bounded record queue and the record names: what a full queue keeps and
// counts, the ring's wrap, the wait for a first record, and a producer and a
// consumer at full speed on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/c/RecordNames.h"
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

struct Pulled {
    std::vector<unsigned char> bytes;
    std::vector<std::int32_t> ids;
    int count = 0;
};

Pulled PullAll(RecordQueue& queue, int max, int timeout = 0) {
    Pulled p;
    p.bytes.assign(static_cast<std::size_t>(max) * kSize, 0);
    p.ids.assign(static_cast<std::size_t>(max), -1);
    p.count = queue.Pull(p.bytes.data(), kSize, p.ids.data(), max, timeout);
    return p;
}

TEST(RecordQueueTest, AFullQueueKeepsTheOldestRecordsWholeAndCountsEveryOneItCouldNotTake) {
    RecordQueue queue(kSize, 3);
    for (std::uint32_t n = 0; n < 5; ++n) EXPECT_EQ(queue.Push(Record(n).data(), static_cast<std::int32_t>(n)), n < 3);
    EXPECT_EQ(queue.NotQueued(), 2u);
    EXPECT_EQ(queue.Queued(), 3u);

    const Pulled p = PullAll(queue, 10);
    ASSERT_EQ(p.count, 3);
    for (int i = 0; i < 3; ++i) {
        const auto expected = Record(static_cast<std::uint32_t>(i));
        EXPECT_EQ(0, std::memcmp(p.bytes.data() + i * kSize, expected.data(), kSize)) << "record " << i;
        EXPECT_EQ(p.ids[static_cast<std::size_t>(i)], i);
    }
    // Room again: the next record is queued, and the count stays as it was.
    EXPECT_TRUE(queue.Push(Record(5).data(), 5));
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
            ASSERT_TRUE(queue.Push(Record(next).data(), static_cast<std::int32_t>(next)));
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
        queue.Push(Record(42).data(), 7);
    });
    const Pulled p = PullAll(queue, 4, 60000);
    producer.join();
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(NumberOf(p.bytes.data()), 42u);
    EXPECT_EQ(p.ids[0], 7);
    // A null id array is allowed.
    queue.Push(Record(43).data(), 8);
    std::vector<unsigned char> bytes(kSize);
    EXPECT_EQ(queue.Pull(bytes.data(), kSize, nullptr, 1, 0), 1);
    EXPECT_EQ(NumberOf(bytes.data()), 43u);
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
            pushed += queue.Push(Record(n).data(), static_cast<std::int32_t>(n % 5)) ? 1 : 0;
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
        const int n = queue.Pull(bytes.data(), kSize, ids.data(), 64, 10);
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
    queue.Push(Record(0).data(), 0);
    queue.Pull(std::vector<unsigned char>(kSize).data(), kSize, nullptr, 1, 0);  // the next run wraps
    for (std::uint32_t n = 1; n <= 3; ++n) queue.Push(Record(n).data(), static_cast<std::int32_t>(n));
    constexpr int kStride = kSize + 5;
    std::vector<unsigned char> bytes(3 * kStride, 0xEE);
    ASSERT_EQ(queue.Pull(bytes.data(), kStride, nullptr, 3, 0), 3);
    for (int i = 0; i < 3; ++i) {
        const auto want = Record(static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(0, std::memcmp(bytes.data() + i * kStride, want.data(), kSize)) << "record " << i;
        for (int b = kSize; b < kStride; ++b) EXPECT_EQ(bytes[static_cast<std::size_t>(i * kStride + b)], 0xEE);
    }
}

TEST(RecordNamesTest, EachNameKeepsOneIdAcrossStreamsAndItsTextForTheTablesLife) {
    RecordNames names;
    RecordNames::Seen se, csc;
    const std::int32_t a = names.IdOf(se, "CSC1");
    const std::int32_t b = names.IdOf(se, "a name far longer than fifteen characters");
    EXPECT_NE(a, b);
    EXPECT_EQ(names.IdOf(csc, "CSC1"), a);  // another stream, the same id
    EXPECT_EQ(names.IdOf(se, "CSC1"), a);
    const char* text = names.NameOf(b);
    for (int i = 0; i < 1000; ++i) names.IdOf(csc, "object " + std::to_string(i));
    EXPECT_EQ(names.NameOf(b), text);  // still in place after the table grew
    EXPECT_STREQ(text, "a name far longer than fifteen characters");
    EXPECT_STREQ(names.NameOf(names.IdOf(se, "")), "");
    EXPECT_EQ(names.NameOf(-1), nullptr);
    EXPECT_EQ(names.NameOf(100000), nullptr);
}

}  // namespace
