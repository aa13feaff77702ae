// KovaneClient: connecting, the server's check and the command exchange.
#include <kovane/KovaneClient.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <kovane/ReplyText.h>

#include "channel/NetworkNodeClient.h"
#include "client/ComputerNameCommand.h"
#include "log/Format.h"
#include "log/ThreadFailure.h"
#include "platform/ComputerName.h"

namespace {

const char* const kGetNextAvailablePortNumber = "-GetNextAvailablePortNumber";
const std::string kSetApplicationName = "-SetApplicationName ";
const std::string kRequestRingBufferSize = "-RequestRingBufferSize ";
const std::string kRequestRingBuffer = "-RequestRingBuffer ";
const std::string kRequestSamplingFrequency = "-RequestSamplingFrequency ";
const std::string kRequestADRange = "-RequestADRange ";
const char* const kRequestFeature = "-RequestFeature %s %i";
const char* const kLogMessage = "-LogMessage %s %i";

const char* const kConnectFromCallback = "Connect cannot be called from a record callback of its own client";

}  // namespace

// The request lock, and the lock under which stopped stream threads are
// joined: a thread never waits for the second while it holds the first, so
// a callback that waits for its turn is never joined by the turn's holder.
struct KovaneClient::Turns {
    std::mutex request;
    std::mutex join;
    std::atomic<bool> underWay{false};
};

KovaneClient::KovaneClient() : KovaneClient(kPortQueryPort, kDirectCommandPort) {}

KovaneClient::KovaneClient(int portQueryPort, int directCommandPort)
    : mNetworkNodeClient(std::make_unique<NetworkNodeClient>()),
      mTurns(std::make_unique<Turns>()),
      mPortQueryPort(portQueryPort),
      mDirectCommandPort(directCommandPort) {
    mNetworkNodeClient->SetDeferStreamJoins(true);
}

// The shutdown runs on a turn, so a callback's request never meets it half
// way; the stream threads are waited for once the turn is given back, since
// a callback may be waiting for it.
KovaneClient::~KovaneClient() {
    {
        std::lock_guard<std::mutex> turn(mTurns->request);
        mNetworkNodeClient->ShutdownBeforeDestruction();
    }
    JoinStoppedStreams();
    mNetworkNodeClient.reset();
}

template <class Request>
auto KovaneClient::OnTurn(Request request) -> decltype(request()) {
    struct Joiner {
        KovaneClient& client;
        ~Joiner() {
            if (!client.mNetworkNodeClient->IsStreamThread()) client.JoinStoppedStreams();
        }
    } joiner{*this};
    std::lock_guard<std::mutex> turn(mTurns->request);
    mTurns->underWay = true;
    struct Done {
        std::atomic<bool>& underWay;
        ~Done() { underWay = false; }
    } done{mTurns->underWay};
    return request();
}

void KovaneClient::JoinStoppedStreams() {
    std::lock_guard<std::mutex> lock(mTurns->join);
    mNetworkNodeClient->JoinStoppedStreams();
}

void KovaneClient::CancelRequest() {
    if (mTurns->underWay) mNetworkNodeClient->AbortExchange();
}

void KovaneClient::SetCommandTimeout(int milliseconds) {
    OnTurn([&] {
        mNetworkNodeClient->SetCommandTimeout(milliseconds);
        return 0;
    });
}

void KovaneClient::SetMessageBoxes(bool show) {
    OnTurn([&] {
        mNetworkNodeClient->SetMessageBoxes(show);
        return 0;
    });
}

bool KovaneClient::Connect(const std::string& serverName, bool useNextAvailablePort) {
    // The set-up starts the streams, whose threads must not be the caller.
    if (mNetworkNodeClient->IsStreamThread()) {
        threadfailure::Note(FailureCause::InCallback, kConnectFromCallback);
        return false;
    }
    // The threads of a stream stopped earlier are waited for first, outside
    // the turn: their callbacks may be waiting for it.
    JoinStoppedStreams();
    return OnTurn([&] { return ConnectOnTurn(serverName, useNextAvailablePort); });
}

