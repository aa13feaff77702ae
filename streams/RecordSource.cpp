/*
 * Picks a kind's object names from the server's paired lists and reads source fields for fixed
 * kinds. Both SelectSourceNames overloads run Select and differ only in the test applied to each
 * data type; each reader takes its kind's row from the table and narrows the value ReadSourceField
 * returns.
 */
#include "streams/RecordSource.h"

#include <algorithm>

namespace recordsource {
namespace {

// The names of the objects whose data type keeps, in the server's order; the
// two lists pair by index, and entries beyond the shorter one take no part.
template <class Keeps>
std::vector<std::string> Select(const std::vector<std::string>& objectNames, const std::vector<std::string>& dataTypes,
                                Keeps keeps) {
    std::vector<std::string> names;
    // Only whole pairs count: with 5 names and 3 types, the last two names are never tested.
    const std::size_t pairs = std::min(objectNames.size(), dataTypes.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (keeps(dataTypes[i])) names.push_back(objectNames[i]);
    }
    return names;
}

}  // namespace

std::int32_t ReadSpikeChannelNumber(const unsigned char* record) {
    return static_cast<std::int32_t>(ReadSourceField(StreamKindOf(StreamKind::SE), record));
}

std::int32_t ReadChannelNumber(const unsigned char* record) {
    return static_cast<std::int32_t>(ReadSourceField(StreamKindOf(StreamKind::CSC), record));
}

std::uint16_t ReadVideoTrackerId(const unsigned char* record) {
    // VT's field is 2 bytes unsigned, so its value always fits 16 bits.
    return static_cast<std::uint16_t>(ReadSourceField(StreamKindOf(StreamKind::VT), record));
}

std::vector<std::string> SelectSourceNames(const std::vector<std::string>& objectNames,
                                           const std::vector<std::string>& dataTypes,
                                           std::initializer_list<const char*> kindTypes) {
    return Select(objectNames, dataTypes, [&](const std::string& type) {
        return std::any_of(kindTypes.begin(), kindTypes.end(), [&](const char* kindType) { return type == kindType; });
    });
}

std::vector<std::string> SelectSourceNames(const std::vector<std::string>& objectNames,
                                           const std::vector<std::string>& dataTypes, const StreamKindInfo& kind) {
    return Select(objectNames, dataTypes, [&](const std::string& type) {
        const StreamKindInfo* ofType = FindStreamKind(type);
        // A type is kept when it matches the row exactly, or when both kinds are spike kinds, so
        // an ST object is kept by the SE server; a type in no row gives null and is dropped.
        return ofType == &kind || (ofType != nullptr && kind.spike && ofType->spike);
    });
}

}  // namespace recordsource
