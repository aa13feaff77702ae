// The six live data streams end to end: NetworkNodeClient sets them up with
// quorvex-sim, which streams records of every opened object to the client's
// stream servers, each record checked on arrival.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <map>
#include <memory>
#include <mutex>

#include "channel/NetworkNodeClient.h"
#include "platform/Sockets.h"
#include "tests/channel/NetworkNodeClientTestPeer.h"
#include "tests/streams/StreamTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimServer.h"
#include "tests/support/TestName.h"
#include "tools/quorvex-sim/StreamRecords.h"

using testsupport::kStuck;
using testsupport::SimServer;
using testsupport::TestName;
using Names = std::vector<std::string>;

namespace {

// What one kind's callback saw: per object, the sequence numbers in the
// order they came, and every fault.
struct KindRecords {
    explicit KindRecords(const char* dataType) : kind(*sim::FindStreamKind(dataType)) {}

    static void Callback(void* context, const unsigned char* record, int recordCount, std::string objectName) {
        auto* self = static_cast<KindRecords*>(context);
        std::uint32_t index = 0, sequence = 0;
        const bool whole = sim::CheckRecord(self->kind, record, index, sequence);
        std::lock_guard<std::mutex> lock(self->lock);
        if (!whole || recordCount != 1) ++self->faults;
        self->order.push_back(objectName);
        self->sequences[objectName].push_back(sequence);
        self->indexes[objectName].push_back(index);
        self->changed.notify_all();
    }

    size_t CountOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(this->lock);
        return sequences[name].size();
    }
    bool WaitForCount(const std::string& name, size_t count) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, kStuck, [&] { return sequences[name].size() >= count; });
    }

    const sim::StreamKindInfo& kind;
    std::mutex lock;
    std::condition_variable changed;
    int faults = 0;
    Names order;
    std::map<std::string, std::vector<std::uint32_t>> sequences;
    std::map<std::string, std::vector<std::uint32_t>> indexes;
};

struct Kinds {
    KindRecords se{"SEScAcqEnt"}, st{"STScAcqEnt"}, tt{"TTScAcqEnt"}, csc{"CscAcqEnt"}, ev{"EventAcqEnt"},
        vt{"VTAcqEnt"};

    void Register(NetworkNodeClient& client) {
        for (const StreamKindInfo& kind : kStreamKinds) {
            client.SetCallbackFunction(kind.kind, &KindRecords::Callback, &Of(kind.dataType));
        }
    }
    KindRecords& Of(const std::string& dataType) {
        if (dataType == "SEScAcqEnt") return se;
        if (dataType == "STScAcqEnt") return st;
        if (dataType == "TTScAcqEnt") return tt;
        if (dataType == "CscAcqEnt") return csc;
        if (dataType == "EventAcqEnt") return ev;
        return vt;
    }
};

// Connected to the simulator with all six streams set up and both lists fetched.
class StreamingClient {
public:
    explicit StreamingClient(const std::vector<std::string>& simOptions)
        : sim(simOptions), log(testsupport::TempLogPath(TestName())) {
        EXPECT_TRUE(sim.Started());
        EXPECT_TRUE(client.OpenLogFile(log));
        kinds.Register(client);
        EXPECT_TRUE(client.InitializeClient("localhost", sim.CommandPort()));
        EXPECT_EQ(client.InitializeConnectionNodes(), 0);
        EXPECT_TRUE(client.GetObjectsAndTypes(names, types));
    }

    SimServer sim;
    std::string log;
    Kinds kinds;
    NetworkNodeClient client;
    Names names, types;
};

// The simulator's default objects, and where each kind's client finds them.
const Names kObjects{"SE1", "SE2", "ST1", "TT1", "CSC1", "CSC2", "Events", "VT1"};
const Names kTypes{"SEScAcqEnt", "SEScAcqEnt", "STScAcqEnt",  "TTScAcqEnt",
                   "CscAcqEnt",  "CscAcqEnt",  "EventAcqEnt", "VTAcqEnt"};
const std::map<std::string, std::uint32_t> kIndexOf{{"SE1", 0},  {"SE2", 1},  {"ST1", 2},    {"TT1", 3},
                                                    {"CSC1", 0}, {"CSC2", 1}, {"Events", 0}, {"VT1", 0}};

