#pragma once
// The tables through which NetworkNodeClient reports a failed socket call:
// per operation, the beginning of its line and the call whose rows of the
// shared table explain the code. A code without a row has no line.
#include "platform/SocketErrorTexts.h"

namespace errortables {

using platform::SocketErrorTable;

// The beginnings are the system's own, word for word: the log has always said
// them this way and readers search for them.
inline constexpr SocketErrorTable kSend{"NetworkNodeClient::ProcessSendError() - Error sending data, error code: ",
                                        platform::kSend};
inline constexpr SocketErrorTable kRecieve{
    "NetworkNodeClient::ProcessRecieveError() - Error recieving data, error code: ", platform::kRecv};
// Keyed by WSAStartup's result.
inline constexpr SocketErrorTable kSocketStartup{
    "NetworkNodeClient::SocketStartup() - Error requesting Socket Startup, return code: ", platform::kStartup};
inline constexpr SocketErrorTable kCreateSocket{
    "NetworkNodeClient::CreateSocket() - Error Creating Socket, error code: ", platform::kSocket};
inline constexpr SocketErrorTable kGetServerInfo{
    "NetworkNodeClient::GetServerInfo() - Error Getting Server Name, error code: ", platform::kGetHostByName};
inline constexpr SocketErrorTable kConnectToServer{
    "NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: ", platform::kConnect};
inline constexpr SocketErrorTable kClose{"NetworkNodeClient::ProcessCloseError() - Error closing socket, error code: ",
                                         platform::kCloseSocket};

}  // namespace errortables
