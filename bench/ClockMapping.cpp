// The server's clock on ours, measured against a truth: quorvex-sim answers
// "-GetTimestamp" from the steady clock this program reads too, moved by an
// offset and running with a drift (--clock steady --clock-offset
// --clock-drift), so what the mapping should say at any moment is known.
//
//   bench_clock_mapping [--offset US] [--drift PPM] [--seconds 60] [--every 5] [--round-trips 30]
//                       [--json FILE]
//   bench_clock_mapping --ports QUERY-PORT COMMAND-PORT [--seconds S] [--round-trips 30]
//
// The first form starts its quorvex-sim (offset 1,234,567 us and drift 37
// ppm unless told otherwise), estimates at the start and then every --every
// seconds for --seconds, into one ServerClock, and gives: at each estimate,
// the mapping's error against the truth at that moment and the uncertainty
// it states; at the end, the drift against the truth. Goals: the error on
// the loopback under 50 us, the drift within 2 ppm over 60 s.
//
// The second form takes a server whose clock is not known: it estimates at
// the start and after --seconds, and prints the mapping's figures as one
// JSON object (for bench/titling-age.sh, which maps its titler's times
// through them).
#include <kovane/KovaneClient.h>
#include <kovane/ServerClock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchJson.h"
#include "tests/support/SimServer.h"

namespace {

constexpr double kErrorGoalUs = 50.0;
constexpr double kDriftGoalPpm = 2.0;

benchjson::Object FiguresJson(const ServerClockFigures& f) {
    return benchjson::Object()
        .Add("estimates", f.mEstimates)
        .Add("local_time_ns", f.mLocalTime)
        .Add("server_time_us", f.mServerTime)
        .Add("uncertainty_us", f.mUncertainty)
        .Add("round_trip_us", f.mRoundTrip)
        .Add("drift_ppm", f.mDrift)
        .Add("drift_uncertainty_ppm", f.mDriftUncertainty);
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = true;
    const std::string json = benchjson::TakeJsonOption(argc, argv, ok);
    double seconds = 60, every = 5, offset = 1234567, drift = 37;
    int roundTrips = 30, queryPort = 0, commandPort = 0;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (option == "--every" && hasValue) {
            every = std::atof(argv[++i]);
        } else if (option == "--round-trips" && hasValue) {
            roundTrips = std::atoi(argv[++i]);
        } else if (option == "--offset" && hasValue) {
            offset = std::atof(argv[++i]);
        } else if (option == "--drift" && hasValue) {
            drift = std::atof(argv[++i]);
        } else if (option == "--ports" && i + 2 < argc) {
            queryPort = std::atoi(argv[++i]);
            commandPort = std::atoi(argv[++i]);
        } else {
            ok = false;
        }
    }
    if (!ok || roundTrips < 1 || seconds < 0 || every <= 0) {
        std::fprintf(stderr,
                     "usage: bench_clock_mapping [--offset US] [--drift PPM] [--seconds 60] [--every 5] "
                     "[--round-trips 30] [--json FILE]\n"
                     "       bench_clock_mapping --ports QUERY-PORT COMMAND-PORT [--seconds S] [--round-trips 30]\n");
        return 2;
    }
    const bool truthKnown = queryPort == 0;
    std::unique_ptr<testsupport::SimServer> sim;
    if (truthKnown) {
        char offsetText[32], driftText[32];
        std::snprintf(offsetText, sizeof offsetText, "%.0f", offset);
        std::snprintf(driftText, sizeof driftText, "%g", drift);
        sim = std::make_unique<testsupport::SimServer>(std::vector<std::string>{
            "--clock", "steady", "--clock-offset", offsetText, "--clock-drift", driftText});
        if (!sim->Started()) {
            std::fprintf(stderr, "bench_clock_mapping: quorvex-sim did not start\n");
            return 1;
        }
        queryPort = sim->QueryPort();
        commandPort = sim->CommandPort();
    }
    KovaneClient client(queryPort, commandPort);
    if (!client.Connect("localhost", true)) {
        std::fprintf(stderr, "bench_clock_mapping: cannot connect\n");
        return 1;
    }
    // What the server reads at a local time, as quorvex-sim reads it.
    const auto truth = [&](std::int64_t local) {
        const double us = std::floor(static_cast<double>(local) / 1000.0);
        return us + std::round(us * drift * 1e-6) + offset;
    };

