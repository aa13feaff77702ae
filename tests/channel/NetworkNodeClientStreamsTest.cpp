// The stream set-up of NetworkNodeClient against a scripted server.
#include <gtest/gtest.h>

#include <algorithm>

#include "channel/NetworkNodeClient.h"
#include "tests/channel/NetworkNodeClientTestPeer.h"
#include "tests/support/LogLines.h"
#include "tests/support/Ports.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestName.h"

using testsupport::FreePort;
using testsupport::FreePorts;
using testsupport::ScriptedPeer;
using testsupport::TestName;
using Peer = NetworkNodeClientTestPeer;
using Names = std::vector<std::string>;

namespace {

const char* const kKinds[] = {"SEScAcqEnt", "STScAcqEnt", "TTScAcqEnt", "CscAcqEnt", "VTAcqEnt", "EventAcqEnt"};
const char* const kPortFailed =
    "ERROR NetworkNodeClient::InitializeConnectionNodes() - call to get next port number failed, unable to "
    "initialize server streams.";

// True when something listens on port.
bool Listening(int port) {
    const platform::Socket s = platform::CreateTcpSocket();
    const bool connected = platform::Connect(s, {127, 0, 0, 1}, static_cast<std::uint16_t>(port)) == 0;
    platform::CloseSocket(s);
    return connected;
}

// What the client should name as its own address in "-CreateStream".
std::string ThisComputersAddress() {
    char name[128] = {};
    platform::Ipv4Address a{};
    if (platform::GetHostName(name, sizeof name) != 0 || platform::ResolveIpv4(name, a) != 0) return "127.0.0.1";
    return platform::DottedDecimal(a);
}

// A client connected to a scripted server, its log open on a file of its own.
const std::string kThreadStopped =
    "NOTICE NodeConnectionClient::CloseServerStream() - mDmaProcessor thread has been terminated successfully.";

// Wraps one client and its scripted server for the stream tests; the constructor leaves it
// connected, with its identification already answered.
class StreamChannel {
public:
    // The log file is opened before the connection so that every line of the set-up lands in it;
    // "0 Peer" is queued first because InitializeClient reads a reply to its identification
    // request.
    StreamChannel() : mLogPath(testsupport::TempLogPath(TestName())) {
        EXPECT_TRUE(mClient.OpenLogFile(mLogPath));
        mPeer.ThenText("0 Peer");
        EXPECT_TRUE(mClient.InitializeClient("localhost", mPeer.Port()));
    }
    // Reads the file anew on each call, so a count taken before an action can be compared with one
    // taken after it.
    std::vector<std::string> Log() const { return testsupport::ReadLogEntries(mLogPath); }
    // Only an entry equal to the whole string counts; a line that merely contains it does not.
    bool Logged(const std::string& entry) const {
        const auto log = Log();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    // The commands the server received after the identification.
    Names Commands(size_t count) {
        // The first text the server receives is the identification request, so count + 1 texts are
        // read and that one is dropped; for example, Commands(12) reads 13. An empty result stays
        // empty.
        Names texts = mPeer.Texts(count + 1);
        if (!texts.empty()) texts.erase(texts.begin());
        return texts;
    }
    // Scripts the port replies and "-CreateStream" answers of a set-up.
    void ScriptSetUp(const Names& portReplies) {
        // Each port reply is followed by "0", the answer to the "-CreateStream" that the client
        // sends for that port; ScriptSetUp({"0 0"}) queues "0 0" and then "0".
        for (const std::string& reply : portReplies) {
            mPeer.ThenText(reply);
            mPeer.ThenText("0");
        }
    }

    ScriptedPeer mPeer;
    std::string mLogPath;
    NetworkNodeClient mClient;
};

// Only blanks, tabs and the CR LF pair separate items: a lone CR or LF stays inside its item (so
// "A\r" at the end stays "A\r"), runs of separators make no empty items, and text holding nothing
// but separators gives an empty list.
TEST(ParseListTest, BlanksTabsAndCrLfSeparateAndNothingElse) {
    struct Case {
        std::string text;
        Names list;
    };
    const Case cases[] = {
        {"SE1\tSE2\r\nTT1   TT2 ", {"SE1", "SE2", "TT1", "TT2"}},
        {"  one  ", {"one"}},
        {"", {}},
        {" \t \r\n ", {}},
        {"A\rB C\nD", {"A\rB", "C\nD"}},
        {"A\r\n\r\nB", {"A", "B"}},
        {"A\r", {"A\r"}},
    };
    // The text is streamed so that a failure names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(Peer::ParseList(c.text), c.list) << c.text;
}

TEST(NetworkNodeClientStreamsTest, SetUpAsksAPortStartsTheKindAndNamesItInTheServersOrder) {
    StreamChannel c;
    Names replies;
    // Six distinct free ports, one for each kind; the server hands them out in kKinds order.
    const std::vector<int> ports = FreePorts(6);
    for (const int port : ports) replies.push_back("0 " + std::to_string(port));
    c.ScriptSetUp(replies);
    EXPECT_EQ(c.mClient.InitializeConnectionNodes(), 0);
    EXPECT_TRUE(Peer::StreamsInitialized(c.mClient));

    Names expected;
    const std::string address = ThisComputersAddress();
    for (int i = 0; i < 6; ++i) {
        expected.push_back("-GetNextAvailablePortNumber");
        // For each kind the client asks for a port and then names it; with port 50000, the first
        // pair ends in "-CreateStream <address> 50000 SEScAcqEnt".
        expected.push_back("-CreateStream " + address + " " + std::to_string(ports[i]) + " " + kKinds[i]);
    }
    EXPECT_EQ(c.Commands(12), expected);
    EXPECT_EQ(Peer::GetLocalIPAddress(c.mClient), address);

    // Each of the six stream servers must listen on the port the server handed out for its kind,
    // and must already be receiving.
    const auto servers = Peer::StreamServers(c.mClient);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(servers[i]->GetListeningPort(), ports[i]) << kKinds[i];
        EXPECT_TRUE(servers[i]->IsReceiving()) << kKinds[i];
    }
    EXPECT_TRUE(c.mClient.ShutdownClient());
    // After the shutdown no server keeps its server stream, and nothing answers on any of the six
    // ports.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(servers[i]->HoldsServerStream()) << kKinds[i];
        EXPECT_FALSE(Listening(ports[i])) << kKinds[i];
    }
}

