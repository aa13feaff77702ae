/*
 * Sends each begin or end request to the handler set by SetTimerResolutionHandler, or to
 * RequestFineTimerResolution when none is set; FineTimerResolution makes a request only when its
 * held flag changes.
 */
#include "platform/TimerResolution.h"

#include <utility>

#include "platform/BackEnds.h"

namespace platform {
namespace {

std::mutex gHandlerLock;
TimerResolutionHandler gHandler;

void Request(bool begin) {
    // The handler is copied under the lock and called outside it, so a handler that calls
    // SetTimerResolutionHandler itself does not deadlock on gHandlerLock.
    TimerResolutionHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerLock);
        handler = gHandler;
    }
    if (handler) {
        handler(begin);
    } else {
        RequestFineTimerResolution(begin);
    }
}

}  // namespace

TimerResolutionHandler SetTimerResolutionHandler(TimerResolutionHandler handler) {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    return std::exchange(gHandler, std::move(handler));
}

FineTimerResolution::~FineTimerResolution() { End(); }

void FineTimerResolution::Begin() {
    std::lock_guard<std::mutex> lock(mLock);
    // mLock stays held across Request, so a racing End cannot send its end before this begin.
    if (!mHeld) {
        Request(true);
        mHeld = true;
    }
}

void FineTimerResolution::End() {
    std::lock_guard<std::mutex> lock(mLock);
    if (mHeld) {
        Request(false);
        mHeld = false;
    }
}

bool FineTimerResolution::Held() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mHeld;
}

}  // namespace platform
