#include "streams/NodeConnectionClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>

#include "log/Format.h"
#include "platform/Thread.h"
#include "streams/RecordPath.h"
#include "streams/RecordSource.h"
#include "streams/StreamSocketErrors.h"

namespace {

// How often a receive thread waiting for the server's connection looks at its
// stop flag. Waking a blocked accept by closing its socket is not reliable on
// every system, so the accept waits in slices instead.
constexpr int kAcceptSliceMilliseconds = 50;
// How long CloseServerStream waits before it writes its wait line; it goes on
// waiting after that, since the thread's fields must outlive the thread.
constexpr auto kThreadEndWait = std::chrono::milliseconds(500);
// The system's code for a wait that could never end: the receive thread
// waiting for itself (ERROR_POSSIBLE_DEADLOCK).
constexpr int kWaitOnItselfError = 1131;

const char* const kClosedGracefully =
    "NodeConnectionClient::RecieveData() - Attempt to recieve data has failed, socket has been closed gracefully.  "
    "mStreamType: %s";
const char* const kThreadTerminated =
    "NodeConnectionClient::CloseServerStream() - mDmaProcessor thread has been terminated successfully.";
const char* const kThreadNotTerminated =
    "NodeConnectionClient::CloseServerStream() - Error, mDmaProcessor thread was unable to terminate. lastError: %i";
const char* const kWaitFailed =
    "NodeConnectionClient::CloseServerStream() - Error, call to WaitForSingleObject() failed for thread "
    "mDmaProcessor. lastError: %i";
const char* const kWaitCompleted =
    "NodeConnectionClient::CloseServerStream() - WaitForSingleObject for mDmaProcessor thread completed successfully.";
const char* const kBufferFailed =
    "NodeConnectionClient::CreateRecieveBuffer() - Error memory allocating failed, a null value was returned.  "
    "mRecvBufferSize: %i, mStreamType: %s";
const char* const kThreadFailed =
    "NodeConnectionClient::InitServerStream() - Error, unable to create new thread, AfxBeginThread() returned a "
    "null.  mStreamType: %s";
// Our own line: the thread-creation line would send a reader looking for a
// system that ran out of threads.
const char* const kStartFromOwnCallback =
    "NodeConnectionClient::InitServerStream() - Error, the stream cannot be started from its own callback, its "
    "receive thread would have to replace itself.  mStreamType: %s";
const char* const kAddAttempt =
    "NodeConnectionClient::AddStreamObject() - Notice, Attempting to add object to our stream list, objectName: %s, "
    "mStreamType %s.";
const char* const kAddIncremented =
    "NodeConnectionClient::AddStreamObject() - Notice, Stream Object is already in our list, count has been "
    "incremented.  count: %i, mStreamType %s.";
const char* const kAddAppended =
    "NodeConnectionClient::AddStreamObject() - Notice, Attempt to add stream object to our list was successful.  "
    "objectName: %s, mStreamType %s.";
const char* const kRemoveAttempt =
    "NodeConnectionClient::RemoveStreamObject() - Notice, Attempting to remove object from our stream list, "
    "objectName: %s, mStreamType %s.";
const char* const kRemoveDecremented =
    "NodeConnectionClient::RemoveStreamObject() - Notice, Stream Object count has been decremented.  count: %i, "
    "mStreamType %s.";
const char* const kRemoveRemoved =
    "NodeConnectionClient::RemoveStreamObject() - Notice, Stream Object count was zero, therefore object has been "
    "removed.  objectName: %s, mStreamType %s.";
const char* const kRemoveNotFound =
    "NodeConnectionClient::RemoveStreamObject() - Error, Attempt to remove object from our list failed, the object "
    "was not found.  objectName: %s, mStreamType %s.";

const char* const kConnectionRefused =
    "NodeConnectionClient::AcceptClientSocket() - Warning, connection refused, it did not come from the server's "
    "host.  peerAddress: %s, mStreamType: %s, refusedWithoutLine: %u";

// Records up to this size are copied by moves the compiler writes out.
constexpr int kInlineCopyBytes = 256;

const platform::Ipv4Address kAnyAddress{0, 0, 0, 0};
// The address a system sends its own loopback traffic from; no packet from
// another host gets in with it.
const platform::Ipv4Address kLoopbackAddress{127, 0, 0, 1};
// A flood of refused connections writes the first line and then at most one
// a second, each with the number refused meanwhile.
constexpr auto kRefusalLineInterval = std::chrono::seconds(1);

// The kind's line for a record whose source field selects no name, with the
// field's value for its %i.
std::string RejectFormat(const StreamKindInfo& kind) {
    if (kind.sourceName == nullptr) return std::string();
    return std::string("NodeConnectionClient") + kind.code +
           "::ExecuteCallback() - Error, we have encountered an invalid " + kind.sourceName +
           " from our kovane buffer.  " + kind.sourceLabel + ": %i";
}

}  // namespace

