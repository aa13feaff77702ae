#pragma once
// What std::thread cannot say: thread priority, and a sleep to an absolute
// deadline.
#include <chrono>

namespace platform {

// Raises the calling thread one step above normal (THREAD_PRIORITY_ABOVE_NORMAL
// on Windows, one nice step on Linux). Returns false when the system refused;
// the thread then simply runs at normal priority.
bool RaiseCurrentThreadPriority();

// Keeps the signals a user or another program sends (an interrupt, a
// termination, a hang-up, ...) from the calling thread, so that they reach a
// thread of the application, whose handlers wait for them there (an
// interpreter's Ctrl-C, say). For the library's own threads; nothing on
// Windows, whose console signals come on a thread of their own.
void KeepSignalsFromCurrentThread();

// What the system granted a thread that asked to keep time.
enum class TimeCriticalGrant {
    RealTime,     // Windows: THREAD_PRIORITY_TIME_CRITICAL; Linux: SCHED_FIFO
    ShortSlices,  // Linux without the right to real time: an ordinary thread
                  // with short slices, which a wake-up puts ahead of threads
                  // that run long (Linux 6.12 and later)
    Refused,      // the thread runs as it did
};

// For a thread that sleeps most of the time and must wake on time to the
// millisecond on a busy machine. It asks for the most the system grants
// without privileges beyond the user's, and says what it got.
TimeCriticalGrant MakeCurrentThreadTimeCritical();

// Keeps the calling thread, and every thread it starts from then on, on the
// one processor it runs on now (on Windows: the whole process). For
// measurements of threads that hand work to each other, which then do not
// depend on where the scheduler put them. The processor's number, or -1 when
// the system refused.
int PinToOneProcessor();

// Keeps the calling thread alone on the given processor (0 to the count less
// one). False when the system refused.
bool PinCurrentThreadTo(int processor);

// Sleeps until the steady clock reads `deadline` (at once when it already
// has). The deadline is absolute: time lost before the sleep begins is not
// added to it.
void SleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace platform