TEST(StreamsSimTest, AllSixKindsStreamEveryRecordOnceWholeInOrderToTheRightCallbackAndName) {
    StreamingClient c({"--stream-rate", "4000"});
    ASSERT_EQ(c.names, kObjects);
    ASSERT_EQ(c.types, kTypes);
    std::string line;
    for (const std::string kind : {"SE", "ST", "TT", "CSC", "VT", "EV"}) {
        ASSERT_TRUE(c.sim.NextStreamLine(line));
        // Where this computer's name resolves to no loopback address (wine
        // gives one of its own), the simulator says it goes to loopback.
        if (line.starts_with("stream " + kind + ": ")) {
            EXPECT_TRUE(line.ends_with(" is not a loopback address, connecting to 127.0.0.1 instead")) << line;
            ASSERT_TRUE(c.sim.NextStreamLine(line));
        }
        EXPECT_TRUE(line.starts_with("stream " + kind + " connected to 127.0.0.1:")) << line;
    }
    for (size_t i = 0; i < kObjects.size(); ++i) ASSERT_TRUE(c.client.OpenStream(kObjects[i], kTypes[i]));
    for (size_t i = 0; i < kObjects.size(); ++i) {
        ASSERT_TRUE(c.kinds.Of(kTypes[i]).WaitForCount(kObjects[i], 1000)) << kObjects[i];
    }

    const auto servers = NetworkNodeClientTestPeer::StreamServers(c.client);
    EXPECT_TRUE(c.client.ShutdownClient());
    for (auto* server : servers) EXPECT_FALSE(server->IsReceiving()) << server->GetStreamType();

    for (size_t i = 0; i < kObjects.size(); ++i) {
        SCOPED_TRACE(kObjects[i]);
        KindRecords& kind = c.kinds.Of(kTypes[i]);
        std::lock_guard<std::mutex> lock(kind.lock);
        EXPECT_EQ(kind.faults, 0);
        const auto& sequences = kind.sequences[kObjects[i]];
        for (size_t n = 0; n < sequences.size(); ++n) ASSERT_EQ(sequences[n], n) << "lost, doubled or reordered";
        for (std::uint32_t index : kind.indexes[kObjects[i]]) ASSERT_EQ(index, kIndexOf.at(kObjects[i]));
        // No record of this kind went to a name of another kind.
        for (const std::string& name : kind.order) {
            const auto at = std::find(kObjects.begin(), kObjects.end(), name);
            ASSERT_NE(at, kObjects.end()) << name;
            ASSERT_EQ(kTypes[at - kObjects.begin()], kTypes[i]) << name;
        }
    }
    // Nothing was rejected or failed on the way.
    for (const std::string& entry : testsupport::ReadLogEntries(c.log)) {
        EXPECT_EQ(entry.find("ExecuteCallback"), std::string::npos) << entry;
        EXPECT_EQ(entry.find("ProcessRecieveError"), std::string::npos) << entry;
    }
}

TEST(StreamsSimTest, AClosedObjectsRecordsStopWhileTheOthersOnItsStreamGoOn) {
    StreamingClient c({"--stream-rate", "SE=4000"});
    KindRecords& se = c.kinds.se;
    ASSERT_TRUE(c.client.OpenStream("SE1", "SEScAcqEnt"));
    ASSERT_TRUE(c.client.OpenStream("SE2", "SEScAcqEnt"));
    ASSERT_TRUE(c.client.OpenStream("SE1", "SEScAcqEnt"));  // opened twice, closed at the second close
    ASSERT_TRUE(se.WaitForCount("SE1", 200));
    ASSERT_FALSE(c.client.CloseStream("SE1", "SEScAcqEnt"));
    ASSERT_TRUE(c.client.CloseStream("SE1", "SEScAcqEnt"));
    const size_t se2 = se.CountOf("SE2");
    ASSERT_TRUE(se.WaitForCount("SE2", se2 + 2000));
    EXPECT_TRUE(c.client.ShutdownClient());

    // The stream is ordered: once the close was heard, only SE2 follows.
    std::lock_guard<std::mutex> lock(se.lock);
    const auto lastSE1 = std::find(se.order.rbegin(), se.order.rend(), "SE1");
    EXPECT_GE(lastSE1 - se.order.rbegin(), 500);
    const auto& sequences = se.sequences["SE2"];
    for (size_t n = 0; n < sequences.size(); ++n) ASSERT_EQ(sequences[n], n);
}

