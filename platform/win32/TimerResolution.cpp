#include "platform/TimerResolution.h"
#include "platform/BackEnds.h"

#include <windows.h>
#include <timeapi.h>

namespace platform {

// The period asked for is the one given back: Windows keeps the finest
// period any program holds, and counts our requests.
constexpr UINT kFinePeriodMilliseconds = 1;

void RequestFineTimerResolution(bool begin) {
    if (begin) {
        timeBeginPeriod(kFinePeriodMilliseconds);
    } else {
        timeEndPeriod(kFinePeriodMilliseconds);
    }
}

}  // namespace platform