    ServerClock clock;
    std::vector<double> errors, uncertainties, roundTripsUs;
    int outside = 0;
    const auto start = std::chrono::steady_clock::now();
    const double step = truthKnown ? every : seconds;
    for (double at = 0;; at += step) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(at));
        if (!clock.Estimate(client, roundTrips)) {
            std::fprintf(stderr, "bench_clock_mapping: an estimate failed\n");
            return 1;
        }
        const ServerClockFigures& f = clock.Figures();
        if (truthKnown) {
            double uncertainty = 0;
            const std::int64_t now = KovaneClient::Now();
            const double error = std::fabs(static_cast<double>(clock.ToServer(now, &uncertainty)) - truth(now));
            errors.push_back(error);
            uncertainties.push_back(uncertainty);
            roundTripsUs.push_back(f.mRoundTrip);
            if (error > uncertainty) ++outside;
        }
        if (at + step > seconds + 1e-9) break;
    }
    const ServerClockFigures& f = clock.Figures();
    if (!truthKnown) {
        std::printf("%s\n", FiguresJson(f).Text().c_str());
        return 0;
    }

    const double driftError = std::fabs(f.mDrift - drift);
    const double worst = *std::max_element(errors.begin(), errors.end());
    std::printf("clock mapping against the truth (offset %.0f us, drift %g ppm), %d estimates of %d round trips over %g s\n",
                offset, drift, f.mEstimates, roundTrips, seconds);
    std::printf("error at each estimate (us): median %.1f, max %.1f; goal under %g us: %s\n",
                benchjson::Median(errors), worst, kErrorGoalUs, worst < kErrorGoalUs ? "met" : "NOT met");
    std::printf("stated uncertainty (us): median %.1f; estimates whose error lay outside it: %d of %zu\n",
                benchjson::Median(uncertainties), outside, errors.size());
    std::printf("shortest round trip (us): median %.1f\n", benchjson::Median(roundTripsUs));
    std::printf("drift over %g s: %.3f ppm +- %.3f, error %.3f ppm; goal within %g ppm: %s\n", seconds, f.mDrift,
                f.mDriftUncertainty, driftError, kDriftGoalPpm, driftError <= kDriftGoalPpm ? "met" : "NOT met");
    if (!json.empty()) {
        const auto options = benchjson::Object()
                                 .Add("offset_us", offset)
                                 .Add("drift_ppm", drift)
                                 .Add("seconds", seconds)
                                 .Add("every", every)
                                 .Add("round_trips", roundTrips);
        const auto figures = benchjson::Object()
                                 .Add("mapping_error_us", benchjson::Distribution(errors, "us").Add("goal_below", kErrorGoalUs))
                                 .Add("stated_uncertainty_us", benchjson::Distribution(uncertainties, "us"))
                                 .Add("outside_uncertainty", outside)
                                 .Add("round_trip_us", benchjson::Distribution(roundTripsUs, "us"))
                                 .Add("drift_error_ppm", driftError)
                                 .Add("drift_goal_ppm", kDriftGoalPpm)
                                 .Add("final", FiguresJson(f));
        if (!benchjson::AppendRun(json, "clock_mapping", options, figures)) {
            std::fprintf(stderr, "bench_clock_mapping: cannot write %s\n", json.c_str());
            return 1;
        }
    }
    return worst < kErrorGoalUs && driftError <= kDriftGoalPpm && outside == 0 ? 0 : 3;
}
