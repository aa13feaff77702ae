#include "platform/TimerResolution.h"
#include "platform/BackEnds.h"

namespace platform {

// POSIX sleeps wake within well under a millisecond: nothing to ask for.
void RequestFineTimerResolution(bool) {}

}  // namespace platform
