#pragma once
// How late the machine itself wakes a thread that keeps time: one probe
// thread on each processor, each time critical as the titling worker is,
// sleeps to deadlines a millisecond apart and notes every wake-up that came
// more than kLate after its deadline. Nothing of ours runs that long at that
// priority, so a probe held up that long means its processor could not run
// a time-critical thread meanwhile: on a virtual machine, most often the host
// took the processor away. It is the limit of the machine, measured in the
// same run as what it is set beside.
//
// The notes are kept in room taken before the probes start, so a probe does
// nothing between its wake-ups but compare two times.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Thread.h"

class StallProbe {
public:
    using SteadyClock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kPeriod{1000};
    static constexpr std::chrono::microseconds kLate{500};

    struct Stall {
        int processor = 0;
        SteadyClock::time_point deadline;
        SteadyClock::time_point woke;
        // The real-time clock less the steady one as the probe woke.
        std::chrono::nanoseconds realLessSteady{0};
    };

    // Room for this many stalls a processor; any beyond are counted only.
    explicit StallProbe(std::size_t room) {
        const unsigned processors = std::thread::hardware_concurrency();
        for (unsigned p = 0; p < (processors > 0 ? processors : 1); ++p) {
            mProbes.push_back(std::make_unique<Probe>());
            Probe& probe = *mProbes.back();
            probe.processor = static_cast<int>(p);
            probe.stalls.reserve(room);
            probe.thread = std::thread([this, &probe] { Run(probe); });
        }
    }
    ~StallProbe() { Stop(); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    void Stop() {
        mStop = true;
        for (auto& probe : mProbes) {
            if (probe->thread.joinable()) probe->thread.join();
        }
    }

    // After Stop: every stall noted, processor by processor.
    std::vector<Stall> Stalls() const {
        std::vector<Stall> all;
        for (const auto& probe : mProbes) all.insert(all.end(), probe->stalls.begin(), probe->stalls.end());
        return all;
    }
    // After Stop: the processors whose probe could not be kept on them or
    // made time critical, which measured nothing.
    int Unplaced() const {
        int n = 0;
        for (const auto& probe : mProbes) n += probe->placed ? 0 : 1;
        return n;
    }
    // After Stop: stalls beyond the room.
    long Dropped() const {
        long n = 0;
        for (const auto& probe : mProbes) n += probe->dropped;
        return n;
    }

private:
    struct Probe {
        int processor = 0;
        bool placed = false;
        long dropped = 0;
        std::vector<Stall> stalls;
        std::thread thread;
    };

    void Run(Probe& probe) {
        probe.placed = platform::PinCurrentThreadTo(probe.processor) &&
                       platform::MakeCurrentThreadTimeCritical() == platform::TimeCriticalGrant::RealTime;
        if (!probe.placed) return;
        auto deadline = SteadyClock::now();
        while (!mStop) {
            deadline += kPeriod;
            platform::SleepUntil(deadline);
            const auto woke = SteadyClock::now();
            if (woke - deadline > kLate) {
                if (probe.stalls.size() < probe.stalls.capacity()) {
                    probe.stalls.push_back(
                        {probe.processor, deadline, woke,
                         std::chrono::system_clock::now().time_since_epoch() - SteadyClock::now().time_since_epoch()});
                } else {
                    ++probe.dropped;
                }
                // Deadlines missed meanwhile are not owed: the next is a
                // period from now.
                deadline = woke;
            }
        }
    }

    std::atomic<bool> mStop{false};
    std::vector<std::unique_ptr<Probe>> mProbes;
};
