/*
 * Turns the configured fault list into its effect on one reply, or on the data stream of one kind.
 * Both functions walk the whole list in order, so for kinds that carry a value a later matching
 * fault overrides an earlier one.
 */
#include "tools/quorvex-sim/SimFaults.h"

namespace sim {

ReplyFaults FaultsOfReply(const std::vector<SimFault>& faults, const std::string& word, int commandNumber,
                          int wordNumber) {
    ReplyFaults reply;
    for (const SimFault& fault : faults) {
        const bool forAll = fault.command.empty();
        switch (fault.kind) {
            // For example, close-at=3 with no word closes at the session's third command, whatever
            // its word. close-at=2@-GetTimestamp closes at the second "-GetTimestamp".
            case SimFault::Kind::CloseAt:
                // Counted among all the session's commands, or among the word's own.
                if (forAll ? commandNumber == fault.value : fault.command == word && wordNumber == fault.value) {
                    reply.closeUnanswered = true;
                }
                continue;
            case SimFault::Kind::TimestampStatus:
                // Whatever word it was given: it is the timestamp's fault.
                if (word == "-GetTimestamp") reply.timestampStatus = fault.value;
                continue;
            case SimFault::Kind::StreamReset: continue;
            default: break;
        }
        // The remaining kinds apply only to their own word, or to every word when the fault names
        // none.
        if (!forAll && fault.command != word) continue;
        switch (fault.kind) {
            case SimFault::Kind::Silent: reply.silent = true; break;
            case SimFault::Kind::Version: reply.version = static_cast<std::int32_t>(fault.value); break;
            case SimFault::Kind::Validation: reply.validation = static_cast<std::uint32_t>(fault.value); break;
            case SimFault::Kind::Size: reply.size = static_cast<std::int32_t>(fault.value); break;
            case SimFault::Kind::Cut: reply.cut = fault.value; break;
            case SimFault::Kind::Segments: reply.segment = fault.value; break;
            case SimFault::Kind::Announce: reply.announce = fault.value; break;
            case SimFault::Kind::Raw: reply.raw = true; break;
            default: break;
        }
    }
    return reply;
}

std::int64_t StreamResetAfter(const std::vector<SimFault>& faults, const std::string& kindCode) {
    std::int64_t resetAfter = -1;
    for (const SimFault& fault : faults) {
        // Here the fault's word holds a kind code such as "SE". A reset with no code applies to
        // every kind.
        if (fault.kind == SimFault::Kind::StreamReset && (fault.command.empty() || fault.command == kindCode)) {
            resetAfter = fault.value;
        }
    }
    return resetAfter;
}

}  // namespace sim
