#pragma once
// The stream server of one kind of live data stream. The acquisition server
// connects to a port this object listens on and pushes fixed-size records of
// its kind; a receive thread of its own assembles them and hands each, from
// its one record buffer, to ExecuteCallback, which finds the record's source
// object and calls the application's callback. What sets the six kinds apart
// is their row of the kinds' table. It also counts the stream objects the
// client opened on its kind, for the channel's open and close bookkeeping.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <kovane/StreamCallbackFunction.h>
#include <kovane/StreamKinds.h>

#include "log/ClientLogFile.h"
#include "log/LogLevel.h"
#include "platform/Sockets.h"
#include "streams/SharedSnapshot.h"
#include "streams/SourceName.h"
#include "streams/StreamHealthCounters.h"

// The application's callback and its context, registered and replaced as one.
// Delivery is off while either is null.
struct StreamCallbackPair {
    void* mCallbackContext = nullptr;
    StreamCallbackFunction mCallbackFunction = nullptr;

    bool IsSet() const { return mCallbackContext != nullptr && mCallbackFunction != nullptr; }
};

class NodeConnectionClient {
public:
    explicit NodeConnectionClient(StreamKind kind);
    // The receive thread has ended by the time this returns.
    virtual ~NodeConnectionClient();

    NodeConnectionClient(const NodeConnectionClient&) = delete;
    NodeConnectionClient& operator=(const NodeConnectionClient&) = delete;

    // The callback and context for the records of kind, replacing any earlier
    // pair. A server acts on its own kind's only; a request for another kind
    // does nothing.
    void SetCallbackFunction(StreamKind kind, StreamCallbackFunction callback, void* context);
    void SetCallbackFunctionSE(StreamCallbackFunction f, void* c) { SetCallbackFunction(StreamKind::SE, f, c); }
    void SetCallbackFunctionST(StreamCallbackFunction f, void* c) { SetCallbackFunction(StreamKind::ST, f, c); }
    void SetCallbackFunctionTT(StreamCallbackFunction f, void* c) { SetCallbackFunction(StreamKind::TT, f, c); }
    void SetCallbackFunctionCSC(StreamCallbackFunction f, void* c) { SetCallbackFunction(StreamKind::CSC, f, c); }
    void SetCallbackFunctionEV(StreamCallbackFunction f, void* c) { SetCallbackFunction(StreamKind::EV, f, c); }
    void SetCallbackFunctionVT(StreamCallbackFunction f, void* c) { SetCallbackFunction(StreamKind::VT, f, c); }
    // Keeps the names of this kind's objects from the server's two lists,
    // which pair by index; replaced whole while records may be arriving.
    void UpdateObjectNameList(const std::vector<std::string>& objectNames, const std::vector<std::string>& dataTypes);

    // The log every later line goes to; it must outlive this object.
    void SetLogFile(ClientLogFile& logFile);

    // Listens on the low 16 bits of portNumber on every local interface and
    // starts the receive thread. A server still holding a thread or sockets
    // from an earlier start is stopped first. False when a step failed; what
    // was made so far is left for CloseServerStream.
    //
    // The thread takes the data connection only from the server's host:
    // serverAddress, the address of the command connection's server, or this
    // computer itself. Any other connection is closed at once, counted in the
    // stream's health and logged (at most one line a second), and the thread
    // goes on waiting for the server's. Without a server address only this
    // computer is taken.
    bool InitServerStream(int portNumber, const platform::Ipv4Address& serverAddress = kNoServerAddress);
    static constexpr platform::Ipv4Address kNoServerAddress{0, 0, 0, 0};
    // Wakes the receive thread, waits for it to end (a callback under way
    // included), then closes both sockets. The callback, the name list and
    // the stream objects stay as they are.
    void CloseServerStream();

    // Counted opens of stream objects, names compared exactly.
    bool AddStreamObject(const std::string& objectName);
    // True only when the object's count reached zero and its entry went.
    bool RemoveStreamObject(const std::string& objectName);

    // What the owner and tests may look at.
    const StreamKindInfo& GetKind() const { return mKind; }
    int GetRecordSize() const { return mRecordSize; }
    const std::string& GetStreamType() const { return mStreamType; }
    int GetPortNumber() const { return mPortNumber; }
    const platform::Ipv4Address& GetServerAddress() const { return mServerAddress; }
    // The port the listening socket is bound to (the system's choice after
    // port 0), or -1 when there is none.
    int GetListeningPort() const;
    std::vector<std::string> GetSourceNames() const;
    const std::vector<std::string>& GetStreamObjects() const { return mStreamObjects; }
    const std::vector<int>& GetStreamObjectCounts() const { return mStreamObjectCounts; }
    // True from a successful InitServerStream until the receive thread ends.
    bool IsReceiving() const;
    // Whether the data connection is up and what has come through it; read
    // without a lock while records arrive.
    StreamHealth GetStreamHealth() const { return mHealth.Read(); }
    // True while a receive thread or a socket from InitServerStream remains,
    // which only CloseServerStream ends.
    bool HoldsServerStream() const;

