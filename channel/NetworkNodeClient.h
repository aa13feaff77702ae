#pragma once
// The client end of the command connection to the acquisition server: it
// connects and identifies the server, carries one framed command and its one
// framed reply at a time, shuts the connection down, and reports every failed
// socket call to the client's log. It owns that log and the six stream servers,
// and sets up the live data streams over the command connection.
//
// Never include this header together with windows.h: SendMessage is a macro
// there. Applications see only KovaneClient, which holds this class through an
// owning pointer, so this header includes no system header at all.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <kovane/StreamCallbackFunction.h>
#include <kovane/StreamHealth.h>

#include "channel/FrameReader.h"
#include "log/ClientLogFile.h"
#include "platform/Sockets.h"
#include "streams/NodeConnectionClient.h"
#include "streams/ObjectIds.h"
#include "streams/RecordSink.h"

namespace platform {
struct SocketErrorTable;
}

class NetworkNodeClient {
public:
    // Starts the socket library (version 1.1); sends nothing.
    NetworkNodeClient();
    // Shuts an open connection down, then closes the log.
    virtual ~NetworkNodeClient();

    NetworkNodeClient(const NetworkNodeClient&) = delete;
    NetworkNodeClient& operator=(const NetworkNodeClient&) = delete;

    // The longest the command connection waits where a user waits on it: for
    // the connect, and for each receive and send of an exchange. A server that
    // accepts and never answers fails the exchange after this long, through
    // the receive error path (WSAETIMEDOUT, the reply "-1") like any other
    // lost connection. The bound is per socket call: a server that keeps
    // sending a byte now and then keeps a reply coming.
    static constexpr int kCommandTimeoutMilliseconds = 10000;

    // Connects to serverName on portNumber and asks the server's application
    // name. False when already connected or when the connection failed.
    bool InitializeClient(const std::string& serverName, int portNumber);
    // For tests only: the time-out above, for the next connection and the
    // one up now.
    void SetCommandTimeout(int milliseconds);
    // Closes the connection; false when none was up or its socket did not close.
    bool ShutdownClient();
    // True from a successful InitializeClient until ShutdownClient, which a
    // failed send or receive also calls.
    bool IsConnected() const { return mInitialized; }
    // True when the client's log file was opened.
    bool OpenLogFile(const std::string& fileName);

    // One framed message; true when the whole frame went out. A failed send
    // shuts the connection down.
    bool SendMessage(const std::string& message);
    bool SendMessage(const unsigned char* data, int length);

    // The next framed message as text: up to its first NUL, or all of it. On
    // failure reply is "-1".
    bool RecieveMessage(std::string& reply);
    // The same, but a failure leaves reply as it was. A short reply is held
    // in the frame reader and copied into the room reply already has: a
    // request and its reply then take nothing from the heap.
    bool RecieveMessageInto(std::string& reply);
    // The next framed message as bytes, exactly as received, with no NUL
    // added. buffer must be null or hold a block from an earlier call, which is
    // released first. The new block belongs to the caller, who releases it
    // with ReleaseMessageBuffer (or delete[]); after a failure buffer is either
    // null or a block the caller still owns.
    bool RecieveMessage(unsigned char*& buffer, int& size);
    static void ReleaseMessageBuffer(unsigned char*& buffer);

    // The connection's texts, "Not Connected" before the first connection; the
    // server name and address again after a shutdown, while the application
    // name keeps the last server's.
    const std::string& GetServerName() const { return mServerName; }
    const std::string& GetServerIPAddress() const { return mServerIPAddress; }
    const std::string& GetServerApplicationName() const { return mServerApplicationName; }

    // Sets up the six data streams in the order SE, ST, TT, CSC, VT, EV: asks
    // the server for a port, starts that kind's stream server on it and tells
    // the server to connect there. 0 when all six were set up, -1 otherwise.
    int InitializeConnectionNodes();
    // The server's object names and their data types, two lists that pair by
    // index, into the caller's lists and the client's own; every stream
    // server then keeps the names of its kind.
    bool GetObjectsAndTypes(std::vector<std::string>& objectNames, std::vector<std::string>& dataTypes);
    // Opening is counted and announced every time; closing is announced only
    // at the object's last close.
    bool OpenStream(const std::string& objectName, const std::string& dataType);
    bool CloseStream(const std::string& objectName, const std::string& dataType);

    // The application's record callback of one kind, handed unchanged to that
    // kind's stream server; see StreamCallbackFunction for how it is called.
    void SetCallbackFunction(StreamKind kind, StreamCallbackFunction callback, void* context);

    // The health of one kind's stream, read from its stream server.
    StreamHealth GetStreamHealth(StreamKind kind) const;
    // When one kind's latest records were received (see
    // NodeConnectionClient::LastReceiveTime).
    std::int64_t LastReceiveTime(StreamKind kind) const;
    // Whether one kind's receive thread runs: waiting for the server's data
    // connection, or receiving on it.
    bool IsStreamReceiving(StreamKind kind) const;
    // Whether one kind's stream was stopped by the client (a shutdown),
    // rather than ended by its connection.
    bool WasStreamStopped(StreamKind kind) const;

    // The opens of an object still counted on one kind's stream server.
    int StreamObjectCount(StreamKind kind, const std::string& objectName) const;
    // A binding's record sink for one kind (see RecordSink).
    void SetRecordSink(StreamKind kind, const RecordSink& sink);
    // The ids of the objects the stream servers name, for the client's life.
    const ObjectIds& GetObjectIds() const { return mObjectIds; }
    // True on one of the six receive threads, in a callback they run.
    bool IsStreamThread() const;

