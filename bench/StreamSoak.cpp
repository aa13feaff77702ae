// The long soak: all six live data streams at the rates of a large rig (or
// ten times those) through the real client against quorvex-sim, for ten
// minutes by default.
// Prints the resident memory and the process CPU time as it goes, then per
// kind the records checked and every fault (lost, doubled or reordered,
// wrong source, damaged), the memory at the start and the end, and the CPU
// time per record delivered. The simulator runs in a process of its own, so
// its CPU is not counted; every record's check in the callback is.
//
//   bench_stream_soak [--tenfold] [seconds, default 600] [seconds between samples, default 60] [--json FILE]
//
// --tenfold: 1,280 tetrodes at 50 spikes a second and 5,120 CSC channels at
// 32 kHz in 512-sample records among the rest, ten times a large rig, and
// every record compared byte for byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/BenchJson.h"
#include "tests/soak/StreamSoak.h"

int main(int argc, char** argv) {
    bool jsonOk = true;
    const std::string json = benchjson::TakeJsonOption(argc, argv, jsonOk);
    const bool tenfold = argc > 1 && std::strcmp(argv[1], "--tenfold") == 0;
    if (tenfold) {
        --argc;
        ++argv;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    const double every = argc > 2 ? std::atof(argv[2]) : 60.0;
    if (seconds <= 0 || every <= 0 || !jsonOk) {
        std::fprintf(stderr, "usage: bench_stream_soak [--tenfold] [SECONDS] [SECONDS_BETWEEN_SAMPLES] [--json FILE]\n");
        return 2;
    }
    const auto load = tenfold ? soak::TenfoldRig() : soak::LargeRig();
    const std::uint64_t wholeCheckEvery = tenfold ? 1 : 101;
    std::printf(
        "stream soak%s: %.0f s after a 5 s warm-up, samples every %.0f s, one record in %llu compared "
        "byte for byte\n",
        tenfold ? " at ten times a large rig" : "", seconds, every, static_cast<unsigned long long>(wholeCheckEvery));
    for (const soak::KindLoad& k : load) {
        std::printf("  %-4s %4d objects, %8.0f records/s on its stream\n", k.code, k.objects, k.recordsPerSecond);
    }
    std::printf("%8s %12s %12s %10s\n", "seconds", "records", "RSS KiB", "CPU s");
    const soak::Result r = soak::Run(
        load, 5.0, seconds, every,
        [](const soak::Sample& s) {
            std::printf("%8.1f %12llu %12ld %10.2f\n", s.seconds, static_cast<unsigned long long>(s.records),
                        s.residentKiB, s.cpuSeconds);
            std::fflush(stdout);
        },
        wholeCheckEvery);
    if (!r.setUp) {
        std::printf("set-up failed: %s\n", r.failure.c_str());
        return 1;
    }
    std::printf("%-4s %8s %12s %10s %6s %8s %8s %6s %8s\n", "kind", "objects", "records", "per s", "lost", "reorder",
                "source", "bytes", "heard");
    for (const soak::KindResult& k : r.kinds) {
        std::printf("%-4s %8d %12llu %10.1f %6llu %8llu %8llu %6llu %8d\n", k.code.c_str(), k.objects,
                    static_cast<unsigned long long>(k.records), static_cast<double>(k.records) / (r.seconds + 5.0),
                    static_cast<unsigned long long>(k.lost), static_cast<unsigned long long>(k.outOfOrder),
                    static_cast<unsigned long long>(k.wrongSource), static_cast<unsigned long long>(k.corrupt),
                    k.objectsHeard);
    }
    const soak::Sample& first = r.samples.front();
    const soak::Sample& last = r.samples.back();
    const double records = static_cast<double>(last.records - first.records);
    const bool met = r.Faults() == 0 && r.logErrors.empty();
    std::printf("records checked: %llu, faults: %llu, log errors: %zu (goal: no fault, no log error: %s)\n",
                static_cast<unsigned long long>(r.Records()), static_cast<unsigned long long>(r.Faults()),
                r.logErrors.size(), met ? "met" : "NOT met");
    std::printf("resident set: %ld KiB after the warm-up, %ld KiB at the end (%+ld KiB)\n", first.residentKiB,
                last.residentKiB, last.residentKiB - first.residentKiB);
    std::printf("CPU: %.2f s for %.0f records in %.0f s: %.3f us a record, %.1f%% of one core\n",
                last.cpuSeconds - first.cpuSeconds, records, last.seconds - first.seconds,
                1e6 * (last.cpuSeconds - first.cpuSeconds) / records,
                100.0 * (last.cpuSeconds - first.cpuSeconds) / (last.seconds - first.seconds));
    if (!json.empty()) {
        benchjson::Object kinds;
        for (const soak::KindResult& k : r.kinds) {
            kinds.Add(k.code, benchjson::Object()
                                  .Add("objects", k.objects)
                                  .Add("objects_heard", k.objectsHeard)
                                  .Add("records", k.records)
                                  .Add("lost", k.lost)
                                  .Add("out_of_order", k.outOfOrder)
                                  .Add("wrong_source", k.wrongSource)
                                  .Add("corrupt", k.corrupt));
        }
        std::vector<benchjson::Object> samples;
        for (const soak::Sample& s : r.samples) {
            samples.push_back(benchjson::Object()
                                  .Add("seconds", s.seconds)
                                  .Add("records", s.records)
                                  .Add("resident_kib", s.residentKiB)
                                  .Add("cpu_seconds", s.cpuSeconds));
        }
        const auto options = benchjson::Object()
                                 .Add("tenfold", tenfold)
                                 .Add("seconds", seconds)
                                 .Add("sample_every", every)
                                 .Add("whole_check_every", wholeCheckEvery);
        const auto figures =
            benchjson::Object()
                .Add("kinds", kinds)
                .Add("records_checked", r.Records())
                .Add("faults", benchjson::Object().Add("count", r.Faults()).Add("goal_at_most", 0).Add("met", met))
                .Add("log_errors", r.logErrors.size())
                .Add("resident_kib_start", first.residentKiB)
                .Add("resident_kib_end", last.residentKiB)
                .Add("cpu_us_per_record", 1e6 * (last.cpuSeconds - first.cpuSeconds) / records)
                .Add("samples", samples);
        if (!benchjson::AppendRun(json, "stream_soak", options, figures)) {
            std::fprintf(stderr, "cannot append to %s\n", json.c_str());
            return 1;
        }
    }
    return met ? 0 : 1;
}
