// KovaneClient as the product builds it, on the fixed ports 26200 and 26100,
// against quorvex-sim on its own default ports.
#include <gtest/gtest.h>

#include <kovane/KovaneClient.h>

#include "tests/support/SimServer.h"

// The default client tries query port 26200 first. The simulator records a connection there, then
// -GetNextAvailablePortNumber, then the identification on a third port that is neither fixed port:
// the one handed out.
TEST(ClientFixedPortsTest, ConnectsThroughThePortQueryPort) {
    testsupport::SimServer sim(
        {"--query-port", "26200", "--command-port", "26100", "--wait-for-ports", testsupport::kFixedPortsWait});
    ASSERT_TRUE(sim.Started());
    ASSERT_EQ(sim.QueryPort(), 26200);
    KovaneClient client;
    ASSERT_TRUE(client.Connect("localhost", true));
    testsupport::ReceivedCommand command;
    ASSERT_TRUE(sim.NextCommand(command));
    EXPECT_EQ(command.port, 26200);
    ASSERT_TRUE(sim.NextCommand(command));
    EXPECT_EQ(command.text, "-GetNextAvailablePortNumber");
    ASSERT_TRUE(sim.NextCommand(command));
    EXPECT_EQ(command.text, "-RequestApplicationName");
    EXPECT_NE(command.port, 26200);
    EXPECT_NE(command.port, 26100);
    EXPECT_TRUE(client.AreWeConnected());
    EXPECT_TRUE(client.Disconnect());
}

// With --query-port off nothing listens on 26200, so Connect identifies directly on 26100, and
// that is the first command the simulator records.
TEST(ClientFixedPortsTest, FallsBackTo26100WhenNothingListensOn26200) {
    testsupport::SimServer sim(
        {"--query-port", "off", "--command-port", "26100", "--wait-for-ports", testsupport::kFixedPortsWait});
    ASSERT_TRUE(sim.Started());
    KovaneClient client;
    ASSERT_TRUE(client.Connect("localhost", true));
    testsupport::ReceivedCommand command;
    ASSERT_TRUE(sim.NextCommand(command));
    EXPECT_EQ(command.text, "-RequestApplicationName");
    EXPECT_EQ(command.port, 26100);
    EXPECT_TRUE(client.AreWeConnected());
}
