#pragma once
// The serial line between a writer and the titler, as virtual-titler models
// it. At a rate, each byte leaves no earlier than the end of the one before
// it, taking a start bit and the slave's data, parity and stop bits; without
// one, a byte leaves as it arrives. Every byte goes to the decoder with the
// moment it left, and a timestamp still pending ends once the line has been
// quiet for the quiet time. The line also keeps the slave's settings, as a
// writer has set them, and says when they change.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Serial.h"
#include "tools/virtual-titler/TitlerStreamDecoder.h"

class TitlerLine {
public:
    using SteadyClock = std::chrono::steady_clock;

    // baud 0: no rate, bytes leave as they arrive.
    TitlerLine(std::uint32_t baud, std::chrono::milliseconds quiet, TitlerStreamDecoder& decoder);

    // The slave's settings as they are now. Returns the line to print when
    // they differ from those last reported (the first time, always):
    // "line 9600 8N2", with " (other settings changed)" when anything beside
    // the four line settings changed as well; empty otherwise.
    std::string Settings(const platform::SerialState& slave);

    // Bytes that arrived at `arrived` on the steady clock, which was
    // `arrivedMicros` on the real-time clock (microseconds since 1970). Those
    // that arrive while the line is busy queue behind what is on it.
    void Take(const unsigned char* bytes, std::size_t count, SteadyClock::time_point arrived,
              std::int64_t arrivedMicros);
    // True while the last byte taken is still on the line.
    bool Busy(SteadyClock::time_point now) const;
    // Ends what the decoder holds once the line has been quiet long enough.
    void EndIfQuiet(SteadyClock::time_point now);

private:
    std::uint32_t mBaud;
    std::chrono::milliseconds mQuiet;
    TitlerStreamDecoder& mDecoder;
    SteadyClock::time_point mLineFree;  // the end of the last byte on the line
    platform::SerialState mSlave;       // the settings the bytes are sent with
    platform::SerialState mReported;
    bool mHaveReported = false;
};
