#pragma once
/// \file
/// The server's clock on ours: ServerClock and its figures.
#include <cstdint>

class KovaneClient;

/// What an estimate knows. Times: local in nanoseconds of KovaneClient::Now's
/// clock, server in the server's microseconds; the rest in microseconds, and
/// the drift in parts per million.
struct ServerClockFigures {
    int mEstimates = 0;                ///< estimates taken; 0 before the first
    std::int64_t mLocalTime = 0;       ///< when the latest estimate holds
    std::int64_t mServerTime = 0;      ///< the server's clock at mLocalTime
    double mUncertainty = 0.0;         ///< at mLocalTime
    double mRoundTrip = 0.0;           ///< the latest burst's shortest round trip
    double mDrift = 0.0;               ///< how much faster the server's clock runs; 0 until two estimates
    double mDriftUncertainty = 0.0;     ///< ppm
    std::int64_t mFirstLocalTime = 0;  ///< the first estimate's, from which the drift is measured
    std::int64_t mFirstServerTime = 0;  ///< the first estimate's mServerTime
    double mFirstUncertainty = 0.0;     ///< the first estimate's mUncertainty
};

/// The acquisition server's clock on ours: a mapping between the server's
/// "-GetTimestamp" clock (microseconds) and the steady clock the client reads
/// receive times from (KovaneClient::Now, nanoseconds), estimated from round
/// trips. Each estimate takes a burst of requests and keeps the one with the
/// shortest round trip; the server read its clock somewhere inside it, so the
/// estimate is off by at most half that round trip, plus the server's 1 us
/// resolution. Two estimates apart in time give the drift between the clocks.
///
/// Estimating is a request like any other and takes its turns on the
/// client's lock. The mapping holds best near its latest estimate: a program
/// that runs for hours estimates again every few minutes, which keeps the
/// drift's share of the uncertainty small.
class ServerClock {
public:
    /// A clock with no estimate yet.
    ServerClock() = default;
    /// A clock that goes on from figures kept elsewhere (a binding's).
    explicit ServerClock(const ServerClockFigures& figures) : mFigures(figures) {}

    /// Takes a burst of roundTrips "-GetTimestamp" requests (1 or more) and
    /// updates the figures. False when a request failed, or a reply held no
    /// timestamp; the figures then stay as they were.
    bool Estimate(KovaneClient& client, int roundTrips);

    /// True once an estimate was taken.
    bool HasEstimate() const { return mFigures.mEstimates > 0; }
    /// What the estimates found.
    const ServerClockFigures& Figures() const { return mFigures; }

    /// The server's time at a local time, and where uncertainty is not null
    /// its uncertainty in microseconds: the estimate's, plus the drift's
    /// uncertainty times the time since the estimate. Only with an estimate.
    std::int64_t ToServer(std::int64_t localTime, double* uncertainty = nullptr) const;
    /// The local time at a server time, with its uncertainty in microseconds.
    std::int64_t ToLocal(std::int64_t serverTime, double* uncertainty = nullptr) const;

    /// Takes one estimate into the figures: the server's time read at
    /// serverTime somewhere between the local times sent and received.
    void TakeRoundTrip(std::int64_t sent, std::int64_t received, std::int64_t serverTime);

private:
    double UncertaintyAfter(double sinceMicroseconds) const;

    ServerClockFigures mFigures;
};
