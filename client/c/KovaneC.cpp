// The C interface: a KovaneClient behind an opaque handle, every failure a
// code of kovane_error with the thread's text beside it, and the pull queues
// beside the callbacks. No exception leaves this file: each entry point
// catches what the C++ side may throw (memory running out, in practice) and
// answers with its code.
#include <kovane/kovane_c.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <kovane/KovaneClient.h>
#include <kovane/ServerClock.h>

#include "client/KovaneClientAccess.h"
#include "client/c/KindTable.h"
#include "client/c/RecordQueue.h"
#include "log/ThreadFailure.h"
#include "streams/RecordSink.h"
#include "streams/SharedSnapshot.h"

#ifndef KOVANE_LIBRARY_VERSION_MAJOR
#error "the build gives the library's version"
#endif
// The header the application compiles against and the library built here must carry the same three
// version numbers, or the build stops; the KOVANE_LIBRARY_VERSION_* values come from the build, as
// the #error above requires.
static_assert(KOVANE_VERSION_MAJOR == KOVANE_LIBRARY_VERSION_MAJOR &&
                  KOVANE_VERSION_MINOR == KOVANE_LIBRARY_VERSION_MINOR &&
                  KOVANE_VERSION_PATCH == KOVANE_LIBRARY_VERSION_PATCH,
              "the header's version is the project's");

namespace {

// --- The calling thread's last failure -----------------------------------

struct LastError {
    // KOVANE_OK until this thread's first failure; only Fail writes these fields, so a later call
    // that succeeds leaves the previous failure in place.
    int code = KOVANE_OK;
    // The text kovane_last_error points into; that pointer stays good until the next Fail on the
    // same thread reassigns it.
    std::string text;
};

// thread_local, so a failure on one thread never shows in another thread's report, and concurrent
// calls on one handle do not overwrite each other's errors.
LastError& ThisThreadsError() {
    thread_local LastError error;
    return error;
}

// Sets the thread's last failure and returns its code.
int Fail(int code, std::string text) {
    LastError& error = ThisThreadsError();
    error.code = code;
    // Moving from the by-value parameter avoids a second copy of the text.
    error.text = std::move(text);
    return code;
}

// printf-style formatting into a std::string, bounded to 511 characters by the stack buffer.
std::string Printf(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf returns the length the full text would need, which may exceed the buffer: 700
    // needed characters give n = 700, the buffer holds the first 511 and a terminator, and the min
    // below keeps the string at 511.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // A formatting error (negative n) falls back to the raw format text rather than an empty
    // message.
    return n < 0 ? std::string(format) : std::string(buffer, std::min<std::size_t>(sizeof buffer - 1, n));
}

// Argument failures all read "function: what", e.g. "kovane_connect: server_name is NULL".
int FailArgument(const char* function, const char* what) {
    return Fail(KOVANE_E_ARGUMENT, Printf("%s: %s", function, what));
}

// Maps the cause the C++ side noted for this thread to the C code; None yields otherwise, the
// caller's choice from context.
int CodeOf(FailureCause cause, int otherwise) {
    switch (cause) {
        case FailureCause::None: return otherwise;
        case FailureCause::NotConnected: return KOVANE_E_NOT_CONNECTED;
        case FailureCause::Lost: return KOVANE_E_CONNECTION_LOST;
        case FailureCause::TimedOut: return KOVANE_E_TIMED_OUT;
        case FailureCause::ConnectFailed: return KOVANE_E_CONNECT_FAILED;
        case FailureCause::Protocol: return KOVANE_E_PROTOCOL;
        case FailureCause::NoMemory: return KOVANE_E_NO_MEMORY;
        case FailureCause::System: return KOVANE_E_SYSTEM;
        case FailureCause::Cancelled: return KOVANE_E_CANCELLED;
        case FailureCause::Already: return KOVANE_E_ALREADY;
        case FailureCause::InCallback: return KOVANE_E_IN_CALLBACK;
        case FailureCause::Refused: return KOVANE_E_REFUSED;
    }
    // Reached only for a cause value outside the listed enumerators, which also falls back to
    // otherwise.
    return otherwise;
}

// Indexed by the negated code: KOVANE_OK is 0 and each error code is negative, so code -1 names
// index 1; the order here has to follow the header's numbering.
const char* const kCodeNames[] = {
    "KOVANE_OK",
    "KOVANE_E_ARGUMENT",
    "KOVANE_E_NOT_CONNECTED",
    "KOVANE_E_CONNECTION_LOST",
    "KOVANE_E_TIMED_OUT",
    "KOVANE_E_NO_MEMORY",
    "KOVANE_E_ALREADY",
    "KOVANE_E_IN_CALLBACK",
    "KOVANE_E_CANCELLED",
    "KOVANE_E_REFUSED",
    "KOVANE_E_CLOSED",
    "KOVANE_E_TOO_LARGE",
    "KOVANE_E_NO_QUEUE",
    "KOVANE_E_UNKNOWN_OBJECT",
    "KOVANE_E_NOT_OPEN",
    "KOVANE_E_CONNECT_FAILED",
    "KOVANE_E_STREAM_SETUP",
    "KOVANE_E_PROTOCOL",
    "KOVANE_E_SYSTEM",
    "KOVANE_E_INTERNAL",
};
// With KOVANE_E_INTERNAL the most negative code, the table needs 1 - KOVANE_E_INTERNAL entries: if
// it is -19, twenty names, indices 0 through 19.
static_assert(sizeof kCodeNames / sizeof kCodeNames[0] == 1 - KOVANE_E_INTERNAL, "a name for every code");

// --- One kind's way to the application ------------------------------------

// The application's C callback of one kind and its context, replaced whole.
struct CCallback {
    // Null means no callback: OnRecord then skips the call, and only the queue, if any, receives
    // the record.
    kovane_stream_callback function = nullptr;
    // Passed back unchanged as the callback's first argument; kovane_set_callback stores null here
    // whenever function is null.
    void* context = nullptr;
};

// What one kind's stream thread reaches through the handle's record sink:
// the application's C callback and the queue.
struct KindPort {
    // Points into kStreamKinds; the kovane_client constructor fills it from the port's index, so
    // ports[k] is kind number k.
    const StreamKindInfo* kind = nullptr;
    // Published whole by kovane_set_callback and read by the stream thread through Current(), so
    // function and context travel as one value.
    SharedSnapshot<CCallback> callback;
    // Set once, on an application's thread, and read by the stream thread
    // for every record; the queue lives as long as the handle.
    std::unique_ptr<RecordQueue> queue;
    // The pointer the stream thread reads: stored with release only after the queue is built, so
    // an acquire load that sees it non-null also sees the finished queue; it stays null until
    // kovane_enable_pull.
    std::atomic<RecordQueue*> queueForStream{nullptr};
    // Tells Register whether a callback is installed, without reading the snapshot.
    bool callbackSet = false;  // under the handle's setting lock
};

// Runs on the kind's stream thread for every record the stream delivers.
void OnRecord(void* context, const unsigned char* record, std::int32_t objectId, const char* objectName,
              std::int64_t receiveTime) {
    // context is the KindPort that Register put in the sink; it lives in the handle's ports array,
    // which outlasts the stream threads.
    KindPort& port = *static_cast<KindPort*>(context);
    const CCallback& callback = port.callback.Current();
    // The C callback gets one record per call, hence the count of 1; it runs before the record is
    // queued.
    if (callback.function != nullptr) callback.function(callback.context, record, 1, objectName);
    // Acquire pairs with the release store in kovane_enable_pull.
    RecordQueue* queue = port.queueForStream.load(std::memory_order_acquire);
    // A kind with both a callback and a queue hands every record to each of them.
    if (queue != nullptr) queue->Push(record, objectId, receiveTime);
}

// Runs on the kind's stream thread after the records of each receive. A
// taker that was waiting gets the processor before the next receive, which
// would otherwise keep it waiting for records already queued, where the two
// threads share a processor.
void OnRecordsDelivered(void* context) {
    // The yield is skipped when Published() is false, so a kind nobody waits on costs no extra
    // scheduling.
    RecordQueue* queue = static_cast<KindPort*>(context)->queueForStream.load(std::memory_order_acquire);
    if (queue != nullptr && queue->Published()) std::this_thread::yield();
}

// Runs on the kind's stream thread as it leaves its data connection: a wait
// for its records looks again at whether any can still come.
void OnStreamEnded(void* context) {
    // The wake lets WaitForRecords run WhyNoRecords again, which now finds the stream not
    // receiving and ends the wait with a code instead of sleeping to its time-out.
    RecordQueue* queue = static_cast<KindPort*>(context)->queueForStream.load(std::memory_order_acquire);
    if (queue != nullptr) queue->Wake();
}

// Copies as much of text as fits with a terminator and returns the full length, so a return of
// size or more means the copy was cut: "hello" into size 4 writes "hel" and returns 5. A null out
// or a size of 0 writes nothing and only reports the length, which tells the caller how big a
// buffer to pass.
std::size_t CopyText(const std::string& text, char* out, std::size_t size) {
    if (out != nullptr && size > 0) {
        // size - 1 leaves room for the terminator; the size > 0 test above keeps it from wrapping.
        const std::size_t n = std::min(size - 1, text.size());
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size();
}

}  // namespace

struct kovane_client {
    // The two ports are the ones kovane_create_on_ports checked to be 1 to 65535; client is built
    // before the body runs even though it is declared last.
    kovane_client(int portQueryPort, int directCommandPort) : client(portQueryPort, directCommandPort) {
        // Kind number k maps to ports[k], the order KindTable.h ties to the C numbers.
        for (int k = 0; k < kKindNumberCount; ++k) ports[static_cast<std::size_t>(k)].kind = KindByNumber(k);
        // Nobody may be watching a program of another language: a bad frame's
        // text becomes the failure's, unless the caller asks for the box.
        client.SetMessageBoxes(false);
    }

