#pragma once
// The object names of queued records, each kept once as a small number, so a
// queued record carries four bytes for its name and the stream's thread
// allocates only when a name reaches it for the first time. Ids are never
// reused or removed while the table lives, so a pulled id always names what
// it named when its record was queued.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class RecordNames {
public:
    // What one stream's thread has seen: read and written by that thread
    // alone (and by its successor after a reconnection, which starts only
    // once the earlier thread was joined).
    using Seen = std::unordered_map<std::string, std::int32_t>;

    // The id of name; known names cost one look-up in seen and no lock.
    std::int32_t IdOf(Seen& seen, const std::string& name);
    // The name of an id IdOf gave, valid for the table's life; null otherwise.
    const char* NameOf(std::int32_t id) const;

private:
    mutable std::mutex mLock;
    std::deque<std::string> mNames;  // a deque keeps its elements in place as it grows
    std::unordered_map<std::string, std::int32_t> mIds;
};
