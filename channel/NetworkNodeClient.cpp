// NetworkNodeClient: construction, the connection and its closing.
#include "channel/NetworkNodeClient.h"

#include <algorithm>
#include <utility>

#include "channel/SocketErrorTables.h"
#include "log/Format.h"
#include "log/ThreadFailure.h"

namespace {

const char* const kNotConnected = "Not Connected";

const char* const kInitAttempt =
    "NetworkNodeClient::InitializeClient() - Attempting to initialize Message Client connection.  serverName: %s, "
    "portNumber: %i";
const char* const kInitAlready =
    "NetworkNodeClient::InitializeClient() - Attempting to initialize Message Client that has already been "
    "initialized, unable to re-initialize";
const char* const kInitCreating = "NetworkNodeClient::InitializeClient() - Attempting to create Client Socket";
const char* const kInitClientFailed = "NetworkNodeClient::InitializeClient() - Failure: Unable to initialize client";
const char* const kInitCreated = "NetworkNodeClient::InitializeClient() - Client Socket created successfully";
const char* const kInitRequesting =
    "NetworkNodeClient::InitializeClient() - Attempting to request information about our connection.";
const char* const kInitMessageClientFailed =
    "NetworkNodeClient::InitializeClient() - Failure: Unable to initialize message client";
const char* const kInitRequested = "NetworkNodeClient::InitializeClient() - Request for information was successful.";
const char* const kInitConnecting =
    "NetworkNodeClient::InitializeClient() - Attempting to establish a connection to our server.";
const char* const kInitConnected = "NetworkNodeClient::InitializeClient() - Connection successfully established";
const char* const kInitDone = "NetworkNodeClient::InitializeClient() - Message Client successfully initialized";

const char* const kShutdownAttempt = "NetworkNodeClient::ShutdownClient() - Attempting to Shutdown Message Client";
const char* const kShutdownNotInitialized =
    "NetworkNodeClient::ShutdownClient() - Unable to Close Message Client, Client has not yet been initialized";
const char* const kShutdownClosing = "NetworkNodeClient::ShutdownClient() - Attempting to Close Message Client Socket";
const char* const kShutdownCloseFailed = "NetworkNodeClient::ShutdownClient() - Unable to Close Message Client Socket";
const char* const kShutdownClosed =
    "NetworkNodeClient::ShutdownClient() - Attempt to Close Message Client Socket was successful";

const char* const kIdentify = "-RequestApplicationName";

// One stream server of each kind, in the table's order.
template <std::size_t... Index>
std::array<NodeConnectionClient, kStreamKindCount> MakeStreamServers(std::index_sequence<Index...>) {
    return {NodeConnectionClient(kStreamKinds[Index].kind)...};
}

}  // namespace

NetworkNodeClient::NetworkNodeClient()
    : mStreamServers(MakeStreamServers(std::make_index_sequence<kStreamKindCount>())),
      mInitialized(false),
      mSocket(platform::kInvalidSocket),
      mServerName(kNotConnected),
      mServerIPAddress(kNotConnected),
      mServerApplicationName(kNotConnected),
      mStreamsInitialized(false) {
    for (NodeConnectionClient& server : mStreamServers) {
        server.SetLogFile(mLogFile);
        server.SetObjectIds(mObjectIds);
    }

    // The result is not examined: after a failed start-up every later socket
    // call fails and reports through its own table. The log is not open yet,
    // so a start-up line is dropped.
    SocketStartup();
}

// A stream server still running here (a set-up that stopped part way on a
// client whose shutdown never came) is stopped while its lines can still
// reach the log.
NetworkNodeClient::~NetworkNodeClient() {
    mDeferStreamJoins = false;
    if (!mShutDownForDestruction) ShutdownBeforeDestruction();
    JoinStoppedStreams();
    mLogFile.CloseLogFile();
}

void NetworkNodeClient::ShutdownBeforeDestruction() {
    ShutdownClient();
    StopStreamServers(false);
    mShutDownForDestruction = true;
}

int NetworkNodeClient::SocketStartup() {
    const int result = platform::SocketStartup(0x0101);
    const std::string line = SocketErrorLine(errortables::kSocketStartup, result);
    if (line.empty()) return 0;
    mLogFile.WriteLogEntry(LogLevel::Error, line);
    return -1;
}

