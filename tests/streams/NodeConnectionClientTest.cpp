/*
 * Exercises the stream server side of NodeConnectionClient, mostly its CSC kind. Each test listens
 * on a free port, a StreamPeer plays the acquisition server sending records, and a Collector
 * records every callback. The cases cover records split or joined across sends, a partial record
 * at close, the counted object list, and port binding. They also cover closing, restarting or
 * destroying a stream while a callback runs, including from within that callback, and which peer
 * addresses may connect. Many checks compare whole log lines in order, so the log's text and order
 * are part of what is tested.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "streams/NodeConnectionClient.h"
#include "tests/streams/StreamTestSupport.h"
#include "tests/support/Ports.h"

using namespace streamtest;
using testsupport::FreePort;

namespace {

// Expected log lines, compared whole against what the server writes.
const char* const kClosedGracefully =
    "NodeConnectionClient::RecieveData() - Attempt to recieve data has failed, socket has been closed gracefully.  "
    "mStreamType: CSC";
const char* const kTerminated =
    "NodeConnectionClient::CloseServerStream() - mDmaProcessor thread has been terminated successfully.";
const char* const kWaitCompleted =
    "NodeConnectionClient::CloseServerStream() - WaitForSingleObject for mDmaProcessor thread completed successfully.";
const char* const kCloseNotSocket =
    "NodeConnectionClient::ProcessCloseError() - Error closing socket, error code: WSAENOTSOCK - The descriptor is "
    "not a socket.  mStreamType: CSC";

// True when nothing listens on port any longer: a connection is refused.
// (Binding it again is no test: a closed connection may hold it a while.)
bool NothingListensOn(int port) {
    // Only a refused connection counts; a successful connection or any other error gives false.
    const platform::Socket s = platform::CreateTcpSocket();
    const bool refused = platform::Connect(s, {127, 0, 0, 1}, static_cast<std::uint16_t>(port)) != 0 &&
                         platform::LastSocketError() == platform::wsa::kConnectionRefused;
    platform::CloseSocket(s);
    return refused;
}

// The channel goes at offset 8; with SetUp's name list channel 0 is delivered as CSC1 and channel
// 1 as CSC2.
std::vector<unsigned char> CscRecord(std::uint32_t sequence, std::int32_t channel) {
    auto record = MakeRecord(NodeConnectionClientCSC::kRecordSize, sequence);
    PutInt32(record, 8, channel);
    return record;
}

// A CSC stream server with one channel, collecting its records, and the peer
// that plays the acquisition server.
class StreamServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::SocketStartup(0x0101), 0);
        server.SetLogFile(log.Log());
        // Two CSC objects, so the channel field decides which name a record is delivered under.
        server.UpdateObjectNameList({"CSC1", "CSC2"}, {"CscAcqEnt", "CscAcqEnt"});
        server.SetCallbackFunctionCSC(&Collector::Collect, &collector);
    }

    void StartAndConnect() {
        // Port 0 leaves the choice to the system; GetListeningPort reports the port actually
        // bound.
        ASSERT_TRUE(server.InitServerStream(0));
        port = server.GetListeningPort();
        ASSERT_GT(port, 0);
        ASSERT_TRUE(peer.Connect(port));
    }

    // Sends records (channel alternating 0 and 1) cut into pieces of the
    // given size, and checks that each arrived once, whole and in order, and
    // at the one pointer that the callback may keep for the connection.
    void SendInPiecesAndCheck(int count, std::size_t piece) {
        // Sequence numbers continue from the count already collected, so repeated calls in one
        // test never reuse one.
        const std::size_t before = collector.Count();
        std::vector<std::vector<unsigned char>> records;
        for (int i = 0; i < count; ++i) records.push_back(CscRecord(static_cast<std::uint32_t>(before + i), i % 2));
        const auto bytes = Concat(records);
        // The last piece holds what is left: two 1044-byte records cut at 777 go as 777, 777 and
        // 534 bytes.
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            ASSERT_TRUE(peer.Send(bytes.data() + at, std::min(piece, bytes.size() - at)));
        }
        ASSERT_TRUE(collector.WaitForCount(before + records.size()));
        const auto got = collector.Deliveries();
        ASSERT_EQ(got.size(), before + records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Delivery& d = got[before + i];
            ASSERT_EQ(d.bytes, records[i]) << "record " << i;
            EXPECT_EQ(d.objectName, i % 2 ? "CSC2" : "CSC1");
            EXPECT_EQ(d.recordCount, 1);
            EXPECT_EQ(d.context, &collector);
            // Every delivery arrives at the same buffer address, so a callback must copy a record
            // it keeps.
            EXPECT_EQ(d.record, got[before].record) << "record " << i;
        }
    }

    LogCapture log{"streams"};
    Collector collector{NodeConnectionClientCSC::kRecordSize};
    NodeConnectionClientCSC server;
    StreamPeer peer;
    int port = 0;
};

// Two sends of 1000 and 44 bytes make one record; the 100 ms pause gives a premature delivery of
// the first part time to show. Channel 1 makes it CSC2.
TEST_F(StreamServerTest, RecordArrivingInPiecesIsDeliveredOnceWhenComplete) {
    StartAndConnect();
    const auto record = CscRecord(7, 1);
    ASSERT_TRUE(peer.Send(record.data(), 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(collector.Count(), 0u);
    ASSERT_TRUE(peer.Send(record.data() + 1000, 44));
    ASSERT_TRUE(collector.WaitForCount(1));
    const auto got = collector.Deliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, record);
    EXPECT_EQ(got[0].objectName, "CSC2");
    EXPECT_EQ(got[0].recordCount, 1);
}

TEST_F(StreamServerTest, TwoRecordsInOnePieceAreDeliveredOneAfterTheOther) {
    StartAndConnect();
    SendInPiecesAndCheck(2, 2 * NodeConnectionClientCSC::kRecordSize);
}

TEST_F(StreamServerTest, LongStreamsSurviveEveryWayOfCuttingThem) {
    StartAndConnect();
    // Pieces that straddle records and blocks of the receive buffer, single
    // bytes, and sends far larger than the buffer.
    SendInPiecesAndCheck(300, 777);
}

TEST_F(StreamServerTest, LongStreamInOneSendAndInSingleBytes) {
    StartAndConnect();
    SendInPiecesAndCheck(3, 1);
    SendInPiecesAndCheck(500, 500 * NodeConnectionClientCSC::kRecordSize);
}

TEST_F(StreamServerTest, ServerClosingTheConnectionEndsTheThreadAndDropsAPartialRecord) {
    // Tail 0 sends exactly one record before closing; tail 600 adds 600 bytes of a second record,
    // which must not be delivered. Each pass starts the server again and counts from what earlier
    // passes collected.
    for (const std::size_t tail : {std::size_t{0}, std::size_t{600}}) {
        SCOPED_TRACE(tail);
        const std::size_t before = collector.Count();
        StartAndConnect();
        const auto bytes = Concat({CscRecord(1, 0), CscRecord(2, 1)});
        ASSERT_TRUE(peer.Send(bytes.data(), NodeConnectionClientCSC::kRecordSize + tail));
        peer.Close();
        ASSERT_TRUE(Eventually([&] { return !server.IsReceiving(); }));
        EXPECT_EQ(collector.Count(), before + 1);
        EXPECT_TRUE(log.Contains(kClosedGracefully));
        // Closing before the next pass lets StartAndConnect start a fresh stream.
        server.CloseServerStream();
    }
}

// Names are counted case-sensitively; RemoveStreamObject is true only when the entry itself goes:
// TT1 at count 2 gives false and count 1, then true as it reaches 0 and is dropped, then false as
// not found.
TEST_F(StreamServerTest, StreamObjectsAreCountedByExactName) {
    EXPECT_TRUE(server.AddStreamObject("TT1"));
    EXPECT_TRUE(server.AddStreamObject("TT1"));
    EXPECT_TRUE(server.AddStreamObject("tt1"));
    EXPECT_EQ(server.GetStreamObjects(), (std::vector<std::string>{"TT1", "tt1"}));
    EXPECT_EQ(server.GetStreamObjectCounts(), (std::vector<int>{2, 1}));

    EXPECT_FALSE(server.RemoveStreamObject("TT1"));
    EXPECT_EQ(server.GetStreamObjectCounts(), (std::vector<int>{1, 1}));
    EXPECT_TRUE(server.RemoveStreamObject("TT1"));
    EXPECT_EQ(server.GetStreamObjects(), (std::vector<std::string>{"tt1"}));
    EXPECT_FALSE(server.RemoveStreamObject("TT1"));
    EXPECT_EQ(server.GetStreamObjects(), (std::vector<std::string>{"tt1"}));

    const std::vector<LogEntry> expected{
        {"NOTICE",
         "NodeConnectionClient::AddStreamObject() - Notice, Attempting to add object to our stream list, "
         "objectName: TT1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::AddStreamObject() - Notice, Attempt to add stream object to our list was "
         "successful.  objectName: TT1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::AddStreamObject() - Notice, Attempting to add object to our stream list, "
         "objectName: TT1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::AddStreamObject() - Notice, Stream Object is already in our list, count has "
         "been incremented.  count: 2, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::AddStreamObject() - Notice, Attempting to add object to our stream list, "
         "objectName: tt1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::AddStreamObject() - Notice, Attempt to add stream object to our list was "
         "successful.  objectName: tt1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::RemoveStreamObject() - Notice, Attempting to remove object from our stream "
         "list, objectName: TT1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::RemoveStreamObject() - Notice, Stream Object count has been decremented.  "
         "count: 1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::RemoveStreamObject() - Notice, Attempting to remove object from our stream "
         "list, objectName: TT1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::RemoveStreamObject() - Notice, Stream Object count has been decremented.  "
         "count: 0, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::RemoveStreamObject() - Notice, Stream Object count was zero, therefore "
         "object has been removed.  objectName: TT1, mStreamType CSC."},
        {"NOTICE",
         "NodeConnectionClient::RemoveStreamObject() - Notice, Attempting to remove object from our stream "
         "list, objectName: TT1, mStreamType CSC."},
        {"ERROR",
         "NodeConnectionClient::RemoveStreamObject() - Error, Attempt to remove object from our list failed, "
         "the object was not found.  objectName: TT1, mStreamType CSC."},
    };
    EXPECT_EQ(log.Entries(), expected);
}

// Removing the first entry shifts B and C down and keeps their counts of 2 and 3.
TEST_F(StreamServerTest, RemovingTheFirstEntryMovesTheOthersDownWithTheirCounts) {
    for (const char* name : {"A", "B", "B", "C", "C", "C"}) server.AddStreamObject(name);
    EXPECT_TRUE(server.RemoveStreamObject("A"));
    EXPECT_EQ(server.GetStreamObjects(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(server.GetStreamObjectCounts(), (std::vector<int>{2, 3}));
}

// Each close of a server that never started writes the not-a-socket line twice, hence four copies.
TEST_F(StreamServerTest, ClosingAServerThatNeverStartedReportsBothClosings) {
    server.CloseServerStream();
    server.CloseServerStream();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>(4, kCloseNotSocket)));
}

// A listening server with no connection: closing writes the two thread lines and one not-a-socket
// line; the second close adds two more lines.
TEST_F(StreamServerTest, ClosingAListeningServerStopsItsThreadAndFreesItsPort) {
    ASSERT_TRUE(server.InitServerStream(0));
    port = server.GetListeningPort();
    EXPECT_TRUE(server.IsReceiving());
    server.CloseServerStream();
    EXPECT_FALSE(server.IsReceiving());
    EXPECT_FALSE(server.HoldsServerStream());
    EXPECT_TRUE(NothingListensOn(port));
    // The listening socket closes; the connection that never came fails to.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{kTerminated, kWaitCompleted, kCloseNotSocket}));

    // A second close finds no thread.
    server.CloseServerStream();
    EXPECT_EQ(log.Texts().size(), 5u);
}

// With a connection open, closing writes only the two thread lines.
TEST_F(StreamServerTest, ClosingAStreamingServerWritesOnlyItsOwnLines) {
    StartAndConnect();
    SendInPiecesAndCheck(5, 5 * NodeConnectionClientCSC::kRecordSize);
    server.CloseServerStream();
    EXPECT_FALSE(server.IsReceiving());
    EXPECT_TRUE(NothingListensOn(port));
    // The wake-up is neither a closed connection nor a receive failure.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{kTerminated, kWaitCompleted}));
}

// A callback that holds the receive thread until the test lets it go.
struct BlockingCallback {
    // The first call signals entered and blocks until release; later calls return at once, so
    // calls shows whether anything was delivered after the close.
    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};

    static void Call(void* context, const unsigned char*, int, std::string) {
        auto* self = static_cast<BlockingCallback*>(context);
        if (self->calls++ == 0) {
            self->entered.set_value();
            self->release.wait();
            self->returned = true;
        }
    }
};

// Three records are sent and the first blocks in the callback; the close must not return for 200
// ms while it waits, and calls staying at 1 shows records 2 and 3 never reached the callback.
TEST_F(StreamServerTest, CloseWaitsForACallbackUnderWayAndDeliversNothingAfterIt) {
    std::promise<void> release;
    BlockingCallback blocking;
    blocking.release = release.get_future().share();
    server.SetCallbackFunctionCSC(&BlockingCallback::Call, &blocking);
    StartAndConnect();
    ASSERT_TRUE(peer.Send(Concat({CscRecord(1, 0), CscRecord(2, 0), CscRecord(3, 0)})));
    ASSERT_EQ(blocking.entered.get_future().wait_for(kStuck), std::future_status::ready);

    // Run asynchronously so this thread can release the callback the close is waiting on.
    auto closing = std::async(std::launch::async, [this] { server.CloseServerStream(); });
    // The close has written its wait line and is now waiting on the callback.
    ASSERT_TRUE(log.WaitFor(kWaitCompleted));
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    release.set_value();
    closing.get();
    EXPECT_TRUE(blocking.returned);
    EXPECT_EQ(blocking.calls, 1);
    EXPECT_TRUE(NothingListensOn(port));
}

// Destroying the object waits for a running callback just as CloseServerStream does; one TT record
// on channel 0 for TT1 starts the blocking call.
TEST_F(StreamServerTest, DestroyingARunningServerWaitsForItsCallback) {
    std::promise<void> release;
    BlockingCallback blocking;
    blocking.release = release.get_future().share();
    auto tetrode = std::make_unique<NodeConnectionClientTT>();
    tetrode->SetLogFile(log.Log());
    tetrode->UpdateObjectNameList({"TT1"}, {"TTScAcqEnt"});
    tetrode->SetCallbackFunctionTT(&BlockingCallback::Call, &blocking);
    ASSERT_TRUE(tetrode->InitServerStream(0));
    port = tetrode->GetListeningPort();
    ASSERT_TRUE(peer.Connect(port));
    auto record = MakeRecord(NodeConnectionClientTT::kRecordSize, 1);
    PutInt32(record, 8, 0);
    ASSERT_TRUE(peer.Send(record));
    ASSERT_EQ(blocking.entered.get_future().wait_for(kStuck), std::future_status::ready);

    auto destroying = std::async(std::launch::async, [&] { tetrode.reset(); });
    ASSERT_TRUE(log.WaitFor(kWaitCompleted));
    release.set_value();
    destroying.get();
    EXPECT_TRUE(blocking.returned);
    EXPECT_TRUE(NothingListensOn(port));
}

// A callback that closes its own stream, and then tries to start it again.
struct SelfClosingCallback {
    NodeConnectionClient* server = nullptr;
    std::atomic<int> calls{0};
    // Starts true so a false can only come from the InitServerStream call inside the callback.
    std::atomic<bool> restarted{true};

    static void Call(void* context, const unsigned char*, int, std::string) {
        auto* self = static_cast<SelfClosingCallback*>(context);
        if (self->calls++ != 0) return;
        self->server->CloseServerStream();
        self->restarted = self->server->InitServerStream(0);
    }
};

// The callback closes its own stream: the close cannot wait for the thread it runs on, so it logs
// the failed wait and returns, and the restart from inside the callback is refused. The second
// record is never delivered.
TEST_F(StreamServerTest, ACallbackClosingItsOwnStreamEndsItWithoutWaitingForItself) {
    SelfClosingCallback closing;
    closing.server = &server;
    server.SetCallbackFunctionCSC(&SelfClosingCallback::Call, &closing);
    StartAndConnect();
    ASSERT_TRUE(peer.Send(Concat({CscRecord(1, 0), CscRecord(2, 0)})));
    ASSERT_TRUE(Eventually([&] { return !server.IsReceiving(); }));
    EXPECT_EQ(closing.calls, 1);
    EXPECT_FALSE(closing.restarted);
    EXPECT_TRUE(NothingListensOn(port));
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], kTerminated);
    EXPECT_EQ(texts[1],
              "NodeConnectionClient::CloseServerStream() - Error, call to WaitForSingleObject() failed for thread "
              "mDmaProcessor. lastError: 1131");
    // No thread failed to start: the line says what was refused.
    EXPECT_EQ(texts[2],
              "NodeConnectionClient::InitServerStream() - Error, the stream cannot be started from its own "
              "callback, its receive thread would have to replace itself.  mStreamType: CSC");

    // The owner starts it again; the ended thread is collected first.
    server.SetCallbackFunctionCSC(&Collector::Collect, &collector);
    // Started again from the test thread, the stream accepts a connection and delivers as before.
    StartAndConnect();
    SendInPiecesAndCheck(2, 1044);
}

// InitServerStream on a running stream first closes it, writing the two close lines, and frees the
// first port.
TEST_F(StreamServerTest, StartingAgainStopsTheRunningStreamFirst) {
    StartAndConnect();
    const int first = port;
    ASSERT_TRUE(server.InitServerStream(0));
    const auto texts = log.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], kTerminated);
    EXPECT_EQ(texts[1], kWaitCompleted);
    EXPECT_TRUE(NothingListensOn(first));

    // (Not on the same port: the connection just closed may hold it a while.)
    port = server.GetListeningPort();
    ASSERT_TRUE(peer.Connect(port));
    SendInPiecesAndCheck(3, 100);
}

// The low 16 bits are bound: free 50000 plus 65536 is 115536, which binds 50000, while
// GetPortNumber keeps the value given.
TEST_F(StreamServerTest, PortAbove65535BindsItsLow16Bits) {
    const int free = FreePort();
    ASSERT_TRUE(server.InitServerStream(free + 65536));
    EXPECT_EQ(server.GetListeningPort(), free);
    EXPECT_EQ(server.GetPortNumber(), free + 65536);
}

TEST_F(StreamServerTest, BindingAPortInUseFailsWithItsLineAndStartsNoThread) {
    // A listening socket of the test's own holds the port, so the server's bind fails with only
    // the bind line.
    const platform::Socket holder = platform::CreateTcpSocket();
    ASSERT_EQ(platform::Bind(holder, {0, 0, 0, 0}, 0), 0);
    ASSERT_EQ(platform::Listen(holder, 1), 0);
    port = platform::LocalPort(holder);

    EXPECT_FALSE(server.InitServerStream(port));
    EXPECT_FALSE(server.IsReceiving());
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "NodeConnectionClient::BindSocket() - Error Binding Socket, error code: WSAEADDRINUSE - "
                               "A process on the computer is already bound to the same fully-qualified address and "
                               "the socket has not been marked to allow address reuse with SO_REUSEADDR.  "
                               "mStreamType: CSC"}));
    platform::CloseSocket(holder);
}

std::string RefusedLine(const std::string& peer, unsigned withoutLine) {
    return "NodeConnectionClient::AcceptClientSocket() - Warning, connection refused, it did not come from the "
           "server's host.  peerAddress: " +
           peer + ", mStreamType: CSC, refusedWithoutLine: " + std::to_string(withoutLine);
}

// The loopback takes any 127.x.y.z and the stream server sees only
// addresses, so a peer bound to 127.0.0.2 that connects to 127.0.0.1 is
// another host to it. A connection to 127.0.1.1 (where some systems put the
// computer's own name) comes from 127.0.0.1.
TEST_F(StreamServerTest, OnlyTheServersHostOrThisComputerMayConnect) {
    // kNoServerAddress stands for no known command-connection server; unbound lets the peer bind
    // to any local address.
    const platform::Ipv4Address none = NodeConnectionClient::kNoServerAddress;
    const platform::Ipv4Address unbound{0, 0, 0, 0};
    // server goes to InitServerStream, from is the address the peer binds, to is the address it
    // connects to, and taken says whether the connection should be accepted.
    struct Case {
        const char* who;
        platform::Ipv4Address server, from, to;
        bool taken;
    };
    const Case cases[] = {
        {"the command connection's server", {127, 0, 0, 2}, {127, 0, 0, 2}, {127, 0, 0, 1}, true},
        {"another host", none, {127, 0, 0, 2}, {127, 0, 0, 1}, false},
        {"another host than the server", {127, 0, 0, 3}, {127, 0, 0, 2}, {127, 0, 0, 1}, false},
        {"this computer, from the address it connected to", none, {127, 0, 0, 2}, {127, 0, 0, 2}, true},
        {"this computer, from 127.0.0.1 to another loopback address", {127, 0, 1, 1}, unbound, {127, 0, 1, 1}, true},
    };
    // The refused count in the stream's health carries across InitServerStream calls on one
    // server, so the expectation is cumulative.
    std::uint64_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const std::size_t before = collector.Count();
        ASSERT_TRUE(server.InitServerStream(0, c.server));
        port = server.GetListeningPort();
        if (c.taken) {
            ASSERT_TRUE(peer.Connect(port, c.from, c.to)) << "error " << platform::LastSocketError();
        } else {
            ASSERT_TRUE(peer.ConnectToBeRefused(port, c.from, c.to)) << "error " << platform::LastSocketError();
            EXPECT_TRUE(peer.WaitForClose());
            ASSERT_TRUE(Eventually([&] { return server.GetStreamHealth().mConnectionsRefused == refused + 1; }));
            ++refused;
            EXPECT_TRUE(log.WaitFor(RefusedLine("127.0.0.2", 0)));
            // Still listening: the server's own connection is taken.
            ASSERT_TRUE(peer.Connect(port));
        }
        // Whichever path, one record on the accepted connection must be delivered and the health
        // must show connected.
        ASSERT_TRUE(peer.Send(CscRecord(1, 0)));
        ASSERT_TRUE(collector.WaitForCount(before + 1));
        EXPECT_EQ(collector.Deliveries().back().bytes, CscRecord(1, 0));
        EXPECT_TRUE(server.GetStreamHealth().mConnected);
        EXPECT_EQ(server.GetStreamHealth().mConnectionsRefused, refused);
        // Closing both ends before the next case lets it start on a fresh port.
        server.CloseServerStream();
        peer.Close();
    }
}

}  // namespace
