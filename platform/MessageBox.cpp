/*
 * Routes message boxes through a replaceable handler and falls back to the system's own box when
 * none is installed; SetMessageBoxHandler swaps the handler under the same lock that
 * ShowMessageBox reads it under.
 */
#include "platform/MessageBox.h"

#include <mutex>
#include <utility>

#include "platform/BackEnds.h"

namespace platform {
namespace {
std::mutex gHandlerLock;
MessageBoxHandler gHandler;
}  // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, void* owner, unsigned icon) {
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(gHandlerLock);
        // A copy, so the handler runs without the lock held and may itself call
        // SetMessageBoxHandler.
        handler = gHandler;
    }
    MessageBoxRequest request{text, caption, owner, icon};
    return handler ? handler(request) : ShowNativeMessageBox(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    return std::exchange(gHandler, std::move(handler));
}

}  // namespace platform
