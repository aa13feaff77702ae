#pragma once
// The stream server of one kind of live data stream: the acquisition server connects to its port and pushes
// records, which its receive thread hands to the application's callback and a binding's sink, each with its
// object. It also counts the objects the client opened on its kind; the kinds differ only by their table row.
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
#include "streams/ObjectIds.h"
#include "streams/RecordSink.h"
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
    // The binding's sink for this kind's records, replacing any earlier one;
    // an unset sink switches it off. Beside the callback, not instead of it.
    void SetRecordSink(const RecordSink& sink);
    // Keeps the names of this kind's objects from the server's two lists,
    // which pair by index, each with its id in the registry; replaced whole
    // while records may be arriving.
    void UpdateObjectNameList(const std::vector<std::string>& objectNames, const std::vector<std::string>& dataTypes);

    // The log every later line goes to; it must outlive this object.
    void SetLogFile(ClientLogFile& logFile);
    // The registry that gives the objects their ids, shared by the client's
    // six servers; it must outlive this object. Until it is set, the server
    // keeps one of its own.
    void SetObjectIds(ObjectIds& objectIds);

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
    // the stream objects stay as they are. RequestStop and then FinishStop.
    void CloseServerStream();
    // The first half: tells the receive thread to stop and wakes it, without
    // waiting. Any thread, the receive thread's own callback included.
    void RequestStop();
    // The second half: waits for the thread to end and closes the sockets.
    // Never from a thread that a callback of this stream might be waiting
    // for.
    void FinishStop();
    // True between a RequestStop and the FinishStop that completes it.
    bool IsStopPending() const { return mStopPending; }
    // True once the client told the receive thread to stop, until the next
    // start: a thread that ended without it saw its connection end.
    bool WasStopRequested() const { return mStopRequested; }

    // Counted opens of stream objects, names compared exactly.
    bool AddStreamObject(const std::string& objectName);
    // True only when the object's count reached zero and its entry went.
    bool RemoveStreamObject(const std::string& objectName);
    // The opens of an object still counted; 0 when it is not open.
    int StreamObjectCount(const std::string& objectName) const;

    // The record step of the receive thread, over bytes: delivers every
    // whole record at the front of bytes, in order, each stamped with
    // receiveTime, and returns the bytes they took, or -1 once told to stop.
    int DeliverRecords(const unsigned char* bytes, int size, std::int64_t receiveTime);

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
    // True on this server's receive thread, in a callback it runs.
    bool IsCurrentReceiveThread() const;
    // Whether the data connection is up and what has come through it; read
    // without a lock while records arrive.
    StreamHealth GetStreamHealth() const { return mHealth.Read(); }
    // When the latest receive that brought bytes returned, in nanoseconds of
    // the receive clock (see <kovane/ReceiveClock.h>); 0 before any. On the
    // receive thread, the time of the records it is delivering.
    std::int64_t LastReceiveTime() const { return mLastReceiveTime.load(std::memory_order_relaxed); }
    // True while a receive thread or a socket from InitServerStream remains,
    // which only CloseServerStream ends.
    bool HoldsServerStream() const;

    // The read-ahead block holds as many whole records as fit in this many
    // bytes (at least one), so one receive brings in many records at once.
    static constexpr int kReceiveBlockBytes = 256 * 1024;

private:
    // Who takes the records, replaced whole.
    struct Takers {
        StreamCallbackPair callback;
        RecordSink sink;
        bool Any() const { return callback.IsSet() || sink.IsSet(); }
    };

    // The kind's line for a record whose source field selects no object.
    static std::string RejectFormat(const StreamKindInfo& kind);

    template <StreamKind Kind>
    int DeliverRecordsOf(const unsigned char* bytes, int size, std::int64_t receiveTime);
    // One record: finds its source object by the kind's source field and
    // hands it to the takers, or rejects it with the kind's line.
    template <StreamKind Kind>
    void DeliverRecordOf(const unsigned char* record, std::int64_t receiveTime);
    void RejectRecord(std::int64_t sourceField);
    void WriteLogLine(LogLevel level, const std::string& text);
    void PublishTakers();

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
    void StopReceiving();
    void MarkThreadEnded();
    bool WakeReceiveThread(int& errorCode);

    const StreamKindInfo& mKind;
    const int mRecordSize;
    const std::string mStreamType;
    const std::string mRejectFormat;
    // The one record buffer, mRecvBufferSize (one record) long: every record
    // is handed to the callback from here, so a callback sees the same
    // pointer for every record of a connection and may keep it.
    std::unique_ptr<unsigned char[]> mRecvBuffer;
    SharedSnapshot<std::vector<SourceName>> mSourceNames;
    // The callback and the sink as set, combined under mTakersLock and
    // published whole for the receive thread.
    std::mutex mTakersLock;
    Takers mTakersSet;
    SharedSnapshot<Takers> mTakers;
    std::unique_ptr<ObjectIds> mOwnObjectIds;
    ObjectIds* mObjectIds;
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
    // Whether mDmaProcessor holds a thread to join: read where the thread
    // record itself may be changing hands.
    std::atomic<bool> mThreadStarted{false};
    std::atomic<bool> mStopPending{false};
    std::atomic<bool> mWakeLogged{false};
    std::atomic<std::int64_t> mLastReceiveTime{0};

    StreamHealthCounters mHealth;

    // Set by RequestStop; the receive thread looks at it before every
    // socket call and after every record, so it never starts a new wait once
    // told to stop, and its wake-up is not reported as a failure.
    std::atomic<bool> mStopRequested{false};
    // Read-ahead: one receive takes in whatever has arrived, up to a block of
    // whole records, and each complete record is delivered from there.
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
