#pragma once
// The tables through which NetworkNodeClient reports a failed socket call:
// per operation, a fixed beginning and the rows of the shared Windows Sockets
// table that explain the call it makes. A line is the beginning, the symbol,
// " - " and the explanation; a code without a row has no line.
#include <cstddef>
#include <string>

#include "platform/SocketErrorTexts.h"

using SocketErrorRow = platform::SocketErrorText;

// The rows that explain one call, in the shared table's order.
class SocketErrorRows {
public:
    constexpr explicit SocketErrorRows(platform::SocketCall call) : mCall(call) {}

    class Iterator {
    public:
        Iterator(const SocketErrorRow* at, const SocketErrorRow* end, platform::SocketCall call);
        const SocketErrorRow& operator*() const { return *mAt; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return mAt == other.mAt; }

    private:
        void SkipOthers();
        const SocketErrorRow* mAt;
        const SocketErrorRow* mEnd;
        platform::SocketCall mCall;
    };

    Iterator begin() const;
    Iterator end() const;
    std::size_t size() const;
    platform::SocketCall Call() const { return mCall; }

private:
    platform::SocketCall mCall;
};

struct SocketErrorTable {
    const char* beginning;
    SocketErrorRows rows;
};

// The line for code, or the empty text when the table has no row for it.
std::string SocketErrorLine(const SocketErrorTable& table, int code);

namespace errortables {
extern const SocketErrorTable kSend;           // ProcessSendError
extern const SocketErrorTable kRecieve;        // ProcessRecieveError
extern const SocketErrorTable kSocketStartup;  // SocketStartup, keyed by WSAStartup's result
extern const SocketErrorTable kCreateSocket;
extern const SocketErrorTable kGetServerInfo;
extern const SocketErrorTable kConnectToServer;
extern const SocketErrorTable kClose;  // ProcessCloseError
}  // namespace errortables
