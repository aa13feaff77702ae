// Orbilane's titling as the application runs it, with a headless window:
// opens the window, types the port, presses Start, titles for a while,
// presses Stop and closes. One titling process for bench/titling-age.sh.
//
//   bench_titling_headless PORT_NUMBER SECONDS [QUERY_PORT COMMAND_PORT]
// Without the two ports the server's fixed ports 26200 and 26100 are used.
// With TITLING_STAGES set to a file name, every cycle that wrote its
// timestamp is written there stage by stage, on the real-time clock in
// microseconds since 1970 (the clock of quorvex-sim and virtual-titler):
//   cycle TIMESTAMP REQUEST_SENT REPLY_IN WAIT_BEGUN WAIT_ENDED WRITE_BEGUN DRAINED WRITE_RETURNED
// and, with TITLING_STALL_PROBE set as well, from a stall probe on every
// processor (bench/StallProbe.h), every time the machine woke a
// time-critical thread more than half a millisecond late:
//   stall PROCESSOR DEADLINE WOKE
// The probe wakes each processor a thousand times a second, which may change
// how soon an idle processor wakes for titling too, so it is left off unless
// asked for.
// Exits 1 when titling did not start, or a message box was shown.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Resource.h"
#include "bench/HeadlessWindow.h"
#include "bench/StallProbe.h"
#include "platform/MessageBox.h"
#include "platform/Serial.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using Stage = OrbilaneDlg::CycleStage;

// The stages of the cycle, then the drain, which the serial port marks.
constexpr int kStages = 7;
constexpr int kDrained = 5;
constexpr int kStageSlot[] = {0, 1, 2, 3, 4, 6};  // by CycleStage

struct Cycle {
    std::int64_t timestamp = 0;
    std::array<SteadyClock::time_point, kStages> at{};
    // The real-time clock less the steady one as the cycle ended: the stages
    // go onto the others' clock with the offset of their own moment.
    std::chrono::nanoseconds realLessSteady{0};
};

// Kept on the worker's own thread, in room taken before titling starts, so
// the measurement itself takes nothing from the heap and holds no lock.
class StageRecorder {
public:
    StageRecorder(OrbilaneDlg& dlg, std::size_t room) : mDlg(dlg) {
        mCycles.reserve(room);
        sRecorder = this;
        dlg.SetCycleProbe(&StageRecorder::OnStage, this);
        platform::SetSerialDrainProbe(&StageRecorder::OnDrained);
    }
    ~StageRecorder() {
        platform::SetSerialDrainProbe(nullptr);
        sRecorder = nullptr;
    }

    const std::vector<Cycle>& Cycles() const { return mCycles; }
    platform::TimeCriticalGrant Grant() const { return mGrant; }

private:
    static void OnStage(void* context, Stage stage) {
        auto& self = *static_cast<StageRecorder*>(context);
        const auto now = SteadyClock::now();
        if (stage == Stage::RequestSent) {
            self.mCurrent = Cycle{};
            self.mWriting = false;
        }
        self.mCurrent.at[kStageSlot[static_cast<int>(stage)]] = now;
        if (stage == Stage::WriteBegun) self.mWriting = true;
        if (stage == Stage::WriteReturned) {
            self.mWriting = false;
            self.mCurrent.timestamp = self.mDlg.mTimestamp;
            self.mCurrent.realLessSteady =
                std::chrono::system_clock::now().time_since_epoch() - SteadyClock::now().time_since_epoch();
            self.mGrant = self.mDlg.mWorkerGrant;
            if (self.mCycles.size() < self.mCycles.capacity()) self.mCycles.push_back(self.mCurrent);
        }
    }
    // The init command's writes at Start come outside a cycle's write.
    static void OnDrained() {
        StageRecorder* self = sRecorder;
        if (self != nullptr && self->mWriting) self->mCurrent.at[kDrained] = SteadyClock::now();
    }

    static inline std::atomic<StageRecorder*> sRecorder{nullptr};
    OrbilaneDlg& mDlg;
    Cycle mCurrent;
    bool mWriting = false;
    std::vector<Cycle> mCycles;
    platform::TimeCriticalGrant mGrant = platform::TimeCriticalGrant::Refused;
};