    // While set, a shutdown only tells the stream servers to stop and wakes
    // them; JoinStoppedStreams then waits for their threads. A caller that
    // holds a lock a callback may wait for sets it, and joins once it has let
    // go of the lock. Off by default: a shutdown waits for the threads.
    void SetDeferStreamJoins(bool defer) { mDeferStreamJoins = defer; }
    // Waits for the threads of the streams a deferred shutdown stopped, and
    // closes their sockets. Never from a receive thread.
    void JoinStoppedStreams();

    // The destructor's shutdown, for an owner that must hold its own lock
    // while it runs and join the stopped streams after letting go of it: the
    // destructor then only waits for what is left.
    void ShutdownBeforeDestruction();

    // Wakes an exchange under way on another thread by shutting the command
    // connection down: the exchange fails as cancelled, and the connection,
    // whose reply might still come and answer the next request, is closed.
    // Any thread.
    void AbortExchange();

    // Whether a reply frame with a bad header shows its message box (the
    // default, a modal box on Windows); without, its text goes to the log as
    // an error line and into the thread's failure.
    void SetMessageBoxes(bool show) { mMessageBoxes = show; }

private:
    friend struct NetworkNodeClientTestPeer;

    int SocketStartup();
    int CreateSocket(platform::Socket& socket);
    int GetServerInfo(platform::Ipv4Address& hostEntry, const std::string& serverName);
    int ConnectToServer(platform::Socket socket, const platform::Ipv4Address& hostEntry, int portNumber);
    void ProcessCloseError(int errorCode);

    // The next frame into the frame reader: its start checked (a bad one is
    // shown in a box) and its payload size, which must be at least 1. False
    // after a failure, which has shut the connection down.
    bool RecieveFrame();
    void ReportRejectedFrame();
    // Each writes its table's line and returns it.
    std::string ProcessSendError(int errorCode);
    std::string ProcessRecieveError(int errorCode);

    // ShutdownClient for a connection that can carry no more exchanges: the
    // server closed it or failed it, or the stream is out of step.
    void ShutdownLostConnection();
    void CloseKnownStreams();
    // CloseServerStream on the stream servers in the set-up order: on all
    // six, or only on those a set-up started and left running.
    void StopStreamServers(bool all);
    // The six in the set-up order, which is also that of stopping and of the
    // lists' handing out: SE, ST, TT, CSC, VT, EV.
    std::array<NodeConnectionClient*, kStreamKindCount> StreamServers();
    NodeConnectionClient& StreamServer(StreamKind kind) { return mStreamServers[static_cast<std::size_t>(kind)]; }
    // The stream server of a data type, compared in the table's order SE,
    // ST, TT, CSC, EV, VT; null for a name that is none of the six.
    NodeConnectionClient* StreamServerOf(const std::string& dataType);
    // This computer's first IPv4 address in dotted decimal.
    std::string GetLocalIPAddress();
    // Splits a reply's list into its names: tabs and CR LF count as blanks,
    // runs of blanks as one, and blanks at either end give no entry.
    static std::vector<std::string> ParseList(const std::string& text);
    // Writes the table's line for code, if it has one, and returns it.
    std::string LogTableLine(const platform::SocketErrorTable& table, int code);
    // Notes a failed send or receive on the command connection as the
    // thread's failure: cancelled, timed out or lost.
    void NoteExchangeFailure(int code, const std::string& line);
    // Closes the command socket under mSocketLock; 0 or the system's failure.
    int CloseCommandSocket();

    ClientLogFile mLogFile;
    // Before the stream servers, which keep its names, and after them gone.
    ObjectIds mObjectIds;
    // One stream server of each kind, in StreamKind's order. Constructed
    // after the log and destroyed before it: they write to it.
    std::array<NodeConnectionClient, kStreamKindCount> mStreamServers;
    // Read by any thread (IsConnected); changed by the exchanges' thread.
    std::atomic<bool> mInitialized;
    platform::Socket mSocket;
    std::string mServerName;
    std::string mServerIPAddress;
    // The same address as the stream servers compare it: only this host's
    // connections are taken on their ports.
    platform::Ipv4Address mServerAddress{};
    std::string mServerApplicationName;
    std::vector<std::string> mObjectNames;
    std::vector<std::string> mDataTypes;
    bool mStreamsInitialized;
    int mCommandTimeout = kCommandTimeoutMilliseconds;

    // ShutdownClient runs exchanges while it closes streams; a failed one calls
    // ShutdownClient again. That nested call only notes that the connection is
    // lost, and the closing goes on once, in the outer call. A connection
    // found lost (here, or by the exchange that started the shutdown) carries
    // nothing more: SendMessage and RecieveMessage refuse until the shutdown
    // has ended.
    bool mShuttingDown = false;
    bool mConnectionLost = false;

    // What has been received from mSocket: the frame under way and the bytes
    // beyond it.
    FrameReader mFrameReader;

    bool mDeferStreamJoins = false;
    bool mShutDownForDestruction = false;
    bool mMessageBoxes = true;
    // mSocket is changed by the thread of the exchanges and read by
    // AbortExchange on another: both under this lock.
    mutable std::mutex mSocketLock;
    std::atomic<bool> mAborted{false};
};
