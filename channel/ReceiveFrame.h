#pragma once
// Frames from a socket: the frame reader fed by receives, each of whatever
// has arrived, until it gives a frame or a fault.
#include "channel/FrameReader.h"
#include "platform/Sockets.h"

enum class FrameReceipt {
    Frame,     // a whole frame is in the reader
    Rejected,  // the reader found a fault: its Fault() says which
    Closed,    // the peer closed the connection before a whole frame came
    Failed,    // a receive failed: LastSocketError() says why
};

FrameReceipt ReceiveFrame(platform::Socket s, FrameReader& reader);
