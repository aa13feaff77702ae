#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tools/virtual-titler/TitlerLine.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = TitlerLine::SteadyClock;

platform::SerialState Line(std::uint32_t baud, int byteSize, platform::StopBits stopBits) {
    platform::SerialState s;
    s.baudRate = baud;
    s.byteSize = byteSize;
    s.stopBits = stopBits;
    return s;
}

// A line of the given rate at 8N2, and what its decoder hands on.
struct Wire {
    explicit Wire(std::uint32_t baud)
        : decoder([this](const TitlerEvent& e) { events.push_back(e); }), line(baud, 50ms, decoder) {
        line.Settings(Line(9600, 8, platform::StopBits::Two));
    }
    void Take(const std::string& bytes, SteadyClock::time_point at, std::int64_t micros) {
        line.Take(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), at, micros);
    }
    std::vector<TitlerEvent> events;
    TitlerStreamDecoder decoder;
    TitlerLine line;
};

const std::string kStamp =
    "\x1b"
    "0028000";

}  // namespace

// 11 bits a byte at 9600 baud: 1145.83 us. A command that arrives while the
// line is free leaves byte by byte from its arrival; one that arrives while
// the line is still busy waits for it, and keeps the moment it arrived.
TEST(TitlerLineTest, EachByteLeavesAfterTheOneBeforeIt) {
    const auto t0 = SteadyClock::now() + 1h;  // later than the line's start
    const struct {
        const char* what;
        std::uint32_t baud;
        std::int64_t secondArrivedAfterMicros;
        std::int64_t firstLeft, secondLeft;  // micros after the first read
    } cases[] = {
        {"a free line", 9600, 100000, 12604, 100000 + 12604},
        {"the second command read while the first is on the line", 9600, 5000, 12604, 25208},
        {"no rate: bytes leave as they are read", 0, 5000, 0, 5000},
    };
    for (const auto& c : cases) {
        Wire wire(c.baud);
        wire.Take(kStamp + "987", t0, 1000000);
        wire.Take(kStamp + "988", t0 + std::chrono::microseconds(c.secondArrivedAfterMicros),
                  1000000 + c.secondArrivedAfterMicros);
        wire.decoder.Flush();
        ASSERT_EQ(wire.events.size(), 2u) << c.what;
        EXPECT_EQ(wire.events[0].lastByteAt - 1000000, c.firstLeft) << c.what;
        EXPECT_EQ(wire.events[1].lastByteAt - 1000000, c.secondLeft) << c.what;
        EXPECT_EQ(wire.events[0].firstByteArrivedAt, 1000000) << c.what;
        EXPECT_EQ(wire.events[1].firstByteArrivedAt - 1000000, c.secondArrivedAfterMicros) << c.what;
    }
}

// A timestamp's digits end once the line has been quiet for the quiet time
// after its last byte left, not after it was read.
TEST(TitlerLineTest, APendingTimestampEndsOnceTheLineIsQuiet) {
    Wire wire(9600);
    const auto t0 = SteadyClock::now() + 1h;
    wire.Take(kStamp + "987", t0, 0);  // on the line until t0 + 12.6 ms
    wire.line.EndIfQuiet(t0 + 55ms);
    EXPECT_TRUE(wire.events.empty());
    EXPECT_TRUE(wire.line.Busy(t0 + 12ms));
    EXPECT_FALSE(wire.line.Busy(t0 + 13ms));
    wire.line.EndIfQuiet(t0 + 63ms);
    ASSERT_EQ(wire.events.size(), 1u);
    EXPECT_EQ(wire.events[0].Describe(), "timestamp 987");
}

TEST(TitlerLineTest, SaysWhenTheSlavesSettingsChange) {
    TitlerStreamDecoder decoder([](const TitlerEvent&) {});
    TitlerLine line(0, 50ms, decoder);
    platform::SerialState s = Line(9600, 8, platform::StopBits::Two);
    EXPECT_EQ(line.Settings(s), "line 9600 8N2");
    EXPECT_EQ(line.Settings(s), "");
    s.baudRate = 19200;
    s.parity = platform::Parity::Even;
    s.stopBits = platform::StopBits::One;
    EXPECT_EQ(line.Settings(s), "line 19200 8E1");
    reinterpret_cast<termios*>(s.native)->c_iflag ^= IXON;
    EXPECT_EQ(line.Settings(s), "line 19200 8E1 (other settings changed)");
    EXPECT_EQ(line.Settings(s), "");
}
