#include "platform/Thread.h"

#include <windows.h>

#include <chrono>

namespace platform {

void KeepSignalsFromCurrentThread() {}

bool RaiseCurrentThreadPriority() { return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0; }

// The highest priority of the normal priority class, which any user may set.
TimeCriticalGrant MakeCurrentThreadTimeCritical() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0 ? TimeCriticalGrant::RealTime
                                                                                     : TimeCriticalGrant::Refused;
}

int PinToOneProcessor() {
    const DWORD processor = GetCurrentProcessorNumber();
    if (processor >= sizeof(DWORD_PTR) * 8) return -1;
    const DWORD_PTR mask = static_cast<DWORD_PTR>(1) << processor;
    return SetProcessAffinityMask(GetCurrentProcess(), mask) != 0 ? static_cast<int>(processor) : -1;
}

bool PinCurrentThreadTo(int processor) {
    if (processor < 0 || processor >= static_cast<int>(sizeof(DWORD_PTR) * 8)) return false;
    return SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(1) << processor) != 0;
}

// The runtime's sleep_until may come back a little before the deadline (its
// sleep is counted in whole milliseconds, rounded down), so the rest of the
// wait is taken again, rounded up, until the deadline has come.
void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        Sleep(ms < static_cast<long long>(INFINITE) ? static_cast<DWORD>(ms) : INFINITE - 1);
    }
}

}  // namespace platform