    // The network side under the client, reached through KovaneClientAccess; used for record
    // sinks, open-object counts and the stream-thread test.
    NetworkNodeClient& Channel() { return KovaneClientAccess::Channel(client); }
    const NetworkNodeClient& Channel() const { return KovaneClientAccess::Channel(client); }

    // The kind's sink is set while the application wants its records in
    // either way, so records nobody takes are not counted as delivered.
    void Register(KindPort& port) {
        // Called under settingLock each time a callback or queue changes, so the installed sink
        // reflects both settings.
        const bool wanted = port.callbackSet || port.queue != nullptr;
        // A default sink, with no functions, removes the kind's delivery when nothing is wanted.
        RecordSink sink;
        if (wanted) {
            sink.record = &OnRecord;
            sink.delivered = &OnRecordsDelivered;
            sink.ended = &OnStreamEnded;
            sink.context = &port;
        }
        // Replaces the kind's sink whole; a set sink's context is this port.
        Channel().SetRecordSink(port.kind->kind, sink);
    }

    // Every wait for records on the handle looks again at why it waits.
    void WakeWaits() {
        // Used by kovane_destroy, kovane_cancel and kovane_disconnect: each changes a condition
        // WhyNoRecords checks, and a sleeping wait only notices it when woken.
        for (KindPort& port : ports) {
            RecordQueue* queue = port.queueForStream.load(std::memory_order_acquire);
            if (queue != nullptr) queue->Wake();
        }
    }

    // Calls under way, counted so that kovane_destroy frees nothing while
    // one is still inside. A call's last touch of the handle is its count
    // going down, so the destroy looks at the count rather than being told.
    mutable std::atomic<int> calls{0};
    // Set once by kovane_destroy and never cleared; Call::Closing, FailRequest and WhyNoRecords
    // read it to refuse or end work.
    std::atomic<bool> closing{false};
    // Moved by kovane_cancel: a wait that began before it ends.
    std::atomic<std::uint64_t> cancels{0};

