// The clock mapping's arithmetic over round trips whose truth is known: a
// server clock offset from ours and running fast, read at any moment inside
// each round trip. The truth must lie within the stated uncertainty, both
// ways, near the estimates and away from them.
#include <gtest/gtest.h>

#include <kovane/KovaneClient.h>
#include <kovane/ServerClock.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "tests/support/SimServer.h"

namespace {

// The server's clock: microseconds, offset and drifting from ours (ns).
struct TrueClock {
    double offset;  // us
    double drift;   // ppm
    double At(std::int64_t local) const { return static_cast<double>(local) / 1000.0 * (1.0 + drift * 1e-6) + offset; }
};

// A round trip of the given length starting at local, read by the server at
// a random moment inside it.
void RoundTrip(ServerClock& clock, const TrueClock& truth, std::int64_t local, std::int64_t length, std::mt19937& random) {
    const std::int64_t read = local + std::uniform_int_distribution<std::int64_t>(0, length)(random);
    clock.TakeRoundTrip(local, local + length, static_cast<std::int64_t>(std::floor(truth.At(read))));
}

TEST(ServerClockTest, TheTruthLiesWithinTheStatedUncertaintyBothWays) {
    std::mt19937 random(7);
    for (const TrueClock truth : {TrueClock{0, 0}, TrueClock{-3.6e9, 0}, TrueClock{1.7e15, 1000}, TrueClock{5e6, -250}}) {
        SCOPED_TRACE(testing::Message() << "offset " << truth.offset << " us, drift " << truth.drift << " ppm");
        ServerClock clock;
        EXPECT_FALSE(clock.HasEstimate());
        const std::int64_t start = 123456789012345;  // ns
        RoundTrip(clock, truth, start, 40000, random);  // 40 us
        EXPECT_EQ(clock.Figures().mDrift, 0.0);
        // A second estimate three seconds later gives the drift.
        RoundTrip(clock, truth, start + 3000000000, 30000, random);
        const ServerClockFigures& f = clock.Figures();
        EXPECT_EQ(f.mEstimates, 2);
        EXPECT_NEAR(f.mRoundTrip, 30.0, 1e-9);
        EXPECT_NEAR(f.mUncertainty, 16.0, 1e-9);  // half the round trip and the server's 1 us
        EXPECT_LE(std::fabs(f.mDrift - truth.drift), f.mDriftUncertainty);
        const std::int64_t second = 1000000000;
        for (const std::int64_t at : {start, start + 3 * second, start + 10 * second, start - 2 * second}) {
            double uncertainty = 0;
            const std::int64_t server = clock.ToServer(at, &uncertainty);
            EXPECT_LE(std::fabs(static_cast<double>(server) - truth.At(at)), uncertainty) << "at " << at;
            const std::int64_t local = clock.ToLocal(static_cast<std::int64_t>(truth.At(at)), &uncertainty);
            EXPECT_LE(std::fabs(static_cast<double>(local - at)) / 1000.0, uncertainty) << "at " << at;
        }
    }
}

// The first estimate alone maps with no drift and its own uncertainty; the
// figures go back in whole (a binding keeps them between calls).
TEST(ServerClockTest, OneEstimateMapsWithoutDriftAndTheFiguresGoBackWhole) {
    ServerClock clock;
    clock.TakeRoundTrip(1000000, 1100000, 5000);  // 100 us, read at 5000 us
    double uncertainty = 0;
    EXPECT_EQ(clock.ToServer(1050000, &uncertainty), 5000);
    EXPECT_DOUBLE_EQ(uncertainty, 51.0);
    EXPECT_EQ(clock.ToLocal(5000 + 2000, &uncertainty), 1050000 + 2000000);
    const ServerClock copy(clock.Figures());
    EXPECT_EQ(copy.ToServer(2050000), clock.ToServer(2050000));
}

}  // namespace

// Against quorvex-sim, whose clock is the steady clock this test reads too,
// moved by an offset and running 5000 ppm fast: the truth at any moment is
// known, and lies within the stated uncertainty after two estimates two
// seconds apart, at the estimate and a second past it.
TEST(ServerClockTest, AgainstAServerWithAnOffsetAndADriftTheTruthLiesWithinTheUncertainty) {
    constexpr std::int64_t kOffset = -987654321;  // us
    constexpr double kDrift = 5000;               // ppm
    testsupport::SimServer sim({"--clock", "steady", "--clock-offset", std::to_string(kOffset), "--clock-drift",
                                std::to_string(kDrift)});
    ASSERT_TRUE(sim.Started());
    KovaneClient client(sim.QueryPort(), sim.CommandPort());
    ASSERT_TRUE(client.Connect("localhost", true));
    // The simulator's own reading of the same clock.
    const auto truth = [](std::int64_t local) {
        const std::int64_t us = local / 1000;
        return static_cast<double>(us) + std::llround(static_cast<double>(us) * kDrift * 1e-6) + kOffset;
    };
    ServerClock clock;
    ASSERT_TRUE(clock.Estimate(client, 20));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(clock.Estimate(client, 20));
    const ServerClockFigures& f = clock.Figures();
    EXPECT_LE(std::fabs(f.mDrift - kDrift), f.mDriftUncertainty) << f.mDrift << " +- " << f.mDriftUncertainty;
    const std::int64_t now = KovaneClient::Now();
    for (const std::int64_t at : {f.mLocalTime, f.mFirstLocalTime, now, now + 1000000000}) {
        double uncertainty = 0;
        const std::int64_t server = clock.ToServer(at, &uncertainty);
        EXPECT_LE(std::fabs(static_cast<double>(server) - truth(at)), uncertainty) << "at " << at;
        // A reading of the server's holds for a whole microsecond of ours.
        const std::int64_t local = clock.ToLocal(static_cast<std::int64_t>(truth(at)), &uncertainty);
        EXPECT_LE(std::fabs(static_cast<double>(local - at) / 1000.0), uncertainty + 1) << "at " << at;
    }
}
