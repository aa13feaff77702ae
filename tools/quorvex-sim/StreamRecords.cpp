#include "tools/quorvex-sim/StreamRecords.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sim {

namespace {

constexpr int kLongestRecord = 1828;  // VT's, the longest kind's

void Put(unsigned char* p, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t Get(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}

// True for a byte that belongs to one of the record's fields.
bool InField(const StreamKindInfo& kind, int i) {
    if (kind.sourceOffset >= 0 && i >= kind.sourceOffset && i < kind.sourceOffset + kind.sourceWidth) return true;
    return i >= kSequenceOffset && i < kClockOffset + 8;
}

// Where the next field begins at or after byte i, or the record's end.
int NextFieldAt(const StreamKindInfo& kind, int i) {
    int next = kind.recordSize;
    if (kind.sourceOffset >= i) next = std::min(next, kind.sourceOffset);
    if (kSequenceOffset >= i) next = std::min(next, kSequenceOffset);
    return next;
}

bool SameKind(const StreamKindInfo& kind, const std::string& type) {
    if (!kind.spike) return type == kind.dataType;
    const StreamKindInfo* other = FindStreamKind(type);
    return other != nullptr && other->spike;
}

}  // namespace

int SourceIndexOf(const std::vector<std::string>& names, const std::vector<std::string>& types, const std::string& name,
                  const std::string& dataType) {
    const StreamKindInfo* kind = FindStreamKind(dataType);
    if (kind == nullptr) return -1;
    int index = 0;
    const std::size_t pairs = std::min(names.size(), types.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (!SameKind(*kind, types[i])) continue;
        if (names[i] == name && types[i] == dataType) return index;
        ++index;
    }
    return -1;
}

void FillRecord(const StreamKindInfo& kind, unsigned char* record, std::uint32_t objectIndex, std::uint32_t sequence,
                std::int64_t clockMicroseconds) {
    for (int i = 0; i < kind.recordSize; ++i) record[i] = static_cast<unsigned char>(sequence + i);
    if (kind.sourceOffset >= 0) Put(record + kind.sourceOffset, objectIndex, kind.sourceWidth);
    Put(record + kSequenceOffset, sequence, 4);
    Put(record + kObjectIndexOffset, objectIndex, 4);
    Put(record + kClockOffset, static_cast<std::uint64_t>(clockMicroseconds), 8);
}

bool CheckRecord(const StreamKindInfo& kind, const unsigned char* record, std::uint32_t& objectIndex,
                 std::uint32_t& sequence) {
    sequence = static_cast<std::uint32_t>(Get(record + kSequenceOffset, 4));
    objectIndex = static_cast<std::uint32_t>(Get(record + kObjectIndexOffset, 4));
    if (kind.sourceOffset >= 0 && Get(record + kind.sourceOffset, kind.sourceWidth) !=
                                      (objectIndex & (kind.sourceWidth == 2 ? 0xFFFFu : 0xFFFFFFFFu))) {
        return false;
    }
    // Byte i holds (sequence + i) mod 256: each run of bytes between the
    // fields is a piece of one ramp, compared whole. A soak checks every
    // record at hundreds of megabytes a second this way.
    if (kind.recordSize > kLongestRecord) return false;  // no kind is longer
    static const std::array<unsigned char, 256 + kLongestRecord> ramp = [] {
        std::array<unsigned char, 256 + kLongestRecord> r{};
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<unsigned char>(i);
        return r;
    }();
    for (int i = 0; i < kind.recordSize;) {
        if (InField(kind, i)) {
            ++i;
            continue;
        }
        const int end = NextFieldAt(kind, i);
        if (std::memcmp(record + i, ramp.data() + ((sequence + i) & 0xFFu), static_cast<std::size_t>(end - i)) != 0) {
            return false;
        }
        i = end;
    }
    return true;
}

}  // namespace sim