const char* GrantText(platform::TimeCriticalGrant grant) {
    switch (grant) {
        case platform::TimeCriticalGrant::RealTime: return "real time";
        case platform::TimeCriticalGrant::ShortSlices: return "short slices (no right to real time)";
        case platform::TimeCriticalGrant::Refused: break;
    }
    return "refused: an ordinary thread";
}

// A steady-clock moment on the real-time clock, in microseconds since 1970.
double RealMicroseconds(SteadyClock::time_point at, std::chrono::nanoseconds realLessSteady) {
    return std::chrono::duration<double, std::micro>(at.time_since_epoch() + realLessSteady).count();
}

bool WriteStages(const char* path, const std::vector<Cycle>& cycles, const std::vector<StallProbe::Stall>& stalls) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) return false;
    for (const Cycle& c : cycles) {
        std::fprintf(out, "cycle %lld", static_cast<long long>(c.timestamp));
        for (const auto& at : c.at) std::fprintf(out, " %.1f", RealMicroseconds(at, c.realLessSteady));
        std::fputc('\n', out);
    }
    for (const StallProbe::Stall& s : stalls) {
        std::fprintf(out, "stall %d %.1f %.1f\n", s.processor, RealMicroseconds(s.deadline, s.realLessSteady),
                     RealMicroseconds(s.woke, s.realLessSteady));
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s PORT_NUMBER SECONDS [QUERY_PORT COMMAND_PORT]\n", argv[0]);
        return 2;
    }
    int boxes = 0;
    platform::SetMessageBoxHandler([&boxes](const platform::MessageBoxRequest& box) {
        std::fprintf(stderr, "box: %s: %s\n", box.caption.c_str(), box.text.c_str());
        ++boxes;
        return platform::kIdOk;
    });
    const int seconds = std::atoi(argv[2]);
    const char* stagesPath = std::getenv("TITLING_STAGES");
    HeadlessWindow window;
    {
        const int queryPort = argc == 5 ? std::atoi(argv[3]) : KovaneClient::kPortQueryPort;
        const int commandPort = argc == 5 ? std::atoi(argv[4]) : KovaneClient::kDirectCommandPort;
        OrbilaneDlg dlg(window, queryPort, commandPort);
        // A cycle takes 20 ms and more: room for 100 a second.
        StageRecorder recorder(dlg, static_cast<std::size_t>(seconds > 0 ? seconds : 1) * 100);
        window.StartMessageLoop(dlg);
        dlg.OnInitDialog();
        window.SetControlText(IDC_COMPORT, argv[1]);
        dlg.OnStart();
        if (dlg.mTitling == 0) {
            std::fprintf(stderr, "titling did not start\n");
            dlg.OnClose();
            window.StopMessageLoop();
            return 1;
        }
        std::unique_ptr<StallProbe> probe;
        if (stagesPath != nullptr && std::getenv("TITLING_STALL_PROBE") != nullptr)
            probe = std::make_unique<StallProbe>(static_cast<std::size_t>(seconds) * 100 + 1000);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::vector<StallProbe::Stall> stalls;
        if (probe) {
            probe->Stop();
            stalls = probe->Stalls();
            // titling-age.sh reports the stalls; what it cannot know is said here.
            if (probe->Dropped() > 0) std::printf("stall probe: %ld stalls beyond its room\n", probe->Dropped());
            if (probe->Unplaced() > 0) std::printf("stall probe: %d processors not probed\n", probe->Unplaced());
        }
        dlg.OnStop();
        dlg.OnClose();
        window.StopMessageLoop();
        std::printf("refreshes %ld last %s\n", window.Refreshes(), window.GetControlText(IDC_TIMESTAMP).c_str());
        std::printf("titling worker's priority: %s\n", GrantText(recorder.Grant()));
        if (stagesPath != nullptr && !WriteStages(stagesPath, recorder.Cycles(), stalls)) {
            std::fprintf(stderr, "cannot write %s\n", stagesPath);
            return 1;
        }
    }
    return boxes == 0 ? 0 : 1;
}
