#pragma once
// A port on this computer that refuses connections for the rest of the test
// program: a socket of ours stays bound to it and never listens, so the
// system hands the port to no one else meanwhile. A port that was merely
// free a moment ago may meanwhile be given to a server of another test
// running beside this one, and a connection meant to be refused reaches it.
#include "platform/Sockets.h"

namespace testsupport {

inline int ClosedPort() {
    platform::SocketStartup(0x0101);
    const platform::Socket s = platform::CreateTcpSocket();
    platform::Bind(s, {127, 0, 0, 1}, 0);
    return platform::LocalPort(s);  // the socket stays open until the program ends
}

}  // namespace testsupport
