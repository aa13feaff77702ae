/*
 * Picks out, from the platform's shared socket-error rows, those of one call, and turns a code
 * into a log line. The iterator walks the shared rows and stops only on rows marked for its call.
 * SocketErrorLine joins an operation's beginning with the matching row's symbol and explanation.
 */
#include "channel/SocketErrorTables.h"

// The beginnings are the system's own, word for word: the log has always said
// them this way and readers search for them.

SocketErrorRows::Iterator::Iterator(const SocketErrorRow* at, const SocketErrorRow* end, platform::SocketCall call)
    : mAt(at), mEnd(end), mCall(call) {
    // Moves at once to the first row for this call, so begin() never stands on another call's row.
    SkipOthers();
}

SocketErrorRows::Iterator& SocketErrorRows::Iterator::operator++() {
    ++mAt;
    SkipOthers();
    return *this;
}

// calls is a bit mask, so a row shared by several calls stays whenever it has mCall's bit.
void SocketErrorRows::Iterator::SkipOthers() {
    while (mAt != mEnd && (mAt->calls & mCall) == 0) ++mAt;
}

SocketErrorRows::Iterator SocketErrorRows::begin() const {
    const auto all = platform::SocketErrorTexts();
    return Iterator(all.data(), all.data() + all.size(), mCall);
}

SocketErrorRows::Iterator SocketErrorRows::end() const {
    const auto all = platform::SocketErrorTexts();
    return Iterator(all.data() + all.size(), all.data() + all.size(), mCall);
}

// Counted by walking, so each call scans the whole shared table.
std::size_t SocketErrorRows::size() const {
    std::size_t count = 0;
    for (auto it = begin(); it != end(); ++it) ++count;
    return count;
}

// The line reads beginning, symbol, " - ", explanation; a code with no row for this call gives the
// empty string instead.
std::string SocketErrorLine(const SocketErrorTable& table, int code) {
    const SocketErrorRow* row = platform::FindSocketErrorText(table.rows.Call(), code);
    if (row == nullptr) return std::string();
    return std::string(table.beginning) + row->symbol + " - " + row->explanation;
}

namespace errortables {

const SocketErrorTable kSend{"NetworkNodeClient::ProcessSendError() - Error sending data, error code: ",
                             SocketErrorRows(platform::kSend)};
const SocketErrorTable kRecieve{"NetworkNodeClient::ProcessRecieveError() - Error recieving data, error code: ",
                                SocketErrorRows(platform::kRecv)};
const SocketErrorTable kSocketStartup{
    "NetworkNodeClient::SocketStartup() - Error requesting Socket Startup, return code: ",
    SocketErrorRows(platform::kStartup)};
const SocketErrorTable kCreateSocket{"NetworkNodeClient::CreateSocket() - Error Creating Socket, error code: ",
                                     SocketErrorRows(platform::kSocket)};
const SocketErrorTable kGetServerInfo{"NetworkNodeClient::GetServerInfo() - Error Getting Server Name, error code: ",
                                      SocketErrorRows(platform::kGetHostByName)};
const SocketErrorTable kConnectToServer{
    "NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: ",
    SocketErrorRows(platform::kConnect)};
const SocketErrorTable kClose{"NetworkNodeClient::ProcessCloseError() - Error closing socket, error code: ",
                              SocketErrorRows(platform::kCloseSocket)};

}  // namespace errortables