bool NetworkNodeClient::OpenLogFile(const std::string& fileName) { return mLogFile.OpenLogFile(fileName) == 0; }

std::string NetworkNodeClient::LogTableLine(const platform::SocketErrorTable& table, int code) {
    std::string line = SocketErrorLine(table, code);
    if (!line.empty()) mLogFile.WriteLogEntry(LogLevel::Error, line);
    return line;
}

int NetworkNodeClient::CloseCommandSocket() {
    std::lock_guard<std::mutex> lock(mSocketLock);
    if (platform::CloseSocket(mSocket) != 0) return -1;
    mSocket = platform::kInvalidSocket;
    return 0;
}

void NetworkNodeClient::AbortExchange() {
    std::lock_guard<std::mutex> lock(mSocketLock);
    if (mSocket == platform::kInvalidSocket) return;
    mAborted = true;
    platform::ShutdownSocket(mSocket);
}

bool NetworkNodeClient::InitializeClient(const std::string& serverName, int portNumber) {
    mLogFile.WriteLogEntry(LogLevel::Notice, FormatText(kInitAttempt, serverName.c_str(), portNumber));
    if (mInitialized) {
        mLogFile.WriteLogEntry(LogLevel::Warning, kInitAlready);
        threadfailure::Note(FailureCause::Already, kInitAlready);
        return false;
    }

    mLogFile.WriteLogEntry(LogLevel::Notice, kInitCreating);
    platform::Socket created = platform::kInvalidSocket;
    if (CreateSocket(created) != 0) {
        mLogFile.WriteLogEntry(LogLevel::Error, kInitClientFailed);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mSocketLock);
        mSocket = created;
        mAborted = false;
    }

    mLogFile.WriteLogEntry(LogLevel::Notice, kInitCreated);
    mLogFile.WriteLogEntry(LogLevel::Notice, kInitRequesting);
    platform::Ipv4Address hostEntry{};
    if (GetServerInfo(hostEntry, serverName) != 0) {
        mLogFile.WriteLogEntry(LogLevel::Error, kInitMessageClientFailed);
        // Nothing else will ever close this socket: close it now rather than
        // leave it to be overwritten by the next attempt.
        CloseCommandSocket();
        return false;
    }

    mLogFile.WriteLogEntry(LogLevel::Notice, kInitRequested);
    mLogFile.WriteLogEntry(LogLevel::Notice, kInitConnecting);
    if (ConnectToServer(mSocket, hostEntry, portNumber) != 0) {
        mLogFile.WriteLogEntry(LogLevel::Error, kInitMessageClientFailed);
        CloseCommandSocket();
        return false;
    }
    mLogFile.WriteLogEntry(LogLevel::Notice, kInitConnected);
    // Their results are not examined: a socket that cannot take them only
    // waits as it always did.
    platform::SetReceiveTimeout(mSocket, mCommandTimeout);
    platform::SetSendTimeout(mSocket, mCommandTimeout);

    mFrameReader.Clear();
    mServerIPAddress = platform::DottedDecimal(hostEntry);
    mServerAddress = hostEntry;
    mServerName = serverName;
    mInitialized = true;

    // The reply is a status, a blank and the name. A failed send has already
    // shut the connection down, and the name stays as it was.
    if (SendMessage(kIdentify)) {
        RecieveMessage(mServerApplicationName);
        const size_t blank = mServerApplicationName.find(' ');
        if (blank != std::string::npos) mServerApplicationName.erase(0, blank + 1);
    }

    mLogFile.WriteLogEntry(LogLevel::Notice, kInitDone);
    return true;
}

int NetworkNodeClient::CreateSocket(platform::Socket& socket) {
    socket = platform::CreateTcpSocket();
    if (socket == platform::kInvalidSocket) {
        const int code = platform::LastSocketError();
        threadfailure::Note(FailureCause::System, LogTableLine(errortables::kCreateSocket, code));
        return -1;
    }
    return 0;
}

