/*
 * Opens the port-query and command listeners, accepts connections on detached threads and hands
 * each to a SimSession, and holds what every session shares: the options, the clock, connection
 * ids and the command log. Start must succeed before Run, which starts one accept loop per open
 * listener and then only sleeps for the lifetime. Sessions call back into the server for the
 * clock, stream rates, one-client command ports and free ports, so the server must outlive every
 * session thread. The command log and the stream lines on standard output share one lock.
 */
#include "tools/quorvex-sim/SimServer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "tools/quorvex-sim/SimSession.h"

namespace sim {
namespace {

std::int64_t UnixMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The client's receive clock (receiveclock::Now), in microseconds.
std::int64_t SteadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// How long a command port opened for one client waits for that client.
constexpr int kOneClientWaitMilliseconds = 60000;

// Per thread, the socket error of the last failed bind or listen in OpenListener; it is read right
// after the call on the same thread, so listeners opened on different threads never see each
// other's codes.
thread_local int lastListenError = 0;

// Guards gLog and standard output for both LogCommand and Say, so a stream line never lands inside
// a log line, even when the log is standard output.
std::mutex gLogLock;
std::FILE* gLog = nullptr;

}  // namespace

// The Start clock counts from this moment, not from Start or Run.
SimServer::SimServer(SimOptions options) : mOptions(std::move(options)), mStartMicroseconds(UnixMicroseconds()) {}

bool SimServer::Start(std::string& error) {
    if (platform::SocketStartup(0x0101) != 0) {
        error = "the socket library did not start";
        return false;
    }
    if (platform::ResolveIpv4(mOptions.bindAddress, mBindAddress) != 0) {
        error = "cannot resolve the address " + mOptions.bindAddress;
        return false;
    }
    if (!mOptions.logFile.empty()) {
        // Opening with "w" empties a log file that already exists.
        gLog = mOptions.logFile == "-" ? stdout : std::fopen(mOptions.logFile.c_str(), "w");
        if (gLog == nullptr) {
            error = "cannot open the log " + mOptions.logFile;
            return false;
        }
    }
    // A port of 0 is passed on and the port actually bound is what QueryPort reports; a negative
    // port leaves the listener off.
    if (mOptions.queryPort >= 0) {
        mQueryListener = OpenListenerWaiting(mOptions.queryPort, mQueryPort);
        if (mQueryListener == platform::kInvalidSocket) {
            error = "cannot listen on the port-query port " + std::to_string(mOptions.queryPort) + " (error " +
                    std::to_string(lastListenError) + ")";
            return false;
        }
    }
    if (mOptions.commandPort >= 0) {
        mCommandListener = OpenListenerWaiting(mOptions.commandPort, mCommandPort);
        if (mCommandListener == platform::kInvalidSocket) {
            error = "cannot listen on the command port " + std::to_string(mOptions.commandPort) + " (error " +
                    std::to_string(lastListenError) + ")";
            return false;
        }
    }
    return true;
}

platform::Socket SimServer::OpenListener(int port, int& boundPort) {
    platform::Socket s = platform::CreateTcpSocket();
    if (s == platform::kInvalidSocket) return s;
    // Both bind and listen must succeed; the backlog of 16 bounds the connections waiting to be
    // accepted.
    if (platform::Bind(s, mBindAddress, static_cast<std::uint16_t>(port)) != 0 || platform::Listen(s, 16) != 0) {
        // The caller reports the failure: keep its code past the close.
        const int code = platform::LastSocketError();
        platform::CloseSocket(s);
        lastListenError = code;
        return platform::kInvalidSocket;
    }
    boundPort = platform::LocalPort(s);
    return s;
}

platform::Socket SimServer::OpenListenerWaiting(int port, int& boundPort) {
    // With portWaitSeconds 0 the deadline has passed by the first failure, so the port is tried
    // once; with 5, a held port is tried about every 200 ms for 5 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(mOptions.portWaitSeconds);
    for (;;) {
        const platform::Socket s = OpenListener(port, boundPort);
        // Any failure other than address-in-use is returned at once, since waiting would not
        // change it.
        if (s != platform::kInvalidSocket || lastListenError != platform::wsa::kAddressInUse ||
            std::chrono::steady_clock::now() >= deadline) {
            return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void SimServer::Run() {
    if (mQueryListener != platform::kInvalidSocket) {
        // Run returns when the lifetime ends; it does not stop these detached loops.
        std::thread([this] { AcceptLoop(mQueryListener, mQueryPort, true, false); }).detach();
    }
    if (mCommandListener != platform::kInvalidSocket) {
        std::thread([this] { AcceptLoop(mCommandListener, mCommandPort, false, false); }).detach();
    }
    if (mOptions.lifetimeSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(mOptions.lifetimeSeconds));
    } else {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void SimServer::AcceptLoop(platform::Socket listener, int port, bool queryPort, bool once) {
    for (;;) {
        // A one-client listener waits at most a minute for its client; a timeout or error ends the
        // loop without accepting.
        if (once && platform::WaitReadable(listener, kOneClientWaitMilliseconds) != 1) break;
        const platform::Socket connection = platform::Accept(listener);
        if (connection == platform::kInvalidSocket) {
            if (once) break;
            // The pause keeps a listener whose accepts keep failing from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        StartSession(connection, port, queryPort);
        if (once) break;
    }
    // Only a one-client listener is closed here; the main listeners are never closed by this loop.
    if (once) platform::CloseSocket(listener);
}

void SimServer::StartSession(platform::Socket connection, int port, bool queryPort) {
    const int id = NextConnectionId();
    // The session is built and destroyed on this thread, and its destructor closes the connection
    // once Run returns; the captured this is why the server must outlive the thread.
    std::thread([this, connection, port, queryPort, id] {
        SimSession session(*this, connection, id, port, queryPort);
        session.Run();
    }).detach();
}

std::int64_t SimServer::Timestamp() const {
    std::int64_t now = 0;
    switch (mOptions.clock) {
        case SimOptions::Clock::Unix: now = UnixMicroseconds(); break;
        case SimOptions::Clock::Start: now = UnixMicroseconds() - mStartMicroseconds; break;
        case SimOptions::Clock::Steady: now = SteadyMicroseconds(); break;
    }
    if (mOptions.clockDrift != 0.0) {
        // Drift scales the clock's reading before the offset is added, so the offset is not
        // stretched: at 100 ppm and a reading of 10,000,000 µs, 1,000 µs is added, then
        // clockOffset; a negative drift runs slow.
        now += static_cast<std::int64_t>(std::llround(static_cast<double>(now) * mOptions.clockDrift * 1e-6));
    }
    return now + mOptions.clockOffset;
}

// The client will connect to this port as its command connection; the port
// serves that one client as the direct command port would.
int SimServer::OpenPortForOneClient() {
    int port = -1;
    // Port 0 lets the system choose, on the same address as the main listeners.
    const platform::Socket listener = OpenListener(0, port);
    if (listener == platform::kInvalidSocket) return -1;
    // That loop closes this listener after its one connection, or after a minute without one.
    std::thread([this, listener, port] { AcceptLoop(listener, port, false, true); }).detach();
    return port;
}

// A port for one of the client's stream servers, which listen on every
// address: free on all of them, not only on the address this server listens
// on, where a port held elsewhere (an outgoing connection from 127.0.0.2, say)
// would still look free.
int SimServer::FreePort() {
    const platform::Socket s = platform::CreateTcpSocket();
    if (s == platform::kInvalidSocket) return -1;
    const int port = platform::Bind(s, {0, 0, 0, 0}, 0) == 0 ? platform::LocalPort(s) : -1;
    // Closed at once, so the port is known free only at this moment; another program may take it
    // before the client listens on it.
    platform::CloseSocket(s);
    return port;
}

int SimServer::NextConnectionId() {
    std::lock_guard<std::mutex> lock(mLock);
    // Ids start at 1 and are unique across all listeners.
    return ++mConnections;
}

void SimServer::Say(const std::string& text) {
    std::lock_guard<std::mutex> lock(gLogLock);
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

double SimServer::StreamRate(const std::string& kindCode) const {
    const auto rate = mOptions.streamRates.find(kindCode);
    // A kind without an entry of its own, including an unknown code, gets streamRate.
    return rate != mOptions.streamRates.end() ? rate->second : mOptions.streamRate;
}

void SimServer::LogCommand(int connection, int port, const std::string& text) {
    std::lock_guard<std::mutex> lock(gLogLock);
    // With no log file configured, commands are not logged.
    if (gLog == nullptr) return;
    std::fprintf(gLog, "%d %d %s\n", connection, port, text.c_str());
    std::fflush(gLog);
}

}  // namespace sim
