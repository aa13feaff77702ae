/*
 * Tests TitlerStreamDecoder through Decode, which turns a compact string into Feed and Flush calls
 * and collects each event's Describe() text. The cases show commands being split at ESC bytes and
 * at quiet lines, and bytes that form no command coming out as garbage lines of hex. Each event
 * records the time of its last byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/virtual-titler/TitlerStreamDecoder.h"

namespace {

// Feeds a byte stream in which '|' stands for the line going quiet, the n-th
// byte leaving at time n, and returns the lines virtual-titler would print.
std::vector<std::string> Decode(const std::string& stream, std::vector<TitlerEvent>* events = nullptr) {
    std::vector<std::string> lines;
    TitlerStreamDecoder decoder([&](const TitlerEvent& event) {
        lines.push_back(event.Describe());
        if (events != nullptr) {
            events->push_back(event);
        }
    });
    // Pre-increment starts the times at 1, so the n-th byte other than '|' is fed with time n, and
    // '|' takes no time.
    std::int64_t at = 0;
    for (char c : stream) {
        if (c == '|') {
            // '|' is never fed; it only flushes whatever the decoder holds.
            decoder.Flush();
        } else {
            decoder.Feed(static_cast<unsigned char>(c), ++at);
        }
    }
    return lines;
}

const std::string kEsc = "\x1b";
// The fixed prefix of the timestamp command; its digits follow.
const std::string kStamp = kEsc + "0028000";

}  // namespace

TEST(TitlerStreamDecoderTest, FramesCommandsByEscAndTheQuietLine) {
    const struct {
        const char* what;
        std::string stream;
        std::vector<std::string> lines;
    } cases[] = {
        {"init in its two writes, then timestamps back to back",
         kEsc + "0025" + "00000000000000" + kStamp + "0" + kStamp + "987" + kStamp + "-42|",
         {"init", "timestamp 0", "timestamp 987", "timestamp -42"}},
        {"the 64-bit limits",
         kStamp + "9223372036854775807" + kStamp + "-9223372036854775808|",
         {"timestamp 9223372036854775807", "timestamp -9223372036854775808"}},
        {"a timestamp's digits wait for the next ESC or a quiet line", kStamp + "987", {}},
        {"noise before a command, an unknown code",
         "A" + kEsc + "0099xx|",
         {"garbage 41", "garbage 1b 30 30 39 39 78 78"}},
        {"an init cut short by a timestamp",
         kEsc + "00250000" + kStamp + "5|",
         {"garbage 1b 30 30 32 35 30 30 30 30", "timestamp 5"}},
        {"an init whose zeros come after a quiet line",
         kEsc + "0025|" + "00|",
         {"garbage 1b 30 30 32 35", "garbage 30 30"}},
        {"a timestamp cut short by a quiet line", kStamp.substr(0, 6) + "|", {"garbage 1b 30 30 32 38 30"}},
    };
    // A stream that never goes quiet, as in the third case, yields no lines, because nothing
    // flushes the pending timestamp.
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.stream), c.lines) << c.what;
    }
}

TEST(TitlerStreamDecoderTest, OnlyTheWritersOwnFormOfATimestampCounts) {
    // Each entry differs from what a 64-bit decimal writer prints: empty, a lone sign, a leading
    // zero, minus zero, a letter, one past either limit, or too many digits. Each must therefore
    // come out as exactly one garbage line.
    for (const std::string digits :
         {"", "-", "01", "-0", "00", "12a", "9223372036854775808", "-9223372036854775809", "123456789012345678901"}) {
        const auto lines = Decode(kStamp + digits + "|");
        ASSERT_EQ(lines.size(), 1u) << digits;
        // Only the start is checked: the garbage line holds the whole prefix in hex, followed by
        // the rejected digits.
        EXPECT_EQ(lines[0].rfind("garbage 1b 30 30 32 38 30 30 30", 0), 0u) << digits << ": " << lines[0];
    }
}

TEST(TitlerStreamDecoderTest, ACommandIsTimedByItsLastByteAndNoiseComesInPieces) {
    std::vector<TitlerEvent> events;
    // The timestamp's last digit is byte 11; the ESC that ends it is byte 12.
    Decode(kStamp + "987" + kStamp + "1|", &events);
    ASSERT_EQ(events.size(), 2u);
    // The first event holds eleven bytes (ESC, seven prefix characters and three digits), so it
    // takes the time of its last digit, not of the ESC that ends it.
    EXPECT_EQ(events[0].lastByteAt, 11);
    EXPECT_EQ(events[0].bytes.size(), 11u);
    // The second command holds bytes 12 to 20 (eight prefix bytes and one digit) and is ended by
    // the flush.
    EXPECT_EQ(events[1].lastByteAt, 20);

    const auto lines = Decode(std::string(40, 'A') + "|");
    ASSERT_EQ(lines.size(), 2u);
    // Garbage is split into lines of kGarbageLineBytes bytes, each byte taking three characters, a
    // space and two hex digits. Forty bytes giving a second line of eight means the first line
    // holds 32.
    EXPECT_EQ(lines[0].size(), std::string("garbage").size() + 3 * TitlerStreamDecoder::kGarbageLineBytes);
    EXPECT_EQ(lines[1], "garbage 41 41 41 41 41 41 41 41");
}
