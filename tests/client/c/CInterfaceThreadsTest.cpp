// The C interface from several threads at once: the calls that end another
// thread's wait or request, and the callbacks that disconnect. None may hang
// and none may touch freed memory (this program runs under AddressSanitizer
// and ThreadSanitizer too). Each case runs once here; scripts/stress runs
// every case ORB_STRESS_RUNS times.
#include <gtest/gtest.h>

#include <kovane/kovane_c.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimServer.h"

using testsupport::Eventually;
using testsupport::SimServer;

namespace {

int Runs() {
    const char* runs = std::getenv("ORB_STRESS_RUNS");
    return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 1;
}

// The longest any of these waits may take before it counts as a hang; each
// ends in milliseconds when it works.
constexpr auto kHang = std::chrono::seconds(30);

std::int64_t MillisecondsSince(std::int64_t start) { return (kovane_now() - start) / 1000000; }

// The client log of the run under way, shown when a check of it fails.
std::string ClientLog() {
    static const std::string path = testsupport::TempLogPath("c-interface-threads");
    return path;
}

std::string LogOfTheRun() {
    std::string text = "\nthe client's log:\n";
    for (const std::string& entry : testsupport::ReadLogEntries(ClientLog())) text += "  " + entry + "\n";
    return text;
}

// A connected client whose TT queue stays empty: TT1 is never opened.
kovane_client* ConnectedClient(const SimServer& sim) {
    kovane_client* client = kovane_create_on_ports(sim.QueryPort(), sim.CommandPort());
    if (client == nullptr) return nullptr;
    kovane_open_log_file(client, ClientLog().c_str());
    if (kovane_enable_pull(client, KOVANE_TT, 16) != KOVANE_OK || kovane_connect(client, "localhost", 1) != KOVANE_OK ||
        kovane_get_objects_and_types(client) < 1) {
        kovane_destroy(client);
        return nullptr;
    }
    return client;
}

// A call on a thread of its own, and the moment it is about to be made.
struct OtherThread {
    std::atomic<bool> calling{false};
    std::future<int> result;

    template <class Call>
    explicit OtherThread(Call call) {
        result = std::async(std::launch::async, [this, call] {
            calling = true;
            return call();
        });
    }

