#pragma once
// The configured faults, looked up in one place: what they do to the reply
// to one command, and to the live data stream of one kind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/quorvex-sim/SimOptions.h"

namespace sim {

// What the faults do to one command of a session. A fault for one command
// word applies to that word's commands alone; one without a word to all.
struct ReplyFaults {
    bool closeUnanswered = false;  // CloseAt: this command is the one
    bool silent = false;           // heard and never answered
    // "-GetTimestamp" from the command table answers with this status.
    std::optional<std::int64_t> timestampStatus;
    // The reply's frame: where a fault is given twice, the last counts.
    std::optional<std::int32_t> version;
    std::optional<std::uint32_t> validation;
    std::optional<std::int32_t> size;  // and no payload
    std::int64_t cut = -2;             // only so many bytes; -2: none, other below 0: half
    std::int64_t segment = 0;          // 0: the frame at once
    std::int64_t announce = 0;         // 0: none
    bool raw = false;
};

// commandNumber counts the session's commands from 1, wordNumber those of
// the command's word.
ReplyFaults FaultsOfReply(const std::vector<SimFault>& faults, const std::string& word, int commandNumber,
                          int wordNumber);

// After how many records the stream of a kind ("SE", ...) resets, or -1.
std::int64_t StreamResetAfter(const std::vector<SimFault>& faults, const std::string& kindCode);

}  // namespace sim
