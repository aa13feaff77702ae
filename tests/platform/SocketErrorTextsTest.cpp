// The shared table of Windows Sockets error texts: a call finds one row per
// code, so no row can hide behind another; and the one builder of the lines
// made from it.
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

// Each call explains as many codes as the system's own table for it listed,
// and every code a receive explains, a send explains in the same words.
TEST(SocketErrorTextsTest, EachCallHasItsRowsAndTheReceiveRowsAreTheSendRows) {
    const std::pair<SocketCall, int> rowsOfCall[] = {
        {kStartup, 5},  {kSocket, 9}, {kBind, 10}, {kListen, 10},     {kAccept, 11},
        {kConnect, 18}, {kSend, 19},  {kRecv, 15}, {kCloseSocket, 6}, {kGetHostByName, 9},
    };
    for (const auto& [call, rows] : rowsOfCall) {
        int count = 0;
        for (const SocketErrorText& row : SocketErrorTexts()) count += (row.calls & call) != 0 ? 1 : 0;
        EXPECT_EQ(count, rows) << call;
    }
    for (const SocketErrorText& row : SocketErrorTexts()) {
        if ((row.calls & kRecv) != 0) {
            EXPECT_EQ(FindSocketErrorText(kSend, row.code), &row) << row.code;
        }
    }
}

TEST(SocketErrorTextsTest, ALineIsTheBeginningSymbolAndExplanationOrWhatTheTableSaysWithoutARow) {
    const struct {
        SocketErrorTable table;
        int code;
        const char* line;
    } cases[] = {
        {{"Connect: ", kConnect}, 10061, "Connect: WSAECONNREFUSED - The attempt to connect was forcefully rejected."},
        {{"Bind: ", kBind, Unexplained::Number}, 10022, "Bind: WSAEINVAL - The socket is already bound to an address."},
        {{"Send: ", kSend}, 10061, ""},
        {{"Accept: ", kAccept, Unexplained::Number}, 10054, "Accept: 10054 - Unknown error code."},
        {{"Receive: ", kRecv, Unexplained::Number}, 995, "Receive: 995 - Unknown error code."},
        {{"Close: ", kCloseSocket, Unexplained::Word}, 10054, "Close: UNKNOWN."},
    };
    for (const auto& c : cases) EXPECT_EQ(SocketErrorLine(c.table, c.code), c.line) << c.table.beginning;
}