TEST(NetworkNodeClientStreamsTest, AFailedFourthPortRequestLeavesThreeStartedUntilTheShutdownStopsThem) {
    // Two ways the fourth port request fails: a bare "-1", and a nonzero status with a port after
    // it.
    for (const char* failure : {"-1", "1 0"}) {
        SCOPED_TRACE(failure);
        StreamChannel c;
        // A port of 0 lets the system choose one, so three set-ups succeed without fixed ports.
        c.ScriptSetUp({"0 0", "0 0", "0 0"});
        c.mPeer.ThenText(failure);
        EXPECT_EQ(c.mClient.InitializeConnectionNodes(), -1);
        EXPECT_FALSE(Peer::StreamsInitialized(c.mClient));
        EXPECT_TRUE(c.Logged(kPortFailed));
        // Three request/create pairs plus the failed fourth request make seven; nothing is sent
        // after the failure.
        EXPECT_EQ(c.Commands(7).size(), 7u);

        const auto servers = Peer::StreamServers(c.mClient);
        std::vector<int> ports;
        for (int i = 0; i < 6; ++i) {
            // Only the first three kinds started, and only they hold a server stream.
            EXPECT_EQ(servers[i]->IsReceiving(), i < 3) << kKinds[i];
            EXPECT_EQ(servers[i]->HoldsServerStream(), i < 3) << kKinds[i];
            // Ports are recorded now, while the servers still report them, so they can be probed
            // after the shutdown.
            ports.push_back(servers[i]->GetListeningPort());
        }
        // The set-up never completed, yet nothing it started outlives the shutdown.
        EXPECT_TRUE(c.mClient.ShutdownClient());
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(servers[i]->HoldsServerStream()) << kKinds[i];
            EXPECT_FALSE(Listening(ports[i])) << kKinds[i];
        }
    }
}

TEST(NetworkNodeClientStreamsTest, APortMissingFromTheReplyIsTheOneBefore) {
    StreamChannel c;
    const int port = FreePort();
    // The first reply carries no port, so the first stream is named with port 0; the third reply
    // also lacks one and reuses the second's port.
    c.ScriptSetUp({"0", "0 " + std::to_string(port), "0", "0", "0", "0"});
    EXPECT_EQ(c.mClient.InitializeConnectionNodes(), 0);
    const Names commands = c.Commands(12);
    // Asserted first, so that the indexing below stays within bounds.
    ASSERT_EQ(commands.size(), 12u);
    const std::string address = ThisComputersAddress();
    // Commands alternate request and create, so indices 1, 3 and 5 are the creates for the first
    // three kinds.
    EXPECT_EQ(commands[1], "-CreateStream " + address + " 0 SEScAcqEnt");
    EXPECT_EQ(commands[3], "-CreateStream " + address + " " + std::to_string(port) + " STScAcqEnt");
    EXPECT_EQ(commands[5], "-CreateStream " + address + " " + std::to_string(port) + " TTScAcqEnt");
}

