#pragma once
// The way a binding (the C interface) takes a kind's records, beside the
// application's C++ callback: each record where it lies in the receive
// block, with its object's id and name from the client's ObjectIds and the
// time of the receive that brought it, so that no name is copied or looked
// up for it. Called on the stream's receive thread.
#include <cstdint>

struct RecordSink {
    // One record of the kind: record is valid only during the call.
    void (*record)(void* context, const unsigned char* record, std::int32_t objectId, const char* objectName,
                   std::int64_t receiveTime) = nullptr;
    // The records of one receive have all been handed to record: a taker
    // that hands them on to another thread wakes it once per receive rather
    // than once per record.
    void (*delivered)(void* context) = nullptr;
    // The receive thread has left its data connection (the server closed it,
    // it failed, or the stream was stopped): no record comes until the
    // stream is started again.
    void (*ended)(void* context) = nullptr;
    void* context = nullptr;

    bool IsSet() const { return record != nullptr; }
};
