// NetworkNodeClient against quorvex-sim, both as a user would run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "channel/NetworkNodeClient.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "tests/support/LogLines.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/Ports.h"
#include "tests/support/SimServer.h"
#include "tests/support/TestName.h"
#include "tests/support/UnknownHost.h"

using testsupport::ClosedPort;
using testsupport::SimServer;
using testsupport::TestName;

namespace {

// Sends one command and reads one reply. The result of RecieveMessage is ignored, so a failed
// receive shows only through what it leaves in reply, such as the "-1" of the fault cases. "not
// sent" marks a failed send, and "nothing" survives only if the receive never writes the reply.
std::string Exchange(NetworkNodeClient& client, const std::string& command) {
    std::string reply = "nothing";
    if (!client.SendMessage(command)) return "not sent";
    client.RecieveMessage(reply);
    return reply;
}

// These are the three entries a failed InitializeClient writes after its opening entry and before
// the step that fails. The unknown-host test expects them between that opening entry and the
// name-lookup error.
const std::vector<std::string> kFailedAttemptStart = {
    "NOTICE NetworkNodeClient::InitializeClient() - Attempting to create Client Socket",
    "NOTICE NetworkNodeClient::InitializeClient() - Client Socket created successfully",
    "NOTICE NetworkNodeClient::InitializeClient() - Attempting to request information about our connection.",
};

// The name fields read "Not Connected" before connecting and again after ShutdownClient. The
// application name is the exception: it survives the shutdown. A second InitializeClient on a live
// client fails, and its attempt and warning are the last two log entries.
TEST(ChannelSimTest, ConnectsIdentifiesExchangesAndRefusesASecondConnection) {
    SimServer sim;
    ASSERT_TRUE(sim.Started());
    const std::string log = testsupport::TempLogPath(TestName());
    NetworkNodeClient client;
    ASSERT_TRUE(client.OpenLogFile(log));
    EXPECT_EQ(client.GetServerName(), "Not Connected");

    // InitializeClient sends -RequestApplicationName itself. That is why the simulator's record at
    // the end starts with it, ahead of the two exchanges.
    ASSERT_TRUE(client.InitializeClient("localhost", sim.CommandPort()));
    EXPECT_EQ(client.GetServerName(), "localhost");
    EXPECT_EQ(client.GetServerIPAddress(), "127.0.0.1");
    EXPECT_EQ(client.GetServerApplicationName(), "Quorvex Simulator");

    const std::string reply = Exchange(client, "-GetTimestamp");
    // A reply is a status, a blank, then the value. Status 0 is success, so the timestamp's digits
    // start at offset 2.
    ASSERT_TRUE(reply.starts_with("0 ")) << reply;
    EXPECT_GT(std::strtoll(reply.c_str() + 2, nullptr, 10), 1577836800000000LL);  // after 2020: Unix microseconds

    // This call is refused because the client is already initialized. The check comes before any
    // connect, so nothing on port 26100 is reached and the log ends with just the attempt and the
    // warning.
    EXPECT_FALSE(client.InitializeClient("localhost", 26100));
    const auto entries = testsupport::ReadLogEntries(log);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2],
              "NOTICE NetworkNodeClient::InitializeClient() - Attempting to initialize Message Client connection.  "
              "serverName: localhost, portNumber: 26100");
    EXPECT_EQ(entries.back(),
              "WARNING NetworkNodeClient::InitializeClient() - Attempting to initialize Message Client that has "
              "already been initialized, unable to re-initialize");
    EXPECT_EQ(Exchange(client, "-RequestSamplingFrequency CSC1"), "0 32000");  // the first connection still answers

    EXPECT_TRUE(client.ShutdownClient());
    EXPECT_EQ(client.GetServerName(), "Not Connected");
    EXPECT_EQ(client.GetServerIPAddress(), "Not Connected");
    EXPECT_EQ(client.GetServerApplicationName(), "Quorvex Simulator");
    // NextCommands(3) gives the simulator's first three received commands in order: the
    // identification from InitializeClient, then the two exchanges.
    EXPECT_EQ(sim.NextCommands(3),
              (std::vector<std::string>{"-RequestApplicationName", "-GetTimestamp", "-RequestSamplingFrequency CSC1"}));
}

