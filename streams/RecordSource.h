#pragma once
// Which acquisition object a record comes from: the source fields of the
// records, read little-endian from the bytes, and the choice of a kind's
// object names from the server's lists. Pure functions, no sockets.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <kovane/StreamKinds.h>

namespace recordsource {

// The source field of a record of the kind, as its row says where it is and
// how it is read; 0 for a kind whose records have none.
// Inline, so that the record loop, which knows its kind, reads the field in
// one load.
inline std::int64_t ReadSourceField(const StreamKindInfo& kind, const unsigned char* record) {
    const unsigned char* field = record + kind.sourceOffset;
    switch (kind.sourceWidth) {
        case 4:
            return static_cast<std::int32_t>(
                static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
                static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24);
        case 2: return static_cast<std::uint16_t>(field[0] | field[1] << 8);
        default: return 0;
    }
}
// The same, by the fields' names:
// spike records (SE, ST, TT): the spike channel number, bytes 8 to 11, signed;
std::int32_t ReadSpikeChannelNumber(const unsigned char* record);
// CSC records: the channel number, bytes 8 to 11, signed;
std::int32_t ReadChannelNumber(const unsigned char* record);
// video tracker records: the tracker id, bytes 2 to 3, unsigned.
std::uint16_t ReadVideoTrackerId(const unsigned char* record);

// True when index selects an entry of a list of count names.
inline bool IsValidIndex(std::int64_t index, std::size_t count) {
    return index >= 0 && static_cast<std::uint64_t>(index) < count;
}

// The names of the objects whose data type is one of kindTypes, in the
// server's order. The two lists pair by index; entries beyond the shorter one
// take no part.
std::vector<std::string> SelectSourceNames(const std::vector<std::string>& objectNames,
                                           const std::vector<std::string>& dataTypes,
                                           std::initializer_list<const char*> kindTypes);
// The names a stream server of the kind keeps: those of its own kind's
// objects, or, for a spike kind, of every spike kind's.
std::vector<std::string> SelectSourceNames(const std::vector<std::string>& objectNames,
                                           const std::vector<std::string>& dataTypes, const StreamKindInfo& kind);

}  // namespace recordsource
