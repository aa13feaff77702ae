// quorvex-sim on its own ports, 26200 and 26100, as the client expects it.
#include <gtest/gtest.h>

#include <sstream>

#include "channel/NetworkNodeClient.h"
#include "platform/Process.h"
#include "tests/support/SimServer.h"

TEST(SimFixedPortsTest, ListensOnThePortQueryAndCommandPortsByDefault) {
    platform::ChildProcess sim;
    // Runs the simulator for up to 600 seconds with no port options, so the ports it reports and
    // serves are its defaults.
    ASSERT_TRUE(sim.Start(testsupport::SimServer::ProgramPath(),
                          {"--lifetime", "600", "--wait-for-ports", testsupport::kFixedPortsWait}));
    std::string line;
    ASSERT_TRUE(sim.ReadLine(line, testsupport::kSimStartMilliseconds));
    // The first output line names both ports, the query port before the command port.
    EXPECT_EQ(line, "quorvex-sim query-port 26200 command-port 26100");
    // Both ports must accept a client and report the same application name.
    for (int port : {26200, 26100}) {
        NetworkNodeClient client;
        ASSERT_TRUE(client.InitializeClient("localhost", port)) << port;
        EXPECT_EQ(client.GetServerApplicationName(), "Quorvex Simulator");
    }
    // Kill then Wait, so the simulator has ended before the test returns.
    sim.Kill();
    sim.Wait();
}
