/*
 * Gives each name an id under one lock: an id is its name's index in mNames, and NameOf reads that
 * index back.
 */
#include "streams/ObjectIds.h"

ObjectIds::ObjectIds() {
    mNames.emplace_back();
    mIds.emplace(std::string(), kNoObject);
}

std::int32_t ObjectIds::IdOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mLock);
    const auto found = mIds.find(name);
    if (found != mIds.end()) return found->second;
    // The size before the push is the new name's index, so ids count up from 1 after the
    // constructor's empty name.
    const auto id = static_cast<std::int32_t>(mNames.size());
    mNames.push_back(name);
    mIds.emplace(name, id);
    return id;
}

const char* ObjectIds::NameOf(std::int32_t id) const {
    std::lock_guard<std::mutex> lock(mLock);
    if (id < 0 || static_cast<std::size_t>(id) >= mNames.size()) return nullptr;
    return mNames[static_cast<std::size_t>(id)].c_str();
}
