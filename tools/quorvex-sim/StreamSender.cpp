/*
 * Sends one stream's records from a thread of its own. Connect opens the connection and starts
 * Run; Open and Close, from other threads, change mObjects under mLock and bump mOpenChanges,
 * which restarts Run's pacing. Run asks FillBatch for as many records as the rate and the reset
 * count allow and sends them whole. Stop, also run by the destructor, shuts the connection down,
 * joins the thread and only then closes the socket.
 */
#include "tools/quorvex-sim/StreamSender.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sim {
namespace {

using SteadyClock = std::chrono::steady_clock;
// Bytes sent at once as fast as possible, and the tick of a paced stream.
constexpr int kBatchBytes = 64 * 1024;
constexpr auto kTick = std::chrono::milliseconds(1);

}  // namespace

StreamSender::StreamSender(const StreamKindInfo& kind, double recordsPerSecond, Clock clock, Say say,
                           std::int64_t resetAfter)
    : mKind(kind), mRate(recordsPerSecond), mClock(std::move(clock)), mSay(std::move(say)), mResetAfter(resetAfter) {}

StreamSender::~StreamSender() { Stop(); }

int StreamSender::Connect(const platform::Ipv4Address& address, std::uint16_t port) {
    const platform::Socket s = platform::CreateTcpSocket();
    if (s == platform::kInvalidSocket) return platform::LastSocketError();
    if (platform::Connect(s, address, port) != 0) {
        const int code = platform::LastSocketError();
        platform::CloseSocket(s);
        return code;
    }
    platform::SetNoDelay(s, true);
    mSocket = s;
    // Run reads mSocket, so it is set before the thread starts.
    mThread = std::thread(&StreamSender::Run, this);
    return 0;
}

void StreamSender::Open(const std::string& name, std::uint32_t index) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        // A reopened object keeps its first index and its sequence, so its records number on from
        // where Close left them.
        auto found = std::find_if(mObjects.begin(), mObjects.end(), [&](const Object& o) { return o.name == name; });
        if (found == mObjects.end()) {
            mObjects.push_back({name, index, 0, true});
        } else {
            found->open = true;
        }
        ++mOpenChanges;
    }
    mChanged.notify_all();
}

void StreamSender::Close(const std::string& name) {
    std::lock_guard<std::mutex> lock(mLock);
    // No notify here: FillBatch skips closed objects, and the change count restarts pacing.
    for (Object& o : mObjects) {
        if (o.name == name) o.open = false;
    }
    ++mOpenChanges;
}

void StreamSender::Stop() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStop = true;
        // A send blocked on a full connection returns once it is shut down.
        // Under the lock: a reset of the thread's own may close it meanwhile.
        if (mSocket != platform::kInvalidSocket) platform::ShutdownSocket(mSocket);
    }
    mChanged.notify_all();
    if (mThread.joinable()) mThread.join();
    // Closing after the join keeps the thread from sending on a closed socket; a second Stop finds
    // nothing to join or close.
    if (mSocket != platform::kInvalidSocket) platform::CloseSocket(mSocket);
    mSocket = platform::kInvalidSocket;
}

void StreamSender::ResetMidRecord(std::vector<unsigned char>& buffer) {
    // recordSize / 2 rounds down; the half record still takes a sequence number from its object.
    if (FillBatch(buffer, 1) == 1) platform::SendAll(mSocket, buffer.data(), mKind.recordSize / 2);
    // An abortive close throws away what is still unsent: give the records
    // and the half record time to reach the client first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(mLock);
    if (mStop) return;  // Stop closes it
    platform::SetAbortiveClose(mSocket);
    platform::CloseSocket(mSocket);
    mSocket = platform::kInvalidSocket;
    mSay(std::string("stream ") + mKind.code + " reset after " + std::to_string(mResetAfter) +
         " records, in the middle of a record");
}

int StreamSender::FillBatch(std::vector<unsigned char>& buffer, int count) {
    std::lock_guard<std::mutex> lock(mLock);
    int filled = 0;
    const std::size_t objects = mObjects.size();
    // tried counts closed objects passed since the last record, so a full round of them ends the
    // loop, and with no objects the loop never runs and the modulo never divides by zero. Example:
    // A, B, C with B closed and count 4 give A, C, A, C; mNext carries the round on to the next
    // call.
    for (std::size_t tried = 0; filled < count && tried < objects;) {
        Object& o = mObjects[mNext % objects];
        mNext = (mNext + 1) % objects;
        if (!o.open) {
            ++tried;
            continue;
        }
        tried = 0;
        FillRecord(mKind, buffer.data() + static_cast<std::size_t>(filled) * mKind.recordSize, o.index, o.sequence++,
                   mClock());
        ++filled;
    }
    return filled;
}

// Paced streams keep to their rate from the moment an object opens: a
// stream that had nothing to send owes no records for that time.
void StreamSender::Run() {
    // For CSC, 28 bytes of header and 508 two-byte samples make 1044 bytes, so a batch is 62
    // records.
    const int batch = std::max(1, kBatchBytes / mKind.recordSize);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(batch) * mKind.recordSize);
    auto paceStart = SteadyClock::now();
    std::uint64_t pacedSent = 0;
    // All ones differs from the starting count of 0, so the first pass starts the pacing.
    std::uint64_t seenChanges = ~std::uint64_t(0);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mLock);
            mChanged.wait(lock, [&] {
                return mStop || std::any_of(mObjects.begin(), mObjects.end(), [](const Object& o) { return o.open; });
            });
            if (mStop) return;
            if (seenChanges != mOpenChanges) {
                seenChanges = mOpenChanges;
                paceStart = SteadyClock::now();
                pacedSent = 0;
            }
        }
        int want = batch;
        if (mRate > 0) {
            const double elapsed = std::chrono::duration<double>(SteadyClock::now() - paceStart).count();
            // The +1 makes the first record due at once. Example: 1000 records a second and 10.5
            // ms elapsed make 11 due; with 8 sent, 3 are wanted, at most a batch.
            const auto due = static_cast<std::uint64_t>(std::floor(elapsed * mRate)) + 1;
            if (due <= pacedSent) {
                std::unique_lock<std::mutex> lock(mLock);
                mChanged.wait_for(lock, kTick, [&] { return mStop; });
                continue;
            }
            want = static_cast<int>(std::min<std::uint64_t>(due - pacedSent, static_cast<std::uint64_t>(batch)));
        }
        if (mResetAfter >= 0) {
            // The cap makes exactly resetAfter whole records go before the half one; resetAfter 0
            // resets before any.
            const std::int64_t left = mResetAfter - static_cast<std::int64_t>(mSent);
            if (left <= 0) {
                ResetMidRecord(buffer);
                return;
            }
            want = static_cast<int>(std::min<std::int64_t>(want, left));
        }
        const int filled = FillBatch(buffer, want);
        // All objects closed since the wait; the wait at the top blocks until one opens.
        if (filled == 0) continue;
        const int bytes = filled * mKind.recordSize;
        if (platform::SendAll(mSocket, buffer.data(), bytes) != bytes) {
            bool stopping;
            {
                std::lock_guard<std::mutex> lock(mLock);
                stopping = mStop;
            }
            // A send cut off by Stop's shutdown is not reported.
            if (!stopping) mSay(std::string("stream ") + mKind.code + " ended: the client closed its connection");
            return;
        }
        pacedSent += static_cast<std::uint64_t>(filled);
        mSent += static_cast<std::uint64_t>(filled);
    }
}

}  // namespace sim
