#pragma once
// What a Windows Sockets error number means when a given socket call failed,
// in the words the client's log has always used. One table: each row once,
// with the calls it explains; and the one builder of the error lines that
// NetworkNodeClient and the stream servers write, each with a beginning of
// its own.
#include <span>
#include <string>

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

// What a line says in place of symbol and explanation for a code that no row
// of its call explains.
enum class Unexplained {
    NoLine,  // nothing: no line is written
    Number,  // "10054 - Unknown error code."
    Word,    // "UNKNOWN."
};

// How one operation reports a failed call: the beginning of its line, the
// call whose rows explain the code, and what it says for any other code.
struct SocketErrorTable {
    const char* beginning;  // "NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: "
    SocketCall call;
    Unexplained unexplained = Unexplained::NoLine;
};

// The beginning, the symbol, " - " and the explanation; for a code without a
// row, what the table says then, or the empty text for no line.
std::string SocketErrorLine(const SocketErrorTable& table, int code);

}  // namespace platform
