// The lines NetworkNodeClient writes for a failed socket call, to the letter.
#include <gtest/gtest.h>

#include "channel/SocketErrorTables.h"

namespace {

// Each expected line starts with the table's own text, then the table's label before the code
// ("error code:" for most tables, "return code:" for kSocketStartup), the symbol, " - " and the
// explanation, and is compared letter by letter, so the blank after the WSAEALREADY explanation
// belongs to the expected line.
TEST(SocketErrorTablesTest, LinesAreBeginningSymbolAndExplanation) {
    const struct {
        // A reference, so each case checks the rows of the named table in the errortables
        // namespace itself.
        const platform::SocketErrorTable& table;
        // Rows belong to one table: 10061 gives a line from kConnectToServer but none from kSend,
        // and kRecieve has 10054 but not 10013.
        int code;
        const char* line;  // empty: no row, no line
    } cases[] = {
        {errortables::kConnectToServer, 10061,
         "NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: WSAECONNREFUSED - The "
         "attempt to connect was forcefully rejected."},
        {errortables::kConnectToServer, 10037,
         "NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: WSAEALREADY - A "
         "nonblocking connect call is in progress on the specified socket. "},
        {errortables::kGetServerInfo, 11001,
         "NetworkNodeClient::GetServerInfo() - Error Getting Server Name, error code: WSAHOST_NOT_FOUND - "
         "Authoritative answer host not found."},
        {errortables::kSocketStartup, 10092,
         "NetworkNodeClient::SocketStartup() - Error requesting Socket Startup, return code: WSAVERNOTSUPPORTED "
         "- The version of Windows Sockets support requested is not provided by this particular Windows Sockets "
         "implementation."},
        {errortables::kClose, 10038,
         "NetworkNodeClient::ProcessCloseError() - Error closing socket, error code: WSAENOTSOCK - The "
         "descriptor is not a socket."},
        {errortables::kCreateSocket, 10024,
         "NetworkNodeClient::CreateSocket() - Error Creating Socket, error code: WSAEMFILE - No more socket "
         "descriptors are available."},
        {errortables::kSend, 10061, ""},
        {errortables::kRecieve, 10013, ""},
        {errortables::kRecieve, 10054,
         "NetworkNodeClient::ProcessRecieveError() - Error recieving data, error code: WSAECONNRESET - The "
         "virtual circuit was reset by the remote side executing a hard or abortive close. For UPD sockets, the "
         "remote host was unable to deliver a previously sent UDP datagram and responded with a 'Port "
         "Unreachable' ICMP packet. The application should close the socket as it is no longer usable."},
    };
    // Several cases share a code, so a failure reports the table's beginning text with the code to
    // tell them apart.
    for (const auto& c : cases) EXPECT_EQ(SocketErrorLine(c.table, c.code), c.line) << c.table.beginning << c.code;
}

}  // namespace
