#include "titler/TitlerCommands.h"

#include <algorithm>
#include <charconv>

namespace {
constexpr char kEsc = '\x1b';
}  // namespace

std::string BuildTitlerInitCommand() { return std::string(1, kEsc) + "00" + "25"; }

std::string BuildTitlerInitData() { return "00000000000000"; }

std::size_t FormatTimestampCommand(std::int64_t timestamp, char (&buffer)[kTitlerCommandBufferSize]) {
    static constexpr char kPrefix[] =
        "\x1b"
        "00"
        "28"
        "000";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    std::copy(kPrefix, kPrefix + kPrefixLength, buffer);
    // 20 characters hold every 64-bit value with its sign; a 19-character
    // field would cut the last digit off the most negative ones.
    const auto converted = std::to_chars(buffer + kPrefixLength, buffer + kPrefixLength + 20, timestamp);
    *converted.ptr = '\0';
    return static_cast<std::size_t>(converted.ptr - buffer);
}

std::string BuildTimestampCommand(std::int64_t timestamp) {
    char buffer[kTitlerCommandBufferSize];
    return std::string(buffer, FormatTimestampCommand(timestamp, buffer));
}

int InitializeTitler(ComPortInterface& port) {
    if (port.WriteData(BuildTitlerInitCommand().c_str()) != 0) {
        return -1;
    }
    if (port.WriteData(BuildTitlerInitData().c_str()) != 0) {
        return -1;
    }
    return 0;
}

int SendTimestampToTitler(ComPortInterface& port, std::int64_t timestamp) {
    // Built on the stack: titling's cycle takes nothing from the heap.
    char command[kTitlerCommandBufferSize];
    FormatTimestampCommand(timestamp, command);
    return port.WriteData(command) != 0 ? -1 : 0;
}