bool KovaneClient::ConnectOnTurn(const std::string& serverName, bool useNextAvailablePort) {
    NetworkNodeClient& connection = *mNetworkNodeClient;
    bool connected = false;
    if (useNextAvailablePort && connection.InitializeClient(serverName, mPortQueryPort)) {
        // The port-query port names the command port for this client, then
        // that connection is closed. A failed exchange reads as "-1".
        connection.SendMessage(kGetNextAvailablePortNumber);
        std::string reply;
        connection.RecieveMessage(reply);
        int statusAndPort[2] = {0, 0};
        replytext::ReadIntegers(reply, statusAndPort, 2);
        if (statusAndPort[0] != 0) {
            connection.ShutdownClient();
            return false;
        }
        if (!connection.ShutdownClient()) return false;
        connected = connection.InitializeClient(serverName, statusAndPort[1]);
    } else {
        // No port-query port wanted, or none could be reached.
        connected = connection.InitializeClient(serverName, mDirectCommandPort);
    }
    if (!connected) return false;

    // A set-up that fails part way leaves the command connection up, with
    // the streams started before the failing one still running.
    if (connection.InitializeConnectionNodes() != 0) return false;

    SetComputerNameOnTurn();
    return true;
}

bool KovaneClient::Disconnect() {
    return OnTurn([&] { return mNetworkNodeClient->ShutdownClient(); });
}

bool KovaneClient::AreWeConnected() { return SetComputerName(); }

bool KovaneClient::IsConnected() const { return mNetworkNodeClient->IsConnected(); }

bool KovaneClient::SetComputerName() {
    return OnTurn([&] { return SetComputerNameOnTurn(); });
}

bool KovaneClient::SetComputerNameOnTurn() {
    if (!mNetworkNodeClient->SendMessage(computername::SetComputerNameCommand(platform::QueryComputerName))) {
        return false;
    }
    std::string reply;
    return mNetworkNodeClient->RecieveMessage(reply);
}

// A failure leaves reply as it was; a short reply goes into the room reply
// already has, so a caller that keeps its reply text asks without the heap.
bool KovaneClient::SendCommandToServer(const std::string& command, std::string& reply) {
    return OnTurn(
        [&] { return mNetworkNodeClient->SendMessage(command) && mNetworkNodeClient->RecieveMessageInto(reply); });
}

bool KovaneClient::SendCommandToServer(const std::string& command, unsigned char*& buffer, int& size) {
    return OnTurn([&] {
        if (!mNetworkNodeClient->SendMessage(command)) return false;
        return mNetworkNodeClient->RecieveMessage(buffer, size);
    });
}

void KovaneClient::ReleaseReplyBuffer(unsigned char*& buffer) { NetworkNodeClient::ReleaseMessageBuffer(buffer); }

bool KovaneClient::Exchange(const std::string& command, std::string& reply) {
    return OnTurn([&] { return mNetworkNodeClient->SendMessage(command) && mNetworkNodeClient->RecieveMessage(reply); });
}

bool KovaneClient::RequestIntegers(const std::string& command, int* values, int count) {
    // values[0] is the status; the caller's out-parameters are 0 on entry.
    for (int i = 0; i < count; ++i) values[i] = 0;
    std::string reply;
    if (!Exchange(command, reply)) return false;
    replytext::ReadIntegers(reply, values, count);
    return values[0] >= 0;
}

bool KovaneClient::SetApplicationName(const std::string& name) {
    std::string reply;
    return Exchange(kSetApplicationName + name, reply);
}

bool KovaneClient::RequestRingBufferSize(const std::string& name, int& firstValue, int& secondValue) {
    int values[3];
    const bool ok = RequestIntegers(kRequestRingBufferSize + name, values, 3);
    firstValue = values[1];
    secondValue = values[2];
    return ok;
}

bool KovaneClient::RequestRingBuffer(const std::string& name, unsigned char* buffer, int bufferSize, int& bytesCopied) {
    bytesCopied = 0;
    const int room = buffer != nullptr && bufferSize > 0 ? bufferSize : 0;
    std::fill_n(buffer, room, static_cast<unsigned char>(0));
    unsigned char* reply = nullptr;
    int replySize = 0;
    const bool received = SendCommandToServer(kRequestRingBuffer + name, reply, replySize);
    if (received) {
        bytesCopied = std::min(room, replySize);
        std::copy_n(reply, bytesCopied, buffer);
    }
    // A failed receive may still have left a block with us.
    NetworkNodeClient::ReleaseMessageBuffer(reply);
    return received;
}