TEST(StreamsSimTest, AStreamAskedForAnotherAddressGoesToLoopbackAndSaysSo) {
    SimServer sim({"--stream-rate", "100"});
    ASSERT_TRUE(sim.Started());
    platform::SocketStartup(0x0101);
    const platform::Socket listener = platform::CreateTcpSocket();
    ASSERT_EQ(platform::Bind(listener, {127, 0, 0, 1}, 0), 0);
    ASSERT_EQ(platform::Listen(listener, 1), 0);
    const int port = platform::LocalPort(listener);

    NetworkNodeClient client;
    ASSERT_TRUE(client.InitializeClient("localhost", sim.CommandPort()));
    const std::string command = "-CreateStream 192.0.2.7 " + std::to_string(port) + " VTAcqEnt";
    ASSERT_TRUE(client.SendMessage(command));
    std::string reply;
    ASSERT_TRUE(client.RecieveMessage(reply));
    EXPECT_EQ(reply, "0");

    std::string line;
    ASSERT_TRUE(sim.NextStreamLine(line));
    EXPECT_EQ(line, "stream VT: 192.0.2.7 is not a loopback address, connecting to 127.0.0.1 instead");
    ASSERT_TRUE(sim.NextStreamLine(line));
    EXPECT_EQ(line, "stream VT connected to 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(platform::WaitReadable(listener, 20000), 1);
    const platform::Socket stream = platform::Accept(listener);
    EXPECT_NE(stream, platform::kInvalidSocket);

    // VT1 opened: whole 1828-byte records with its index in the tracker id.
    ASSERT_TRUE(client.SendMessage("-OpenStream VT1 VTAcqEnt"));
    ASSERT_TRUE(client.RecieveMessage(reply));
    std::vector<unsigned char> record(1828);
    ASSERT_EQ(platform::ReceiveExactly(stream, record.data(), 1828), 1828);
    std::uint32_t index = 99, sequence = 99;
    EXPECT_TRUE(sim::CheckRecord(*sim::FindStreamKind("VTAcqEnt"), record.data(), index, sequence));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(sequence, 0u);
    EXPECT_TRUE(client.ShutdownClient());
    platform::CloseSocket(stream);
    platform::CloseSocket(listener);
}

// --- Connections to a stream port from elsewhere than the server's host ---
//
// The loopback takes any 127.x.y.z, so an intruder bound to 127.0.0.2 that
// connects to 127.0.0.1 is another host to the stream server, while the
// simulator connects from 127.0.0.1.

const platform::Ipv4Address kOtherHost{127, 0, 0, 2};
const platform::Ipv4Address kLoopback{127, 0, 0, 1};

// CSC records for CSC1 that are not the simulator's: one getting through
// shows as a fault or a gap in CSC1's sequence numbers.
std::vector<unsigned char> IntruderRecords(int count) {
    std::vector<std::vector<unsigned char>> records;
    for (int i = 0; i < count; ++i) {
        auto record = streamtest::MakeRecord(1044, 0xBAD0u + static_cast<std::uint32_t>(i));
        streamtest::PutInt32(record, 8, 0);
        records.push_back(record);
    }
    return streamtest::Concat(records);
}

// The log's refusal lines.
std::vector<std::string> RefusalLines(const std::vector<streamtest::LogEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        if (entry.text.find("AcceptClientSocket() - Warning, connection refused") != std::string::npos) {
            EXPECT_EQ(entry.level, "WARNING") << entry.text;
            lines.push_back(entry.text);
        }
    }
    return lines;
}

std::string RefusedLine(unsigned withoutLine) {
    return "NodeConnectionClient::AcceptClientSocket() - Warning, connection refused, it did not come from the "
           "server's host.  peerAddress: 127.0.0.2, mStreamType: CSC, refusedWithoutLine: " +
           std::to_string(withoutLine);
}

void ExpectCsc1Unbroken(KindRecords& csc) {
    std::lock_guard<std::mutex> lock(csc.lock);
    EXPECT_EQ(csc.faults, 0);
    const auto& sequences = csc.sequences["CSC1"];
    for (size_t n = 0; n < sequences.size(); ++n) ASSERT_EQ(sequences[n], n) << "lost, doubled or foreign";
}

