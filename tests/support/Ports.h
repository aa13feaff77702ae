#pragma once
// Ports on this computer for tests that need one of a kind.
#include <vector>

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

// Ports that are free now on every local interface, released again for
// servers the test starts later; all of them are held until the last is
// chosen, so no two are the same.
inline std::vector<int> FreePorts(int count) {
    platform::SocketStartup(0x0101);
    std::vector<platform::Socket> held;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        held.push_back(platform::CreateTcpSocket());
        platform::Bind(held.back(), {0, 0, 0, 0}, 0);
        ports.push_back(platform::LocalPort(held.back()));
    }
    for (const platform::Socket s : held) platform::CloseSocket(s);
    return ports;
}

inline int FreePort() { return FreePorts(1).front(); }

}  // namespace testsupport
