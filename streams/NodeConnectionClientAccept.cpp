// NodeConnectionClient: the listening socket and the accept, with the check
// that a data connection comes from the server's host.
#include <chrono>

#include "log/Format.h"
#include "streams/NodeConnectionClient.h"
#include "streams/StreamSocketErrors.h"

namespace {

// How often a receive thread waiting for the server's connection looks at its
// stop flag. Waking a blocked accept by closing its socket is not reliable on
// every system, so the accept waits in slices instead.
constexpr int kAcceptSliceMilliseconds = 50;

const char* const kConnectionRefused =
    "NodeConnectionClient::AcceptClientSocket() - Warning, connection refused, it did not come from the server's "
    "host.  peerAddress: %s, mStreamType: %s, refusedWithoutLine: %u";

const platform::Ipv4Address kAnyAddress{0, 0, 0, 0};
// The address a system sends its own loopback traffic from; no packet from
// another host gets in with it.
const platform::Ipv4Address kLoopbackAddress{127, 0, 0, 1};
// A flood of refused connections writes the first line and then at most one
// a second, each with the number refused meanwhile.
constexpr auto kRefusalLineInterval = std::chrono::seconds(1);

}  // namespace

bool NodeConnectionClient::CreateSocket() {
    const platform::Socket s = platform::CreateTcpSocket();
    if (s == platform::kInvalidSocket) {
        WriteLogLine(LogLevel::Error, StreamSocketErrorLine(StreamSocketOperation::CreateSocket,
                                                            platform::LastSocketError(), mStreamType));
        return false;
    }
    mServerSocket = s;
    return true;
}

bool NodeConnectionClient::BindSocket(int portNumber) {
    const auto port = static_cast<std::uint16_t>(static_cast<unsigned>(portNumber) & 0xFFFFu);
    if (platform::Bind(mServerSocket, kAnyAddress, port) != 0) {
        WriteLogLine(LogLevel::Error, StreamSocketErrorLine(StreamSocketOperation::BindSocket,
                                                            platform::LastSocketError(), mStreamType));
        return false;
    }
    return true;
}

bool NodeConnectionClient::ListenToSocket() {
    if (platform::Listen(mServerSocket, 2) != 0) {
        WriteLogLine(LogLevel::Error, StreamSocketErrorLine(StreamSocketOperation::ListenToSocket,
                                                            platform::LastSocketError(), mStreamType));
        return false;
    }
    return true;
}

bool NodeConnectionClient::AcceptClientSocket() {
    const platform::Socket listener = mServerSocket;
    for (;;) {
        if (mStopRequested) return false;
        if (platform::WaitReadable(listener, kAcceptSliceMilliseconds) == 0) continue;
        if (mStopRequested) return false;
        // Readable or failed: the accept says which.
        platform::Ipv4Address peer{};
        const platform::Socket accepted = platform::Accept(listener, peer);
        if (accepted == platform::kInvalidSocket) {
            const int code = platform::LastSocketError();
            if (mStopRequested) return false;
            WriteLogLine(LogLevel::Error,
                         StreamSocketErrorLine(StreamSocketOperation::AcceptClientSocket, code, mStreamType));
            return false;
        }
        // Every pass that does not wait takes one connection off the queue,
        // so a flood of strangers costs a pass each and never spins.
        if (!ComesFromServerHost(accepted, peer)) {
            RefuseConnection(accepted, peer);
            continue;
        }
        mClientSocket = accepted;
        return true;
    }
}

// The server's host is the command connection's server, or this computer
// when the server runs here. A server here connects to one of this
// computer's addresses and its connection comes from that same address; only
// a connection to another loopback address than 127.0.0.1 (127.0.1.1, which
// some systems give the computer's own name) comes from 127.0.0.1 instead.
bool NodeConnectionClient::ComesFromServerHost(platform::Socket connection, const platform::Ipv4Address& peer) const {
    if (peer == mServerAddress || peer == kLoopbackAddress) return true;
    platform::Ipv4Address local{};
    return platform::LocalAddress(connection, local) == 0 && peer == local;
}

// Reset rather than an orderly close: nothing of the connection stays behind
// waiting for a peer that may never answer.
void NodeConnectionClient::RefuseConnection(platform::Socket connection, const platform::Ipv4Address& peer) {
    platform::SetAbortiveClose(connection);
    if (platform::CloseSocket(connection) != 0) ProcessCloseError(platform::LastSocketError());
    mHealth.AddRefused();
    const auto now = std::chrono::steady_clock::now();
    if (mRefusalLogged && now - mLastRefusalLine < kRefusalLineInterval) {
        ++mRefusalsNotLogged;
        return;
    }
    WriteLogLine(LogLevel::Warning, FormatText(kConnectionRefused, platform::DottedDecimal(peer).c_str(),
                                               mStreamType.c_str(), mRefusalsNotLogged));
    mRefusalLogged = true;
    mLastRefusalLine = now;
    mRefusalsNotLogged = 0;
}