int NetworkNodeClient::GetServerInfo(platform::Ipv4Address& hostEntry, const std::string& serverName) {
    if (platform::ResolveIpv4(serverName, hostEntry) != 0) {
        const int code = platform::LastSocketError();
        threadfailure::Note(FailureCause::ConnectFailed, LogTableLine(errortables::kGetServerInfo, code));
        return -1;
    }
    return 0;
}

int NetworkNodeClient::ConnectToServer(platform::Socket socket, const platform::Ipv4Address& hostEntry,
                                       int portNumber) {
    // The low 16 bits of the number, as the socket address has always taken it.
    if (platform::ConnectWithin(socket, hostEntry, static_cast<std::uint16_t>(portNumber), mCommandTimeout) != 0) {
        const int code = platform::LastSocketError();
        const std::string line = LogTableLine(errortables::kConnectToServer, code);
        threadfailure::Note(mAborted ? FailureCause::Cancelled : FailureCause::ConnectFailed, line);
        return -1;
    }
    return 0;
}

void NetworkNodeClient::SetCommandTimeout(int milliseconds) {
    mCommandTimeout = milliseconds;
    if (mInitialized) {
        platform::SetReceiveTimeout(mSocket, milliseconds);
        platform::SetSendTimeout(mSocket, milliseconds);
    }
}

void NetworkNodeClient::ProcessCloseError(int errorCode) { LogTableLine(errortables::kClose, errorCode); }

void NetworkNodeClient::ShutdownLostConnection() {
    mConnectionLost = true;
    ShutdownClient();
}

bool NetworkNodeClient::ShutdownClient() {
    if (mShuttingDown) {
        // Reached from an exchange of the shutdown under way: the connection
        // is gone, and the outer call finishes the closing.
        mConnectionLost = true;
        return false;
    }
    mLogFile.WriteLogEntry(LogLevel::Notice, kShutdownAttempt);
    if (!mInitialized) {
        mLogFile.WriteLogEntry(LogLevel::Warning, kShutdownNotInitialized);
        mConnectionLost = false;
        return false;
    }

    // A connection already found lost closes its streams without exchanges:
    // a server that let one request time out would let every close time out
    // too, and a hung server must cost one time-out per request.
    mShuttingDown = true;
    if (mStreamsInitialized) {
        CloseKnownStreams();
        StopStreamServers(true);
    } else {
        // A set-up that failed part way left the kinds before the failure
        // listening, with their threads running: stop them too.
        StopStreamServers(false);
    }
    mStreamsInitialized = false;

    mLogFile.WriteLogEntry(LogLevel::Notice, kShutdownClosing);
    const bool closed = CloseCommandSocket() == 0;
    mShuttingDown = false;
    mConnectionLost = false;
    if (!closed) {
        ProcessCloseError(platform::LastSocketError());
        mLogFile.WriteLogEntry(LogLevel::Error, kShutdownCloseFailed);
        return false;
    }
    mLogFile.WriteLogEntry(LogLevel::Notice, kShutdownClosed);
    mFrameReader.Clear();
    mServerIPAddress = kNotConnected;
    mServerAddress = {};
    mServerName = kNotConnected;
    mInitialized = false;
    return true;
}

// Every complete pair of the lists, whether or not its stream was opened; an
// object opened more than once is closed as often, so the server hears the
// close that balances its last open. Then the objects that a newer list no
// longer names. Once an exchange has found the connection lost, the server
// can hear no more closes; the rest are still counted down, without
// exchanges, so that no open count survives into the next connection.
void NetworkNodeClient::CloseKnownStreams() {
    const size_t pairs = std::min(mObjectNames.size(), mDataTypes.size());
    for (size_t i = 0; i < pairs; ++i) {
        const NodeConnectionClient* node = StreamServerOf(mDataTypes[i]);
        while (node != nullptr && node->StreamObjectCount(mObjectNames[i]) > 1) {
            CloseStream(mObjectNames[i], mDataTypes[i]);
        }
        CloseStream(mObjectNames[i], mDataTypes[i]);
    }
    for (NodeConnectionClient* node : StreamServers()) {
        while (!node->GetStreamObjects().empty()) {
            const std::string name = node->GetStreamObjects().front();
            CloseStream(name, node->GetKind().dataType);
        }
    }
}
