/*
 * Maps object names to small ids and back: IdOf answers from the caller's own cache when it can,
 * and takes the lock only on a miss, where a new name gets the next free id.
 */
#include "client/c/RecordNames.h"

std::int32_t RecordNames::IdOf(Seen& seen, const std::string& name) {
    const auto known = seen.find(name);
    if (known != seen.end()) return known->second;
    std::int32_t id;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const auto found = mIds.find(name);
        if (found != mIds.end()) {
            id = found->second;
        } else {
            // The id is the name's index in mNames, so NameOf can index by it directly; for
            // example, the third new name gets id 2.
            id = static_cast<std::int32_t>(mNames.size());
            mNames.push_back(name);
            mIds.emplace(name, id);
        }
    }
    seen.emplace(name, id);
    return id;
}

const char* RecordNames::NameOf(std::int32_t id) const {
    std::lock_guard<std::mutex> lock(mLock);
    if (id < 0 || static_cast<std::size_t>(id) >= mNames.size()) return nullptr;
    return mNames[static_cast<std::size_t>(id)].c_str();
}
