#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "platform/Thread.h"

namespace {

// The kernel's struct sched_attr as far as the slice.
struct SchedAttr {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

// 0 when what the grant says is what the calling thread runs with now.
int GrantMismatch(platform::TimeCriticalGrant grant, int policyBefore) {
    const int policy = sched_getscheduler(0);
    switch (grant) {
        case platform::TimeCriticalGrant::RealTime: return policy == SCHED_FIFO ? 0 : 1;
        case platform::TimeCriticalGrant::ShortSlices: {
            SchedAttr attr{};
            if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return 2;
            return policy == SCHED_OTHER && attr.runtime > 0 && attr.runtime <= 200000 ? 0 : 3;
        }
        case platform::TimeCriticalGrant::Refused: return policy == policyBefore ? 0 : 4;
    }
    return 5;
}

}  // namespace

// Whatever the system grants, the answer is what the thread then runs
// with, and only the calling thread changes.
TEST(ThreadPriorityTest, TheGrantIsWhatTheCallingThreadRunsWith) {
    const int mainPolicy = sched_getscheduler(0);
    int mismatch = -1;
    std::thread([&] {
        const int before = sched_getscheduler(0);
        mismatch = GrantMismatch(platform::MakeCurrentThreadTimeCritical(), before);
    }).join();
    EXPECT_EQ(mismatch, 0);
    EXPECT_EQ(sched_getscheduler(0), mainPolicy);
}

// An ordinary user without a real-time limit asks in vain for real time and
// gets an ordinary thread, with short slices where the kernel has them.
TEST(ThreadPriorityTest, AUserWithoutTheRightGetsNoRealTime) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "becoming an ordinary user takes root";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_RTPRIO, &none) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0) {
            _exit(10);
        }
        const int before = sched_getscheduler(0);
        const platform::TimeCriticalGrant grant = platform::MakeCurrentThreadTimeCritical();
        _exit(grant == platform::TimeCriticalGrant::RealTime ? 11 : GrantMismatch(grant, before));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Pinned, the thread and those it starts afterwards run on that processor
// alone; a thread started before keeps its own.
TEST(ThreadAffinityTest, PinningHoldsTheCallerAndTheThreadsItStartsAfterwards) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::thread([&] {
        const int processor = platform::PinToOneProcessor();
        ASSERT_GE(processor, 0);
        cpu_set_t mine, child;
        ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
        std::thread([&] { sched_getaffinity(0, sizeof child, &child); }).join();
        for (const cpu_set_t* set : {&mine, &child}) {
            EXPECT_EQ(CPU_COUNT(set), 1);
            EXPECT_TRUE(CPU_ISSET(processor, set));
        }
    }).join();
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}
