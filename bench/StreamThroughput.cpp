// Records per second delivered by each kind of stream server to a trivial
// callback, against a raw loopback reader (large reads, no framing) of the
// same byte stream from the same sender, measured in the same run. The
// ratio is what counts: the raw reader is the limit of this machine.
//
// Each trial runs the raw reader and the stream server, one after the
// other, and its ratio is the stream's rate over the raw rate of that
// trial; a kind's figure is the median of its trials' ratios, with their
// spread: (max - min) / median.
//
//   bench_stream_throughput [megabytes per trial, default 1024] [trials, default 7] [--pinned] [KIND...]
//                           [--json FILE]
//
// Trials are long by default so that one stall of the machine cannot move a
// trial's ratio much (docs/benchmarks.md says by how much).
//
// KIND, as the kinds are written in short (SE, CSC, ...), measures only those
// kinds; without one, every kind is measured.
//
// --pinned keeps the sender and the reader on one processor: the ratio is
// then one of the work done per byte, whatever the other processors do.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchJson.h"
#include "log/ClientLogFile.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"
#include "streams/NodeConnectionClient.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNames = 4;
constexpr double kGoal = 0.8;  // each kind's median ratio to raw, at least

// About 1 MiB of whole records whose sources cycle through the names.
std::vector<unsigned char> MakeBlock(const StreamKindInfo& kind, int recordSize) {
    const int records = (1 << 20) / recordSize;
    std::vector<unsigned char> block(static_cast<size_t>(records) * recordSize);
    for (int r = 0; r < records; ++r) {
        unsigned char* record = block.data() + static_cast<size_t>(r) * recordSize;
        for (int i = 0; i < recordSize; ++i) record[i] = static_cast<unsigned char>(r + i);
        if (kind.sourceOffset >= 0) {
            std::memset(record + kind.sourceOffset, 0, static_cast<size_t>(kind.sourceWidth));
            record[kind.sourceOffset] = static_cast<unsigned char>(r % kNames);
        }
    }
    return block;
}

// The sender, the same for both readers: sends the block again and again
// until total bytes are out, then closes.
void SendStream(int port, const std::vector<unsigned char>& block, long long total) {
    const platform::Socket s = platform::CreateTcpSocket();
    if (platform::Connect(s, {127, 0, 0, 1}, static_cast<std::uint16_t>(port)) != 0) {
        std::fprintf(stderr, "connect failed: %d\n", platform::LastSocketError());
        std::exit(1);
    }
    long long sent = 0;
    while (sent < total) {
        const size_t offset = static_cast<size_t>(sent % static_cast<long long>(block.size()));
        const int chunk = static_cast<int>(std::min<long long>(block.size() - offset, total - sent));
        const int n = platform::Send(s, block.data() + offset, chunk);
        if (n <= 0) break;
        sent += n;
    }
    platform::CloseSocket(s);
}

