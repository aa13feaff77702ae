#include "platform/Thread.h"

#include <windows.h>

#include <thread>

namespace platform {

bool RaiseCurrentThreadPriority() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0;
}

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

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
}

}  // namespace platform