    // The read-ahead block holds as many whole records as fit in this many
    // bytes (at least one), so one receive brings in many records at once.
    // At 64 KiB the receive calls alone held the small kinds to about half
    // the rate of a plain loopback reader; 256 KiB costs 1.5 MiB for all six.
    static constexpr int kReceiveBlockBytes = 256 * 1024;

protected:
    // Called by RecieveData once per complete record, on the receive thread,
    // with the record in mRecord (the record buffer): finds the record's
    // source object by the kind's source field and hands both to the
    // callback, or rejects the record with the kind's line.
    void ExecuteCallback();
    // Delivers every whole record of the first held bytes of block, in
    // order, and returns the bytes they took, or -1 once told to stop.
    int DeliverRecords(const unsigned char* block, int held);
    template <StreamKind Kind>
    int DeliverRecordsOf(const unsigned char* block, int held);
    // ExecuteCallback with the kind known to the compiler.
    template <StreamKind Kind>
    void ExecuteCallbackOf();
    // Hands mRecord with its source object's name to the callback.
    void HandToCallback(const StreamCallbackPair& callback, const SourceName& objectName);
    // Drops the record in mRecord, whose source field names no object, with the kind's line.
    void RejectRecord(std::int64_t sourceField);
    void WriteLogLine(LogLevel level, const std::string& text);

    // The steps of InitServerStream and of the receive thread.
    bool CreateSocket();
    bool BindSocket(int portNumber);
    bool ListenToSocket();
    bool CreateRecieveBuffer();
    bool AcceptClientSocket();
    bool RecieveData();
    void ProcessRecieveError(int errorCode);
    void ProcessCloseError(int errorCode);
    // Whether a connection accepted from peer comes from the server's host.
    bool ComesFromServerHost(platform::Socket connection, const platform::Ipv4Address& peer) const;
    void RefuseConnection(platform::Socket connection, const platform::Ipv4Address& peer);

    static unsigned DmaProcessorThread(NodeConnectionClient* server);

    const StreamKindInfo& mKind;
    const int mRecordSize;
    const std::string mStreamType;
    const std::string mRejectFormat;
    // The one record buffer, mRecvBufferSize (one record) long: every record
    // is handed to the callback from here, so a callback sees the same
    // pointer for every record of a connection and may keep it.
    std::unique_ptr<unsigned char[]> mRecvBuffer;
    SharedSnapshot<std::vector<SourceName>> mSourceNames;
    SharedSnapshot<StreamCallbackPair> mCallback;  // mCallbackContext, mCallbackFunction
    ClientLogFile* mLogFile = nullptr;
    // Written by the receive thread (the accepted connection) and read by the
    // owner's CloseServerStream to wake it, hence atomic.
    std::atomic<platform::Socket> mClientSocket{platform::kInvalidSocket};
    std::atomic<platform::Socket> mServerSocket{platform::kInvalidSocket};
    int mPortNumber = 0;
    // Set before the receive thread starts, read only by it afterwards.
    platform::Ipv4Address mServerAddress = kNoServerAddress;
    int mRecvBufferSize = 0;
    std::vector<std::string> mStreamObjects;
    std::vector<int> mStreamObjectCounts;
    std::thread mDmaProcessor;

    // The record being delivered, in mRecvBuffer; valid during ExecuteCallback.
    const unsigned char* mRecord = nullptr;

    StreamHealthCounters mHealth;

private:
    // The kind's line for a record whose source field selects no object.
    static std::string RejectFormat(const StreamKindInfo& kind);
    void StopReceiving();
    void MarkThreadEnded();
    bool WakeReceiveThread(int& errorCode);
    bool CalledFromReceiveThread() const;

    // Set by CloseServerStream; the receive thread looks at it before every
    // socket call and after every record, so it never starts a new wait once
    // told to stop, and its wake-up is not reported as a failure.
    std::atomic<bool> mStopRequested{false};
    // Read-ahead: one receive takes in whatever has arrived, up to a block of
    // whole records, and each complete record is copied out of it into
    // mRecvBuffer. Copying a record costs far less than a receive per record.
    std::unique_ptr<unsigned char[]> mReceiveBlock;
    int mReceiveBlockSize = 0;
    // The bytes of a record not yet complete, at the start of mReceiveBlock.
    int mBytesHeld = 0;
    // The refusal line's rate, kept by the receive thread (and reset before
    // it starts): when the last line was written, and the refusals since
    // then that got none.
    bool mRefusalLogged = false;
    std::chrono::steady_clock::time_point mLastRefusalLine;
    unsigned mRefusalsNotLogged = 0;
    mutable std::mutex mThreadStateLock;
    std::condition_variable mThreadEndedSignal;
    bool mThreadRunning = false;
};

// The stream servers of the six kinds by the names the system gives them,
// each a named line over the kinds' table.
template <StreamKind Kind>
class NodeConnectionClientOf : public NodeConnectionClient {
public:
    static constexpr int kRecordSize = StreamKindOf(Kind).recordSize;
    NodeConnectionClientOf() : NodeConnectionClient(Kind) {}
};
using NodeConnectionClientSE = NodeConnectionClientOf<StreamKind::SE>;
using NodeConnectionClientST = NodeConnectionClientOf<StreamKind::ST>;
using NodeConnectionClientTT = NodeConnectionClientOf<StreamKind::TT>;
using NodeConnectionClientCSC = NodeConnectionClientOf<StreamKind::CSC>;
using NodeConnectionClientEV = NodeConnectionClientOf<StreamKind::EV>;
using NodeConnectionClientVT = NodeConnectionClientOf<StreamKind::VT>;
