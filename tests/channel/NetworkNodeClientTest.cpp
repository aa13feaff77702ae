/*
 * Tests NetworkNodeClient's message channel against a scripted peer: the exact frames that
 * commands produce, how replies are assembled into text or into a caller-owned buffer, rejection
 * of bad headers and sizes, reactions to closes, resets and send failures, behaviour without a
 * connection, identification, a shutdown that reenters itself, and recovery after a failed
 * connect. Each test builds a Channel with its own log file, then checks the frames or texts the
 * peer received, the log entries, the recorded message boxes, and the thread failure state. The
 * fixture clears the recorded boxes before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "channel/MessageFrame.h"
#include "channel/NetworkNodeClient.h"
#include "log/ThreadFailure.h"
#include "tests/channel/NetworkNodeClientTestPeer.h"
#include "tests/support/LogLines.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestName.h"
#include "tests/support/UnknownHost.h"

using testsupport::ScriptedPeer;
using testsupport::TestName;
using Bytes = std::vector<unsigned char>;

namespace {

// The three entries that a successful shutdown writes, in this order.
const char* const kShutdownLines[] = {
    "NOTICE NetworkNodeClient::ShutdownClient() - Attempting to Shutdown Message Client",
    "NOTICE NetworkNodeClient::ShutdownClient() - Attempting to Close Message Client Socket",
    "NOTICE NetworkNodeClient::ShutdownClient() - Attempt to Close Message Client Socket was successful",
};

// Copies the characters only; no terminating NUL is added.
Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The entries from the first one equal to from, to the end.
std::vector<std::string> From(const std::vector<std::string>& entries, const std::string& from) {
    // If no entry equals from, the search stops at the end and the result is empty.
    auto at = std::find(entries.begin(), entries.end(), from);
    return std::vector<std::string>(at, entries.end());
}

// A client connected to a scripted peer, its log open on a file of its own.
class Channel {
public:
    // The name is taken as an argument so that one test can build several channels, each with its
    // own log. The constructor does not connect, which leaves room for settings such as
    // SetMessageBoxes, or for a failed connect, beforehand.
    explicit Channel(const std::string& name) : mLogPath(testsupport::TempLogPath(name)) {
        EXPECT_TRUE(mClient.OpenLogFile(mLogPath));
    }
    void Connect() {
        // The identification reply is queued before connecting, because InitializeClient waits for
        // it.
        mPeer.ThenText("0 Peer");
        ASSERT_TRUE(mClient.InitializeClient("localhost", mPeer.Port()));
    }
    std::vector<std::string> Log() const { return testsupport::ReadLogEntries(mLogPath); }
    // The closing sequence ran, its three lines one after the other.
    bool ShutDown() const {
        const auto log = Log();
        // std::search matches only when the three lines are consecutive.
        return std::search(log.begin(), log.end(), std::begin(kShutdownLines), std::end(kShutdownLines)) != log.end();
    }

    ScriptedPeer mPeer;
    std::string mLogPath;
    NetworkNodeClient mClient;
};

class NetworkNodeClientTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ClearRecordedBoxes(); }
};

TEST_F(NetworkNodeClientTest, CommandsGoOutAsExactFrames) {
    Channel c(TestName());
    c.Connect();
    ASSERT_TRUE(c.mClient.SendMessage("-GetTimestamp"));
    ASSERT_TRUE(c.mClient.SendMessage(""));
    const unsigned char bytes[] = {0, 1, 2};
    ASSERT_TRUE(c.mClient.SendMessage(bytes, 3));
    // A text ends at its first NUL, and that NUL goes with it.
    ASSERT_TRUE(c.mClient.SendMessage(std::string("-Get\0Timestamp", 14)));
    // The five frames include the identification request as frame 0.
    const auto frames = c.mPeer.Frames(5);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], frame::EncodeTextFrame("-RequestApplicationName"));
    // 26 bytes: a 12-byte header plus 13 characters and their NUL.
    EXPECT_EQ(frames[1].size(), 26u);
    EXPECT_EQ(frames[1], frame::EncodeTextFrame("-GetTimestamp"));
    // The header is three 4-byte values, low byte first: version 1, the code A5A5A5A5, and the
    // payload length. The empty text still carries its NUL, so its length is 1.
    EXPECT_EQ(frames[2], (Bytes{1, 0, 0, 0, 0xA5, 0xA5, 0xA5, 0xA5, 1, 0, 0, 0, 0}));
    // Raw bytes are sent as given: length 3, with no NUL added.
    EXPECT_EQ(frames[3], (Bytes{1, 0, 0, 0, 0xA5, 0xA5, 0xA5, 0xA5, 3, 0, 0, 0, 0, 1, 2}));
    // "-Get" and its NUL make a length of 5; the text after the NUL is not sent.
    EXPECT_EQ(frames[4], (Bytes{1, 0, 0, 0, 0xA5, 0xA5, 0xA5, 0xA5, 5, 0, 0, 0, '-', 'G', 'e', 't', 0}));
}

TEST_F(NetworkNodeClientTest, RepliesAreAssembledAndReadAsText) {
    // "0 " plus 253 sevens is 255 characters, 256 bytes with the NUL; kLonger goes one byte past
    // that.
    static const std::string kLongest = "0 " + std::string(253, '7');  // 256 bytes with its NUL
    static const std::string kLonger = kLongest + "7";
    Channel c(TestName());
    c.Connect();
    const struct {
        ScriptedPeer::Step step;
        const char* text;
    } cases[] = {
        {{ScriptedPeer::TextFrame("0 1234567890123"), 3}, "0 1234567890123"},                // in 3-byte segments
        {{ScriptedPeer::TextFrame("0 77"), 1}, "0 77"},                                      // header byte by byte
        {{ScriptedPeer::Frame(1, 0xA5A5A5A5u, 5, TextBytes("0 123"))}, "0 123"},             // no NUL at the end
        {{ScriptedPeer::Frame(1, 0xA5A5A5A5u, 7, {'0', ' ', '1', 0, '2', '3', 0})}, "0 1"},  // a NUL inside
        // Read on the stack up to 256 bytes, from the heap beyond.
        {{ScriptedPeer::TextFrame(kLongest)}, kLongest.c_str()},
        {{ScriptedPeer::TextFrame(kLonger)}, kLonger.c_str()},
    };
    // All steps are queued up front, and each send below draws out exactly one of them, in order.
    for (const auto& k : cases) c.mPeer.Then(k.step);
    for (const auto& k : cases) {
        ASSERT_TRUE(c.mClient.SendMessage("-GetTimestamp"));
        // Starting from "untouched" shows that the reply is overwritten.
        std::string reply = "untouched";
        EXPECT_TRUE(c.mClient.RecieveMessage(reply));
        EXPECT_EQ(reply, k.text);
    }
}

// The buffer form hands over the bytes as they came, and takes back the
// caller's earlier block (a leak or double release shows under the sanitizer).
TEST_F(NetworkNodeClientTest, TheBufferFormDeliversRawBytesInABlockTheCallerOwns) {
    Channel c(TestName());
    c.Connect();
    const Bytes first = {'0', ' ', 'A'};
    const Bytes second = {0xFF, 0, 0x10, 0, 7};
    c.mPeer.Then({ScriptedPeer::Frame(1, 0xA5A5A5A5u, 3, first)});
    c.mPeer.Then({ScriptedPeer::Frame(1, 0xA5A5A5A5u, 5, second)});
    unsigned char* buffer = nullptr;
    // Starts at -1, so a size that is never written would fail the comparison.
    int size = -1;
    ASSERT_TRUE(c.mClient.SendMessage("-RequestRingBuffer SE1"));
    ASSERT_TRUE(c.mClient.RecieveMessage(buffer, size));
    EXPECT_EQ(Bytes(buffer, buffer + size), first);
    ASSERT_TRUE(c.mClient.SendMessage("-RequestRingBuffer SE1"));
    // This second receive is handed the block from the first, which the client takes back before
    // returning a new one.
    ASSERT_TRUE(c.mClient.RecieveMessage(buffer, size));
    EXPECT_EQ(Bytes(buffer, buffer + size), second);
    // Release also sets the caller's pointer to null.
    NetworkNodeClient::ReleaseMessageBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
}

// The block grows as a long payload arrives: every byte lands in place in
// both forms, whatever pieces it came in.
TEST_F(NetworkNodeClientTest, APayloadLongerThanTheFirstBlockArrivesWholeInBothForms) {
    Channel c(TestName());
    c.Connect();
    Bytes payload(300001);
    // Letters cycle a to z, so a byte landing at the wrong offset changes the content.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>('a' + i % 26);
    const int size = static_cast<int>(payload.size());
    // This copy arrives in 7001-byte pieces, so many separate reads fill the growing block; the
    // second copy is sent in one step.
    c.mPeer.Then({ScriptedPeer::Frame(1, 0xA5A5A5A5u, size, payload), 7001});
    c.mPeer.Then({ScriptedPeer::Frame(1, 0xA5A5A5A5u, size, payload)});
    ASSERT_TRUE(c.mClient.SendMessage("-RequestRingBuffer SE1"));
    unsigned char* buffer = nullptr;
    int received = 0;
    ASSERT_TRUE(c.mClient.RecieveMessage(buffer, received));
    ASSERT_EQ(received, size);
    // The comparison is wrapped in EXPECT_TRUE, so a failure does not print both 300001-byte
    // vectors.
    EXPECT_TRUE(Bytes(buffer, buffer + received) == payload);
    // The block is released before the text-form receive, which needs no buffer of the caller's.
    NetworkNodeClient::ReleaseMessageBuffer(buffer);
    ASSERT_TRUE(c.mClient.SendMessage("-RequestRingBuffer SE1"));
    std::string text;
    ASSERT_TRUE(c.mClient.RecieveMessage(text));
    EXPECT_TRUE(text == std::string(payload.begin(), payload.end()));
}

// A frame that fails its checks leaves its rest on the wire where nothing can
// find the next frame: after the box or the line, the client shuts down.
TEST_F(NetworkNodeClientTest, ARejectedHeaderOrSizeShowsItsBoxOrLineAndShutsTheClientDown) {
    // The same short payload goes in every case, so only the header fields differ.
    const Bytes payload = TextBytes("0 5");
    const struct {
        Bytes reply;
        const char* box;
        const char* line;
    } cases[] = {
        {ScriptedPeer::Frame(2, 0xA5A5A5A5u, 3, payload),
         "Error, this Version of Tamberlow Network Communication is not Supported, please update to the latest "
         "version of the software.  Version #2",
         nullptr},
        {ScriptedPeer::Frame(0, 0xA5A5A5A5u, 3, payload),
         "Error, invalid version number, data has been corrupted or improperly formatted", nullptr},
        {ScriptedPeer::Frame(-7, 0xA5A5A5A5u, 3, payload),
         "Error, invalid version number, data has been corrupted or improperly formatted", nullptr},
        {ScriptedPeer::Frame(1, 0xA5A5A5A4u, 3, payload),
         "Error, invalid validation code, data has been corrupted or improperly formatted", nullptr},
        {ScriptedPeer::Frame(1, 0xA5A5A5A5u, 0, payload), nullptr,
         "ERROR NetworkNodeClient::RecieveMessage() - Invalid message size for recieving message, messageSize: 0"},
        {ScriptedPeer::Frame(1, 0xA5A5A5A5u, -5, payload), nullptr,
         "ERROR NetworkNodeClient::RecieveMessage() - Invalid message size for recieving message, messageSize: -5"},
    };
    // Without boxes (a program nobody may watch), a box's text is the error
    // line, and the thread's failure, instead.
    int index = 0;
    for (const bool showBoxes : {true, false}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::to_string(index) + (showBoxes ? ", boxes" : ", no boxes"));
            // Each iteration clears the boxes and the failure state, so that only this case's
            // records are checked.
            testsupport::ClearRecordedBoxes();
            threadfailure::Clear();
            // The running index keeps each case's log file apart.
            Channel c(TestName() + std::to_string(index++));
            // Set before connecting, so it applies to the whole session.
            c.mClient.SetMessageBoxes(showBoxes);
            c.Connect();
            c.mPeer.Then({k.reply});
            ASSERT_TRUE(c.mClient.SendMessage("-GetTimestamp"));
            std::string reply;
            EXPECT_FALSE(c.mClient.RecieveMessage(reply));
            // A failed receive leaves "-1" in the reply.
            EXPECT_EQ(reply, "-1");
            EXPECT_EQ(threadfailure::Cause(), FailureCause::Protocol);

            const auto boxes = testsupport::RecordedBoxes();
            const auto log = c.Log();
            if (k.box && showBoxes) {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, k.box);
                EXPECT_EQ(boxes[0].icon, platform::kIconError);
                EXPECT_FALSE(boxes[0].caption.empty());
            } else {
                // Without a box, the expected line is the box text with "ERROR " in front of it; a
                // case that has no box names its own line.
                const std::string line = k.box ? std::string("ERROR ") + k.box : std::string(k.line);
                EXPECT_TRUE(boxes.empty());
                EXPECT_NE(std::find(log.begin(), log.end(), line), log.end());
                EXPECT_EQ("ERROR " + threadfailure::Text(), line);
            }
            EXPECT_TRUE(c.ShutDown());
            // The shutdown leaves the client unable to send.
            EXPECT_FALSE(c.mClient.SendMessage("-GetTimestamp"));
        }
    }
}

TEST_F(NetworkNodeClientTest, TheServerClosingMidFrameShutsTheClientDown) {
    Channel c(TestName());
    c.Connect();
    const Bytes whole = ScriptedPeer::TextFrame("0 1234567890");
    // The 12-byte header and 4 payload bytes are sent, then the peer closes, so the client is cut
    // off in the middle of a payload.
    c.mPeer.Then({Bytes(whole.begin(), whole.begin() + 16), 0, ScriptedPeer::Step::Then::Close});
    ASSERT_TRUE(c.mClient.SendMessage("-GetTimestamp"));
    std::string reply;
    EXPECT_FALSE(c.mClient.RecieveMessage(reply));
    EXPECT_EQ(reply, "-1");
    const auto log = From(c.Log(),
                          "NOTICE NetworkNodeClient::GetBuffer() - Attempting to recieve data has failed, socket "
                          "has been closed gracefully");
    // The graceful-close notice followed by exactly three more entries.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(c.ShutDown());
    // The shutdown already ran, so a second one returns false.
    EXPECT_FALSE(c.mClient.ShutdownClient());
}

TEST_F(NetworkNodeClientTest, AReceiveErrorIsReportedAndShutsTheClientDown) {
    Channel c(TestName());
    c.Connect();
    // The reset comes while the client waits for its reply. Under wine, a
    // reset that came before the receive began reads as a graceful close
    // (Linux reports it as a reset either way).
    c.mPeer.Then({{}, 0, ScriptedPeer::Step::Then::Reset, 200});
    ASSERT_TRUE(c.mClient.SendMessage("-GetTimestamp"));
    std::string reply;
    EXPECT_FALSE(c.mClient.RecieveMessage(reply));
    EXPECT_EQ(reply, "-1");
    const auto log = From(c.Log(),
                          "ERROR NetworkNodeClient::ProcessRecieveError() - Error recieving data, error code: "
                          "WSAECONNRESET - The virtual circuit was reset by the remote side executing a hard "
                          "or abortive close. For UPD sockets, the remote host was unable to deliver a "
                          "previously sent UDP datagram and responded with a 'Port Unreachable' ICMP packet. "
                          "The application should close the socket as it is no longer usable.");
    // On failure, the whole log is printed to show what was written instead.
    ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(c.Log());
    EXPECT_TRUE(c.ShutDown());
}

TEST_F(NetworkNodeClientTest, ASendToAVanishedServerIsReportedAndShutsTheClientDown) {
    Channel c(TestName());
    c.Connect();
    c.mPeer.Then({{}, 0, ScriptedPeer::Step::Then::Reset});
    ASSERT_TRUE(c.mClient.SendMessage("-First"));
    // Waits until the peer has read the identification and "-First", after which it resets the
    // connection.
    c.mPeer.Frames(2);  // the peer has read it and reset the connection
    bool sent = true;
    // Sends can go on succeeding until the reset arrives, so this retries up to 200 times, 10 ms
    // apart, until one fails.
    for (int i = 0; i < 200 && sent; ++i) {
        sent = c.mClient.SendMessage("-Again");
        if (sent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(sent);
    const auto log = c.Log();
    const auto failed =
        std::find(log.begin(), log.end(),
                  "ERROR NetworkNodeClient::SendMessage() - Unable to send data, call to send() failed, "
                  "we must have lost our socket.  message: -Again");
    ASSERT_NE(failed, log.end());
    ASSERT_NE(failed, log.begin());
    // The entry just before the failure carries the send error, reported either as a reset or as
    // an abort.
    EXPECT_TRUE(failed[-1].starts_with("ERROR NetworkNodeClient::ProcessSendError() - Error sending data, error code: "
                                       "WSAECONNRESET - ") ||
                failed[-1].starts_with("ERROR NetworkNodeClient::ProcessSendError() - Error sending data, error code: "
                                       "WSAECONNABORTED - "))
        << failed[-1];
    EXPECT_TRUE(c.ShutDown());
}

TEST_F(NetworkNodeClientTest, WithoutAConnectionNothingIsTouchedAndNothingLogged) {
    Channel c(TestName());
    // Never connected: every query answers "Not Connected".
    EXPECT_EQ(c.mClient.GetServerName(), "Not Connected");
    EXPECT_EQ(c.mClient.GetServerIPAddress(), "Not Connected");
    EXPECT_EQ(c.mClient.GetServerApplicationName(), "Not Connected");
    EXPECT_FALSE(c.mClient.SendMessage("-GetTimestamp"));
    EXPECT_FALSE(c.mClient.SendMessage(nullptr, 0));
    std::string reply = "untouched";
    EXPECT_FALSE(c.mClient.RecieveMessage(reply));
    EXPECT_EQ(reply, "-1");
    unsigned char* buffer = nullptr;
    int size = 0;
    EXPECT_FALSE(c.mClient.RecieveMessage(buffer, size));
    // The buffer stays null, so no block was handed out.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(c.Log().empty());

    // Shutting down without a connection fails and writes only the attempt and a warning.
    EXPECT_FALSE(c.mClient.ShutdownClient());
    EXPECT_EQ(c.Log(), (std::vector<std::string>{
                           "NOTICE NetworkNodeClient::ShutdownClient() - Attempting to Shutdown Message Client",
                           "WARNING NetworkNodeClient::ShutdownClient() - Unable to Close Message Client, Client has "
                           "not yet been initialized"}));
}

TEST_F(NetworkNodeClientTest, IdentificationTakesTheNameAfterTheFirstBlankAndMinusOneWhenItFails) {
    {
        Channel c(TestName() + "closed");
        // The peer closes instead of answering the identification.
        c.mPeer.ThenClose();
        // Connecting still counts as success, even though the identification failed and its
        // failure shut the client down.
        EXPECT_TRUE(c.mClient.InitializeClient("localhost", c.mPeer.Port()));
        EXPECT_EQ(c.mClient.GetServerApplicationName(), "-1");
        EXPECT_TRUE(c.ShutDown());  // the closed connection shut the client down
    }
    {
        Channel c(TestName() + "named");
        c.mPeer.ThenText("0 Peer  Two");
        ASSERT_TRUE(c.mClient.InitializeClient("localhost", c.mPeer.Port()));
        // The name is everything after the first blank, so the double blank inside it is kept.
        EXPECT_EQ(c.mClient.GetServerApplicationName(), "Peer  Two");
        EXPECT_EQ(c.mClient.GetServerName(), "localhost");
        EXPECT_EQ(c.mClient.GetServerIPAddress(), "127.0.0.1");
        EXPECT_TRUE(c.mClient.ShutdownClient());
        EXPECT_EQ(c.mClient.GetServerName(), "Not Connected");
        EXPECT_EQ(c.mClient.GetServerIPAddress(), "Not Connected");
        // The shutdown resets the server name and address, but the application name is kept.
        EXPECT_EQ(c.mClient.GetServerApplicationName(), "Peer  Two");
    }
}

// A connection lost while the shutdown closes streams calls ShutdownClient
// from inside itself; the closing runs once, and the rest of the closes are
// not attempted on a connection that is gone.
TEST_F(NetworkNodeClientTest, ShutdownReachedFromInsideItselfClosesOnce) {
    Channel c(TestName());
    c.Connect();
    // Registers both pairs as known, so the shutdown considers closing each of them.
    NetworkNodeClientTestPeer::SetKnownStreams(c.mClient, {"SE1", "TT1"}, {"SEScAcqEnt", "TTScAcqEnt"});
    // Both open, so that the shutdown announces the close of each.
    c.mPeer.ThenText("0");
    c.mPeer.ThenText("0");
    // The close after the two opens ends the connection just as the shutdown sends its first
    // close.
    c.mPeer.ThenClose();
    ASSERT_TRUE(c.mClient.OpenStream("SE1", "SEScAcqEnt"));
    ASSERT_TRUE(c.mClient.OpenStream("TT1", "TTScAcqEnt"));
    EXPECT_TRUE(c.mClient.ShutdownClient());

    const auto log = c.Log();
    for (const char* line : kShutdownLines) EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
    // Five are asked for but four arrive: the close of TT1 is never sent, and the ended connection
    // stops the wait.
    EXPECT_EQ(c.mPeer.Texts(5),
              (std::vector<std::string>{"-RequestApplicationName", "-OpenStream SE1 SEScAcqEnt",
                                        "-OpenStream TT1 TTScAcqEnt", "-CloseStream SE1 SEScAcqEnt"}));
    // The reentered shutdown already closed the client, so this call fails.
    EXPECT_FALSE(c.mClient.ShutdownClient());
}

TEST_F(NetworkNodeClientTest, AFailedConnectionLeavesNoSocketBehindAndTheNextOneWorks) {
    Channel c(TestName());
    // A host that cannot be resolved fails the connect without leaving a socket open.
    EXPECT_FALSE(c.mClient.InitializeClient(testsupport::kUnknownHost, c.mPeer.Port()));
    EXPECT_EQ(NetworkNodeClientTestPeer::Socket(c.mClient), platform::kInvalidSocket);
    // The same client then connects normally and shuts down.
    c.Connect();
    EXPECT_TRUE(c.mClient.ShutdownClient());
}

}  // namespace