// A CSC stream server started as the client's set-up starts it, with the
// command connection's server address, but whose port the test knows before
// the simulator is told to connect there.
struct CscStreamAhead {
    explicit CscStreamAhead(const std::vector<std::string>& simOptions) : sim(simOptions) {
        EXPECT_TRUE(sim.Started());
        EXPECT_TRUE(client.InitializeClient("localhost", sim.CommandPort()));
        csc.SetLogFile(log.Log());
        csc.UpdateObjectNameList(kObjects, kTypes);
        csc.SetCallbackFunctionCSC(&KindRecords::Callback, &records);
        EXPECT_TRUE(csc.InitServerStream(0, NetworkNodeClientTestPeer::ServerAddress(client)));
        port = csc.GetListeningPort();
    }

    // The simulator connects and sends CSC1's records.
    void ServerConnects() {
        std::string reply;
        const std::string address = NetworkNodeClientTestPeer::GetLocalIPAddress(client);
        ASSERT_TRUE(client.SendMessage("-CreateStream " + address + " " + std::to_string(port) + " CscAcqEnt"));
        ASSERT_TRUE(client.RecieveMessage(reply));
        ASSERT_TRUE(client.SendMessage("-OpenStream CSC1 CscAcqEnt"));
        ASSERT_TRUE(client.RecieveMessage(reply));
    }

    std::uint64_t Refused() const { return csc.GetStreamHealth().mConnectionsRefused; }

    SimServer sim;
    NetworkNodeClient client;
    streamtest::LogCapture log{"intruders"};
    KindRecords records{"CscAcqEnt"};
    NodeConnectionClientCSC csc;  // last: stopped before what its thread uses
    int port = 0;
};

TEST(StreamsSimTest, EveryStreamServerIsGivenTheAddressOfTheCommandConnectionsServer) {
    SimServer sim({"--bind", "127.0.0.2"});
    ASSERT_TRUE(sim.Started());
    NetworkNodeClient client;
    ASSERT_TRUE(client.InitializeClient("127.0.0.2", sim.CommandPort()));
    ASSERT_EQ(client.InitializeConnectionNodes(), 0);
    for (NodeConnectionClient* server : NetworkNodeClientTestPeer::StreamServers(client)) {
        EXPECT_EQ(server->GetServerAddress(), kOtherHost) << server->GetStreamType();
    }
}

TEST(StreamsSimTest, AnIntruderConnectingFirstIsRefusedAndTheServersRecordsThenFlow) {
    CscStreamAhead s({"--stream-rate", "CSC=2000"});
    streamtest::StreamPeer intruder;
    ASSERT_TRUE(intruder.ConnectToBeRefused(s.port, kOtherHost, kLoopback)) << "error " << platform::LastSocketError();
    intruder.Send(IntruderRecords(10));  // may already meet the reset
    EXPECT_TRUE(intruder.WaitForClose());
    ASSERT_TRUE(streamtest::Eventually([&] { return s.Refused() == 1; }));

    s.ServerConnects();
    ASSERT_TRUE(s.records.WaitForCount("CSC1", 500));
    const StreamHealth health = s.csc.GetStreamHealth();
    EXPECT_TRUE(health.mConnected);
    EXPECT_EQ(health.mConnectionsRefused, 1u);
    EXPECT_EQ(health.mRecordsRejected, 0u);
    s.csc.CloseServerStream();
    ExpectCsc1Unbroken(s.records);
    EXPECT_EQ(RefusalLines(s.log.Entries()), std::vector<std::string>{RefusedLine(0)});
}