TEST(NetworkNodeClientStreamsTest, ASecondSetUpStopsTheStreamServersOfTheFirst) {
    StreamChannel c;
    c.ScriptSetUp({"0 0", "0 0", "0 0", "0 0", "0 0", "0 0"});
    ASSERT_EQ(c.mClient.InitializeConnectionNodes(), 0);
    // The same server objects are read again after the second set-up, so the pointers are taken
    // once here.
    const auto servers = Peer::StreamServers(c.mClient);
    std::vector<int> first;
    for (auto* s : servers) first.push_back(s->GetListeningPort());

    const auto logBefore = c.Log();
    // kThreadStopped is logged each time a server stream is closed; counting it now isolates the
    // stops that the second set-up causes.
    const auto stopsBefore = std::count(logBefore.begin(), logBefore.end(), kThreadStopped);
    c.ScriptSetUp({"0 0", "0 0", "0 0", "0 0", "0 0", "0 0"});
    ASSERT_EQ(c.mClient.InitializeConnectionNodes(), 0);
    // Each server of the first set-up was stopped before it listened again
    // (on a port the system chose anew, which may be the one it had).
    const auto log = c.Log();
    // Exactly six new stops: one for each server of the first set-up.
    EXPECT_EQ(std::count(log.begin(), log.end(), kThreadStopped) - stopsBefore, 6);
    std::vector<int> second;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(servers[i]->IsReceiving()) << kKinds[i];
        second.push_back(servers[i]->GetListeningPort());
    }
    // The system may hand a port of the first set-up to a server of the
    // second: a connection there would be that server's data connection,
    // so only the ports that no new server holds are tried.
    for (int i = 0; i < 6; ++i) {
        // A port that a new server reuses would answer its own connect, so only ports no new
        // server holds are probed.
        if (std::find(second.begin(), second.end(), first[i]) == second.end()) {
            EXPECT_FALSE(Listening(first[i])) << kKinds[i];
        }
    }
}

