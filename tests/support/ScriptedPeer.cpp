/*
 * Runs a one-connection loopback server on a background thread. The constructor binds a
 * system-chosen port and starts Serve, which accepts one client, reads its frames, records each in
 * mFrames and pops one scripted Step per frame to send back. Then, Frames and Serve share mSteps,
 * mFrames and mEnded under mLock, and mChanged wakes Frames whenever a frame arrives or serving
 * ends. A step has to be queued before the frame it answers arrives, or that frame goes
 * unanswered. The destructor sets mStopping, joins the thread, and only then closes the sockets.
 */
#include "tests/support/ScriptedPeer.h"

#include <algorithm>
#include <chrono>

#include "channel/MessageFrame.h"
#include "channel/ReceiveFrame.h"

namespace testsupport {
namespace {

// Every wait lasts at most this long, which bounds how late Serve notices mStopping.
constexpr int kSliceMilliseconds = 20;
constexpr auto kPatience = std::chrono::seconds(20);  // a limit for a client that never sends

bool SendBytes(platform::Socket s, const unsigned char* data, int size) {
    // A partial send counts as failure; Serve ignores the result.
    return platform::SendAll(s, data, size) == size;
}

}  // namespace

ScriptedPeer::ScriptedPeer() {
    platform::SocketStartup(0x0101);
    mListener = platform::CreateTcpSocket();
    platform::Bind(mListener, {127, 0, 0, 1}, 0);
    platform::Listen(mListener, 1);
    // Binding to port 0 let the system choose; the chosen number is read back here.
    mPort = platform::LocalPort(mListener);
    // Started last, so Serve finds a listening socket and mPort already set.
    mThread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
    }
    // Joining first keeps Serve from touching sockets while they are closed; mConnection is read
    // here only after Serve has finished.
    mThread.join();
    if (mConnection != platform::kInvalidSocket) platform::CloseSocket(mConnection);
    platform::CloseSocket(mListener);
}

void ScriptedPeer::Then(Step step) {
    std::lock_guard<std::mutex> lock(mLock);
    mSteps.push_back(std::move(step));
}

void ScriptedPeer::ThenText(const std::string& text) { Then({TextFrame(text)}); }

// No bytes and Close: the frame is read, nothing is sent, and the connection is closed at once.
void ScriptedPeer::ThenClose() { Then({{}, 0, Step::Then::Close}); }

std::vector<unsigned char> ScriptedPeer::Frame(int version, unsigned validation, int size,
                                               const std::vector<unsigned char>& payload) {
    std::vector<unsigned char> bytes(frame::kHeaderSize);
    // The header's size field comes from the size argument, not from payload.size(), so a test can
    // build a frame whose header disagrees with its payload.
    frame::WriteHeader(bytes.data(), size, version, validation);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<unsigned char> ScriptedPeer::TextFrame(const std::string& text) { return frame::EncodeTextFrame(text); }

// Waits in short slices, so the destructor can stop the peer on any system.
void ScriptedPeer::Serve() {
    const auto stopping = [this] {
        std::lock_guard<std::mutex> lock(mLock);
        return mStopping;
    };
    // Only the first accepted client is served; if stopping comes first, mConnection stays invalid
    // and the reading loop below is skipped.
    while (!stopping()) {
        if (platform::WaitReadable(mListener, kSliceMilliseconds) == 1) {
            mConnection = platform::Accept(mListener);
            break;
        }
    }
    FrameReader reader;
    while (mConnection != platform::kInvalidSocket && !stopping()) {
        // Frames that came together are read from the reader, not waited for.
        if (reader.Held() == 0 && platform::WaitReadable(mConnection, kSliceMilliseconds) != 1) continue;
        std::vector<unsigned char> received;
        // A receive that fails or yields no valid frame ends the reading, and any steps still
        // queued stay unused.
        if (!ReadFrame(mConnection, reader, received)) break;
        Step step;
        bool answer = false;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mFrames.push_back(std::move(received));
            // With no step left, the frame is still recorded but not answered.
            if (!mSteps.empty()) {
                step = std::move(mSteps.front());
                mSteps.pop_front();
                answer = true;
            }
        }
        // The notify comes before the answer is sent, so Frames can return while the reply is
        // still on its way.
        mChanged.notify_all();
        if (!answer) continue;
        // Segment 0 sends everything in one piece; 10 bytes with segment 4 go as 4, 4 and 2 with 5
        // ms pauses between them. Empty bytes skip the loop even though piece is then 0.
        const int piece = step.segment > 0 ? step.segment : static_cast<int>(step.bytes.size());
        for (size_t at = 0; at < step.bytes.size(); at += static_cast<size_t>(piece)) {
            const int n = std::min(piece, static_cast<int>(step.bytes.size() - at));
            SendBytes(mConnection, step.bytes.data() + at, n);
            if (step.segment > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (step.then != Step::Then::Stay) {
            if (step.thenAfter > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.thenAfter));
            // The abortive close makes the client see a reset instead of an orderly end.
            if (step.then == Step::Then::Reset) platform::SetAbortiveClose(mConnection);
            platform::CloseSocket(mConnection);
            // Marking the socket invalid ends the loop and tells the destructor there is nothing
            // left to close.
            mConnection = platform::kInvalidSocket;
        }
    }
    std::lock_guard<std::mutex> lock(mLock);
    // mEnded lets Frames return with fewer frames than asked once no more can come.
    mEnded = true;
    mChanged.notify_all();
}

// A frame that passed the reader's checks has the one header its payload
// gives, so its bytes are the same frame encoded again.
bool ScriptedPeer::ReadFrame(platform::Socket s, FrameReader& reader, std::vector<unsigned char>& frameBytes) {
    if (ReceiveFrame(s, reader) != FrameReceipt::Frame) return false;
    frameBytes = frame::EncodeFrame(reader.Payload(), reader.PayloadSize());
    return true;
}

std::vector<std::vector<unsigned char>> ScriptedPeer::Frames(size_t count) {
    std::unique_lock<std::mutex> lock(mLock);
    // On a timeout after kPatience, whatever has arrived is returned, so callers must check the
    // size; the whole vector comes back, possibly more than count.
    mChanged.wait_for(lock, kPatience, [&] { return mFrames.size() >= count || mEnded; });
    return mFrames;
}

std::vector<std::string> ScriptedPeer::Texts(size_t count) {
    std::vector<std::string> texts;
    for (const auto& f : Frames(count)) {
        texts.push_back(
            frame::PayloadText(f.data() + frame::kHeaderSize, static_cast<int>(f.size()) - frame::kHeaderSize));
    }
    return texts;
}

}  // namespace testsupport
