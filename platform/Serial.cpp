#include "platform/Serial.h"

#include <atomic>
#include <cmath>

#include "platform/BackEnds.h"
#include "platform/Thread.h"

namespace platform {
namespace {

std::atomic<SerialFlushHandler> gFlushHandler{nullptr};
std::atomic<SerialDrainProbe> gDrainProbe{nullptr};

int FlushWrittenPort(SerialHandle h) {
    const SerialFlushHandler handler = gFlushHandler.load(std::memory_order_relaxed);
    return handler != nullptr ? handler(h) : FlushSerial(h);
}

// A driver that implements no flush holds nothing back that we could wait
// for; the line time is all there is to wait.
bool FlushNotSupported(int code) { return code == winerr::kInvalidFunction || code == winerr::kNotSupported; }

}  // namespace

SerialFlushHandler SetSerialFlushHandler(SerialFlushHandler handler) { return gFlushHandler.exchange(handler); }

void SetSerialDrainProbe(SerialDrainProbe probe) { gDrainProbe = probe; }

std::chrono::nanoseconds SerialLineTime(const SerialState& state, std::size_t bytes) {
    if (state.baudRate == 0) {
        return std::chrono::nanoseconds(0);
    }
    // Counted in half bits, for the 1.5 stop bits of a 5-bit line.
    static constexpr unsigned kStopHalfBits[] = {2, 3, 4};  // One, OnePointFive, Two
    const unsigned stop = static_cast<unsigned>(state.stopBits);
    const std::uint64_t halfBits = 2 /* start */ + 2 * static_cast<std::uint64_t>(state.byteSize) +
                                   (state.parity == Parity::None ? 0 : 2) + (stop < 3 ? kStopHalfBits[stop] : 2);
    // In double: exact to the nanosecond for anything shorter than months.
    const double ns = static_cast<double>(bytes) * static_cast<double>(halfBits) * 5e8 / state.baudRate;
    const double limit = static_cast<double>(std::chrono::nanoseconds::max().count());
    return std::chrono::nanoseconds(ns < limit ? static_cast<std::int64_t>(std::ceil(ns))
                                               : std::chrono::nanoseconds::max().count());
}

bool WriteSerial(SerialHandle h, const void* data, std::size_t length) {
    const auto began = std::chrono::steady_clock::now();
    // The rate as the port has it now, so whoever configured it is honoured.
    // A handle without line settings (not a serial device) is not paced.
    SerialState state;
    const bool paced = GetSerialState(h, state);
    if (!WriteSerialBytes(h, data, length)) {
        return false;
    }
    const int flushed = FlushWrittenPort(h);
    if (flushed != 0 && !FlushNotSupported(flushed)) {
        SetLastSerialError(flushed);
        return false;
    }
    if (const SerialDrainProbe probe = gDrainProbe.load(std::memory_order_relaxed)) {
        probe();
    }
    if (paced) {
        SleepUntil(began + SerialLineTime(state, length));
    }
    return true;
}

}  // namespace platform