bool KovaneClient::RequestSamplingFrequency(const std::string& name, int& frequency) {
    int values[2];
    const bool ok = RequestIntegers(kRequestSamplingFrequency + name, values, 2);
    frequency = values[1];
    return ok;
}

bool KovaneClient::RequestADRange(const std::string& name, int& firstValue, int& secondValue) {
    int values[3];
    const bool ok = RequestIntegers(kRequestADRange + name, values, 3);
    firstValue = values[1];
    secondValue = values[2];
    return ok;
}

bool KovaneClient::RequestFeature(const std::string& name, int number, std::string& result) {
    std::string reply;
    if (!Exchange(FormatText(kRequestFeature, name.c_str(), number), reply)) return false;
    return replytext::ReadFeatureReply(reply, result);
}

bool KovaneClient::LogMessage(const std::string& text, int number) {
    std::string reply;
    return Exchange(FormatText(kLogMessage, text.c_str(), number), reply);
}

// The texts change only on a turn, so they are read on one.
std::string KovaneClient::GetServerName() const {
    std::lock_guard<std::mutex> turn(mTurns->request);
    return mNetworkNodeClient->GetServerName();
}

std::string KovaneClient::GetServerIPAddress() const {
    std::lock_guard<std::mutex> turn(mTurns->request);
    return mNetworkNodeClient->GetServerIPAddress();
}

std::string KovaneClient::GetServerApplicationName() const {
    std::lock_guard<std::mutex> turn(mTurns->request);
    return mNetworkNodeClient->GetServerApplicationName();
}

bool KovaneClient::OpenLogFile(const std::string& fileName) { return mNetworkNodeClient->OpenLogFile(fileName); }

bool KovaneClient::GetObjectsAndTypes(std::vector<std::string>& objectNames, std::vector<std::string>& dataTypes) {
    std::vector<std::string> names;
    std::vector<std::string> types;
    if (!OnTurn([&] { return mNetworkNodeClient->GetObjectsAndTypes(names, types); })) return false;
    // Index for index over the objects: a type the server did not name is
    // the empty text, never a read past its list.
    types.resize(names.size());
    objectNames = std::move(names);
    dataTypes = std::move(types);
    return true;
}

bool KovaneClient::OpenStream(const std::string& objectName, const std::string& dataType) {
    return OnTurn([&] { return mNetworkNodeClient->OpenStream(objectName, dataType); });
}

bool KovaneClient::CloseStream(const std::string& objectName, const std::string& dataType) {
    return OnTurn([&] { return mNetworkNodeClient->CloseStream(objectName, dataType); });
}

void KovaneClient::SetCallbackFunction(StreamKind kind, StreamCallbackFunction callback, void* context) {
    mNetworkNodeClient->SetCallbackFunction(kind, callback, context);
}

// Each kind by its own name, over the one above.
using Callback = StreamCallbackFunction;
void KovaneClient::SetCallbackFunctionSE(Callback f, void* c) { SetCallbackFunction(StreamKind::SE, f, c); }
void KovaneClient::SetCallbackFunctionST(Callback f, void* c) { SetCallbackFunction(StreamKind::ST, f, c); }
void KovaneClient::SetCallbackFunctionTT(Callback f, void* c) { SetCallbackFunction(StreamKind::TT, f, c); }
void KovaneClient::SetCallbackFunctionCSC(Callback f, void* c) { SetCallbackFunction(StreamKind::CSC, f, c); }
void KovaneClient::SetCallbackFunctionEV(Callback f, void* c) { SetCallbackFunction(StreamKind::EV, f, c); }
void KovaneClient::SetCallbackFunctionVT(Callback f, void* c) { SetCallbackFunction(StreamKind::VT, f, c); }

StreamHealth KovaneClient::GetStreamHealth(StreamKind kind) const { return mNetworkNodeClient->GetStreamHealth(kind); }

std::int64_t KovaneClient::LastReceiveTime(StreamKind kind) const { return mNetworkNodeClient->LastReceiveTime(kind); }