// The query port answers -GetNextAvailablePortNumber with a command port. The first client drops
// its query connection and reconnects on that number, while a second client on the fixed command
// port is served at the same time. The exchanges alternate between the two clients.
TEST(ChannelSimTest, APortQueryHandsOutACommandPortAndClientsAreServedAtOnce) {
    // --name sets the application name the simulator reports in its identification reply.
    SimServer sim({"--name", "Solo"});
    ASSERT_TRUE(sim.Started());
    NetworkNodeClient first, second;
    ASSERT_TRUE(first.InitializeClient("localhost", sim.QueryPort()));
    const std::string reply = Exchange(first, "-GetNextAvailablePortNumber");
    ASSERT_TRUE(reply.starts_with("0 ")) << reply;
    ASSERT_TRUE(first.ShutdownClient());
    // atoi reads the digits after the "0 " status; for example, a reply "0 26105" would give port
    // 26105.
    ASSERT_TRUE(first.InitializeClient("localhost", std::atoi(reply.c_str() + 2)));
    ASSERT_TRUE(second.InitializeClient("localhost", sim.CommandPort()));
    EXPECT_EQ(first.GetServerApplicationName(), "Solo");  // no blank in the name: taken whole after the status
    EXPECT_EQ(Exchange(second, "-RequestQuorvexObjects"), "0 SE1 SE2 ST1 TT1 CSC1 CSC2 Events VT1");
    EXPECT_EQ(Exchange(first, "-RequestADRange SE1"), "0 -32768 32767");
    EXPECT_EQ(Exchange(second, "-RequestQuorvexTypes"),
              "0 SEScAcqEnt SEScAcqEnt STScAcqEnt TTScAcqEnt CscAcqEnt CscAcqEnt EventAcqEnt VTAcqEnt");
}

// --reply replaces the identification reply with text holding no blank. The client keeps that
// whole text as the name instead of dropping a leading field.
TEST(ChannelSimTest, AnIdentificationWithoutABlankIsTakenWhole) {
    SimServer sim({"--reply", "-RequestApplicationName=Bare"});
    ASSERT_TRUE(sim.Started());
    NetworkNodeClient client;
    ASSERT_TRUE(client.InitializeClient("localhost", sim.CommandPort()));
    EXPECT_EQ(client.GetServerApplicationName(), "Bare");
}

// Each fault the simulator offers, as the client sees it.
TEST(ChannelSimTest, TheSimulatorsFaultsReachTheClient) {
    // Each case starts a fresh simulator with its own options, exchanges -GetTimestamp once, then
    // tries one more send. An empty reply accepts any success beginning "0 ". A null box requires
    // that no box was shown, and a null logEntry skips the log check.
    const struct {
        std::vector<std::string> options;
        std::string reply;     // what RecieveMessage leaves
        const char* box;       // a header box, if any
        const char* logEntry;  // a log entry, if any
        // This is what the closing send must return. It is false for every case whose reply is
        // "-1", where the client gave up the connection.
        bool stillConnected;
    } cases[] = {
        {{"--fault", "segments=2@-GetTimestamp"}, "", nullptr, nullptr, true},
        {{"--fault", "timestamp-status=1"}, "1 0", nullptr, nullptr, true},
        {{"--reply-hex", "-GetTimestamp=3020310032"}, "0 1", nullptr, nullptr, true},
        {{"--fault", "version=3@-GetTimestamp"},
         "-1",
         "Error, this Version of Tamberlow Network Communication is not Supported, please update to the latest "
         "version of the software.  Version #3",
         nullptr,
         false},
        {{"--fault", "validation=0x5A5A5A5A@-GetTimestamp"},
         "-1",
         "Error, invalid validation code, data has been corrupted or improperly formatted",
         nullptr,
         false},
        {{"--fault", "size=0@-GetTimestamp"},
         "-1",
         nullptr,
         "ERROR NetworkNodeClient::RecieveMessage() - Invalid message size for recieving message, messageSize: 0",
         false},
        {{"--fault", "cut@-GetTimestamp"},
         "-1",
         nullptr,
         "NOTICE NetworkNodeClient::GetBuffer() - Attempting to recieve data has failed, socket has been closed "
         "gracefully",
         false},
        {{"--fault", "close-at=2"},
         "-1",
         nullptr,
         "NOTICE NetworkNodeClient::GetBuffer() - Attempting to recieve data has failed, socket has been closed "
         "gracefully",
         false},
    };
    int index = 0;
    for (const auto& k : cases) {
        // The option value labels each case's failures, since one test body runs every case.
        SCOPED_TRACE(k.options[1]);
        // Recorded boxes outlive a case, so they are cleared first to make the count below cover
        // this case alone.
        testsupport::ClearRecordedBoxes();
        SimServer sim(k.options);
        ASSERT_TRUE(sim.Started());
        // The index gives each case its own log file, so the entries read back belong to this case
        // only.
        const std::string log = testsupport::TempLogPath(TestName() + std::to_string(index++));
        NetworkNodeClient client;
        // The result is not asserted here; only cases with a logEntry read the file back.
        client.OpenLogFile(log);
        ASSERT_TRUE(client.InitializeClient("localhost", sim.CommandPort()));
        const std::string reply = Exchange(client, "-GetTimestamp");
        if (k.reply.empty()) {
            EXPECT_TRUE(reply.starts_with("0 ")) << reply;
        } else {
            EXPECT_EQ(reply, k.reply);
        }
        const auto boxes = testsupport::RecordedBoxes();
        // A non-null box demands exactly one recorded box, with that text; a null box demands
        // none.
        EXPECT_EQ(boxes.size(), k.box ? 1u : 0u);
        if (k.box && !boxes.empty()) {
            EXPECT_EQ(boxes[0].text, k.box);
        }
        if (k.logEntry) {
            const auto entries = testsupport::ReadLogEntries(log);
            // The entry may sit anywhere in the log, not at a fixed place.
            EXPECT_NE(std::find(entries.begin(), entries.end(), k.logEntry), entries.end());
        }
        // This send probes the connection after the faulted exchange.
        EXPECT_EQ(client.SendMessage("-GetTimestamp"), k.stillConnected);
    }
}

