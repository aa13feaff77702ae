// How late CSC records reach an application, one way of taking them per run,
// from a quorvex-sim that stamps each record with the steady clock as it
// sends it (--clock steady): bench/record-latency.py runs it once per way,
// with the sender on one processor and this program on the other.
//
//   bench_record_latency MODE QUERY-PORT COMMAND-PORT SECONDS
//
//   raw       a plain loopback reader of the server's CSC stream: the limit
//   callback  a KovaneClient callback
//   pull      a blocking pull of the C interface
//   probe     no records: only the machine's own stalls, for a reader of
//             another language measured meanwhile
//
// Prints one JSON object: for each record, what the library adds (from the
// receive that brought it to the callback's entry, or to the pull's return)
// and the whole way (from the server's send); each as a distribution over
// every record and over the records in whose time no stall of the machine
// fell (bench/StallProbe.h), and the stalls themselves.
#include <kovane/KovaneClient.h>
#include <kovane/ReceiveClock.h>
#include <kovane/kovane_c.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchJson.h"
#include "bench/StallProbe.h"
#include "platform/Sockets.h"

namespace {

constexpr int kCscSize = 1044;
// Records are measured from this long after every object was opened: the
// opens of a tenfold rig take seconds, during which records queue up.
constexpr auto kWarmUp = std::chrono::milliseconds(500);
constexpr int kClockOffset = 20;  // the server's clock (us) in each record

std::int64_t RecordClock(const unsigned char* record) {
    std::int64_t value;
    std::memcpy(&value, record + kClockOffset, sizeof value);
    return value;
}

// One record's times, in nanoseconds of the steady clock.
struct Sample {
    std::int64_t sent;      // by the server
    std::int64_t received;  // the receive that brought it (0 for the raw reader)
    std::int64_t taken;     // the callback's entry or the pull's return
};

// Room taken before the run, so that noting a record allocates nothing.
struct Samples {
    std::vector<Sample> all;
    std::atomic<std::size_t> count{0};
    explicit Samples(std::size_t room) : all(room) {}
    void Note(std::int64_t sent, std::int64_t received, std::int64_t taken) {
        const std::size_t i = count.load(std::memory_order_relaxed);
        if (i < all.size()) {
            all[i] = {sent, received, taken};
            count.store(i + 1, std::memory_order_release);
        }
    }
};

Samples* gSamples = nullptr;
KovaneClient* gClient = nullptr;
std::atomic<bool> gMeasuring{false};

void OnCsc(void*, const unsigned char* record, int, std::string) {
    if (!gMeasuring.load(std::memory_order_relaxed)) return;
    const std::int64_t taken = receiveclock::Now();
    gSamples->Note(RecordClock(record) * 1000, gClient->LastReceiveTime(StreamKind::CSC), taken);
}

void Ignore(void*, const unsigned char*, int, std::string) {}

bool OpenEveryObject(KovaneClient& client) {
    std::vector<std::string> names, types;
    if (!client.GetObjectsAndTypes(names, types)) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!client.OpenStream(names[i], types[i])) return false;
    }
    return true;
}

int Fail(const char* what) {
    std::fprintf(stderr, "bench_record_latency: %s\n", what);
    return 1;
}

// The raw reader: this session's CSC stream is moved to a socket of ours.
int RunRaw(KovaneClient& client, double seconds, Samples& samples) {
    const platform::Socket listener = platform::CreateTcpSocket();
    if (platform::Bind(listener, {127, 0, 0, 1}, 0) != 0 || platform::Listen(listener, 1) != 0) {
        return Fail("no listener for the raw reader");
    }
    std::string reply;
    const std::string create = "-CreateStream 127.0.0.1 " + std::to_string(platform::LocalPort(listener)) + " CscAcqEnt";
    if (!client.SendCommandToServer(create, reply)) return Fail("-CreateStream failed");
    const platform::Socket stream = platform::Accept(listener);
    if (stream == platform::kInvalidSocket || !OpenEveryObject(client)) return Fail("the raw stream did not start");
    std::vector<unsigned char> block(256 * 1024);
    int held = 0;
    const auto start = std::chrono::steady_clock::now() + kWarmUp;
    const auto end = start + std::chrono::duration<double>(seconds);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const int n = platform::Receive(stream, block.data() + held, static_cast<int>(block.size()) - held);
        if (n <= 0) return Fail("the raw stream ended");
        const std::int64_t received = receiveclock::Now();
        held += n;
        int at = 0;
        for (; held - at >= kCscSize; at += kCscSize) {
            if (now >= start) samples.Note(RecordClock(block.data() + at) * 1000, 0, received);
        }
        std::memmove(block.data(), block.data() + at, static_cast<std::size_t>(held - at));
        held -= at;
    }
    platform::CloseSocket(stream);
    platform::CloseSocket(listener);
    return 0;
}

int RunCallback(KovaneClient& client, double seconds) {
    static int context;
    for (const StreamKindInfo& kind : kStreamKinds) client.SetCallbackFunction(kind.kind, &Ignore, &context);
    client.SetCallbackFunction(StreamKind::CSC, &OnCsc, &context);
    if (!OpenEveryObject(client)) return Fail("the objects could not be opened");
    std::this_thread::sleep_for(kWarmUp);
    gMeasuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    gMeasuring = false;
    return 0;
}

