#pragma once
// A source object's name as the record loop keeps it, to build the copy of it
// that the callback receives with every record.
//
// Copying a string of a length known only at run time calls the library's
// copy, which for a name of a few characters took about a fifth of a small
// record's time in the loop. So the first kBlock characters are kept
// again in a zero-padded block: the copy takes the whole block, a length the
// compiler knows and writes out as a few moves, and is then cut to the
// name's length. kBlock is the most the standard string holds without
// allocating, so neither step allocates; a longer name is copied as it is.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "streams/RecordPath.h"

class SourceName {
public:
    static constexpr std::size_t kBlock = 15;

    SourceName() = default;
    explicit SourceName(std::string name) : mName(std::move(name)) {
        std::copy_n(mName.data(), std::min(mName.size(), kBlock), mBlock.data());
    }

    const std::string& Name() const { return mName; }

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
    std::array<char, kBlock> mBlock{};  // zeros past the name
};
