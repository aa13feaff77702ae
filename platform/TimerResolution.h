#pragma once
// A fine system timer while titling runs. Windows ticks every 15.6 ms by
// default, so each short wait of titling (the 20 ms before a titler write,
// the 10 ms idle wait) lasts until a later tick and every titled timestamp
// comes older than it needs to. While titling runs it asks for 1 ms
// (timeBeginPeriod) and gives that back when it stops (timeEndPeriod).
// Other systems' timers are fine as they are, and nothing is asked there.
#include <functional>
#include <mutex>

namespace platform {

// Holds the 1 ms timer resolution from Begin to End. A Begin while held and
// an End while not held do nothing, so the system's calls stay paired; the
// destructor ends what is still held.
class FineTimerResolution {
public:
    FineTimerResolution() = default;
    ~FineTimerResolution();

    FineTimerResolution(const FineTimerResolution&) = delete;
    FineTimerResolution& operator=(const FineTimerResolution&) = delete;

    void Begin();
    void End();
    bool Held() const;

private:
    mutable std::mutex mLock;
    bool mHeld = false;
};

// The system's requests go through a replaceable handler, as the message
// boxes do: a test installs one that counts them (true: begin, false: end).
// An empty handler restores the system's own. Returns the previous handler.
using TimerResolutionHandler = std::function<void(bool begin)>;
TimerResolutionHandler SetTimerResolutionHandler(TimerResolutionHandler handler);

}  // namespace platform
