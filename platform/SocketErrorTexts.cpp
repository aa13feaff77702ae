/*
 * Maps Winsock error codes to the system's symbol and explanation, whose words can differ by the
 * socket call that failed. Each row of kTexts holds a code, its symbol, a bit mask of the calls it
 * applies to, and the text, in ascending order of code. FindSocketErrorText scans the rows in
 * order for one whose code matches and whose mask shares a bit with the call. SocketErrorLine
 * builds a log line from that row, prefixed by the table's beginning, and leaves it to the table
 * what an unmatched code gives. SocketErrorTexts exposes the rows as they stand.
 */
#include "platform/SocketErrorTexts.h"

// The texts are the system's own, word for word, odd spellings included: the
// log has always said them this way and readers search for them.

namespace platform {
namespace {

// Every call that kTexts names except kStartup, for the two rows whose words hold for all of them
// (the second WSAEINPROGRESS row and WSANOTINITIALISED). A call added to the set but not to this
// mask finds no text for codes 10036 and 10093, while startup keeps its own 10036 row and finds
// nothing for 10093.
constexpr unsigned kAnyButStartup =
    kSocket | kBind | kListen | kAccept | kConnect | kSend | kRecv | kCloseSocket | kGetHostByName;

// A code with other words for other calls has one row per explanation; no
// call has two rows of one code.
constexpr SocketErrorText kTexts[] = {
    {10004, "WSAEINTR", kAccept, "A blocking Windows Sockets 1.1 call was canceled through WSACancelBlockingCall."},
    {10004, "WSAEINTR", kConnect, "The blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall."},
    {10004, "WSAEINTR", kSend | kRecv | kCloseSocket,
     "The (blocking) Windows Socket 1.1 call was canceled through WSACancelBlockingCall."},
    {10004, "WSAEINTR", kGetHostByName,
     "A blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall."},
    {10013, "WSAEACCES", kBind | kConnect,
     "Attempt to connect datagram socket to broadcast address failed because setsockopt option SO_BROADCAST is "
     "not enabled."},
    {10013, "WSAEACCES", kSend,
     "The requested address is a broadcast address, but the appropriate flag was not set. Call setsockopt with "
     "the SO_BROADCAST parameter to allow the use of the broadcast address."},
    {10014, "WSAEFAULT", kStartup, "The lpWSAData is not a valid pointer."},
    {10014, "WSAEFAULT", kBind, "The name or namelen parameter is not a valid part of the user address space."},
    {10014, "WSAEFAULT", kAccept,
     "The addrlen parameter is too small or addr is not a valid part of the user address space."},
    {10014, "WSAEFAULT", kConnect, "The name or the namelen parameter is not a valid part of the user address space."},
    {10014, "WSAEFAULT", kSend | kRecv,
     "The buf parameter is not completely contained in a valid part of the user address space."},
    {10014, "WSAEFAULT", kGetHostByName, "The name parameter is not a valid part of the user address space."},
    {10022, "WSAEINVAL", kBind, "The socket is already bound to an address."},
    {10022, "WSAEINVAL", kListen, "The socket has not been bound with bind."},
    {10022, "WSAEINVAL", kAccept, "The listen function was not invoked prior to accept."},
    {10022, "WSAEINVAL", kConnect, "The parameter s is a listening socket."},
    {10022, "WSAEINVAL", kSend,
     "The socket has not been bound with bind, or an unknown flag was specified, or MSG_OOB was specified for a "
     "socket with SO_OOBINLINE enabled."},
    {10024, "WSAEMFILE", kSocket | kListen, "No more socket descriptors are available."},
    {10024, "WSAEMFILE", kAccept, "The queue is nonempty upon entry to accept and there are no descriptors available."},
    {10035, "WSAEWOULDBLOCK", kAccept,
     "The socket is marked as nonblocking and no connections are present to be accepted."},
    {10035, "WSAEWOULDBLOCK", kConnect,
     "The socket is marked as nonblocking and the connection cannot be completed immediately."},
    {10035, "WSAEWOULDBLOCK", kSend | kRecv | kCloseSocket,
     "The socket is marked as nonblocking and SO_LINGER is set to a nonzero time-out value."},
    {10036, "WSAEINPROGRESS", kStartup, "A blocking Windows Sockets 1.1 operation is in progress."},
    {10036, "WSAEINPROGRESS", kAnyButStartup,
     "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a callback "
     "function."},
    {10037, "WSAEALREADY", kConnect, "A nonblocking connect call is in progress on the specified socket. "},
    {10038, "WSAENOTSOCK", kBind | kListen | kAccept | kConnect | kSend | kRecv | kCloseSocket,
     "The descriptor is not a socket."},
    {10040, "WSAEMSGSIZE", kSend | kRecv,
     "The socket is message oriented, and the message is larger than the maximum supported by the underlying "
     "transport."},
    {10041, "WSAEPROTOTYPE", kSocket, "The specified protocol is the wrong type for this socket."},
    {10043, "WSAEPROTONOSUPPORT", kSocket, "The specified protocol is not supported."},
    {10044, "WSAESOCKTNOSUPPORT", kSocket, "The specified socket type is not supported in this address family."},
    {10045, "WSAEOPNOTSUPP", kListen, "The referenced socket is not of a type that supports the listen operation."},
    {10045, "WSAEOPNOTSUPP", kAccept,
     "The referenced socket is not of a type that supports connection-oriented service."},
    {10045, "WSAEOPNOTSUPP", kSend | kRecv,
     "MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, OOB data is not "
     "supported in the communication domain associated with this socket, or the socket is unidirectional and "
     "supports only receive operations."},
    {10047, "WSAEAFNOSUPPORT", kSocket, "The specified address family is not supported."},
    {10047, "WSAEAFNOSUPPORT", kConnect, "Addresses in the specified family cannot be used with this socket."},
    {10048, "WSAEADDRINUSE", kBind,
     "A process on the computer is already bound to the same fully-qualified address and the socket has not been "
     "marked to allow address reuse with SO_REUSEADDR."},
    {10048, "WSAEADDRINUSE", kListen | kConnect,
     "The socket's local address is already in use and the socket was not marked to allow address reuse with "
     "SO_REUSEADDR."},
    {10049, "WSAEADDRNOTAVAIL", kBind, "The specified address is not a valid address for this computer."},
    {10049, "WSAEADDRNOTAVAIL", kConnect, "The remote address is not a valid address (such as ADDR_ANY)."},
    {10050, "WSAENETDOWN", kSocket | kBind | kListen | kAccept,
     "The network subsystem or the associated service provider has failed."},
    {10050, "WSAENETDOWN", kConnect | kSend | kRecv | kCloseSocket | kGetHostByName,
     "The network subsystem has failed."},
    {10051, "WSAENETUNREACH", kConnect, "The network cannot be reached from this host at this time."},
    {10052, "WSAENETRESET", kSend | kRecv,
     "The connection has been broken due to the keep-alive activity detecting a failure while the operation was "
     "in progress."},
    {10053, "WSAECONNABORTED", kSend | kRecv,
     "The virtual circuit was terminated due to a time-out or other failure. The application should close the "
     "socket as it is no longer usable."},
    {10054, "WSAECONNRESET", kSend | kRecv,
     "The virtual circuit was reset by the remote side executing a hard or abortive close. For UPD sockets, the "
     "remote host was unable to deliver a previously sent UDP datagram and responded with a 'Port "
     "Unreachable' ICMP packet. The application should close the socket as it is no longer usable."},
    {10055, "WSAENOBUFS", kSocket | kBind, "No buffer space is available. The socket cannot be created."},
    {10055, "WSAENOBUFS", kListen | kAccept | kSend, "No buffer space is available."},
    {10055, "WSAENOBUFS", kConnect, "No buffer space is available. The socket cannot be connected."},
    {10056, "WSAEISCONN", kListen, "The socket is already connected."},
    {10056, "WSAEISCONN", kConnect, "The socket is already connected (connection-oriented sockets only)."},
    {10057, "WSAENOTCONN", kSend | kRecv, "The socket is not connected."},
    {10058, "WSAESHUTDOWN", kSend | kRecv,
     "The socket has been shut down; it is not possible to send on a socket after shutdown has been invoked with "
     "how set to SD_SEND or SD_BOTH."},
    {10060, "WSAETIMEDOUT", kConnect, "Attempt to connect timed out without establishing a connection."},
    {10060, "WSAETIMEDOUT", kSend | kRecv,
     "The connection has been dropped, because of a network failure or because the system on the other end went "
     "down without notice."},
    {10061, "WSAECONNREFUSED", kConnect, "The attempt to connect was forcefully rejected."},
    {10065, "WSAEHOSTUNREACH", kSend, "The remote host cannot be reached from this host at this time."},
    {10067, "WSAEPROCLIM", kStartup,
     "Limit on the number of tasks supported by the Windows Sockets implementation has been reached."},
    {10091, "WSASYSNOTREADY", kStartup, "The underlying network subsystem is not ready for network communication."},
    {10092, "WSAVERNOTSUPPORTED", kStartup,
     "The version of Windows Sockets support requested is not provided by this particular Windows Sockets "
     "implementation."},
    {10093, "WSANOTINITIALISED", kAnyButStartup, "A successful WSAStartup call must occur before using this function."},
    {11001, "WSAHOST_NOT_FOUND", kGetHostByName, "Authoritative answer host not found."},
    {11002, "WSATRY_AGAIN", kGetHostByName, "Nonauthoritative host not found, or server failure."},
    {11003, "WSANO_RECOVERY", kGetHostByName, "A nonrecoverable error occurred."},
    {11004, "WSANO_DATA", kGetHostByName, "Valid name, no data record of requested type."},
};

}  // namespace

// A view of the static array itself, in table order; it stays valid for the life of the program
// and nothing is copied.
std::span<const SocketErrorText> SocketErrorTexts() { return kTexts; }

// Linear scan of the rows in table order; the first row with the code whose mask shares a bit with
// call is returned. Example: call kSend with code 10004 passes the kAccept and kConnect rows and
// stops at the third, whose mask holds kSend. Code 10022 with kRecv matches none of its five rows
// and gives null, as does any code absent from the table or a call with no bits set.
const SocketErrorText* FindSocketErrorText(SocketCall call, int code) {
    for (const SocketErrorText& row : kTexts) {
        // A bitwise test, so a call value carrying several bits matches a row that shares any one
        // of them.
        if (row.code == code && (row.calls & call) != 0) return &row;
    }
    // Null rather than a default row: SocketErrorLine decides what an unmatched code becomes.
    return nullptr;
}

// Builds one log line for a failed call's code under the table's rules; an empty result comes only
// from NoLine or from an unexplained value outside the named cases.
std::string SocketErrorLine(const SocketErrorTable& table, int code) {
    // A copy of the table's beginning, so the table stays untouched; every non-empty result starts
    // with it, and the NoLine case drops it.
    std::string line = table.beginning;
    if (const SocketErrorText* row = FindSocketErrorText(table.call, code)) {
        // Symbol and explanation joined by " - ", exactly as they stand in the row. Example:
        // kConnect with code 10061 yields the beginning followed by "WSAECONNREFUSED - The attempt
        // to connect was forcefully rejected."
        line.append(row->symbol).append(" - ").append(row->explanation);
        return line;
    }
    // No row for this call and code: the table's own policy decides whether the line is dropped,
    // numbered or marked unknown.
    switch (table.unexplained) {
        // Empty, without even the beginning.
        case Unexplained::NoLine: return std::string();
        // The raw code takes the place of the symbol: code 12345 gives the beginning followed by
        // "12345 - Unknown error code."
        case Unexplained::Number: return line.append(std::to_string(code)).append(" - Unknown error code.");
        // Only the word, with neither the code nor the " - " separator.
        case Unexplained::Word: return line.append("UNKNOWN.");
    }
    // Reached only when unexplained holds a value outside its three named cases; such a value
    // gives no line, as NoLine does.
    return std::string();
}

}  // namespace platform
