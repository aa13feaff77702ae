#pragma once
// A source object's name as the record loop keeps it: the text, its id in the client's ObjectIds with the
// registry's copy of the text (which outlives every list), and a block for the callback's copy of the name.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "streams/RecordPath.h"

class SourceName {
public:
    // The first kBlock characters again, zero-padded: a copy of a length the compiler knows is a few moves, cut
    // to the name's length after. kBlock is the most a std::string holds without allocating.
    static constexpr std::size_t kBlock = 15;

    // The empty name of records that have no object.
    SourceName() = default;
    SourceName(std::string name, std::int32_t id, const char* registered)
        : mName(std::move(name)), mId(id), mRegistered(registered) {
        std::copy_n(mName.data(), std::min(mName.size(), kBlock), mBlock.data());
    }

    const std::string& Name() const { return mName; }
    std::int32_t Id() const { return mId; }
    // The same text as Name, kept by the registry for the client's life.
    const char* Registered() const { return mRegistered; }

    // The callback's own copy of the name. One object is returned on every
    // path, so it is built where the caller wants it, such as a by-value
    // argument, and never moved.
    ORB_RECORD_PATH std::string Copy() const {
        std::string copy(mBlock.data(), kBlock);
        if (mName.size() <= kBlock) [[likely]] {
            copy.resize(mName.size());
        } else {
            CopyLongName(copy);
        }
        return copy;
    }

private:
    // Out of line: the long names' path would swell the record loop, into
    // which the short names' copy is written.
    void CopyLongName(std::string& copy) const;

    std::string mName;
    std::int32_t mId = 0;
    const char* mRegistered = "";
    std::array<char, kBlock> mBlock{};  // zeros past the name
};
