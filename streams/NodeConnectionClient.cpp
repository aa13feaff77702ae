// NodeConnectionClient: its life (the callback and the names, starting and
// stopping the receive thread) and the counted stream objects.
#include "streams/NodeConnectionClient.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "log/Format.h"
#include "platform/Thread.h"
#include "streams/RecordSource.h"
#include "streams/StreamSocketErrors.h"

namespace {

// How long CloseServerStream waits before it writes its wait line; it goes on
// waiting after that, since the thread's fields must outlive the thread.
constexpr auto kThreadEndWait = std::chrono::milliseconds(500);
// The system's code for a wait that could never end: the receive thread
// waiting for itself (ERROR_POSSIBLE_DEADLOCK).
constexpr int kWaitOnItselfError = 1131;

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

}  // namespace

NodeConnectionClient::NodeConnectionClient(StreamKind kind)
    : mKind(StreamKindOf(kind)),
      mRecordSize(mKind.recordSize),
      mStreamType(mKind.streamType),
      mRejectFormat(RejectFormat(mKind)),
      // Records delivered before any start (bytes handed to DeliverRecords)
      // have their buffer too.
      mRecvBuffer(std::make_unique<unsigned char[]>(static_cast<std::size_t>(mRecordSize))),
      mOwnObjectIds(std::make_unique<ObjectIds>()),
      mObjectIds(mOwnObjectIds.get()),
      mRecvBufferSize(mRecordSize) {}

// The receive thread delivers records through the members, so it ends before
// they go; also the sockets of a start that failed part way, which would keep
// a port bound.
NodeConnectionClient::~NodeConnectionClient() { StopReceiving(); }

void NodeConnectionClient::SetCallbackFunction(StreamKind kind, StreamCallbackFunction callback, void* context) {
    if (kind != mKind.kind) return;
    std::lock_guard<std::mutex> lock(mTakersLock);
    mTakersSet.callback = StreamCallbackPair{context, callback};
    mTakers.Publish(mTakersSet);
}

void NodeConnectionClient::SetRecordSink(const RecordSink& sink) {
    std::lock_guard<std::mutex> lock(mTakersLock);
    mTakersSet.sink = sink;
    mTakers.Publish(mTakersSet);
}

void NodeConnectionClient::SetObjectIds(ObjectIds& objectIds) {
    mObjectIds = &objectIds;
    mOwnObjectIds.reset();
}

void NodeConnectionClient::UpdateObjectNameList(const std::vector<std::string>& objectNames,
                                                const std::vector<std::string>& dataTypes) {
    std::vector<SourceName> names;
    for (std::string& name : recordsource::SelectSourceNames(objectNames, dataTypes, mKind)) {
        const std::int32_t id = mObjectIds->IdOf(name);
        names.emplace_back(std::move(name), id, mObjectIds->NameOf(id));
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
    if (IsCurrentReceiveThread()) {
        WriteLogLine(LogLevel::Error, FormatText(kStartFromOwnCallback, mStreamType.c_str()));
        return false;
    }
    if (HoldsServerStream()) CloseServerStream();
    mStopRequested = false;
    mWakeLogged = false;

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
    mThreadStarted = true;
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

namespace {
// The server whose receive thread this is; null on every other thread.
thread_local const NodeConnectionClient* tReceiveThreadOf = nullptr;
}  // namespace

bool NodeConnectionClient::IsCurrentReceiveThread() const { return tReceiveThreadOf == this; }

unsigned NodeConnectionClient::DmaProcessorThread(NodeConnectionClient* server) {
    tReceiveThreadOf = server;
    platform::KeepSignalsFromCurrentThread();
    platform::RaiseCurrentThreadPriority();
    if (server->AcceptClientSocket()) {
        server->mHealth.SetConnected(true);
        while (server->RecieveData()) {
        }
        server->mHealth.SetConnected(false);
    }
    // A sink waiting on this stream learns that nothing more will come, after
    // the thread's last record and its health.
    const RecordSink& sink = server->mTakers.Current().sink;
    server->MarkThreadEnded();
    if (sink.ended != nullptr) sink.ended(sink.context);
    return 0;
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
    return mThreadStarted || mServerSocket != platform::kInvalidSocket || mClientSocket != platform::kInvalidSocket;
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

void NodeConnectionClient::RequestStop() {
    mStopPending = true;
    if (!mThreadStarted || mWakeLogged) return;
    mWakeLogged = true;
    int errorCode = 0;
    if (WakeReceiveThread(errorCode)) {
        WriteLogLine(LogLevel::Notice, kThreadTerminated);
    } else {
        WriteLogLine(LogLevel::Notice, FormatText(kThreadNotTerminated, errorCode));
    }
}

void NodeConnectionClient::FinishStop() {
    if (mThreadStarted) {
        if (!mWakeLogged) RequestStop();
        if (IsCurrentReceiveThread()) {
            // A callback closing its own stream: the thread ends once the
            // callback returns and touches no socket again, so the sockets
            // can go now; the thread record is released by the next
            // FinishStop, InitServerStream or destruction elsewhere.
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
            mThreadStarted = false;
        }
    }

    if (platform::CloseSocket(mServerSocket) != 0) ProcessCloseError(platform::LastSocketError());
    mServerSocket = platform::kInvalidSocket;
    if (platform::CloseSocket(mClientSocket) != 0) ProcessCloseError(platform::LastSocketError());
    mClientSocket = platform::kInvalidSocket;
    mStopPending = false;
}

void NodeConnectionClient::CloseServerStream() {
    RequestStop();
    FinishStop();
}

void NodeConnectionClient::StopReceiving() {
    if (IsCurrentReceiveThread()) {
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

int NodeConnectionClient::StreamObjectCount(const std::string& objectName) const {
    const auto found = std::find(mStreamObjects.begin(), mStreamObjects.end(), objectName);
    return found == mStreamObjects.end() ? 0 : mStreamObjectCounts[static_cast<size_t>(found - mStreamObjects.begin())];
}
