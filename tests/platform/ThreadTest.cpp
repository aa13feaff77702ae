#include <gtest/gtest.h>

#include <chrono>

#include "platform/Thread.h"

using SteadyClock = std::chrono::steady_clock;

// Never back before the deadline, whether it is ahead, now or long past.
TEST(ThreadTest, SleepUntilReturnsOnlyOnceTheDeadlineHasCome) {
    const auto now = SteadyClock::now();
    for (const auto deadline :
         {now + std::chrono::milliseconds(20), now, now - std::chrono::hours(1), SteadyClock::time_point{}}) {
        platform::SleepUntil(deadline);
        EXPECT_GE(SteadyClock::now(), deadline);
    }
}
