/*
 * Polls condition every 5 ms until it holds or a steady-clock deadline of kStuck passes; it is
 * tested at least once.
 */
#include "tests/support/Eventually.h"

#include <thread>

namespace testsupport {

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kStuck;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testsupport
