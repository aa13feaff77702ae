#pragma once
// Ports on this computer for tests that need one of a kind.
#include "platform/Sockets.h"

namespace testsupport {

// A port that refuses connections for the rest of the test program: a socket
// of ours stays bound to it and never listens, so the system hands the port
// to no one else meanwhile. A port that was merely free a moment ago may
// meanwhile be given to a server of another test running beside this one,
// and a connection meant to be refused reaches it.
inline int ClosedPort() {
    platform::SocketStartup(0x0101);
    const platform::Socket s = platform::CreateTcpSocket();
    platform::Bind(s, {127, 0, 0, 1}, 0);
    return platform::LocalPort(s);  // the socket stays open until the program ends
}

// A port that is free now on every local interface, released again for a
// server the test starts later.
inline int FreePort() {
    platform::SocketStartup(0x0101);
    const platform::Socket s = platform::CreateTcpSocket();
    platform::Bind(s, {0, 0, 0, 0}, 0);
    const int port = platform::LocalPort(s);
    platform::CloseSocket(s);
    return port;
}

}  // namespace testsupport
