/*
 * Builds quorvex-sim's object list and per-kind stream rates from a list of KindLoads, starts the
 * simulator and drives a NetworkNodeClient against it, with one KindState callback per kind. Every
 * object is opened, then record totals, resident memory and CPU time are sampled on a steady clock
 * until the time is up. Each KindState checks the sequence, the source and, on a sample, the bytes
 * of the records its kind delivers. The order is fixed: callbacks are set before the client
 * connects, objects open only after six streams report connected, and counters are read only after
 * ShutdownClient.
 */
#include "tests/soak/StreamSoak.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "channel/NetworkNodeClient.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimServer.h"
#include "tools/quorvex-sim/StreamRecords.h"

namespace soak {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Assembles the four bytes as little-endian whatever the host's order, so the bytes 01 02 00 00
// give 0x0201 = 513.
std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// What one kind's callback keeps. Only that kind's receive thread writes it
// while streaming; the counters are read once the streams have stopped,
// except records, which the sampler reads as it goes.
struct KindState {
    KindLoad load;
    const sim::StreamKindInfo* info = nullptr;
    std::vector<std::string> names;  // the object of each source index, as the client keeps them
    // The sequence expected next from each source index, and below it whether that index has
    // delivered anything yet; Run sizes both to names.
    std::vector<std::uint32_t> next;
    std::vector<bool> heard;
    // One record in this many is compared byte for byte; the sequence and
    // the source of every record are checked.
    std::uint64_t wholeCheckEvery = 101;
    // Atomic because the sampler on the main thread sums it while the receive thread adds to it;
    // relaxed order is enough for a running count.
    std::atomic<std::uint64_t> records{0};
    std::uint64_t lost = 0, outOfOrder = 0, wrongSource = 0, corrupt = 0;