    // Serializes kovane_set_callback and kovane_enable_pull, which both call Register, so the sink
    // installed matches the latest setting of either.
    std::mutex settingLock;  // the ports' callbacks and queues as set
    // One port per kind, indexed by the C kind number.
    std::array<KindPort, kStreamKindCount> ports;
    // Guards objectNames and dataTypes, replaced together by kovane_get_objects_and_types and read
    // by ListEntry; mutable so the const readers can lock it.
    mutable std::mutex listsLock;
    std::vector<std::string> objectNames;
    std::vector<std::string> dataTypes;
    // Guards lastReply between kovane_send_command and kovane_last_reply.
    mutable std::mutex replyLock;
    // The reply of the last kovane_send_command that succeeded on the wire, kept so
    // kovane_last_reply can copy it again into a larger buffer.
    std::string lastReply;
    // Last, so it is destroyed first: its stream threads, which reach the
    // ports, have ended before the ports go.
    KovaneClient client;
};

namespace {

// One call on a handle: counted while it runs, refused once the handle is
// being destroyed.
class Call {
public:
    // Counts the call in before anything reads closing; see Closing.
    explicit Call(const kovane_client* client) : mClient(client) {
        // seq_cst here and on the destroy's store of closing and load of calls: either this call
        // sees closing set and backs out, or the destroy sees the count above 0 and waits; it
        // cannot be neither.
        mClient->calls.fetch_add(1, std::memory_order_seq_cst);
        // Clears the thread's noted failure cause, so FailRequest reads only what this call's own
        // requests noted.
        threadfailure::Clear();
    }
    // Nothing of the handle may be touched after this: a destroy waiting for
    // the count to reach 0 frees the handle at once.
    ~Call() { mClient->calls.fetch_sub(1, std::memory_order_seq_cst); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Read after the count went up, which is what the ordering argument in the constructor relies
    // on.
    bool Closing() const { return mClient->closing.load(std::memory_order_seq_cst); }

private:
    const kovane_client* mClient;
};

// Runs body on a live handle, with the handle and its state checked, and
// turns what escapes it into a code.
template <class Result, class Body>
Result OnHandle(const kovane_client* client, const char* function, Result failure, Body body) {
    // A null handle cannot be counted, so it fails before any Call exists.
    if (client == nullptr) {
        const int code = FailArgument(function, "the handle is NULL");
        // An int result returns the code itself; any other result type returns the caller's
        // failure value, with the code left in the thread's last error.
        if constexpr (std::is_same_v<Result, int>) return code;
        return failure;
    }
    // From here until return the handle cannot be freed: the destroy waits while calls is above 0.
    Call call(client);
    // A call refused as closing still counted in and out, so the destroy's wait covers it too.
    if (call.Closing()) {
        const int code = Fail(KOVANE_E_CLOSED, Printf("%s: the handle is being destroyed", function));
        if constexpr (std::is_same_v<Result, int>) return code;
        return failure;
    }
    // Exceptions are caught here so none crosses into C; the Call's destructor still runs on every
    // path out.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        Fail(KOVANE_E_NO_MEMORY, Printf("%s: out of memory", function));
    } catch (const std::exception& e) {
        Fail(KOVANE_E_INTERNAL, Printf("%s: %s", function, e.what()));
    } catch (...) {
        Fail(KOVANE_E_INTERNAL, Printf("%s: an unknown fault", function));
    }
    // After a caught exception the value returned is failure, while the thread's last error holds
    // the code set in the handler.
    return failure;
}

// The int form most entry points use, with KOVANE_E_INTERNAL as the value returned after an
// exception.
template <class Body>
int OnHandle(const kovane_client* client, const char* function, Body body) {
    return OnHandle<int>(client, function, KOVANE_E_INTERNAL, body);
}

// The code of a request that failed: the cause its failure noted, or
// otherwise; KOVANE_E_CLOSED for one ended by kovane_destroy.
int FailRequest(const kovane_client* client, const char* function, const std::string& request, int otherwise) {
    // A cause the C++ side noted during this call wins over otherwise; Call cleared it at the
    // start.
    int code = CodeOf(threadfailure::Cause(), otherwise);
    // kovane_destroy cancels requests in flight, so a request cancelled while the handle is
    // closing reports KOVANE_E_CLOSED rather than an ordinary cancel.
    if (code == KOVANE_E_CANCELLED && client->closing) code = KOVANE_E_CLOSED;
    const std::string& detail = threadfailure::Text();
    // Texts read "function: request: reason (detail)", e.g. "kovane_send_command: \"x\": not
    // connected to the server".
    std::string text = std::string(function) + ": " + request;
    switch (code) {
        case KOVANE_E_NOT_CONNECTED: text += ": not connected to the server"; break;
        case KOVANE_E_CONNECTION_LOST: text += ": the connection to the server was lost"; break;
        case KOVANE_E_TIMED_OUT: text += ": the server did not answer in time; the connection was closed"; break;
        case KOVANE_E_CONNECT_FAILED: text += ": the server could not be reached"; break;
        case KOVANE_E_PROTOCOL: text += ": the server sent no valid frame; the connection was closed"; break;
        case KOVANE_E_CANCELLED: text += ": cancelled; the connection was closed"; break;
        case KOVANE_E_CLOSED: text += ": the handle is being destroyed"; break;
        case KOVANE_E_REFUSED: text += ": the server answered with a failure status"; break;
        default: break;
    }
    // The noted detail, when there is one, ends the text in parentheses.
    if (!detail.empty()) text += " (" + detail + ")";
    return Fail(code, text);
}

// A request that succeeded on the wire; KOVANE_E_REFUSED for the server's
// failure status.
int Requested(const kovane_client* client, const char* function, const std::string& request, bool ok) {
    // With no noted cause, a false result is taken to be a missing connection.
    return ok ? KOVANE_OK : FailRequest(client, function, request, KOVANE_E_NOT_CONNECTED);
}

// A request whose reply carries a status: the wire's failure, or the
// server's refusal.
int RequestedWithStatus(kovane_client* client, const char* function, const std::string& request, bool ok) {
    // While connected, a false result with no noted cause is the server's failure status; while
    // not connected, it is the missing connection.
    if (ok) return KOVANE_OK;
    return FailRequest(client, function, request,
                       client->client.IsConnected() ? KOVANE_E_REFUSED : KOVANE_E_NOT_CONNECTED);
}

KindPort* PortOf(kovane_client* client, int kind) {
    // Null for a number outside 0 to kKindNumberCount - 1, so callers check before touching ports.
    return KindByNumber(kind) != nullptr ? &client->ports[static_cast<std::size_t>(kind)] : nullptr;
}

int FailNoKind(const char* function, int kind) {
    return Fail(KOVANE_E_ARGUMENT, Printf("%s: %d is no kind of stream (0 to %d)", function, kind,
                                          kKindNumberCount - 1));
}

// Why a wait for a kind's records with an empty queue can bring none now:
// 0 while they can still come.
int WhyNoRecords(kovane_client* client, KindPort& port, const char* function, std::uint64_t cancelsAtStart) {
    // The checks run in this order, so a destroy reports KOVANE_E_CLOSED even when a cancel
    // happened as well.
    if (client->closing) return Fail(KOVANE_E_CLOSED, Printf("%s: the handle is being destroyed", function));
    // Any kovane_cancel since this wait began has moved cancels, so a cancel during the wait ends
    // it while one from before it does not.
    if (client->cancels.load() != cancelsAtStart) {
        return Fail(KOVANE_E_CANCELLED, Printf("%s: the wait was cancelled", function));
    }
    // A stream the client stopped went with the connection; one that ended
    // by itself lost its data connection.
    const NetworkNodeClient& channel = client->Channel();
    const StreamKind kind = port.kind->kind;
    // Still receiving while connected: records may still come, so the wait goes on.
    if (channel.IsStreamReceiving(kind) && client->client.IsConnected()) return 0;
    // Separates a stream that went with the connection or was stopped (KOVANE_E_NOT_CONNECTED)
    // from one whose data connection dropped on its own (KOVANE_E_CONNECTION_LOST, below).
    if (!client->client.IsConnected() || channel.WasStreamStopped(kind)) {
        return Fail(KOVANE_E_NOT_CONNECTED,
                    Printf("%s: %s: not connected to the server; no more records will come", function,
                           port.kind->code));
    }
    return Fail(KOVANE_E_CONNECTION_LOST,
                Printf("%s: %s: the stream's data connection has ended; no more records will come", function,
                       port.kind->code));
}

// Waits until the kind's queue holds records: their count, 0 at the
// time-out, or the code of what ended the wait.
int WaitForRecords(kovane_client* client, KindPort& port, RecordQueue& queue, int timeoutMilliseconds,
                   const char* function) {
    // Taken once for the whole wait; WhyNoRecords compares against it on each pass.
    const std::uint64_t cancelsAtStart = client->cancels.load();
    const bool forever = timeoutMilliseconds < 0;
    // A negative time-out means no deadline: the deadline is still computed, from 0, but never
    // checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMilliseconds));
    for (;;) {
        // Read before looking, so that a wake-up in between is not missed.
        const std::uint64_t wakes = queue.Wakes();
        // Queued records win over any reason to stop; the count is capped at INT32_MAX so it fits
        // the int result.
        if (queue.Queued() > 0) return static_cast<int>(std::min<std::uint64_t>(queue.Queued(), INT32_MAX));
        const int why = WhyNoRecords(client, port, function, cancelsAtStart);
        if (why != 0) {
            // Records that came before the end are still to be taken.
            if (queue.Queued() > 0) continue;
            return why;
        }
        // A time-out with nothing queued and the stream alive returns 0, not an error; a time-out
        // of 0 therefore makes a single pass, a poll.
        if (!forever && std::chrono::steady_clock::now() >= deadline) return 0;
        // Sleeps until a wake after the count read at the top of the pass, or until the deadline
        // when there is one; then every condition is looked at again.
        queue.Wait(wakes, !forever, deadline);
    }
}

// The C clock's figures and the C++ clock's, one for one.
ServerClock ClockOf(const kovane_clock& c) {
    // Builds a C++ clock from the caller's struct, so an estimate carries on from whatever figures
    // the caller kept.
    ServerClockFigures f;
    f.mEstimates = c.estimates;
    f.mLocalTime = c.local_time;
    f.mServerTime = c.server_time;
    f.mUncertainty = c.uncertainty;
    f.mRoundTrip = c.round_trip;
    f.mDrift = c.drift;
    f.mDriftUncertainty = c.drift_uncertainty;
    f.mFirstLocalTime = c.first_local_time;
    f.mFirstServerTime = c.first_server_time;
    f.mFirstUncertainty = c.first_uncertainty;
    return ServerClock(f);
}

// The inverse of ClockOf; size is not written, so the caller's setting remains.
void StoreClock(const ServerClock& clock, kovane_clock& c) {
    const ServerClockFigures& f = clock.Figures();
    c.estimates = f.mEstimates;
    c.local_time = f.mLocalTime;
    c.server_time = f.mServerTime;
    c.uncertainty = f.mUncertainty;
    c.round_trip = f.mRoundTrip;
    c.drift = f.mDrift;
    c.drift_uncertainty = f.mDriftUncertainty;
    c.first_local_time = f.mFirstLocalTime;
    c.first_server_time = f.mFirstServerTime;
    c.first_uncertainty = f.mFirstUncertainty;
}

bool ClockUsable(const kovane_clock* clock, const char* function) {
    // size must cover at least the struct this library knows, so every field read afterwards lies
    // within the caller's memory.
    if (clock == nullptr || clock->size < sizeof(kovane_clock)) {
        FailArgument(function, "clock is NULL or its size is not set");
        return false;
    }
    // A clock with no estimate has no figures to convert with.
    if (clock->estimates < 1) {
        FailArgument(function, "the clock has no estimate yet: kovane_estimate_clock first");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// --- The version and the results -----------------------------------------

int kovane_version(int* major, int* minor, int* patch) {
    // Each out pointer is optional.
    if (major != nullptr) *major = KOVANE_LIBRARY_VERSION_MAJOR;
    if (minor != nullptr) *minor = KOVANE_LIBRARY_VERSION_MINOR;
    if (patch != nullptr) *patch = KOVANE_LIBRARY_VERSION_PATCH;
    // One comparable number with two decimal digits each for minor and patch: major * 10000 +
    // minor * 100 + patch, which orders versions correctly while minor and patch stay below 100.
    return KOVANE_LIBRARY_VERSION_MAJOR * 10000 + KOVANE_LIBRARY_VERSION_MINOR * 100 + KOVANE_LIBRARY_VERSION_PATCH;
}

const char* kovane_version_string(void) { return KOVANE_LIBRARY_VERSION_TEXT; }

// This thread's text, empty if it never failed; the pointer stays good until its next failure.
const char* kovane_last_error(void) { return ThisThreadsError().text.c_str(); }

// KOVANE_OK until the thread's first failure; calls that succeed do not reset it.
int kovane_last_error_code(void) { return ThisThreadsError().code; }

const char* kovane_error_name(int code) {
    // Positive codes and codes below KOVANE_E_INTERNAL have no name; code -2 gives kCodeNames[2],
    // "KOVANE_E_NOT_CONNECTED".
    if (code > 0 || code < KOVANE_E_INTERNAL) return nullptr;
    return kCodeNames[-code];
}

// --- The kinds --------------------------------------------------------------

const char* kovane_kind_name(int kind) {
    const StreamKindInfo* k = KindByNumber(kind);
    // The failure goes to the thread's last error; the null return is the caller's only sign of
    // it.
    if (k == nullptr) FailNoKind("kovane_kind_name", kind);
    return k != nullptr ? k->code : nullptr;
}

const char* kovane_kind_data_type(int kind) {
    const StreamKindInfo* k = KindByNumber(kind);
    if (k == nullptr) FailNoKind("kovane_kind_data_type", kind);
    return k != nullptr ? k->dataType : nullptr;
}

int kovane_record_size(int kind) {
    const StreamKindInfo* k = KindByNumber(kind);
    // An unknown kind returns KOVANE_E_ARGUMENT, a negative number, where a size is expected, so
    // callers test for a result below 0.
    return k != nullptr ? k->recordSize : FailNoKind("kovane_record_size", kind);
}

int kovane_kind_of_data_type(const char* data_type) {
    // KindNumberOfDataType answers -1 for null as well; the null case is told apart below only to
    // word the text.
    const int kind = KindNumberOfDataType(data_type);
    if (kind >= 0) return kind;
    if (data_type == nullptr) return FailArgument("kovane_kind_of_data_type", "data_type is NULL");
    // %.100s limits how much of the caller's text enters the message.
    return Fail(KOVANE_E_ARGUMENT, Printf("kovane_kind_of_data_type: \"%.100s\" is the data type of no kind", data_type));
}

// A static of KovaneClient, callable without a handle.
int64_t kovane_now(void) { return KovaneClient::Now(); }

// --- The handle -----------------------------------------------------------------

kovane_client* kovane_create(void) {
    // The header's default ports.
    return kovane_create_on_ports(KOVANE_PORT_QUERY_PORT, KOVANE_DIRECT_COMMAND_PORT);
}

kovane_client* kovane_create_on_ports(int port_query_port, int direct_command_port) {
    // Both ports must be valid TCP port numbers; 0 or anything above 65535 fails before any
    // allocation.
    if (port_query_port < 1 || port_query_port > 65535 || direct_command_port < 1 || direct_command_port > 65535) {
        Fail(KOVANE_E_ARGUMENT, Printf("kovane_create_on_ports: the ports %d and %d must each be 1 to 65535",
                                       port_query_port, direct_command_port));
        return nullptr;
    }
    try {
        // Construction can throw from KovaneClient's own setup; each kind of exception maps to a
        // code below and the caller gets null.
        return new kovane_client(port_query_port, direct_command_port);
    } catch (const std::bad_alloc&) {
        Fail(KOVANE_E_NO_MEMORY, "kovane_create: out of memory");
    } catch (const std::exception& e) {
        // Other exceptions from construction map to KOVANE_E_SYSTEM here, where OnHandle would
        // give KOVANE_E_INTERNAL.
        Fail(KOVANE_E_SYSTEM, Printf("kovane_create: %s", e.what()));
    } catch (...) {
        Fail(KOVANE_E_INTERNAL, "kovane_create: an unknown fault");
    }
    return nullptr;
}

int kovane_destroy(kovane_client* client) {
    // Destroying null succeeds, as free does.
    if (client == nullptr) return KOVANE_OK;
    // A record callback runs on one of this handle's stream threads, which deleting the client
    // ends, so the destroy cannot run there.
    if (client->Channel().IsStreamThread()) {
        return Fail(KOVANE_E_IN_CALLBACK, "kovane_destroy: not from a record callback of the handle it destroys");
    }
    // Set before the count is read: new calls see it and back out (see Call), and WhyNoRecords
    // ends waits with KOVANE_E_CLOSED.
    client->closing = true;
    // Every call still inside is woken, and a request it may begin after
    // this look is woken at the next one.
    for (int look = 0; client->calls.load(std::memory_order_seq_cst) > 0; ++look) {
        // On every 20th pass, about every 20 ms, queue waits are woken and any request is
        // cancelled again, catching calls that began a wait or a request after the previous pass.
        if (look % 20 == 0) {
            client->WakeWaits();
            client->client.CancelRequest();
        }
        // Polls the count; no call signals its exit, since its decrement is its last touch of the
        // handle.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    try {
        // Deleting destroys client first, as it is declared last, ending the stream threads before
        // the ports and queues go.
        delete client;
    } catch (...) {
        return Fail(KOVANE_E_INTERNAL, "kovane_destroy: an unknown fault");
    }
    return KOVANE_OK;
}

int kovane_cancel(kovane_client* client) {
    return OnHandle(client, "kovane_cancel", [&]() -> int {
        // Moves the counter each WaitForRecords compares with its start, so every wait already
        // under way ends with KOVANE_E_CANCELLED; waits begun afterwards are unaffected.
        client->cancels.fetch_add(1);
        client->WakeWaits();
        // Also ends a request in flight; FailRequest words that as cancelled with the connection
        // closed.
        client->client.CancelRequest();
        return KOVANE_OK;
    });
}

// --- The connection -------------------------------------------------------------

int kovane_connect(kovane_client* client, const char* server_name, int use_next_available_port) {
    return OnHandle(client, "kovane_connect", [&]() -> int {
        if (server_name == nullptr) return FailArgument("kovane_connect", "server_name is NULL");
        // Connecting from a record callback of this handle would act on its stream threads from
        // inside one of them, so it is refused.
        if (client->Channel().IsStreamThread()) {
            return Fail(KOVANE_E_IN_CALLBACK, "kovane_connect: not from a record callback of the same handle");
        }
        // Any nonzero use_next_available_port turns the option on.
        if (client->client.Connect(server_name, use_next_available_port != 0)) return KOVANE_OK;
        const std::string request = Printf("connecting to %.200s", server_name);
        // An existing connection is told apart first, since the IsConnected test below would match
        // it too.
        if (threadfailure::Cause() == FailureCause::Already) {
            return Fail(KOVANE_E_ALREADY, "kovane_connect: " + request + ": connected already");
        }
        // A connection that came up while Connect still returned false means the data streams'
        // setup failed.
        if (client->client.IsConnected()) {
            return FailRequest(client, "kovane_connect", request + ": the data streams could not be set up",
                               KOVANE_E_STREAM_SETUP);
        }
        // A port-query port that answered, but with no port, refused.
        return FailRequest(client, "kovane_connect", request, KOVANE_E_REFUSED);
    });
}

int kovane_disconnect(kovane_client* client) {
    return OnHandle(client, "kovane_disconnect", [&]() -> int {
        // Disconnect reports whether a connection was up; waits are woken either way so they look
        // at the state again.
        const bool wasUp = client->client.Disconnect();
        client->WakeWaits();
        if (wasUp) return KOVANE_OK;
        return Fail(KOVANE_E_NOT_CONNECTED, "kovane_disconnect: no connection was up");
    });
}

int kovane_are_we_connected(kovane_client* client) {
    return OnHandle(client, "kovane_are_we_connected", [&]() -> int {
        // Unlike kovane_is_connected, this goes through a request, so a failure carries a code and
        // text from FailRequest.
        return Requested(client, "kovane_are_we_connected", "-SetComputerName", client->client.AreWeConnected());
    });
}

int kovane_is_connected(const kovane_client* client) {
    // Reports only the client's own state as 1 or 0; a null or closing handle also gives 0, with
    // the error recorded.
    return OnHandle<int>(client, "kovane_is_connected", 0, [&] { return client->client.IsConnected() ? 1 : 0; });
}

int kovane_set_command_timeout(kovane_client* client, int milliseconds) {
    return OnHandle(client, "kovane_set_command_timeout", [&]() -> int {
        // 0 and negative values are refused, so the time-out is always at least 1 ms.
        if (milliseconds < 1) {
            return Fail(KOVANE_E_ARGUMENT,
                        Printf("kovane_set_command_timeout: %d ms; the time-out is 1 ms or more", milliseconds));
        }
        client->client.SetCommandTimeout(milliseconds);
        return KOVANE_OK;
    });
}

// The constructor turns the boxes off; only this call turns them on.
int kovane_set_message_boxes(kovane_client* client, int show) {
    return OnHandle(client, "kovane_set_message_boxes", [&]() -> int {
        client->client.SetMessageBoxes(show != 0);
        return KOVANE_OK;
    });
}

// --- Commands -------------------------------------------------------------------

int kovane_send_command(kovane_client* client, const char* command, char* reply, size_t reply_size,
                        size_t* reply_length) {
    return OnHandle(client, "kovane_send_command", [&]() -> int {
        if (command == nullptr) return FailArgument("kovane_send_command", "command is NULL");
        // Received into a local first, so lastReply changes only after a request that succeeded.
        std::string received;
        if (!client->client.SendCommandToServer(command, received)) {
            return FailRequest(client, "kovane_send_command", Printf("\"%.200s\"", command), KOVANE_E_NOT_CONNECTED);
        }
        // Held through the copy, so a concurrent send cannot replace lastReply part way through
        // it.
        std::lock_guard<std::mutex> lock(client->replyLock);
        client->lastReply = std::move(received);
        // reply may be null or short; reply_length gets the full length, so a cut reply can be
        // fetched whole through kovane_last_reply with a larger buffer.
        const std::size_t length = CopyText(client->lastReply, reply, reply_size);
        if (reply_length != nullptr) *reply_length = length;
        return KOVANE_OK;
    });
}

size_t kovane_last_reply(const kovane_client* client, char* reply, size_t reply_size) {
    // Returns 0 for a null or closing handle, the same as an empty reply.
    return OnHandle<std::size_t>(client, "kovane_last_reply", 0, [&] {
        std::lock_guard<std::mutex> lock(client->replyLock);
        return CopyText(client->lastReply, reply, reply_size);
    });
}

int kovane_set_application_name(kovane_client* client, const char* name) {
    return OnHandle(client, "kovane_set_application_name", [&]() -> int {
        if (name == nullptr) return FailArgument("kovane_set_application_name", "name is NULL");
        return Requested(client, "kovane_set_application_name", "-SetApplicationName",
                         client->client.SetApplicationName(name));
    });
}

int kovane_set_computer_name(kovane_client* client) {
    return OnHandle(client, "kovane_set_computer_name", [&]() -> int {
        return Requested(client, "kovane_set_computer_name", "-SetComputerName", client->client.SetComputerName());
    });
}

int kovane_request_ring_buffer_size(kovane_client* client, const char* name, int* first_value, int* second_value) {
    // Start at 0 and are copied out whatever the result.
    int first = 0, second = 0;
    const int result = OnHandle(client, "kovane_request_ring_buffer_size", [&]() -> int {
        if (name == nullptr) return FailArgument("kovane_request_ring_buffer_size", "name is NULL");
        return RequestedWithStatus(client, "kovane_request_ring_buffer_size", "-RequestRingBufferSize",
                                   client->client.RequestRingBufferSize(name, first, second));
    });
    // After OnHandle, so the out values are set even when the handle is null or closing.
    if (first_value != nullptr) *first_value = first;
    if (second_value != nullptr) *second_value = second;
    return result;
}

int kovane_request_ring_buffer(kovane_client* client, const char* name, unsigned char* buffer, int buffer_size,
                               int* bytes_copied) {
    int copied = 0;
    // The caller's buffer is zeroed before anything else, even for a null handle, so bytes the
    // request does not fill read as 0.
    if (buffer != nullptr && buffer_size > 0) std::memset(buffer, 0, static_cast<std::size_t>(buffer_size));
    const int result = OnHandle(client, "kovane_request_ring_buffer", [&]() -> int {
        if (name == nullptr) return FailArgument("kovane_request_ring_buffer", "name is NULL");
        // Requested, not RequestedWithStatus: a false result with no noted cause counts as a
        // missing connection.
        return Requested(client, "kovane_request_ring_buffer", "-RequestRingBuffer",
                         client->client.RequestRingBuffer(name, buffer, buffer_size, copied));
    });
    if (bytes_copied != nullptr) *bytes_copied = copied;
    return result;
}

int kovane_request_sampling_frequency(kovane_client* client, const char* name, int* frequency) {
    int value = 0;
    const int result = OnHandle(client, "kovane_request_sampling_frequency", [&]() -> int {
        if (name == nullptr) return FailArgument("kovane_request_sampling_frequency", "name is NULL");
        return RequestedWithStatus(client, "kovane_request_sampling_frequency", "-RequestSamplingFrequency",
                                   client->client.RequestSamplingFrequency(name, value));
    });
    if (frequency != nullptr) *frequency = value;
    return result;
}

int kovane_request_ad_range(kovane_client* client, const char* name, int* first_value, int* second_value) {
    int first = 0, second = 0;
    const int result = OnHandle(client, "kovane_request_ad_range", [&]() -> int {
        if (name == nullptr) return FailArgument("kovane_request_ad_range", "name is NULL");
        return RequestedWithStatus(client, "kovane_request_ad_range", "-RequestADRange",
                                   client->client.RequestADRange(name, first, second));
    });
    if (first_value != nullptr) *first_value = first;
    if (second_value != nullptr) *second_value = second;
    return result;
}

int kovane_request_feature(kovane_client* client, const char* name, int number, char* result, size_t result_size,
                           size_t* result_length) {
    return OnHandle(client, "kovane_request_feature", [&]() -> int {
        if (name == nullptr) return FailArgument("kovane_request_feature", "name is NULL");
        std::string text;
        // A failed request goes through RequestedWithStatus with false, which yields
        // KOVANE_E_REFUSED while still connected.
        if (!client->client.RequestFeature(name, number, text)) {
            return RequestedWithStatus(client, "kovane_request_feature", "-RequestFeature", false);
        }
        // As with replies, result may be short; result_length gets the full length.
        const std::size_t length = CopyText(text, result, result_size);
        if (result_length != nullptr) *result_length = length;
        return KOVANE_OK;
    });
}

int kovane_log_message(kovane_client* client, const char* text, int number) {
    return OnHandle(client, "kovane_log_message", [&]() -> int {
        if (text == nullptr) return FailArgument("kovane_log_message", "text is NULL");
        return Requested(client, "kovane_log_message", "-LogMessage", client->client.LogMessage(text, number));
    });
}

// --- The connection's texts -------------------------------------------------------

size_t kovane_get_server_name(const kovane_client* client, char* text, size_t text_size) {
    // A null handle still leaves an empty string in a given buffer, before OnHandle records the
    // argument failure and returns 0.
    if (client == nullptr) CopyText(std::string(), text, text_size);
    return OnHandle<std::size_t>(client, "kovane_get_server_name", 0,
                                 [&] { return CopyText(client->client.GetServerName(), text, text_size); });
}

size_t kovane_get_server_ip_address(const kovane_client* client, char* text, size_t text_size) {
    if (client == nullptr) CopyText(std::string(), text, text_size);
    return OnHandle<std::size_t>(client, "kovane_get_server_ip_address", 0,
                                 [&] { return CopyText(client->client.GetServerIPAddress(), text, text_size); });
}

size_t kovane_get_server_application_name(const kovane_client* client, char* text, size_t text_size) {
    if (client == nullptr) CopyText(std::string(), text, text_size);
    return OnHandle<std::size_t>(client, "kovane_get_server_application_name", 0, [&] {
        return CopyText(client->client.GetServerApplicationName(), text, text_size);
    });
}

// --- Objects and streams ----------------------------------------------------------

int kovane_get_objects_and_types(kovane_client* client) {
    return OnHandle(client, "kovane_get_objects_and_types", [&]() -> int {
        std::vector<std::string> names, types;
        // Filled into locals, so the handle's lists change only when both came back.
        if (!client->client.GetObjectsAndTypes(names, types)) {
            return RequestedWithStatus(client, "kovane_get_objects_and_types",
                                       "-RequestQuorvexObjects and -RequestQuorvexTypes", false);
        }
        // Both lists are moved in under one lock, keeping index i of each paired.
        std::lock_guard<std::mutex> lock(client->listsLock);
        client->objectNames = std::move(names);
        client->dataTypes = std::move(types);
        // The object count, capped at INT32_MAX, is the result.
        return static_cast<int>(std::min<std::size_t>(client->objectNames.size(), INT32_MAX));
    });
}

// Shared by kovane_object_name and kovane_object_type; list is a pointer to one of the two
// members.
static const char* ListEntry(const kovane_client* client, const std::vector<std::string> kovane_client::*list,
                             int index, const char* function) {
    return OnHandle<const char*>(client, function, nullptr, [&]() -> const char* {
        std::lock_guard<std::mutex> lock(client->listsLock);
        const std::vector<std::string>& entries = client->*list;
        if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
            Fail(KOVANE_E_ARGUMENT, Printf("%s: index %d is outside the lists (%zu objects)", function, index,
                                           entries.size()));
            return nullptr;
        }
        // The pointer refers to the handle's stored string, whose storage the next
        // kovane_get_objects_and_types replaces.
        return entries[static_cast<std::size_t>(index)].c_str();
    });
}

const char* kovane_object_name(const kovane_client* client, int index) {
    return ListEntry(client, &kovane_client::objectNames, index, "kovane_object_name");
}

const char* kovane_object_type(const kovane_client* client, int index) {
    return ListEntry(client, &kovane_client::dataTypes, index, "kovane_object_type");
}

int kovane_open_stream(kovane_client* client, const char* object_name, const char* data_type) {
    return OnHandle(client, "kovane_open_stream", [&]() -> int {
        if (object_name == nullptr || data_type == nullptr) {
            return FailArgument("kovane_open_stream", "object_name or data_type is NULL");
        }
        // %.100s bounds each name in the text.
        const std::string request = Printf("-OpenStream %.100s %.100s", object_name, data_type);
        // Checked first, so a missing connection is reported as such rather than as an unknown
        // object.
        if (!client->client.IsConnected()) return FailRequest(client, "kovane_open_stream", request, KOVANE_E_NOT_CONNECTED);
        if (!client->client.OpenStream(object_name, data_type)) {
            // A noted cause means the request itself failed; none means the names were not a pair
            // from the server's lists.
            if (threadfailure::Cause() != FailureCause::None) {
                return FailRequest(client, "kovane_open_stream", request, KOVANE_E_NOT_CONNECTED);
            }
            return Fail(KOVANE_E_UNKNOWN_OBJECT,
                        "kovane_open_stream: " + request +
                            ": not an object and data type that the server's last lists paired");
        }
        // The open was counted; a failed announcement closed the connection.
        if (threadfailure::Cause() != FailureCause::None) {
            // A true result with a noted cause: the open is counted locally, but the connection
            // went down while announcing it.
            return FailRequest(client, "kovane_open_stream", request, KOVANE_E_CONNECTION_LOST);
        }
        // The result is the number of opens of that kind for this name, at least 1; a data type
        // that is no kind gives 1.
        const StreamKindInfo* kind = FindStreamKind(data_type);
        return kind == nullptr ? 1 : std::max(1, client->Channel().StreamObjectCount(kind->kind, object_name));
    });
}

int kovane_close_stream(kovane_client* client, const char* object_name, const char* data_type) {
    return OnHandle(client, "kovane_close_stream", [&]() -> int {
        if (object_name == nullptr || data_type == nullptr) {
            return FailArgument("kovane_close_stream", "object_name or data_type is NULL");
        }
        const std::string request = Printf("-CloseStream %.100s %.100s", object_name, data_type);
        const StreamKindInfo* kind = FindStreamKind(data_type);
        // Unlike open, close needs the kind up front to read the open count.
        if (kind == nullptr) {
            return Fail(KOVANE_E_ARGUMENT,
                        Printf("kovane_close_stream: \"%.100s\" is the data type of no kind", data_type));
        }
        // Closing an object that is not open fails locally, sending no request.
        if (client->Channel().StreamObjectCount(kind->kind, object_name) == 0) {
            return Fail(KOVANE_E_NOT_OPEN, "kovane_close_stream: " + request + ": the object is not open");
        }
        const bool stopped = client->client.CloseStream(object_name, data_type);
        if (stopped && threadfailure::Cause() != FailureCause::None) {
            // Counted down, but the server may not have heard it.
            return FailRequest(client, "kovane_close_stream", request, KOVANE_E_CONNECTION_LOST);
        }
        // The number of opens left for this object, 0 once the last is closed.
        return client->Channel().StreamObjectCount(kind->kind, object_name);
    });
}

// --- Callbacks ------------------------------------------------------------------------

int kovane_set_callback(kovane_client* client, int kind, kovane_stream_callback callback, void* context) {
    return OnHandle(client, "kovane_set_callback", [&]() -> int {
        KindPort* port = PortOf(client, kind);
        if (port == nullptr) return FailNoKind("kovane_set_callback", kind);
        std::lock_guard<std::mutex> lock(client->settingLock);
        // A null callback drops the context too, so a cleared callback keeps no pointer to the
        // application's data.
        port->callback.Publish(CCallback{callback, callback != nullptr ? context : nullptr});
        port->callbackSet = callback != nullptr;
        // A queue alone keeps the sink; clearing the callback with no queue removes it.
        client->Register(*port);
        return KOVANE_OK;
    });
}

int64_t kovane_receive_time(const kovane_client* client, int kind) {
    return OnHandle<std::int64_t>(client, "kovane_receive_time", 0, [&]() -> std::int64_t {
        const StreamKindInfo* k = KindByNumber(kind);
        if (k == nullptr) {
            FailNoKind("kovane_receive_time", kind);
            return 0;
        }
        // A bad kind gives 0 with the error recorded, the same value a handle failure gives.
        return client->client.LastReceiveTime(k->kind);
    });
}

// --- Pull delivery ----------------------------------------------------------------------

int kovane_enable_pull(kovane_client* client, int kind, int capacity) {
    return OnHandle(client, "kovane_enable_pull", [&]() -> int {
        KindPort* port = PortOf(client, kind);
        if (port == nullptr) return FailNoKind("kovane_enable_pull", kind);
        if (capacity < 1) {
            return Fail(KOVANE_E_ARGUMENT,
                        Printf("kovane_enable_pull: a capacity of %d records; it must be 1 or more", capacity));
        }
        // Fits decides from record size and capacity whether the queue's memory can be addressed;
        // the message reports the pointer width from sizeof(void*).
        if (!RecordQueue::Fits(port->kind->recordSize, capacity)) {
            return Fail(KOVANE_E_TOO_LARGE,
                        Printf("kovane_enable_pull: %d %s records of %d bytes do not fit the memory a %d-bit "
                               "program can address",
                               capacity, port->kind->code, port->kind->recordSize,
                               static_cast<int>(sizeof(void*) * 8)));
        }
        std::lock_guard<std::mutex> lock(client->settingLock);
        // A queue, once set, stays for the handle's life; a second enable is refused rather than
        // replacing it under the stream thread.
        if (port->queue != nullptr) {
            return Fail(KOVANE_E_ALREADY, Printf("kovane_enable_pull: %s has a queue already", port->kind->code));
        }
        try {
            // bad_alloc is caught here to word the failure with the sizes; OnHandle would give
            // only "out of memory".
            port->queue = std::make_unique<RecordQueue>(port->kind->recordSize, capacity);
        } catch (const std::bad_alloc&) {
            return Fail(KOVANE_E_NO_MEMORY,
                        Printf("kovane_enable_pull: no memory for %d %s records of %d bytes", capacity,
                               port->kind->code, port->kind->recordSize));
        }
        // Published only after construction, with release, for the stream thread's acquire load.
        port->queueForStream.store(port->queue.get(), std::memory_order_release);
        // Registered after the store, so the first records the sink delivers find the queue.
        client->Register(*port);
        return KOVANE_OK;
    });
}

// The queue of a kind for a pull or a wait, or a code.
static int QueueFor(kovane_client* client, int kind, const char* function, KindPort*& port, RecordQueue*& queue) {
    // port is set whenever the kind is valid, queue only when the kind has one.
    port = PortOf(client, kind);
    if (port == nullptr) return FailNoKind(function, kind);
    // The atomic pointer is read without settingLock; once set it never changes.
    queue = port->queueForStream.load(std::memory_order_acquire);
    if (queue == nullptr) {
        return Fail(KOVANE_E_NO_QUEUE, Printf("%s: %s has no pull queue: kovane_enable_pull first", function,
                                              port->kind->code));
    }
    return KOVANE_OK;
}

int kovane_pull_records(kovane_client* client, int kind, void* buffer, int max_records, int timeout_ms,
                        int record_stride, int32_t* name_ids, int64_t* receive_times, uint64_t* records_not_queued) {
    // Names the function in every message below.
    static const char* const kFunction = "kovane_pull_records";
    return OnHandle(client, kFunction, [&]() -> int {
        KindPort* port = nullptr;
        RecordQueue* queue = nullptr;
        const int found = QueueFor(client, kind, kFunction, port, queue);
        if (found != KOVANE_OK) return found;
        const int size = port->kind->recordSize;
        // These checks come after QueueFor, so a kind without a queue reports KOVANE_E_NO_QUEUE
        // first.
        if (buffer == nullptr) return FailArgument(kFunction, "buffer is NULL");
        if (max_records < 1) return Fail(KOVANE_E_ARGUMENT, Printf("%s: max_records is %d", kFunction, max_records));
        if (record_stride != 0 && record_stride < size) {
            return Fail(KOVANE_E_ARGUMENT, Printf("%s: a stride of %d bytes is less than a %s record's %d",
                                                  kFunction, record_stride, port->kind->code, size));
        }
        // A stride of 0 means the kind's record size, e.g. 40 for 40-byte records.
        const std::size_t stride = static_cast<std::size_t>(record_stride == 0 ? size : record_stride);
        // Guards max_records * stride against size_t overflow: on a 32-bit build, 100000 records
        // at a 65536-byte stride exceed SIZE_MAX and fail here.
        if (static_cast<std::uint64_t>(max_records) > SIZE_MAX / stride) {
            return Fail(KOVANE_E_TOO_LARGE, Printf("%s: %d records of %zu bytes do not fit the memory of this program",
                                                   kFunction, max_records, stride));
        }
        // Read before the records are taken: every drop before the newest
        // record taken is in it.
        if (records_not_queued != nullptr) *records_not_queued = queue->NotQueued();
        // The deadline is fixed before the first take; each wait gets only what remains of it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
        for (;;) {
            // Takes up to max_records at once; any positive count ends the pull.
            const int taken = queue->Take(static_cast<unsigned char*>(buffer), stride, name_ids, receive_times,
                                          max_records);
            if (taken > 0) return taken;
            // An empty queue: wait for what is left of the time (a poll only
            // looks at whether records can still come). Another thread may
            // take what the wait saw; then this one waits again.
            int left = -1;
            // A negative time-out leaves left at -1, so the wait has no deadline.
            if (timeout_ms >= 0) {
                const auto now = std::chrono::steady_clock::now();
                left = now >= deadline
                           ? 0
                           : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
            }
            const int waited = WaitForRecords(client, *port, *queue, left, kFunction);
            // 0 is the time-out and a negative value a code from WhyNoRecords; both end the pull.
            if (waited <= 0) return waited;
            // Read again before the next take, since drops may have grown during the wait.
            if (records_not_queued != nullptr) *records_not_queued = queue->NotQueued();
        }
    });
}

int kovane_wait(kovane_client* client, int kind, int timeout_ms) {
    return OnHandle(client, "kovane_wait", [&]() -> int {
        KindPort* port = nullptr;
        RecordQueue* queue = nullptr;
        const int found = QueueFor(client, kind, "kovane_wait", port, queue);
        if (found != KOVANE_OK) return found;
        // Returns the queued count without taking any records; a later pull takes them.
        return WaitForRecords(client, *port, *queue, timeout_ms, "kovane_wait");
    });
}

const char* kovane_record_name(const kovane_client* client, int32_t name_id) {
    return OnHandle<const char*>(client, "kovane_record_name", nullptr, [&]() -> const char* {
        const char* name = client->Channel().GetObjectIds().NameOf(name_id);
        if (name == nullptr) {
            // The cast to long matches %ld on every platform, since int32_t need not be long.
            Fail(KOVANE_E_ARGUMENT, Printf("kovane_record_name: %ld is no id a pull gave", static_cast<long>(name_id)));
        }
        return name;
    });
}

// --- Stream health ------------------------------------------------------------------------

int kovane_get_stream_health(const kovane_client* client, int kind, kovane_stream_health* health) {
    return OnHandle(client, "kovane_get_stream_health", [&]() -> int {
        const StreamKindInfo* k = KindByNumber(kind);
        if (k == nullptr) return FailNoKind("kovane_get_stream_health", kind);
        if (health == nullptr) return FailArgument("kovane_get_stream_health", "health is NULL");
        // health->size tells how much of the struct the caller has; anything short of the fields
        // before reserved is refused.
        const std::size_t room = health->size;
        if (room < offsetof(kovane_stream_health, reserved)) {
            return Fail(KOVANE_E_ARGUMENT,
                        Printf("kovane_get_stream_health: health->size is %zu; set it to sizeof(kovane_stream_health)",
                               room));
        }
        kovane_stream_health figures{};
        // Writes min(caller's size, this library's size): a caller with a larger struct gets this
        // library's fields, one with a smaller struct gets only its part, and size reports how
        // much was written.
        figures.size = static_cast<std::uint32_t>(std::min(room, sizeof figures));
        // The queue's figures first: a record is counted delivered before it
        // reaches the queue, so the delivered count read after them covers
        // every record pulled, queued or not queued by then, while records
        // go on coming.
        const RecordQueue* queue =
            client->ports[static_cast<std::size_t>(kind)].queueForStream.load(std::memory_order_acquire);
        // Loaded once, so all three queue figures come from the same queue.
        figures.records_not_queued = queue != nullptr ? queue->NotQueued() : 0;
        figures.records_queued = queue != nullptr ? queue->Queued() : 0;
        figures.queue_capacity = queue != nullptr ? queue->Capacity() : 0;
        // Read after the queue figures, the order the comment above explains.
        const StreamHealth stream = client->client.GetStreamHealth(k->kind);
        figures.records_delivered = stream.mRecordsDelivered;
        figures.records_rejected = stream.mRecordsRejected;
        figures.bytes_received = stream.mBytesReceived;
        figures.connections_refused = stream.mConnectionsRefused;
        figures.connected = stream.mConnected ? 1 : 0;
        figures.last_receive_time = client->client.LastReceiveTime(k->kind);
        // Only figures.size bytes are written, never more than the caller's size.
        std::memcpy(health, &figures, figures.size);
        return KOVANE_OK;
    });
}

// --- The server's clock on ours -----------------------------------------------------------

int kovane_estimate_clock(kovane_client* client, int round_trips, kovane_clock* clock) {
    static const char* const kFunction = "kovane_estimate_clock";
    return OnHandle(client, kFunction, [&]() -> int {
        // The caller's struct is read as input as well, so size must cover all of it.
        if (clock == nullptr || clock->size < sizeof(kovane_clock)) {
            return FailArgument(kFunction, "clock is NULL or its size is not set");
        }
        // Each call makes 1 to 10000 round trips.
        if (round_trips < 1 || round_trips > 10000) {
            return Fail(KOVANE_E_ARGUMENT, Printf("%s: %d round trips; 1 to 10000", kFunction, round_trips));
        }
        // Starts from the figures the caller passed, so repeated calls carry one estimate forward.
        ServerClock estimated = ClockOf(*clock);
        if (!estimated.Estimate(client->client, round_trips)) {
            // On failure the caller's clock is left as it was; the estimate is stored only on
            // success.
            return FailRequest(client, kFunction, "-GetTimestamp", KOVANE_E_NOT_CONNECTED);
        }
        StoreClock(estimated, *clock);
        return KOVANE_OK;
    });
}

int64_t kovane_clock_to_server(const kovane_clock* clock, int64_t local_time, double* uncertainty) {
    // An unusable clock returns 0, with the error recorded.
    if (!ClockUsable(clock, "kovane_clock_to_server")) return 0;
    // A ServerClock is rebuilt from the figures on each call; the caller's struct is only read.
    return ClockOf(*clock).ToServer(local_time, uncertainty);
}

int64_t kovane_clock_to_local(const kovane_clock* clock, int64_t server_time, double* uncertainty) {
    if (!ClockUsable(clock, "kovane_clock_to_local")) return 0;
    return ClockOf(*clock).ToLocal(server_time, uncertainty);
}

// --- The log --------------------------------------------------------------------------------

int kovane_open_log_file(kovane_client* client, const char* file_name) {
    return OnHandle(client, "kovane_open_log_file", [&]() -> int {
        if (file_name == nullptr) return FailArgument("kovane_open_log_file", "file_name is NULL");
        // Any false from OpenLogFile is reported as KOVANE_E_SYSTEM naming the file.
        if (client->client.OpenLogFile(file_name)) return KOVANE_OK;
        return Fail(KOVANE_E_SYSTEM, Printf("kovane_open_log_file: cannot open \"%.200s\"", file_name));
    });
}

}  // extern "C"
