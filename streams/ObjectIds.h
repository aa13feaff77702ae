#pragma once
// The object names of one client's records, each given a small number once:
// a record then travels to a queue with four bytes for its object, and the
// record path never compares or copies a name. Ids are never reused or
// removed while the registry lives, so an id read from a queue names what it
// named when its record was queued, across new object lists and
// reconnections, and the text of a name stays in place for as long.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class ObjectIds {
public:
    // Id 0 is the empty name, which records of no object carry.
    static constexpr std::int32_t kNoObject = 0;

    ObjectIds();

    ObjectIds(const ObjectIds&) = delete;
    ObjectIds& operator=(const ObjectIds&) = delete;

    // The id of name, given now if it has none. Any thread; takes a lock,
    // so it belongs where the object lists are taken, not on the record
    // path. Throws std::bad_alloc when a new name cannot be kept.
    std::int32_t IdOf(const std::string& name);
    // The name of an id IdOf gave, valid for the registry's life; null for
    // any other number. Any thread.
    const char* NameOf(std::int32_t id) const;

private:
    mutable std::mutex mLock;
    std::deque<std::string> mNames;  // a deque keeps its elements in place as it grows
    std::unordered_map<std::string, std::int32_t> mIds;
};