TEST(StreamsSimTest, AnIntruderConnectingWhileRecordsFlowChangesNothing) {
    StreamingClient c({"--stream-rate", "CSC=2000"});
    ASSERT_TRUE(c.client.OpenStream("CSC1", "CscAcqEnt"));
    ASSERT_TRUE(c.kinds.csc.WaitForCount("CSC1", 200));
    NodeConnectionClient* csc = NetworkNodeClientTestPeer::StreamServers(c.client)[3];
    ASSERT_EQ(csc->GetRecordSize(), 1044);

    streamtest::StreamPeer intruder;
    ASSERT_TRUE(intruder.Connect(csc->GetListeningPort(), kOtherHost, kLoopback))
        << "error " << platform::LastSocketError();
    ASSERT_TRUE(intruder.Send(IntruderRecords(10)));
    ASSERT_TRUE(c.kinds.csc.WaitForCount("CSC1", c.kinds.csc.CountOf("CSC1") + 1000));
    const StreamHealth health = c.client.GetStreamHealth(StreamKind::CSC);
    EXPECT_TRUE(health.mConnected);
    EXPECT_EQ(health.mConnectionsRefused, 0u);
    EXPECT_EQ(health.mRecordsRejected, 0u);
    EXPECT_TRUE(c.client.ShutdownClient());

    ExpectCsc1Unbroken(c.kinds.csc);
    for (const std::string& entry : testsupport::ReadLogEntries(c.log)) {
        EXPECT_EQ(entry.find("AcceptClientSocket"), std::string::npos) << entry;
    }
}

// The refusal line comes first and then at most once a second, so a burst
// writes no more lines than the seconds it lasted, plus one. That every
// intruder was refused, each once, shows the accept loop took one pass per
// connection: a loop spinning on the listener would have nothing to count.
//
// The stream port's listen queue holds two connections; a connect beyond
// that is dropped and tried again by the system a second later. So the
// intruders come as fast as the queue takes them, as a flood would.
TEST(StreamsSimTest, AHundredIntrudersInABurstLeaveTheLogShortAndTheServerIsThenTaken) {
    CscStreamAhead s({"--stream-rate", "CSC=2000"});
    constexpr int kIntruders = 100;
    constexpr int kListenQueue = 2;
    std::vector<std::unique_ptr<streamtest::StreamPeer>> intruders;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIntruders; ++i) {
        ASSERT_TRUE(streamtest::Eventually([&] { return s.Refused() + kListenQueue > static_cast<std::uint64_t>(i); }));
        intruders.push_back(std::make_unique<streamtest::StreamPeer>());
        ASSERT_TRUE(intruders.back()->ConnectToBeRefused(s.port, kOtherHost, kLoopback))
            << "error " << platform::LastSocketError();
    }
    ASSERT_TRUE(streamtest::Eventually([&] { return s.Refused() == kIntruders; })) << s.Refused();
    const auto lasted = std::chrono::steady_clock::now() - start;
    for (auto& intruder : intruders) EXPECT_TRUE(intruder->WaitForClose());

    const std::vector<std::string> lines = RefusalLines(s.log.Entries());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], RefusedLine(0));
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(lasted).count();
    EXPECT_LE(lines.size(), static_cast<size_t>(1 + wholeSeconds));
    // Each line stands for itself and the refusals it did not get a line for.
    unsigned accounted = 0;
    const std::string tag = "refusedWithoutLine: ";
    for (const std::string& line : lines) accounted += 1 + std::stoul(line.substr(line.rfind(tag) + tag.size()));
    EXPECT_LE(accounted, static_cast<unsigned>(kIntruders));

    s.ServerConnects();
    ASSERT_TRUE(s.records.WaitForCount("CSC1", 500));
    EXPECT_EQ(s.Refused(), static_cast<std::uint64_t>(kIntruders));
    s.csc.CloseServerStream();
    ExpectCsc1Unbroken(s.records);
}

}  // namespace

// A record as the simulator fills it checks whole, and one byte damaged
// anywhere outside the fields is found, also where the filler's ramp
// wraps round from 255 to 0.
TEST(StreamRecordsTest, ADamagedByteOutsideTheFieldsIsFound) {
    for (const sim::StreamKindInfo& kind : sim::kStreamKinds) {
        for (const std::uint32_t sequence : {0u, 250u, 0xFFFFFFFFu}) {
            std::vector<unsigned char> record(static_cast<std::size_t>(kind.recordSize));
            sim::FillRecord(kind, record.data(), 7, sequence, 1700000000000000);
            std::uint32_t index = 0, got = 0;
            ASSERT_TRUE(sim::CheckRecord(kind, record.data(), index, got)) << kind.code;
            EXPECT_EQ(index, 7u);
            EXPECT_EQ(got, sequence);
            for (int i = 0; i < kind.recordSize; ++i) {
                const bool source =
                    kind.sourceOffset >= 0 && i >= kind.sourceOffset && i < kind.sourceOffset + kind.sourceWidth;
                if (source || (i >= sim::kSequenceOffset && i < sim::kClockOffset + 8)) continue;
                std::vector<unsigned char> damaged = record;
                damaged[static_cast<std::size_t>(i)] ^= 0x80;
                EXPECT_FALSE(sim::CheckRecord(kind, damaged.data(), index, got))
                    << kind.code << " byte " << i << " sequence " << sequence;
            }
        }
    }
}

