// The shared table of Windows Sockets error texts: a call finds one row per
// code, so no row can hide behind another.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/SocketErrorTexts.h"

using namespace platform;

TEST(SocketErrorTextsTest, NoCallHasTwoRowsOfOneCode) {
    std::set<std::pair<unsigned, int>> seen;
    for (const SocketErrorText& row : SocketErrorTexts()) {
        EXPECT_NE(row.calls, 0u) << row.code;
        for (unsigned call = 1; call != 0 && call <= row.calls; call <<= 1) {
            if ((row.calls & call) != 0) {
                EXPECT_TRUE(seen.insert({call, row.code}).second) << row.code;
            }
        }
    }
    const SocketErrorText* row = FindSocketErrorText(kAccept, 10022);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->explanation, "The listen function was not invoked prior to accept.");
    EXPECT_EQ(FindSocketErrorText(kSend, 10061), nullptr);
}