NodeConnectionClient::NodeConnectionClient(StreamKind kind)
    : mKind(StreamKindOf(kind)),
      mRecordSize(mKind.recordSize),
      mStreamType(mKind.streamType),
      mRejectFormat(RejectFormat(mKind)) {}

// The receive thread calls ExecuteCallback, which uses the members, so it
// ends before they go; also the sockets of a start that failed part way,
// which would keep a port bound.
NodeConnectionClient::~NodeConnectionClient() { StopReceiving(); }

void NodeConnectionClient::SetCallbackFunction(StreamKind kind, StreamCallbackFunction callback, void* context) {
    if (kind == mKind.kind) mCallback.Publish(StreamCallbackPair{context, callback});
}

void NodeConnectionClient::UpdateObjectNameList(const std::vector<std::string>& objectNames,
                                                const std::vector<std::string>& dataTypes) {
    std::vector<SourceName> names;
    for (std::string& name : recordsource::SelectSourceNames(objectNames, dataTypes, mKind)) {
        names.emplace_back(std::move(name));
    }
    mSourceNames.Publish(std::move(names));
}

std::vector<std::string> NodeConnectionClient::GetSourceNames() const {
    const auto names = mSourceNames.Load();
    std::vector<std::string> copy;
    copy.reserve(names->size());
    for (const SourceName& name : *names) copy.push_back(name.Name());
    return copy;
}

void NodeConnectionClient::SetLogFile(ClientLogFile& logFile) { mLogFile = &logFile; }

void NodeConnectionClient::WriteLogLine(LogLevel level, const std::string& text) {
    if (mLogFile != nullptr) mLogFile->WriteLogEntry(level, text);
}

bool NodeConnectionClient::InitServerStream(int portNumber, const platform::Ipv4Address& serverAddress) {
    // A callback cannot restart its own stream: the thread it runs on would
    // go on into a buffer that is being replaced.
    if (CalledFromReceiveThread()) {
        WriteLogLine(LogLevel::Error, FormatText(kStartFromOwnCallback, mStreamType.c_str()));
        return false;
    }
    if (HoldsServerStream()) CloseServerStream();
    mStopRequested = false;

    if (!CreateSocket()) return false;
    if (!BindSocket(portNumber)) return false;
    if (!ListenToSocket()) return false;
    if (!CreateRecieveBuffer()) return false;
    mPortNumber = portNumber;
    mServerAddress = serverAddress;
    mBytesHeld = 0;
    // Each start reports its own first refusal.
    mRefusalLogged = false;
    mRefusalsNotLogged = 0;

    {
        std::lock_guard<std::mutex> lock(mThreadStateLock);
        mThreadRunning = true;
    }
    try {
        mDmaProcessor = std::thread(&NodeConnectionClient::DmaProcessorThread, this);
    } catch (const std::system_error&) {
        MarkThreadEnded();
        WriteLogLine(LogLevel::Error, FormatText(kThreadFailed, mStreamType.c_str()));
        return false;
    }
    return true;
}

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

