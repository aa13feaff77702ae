#include "platform/Thread.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Above every ordinary thread, and well below the system's own real-time
// threads (interrupt threads run at 50).
constexpr int kTimeCriticalPriority = 10;

// The slice an ordinary thread asks for: the shortest the system takes.
constexpr std::uint64_t kShortSliceNanoseconds = 100000;

#ifdef __linux__
// The kernel's struct sched_attr, which the C library may not declare.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};

// Linux 6.12 and later read an ordinary thread's runtime as its slice; older
// ones take it and ignore it, so what counts is what reads back.
bool AskForShortSlices() {
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER) {
        return false;
    }
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = kShortSliceNanoseconds;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0) {
        return false;
    }
    SchedAttr now{};
    return ::syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) == 0 && now.policy == SCHED_OTHER && now.runtime != 0 &&
           now.runtime <= kShortSliceNanoseconds * 2;
}
#endif

}  // namespace

void KeepSignalsFromCurrentThread() {
    sigset_t kept;
    sigemptyset(&kept);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD, SIGPIPE, SIGWINCH}) {
        sigaddset(&kept, signal);
    }
    pthread_sigmask(SIG_BLOCK, &kept, nullptr);
}

// On Linux a nice value belongs to the thread (its task id), so one step down
// in niceness is the POSIX counterpart of THREAD_PRIORITY_ABOVE_NORMAL. It
// needs the right to raise priority; without it the thread stays normal.
bool RaiseCurrentThreadPriority() {
#ifdef __linux__
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, tid, current - 1) == 0;
#else
    return false;
#endif
}

// Real time needs CAP_SYS_NICE or a real-time limit (RLIMIT_RTPRIO) from the
// administrator; an ordinary user gets EPERM and, on a recent kernel, short
// slices instead.
TimeCriticalGrant MakeCurrentThreadTimeCritical() {
    sched_param param{};
    param.sched_priority = kTimeCriticalPriority;
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0) {
        return TimeCriticalGrant::RealTime;
    }
#ifdef __linux__
    if (AskForShortSlices()) {
        return TimeCriticalGrant::ShortSlices;
    }
#endif
    return TimeCriticalGrant::Refused;
}

int PinToOneProcessor() {
#ifdef __linux__
    const int processor = ::sched_getcpu();
    return processor >= 0 && PinCurrentThreadTo(processor) ? processor : -1;
#else
    return -1;
#endif
}

bool PinCurrentThreadTo(int processor) {
#ifdef __linux__
    if (processor < 0 || processor >= CPU_SETSIZE) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return ::sched_setaffinity(0, sizeof one, &one) == 0;
#else
    (void)processor;
    return false;
#endif
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC here.
    const auto since = deadline.time_since_epoch();
    if (since.count() <= 0) {
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

}  // namespace platform
