// A serial driver that refuses the flush, played through the flush handler
// over a plain file, which takes every write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Serial.h"

namespace fs = std::filesystem;

TEST(SerialFlushTest, AFlushTheDriverDoesNotImplementIsNoWriteFailure) {
    const fs::path path = fs::temp_directory_path() / "orb-serial-flush-test";
    std::ofstream(path).close();
    const platform::SerialHandle h = platform::OpenSerialPort(path.string().c_str());
    ASSERT_NE(h, platform::kInvalidSerialHandle) << platform::LastSerialError();

    const struct {
        int flushResult;
        bool written;
    } cases[] = {
        {0, true},
        {platform::winerr::kInvalidFunction, true},
        {platform::winerr::kNotSupported, true},
        {platform::winerr::kAccessDenied, false},
        {1117, false},  // ERROR_IO_DEVICE
    };
    static int answer;
    const auto previous = platform::SetSerialFlushHandler([](platform::SerialHandle) { return answer; });
    for (const auto& c : cases) {
        answer = c.flushResult;
        EXPECT_EQ(platform::WriteSerial(h, "x", 1), c.written) << c.flushResult;
        if (!c.written) {
            EXPECT_EQ(platform::LastSerialError(), c.flushResult);
        }
    }
    platform::SetSerialFlushHandler(previous);

    // The system's own flush is back, and a plain file takes it.
    EXPECT_TRUE(platform::WriteSerial(h, "y", 1));
    EXPECT_TRUE(platform::CloseSerialPort(h));
    std::ifstream written(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "xxxxxy");
    written.close();
    fs::remove(path);
}
