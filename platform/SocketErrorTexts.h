#pragma once
// What a Windows Sockets error number means when a given socket call failed,
// in the words the client's log has always used. One table: each row once,
// with the calls it explains; the channel and the stream servers build their
// error lines from it, each with a beginning of its own.
#include <span>

namespace platform {

struct SocketErrorText {
    int code;
    const char* symbol;       // "WSAECONNRESET"
    unsigned calls;           // the SocketCall bits of the calls it explains
    const char* explanation;  // "The virtual circuit was reset ..."
};

// The calls whose failures the table explains.
enum SocketCall : unsigned {
    kStartup = 1u << 0,  // WSAStartup, keyed by its result
    kSocket = 1u << 1,
    kBind = 1u << 2,
    kListen = 1u << 3,
    kAccept = 1u << 4,
    kConnect = 1u << 5,
    kSend = 1u << 6,
    kRecv = 1u << 7,
    kCloseSocket = 1u << 8,
    kGetHostByName = 1u << 9,
};

// Every row of the table.
std::span<const SocketErrorText> SocketErrorTexts();

// The row that explains code as a failure of call, or null when none does.
const SocketErrorText* FindSocketErrorText(SocketCall call, int code);

}  // namespace platform
