/*
 * Implements the stream test fixtures: a gtest global environment that starts the socket layer,
 * LogCapture, StreamPeer, the record builders and Collector. LogCapture writes through a
 * ClientLogFile to a file of its own and reads the file back on every query, so WaitFor is a poll
 * of repeated reads. Collector is filled from the server's receive thread and read from the test
 * thread, which is why its list is guarded by a mutex and a condition variable.
 */
#include "tests/streams/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace streamtest {
namespace {

// Windows needs its socket layer started before the first socket; the
// client's owner does it once for the process, so do the tests.
class SocketLayer : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(platform::SocketStartup(0x0101), 0); }
};
// Registered from a namespace-scope initializer so it exists before the tests run; gtest takes
// ownership of the environment it is given.
[[maybe_unused]] ::testing::Environment* const gSocketLayer = ::testing::AddGlobalTestEnvironment(new SocketLayer);

}  // namespace

// The suite and test names make the file unique to each test, and slashes are replaced because
// they would act as path separators. An old file is removed first, so Entries sees only this run's
// lines.
LogCapture::LogCapture(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = name;
    if (test != nullptr) unique += std::string("-") + test->test_suite_name() + "-" + test->name();
    for (char& c : unique) {
        if (c == '/' || c == '\\') c = '_';
    }
    mPath = std::filesystem::temp_directory_path() / ("orb-" + unique + ".log");
    std::filesystem::remove(mPath);
    EXPECT_EQ(mLog.OpenLogFile(mPath.string()), 0);
}

// The log is closed before its file is removed; the error_code overload keeps a failed removal
// from throwing out of the destructor.
LogCapture::~LogCapture() {
    mLog.CloseLogFile();
    std::error_code ignored;
    std::filesystem::remove(mPath, ignored);
}

std::vector<LogEntry> LogCapture::Entries() const { return testsupport::ReadLogFile(mPath.string()); }

std::vector<std::string> LogCapture::Texts() const {
    std::vector<std::string> texts;
    for (const LogEntry& e : Entries()) texts.push_back(e.text);
    return texts;
}

bool LogCapture::Contains(const std::string& text) const {
    for (const LogEntry& e : Entries()) {
        if (e.text == text) return true;
    }
    return false;
}

bool LogCapture::WaitFor(const std::string& text) const {
    return Eventually([&] { return Contains(text); });
}

StreamPeer::~StreamPeer() { Close(); }

// Any local address to 127.0.0.1.
bool StreamPeer::Connect(int port) { return Connect(port, {0, 0, 0, 0}, {127, 0, 0, 1}); }

bool StreamPeer::Connect(int port, const platform::Ipv4Address& from, const platform::Ipv4Address& to) {
    Close();
    mSocket = platform::CreateTcpSocket();
    if (mSocket == platform::kInvalidSocket) return false;
    // Disables Nagle's algorithm so small sends, such as single records, go out at once instead of
    // being held back.
    platform::SetNoDelay(mSocket, true);
    // Binds only when a source address is given; port 0 lets the system choose the local port.
    if (from != platform::Ipv4Address{0, 0, 0, 0} && platform::Bind(mSocket, from, 0) != 0) return false;
    return platform::Connect(mSocket, to, static_cast<std::uint16_t>(port)) == 0;
}

bool StreamPeer::ConnectToBeRefused(int port, const platform::Ipv4Address& from, const platform::Ipv4Address& to) {
    // Treats a connection reset during the connect as reaching the server, since the server may
    // accept and reset the connection before the connect returns.
    return Connect(port, from, to) || platform::LastSocketError() == platform::wsa::kConnectionReset;
}

// Waits up to kStuck for the socket to become readable. A receive returning 0 or less then means
// the other end closed or reset, while an actual byte means data arrived instead, so the result is
// false.
bool StreamPeer::WaitForClose() {
    const int waitMilliseconds = static_cast<int>(std::chrono::milliseconds(kStuck).count());
    if (platform::WaitReadable(mSocket, waitMilliseconds) != 1) return false;
    unsigned char byte = 0;
    return platform::Receive(mSocket, &byte, 1) <= 0;
}

bool StreamPeer::Send(const std::vector<unsigned char>& bytes) { return Send(bytes.data(), bytes.size()); }

bool StreamPeer::Send(const unsigned char* bytes, std::size_t length) {
    // Succeeds only if every byte was sent; the length is narrowed to int for the platform call.
    return platform::SendAll(mSocket, bytes, static_cast<int>(length)) == static_cast<int>(length);
}

void StreamPeer::Close() {
    // Marks the socket invalid after closing, so a second Close or the destructor does nothing.
    if (mSocket != platform::kInvalidSocket) platform::CloseSocket(mSocket);
    mSocket = platform::kInvalidSocket;
}

// Byte i is (sequence × 31 + i × 7 + 1) mod 256. Sequence 0 gives 1, 8, 15, …, and sequence 1
// gives 32, 39, 46, …, so consecutive records differ at every offset.
std::vector<unsigned char> MakeRecord(int size, std::uint32_t sequence) {
    std::vector<unsigned char> record(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<unsigned char>(sequence * 31u + i * 7u + 1u);
    }
    return record;
}

// Writes the value little-endian: 0x04030201 becomes bytes 01 02 03 04.
void PutInt32(std::vector<unsigned char>& record, std::size_t offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutUInt16(std::vector<unsigned char>& record, std::size_t offset, std::uint16_t value) {
    record[offset] = static_cast<unsigned char>(value);
    record[offset + 1] = static_cast<unsigned char>(value >> 8);
}

std::vector<unsigned char> Concat(const std::vector<std::vector<unsigned char>>& records) {
    std::vector<unsigned char> all;
    for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

// Copies mRecordSize bytes so the test keeps the record's contents as they were at the call, and
// also records the pointer it was given. It notifies after releasing the lock, so a woken waiter
// can take the lock at once.
void Collector::Collect(void* context, const unsigned char* record, int recordCount, std::string objectName) {
    auto* self = static_cast<Collector*>(context);
    Delivery d{context, record, std::vector<unsigned char>(record, record + self->mRecordSize), recordCount,
               std::move(objectName)};
    {
        std::lock_guard<std::mutex> lock(self->mLock);
        self->mDeliveries.push_back(std::move(d));
    }
    self->mArrived.notify_all();
}

bool Collector::WaitForCount(std::size_t count) {
    std::unique_lock<std::mutex> lock(mLock);
    // Returns false if kStuck passes before count deliveries have arrived.
    return mArrived.wait_for(lock, kStuck, [&] { return mDeliveries.size() >= count; });
}

std::vector<Delivery> Collector::Deliveries() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mDeliveries;
}

std::size_t Collector::Count() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mDeliveries.size();
}

}  // namespace streamtest
