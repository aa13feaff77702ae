// A signal that interrupts a receive or a send is no fault of the connection:
// the byte loops make the call again. The handler here is installed without
// SA_RESTART, so the system does not make the call again by itself.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Sockets.h"

using namespace platform;

namespace {

std::atomic<int> gSignals{0};

void CountSignal(int) { ++gSignals; }

class InterruptedSocketCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(sigaction(SIGUSR1, &action, &mPrevious), 0);
        Socket listener = CreateTcpSocket();
        ASSERT_EQ(Bind(listener, {127, 0, 0, 1}, 0), 0);
        ASSERT_EQ(Listen(listener, 1), 0);
        mClient = CreateTcpSocket();
        ASSERT_EQ(Connect(mClient, {127, 0, 0, 1}, static_cast<std::uint16_t>(LocalPort(listener))), 0);
        mServer = Accept(listener);
        CloseSocket(listener);
        ASSERT_NE(mServer, kInvalidSocket);
        // A loop that gave up on a signal fails the test instead of hanging it.
        SetReceiveTimeout(mServer, 10000);
    }
    void TearDown() override {
        CloseSocket(mClient);
        CloseSocket(mServer);
        sigaction(SIGUSR1, &mPrevious, nullptr);
    }

    // Signals the thread again and again while it waits in a socket call;
    // true when a signal reached it.
    static bool Interrupt(std::thread& thread) {
        const int before = gSignals;
        for (int i = 0; i < 20; ++i) {
            pthread_kill(thread.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return gSignals > before;
    }

    struct sigaction mPrevious {};
    Socket mClient = kInvalidSocket;
    Socket mServer = kInvalidSocket;
};

TEST_F(InterruptedSocketCallsTest, AReceiveWaitingForBytesIsInterruptedByTheSignal) {
    char byte = 0;
    int result = 0, error = 0;
    std::thread reader([&] {
        result = Receive(mServer, &byte, 1);
        error = LastSocketError();
    });
    EXPECT_TRUE(Interrupt(reader));
    reader.join();
    EXPECT_EQ(result, kSocketError);
    EXPECT_EQ(error, wsa::kInterrupted);
}

TEST_F(InterruptedSocketCallsTest, ReceiveExactlyAndSendAllGoOnAfterASignal) {
    char six[6] = {};
    int received = 0;
    std::thread reader([&] { received = ReceiveExactly(mServer, six, 6); });
    EXPECT_TRUE(Interrupt(reader));
    ASSERT_EQ(SendAll(mClient, "abc", 3), 3);
    EXPECT_TRUE(Interrupt(reader));
    ASSERT_EQ(SendAll(mClient, "def", 3), 3);
    reader.join();
    EXPECT_EQ(received, 6);
    EXPECT_EQ(std::string(six, 6), "abcdef");

    // More than the connection holds, so the send waits for the reader and
    // is interrupted meanwhile, part sent or none.
    std::vector<unsigned char> block(16 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i % 251);
    const int size = static_cast<int>(block.size());
    int sent = 0;
    std::thread sender([&] { sent = SendAll(mClient, block.data(), size); });
    EXPECT_TRUE(Interrupt(sender));
    std::vector<unsigned char> got(block.size());
    EXPECT_EQ(ReceiveExactly(mServer, got.data(), size), size);
    sender.join();
    EXPECT_EQ(sent, size);
    EXPECT_TRUE(got == block);
}

}  // namespace