    // The record is counted before any check, so n is 1-based and a record from the wrong source
    // still counts toward records and toward the choice of which record is compared whole. A
    // delivery of more than one record, an index past names, or a name other than the one at that
    // index is counted as wrong source and gets no sequence check.
    static void Callback(void* context, const unsigned char* record, int recordCount, std::string objectName) {
        auto& k = *static_cast<KindState*>(context);
        const std::uint64_t n = k.records.fetch_add(1, std::memory_order_relaxed) + 1;
        const std::uint32_t sequence = Get32(record + sim::kSequenceOffset);
        const std::uint32_t index = Get32(record + sim::kObjectIndexOffset);
        if (recordCount != 1 || index >= k.names.size() || objectName != k.names[index]) {
            ++k.wrongSource;
            return;
        }
        // With wholeCheckEvery 101 the 101st, 202nd, … records are compared; with 1 every record
        // is. i and s are only places for CheckRecord to write into.
        if (n % k.wholeCheckEvery == 0) {
            std::uint32_t i = 0, s = 0;
            if (!sim::CheckRecord(*k.info, record, i, s)) ++k.corrupt;
        }
        // First record of an object: a first sequence of 5 means 0 to 4 never came, so lost grows
        // by 5 and 6 is expected next.
        if (!k.heard[index]) {
            // An object's records are numbered from 0 from its first open.
            k.heard[index] = true;
            k.lost += sequence;
            k.next[index] = sequence + 1;
        } else if (sequence == k.next[index]) {
            ++k.next[index];
        } else if (sequence > k.next[index]) {
            k.lost += sequence - k.next[index];
            k.next[index] = sequence + 1;
        } else {
            ++k.outOfOrder;
        }
    }
};

// std::clock is processor time for the whole process, so every thread's time is included.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

// Rates are per kind's one stream: TT is 128 × 50 = 6400 records a second, and CSC's 512 channels
// at 32 kHz in 512-sample records give 512 × 32000 / 512 = 32000 records a second.
std::vector<KindLoad> LargeRig() {
    return {
        {"SE", "SEScAcqEnt", 8, 8 * 50.0},  {"ST", "STScAcqEnt", 8, 8 * 50.0}, {"TT", "TTScAcqEnt", 128, 128 * 50.0},
        {"CSC", "CscAcqEnt", 512, 32000.0}, {"EV", "EventAcqEnt", 1, 40.0},    {"VT", "VTAcqEnt", 1, 30.0},
    };
}

// Every rate is multiplied by ten and every object count except EV's, so TT becomes 1280 objects
// at 64000 records a second and EV stays one object at 400.
std::vector<KindLoad> TenfoldRig() {
    std::vector<KindLoad> load = LargeRig();
    for (KindLoad& kind : load) {
        // One event object, ten times as busy.
        if (std::string(kind.code) != "EV") kind.objects *= 10;
        kind.recordsPerSecond *= 10;
    }
    return load;
}

std::uint64_t Result::Records() const {
    std::uint64_t n = 0;
    for (const KindResult& k : kinds) n += k.records;
    return n;
}

std::uint64_t Result::Faults() const {
    std::uint64_t n = 0;
    for (const KindResult& k : kinds) n += k.lost + k.outOfOrder + k.wrongSource + k.corrupt;
    return n;
}

// A line reads like "VmRSS:    12345 kB"; substr(6) drops the label, and stol skips the spaces and
// stops at " kB", giving 12345. No file or no such line gives -1.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

Result Run(const std::vector<KindLoad>& load, double warmUpSeconds, double seconds, double sampleEvery,
           const std::function<void(const Sample&)>& progress, std::uint64_t wholeCheckEvery) {
    Result result;

    // The server's objects, kind by kind, and the rate of each kind's stream.
    std::vector<std::string> names, types;
    std::vector<std::string> options{"--clock", "start"};
    std::string objects;
    for (const KindLoad& kind : load) {
        for (int i = 1; i <= kind.objects; ++i) {
            // A kind with a single EV object is named "Events", so TenfoldRig's EV is still
            // "Events"; the others are code plus a 1-based index, e.g. TT1 to TT128, listed as
            // "SE1:SEScAcqEnt,SE2:SEScAcqEnt,…".
            const std::string name = kind.objects == 1 && std::string(kind.code) == "EV"
                                         ? std::string("Events")
                                         : std::string(kind.code) + std::to_string(i);
            names.push_back(name);
            types.push_back(kind.dataType);
            objects += (objects.empty() ? "" : ",") + name + ":" + kind.dataType;
        }
        std::ostringstream rate;
        // One --stream-rate pair per kind, e.g. "TT=6400".
        rate << kind.code << "=" << kind.recordsPerSecond;
        options.insert(options.end(), {"--stream-rate", rate.str()});
    }
    options.insert(options.end(), {"--objects", objects});

    std::vector<std::unique_ptr<KindState>> states;
    for (const KindLoad& kind : load) {
        auto state = std::make_unique<KindState>();
        state->load = kind;
        state->wholeCheckEvery = wholeCheckEvery;
        state->info = sim::FindStreamKind(kind.dataType);
        // For a kind whose info has spike set, the list takes every object of any spike kind in
        // server order, so a TT record's index counts past the SE and ST objects; other kinds take
        // only their own objects.
        for (size_t i = 0; i < names.size(); ++i) {
            const sim::StreamKindInfo* other = sim::FindStreamKind(types[i]);
            if (other == state->info || (state->info->spike && other->spike)) state->names.push_back(names[i]);
        }
        state->next.assign(state->names.size(), 0);
        state->heard.assign(state->names.size(), false);
        states.push_back(std::move(state));
    }

    testsupport::SimServer server(options);
    if (!server.Started()) {
        result.failure = "quorvex-sim did not start";
        return result;
    }
    // The client lives in this block, so it is gone before its log is read and removed below.
    const std::string logPath = testsupport::TempLogPath("stream-soak");
    {
        NetworkNodeClient client;
        client.OpenLogFile(logPath);
        // Each state is the callback's context; states is declared before the client and so
        // outlives it.
        for (auto& state : states) client.SetCallbackFunction(state->info->kind, &KindState::Callback, state.get());
        std::vector<std::string> serverNames, serverTypes;
        // The first failure is the one reported; every later step checks that failure is still
        // empty.
        if (!client.InitializeClient("localhost", server.CommandPort())) {
            result.failure = "no command connection";
        } else if (client.InitializeConnectionNodes() != 0) {
            result.failure = "the streams were not set up";
        } else if (!client.GetObjectsAndTypes(serverNames, serverTypes) || serverNames != names ||
                   serverTypes != types) {
            result.failure = "the object lists did not come as given";
        }
        // The six streams connect before their objects can be opened.
        std::string line;
        // A failed read sets failure, which ends the loop.
        for (int connected = 0; result.failure.empty() && connected < 6;) {
            if (!server.NextStreamLine(line)) result.failure = "the streams did not connect";
            if (line.find(" connected to ") != std::string::npos) ++connected;
        }
        for (size_t i = 0; result.failure.empty() && i < names.size(); ++i) {
            if (!client.OpenStream(names[i], types[i])) result.failure = "cannot open " + names[i];
        }
        // The server's command lines, read so that its output never fills up:
        // the identify request, six set-up pairs, two lists and the opens.
        if (result.failure.empty()) server.NextCommands(1 + 12 + 2 + static_cast<int>(names.size()));
        result.setUp = result.failure.empty();

        if (result.setUp) {
            // Records from the warm-up are counted, so the first sample's total is what arrived
            // before sampling began.
            std::this_thread::sleep_for(std::chrono::duration<double>(warmUpSeconds));
            const auto total = [&] {
                std::uint64_t n = 0;
                for (auto& state : states) n += state->records.load(std::memory_order_relaxed);
                return n;
            };
            const auto start = SteadyClock::now();
            const auto sample = [&] {
                const double at = std::chrono::duration<double>(SteadyClock::now() - start).count();
                result.samples.push_back({at, total(), ResidentKiB(), CpuSeconds()});
                if (progress) progress(result.samples.back());
            };
            sample();
            // Sleeping until absolute times keeps the samples from drifting: seconds 10 and
            // sampleEvery 3 sample at 0, 3, 6 and 9, then at 10; seconds 9 samples at 0, 3 and 6,
            // then at 9.
            for (double next = sampleEvery; next < seconds; next += sampleEvery) {
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(next)));
                sample();
            }
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds)));
            sample();
            // The measured time of the last sample, which can run slightly past the requested
            // seconds.
            result.seconds = result.samples.back().seconds;
        }
        // Stops every receive thread: the counters are final from here on.
        client.ShutdownClient();
    }

    for (auto& state : states) {
        KindResult k;
        k.code = state->load.code;
        k.objects = state->load.objects;
        for (size_t i = 0; i < state->names.size(); ++i) {
            // Only indices this kind's records reached are marked, so a spike kind's shared index
            // list counts only the objects heard through its own stream.
            if (state->heard[i]) ++k.objectsHeard;
        }
        k.records = state->records;
        k.lost = state->lost;
        k.outOfOrder = state->outOfOrder;
        k.wrongSource = state->wrongSource;
        k.corrupt = state->corrupt;
        result.kinds.push_back(k);
    }
    for (const std::string& entry : testsupport::ReadLogEntries(logPath)) {
        // Only entries that begin with "ERROR" are kept.
        if (entry.rfind("ERROR", 0) == 0) result.logErrors.push_back(entry);
    }
    std::remove(logPath.c_str());
    return result;
}

}  // namespace soak