    // Lets the call get inside the library before the test ends it: a call
    // that begins after kovane_destroy has returned is the caller's error.
    void LetItWait() {
        while (!calling) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
};

// Pulls TT with no time-out.
std::unique_ptr<OtherThread> PullForever(kovane_client* client) {
    return std::make_unique<OtherThread>([client] {
        unsigned char record[304];
        return kovane_pull_records(client, KOVANE_TT, record, 1, -1, 0, nullptr, nullptr, nullptr);
    });
}

// A pull with no time-out, ended by a disconnect or a destroy: at once, with
// the code of what ended it, and the destroy frees nothing before it left.
TEST(CInterfaceThreadsTest, ADisconnectOrADestroyEndsAPullWithNoTimeOut) {
    SimServer sim;
    ASSERT_TRUE(sim.Started());
    for (int run = 0; run < Runs(); ++run) {
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(std::string(destroy ? "destroy" : "disconnect") + ", run " + std::to_string(run));
            kovane_client* client = ConnectedClient(sim);
            ASSERT_NE(client, nullptr) << kovane_last_error();
            const auto pull = PullForever(client);
            pull->LetItWait();
            const std::int64_t start = kovane_now();
            EXPECT_EQ(destroy ? kovane_destroy(client) : kovane_disconnect(client), KOVANE_OK);
            ASSERT_EQ(pull->result.wait_for(kHang), std::future_status::ready) << "the pull hung";
            EXPECT_LT(MillisecondsSince(start), 20000);
            if (!destroy) {
                EXPECT_EQ(kovane_destroy(client), KOVANE_OK);
            }
            EXPECT_EQ(pull->result.get(), destroy ? KOVANE_E_CLOSED : KOVANE_E_NOT_CONNECTED) << LogOfTheRun();
        }
    }
}

// A server that reads the command and never answers: only the destroy or the
// cancel ends the request, long before its 10 s time-out.
TEST(CInterfaceThreadsTest, DestroyAndCancelEndARequestUnderWay) {
    SimServer sim({"--fault", "silent@-GetTimestamp"});
    ASSERT_TRUE(sim.Started());
    for (int run = 0; run < Runs(); ++run) {
        for (const bool destroy : {true, false}) {
            SCOPED_TRACE(std::string(destroy ? "destroy" : "cancel") + ", run " + std::to_string(run));
            kovane_client* client = ConnectedClient(sim);
            ASSERT_NE(client, nullptr) << kovane_last_error();
            OtherThread request([client] {
                char reply[64];
                return kovane_send_command(client, "-GetTimestamp", reply, sizeof reply, nullptr);
            });
            request.LetItWait();
            const std::int64_t start = kovane_now();
            if (destroy) {
                EXPECT_EQ(kovane_destroy(client), KOVANE_OK);
            } else {
                EXPECT_EQ(kovane_cancel(client), KOVANE_OK);
            }
            ASSERT_EQ(request.result.wait_for(kHang), std::future_status::ready) << "the request hung";
            EXPECT_LT(MillisecondsSince(start), 5000);
            const int result = request.result.get();
            if (destroy) {
                EXPECT_EQ(result, KOVANE_E_CLOSED);
            } else {
                EXPECT_EQ(result, KOVANE_E_CANCELLED);
                EXPECT_EQ(kovane_is_connected(client), 0);  // a late reply must answer no later request
                EXPECT_EQ(kovane_destroy(client), KOVANE_OK);
            }
        }
    }
}

// Two streams' callbacks disconnect at once, while the records keep coming:
// one disconnect ends the connection, the other finds none, and neither
// waits for the other's thread.
struct Disconnecter {
    kovane_client* client = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<int> result{1};
    std::atomic<int>* arrived = nullptr;  // shared by the two, so that they call at the same moment
};

void DisconnectOnce(void* context, const unsigned char*, int, const char*) {
    auto& d = *static_cast<Disconnecter*>(context);
    bool expected = true;
    if (!d.armed.compare_exchange_strong(expected, false)) return;
    if (d.arrived != nullptr) {
        ++*d.arrived;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (*d.arrived < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    d.result = kovane_disconnect(d.client);
}

TEST(CInterfaceThreadsTest, TwoCallbacksThatDisconnectNeverHang) {
    SimServer sim({"--stream-rate", "5000"});
    ASSERT_TRUE(sim.Started());
    for (int run = 0; run < Runs(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        kovane_client* client = ConnectedClient(sim);
        ASSERT_NE(client, nullptr) << kovane_last_error();
        std::atomic<int> arrived{0};
        Disconnecter se, csc;
        se.client = csc.client = client;
        se.arrived = csc.arrived = &arrived;
        ASSERT_EQ(kovane_set_callback(client, KOVANE_SE, &DisconnectOnce, &se), KOVANE_OK);
        ASSERT_EQ(kovane_set_callback(client, KOVANE_CSC, &DisconnectOnce, &csc), KOVANE_OK);
        ASSERT_EQ(kovane_open_stream(client, "SE1", "SEScAcqEnt"), 1);
        ASSERT_EQ(kovane_open_stream(client, "CSC1", "CscAcqEnt"), 1);
        se.armed = true;
        csc.armed = true;
        ASSERT_TRUE(Eventually([&] { return se.result != 1 && csc.result != 1; }))
            << "a callback's disconnect hung: SE " << se.result << ", CSC " << csc.result << ", arrived " << arrived
            << LogOfTheRun();
        // One of them ended the connection; the other found it ended.
        EXPECT_TRUE((se.result == KOVANE_OK && csc.result == KOVANE_E_NOT_CONNECTED) ||
                    (se.result == KOVANE_E_NOT_CONNECTED && csc.result == KOVANE_OK))
            << se.result << " " << csc.result;
        EXPECT_EQ(kovane_is_connected(client), 0);
        // The threads the callbacks could not wait for are waited for here.
        EXPECT_EQ(kovane_destroy(client), KOVANE_OK);
    }
}

// A callback may not destroy its own handle: refused at once, and the handle
// goes on working.
void DestroyFromCallback(void* context, const unsigned char*, int, const char*) {
    auto& d = *static_cast<Disconnecter*>(context);
    bool expected = true;
    if (d.armed.compare_exchange_strong(expected, false)) d.result = kovane_destroy(d.client);
}

TEST(CInterfaceThreadsTest, ACallbackCannotDestroyItsOwnHandle) {
    SimServer sim;
    ASSERT_TRUE(sim.Started());
    kovane_client* client = ConnectedClient(sim);
    ASSERT_NE(client, nullptr) << kovane_last_error();
    Disconnecter d;
    d.client = client;
    ASSERT_EQ(kovane_set_callback(client, KOVANE_SE, &DestroyFromCallback, &d), KOVANE_OK);
    ASSERT_EQ(kovane_open_stream(client, "SE1", "SEScAcqEnt"), 1);
    d.armed = true;
    ASSERT_TRUE(Eventually([&] { return d.result != 1; }));
    EXPECT_EQ(d.result, KOVANE_E_IN_CALLBACK);
    char reply[64];
    EXPECT_EQ(kovane_send_command(client, "-GetTimestamp", reply, sizeof reply, nullptr), KOVANE_OK);
    EXPECT_EQ(kovane_destroy(client), KOVANE_OK);
}

}  // namespace