TEST(NetworkNodeClientStreamsTest, ObjectListsAreParsedKeptAndHandedToEveryKind) {
    StreamChannel c;
    // The object list mixes tab, CR LF, repeated blanks and a trailing blank as separators.
    c.mPeer.ThenText("0 SE1\tCSC1\r\nTT1   VT1 Events ");
    c.mPeer.ThenText("0 SEScAcqEnt CscAcqEnt TTScAcqEnt VTAcqEnt EventAcqEnt");
    Names names, types;
    ASSERT_TRUE(c.mClient.GetObjectsAndTypes(names, types));
    EXPECT_EQ(names, (Names{"SE1", "CSC1", "TT1", "VT1", "Events"}));
    EXPECT_EQ(types, (Names{"SEScAcqEnt", "CscAcqEnt", "TTScAcqEnt", "VTAcqEnt", "EventAcqEnt"}));
    // The parsed lists are also kept by the client, not only handed back to the caller.
    EXPECT_EQ(Peer::ObjectNames(c.mClient), names);
    EXPECT_EQ(Peer::DataTypes(c.mClient), types);
    EXPECT_EQ(c.Commands(2), (Names{"-RequestQuorvexObjects", "-RequestQuorvexTypes"}));

    const auto servers = Peer::StreamServers(c.mClient);
    // Object names pair with types by position; the first three kinds each receive the objects of
    // the SEScAcqEnt and TTScAcqEnt types (SE1, TT1), while every other kind receives only its own
    // object.
    const Names expected[] = {{"SE1", "TT1"}, {"SE1", "TT1"}, {"SE1", "TT1"}, {"CSC1"}, {"VT1"}, {"Events"}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(servers[i]->GetSourceNames(), expected[i]) << kKinds[i];
}

TEST(NetworkNodeClientStreamsTest, ListRepliesThatFailStopTheFetch) {
    {
        StreamChannel c;  // no blank after the status
        // A bare status with no blank after it fails the objects request.
        c.mPeer.ThenText("0");
        Names names{"old"}, types{"old"};
        EXPECT_FALSE(c.mClient.GetObjectsAndTypes(names, types));
    }
    {
        StreamChannel c;  // an empty list is a list
        // "0 " is a status followed by an empty list: the call succeeds, and it clears the outputs
        // that held "old".
        c.mPeer.ThenText("0 ");
        c.mPeer.ThenText("0 ");
        Names names{"old"}, types{"old"};
        EXPECT_TRUE(c.mClient.GetObjectsAndTypes(names, types));
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(types.empty());
    }
    {
        StreamChannel c;  // the types fail: the objects are kept, the kinds learn nothing
        c.mPeer.ThenText("0 CSC1");
        // A nonzero status on the types reply fails the fetch after the objects were already
        // stored: the caller's types stay "old", the client keeps no types, and the CscAcqEnt
        // server learns no names.
        c.mPeer.ThenText("1 CscAcqEnt");
        Names names, types{"old"};
        EXPECT_FALSE(c.mClient.GetObjectsAndTypes(names, types));
        EXPECT_EQ(names, Names{"CSC1"});
        EXPECT_EQ(Peer::ObjectNames(c.mClient), Names{"CSC1"});
        EXPECT_TRUE(Peer::DataTypes(c.mClient).empty());
        EXPECT_EQ(types, Names{"old"});
        EXPECT_TRUE(Peer::StreamServers(c.mClient)[3]->GetSourceNames().empty());
    }
}

TEST(NetworkNodeClientStreamsTest, OpeningIsAnnouncedEveryTimeClosingOnlyAtTheLast) {
    StreamChannel c;
    // X1 pairs with a type the client does not recognize, which the refusals below rely on.
    c.mPeer.ThenText("0 TT1 X1");
    c.mPeer.ThenText("0 TTScAcqEnt Unknown");
    Names names, types;
    ASSERT_TRUE(c.mClient.GetObjectsAndTypes(names, types));
    // Three answers: two opens and the one close that is actually sent.
    c.mPeer.ThenText("0");
    c.mPeer.ThenText("0");
    c.mPeer.ThenText("0");
    EXPECT_TRUE(c.mClient.OpenStream("TT1", "TTScAcqEnt"));
    // A second open of the same pair is still sent to the server, and its count rises to two.
    EXPECT_TRUE(c.mClient.OpenStream("TT1", "TTScAcqEnt"));
    // The first close only counts down from two to one: it returns false and sends nothing.
    EXPECT_FALSE(c.mClient.CloseStream("TT1", "TTScAcqEnt"));
    // The second close reaches zero; it alone sends "-CloseStream" and takes the third "0".
    EXPECT_TRUE(c.mClient.CloseStream("TT1", "TTScAcqEnt"));
    EXPECT_EQ(c.Commands(5), (Names{"-RequestQuorvexObjects", "-RequestQuorvexTypes", "-OpenStream TT1 TTScAcqEnt",
                                    "-OpenStream TT1 TTScAcqEnt", "-CloseStream TT1 TTScAcqEnt"}));

    // Refusals, each with its line and nothing sent.
    EXPECT_FALSE(c.mClient.OpenStream("TT1", "SEScAcqEnt"));
    EXPECT_TRUE(
        c.Logged("ERROR NetworkNodeClient::OpenStream() - Error, invalid parameter, unrecognized object "
                 "name and data type pairing.  objectName: TT1, dataType: SEScAcqEnt"));
    EXPECT_FALSE(c.mClient.OpenStream("X1", "Unknown"));
    EXPECT_TRUE(
        c.Logged("ERROR NetworkNodeClient::OpenStream() - Error, invalid parameter, unrecognized data type.  "
                 "dataType: Unknown"));
    EXPECT_FALSE(c.mClient.CloseStream("X1", "Unknown"));
    EXPECT_TRUE(
        c.Logged("ERROR NetworkNodeClient::CloseStream() - Error, invalid parameter, unrecognized data "
                 "type.  dataType: Unknown"));
    // The count is already zero, so this close is refused.
    EXPECT_FALSE(c.mClient.CloseStream("TT1", "TTScAcqEnt"));  // not open any more

    EXPECT_TRUE(c.mClient.ShutdownClient());
    const auto lines = c.Log().size();
    // After the shutdown the client is not connected, so the open is refused without writing a log
    // line.
    EXPECT_FALSE(c.mClient.OpenStream("TT1", "TTScAcqEnt"));  // not connected: refused without a line
    EXPECT_EQ(c.Log().size(), lines);
    // Six texts: the identification and the five commands. With nothing left open, the shutdown
    // sent no close, and because the connection ended, Texts returns what arrived instead of
    // waiting for 100.
    EXPECT_EQ(c.mPeer.Texts(100).size(), 6u);  // the connection has ended: all it carried
}

TEST(NetworkNodeClientStreamsTest, ListsOfDifferentLengthsPairOnlyAsFarAsBothReach) {
    StreamChannel c;
    c.ScriptSetUp({"0 0", "0 0", "0 0", "0 0", "0 0", "0 0"});
    ASSERT_EQ(c.mClient.InitializeConnectionNodes(), 0);
    c.mPeer.ThenText("0 CSC1 CSC2 CSC3");
    // Two types for three names: CSC3 never gets a type, so it is never paired and cannot be
    // opened.
    c.mPeer.ThenText("0 CscAcqEnt CscAcqEnt");
    Names names, types;
    ASSERT_TRUE(c.mClient.GetObjectsAndTypes(names, types));
    EXPECT_EQ(Peer::StreamServers(c.mClient)[3]->GetSourceNames(), (Names{"CSC1", "CSC2"}));
    EXPECT_FALSE(c.mClient.OpenStream("CSC3", "CscAcqEnt"));

    c.mPeer.ThenText("0");
    ASSERT_TRUE(c.mClient.OpenStream("CSC2", "CscAcqEnt"));
    c.mPeer.ThenText("0");  // the shutdown's close of CSC2
    EXPECT_TRUE(c.mClient.ShutdownClient());
    const auto log = c.Log();
    const auto attempts = std::count_if(log.begin(), log.end(), [](const std::string& e) {
        return e.find("RemoveStreamObject() - Notice, Attempting to remove") != std::string::npos;
    });
    // One removal attempt for each paired object, CSC1 and CSC2, although only CSC2 was open.
    EXPECT_EQ(attempts, 2);
    // 17 texts: the identification, twelve set-up commands, two list requests, one open, and the
    // shutdown's close.
    EXPECT_EQ(c.mPeer.Texts(17).back(), "-CloseStream CSC2 CscAcqEnt");
}

TEST(NetworkNodeClientStreamsTest, ALostConnectionStillCountsDownEveryKnownStreamWithoutExchanges) {
    StreamChannel c;
    c.mPeer.ThenText("0 SE1 TT1 CSC1");
    c.mPeer.ThenText("0 SEScAcqEnt TTScAcqEnt CscAcqEnt");
    Names names, types;
    ASSERT_TRUE(c.mClient.GetObjectsAndTypes(names, types));
    // Registers the three pairs as the client's known streams; the two opened below are a subset
    // of them.
    Peer::SetKnownStreams(c.mClient, names, types);
    c.mPeer.ThenText("0");
    c.mPeer.ThenText("0");
    ASSERT_TRUE(c.mClient.OpenStream("SE1", "SEScAcqEnt"));
    ASSERT_TRUE(c.mClient.OpenStream("TT1", "TTScAcqEnt"));

    // The server goes away under the next request, which shuts the client down.
    c.mPeer.ThenClose();
    // The send itself succeeds, and the loss shows up only on the receive.
    ASSERT_TRUE(c.mClient.SendMessage("-GetTimestamp"));
    std::string reply;
    EXPECT_FALSE(c.mClient.RecieveMessage(reply));
    EXPECT_FALSE(c.mClient.IsConnected());

    // Every pair was counted down: no count survives into the next connection,
    // where it would keep the server streaming after the user's last close.
    const auto servers = Peer::StreamServers(c.mClient);
    // No server keeps any stream object, including the two that had been opened.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(servers[i]->GetStreamObjects().empty()) << kKinds[i];
    const auto log = c.Log();
    const auto attempts = std::count_if(log.begin(), log.end(), [](const std::string& e) {
        return e.find("RemoveStreamObject() - Notice, Attempting to remove") != std::string::npos;
    });
    // One attempt for each known pair (SE1, TT1, CSC1), whether it was open or not.
    EXPECT_EQ(attempts, 3);
    // A connection found lost carries nothing more.
    EXPECT_EQ(c.Commands(100).back(), "-GetTimestamp");
}

}  // namespace
