// The lines NetworkNodeClient writes for a failed socket call, to the letter.
#include <gtest/gtest.h>

#include "channel/SocketErrorTables.h"

namespace {

TEST(SocketErrorTablesTest, LinesAreBeginningSymbolAndExplanation) {
    EXPECT_EQ(SocketErrorLine(errortables::kConnectToServer, 10061),
              "NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: WSAECONNREFUSED - The "
              "attempt to connect was forcefully rejected.");
    EXPECT_EQ(SocketErrorLine(errortables::kConnectToServer, 10037),
              "NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: WSAEALREADY - A "
              "nonblocking connect call is in progress on the specified socket. ");
    EXPECT_EQ(SocketErrorLine(errortables::kGetServerInfo, 11001),
              "NetworkNodeClient::GetServerInfo() - Error Getting Server Name, error code: WSAHOST_NOT_FOUND - "
              "Authoritative answer host not found.");
    EXPECT_EQ(SocketErrorLine(errortables::kSocketStartup, 10092),
              "NetworkNodeClient::SocketStartup() - Error requesting Socket Startup, return code: WSAVERNOTSUPPORTED "
              "- The version of Windows Sockets support requested is not provided by this particular Windows Sockets "
              "implementation.");
    EXPECT_EQ(SocketErrorLine(errortables::kClose, 10038),
              "NetworkNodeClient::ProcessCloseError() - Error closing socket, error code: WSAENOTSOCK - The "
              "descriptor is not a socket.");
    EXPECT_EQ(SocketErrorLine(errortables::kCreateSocket, 10024),
              "NetworkNodeClient::CreateSocket() - Error Creating Socket, error code: WSAEMFILE - No more socket "
              "descriptors are available.");
    EXPECT_EQ(SocketErrorLine(errortables::kSend, 10061), "");  // no row, no line
    EXPECT_EQ(SocketErrorLine(errortables::kRecieve, 10013), "");
    EXPECT_EQ(SocketErrorLine(errortables::kRecieve, 10054),
              "NetworkNodeClient::ProcessRecieveError() - Error recieving data, error code: WSAECONNRESET - The "
              "virtual circuit was reset by the remote side executing a hard or abortive close. For UPD sockets, the "
              "remote host was unable to deliver a previously sent UDP datagram and responded with a 'Port "
              "Unreachable' ICMP packet. The application should close the socket as it is no longer usable.");
}

}  // namespace