int RunPull(int queryPort, int commandPort, double seconds, Samples& samples) {
    kovane_client* c = kovane_create_on_ports(queryPort, commandPort);
    if (c == nullptr || kovane_enable_pull(c, KOVANE_CSC, 1 << 16) != KOVANE_OK ||
        kovane_connect(c, "localhost", 1) != KOVANE_OK) {
        return Fail(kovane_last_error());
    }
    const int count = kovane_get_objects_and_types(c);
    for (int i = 0; i < count; ++i) kovane_open_stream(c, kovane_object_name(c, i), kovane_object_type(c, i));
    constexpr int kMax = 1024;
    std::vector<unsigned char> records(static_cast<std::size_t>(kMax) * kCscSize);
    std::vector<std::int64_t> times(kMax);
    const auto start = std::chrono::steady_clock::now() + kWarmUp;
    const auto end = start + std::chrono::duration<double>(seconds);
    for (auto at = std::chrono::steady_clock::now(); at < end; at = std::chrono::steady_clock::now()) {
        const int n = kovane_pull_records(c, KOVANE_CSC, records.data(), kMax, 1000, 0, nullptr, times.data(), nullptr);
        const std::int64_t now = receiveclock::Now();
        if (n < 0) return Fail(kovane_last_error());
        if (at < start) continue;
        for (int i = 0; i < n; ++i) samples.Note(RecordClock(records.data() + i * kCscSize) * 1000, times[i], now);
    }
    kovane_destroy(c);
    return 0;
}

// The machine's stalls as disjoint intervals of the steady clock, in order.
struct Interval {
    std::int64_t from, to;
};

std::vector<Interval> StallIntervals(const std::vector<StallProbe::Stall>& stalls) {
    std::vector<Interval> all;
    for (const StallProbe::Stall& s : stalls) {
        all.push_back({std::chrono::duration_cast<std::chrono::nanoseconds>(s.deadline.time_since_epoch()).count(),
                       std::chrono::duration_cast<std::chrono::nanoseconds>(s.woke.time_since_epoch()).count()});
    }
    std::sort(all.begin(), all.end(), [](const Interval& a, const Interval& b) { return a.from < b.from; });
    std::vector<Interval> merged;
    for (const Interval& i : all) {
        if (!merged.empty() && i.from <= merged.back().to) {
            merged.back().to = std::max(merged.back().to, i.to);
        } else {
            merged.push_back(i);
        }
    }
    return merged;
}

// Whether a stall fell anywhere in [from, to].
bool Stalled(const std::vector<Interval>& stalls, std::int64_t from, std::int64_t to) {
    const auto first = std::lower_bound(stalls.begin(), stalls.end(), from,
                                        [](const Interval& i, std::int64_t t) { return i.to < t; });
    return first != stalls.end() && first->from <= to;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_record_latency raw|callback|pull|probe QUERY-PORT COMMAND-PORT SECONDS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int queryPort = std::atoi(argv[2]), commandPort = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    // A tenfold rig sends 320,000 CSC records a second.
    Samples samples(static_cast<std::size_t>(seconds * 400000) + 1000);
    gSamples = &samples;
    StallProbe probe(static_cast<std::size_t>(seconds * 200) + 100);

    int status = 0;
    if (mode == "probe") {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    } else if (mode == "pull") {
        status = RunPull(queryPort, commandPort, seconds, samples);
    } else {
        KovaneClient client(queryPort, commandPort);
        gClient = &client;
        if (!client.Connect("localhost", true)) return Fail("cannot connect");
        if (mode == "raw") {
            status = RunRaw(client, seconds, samples);
        } else if (mode == "callback") {
            status = RunCallback(client, seconds);
        } else {
            return Fail("no such mode");
        }
        gMeasuring = false;
        client.Disconnect();
    }
    probe.Stop();
    if (status != 0) return status;

    const std::vector<StallProbe::Stall> stalled = probe.Stalls();
    const std::vector<Interval> stalls = StallIntervals(stalled);
    std::vector<double> library, libraryQuiet, whole, wholeQuiet;
    const std::size_t n = samples.count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        const Sample& s = samples.all[i];
        const double wayUs = static_cast<double>(s.taken - s.sent) / 1000.0;
        const bool wayStalled = Stalled(stalls, s.sent, s.taken);
        whole.push_back(wayUs);
        if (!wayStalled) wholeQuiet.push_back(wayUs);
        if (s.received != 0) {
            const double addedUs = static_cast<double>(s.taken - s.received) / 1000.0;
            library.push_back(addedUs);
            if (!Stalled(stalls, s.received, s.taken)) libraryQuiet.push_back(addedUs);
        }
    }
    std::vector<benchjson::Object> stallList;
    for (const Interval& i : stalls) stallList.push_back(benchjson::Object().Add("from_ns", i.from).Add("to_ns", i.to));
    benchjson::Object out;
    out.Add("mode", mode).Add("records", n).Add("stalls", stallList).Add("stalls_dropped", probe.Dropped());
    if (mode != "probe") {
        out.Add("end_to_end_latency", benchjson::Distribution(whole, "us"))
            .Add("end_to_end_latency_unstalled", benchjson::Distribution(wholeQuiet, "us"));
    }
    if (!library.empty()) {
        out.Add("library_latency", benchjson::Distribution(library, "us"))
            .Add("library_latency_unstalled", benchjson::Distribution(libraryQuiet, "us"));
    }
    std::printf("%s\n", out.Text().c_str());
    return 0;
}
