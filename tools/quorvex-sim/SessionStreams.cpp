/*
 * Keeps one live data sender per data type for a session and drives it from the arguments of
 * "-CreateStream", "-OpenStream" and "-CloseStream". Create has to come first: it connects a
 * StreamSender and stores it under its data type, and Open and Close later find it by that type.
 * mLock guards the map of senders. Each call parses its own arguments and reports problems through
 * the server's Say rather than failing.
 */
#include "tools/quorvex-sim/SessionStreams.h"

#include <sstream>

#include "tools/quorvex-sim/SimFaults.h"
#include "tools/quorvex-sim/SimServer.h"

namespace sim {
namespace {

bool ParseDotted(const std::string& text, platform::Ipv4Address& address) {
    std::istringstream in(text);
    int parts[4];
    char dot;
    for (int i = 0; i < 4; ++i) {
        if (!(in >> parts[i]) || parts[i] < 0 || parts[i] > 255) return false;
        if (i < 3 && (!(in >> dot) || dot != '.')) return false;
        address[i] = static_cast<std::uint8_t>(parts[i]);
    }
    return in.peek() == std::char_traits<char>::eof();
}

}  // namespace

SessionStreams::~SessionStreams() {
    std::lock_guard<std::mutex> lock(mLock);
    // Each sender is stopped under the lock before the map destroys them.
    for (auto& [type, sender] : mSenders) sender->Stop();
}

void SessionStreams::Create(const std::string& arguments) {
    std::istringstream in(arguments);
    std::string addressText, dataType;
    int port = 0;
    in >> addressText >> port >> dataType;
    const StreamKindInfo* kind = FindStreamKind(dataType);
    if (kind == nullptr) {
        mServer.Say("stream " + dataType + ": not a data type of any stream, nothing sent");
        return;
    }
    platform::Ipv4Address address{};
    const bool parsed = ParseDotted(addressText, address);
    const platform::Ipv4Address loopback{127, 0, 0, 1};
    if (!parsed || (address[0] != 127 && !mServer.Options().streamAnyAddress)) {
        mServer.Say(std::string("stream ") + kind->code + ": " + (addressText.empty() ? "(no address)" : addressText) +
                    " is not a loopback address, connecting to 127.0.0.1 instead");
        address = loopback;
    }
    SimServer& server = mServer;
    const std::int64_t resetAfter = StreamResetAfter(mServer.Options().faults, kind->code);
    // The clock and logging callbacks hold a reference to the server, so the server has to outlive
    // the sender.
    auto sender = std::make_unique<StreamSender>(
        *kind, server.StreamRate(kind->code), [&server] { return server.Timestamp(); },
        [&server](const std::string& text) { server.Say(text); }, resetAfter);
    // The connect runs before mLock is taken, so a slow connect does not hold up Open or Close on
    // the streams already stored.
    const int error = sender->Connect(address, static_cast<std::uint16_t>(port));
    if (error != 0) {
        mServer.Say(std::string("stream ") + kind->code + ": cannot connect to " + platform::DottedDecimal(address) +
                    ":" + std::to_string(port) + " (error " + std::to_string(error) + ")");
        return;
    }
    mServer.Say(std::string("stream ") + kind->code + " connected to " + platform::DottedDecimal(address) + ":" +
                std::to_string(port));
    std::lock_guard<std::mutex> lock(mLock);
    // A second stream of one type replaces the first.
    auto& slot = mSenders[dataType];
    if (slot) slot->Stop();
    slot = std::move(sender);
}

void SessionStreams::Open(const std::string& arguments) {
    std::istringstream in(arguments);
    std::string name, dataType;
    in >> name >> dataType;
    std::vector<std::string> names, types;
    for (const SimObject& object : mServer.Options().objects) {
        names.push_back(object.name);
        types.push_back(object.dataType);
    }
    // Looks the object up among the configured names and types. A negative index means that no
    // object matched.
    const int index = SourceIndexOf(names, types, name, dataType);
    std::lock_guard<std::mutex> lock(mLock);
    const auto sender = mSenders.find(dataType);
    if (index < 0 || sender == mSenders.end()) {
        mServer.Say("stream " + name + " " + dataType + ": no such object or no stream of its type, nothing sent");
        return;
    }
    sender->second->Open(name, static_cast<std::uint32_t>(index));
}

void SessionStreams::Close(const std::string& arguments) {
    std::istringstream in(arguments);
    std::string name, dataType;
    in >> name >> dataType;
    std::lock_guard<std::mutex> lock(mLock);
    const auto sender = mSenders.find(dataType);
    // A type with no stream is skipped without a message, unlike in Open.
    if (sender != mSenders.end()) sender->second->Close(name);
}

}  // namespace sim
