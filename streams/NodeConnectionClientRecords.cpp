// NodeConnectionClient: the receive loop and the record step, which finds each
// record's source object and hands the record to the callback.
#include <cstring>
#include <type_traits>

#include <kovane/ReceiveClock.h>

#include "log/Format.h"
#include "streams/NodeConnectionClient.h"
#include "streams/RecordPath.h"
#include "streams/RecordSource.h"
#include "streams/StreamSocketErrors.h"

namespace {

const char* const kClosedGracefully =
    "NodeConnectionClient::RecieveData() - Attempt to recieve data has failed, socket has been closed gracefully.  "
    "mStreamType: %s";

// Records up to this size are copied by moves the compiler writes out.
constexpr int kInlineCopyBytes = 256;

}  // namespace

// The kind's line for a record whose source field selects no name, with the
// field's value for its %i.
std::string NodeConnectionClient::RejectFormat(const StreamKindInfo& kind) {
    if (kind.sourceName == nullptr) return std::string();
    return std::string("NodeConnectionClient") + kind.code +
           "::ExecuteCallback() - Error, we have encountered an invalid " + kind.sourceName +
           " from our kovane buffer.  " + kind.sourceLabel + ": %i";
}

// One receive per call, as much as the block has room for; every record it
// completes is delivered from the block, stamped with the time the receive
// returned, and a trailing part of a record moves to the front of the block
// to be completed by the next receive.
bool NodeConnectionClient::RecieveData() {
    unsigned char* const block = mReceiveBlock.get();
    int received;
    for (;;) {
        if (mStopRequested) return false;
        received = platform::Receive(mClientSocket, block + mBytesHeld, mReceiveBlockSize - mBytesHeld);
        if (received >= 0) break;
        const int code = platform::LastSocketError();
        if (mStopRequested) return false;
        // A signal interrupting the wait is no failure of the connection.
        if (code == platform::wsa::kInterrupted) continue;
        ProcessRecieveError(code);
        return false;
    }
    if (received == 0) {
        if (!mStopRequested) WriteLogLine(LogLevel::Notice, FormatText(kClosedGracefully, mStreamType.c_str()));
        return false;
    }

    // One reading of the clock per receive: the records it completes share it.
    const std::int64_t receiveTime = receiveclock::Now();
    mLastReceiveTime.store(receiveTime, std::memory_order_relaxed);
    mHealth.AddBytes(received);
    const int held = mBytesHeld + received;
    const int offset = DeliverRecords(block, held, receiveTime);
    if (offset < 0) return false;
    mBytesHeld = held - offset;
    if (offset > 0 && mBytesHeld > 0) std::memmove(block, block + offset, static_cast<size_t>(mBytesHeld));
    return true;
}

// One record with the kind known to the compiler: the read of the source
// field becomes one load, and a small record's copy into the record buffer a
// few moves, with no call. A large record is copied by the library's copy,
// which is faster than the compiler's own at that size. The record buffer is
// filled only for the callback, whose contract it is; the sink takes the
// record where it lies.
template <StreamKind Kind>
ORB_RECORD_PATH void NodeConnectionClient::DeliverRecordOf(const unsigned char* record, std::int64_t receiveTime) {
    constexpr StreamKindInfo kKind = StreamKindOf(Kind);
    const Takers& takers = mTakers.Current();
    if (!takers.Any()) return;
    const std::vector<SourceName>& names = mSourceNames.Current();
    const SourceName* object;
    if constexpr (kKind.sourceOffset < 0) {
        // No source field: the kind's first object, or no name at all; such
        // a record is never rejected.
        static const SourceName kNoObject;
        object = names.empty() ? &kNoObject : &names.front();
    } else {
        const std::int64_t index = recordsource::ReadSourceField(kKind, record);
        if (!recordsource::IsValidIndex(index, names.size())) [[unlikely]] {
            RejectRecord(index);
            return;
        }
        object = &names[static_cast<size_t>(index)];
    }
    // Counted before the calls, so a taker reading the figures sees its own record.
    mHealth.AddDelivered();
    if (takers.callback.IsSet()) {
        unsigned char* const buffer = mRecvBuffer.get();
        if constexpr (kKind.recordSize <= kInlineCopyBytes) {
            std::memcpy(buffer, record, kKind.recordSize);
        } else {
            // The same size, but one the compiler does not know: it calls the library.
            std::memcpy(buffer, record, static_cast<size_t>(mRecordSize));
        }
        takers.callback.mCallbackFunction(takers.callback.mCallbackContext, buffer, 1, object->Copy());
    }
    if (takers.sink.IsSet()) {
        takers.sink.record(takers.sink.context, record, object->Id(), object->Registered(), receiveTime);
    }
}

template <StreamKind Kind>
int NodeConnectionClient::DeliverRecordsOf(const unsigned char* bytes, int size, std::int64_t receiveTime) {
    constexpr int kSize = StreamKindOf(Kind).recordSize;
    int offset = 0;
    while (size - offset >= kSize) {
        DeliverRecordOf<Kind>(bytes + offset, receiveTime);
        offset += kSize;
        if (mStopRequested) return -1;
    }
    return offset;
}

namespace {

// Calls f with the kind as a compile-time constant.
template <class F>
decltype(auto) WithKind(StreamKind kind, F&& f) {
    switch (kind) {
        case StreamKind::SE: return f(std::integral_constant<StreamKind, StreamKind::SE>());
        case StreamKind::ST: return f(std::integral_constant<StreamKind, StreamKind::ST>());
        case StreamKind::TT: return f(std::integral_constant<StreamKind, StreamKind::TT>());
        case StreamKind::CSC: return f(std::integral_constant<StreamKind, StreamKind::CSC>());
        case StreamKind::EV: return f(std::integral_constant<StreamKind, StreamKind::EV>());
        case StreamKind::VT: break;
    }
    return f(std::integral_constant<StreamKind, StreamKind::VT>());
}

}  // namespace

int NodeConnectionClient::DeliverRecords(const unsigned char* bytes, int size, std::int64_t receiveTime) {
    const int taken = WithKind(mKind.kind, [&](auto kind) {
        return DeliverRecordsOf<decltype(kind)::value>(bytes, size, receiveTime);
    });
    const RecordSink& sink = mTakers.Current().sink;
    if (taken != 0 && sink.delivered != nullptr) sink.delivered(sink.context);
    return taken;
}

void NodeConnectionClient::RejectRecord(std::int64_t sourceField) {
    mHealth.AddRejected();
    WriteLogLine(LogLevel::Error, FormatText(mRejectFormat.c_str(), static_cast<int>(sourceField)));
}

void NodeConnectionClient::ProcessRecieveError(int errorCode) {
    WriteLogLine(LogLevel::Error,
                 StreamSocketErrorLine(StreamSocketOperation::ProcessRecieveError, errorCode, mStreamType));
}
