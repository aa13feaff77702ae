/*
 * Feeds a frame reader from a socket, asking the reader before each receive so that a frame
 * already buffered returns without touching the socket.
 */
#include "channel/ReceiveFrame.h"

FrameReceipt ReceiveFrame(platform::Socket s, FrameReader& reader) {
    for (;;) {
        switch (reader.Next()) {
            case FrameReader::Result::NeedBytes: break;
            case FrameReader::Result::Frame: return FrameReceipt::Frame;
            default: return FrameReceipt::Rejected;
        }
        const std::span<unsigned char> space = reader.Space();
        const int n = platform::ReceiveSome(s, space.data(), static_cast<int>(space.size()));
        // A zero count is taken as the peer's close.
        if (n == 0) return FrameReceipt::Closed;
        if (n == platform::kSocketError) return FrameReceipt::Failed;
        reader.Filled(n);
    }
}
