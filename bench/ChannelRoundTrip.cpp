// The round trip of "-GetTimestamp" through NetworkNodeClient (SendMessage,
// then RecieveMessage) and through KovaneClient::SendCommandToServer, each
// against the raw limit: the same 26-byte request frame and the same reply
// frame ping-ponged over a bare loopback socket, to the same responder, in the
// same run. Reported as the ratios to raw, block by block: the three kinds
// of block take turns, and each block's ratio is its time over the raw
// block's of the same turn; the min, median and max of the ratios show the
// spread.
//
//   bench_channel_round_trip [EXCHANGES_PER_BLOCK, default 5000] [--unpinned] [--json FILE]
//
// Pinned (the default), the program and its responder run on the one
// processor it started on: unpinned, the figure says more about where the
// scheduler put the two threads than about the code.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <kovane/KovaneClient.h>

#include "bench/BenchJson.h"
#include "channel/MessageFrame.h"
#include "channel/NetworkNodeClient.h"
#include "channel/ReceiveFrame.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

bool ReadExactly(platform::Socket s, unsigned char* buffer, int size) {
    return platform::ReceiveExactly(s, buffer, size) == size;
}

bool SendBytes(platform::Socket s, const unsigned char* data, int size) {
    return platform::SendAll(s, data, size) == size;
}

// Answers every frame on a connection with one fixed reply frame, as a server
// answers "-GetTimestamp"; one thread per connection.
class Responder {
public:
    Responder() : mReply(frame::EncodeTextFrame("0 1700000000000000")) {
        mListener = platform::CreateTcpSocket();
        platform::Bind(mListener, {127, 0, 0, 1}, 0);
        platform::Listen(mListener, 4);
        mPort = platform::LocalPort(mListener);
    }
    ~Responder() {
        platform::ShutdownSocket(mListener);
        platform::CloseSocket(mListener);
        for (auto& t : mThreads) t.join();
    }
    int Port() const { return mPort; }
    const std::vector<unsigned char>& Reply() const { return mReply; }

    // Serves the next connection made to it.
    void ServeOne() {
        mThreads.emplace_back([this] {
            const platform::Socket c = platform::Accept(mListener);
            if (c == platform::kInvalidSocket) return;
            FrameReader reader;
            while (ReceiveFrame(c, reader) == FrameReceipt::Frame) {
                if (!SendBytes(c, mReply.data(), static_cast<int>(mReply.size()))) break;
            }
            platform::CloseSocket(c);
        });
    }

private:
    platform::Socket mListener;
    int mPort = 0;
    std::vector<unsigned char> mReply;
    std::vector<std::thread> mThreads;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each block's time over the raw block's of the same turn.
std::vector<double> Ratios(const std::vector<double>& times, const std::vector<double>& raw) {
    std::vector<double> ratios;
    for (std::size_t b = 0; b < times.size(); ++b) ratios.push_back(times[b] / raw[b]);
    return ratios;
}

void PrintRatios(const char* what, const std::vector<double>& ratios, const std::string& goal) {
    std::printf("  ratio %-23s min %6.3f  median %6.3f  max %6.3f  %s\n", what,
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()), goal.c_str());
}

constexpr double kKovaneGoal = 1.05;  // the median ratio, at most

}  // namespace