// Both failures share the opening entry and the three entries of kFailedAttemptStart. The unknown
// host then fails at the name lookup, while the closed port passes the lookup and fails at
// connect.
TEST(ChannelSimTest, AnUnknownHostAndAClosedPortWriteTheirTableLineAndTheirOwnError) {
    const std::string log = testsupport::TempLogPath(TestName());
    NetworkNodeClient client;
    ASSERT_TRUE(client.OpenLogFile(log));
    // Read once, so the logged port and the port attempted are the same number.
    const int closed = ClosedPort();

    EXPECT_FALSE(client.InitializeClient(testsupport::kUnknownHost, 26100));
    std::vector<std::string> expected = {
        "NOTICE NetworkNodeClient::InitializeClient() - Attempting to initialize Message Client connection.  "
        "serverName: " +
        std::string(testsupport::kUnknownHost) + ", portNumber: 26100"};
    expected.insert(expected.end(), kFailedAttemptStart.begin(), kFailedAttemptStart.end());
    expected.push_back(
        "ERROR NetworkNodeClient::GetServerInfo() - Error Getting Server Name, error code: WSAHOST_NOT_FOUND - "
        "Authoritative answer host not found.");
    expected.push_back("ERROR NetworkNodeClient::InitializeClient() - Failure: Unable to initialize message client");
    EXPECT_EQ(testsupport::ReadLogEntries(log), expected);

    // A failed InitializeClient leaves the client uninitialized. Unlike the repeat call in the
    // first test, this one is not refused as a re-initialization.
    EXPECT_FALSE(client.InitializeClient("localhost", closed));
    const std::vector<std::string> tail = {
        "NOTICE NetworkNodeClient::InitializeClient() - Request for information was successful.",
        "NOTICE NetworkNodeClient::InitializeClient() - Attempting to establish a connection to our server.",
        "ERROR NetworkNodeClient::ConnectToServer() - Error Connecting To Server, error code: WSAECONNREFUSED - The "
        "attempt to connect was forcefully rejected.",
        "ERROR NetworkNodeClient::InitializeClient() - Failure: Unable to initialize message client",
    };
    const auto entries = testsupport::ReadLogEntries(log);
    // The second attempt writes eight entries: its opening entry, the three of
    // kFailedAttemptStart, and the four of tail. With six entries in expected, the log must
    // therefore hold 6 + 4 + 4 = 14.
    ASSERT_EQ(entries.size(), expected.size() + 4 + tail.size());
    // The opening entry is checked on its own because it carries the port number chosen at run
    // time.
    EXPECT_EQ(entries[expected.size()],
              "NOTICE NetworkNodeClient::InitializeClient() - Attempting to initialize Message Client connection.  "
              "serverName: localhost, portNumber: " +
                  std::to_string(closed));
    EXPECT_EQ(std::vector<std::string>(entries.end() - 4, entries.end()), tail);
    // A failed attempt leaves the server name at its unconnected value.
    EXPECT_EQ(client.GetServerName(), "Not Connected");
}

// --help must exit 0 and mention every option and fault name. An unknown fault value must make the
// program exit with 2.
TEST(ChannelSimTest, TheSimulatorSaysHowToUseIt) {
    platform::ChildProcess help;
    ASSERT_TRUE(help.Start(SimServer::ProgramPath(), {"--help"}));
    // The output is collected in full before Wait, with each line ending in a newline, so every
    // word can be searched in one string.
    std::string line, all;
    while (help.ReadLine(line, 20000)) all += line + "\n";
    EXPECT_EQ(help.Wait(), 0);
    for (const char* word : {"--query-port", "--command-port", "--bind", "--objects", "--reply", "--reply-hex",
                             "--fault", "--log", "--clock", "cut", "segments", "close-at", "timestamp-status"}) {
        EXPECT_NE(all.find(word), std::string::npos) << word;
    }
    platform::ChildProcess wrong;
    ASSERT_TRUE(wrong.Start(SimServer::ProgramPath(), {"--fault", "nonsense"}));
    EXPECT_EQ(wrong.Wait(), 2);
}

}  // namespace
