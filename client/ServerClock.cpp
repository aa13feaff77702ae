/*
 * Estimates how the local clock maps onto the server's microsecond clock from -GetTimestamp round
 * trips. Estimate keeps the fastest exchange and hands it to TakeRoundTrip, which pins the
 * server's time to that exchange's local midpoint and, from the second estimate on, measures drift
 * against the first. ToServer and ToLocal map through the latest pin and drift, with an
 * uncertainty that grows with distance from it.
 */
#include <kovane/ServerClock.h>

#include <cmath>
#include <string>
#include <string_view>

#include <kovane/KovaneClient.h>
#include <kovane/ReplyText.h>

#include "log/ThreadFailure.h"

namespace {

// The server's clock ticks in microseconds.
constexpr double kServerResolution = 1.0;

}  // namespace

bool ServerClock::Estimate(KovaneClient& client, int roundTrips) {
    // A bestReceived of -1 marks that nothing is kept yet; with no round trips it stays so and
    // Estimate fails.
    std::int64_t bestSent = 0, bestReceived = -1, bestServer = 0;
    std::string reply;
    for (int i = 0; i < roundTrips; ++i) {
        const std::int64_t sent = KovaneClient::Now();
        if (!client.SendCommandToServer("-GetTimestamp", reply)) return false;
        const std::int64_t received = KovaneClient::Now();
        std::string_view rest = replytext::TextOf(reply);
        std::int32_t status = -1;
        std::int64_t timestamp = 0;
        if (replytext::ReadNumber(rest, status) != replytext::NumberRead::Read || status != 0 ||
            replytext::ReadNumber(rest, timestamp) != replytext::NumberRead::Read) {
            threadfailure::Note(FailureCause::Refused, "-GetTimestamp: the reply \"" + reply.substr(0, 60) +
                                                           "\" holds no timestamp");
            return false;
        }
        // The shortest exchange bounds the server's stamp most tightly, since the stamp was taken
        // somewhere between sent and received.
        if (bestReceived < 0 || received - sent < bestReceived - bestSent) {
            bestSent = sent;
            bestReceived = received;
            bestServer = timestamp;
        }
    }
    if (bestReceived < 0) return false;
    TakeRoundTrip(bestSent, bestReceived, bestServer);
    return true;
}

void ServerClock::TakeRoundTrip(std::int64_t sent, std::int64_t received, std::int64_t serverTime) {
    ServerClockFigures& f = mFigures;
    // Local ticks over 1000 are server microseconds: a round trip of 4000 local ticks is 4, giving
    // an uncertainty of 2 + 1 = 3.
    f.mRoundTrip = static_cast<double>(received - sent) / 1000.0;
    f.mUncertainty = f.mRoundTrip / 2.0 + kServerResolution;
    f.mLocalTime = sent + (received - sent) / 2;
    f.mServerTime = serverTime;
    if (f.mEstimates == 0) {
        f.mFirstLocalTime = f.mLocalTime;
        f.mFirstServerTime = f.mServerTime;
        f.mFirstUncertainty = f.mUncertainty;
    } else {
        const double baseline = static_cast<double>(f.mLocalTime - f.mFirstLocalTime) / 1000.0;
        if (baseline > 0.0) {
            const double serverSpan = static_cast<double>(f.mServerTime - f.mFirstServerTime);
            // Drift is in parts per million: a server span of 1,000,100 against a baseline of
            // 1,000,000 gives 100.
            f.mDrift = (serverSpan - baseline) / baseline * 1e6;
            f.mDriftUncertainty = (f.mUncertainty + f.mFirstUncertainty) / baseline * 1e6;
        }
    }
    ++f.mEstimates;
}

double ServerClock::UncertaintyAfter(double sinceMicroseconds) const {
    return mFigures.mUncertainty + mFigures.mDriftUncertainty * 1e-6 * std::fabs(sinceMicroseconds);
}

std::int64_t ServerClock::ToServer(std::int64_t localTime, double* uncertainty) const {
    const double since = static_cast<double>(localTime - mFigures.mLocalTime) / 1000.0;
    if (uncertainty != nullptr) *uncertainty = UncertaintyAfter(since);
    // A positive drift stretches the local span: at a drift of 100, 1,000,000 microseconds since
    // the pin become 1,000,100 on the server.
    return mFigures.mServerTime + std::llround(since * (1.0 + mFigures.mDrift * 1e-6));
}

std::int64_t ServerClock::ToLocal(std::int64_t serverTime, double* uncertainty) const {
    const double since = static_cast<double>(serverTime - mFigures.mServerTime) / (1.0 + mFigures.mDrift * 1e-6);
    if (uncertainty != nullptr) *uncertainty = UncertaintyAfter(since);
    return mFigures.mLocalTime + std::llround(since * 1000.0);
}