int main(int argc, char** argv) {
    int perBlock = 5000;
    bool pinned = true;
    bool jsonOk = true;
    const std::string json = benchjson::TakeJsonOption(argc, argv, jsonOk);
    for (int i = 1; i < argc && jsonOk; ++i) {
        if (std::string(argv[i]) == "--unpinned") {
            pinned = false;
        } else if (std::atoi(argv[i]) > 0) {
            perBlock = std::atoi(argv[i]);
        } else {
            jsonOk = false;
        }
    }
    if (!jsonOk) {
        std::fprintf(stderr, "usage: %s [EXCHANGES_PER_BLOCK] [--unpinned] [--json FILE]\n", argv[0]);
        return 2;
    }
    const int blocks = 15;
    // Before any thread starts, so the responder's threads are held there too.
    const int processor = pinned ? platform::PinToOneProcessor() : -1;
    if (pinned && processor < 0) {
        std::fprintf(stderr, "cannot pin to one processor\n");
        return 1;
    }
    platform::SocketStartup(0x0101);
    Responder responder;

    responder.ServeOne();
    const platform::Socket raw = platform::CreateTcpSocket();
    if (platform::Connect(raw, {127, 0, 0, 1}, static_cast<std::uint16_t>(responder.Port())) != 0) {
        std::fprintf(stderr, "cannot connect the raw socket\n");
        return 1;
    }
    responder.ServeOne();
    NetworkNodeClient client;
    if (!client.InitializeClient("localhost", responder.Port())) {
        std::fprintf(stderr, "cannot connect the client\n");
        return 1;
    }

    responder.ServeOne();
    // The direct port is the responder's; the port-query port is not used.
    KovaneClient kovane(responder.Port(), responder.Port());
    if (!kovane.Connect("localhost", false) && !kovane.AreWeConnected()) {
        std::fprintf(stderr, "cannot connect KovaneClient\n");
        return 1;
    }

    const std::vector<unsigned char> request = frame::EncodeTextFrame("-GetTimestamp");
    std::vector<unsigned char> reply(responder.Reply().size());
    const auto rawBlock = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < perBlock; ++i) {
            SendBytes(raw, request.data(), static_cast<int>(request.size()));
            ReadExactly(raw, reply.data(), static_cast<int>(reply.size()));
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perBlock;
    };
    std::string text;
    bool ok = true;
    const auto nodeClientBlock = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < perBlock; ++i) {
            ok = client.SendMessage("-GetTimestamp") && client.RecieveMessage(text) && ok;
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perBlock;
    };

    std::string kovaneReply;
    const auto kovaneBlock = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < perBlock; ++i) ok = kovane.SendCommandToServer("-GetTimestamp", kovaneReply) && ok;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perBlock;
    };

    rawBlock();  // warm up every path
    nodeClientBlock();
    kovaneBlock();
    std::vector<double> rawTimes, nodeClientTimes, kovaneTimes;
    for (int b = 0; b < blocks; ++b) {  // interleaved, so drift in the machine touches all alike
        rawTimes.push_back(rawBlock());
        nodeClientTimes.push_back(nodeClientBlock());
        kovaneTimes.push_back(kovaneBlock());
    }
    if (!ok || text != "0 1700000000000000" || kovaneReply != text) {
        std::fprintf(stderr, "the client's exchanges failed\n");
        return 1;
    }
    if (pinned) {
        std::printf("round trip of -GetTimestamp, %d blocks of %d, all threads on processor %d\n", blocks, perBlock,
                    processor);
    } else {
        std::printf("round trip of -GetTimestamp, %d blocks of %d, unpinned\n", blocks, perBlock);
    }
    std::printf("  raw loopback ping-pong:            %8.2f us (median block)\n", Median(rawTimes));
    std::printf("  SendMessage + RecieveMessage:      %8.2f us\n", Median(nodeClientTimes));
    std::printf("  KovaneClient::SendCommandToServer: %8.2f us\n", Median(kovaneTimes));
    const std::vector<double> nodeClientRatios = Ratios(nodeClientTimes, rawTimes);
    const std::vector<double> kovaneRatios = Ratios(kovaneTimes, rawTimes);
    const bool met = Median(kovaneRatios) <= kKovaneGoal;
    PrintRatios("NetworkNodeClient / raw", nodeClientRatios, "(no goal)");
    PrintRatios("KovaneClient / raw", kovaneRatios,
                "(goal: median 1.05 at most: " + std::string(met ? "met" : "NOT met") + ")");
    platform::CloseSocket(raw);
    if (!json.empty()) {
        const auto options = benchjson::Object()
                                 .Add("exchanges_per_block", perBlock)
                                 .Add("blocks", blocks)
                                 .Add("pinned", pinned)
                                 .Add("processor", processor);
        const auto figures = benchjson::Object()
                                 .Add("raw_us", benchjson::Trials(rawTimes))
                                 .Add("channel_us", benchjson::Trials(nodeClientTimes))
                                 .Add("kovane_us", benchjson::Trials(kovaneTimes))
                                 .Add("channel_over_raw", benchjson::Trials(nodeClientRatios))
                                 .Add("kovane_over_raw", benchjson::Trials(kovaneRatios)
                                                             .Add("goal_at_most", kKovaneGoal)
                                                             .Add("met", met));
        if (!benchjson::AppendRun(json, "channel_round_trip", options, figures)) {
            std::fprintf(stderr, "cannot append to %s\n", json.c_str());
            return 1;
        }
    }
    return 0;
}
