// Queuing a record, and counting one the full queue could not take, allocate
// nothing on the stream's thread. This program replaces the global operator
// new, which the shared library's calls reach too, and counts what the CSC
// stream's thread allocates once both objects' names have been seen.
#include <gtest/gtest.h>

#include <kovane/kovane_c.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/ReplacedNew.h"
#include "tests/support/SimServer.h"

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};
}  // namespace

void OnTestAllocation(std::size_t) {
    if (tCounting) ++gAllocations;
}

namespace {

std::atomic<long> gRecords{0};
// The stream thread's own: which names it has seen so far.
bool gSeenFirst = false, gSeenSecond = false;

// Runs before the record is queued: counting starts with the record after
// the one that showed the second name, whose queuing keeps that name.
void OnRecord(void*, const unsigned char*, int, const char* objectName) {
    if (gSeenFirst && gSeenSecond) tCounting = true;
    gSeenFirst = gSeenFirst || std::strcmp(objectName, "fifteen_chars_1") == 0;
    gSeenSecond = gSeenSecond || std::strcmp(objectName, "fifteen_chars_2") == 0;
    ++gRecords;
}

TEST(PullAllocationTest, QueuingAndDroppingRecordsAllocatesNothingOnTheStreamThread) {
    testsupport::SimServer server(
        {"--objects", "fifteen_chars_1:CscAcqEnt,fifteen_chars_2:CscAcqEnt", "--stream-rate", "CSC=5000"});
    ASSERT_TRUE(server.Started());
    kovane_client* client = kovane_create_on_ports(server.QueryPort(), server.CommandPort());
    ASSERT_NE(client, nullptr);
    static int context;
    ASSERT_EQ(kovane_set_callback(client, KOVANE_CSC, &OnRecord, &context), KOVANE_OK);
    ASSERT_EQ(kovane_enable_pull(client, KOVANE_CSC, 64), KOVANE_OK);
    ASSERT_EQ(kovane_connect(client, "localhost", 1), KOVANE_OK);
    ASSERT_EQ(kovane_get_objects_and_types(client), 2);
    ASSERT_EQ(kovane_open_stream(client, "fifteen_chars_1", "CscAcqEnt"), 1);
    ASSERT_EQ(kovane_open_stream(client, "fifteen_chars_2", "CscAcqEnt"), 1);

    // Pulls now and then: records are both queued and, between pulls, dropped.
    std::vector<unsigned char> records(64 * 1044);
    std::vector<std::int32_t> ids(64);
    std::vector<std::int64_t> times(64);
    long pulled = 0;
    std::uint64_t notQueued = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((gRecords < 3000 || notQueued == 0 || pulled < 500) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int n =
            kovane_pull_records(client, KOVANE_CSC, records.data(), 64, 0, 0, ids.data(), times.data(), &notQueued);
        ASSERT_GE(n, 0) << kovane_last_error();
        pulled += n;
    }
    EXPECT_GE(gRecords, 3000);
    EXPECT_GT(notQueued, 0u);
    EXPECT_GE(pulled, 500);
    EXPECT_EQ(gAllocations, 0);
    EXPECT_EQ(kovane_destroy(client), KOVANE_OK);
}

}  // namespace