namespace {

std::int16_t SampleAt(const std::vector<unsigned char>& record, int offset) {
    return static_cast<std::int16_t>(record[static_cast<std::size_t>(offset)] |
                                     record[static_cast<std::size_t>(offset) + 1] << 8);
}

// The amplitude of the signal's part at this period, phase aside.
double AmplitudeAt(const std::vector<double>& signal, double period) {
    double s = 0, c = 0;
    for (std::size_t t = 0; t < signal.size(); ++t) {
        s += signal[t] * std::sin(2 * std::numbers::pi * static_cast<double>(t) / period);
        c += signal[t] * std::cos(2 * std::numbers::pi * static_cast<double>(t) / period);
    }
    return 2 * std::hypot(s, c) / static_cast<double>(signal.size());
}

}  // namespace

// A CSC channel's records join into one signal: over 64 records in a row,
// its own sine at full height, and nothing at another period. Channels of
// one period are the signal at phases of their own.
TEST(StreamRecordsTest, ACscChannelsRecordsJoinIntoItsSine) {
    const sim::StreamKindInfo& csc = *sim::FindStreamKind("CscAcqEnt");
    for (const std::uint32_t index : {0u, 5u, 13u, 511u}) {
        std::vector<double> signal;
        std::vector<unsigned char> record(static_cast<std::size_t>(csc.recordSize));
        for (std::uint32_t sequence = 1000; sequence < 1064; ++sequence) {
            sim::FillRecord(csc, record.data(), index, sequence, 0);
            for (int at = sim::kCscSamplesOffset; at < csc.recordSize; at += 2) signal.push_back(SampleAt(record, at));
        }
        const double period = sim::CscSinePeriod(index);
        EXPECT_NEAR(AmplitudeAt(signal, period), sim::kCscSineAmplitude, 0.05 * sim::kCscSineAmplitude) << index;
        EXPECT_LT(AmplitudeAt(signal, period * 1.5), 0.1 * sim::kCscSineAmplitude) << index;
    }
    EXPECT_NE(sim::CscSinePeriod(0), sim::CscSinePeriod(1));
    std::vector<unsigned char> a(1044), b(1044);
    sim::FillRecord(csc, a.data(), 0, 7, 0);
    sim::FillRecord(csc, b.data(), 8, 7, 0);
    EXPECT_EQ(sim::CscSinePeriod(0), sim::CscSinePeriod(8));
    EXPECT_FALSE(std::equal(a.begin() + sim::kCscSamplesOffset, a.end(), b.begin() + sim::kCscSamplesOffset));
}

// A spike record holds a spike on each of its channels: the trough where the
// shape has it, the bump after it.
TEST(StreamRecordsTest, ASpikeRecordHoldsASpikeOnEachChannel) {
    for (const char* type : {"SEScAcqEnt", "STScAcqEnt", "TTScAcqEnt"}) {
        const sim::StreamKindInfo& kind = *sim::FindStreamKind(type);
        const int channels = (kind.recordSize - sim::kSpikeSamplesOffset) / (2 * sim::kSpikeSamples);
        std::vector<unsigned char> record(static_cast<std::size_t>(kind.recordSize));
        for (const std::uint32_t sequence : {0u, 1u, 977u}) {
            sim::FillRecord(kind, record.data(), 3, sequence, 0);
            for (int ch = 0; ch < channels; ++ch) {
                std::vector<int> spike;
                for (int k = 0; k < sim::kSpikeSamples; ++k) {
                    spike.push_back(SampleAt(record, sim::kSpikeSamplesOffset + 2 * (k * channels + ch)));
                }
                const auto trough = std::min_element(spike.begin(), spike.end());
                EXPECT_NEAR(trough - spike.begin(), 8, 2) << type << " channel " << ch;
                EXPECT_LT(*trough, -1000) << type << " channel " << ch;
                EXPECT_GT(*std::max_element(trough, spike.end()), 300) << type << " channel " << ch;
            }
        }
    }
}