// Seconds for the raw reader to take total bytes.
double RawTrial(const std::vector<unsigned char>& block, long long total) {
    const platform::Socket listener = platform::CreateTcpSocket();
    platform::Bind(listener, {127, 0, 0, 1}, 0);
    platform::Listen(listener, 2);
    const int port = platform::LocalPort(listener);
    const auto start = Clock::now();
    std::thread sender(SendStream, port, std::cref(block), total);
    const platform::Socket c = platform::Accept(listener);
    std::vector<unsigned char> buffer(256 * 1024);
    long long received = 0;
    for (;;) {
        const int n = platform::Receive(c, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) break;
        received += n;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sender.join();
    platform::CloseSocket(c);
    platform::CloseSocket(listener);
    if (received != total) std::fprintf(stderr, "raw reader got %lld of %lld bytes\n", received, total);
    return seconds;
}

// The trial's records, counted on the receive thread, which tells the main
// thread once the last one has come: the main thread sleeps meanwhile, as
// the raw trial has no third thread either.
std::atomic<long long> gDelivered{0};
std::atomic<long long> gExpected{0};
std::mutex gDoneLock;
std::condition_variable gDoneSignal;
bool gDone = false;

void CountRecord(void*, const unsigned char*, int recordCount, std::string) {
    const long long delivered = gDelivered.load(std::memory_order_relaxed) + recordCount;
    gDelivered.store(delivered, std::memory_order_relaxed);
    if (delivered == gExpected.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(gDoneLock);
        gDone = true;
        gDoneSignal.notify_one();
    }
}

// Seconds for a stream server of the kind to deliver every record of total bytes.
double StreamTrial(const StreamKindInfo& kind, const std::vector<unsigned char>& block, long long total) {
    ClientLogFile log;  // closed: lines are dropped
    auto server = std::make_unique<NodeConnectionClient>(kind.kind);
    server->SetLogFile(log);
    std::vector<std::string> names, types;
    for (int i = 0; i < kNames; ++i) {
        names.push_back("Object" + std::to_string(i));
        types.push_back(kind.dataType);
    }
    server->UpdateObjectNameList(names, types);
    static int context;
    server->SetCallbackFunction(kind.kind, &CountRecord, &context);
    if (!server->InitServerStream(0)) {
        std::fprintf(stderr, "InitServerStream failed\n");
        std::exit(1);
    }
    const long long expected = total / server->GetRecordSize();
    gDelivered = 0;
    gExpected = expected;
    gDone = false;
    const auto start = Clock::now();
    std::thread sender(SendStream, server->GetListeningPort(), std::cref(block), total);
    {
        // Until the last record, or until the stream ends short of it.
        std::unique_lock<std::mutex> lock(gDoneLock);
        while (!gDoneSignal.wait_for(lock, std::chrono::milliseconds(100), [] { return gDone; }) &&
               server->IsReceiving()) {
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sender.join();
    server->CloseServerStream();
    if (gDelivered != expected)
        std::fprintf(stderr, "%s delivered %lld of %lld records\n", kind.code, gDelivered.load(), expected);
    return seconds;
}

}  // namespace

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
    long long megabytes = 1024;
    int trials = 7;
    bool pinned = false;
    int numbers = 0;
    std::vector<const StreamKindInfo*> kinds;
    bool jsonOk = true;
    const std::string json = benchjson::TakeJsonOption(argc, argv, jsonOk);
    for (int i = 1; i < argc && jsonOk; ++i) {
        const auto named = std::find_if(std::begin(kStreamKinds), std::end(kStreamKinds),
                                        [&](const StreamKindInfo& k) { return std::strcmp(argv[i], k.code) == 0; });
        if (std::strcmp(argv[i], "--pinned") == 0) {
            pinned = true;
        } else if (named != std::end(kStreamKinds)) {
            kinds.push_back(&*named);
        } else if (numbers == 0 && std::atoll(argv[i]) > 0) {
            megabytes = std::atoll(argv[i]);
            ++numbers;
        } else if (numbers == 1 && std::atoi(argv[i]) > 0) {
            trials = std::atoi(argv[i]);
            ++numbers;
        } else {
            jsonOk = false;
        }
    }
    if (!jsonOk) {
        std::fprintf(stderr, "usage: %s [MEGABYTES] [TRIALS] [--pinned] [KIND...] [--json FILE]\n", argv[0]);
        return 2;
    }
    if (kinds.empty()) {
        for (const StreamKindInfo& kind : kStreamKinds) kinds.push_back(&kind);
    }
    // Before any thread starts, so that the senders are held there too.
    const int processor = pinned ? platform::PinToOneProcessor() : -1;
    if (pinned && processor < 0) {
        std::fprintf(stderr, "cannot pin to one processor\n");
        return 1;
    }
    platform::SocketStartup(0x0101);

    std::printf("%lld MiB a trial, %d trials, ", megabytes, trials);
    if (pinned) {
        std::printf("all threads on processor %d\n", processor);
    } else {
        std::printf("unpinned\n");
    }
    std::printf("%-4s %7s %14s %12s %12s %7s %7s  %s\n", "kind", "record", "records/s", "stream MB/s", "raw MB/s",
                "ratio", "spread", "goal: ratio (median) 0.8 at least");
    benchjson::Object kindFigures;
    for (const StreamKindInfo* named : kinds) {
        const StreamKindInfo& kind = *named;
        const int recordSize = kind.recordSize;
        const auto block = MakeBlock(kind, recordSize);
        // Whole records only, so the stream server delivers all of them.
        const long long total = (megabytes << 20) / recordSize * recordSize;
        std::vector<double> streamRates, rawRates, ratios;
        for (int t = 0; t < trials; ++t) {
            // In turn first and second, so that a machine getting busier or
            // quieter within a trial favours neither.
            const bool rawFirst = t % 2 == 0;
            const double first = rawFirst ? RawTrial(block, total) : StreamTrial(kind, block, total);
            const double second = rawFirst ? StreamTrial(kind, block, total) : RawTrial(block, total);
            rawRates.push_back(total / (rawFirst ? first : second));
            streamRates.push_back(total / (rawFirst ? second : first));
            ratios.push_back(streamRates.back() / rawRates.back());
        }
        const double streamRate = Median(streamRates), rawRate = Median(rawRates), ratio = Median(ratios);
        const double spread =
            (*std::max_element(ratios.begin(), ratios.end()) - *std::min_element(ratios.begin(), ratios.end())) / ratio;
        std::printf("%-4s %7d %14.0f %12.1f %12.1f %7.2f %6.0f%%  %s\n", kind.code, recordSize, streamRate / recordSize,
                    streamRate / 1e6, rawRate / 1e6, ratio, 100 * spread, ratio >= kGoal ? "met" : "NOT met");
        std::vector<double> streamMBs, rawMBs;
        for (const double r : streamRates) streamMBs.push_back(r / 1e6);
        for (const double r : rawRates) rawMBs.push_back(r / 1e6);
        kindFigures.Add(
            kind.code,
            benchjson::Object()
                .Add("record_bytes", recordSize)
                .Add("records_per_second", streamRate / recordSize)
                .Add("stream_mb_per_s", benchjson::Trials(streamMBs))
                .Add("raw_mb_per_s", benchjson::Trials(rawMBs))
                .Add("ratio", benchjson::Trials(ratios).Add("goal_at_least", kGoal).Add("met", ratio >= kGoal)));
    }
    if (!json.empty()) {
        const auto options = benchjson::Object()
                                 .Add("megabytes_per_trial", megabytes)
                                 .Add("trials", trials)
                                 .Add("pinned", pinned)
                                 .Add("processor", processor);
        if (!benchjson::AppendRun(json, "stream_throughput", options, benchjson::Object().Add("kinds", kindFigures))) {
            std::fprintf(stderr, "cannot append to %s\n", json.c_str());
            return 1;
        }
    }
    return 0;
}
