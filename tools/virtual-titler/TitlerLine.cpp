/*
 * Models the line's timing: Take sets each byte's departure from mLineFree and feeds it to the
 * decoder, Busy and EndIfQuiet compare the clock with mLineFree, and Settings stores what Take
 * uses.
 */
#include "tools/virtual-titler/TitlerLine.h"

#include <algorithm>

namespace {

std::string LineText(const platform::SerialState& s) {
    static constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    static constexpr const char* kStop[] = {"1", "1.5", "2"};
    return "line " + std::to_string(s.baudRate) + " " + std::to_string(s.byteSize) +
           kParity[static_cast<int>(s.parity)] + kStop[static_cast<int>(s.stopBits)];
}

}  // namespace

TitlerLine::TitlerLine(std::uint32_t baud, std::chrono::milliseconds quiet, TitlerStreamDecoder& decoder)
    : mBaud(baud), mQuiet(quiet), mDecoder(decoder), mLineFree(SteadyClock::now()) {}

std::string TitlerLine::Settings(const platform::SerialState& slave) {
    // Stored even when nothing is reported, so Take uses the latest bits per byte.
    mSlave = slave;
    const bool others = mHaveReported && !platform::SameSettingsBesideTheLine(slave, mReported);
    if (mHaveReported && !others && LineText(slave) == LineText(mReported)) {
        return {};
    }
    mReported = slave;
    mHaveReported = true;
    return LineText(slave) + (others ? " (other settings changed)" : "");
}

void TitlerLine::Take(const unsigned char* bytes, std::size_t count, SteadyClock::time_point arrived,
                      std::int64_t arrivedMicros) {
    platform::SerialState line = mSlave;
    line.baudRate = mBaud;
    const auto byteTime = platform::SerialLineTime(line, 1);
    for (std::size_t i = 0; i < count; ++i) {
        // A byte ends one byte time after the later of its arrival and the previous byte's end.
        // Example at 9600 8N2, 11 bits or about 1146 µs each: three bytes arriving together on a
        // free line leave about 1146, 2292 and 3438 µs later.
        mLineFree = std::max(mLineFree, arrived) + byteTime;
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(mLineFree - arrived).count();
        mDecoder.Feed(bytes[i], arrivedMicros + micros, arrivedMicros);
    }
}

bool TitlerLine::Busy(SteadyClock::time_point now) const { return mBaud != 0 && mLineFree > now; }

void TitlerLine::EndIfQuiet(SteadyClock::time_point now) {
    if (mDecoder.Pending() && now >= mLineFree + mQuiet) {
        mDecoder.Flush();
    }
}
