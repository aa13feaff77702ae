#pragma once
// The name of the test case running now, for files a test names after itself.
#include <gtest/gtest.h>

#include <string>

namespace testsupport {

inline std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

}  // namespace testsupport
