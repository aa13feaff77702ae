// The reading of the server's text replies, without any socket: the one
// reader the library and applications share.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <kovane/ReplyText.h>

using replytext::ReadFeatureReply;
using replytext::ReadIntegers;

namespace {

// What a value not read keeps: its value before the call.
constexpr std::int32_t K = 0x7eadbeef;

TEST(ReplyTextTest, StatusAndValuesAreReadUntilOneCannotBeAndTheRestKeepTheirs) {
    struct Case {
        const char* reply;
        int read;
        std::int32_t status, first, second;  // K: kept
    };
    const Case cases[] = {
        {"0 512 4", 3, 0, 512, 4},
        {"-1 7 9", 3, -1, 7, 9},
        {"2 100", 2, 2, 100, K},
        {"  \t0\r\n  -32768   +32767 trailing words", 3, 0, -32768, 32767},
        {"0 512 4 99", 3, 0, 512, 4},
        {"", 0, K, K, K},
        {"ready", 0, K, K, K},
        {"0 x 4", 1, 0, K, K},        // after the first unreadable value, none is read
        {"0 12abc 4", 2, 0, 12, K},   // digits end where the number ends
        {"0 + 4", 1, 0, K, K},
        {"0 +-4 4", 1, 0, K, K},
        {"0 2147483648 4", 1, 0, K, K},  // beyond 32 bits cannot be read
        {"99999999999 5", 0, K, K, K},
        {"-2147483648 2147483647", 2, INT_MIN, INT_MAX, K},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::int32_t values[3] = {K, K, K};
        EXPECT_EQ(ReadIntegers(c.reply, values, 3), c.read);
        EXPECT_EQ(values[0], c.status);
        EXPECT_EQ(values[1], c.first);
        EXPECT_EQ(values[2], c.second);
    }
    // Fewer wanted: only those are written.
    std::int32_t two[3] = {K, K, K};
    EXPECT_EQ(ReadIntegers("0 26201 7", two, 2), 2);
    EXPECT_EQ(two[1], 26201);
    EXPECT_EQ(two[2], K);
}

TEST(ReplyTextTest, NumbersAreReadUntilAFieldIsMissingOrNoNumber) {
    struct Case {
        const char* text;
        int read;
        std::int32_t status, port;
    };
    const Case cases[] = {
        {"0 26201", 2, 0, 26201},
        {" 0\t26201\r\n", 2, 0, 26201},
        {"0", 1, 0, 7},
        {"-1", 1, -1, 7},
        {"1 0", 2, 1, 0},
        {"0 port", 1, 0, 7},
        {"", 0, 9, 7},
        {"x 5", 0, 9, 7},
        {"99999999999 5", 0, 9, 7},
    };
    for (const Case& c : cases) {
        std::int32_t values[2] = {9, 7};
        EXPECT_EQ(ReadIntegers(c.text, values, 2), c.read) << c.text;
        EXPECT_EQ(values[0], c.status) << c.text;
        EXPECT_EQ(values[1], c.port) << c.text;
    }
}

TEST(ReplyTextTest, FeatureReplyIsTheTextAfterTheFirstBlank) {
    struct Case {
        const char* reply;
        bool ok;
        const char* result;
    };
    const Case cases[] = {
        {"0 two words", true, "two words"},
        {"0 ", true, ""},
        {"0", false, "kept"},
        {"-1 refused", false, "kept"},
        {"3  padded ", true, " padded "},
        {"ok 5", true, "5"},        // no digits: status 0
        {"\t-2 x", false, "kept"},  // leading white space, then the sign
        {" -2 x", true, "-2 x"},    // the status is what stands before the first blank
        {"7x y", true, "y"},
        {"99999999999 big", true, "big"},
        // Beyond 64 bits the status still has its sign.
        {"99999999999999999999 huge", true, "huge"},
        {"-99999999999999999999 huge", false, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::string result = "kept";
        EXPECT_EQ(ReadFeatureReply(c.reply, result), c.ok);
        EXPECT_EQ(result, c.result);
    }
}

}  // namespace
