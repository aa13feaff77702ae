#pragma once
/// \file
/// The clock that receive times are read from.
#include <chrono>
#include <cstdint>

namespace receiveclock {

/// The clock that the client reads receive times from: the system's steady
/// clock in nanoseconds from a fixed point of this computer (its start, on
/// most systems). It never goes back and is not moved by changes to the time
/// of day, so a program can stamp its own events with it and set them beside
/// the records' receive times. Header only; it includes no system header.
inline std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace receiveclock
