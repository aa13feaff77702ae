#pragma once
// Fixtures of the stream server tests: a log read back from its file, a peer
// that plays the acquisition server's side of a stream connection, records
// made to order, and a callback that collects what it is handed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "log/ClientLogFile.h"
#include "platform/Sockets.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogLines.h"

namespace streamtest {

using testsupport::Eventually;
using testsupport::kStuck;
using testsupport::LogEntry;

// A ClientLogFile open on a file of its own, read back entry by entry.
class LogCapture {
public:
    explicit LogCapture(const std::string& name);
    ~LogCapture();
    ClientLogFile& Log() { return mLog; }
    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Texts() const;
    bool Contains(const std::string& text) const;
    // Waits until an entry with this text has been written.
    bool WaitFor(const std::string& text) const;

private:
    std::filesystem::path mPath;
    ClientLogFile mLog;
};

// The server's end of a stream connection: connects to a stream server on
// the loopback address and sends the bytes it is given.
class StreamPeer {
public:
    StreamPeer() = default;
    ~StreamPeer();
    bool Connect(int port);
    // From a given address of this computer to a given one. The loopback
    // takes any 127.x.y.z, so a peer bound to 127.0.0.2 plays another host.
    bool Connect(int port, const platform::Ipv4Address& from, const platform::Ipv4Address& to);
    // The same for a connection the stream server is to refuse: on the
    // loopback it may accept and reset it before the connect returns, so the
    // connect failing with that reset counts as getting in too.
    bool ConnectToBeRefused(int port, const platform::Ipv4Address& from, const platform::Ipv4Address& to);
    // Waits until the other end closed or reset the connection; false when
    // it sent data instead or nothing came.
    bool WaitForClose();
    bool Send(const std::vector<unsigned char>& bytes);
    bool Send(const unsigned char* bytes, std::size_t length);
    void Close();

private:
    platform::Socket mSocket = platform::kInvalidSocket;
};

// A record of size bytes whose bytes all differ from one record to the next
// (they follow the sequence number), with a source field written on top.
std::vector<unsigned char> MakeRecord(int size, std::uint32_t sequence);
void PutInt32(std::vector<unsigned char>& record, std::size_t offset, std::int32_t value);
void PutUInt16(std::vector<unsigned char>& record, std::size_t offset, std::uint16_t value);
std::vector<unsigned char> Concat(const std::vector<std::vector<unsigned char>>& records);

struct Delivery {
    void* context;
    const unsigned char* record;  // where the record was handed over
    std::vector<unsigned char> bytes;
    int recordCount;
    std::string objectName;
};

// The context of Collect: every record handed to it, copied.
class Collector {
public:
    explicit Collector(int recordSize) : mRecordSize(recordSize) {}
    static void Collect(void* context, const unsigned char* record, int recordCount, std::string objectName);
    // Waits until count records have arrived.
    bool WaitForCount(std::size_t count);
    std::vector<Delivery> Deliveries() const;
    std::size_t Count() const;

private:
    const int mRecordSize;
    mutable std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<Delivery> mDeliveries;
};

}  // namespace streamtest
