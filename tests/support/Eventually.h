#pragma once
// Waiting for a condition that another thread or program brings about. The
// test waits for the condition itself; the limit only keeps a broken test
// from hanging the run, it measures nothing.
#include <chrono>
#include <functional>

namespace testsupport {

inline constexpr auto kStuck = std::chrono::seconds(60);

// Checks condition often until it holds or kStuck has passed; true when it held.
bool Eventually(const std::function<bool()>& condition);

}  // namespace testsupport
