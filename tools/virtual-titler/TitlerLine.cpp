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
    mSlave = slave;
    const bool others = mHaveReported && !platform::SameSettingsBesideTheLine(slave, mReported);
    if (mHaveReported && !others && LineText(slave) == LineText(mReported)) {
        return {};
    }
    mReported = slave;
    mHaveReported = true;
    return LineText(slave) + (others ? " (other settings changed)" : "");
}

void TitlerLine::Take(const unsigned char* bytes, std::size_t count, SteadyClock::time_point read,
                      std::int64_t readMicros) {
    platform::SerialState line = mSlave;
    line.baudRate = mBaud;
    const auto byteTime = platform::SerialLineTime(line, 1);
    for (std::size_t i = 0; i < count; ++i) {
        mLineFree = std::max(mLineFree, read) + byteTime;
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(mLineFree - read).count();
        mDecoder.Feed(bytes[i], readMicros + micros);
    }
}

bool TitlerLine::Busy(SteadyClock::time_point now) const {
    return mBaud != 0 && mLineFree > now;
}

TitlerLine::SteadyClock::duration TitlerLine::UntilFree(SteadyClock::time_point now) const {
    return Busy(now) ? mLineFree - now : SteadyClock::duration::zero();
}

void TitlerLine::EndIfQuiet(SteadyClock::time_point now) {
    if (mDecoder.Pending() && now >= mLineFree + mQuiet) {
        mDecoder.Flush();
    }
}
