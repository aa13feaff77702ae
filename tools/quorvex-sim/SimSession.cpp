/*
 * Serves one client connection: each framed command is logged, split into word and arguments,
 * counted, and checked against the configured faults before any reply is built. The reply comes
 * from an override keyed by the whole text or by the word, else from the command table, and
 * SendReply frames it and applies the faults to the frame. Run ends when a frame cannot be read or
 * a fault ends the connection; the destructor then closes the socket.
 */
#include "tools/quorvex-sim/SimSession.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "channel/MessageFrame.h"
#include "channel/ReceiveFrame.h"
#include "tools/quorvex-sim/CommandTable.h"
#include "tools/quorvex-sim/SimFaults.h"
#include "tools/quorvex-sim/SimServer.h"

namespace sim {
namespace {

// A log line stays one line whatever the command holds.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Backslashes are doubled so a command's own backslash before an x can't be read as an
        // escape; control bytes and bytes from 0x7f up become \xhh, so a newline is written as
        // \x0a.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            static const char* const kHex = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// What an announce fault sends of the payload it announced.
constexpr size_t kAnnouncedBytesSent = 16;

}  // namespace

SimSession::SimSession(SimServer& server, platform::Socket socket, int connectionId, int listenPort, bool queryPort)
    : mServer(server),
      mSocket(socket),
      mConnectionId(connectionId),
      mListenPort(listenPort),
      mQueryPort(queryPort),
      mStreams(server) {
    // No-delay sending, so short replies and each piece of a segmented reply go out without
    // waiting to be merged with later bytes.
    platform::SetNoDelay(mSocket, true);
}

SimSession::~SimSession() {
    // mStreams is destroyed after this body, so the connection closes first and the session's
    // streams end right after.
    if (mSocket != platform::kInvalidSocket) platform::CloseSocket(mSocket);
}

void SimSession::Run() {
    std::vector<unsigned char> payload;
    while (ReadFrame(payload)) {
        const std::string text = frame::PayloadText(payload.data(), static_cast<int>(payload.size()));
        // Logged before any fault is looked at, so even a command that closes the connection
        // unanswered appears in the log.
        mServer.LogCommand(mConnectionId, mListenPort, Printable(text));
        const size_t blank = text.find(' ');
        const std::string word = text.substr(0, blank);
        const std::string arguments = blank == std::string::npos ? std::string() : text.substr(blank + 1);
        // Both counts are 1-based and per connection, so the third command on a connection has all
        // equal to 3; the "@" prefix keeps the count of an empty word apart from the all-commands
        // key "".
        const int all = ++mCommandCounts[""];
        const int ofWord = ++mCommandCounts["@" + word];

        const ReplyFaults faults = FaultsOfReply(mServer.Options().faults, word, all, ofWord);
        if (faults.closeUnanswered) return;
        // A hung server: the command was heard, and the client waits in vain.
        if (faults.silent) continue;

        const auto& overrides = mServer.Options().replies;
        auto exact = overrides.find(text);
        // The whole text wins over the word: an override for "-GetTimestamp" also answers
        // "-GetTimestamp x", unless that exact text has one of its own.
        if (exact == overrides.end()) exact = overrides.find(word);
        std::vector<unsigned char> reply;
        if (exact != overrides.end()) {
            reply = exact->second;
        } else {
            const auto handler = CommandTable().find(word);
            reply = handler != CommandTable().end() ? handler->second(*this, arguments) : TextPayload("-1");
            // The status fault applies only on the handler path and after the handler has run, so
            // the handler's side effects stay and an override's payload is never replaced.
            if (faults.timestampStatus) reply = TextPayload(std::to_string(*faults.timestampStatus) + " 0");
        }
        if (!SendReply(faults, reply)) return;
    }
}

// A client's frame that fails its checks ends the connection: there is no
// way to find the next one.
bool SimSession::ReadFrame(std::vector<unsigned char>& payload) {
    if (ReceiveFrame(mSocket, mReader) != FrameReceipt::Frame) return false;
    // The payload is copied out of the reader before the next frame is read into it.
    payload.assign(mReader.Payload(), mReader.Payload() + mReader.PayloadSize());
    return true;
}

bool SimSession::SendBytes(const unsigned char* data, int size) {
    // A partial send counts as a failure.
    return platform::SendAll(mSocket, data, size) == size;
}

bool SimSession::SendReply(const ReplyFaults& faults, const std::vector<unsigned char>& payload) {
    std::vector<unsigned char> bytes = frame::EncodeFrame(payload.data(), static_cast<int>(payload.size()));
    // Fault values, where set, replace the version and validation code the encoder wrote; the
    // header is written again either way.
    const std::int32_t version = faults.version.value_or(frame::kVersion);
    const std::uint32_t validation = faults.validation.value_or(frame::kValidationCode);
    std::int32_t size = static_cast<std::int32_t>(payload.size());
    if (faults.size) {
        size = *faults.size;
        // A size fault keeps only the header, so the stated size arrives with no payload.
        bytes.resize(frame::kHeaderSize);
    }
    frame::WriteHeader(bytes.data(), size, version, validation);

    // The raw fault is checked first, so it overrides every other fault, header faults included.
    if (faults.raw) return SendBytes(payload.data(), static_cast<int>(payload.size()));
    if (faults.announce > 0) {
        // The header promises the bytes; a few come, the rest never does.
        frame::WriteHeader(bytes.data(), static_cast<std::int32_t>(faults.announce), version, validation);
        // Example: a 40-byte payload announced as 1000 sends the header and 16 bytes; with a size
        // fault the frame holds no payload, so only the header goes.
        const size_t few = std::min<size_t>(
            {bytes.size() - frame::kHeaderSize, static_cast<size_t>(faults.announce), kAnnouncedBytesSent});
        // A successful send returns true, so Run keeps reading while the client waits on an open
        // connection.
        return SendBytes(bytes.data(), static_cast<int>(frame::kHeaderSize + few));
    }

    // -2 means no cut; any other negative value cuts the frame in half, so a 30-byte frame sends
    // 15 bytes.
    if (faults.cut != -2) {
        const std::int64_t cut = faults.cut;
        const size_t keep = cut < 0 ? bytes.size() / 2 : std::min<size_t>(bytes.size(), static_cast<size_t>(cut));
        // The send's result is ignored, since the connection ends either way.
        SendBytes(bytes.data(), static_cast<int>(keep));
        return false;  // and the connection closes
    }
    if (faults.segment > 0) {
        const auto segment = static_cast<size_t>(faults.segment);
        // A 25-byte frame with a segment of 10 goes out as 10, 10 and 5 bytes.
        for (size_t at = 0; at < bytes.size(); at += segment) {
            const size_t n = std::min<size_t>(segment, bytes.size() - at);
            if (!SendBytes(bytes.data() + at, static_cast<int>(n))) return false;
            // A pause between the pieces, so each arrives as a segment of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    return SendBytes(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace sim