bool NodeConnectionClient::CreateRecieveBuffer() {
    mRecvBuffer.reset();
    mReceiveBlock.reset();
    mRecvBufferSize = mRecordSize;
    mRecvBuffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(mRecvBufferSize)]());
    if (!mRecvBuffer) {
        WriteLogLine(LogLevel::Error, FormatText(kBufferFailed, mRecvBufferSize, mStreamType.c_str()));
        return false;
    }
    const int records = std::max(1, kReceiveBlockBytes / mRecordSize);
    mReceiveBlockSize = records * mRecordSize;
    mReceiveBlock.reset(new (std::nothrow) unsigned char[static_cast<size_t>(mReceiveBlockSize)]);
    if (!mReceiveBlock) {
        WriteLogLine(LogLevel::Error, FormatText(kBufferFailed, mReceiveBlockSize, mStreamType.c_str()));
        return false;
    }
    return true;
}

unsigned NodeConnectionClient::DmaProcessorThread(NodeConnectionClient* server) {
    platform::RaiseCurrentThreadPriority();
    if (server->AcceptClientSocket()) {
        server->mHealth.SetConnected(true);
        while (server->RecieveData()) {
        }
        server->mHealth.SetConnected(false);
    }
    server->MarkThreadEnded();
    return 0;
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

// One receive per call, as much as the block has room for; every record it
// completes is copied into the record buffer and delivered from there, and a
// trailing part of a record moves to the front of the block to be completed
// by the next receive.
bool NodeConnectionClient::RecieveData() {
    unsigned char* const block = mReceiveBlock.get();
    int received;
    for (;;) {
        if (mStopRequested) return false;
        received = platform::Receive(mClientSocket, block + mBytesHeld, mReceiveBlockSize - mBytesHeld);
        if (received >= 0) break;
        const int code = platform::LastSocketError();
        if (mStopRequested) return false;
        // A signal interrupting the wait is no failure of the connection.
        if (code == platform::wsa::kInterrupted) continue;
        ProcessRecieveError(code);
        return false;
    }
    if (received == 0) {
        if (!mStopRequested) WriteLogLine(LogLevel::Notice, FormatText(kClosedGracefully, mStreamType.c_str()));
        return false;
    }

    mHealth.AddBytes(received);
    const int held = mBytesHeld + received;
    const int offset = DeliverRecords(block, held);
    if (offset < 0) return false;
    mRecord = nullptr;
    mBytesHeld = held - offset;
    if (offset > 0 && mBytesHeld > 0) std::memmove(block, block + offset, static_cast<size_t>(mBytesHeld));
    return true;
}

ORB_RECORD_PATH void NodeConnectionClient::HandToCallback(const StreamCallbackPair& callback,
                                                          const SourceName& objectName) {
    // Counted before the call, so a callback reading the figures sees its own record.
    mHealth.AddDelivered();
    callback.mCallbackFunction(callback.mCallbackContext, mRecord, 1, objectName.Copy());
}

template <StreamKind Kind>
ORB_RECORD_PATH void NodeConnectionClient::ExecuteCallbackOf() {
    constexpr StreamKindInfo kKind = StreamKindOf(Kind);
    const StreamCallbackPair callback = mCallback.Current();
    if (!callback.IsSet()) return;
    const std::vector<SourceName>& names = mSourceNames.Current();
    if constexpr (kKind.sourceOffset < 0) {
        // No source field: the kind's first object, or no name at all; such
        // a record is never rejected.
        static const SourceName kNoObject;
        HandToCallback(callback, names.empty() ? kNoObject : names.front());
    } else {
        const std::int64_t index = recordsource::ReadSourceField(kKind, mRecord);
        if (!recordsource::IsValidIndex(index, names.size())) [[unlikely]] {
            RejectRecord(index);
            return;
        }
        HandToCallback(callback, names[static_cast<size_t>(index)]);
    }
}

// The record loop with the kind's record size and source field known to the
// compiler: the read of the source field becomes one load, and a small
// record's copy into the record buffer a few moves, with no call. A large
// record is copied by the library's copy, which is faster than the compiler's
// own at that size.
template <StreamKind Kind>
int NodeConnectionClient::DeliverRecordsOf(const unsigned char* block, int held) {
    constexpr int kSize = StreamKindOf(Kind).recordSize;
    unsigned char* const record = mRecvBuffer.get();
    int offset = 0;
    while (held - offset >= kSize) {
        if constexpr (kSize <= kInlineCopyBytes) {
            std::memcpy(record, block + offset, kSize);
        } else {
            // The same size, but one the compiler does not know: it calls the library.
            std::memcpy(record, block + offset, static_cast<size_t>(mRecordSize));
        }
        mRecord = record;
        ExecuteCallbackOf<Kind>();
        offset += kSize;
        if (mStopRequested) return -1;
    }
    return offset;
}

namespace {

// Calls f with the kind as a compile-time constant.
template <class F>
decltype(auto) WithKind(StreamKind kind, F&& f) {
    switch (kind) {
        case StreamKind::SE: return f(std::integral_constant<StreamKind, StreamKind::SE>());
        case StreamKind::ST: return f(std::integral_constant<StreamKind, StreamKind::ST>());
        case StreamKind::TT: return f(std::integral_constant<StreamKind, StreamKind::TT>());
        case StreamKind::CSC: return f(std::integral_constant<StreamKind, StreamKind::CSC>());
        case StreamKind::EV: return f(std::integral_constant<StreamKind, StreamKind::EV>());
        case StreamKind::VT: break;
    }
    return f(std::integral_constant<StreamKind, StreamKind::VT>());
}

}  // namespace

int NodeConnectionClient::DeliverRecords(const unsigned char* block, int held) {
    return WithKind(mKind.kind, [&](auto kind) { return DeliverRecordsOf<decltype(kind)::value>(block, held); });
}

void NodeConnectionClient::ExecuteCallback() {
    WithKind(mKind.kind, [&](auto kind) { ExecuteCallbackOf<decltype(kind)::value>(); });
}

void NodeConnectionClient::RejectRecord(std::int64_t sourceField) {
    mHealth.AddRejected();
    WriteLogLine(LogLevel::Error, FormatText(mRejectFormat.c_str(), static_cast<int>(sourceField)));
}

void NodeConnectionClient::ProcessRecieveError(int errorCode) {
    WriteLogLine(LogLevel::Error,
                 StreamSocketErrorLine(StreamSocketOperation::ProcessRecieveError, errorCode, mStreamType));
}

void NodeConnectionClient::ProcessCloseError(int errorCode) {
    WriteLogLine(LogLevel::Error,
                 StreamSocketErrorLine(StreamSocketOperation::ProcessCloseError, errorCode, mStreamType));
}

void NodeConnectionClient::MarkThreadEnded() {
    {
        std::lock_guard<std::mutex> lock(mThreadStateLock);
        mThreadRunning = false;
    }
    mThreadEndedSignal.notify_all();
}

bool NodeConnectionClient::IsReceiving() const {
    std::lock_guard<std::mutex> lock(mThreadStateLock);
    return mThreadRunning;
}

bool NodeConnectionClient::HoldsServerStream() const {
    return mDmaProcessor.joinable() || mServerSocket != platform::kInvalidSocket ||
           mClientSocket != platform::kInvalidSocket;
}

bool NodeConnectionClient::CalledFromReceiveThread() const {
    return mDmaProcessor.joinable() && mDmaProcessor.get_id() == std::this_thread::get_id();
}

int NodeConnectionClient::GetListeningPort() const {
    const platform::Socket s = mServerSocket;
    return s == platform::kInvalidSocket ? -1 : platform::LocalPort(s);
}

// The thread is never killed: shutting its sockets down makes its accept or
// receive return, and the stop flag keeps it from starting another. The
// listening socket is waited on in short slices, so it needs no wake-up on
// systems where shutting a listener down does not wake its accept.
bool NodeConnectionClient::WakeReceiveThread(int& errorCode) {
    mStopRequested = true;
    errorCode = 0;
    bool woken = true;
    const platform::Socket listener = mServerSocket;
    if (listener != platform::kInvalidSocket) platform::ShutdownSocket(listener);
    const platform::Socket connection = mClientSocket;
    if (connection != platform::kInvalidSocket && platform::ShutdownSocket(connection) != 0 && IsReceiving()) {
        errorCode = platform::LastSocketError();
        woken = false;
    }
    return woken;
}

void NodeConnectionClient::CloseServerStream() {
    if (mDmaProcessor.joinable()) {
        int errorCode = 0;
        if (WakeReceiveThread(errorCode)) {
            WriteLogLine(LogLevel::Notice, kThreadTerminated);
        } else {
            WriteLogLine(LogLevel::Notice, FormatText(kThreadNotTerminated, errorCode));
        }
        if (CalledFromReceiveThread()) {
            // A callback closing its own stream: the thread ends once the
            // callback returns and touches no socket again, so the sockets
            // can go now; the thread record is released by the next
            // CloseServerStream, InitServerStream or destruction elsewhere.
            WriteLogLine(LogLevel::Notice, FormatText(kWaitFailed, kWaitOnItselfError));
        } else {
            {
                std::unique_lock<std::mutex> lock(mThreadStateLock);
                mThreadEndedSignal.wait_for(lock, kThreadEndWait, [this] { return !mThreadRunning; });
            }
            WriteLogLine(LogLevel::Notice, kWaitCompleted);
            // A callback may still be running after the wait; the fields it
            // uses must outlive it, so wait for it to return.
            mDmaProcessor.join();
            mDmaProcessor = std::thread();
        }
    }

    if (platform::CloseSocket(mServerSocket) != 0) ProcessCloseError(platform::LastSocketError());
    mServerSocket = platform::kInvalidSocket;
    if (platform::CloseSocket(mClientSocket) != 0) ProcessCloseError(platform::LastSocketError());
    mClientSocket = platform::kInvalidSocket;
}

void NodeConnectionClient::StopReceiving() {
    if (CalledFromReceiveThread()) {
        // Destroyed from its own callback: nothing can wait for this thread
        // here. Leaving it is the least harm; the owner must not do this.
        mStopRequested = true;
        mDmaProcessor.detach();
        return;
    }
    if (HoldsServerStream()) CloseServerStream();
}

bool NodeConnectionClient::AddStreamObject(const std::string& objectName) {
    WriteLogLine(LogLevel::Notice, FormatText(kAddAttempt, objectName.c_str(), mStreamType.c_str()));
    const auto found = std::find(mStreamObjects.begin(), mStreamObjects.end(), objectName);
    if (found != mStreamObjects.end()) {
        int& count = mStreamObjectCounts[static_cast<size_t>(found - mStreamObjects.begin())];
        ++count;
        WriteLogLine(LogLevel::Notice, FormatText(kAddIncremented, count, mStreamType.c_str()));
        return true;
    }
    mStreamObjects.push_back(objectName);
    mStreamObjectCounts.push_back(1);
    WriteLogLine(LogLevel::Notice, FormatText(kAddAppended, objectName.c_str(), mStreamType.c_str()));
    return true;
}

bool NodeConnectionClient::RemoveStreamObject(const std::string& objectName) {
    WriteLogLine(LogLevel::Notice, FormatText(kRemoveAttempt, objectName.c_str(), mStreamType.c_str()));
    const auto found = std::find(mStreamObjects.begin(), mStreamObjects.end(), objectName);
    if (found == mStreamObjects.end()) {
        WriteLogLine(LogLevel::Error, FormatText(kRemoveNotFound, objectName.c_str(), mStreamType.c_str()));
        return false;
    }
    const auto i = found - mStreamObjects.begin();
    const int count = --mStreamObjectCounts[static_cast<size_t>(i)];
    WriteLogLine(LogLevel::Notice, FormatText(kRemoveDecremented, count, mStreamType.c_str()));
    if (count != 0) return false;
    mStreamObjects.erase(found);
    mStreamObjectCounts.erase(mStreamObjectCounts.begin() + i);
    WriteLogLine(LogLevel::Notice, FormatText(kRemoveRemoved, objectName.c_str(), mStreamType.c_str()));
    return true;
}
