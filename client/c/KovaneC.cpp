// The C interface: a KovaneClient behind an opaque handle, every operation a
// plain int or text, and the pull queues beside the callbacks. No exception
// leaves this file: each entry point catches what the C++ side may throw
// (only memory running out, in practice) and answers failure.
#include <kovane/kovane_c.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <kovane/KovaneClient.h>

#include "client/c/KindTable.h"
#include "client/c/RecordNames.h"
#include "client/c/RecordQueue.h"
#include "streams/SharedSnapshot.h"

namespace {

// The application's C callback of one kind and its context, replaced whole.
struct CCallback {
    kovane_stream_callback function = nullptr;
    void* context = nullptr;

    bool IsSet() const { return function != nullptr && context != nullptr; }
};

// What one kind's stream thread reaches through the one C++ callback the
// handle registers for it: the application's C callback and the queue.
struct KindChannel {
    const StreamKindInfo* kind = nullptr;
    RecordNames* names = nullptr;
    SharedSnapshot<CCallback> callback;
    // Set once, on the application's thread, and read by the stream thread
    // for every record; the queue lives as long as the handle.
    std::unique_ptr<RecordQueue> queue;
    std::atomic<RecordQueue*> queueForStream{nullptr};
    RecordNames::Seen seen;    // the stream thread's
    bool callbackSet = false;  // the application's thread's
};

// Runs on the kind's stream thread for every record the client delivers.
void OnRecord(void* context, const unsigned char* record, int recordCount, std::string objectName) {
    KindChannel& channel = *static_cast<KindChannel*>(context);
    const CCallback& callback = channel.callback.Current();
    if (callback.IsSet()) callback.function(callback.context, record, recordCount, objectName.c_str());
    RecordQueue* queue = channel.queueForStream.load(std::memory_order_acquire);
    if (queue == nullptr) return;
    try {
        queue->Push(record, channel.names->IdOf(channel.seen, objectName));
    } catch (...) {
        // A name seen for the first time could not be kept: the record is
        // not queued, and counted as such.
        queue->CountNotQueued();
    }
}

std::size_t CopyText(const std::string& text, char* out, std::size_t size) {
    if (out != nullptr && size > 0) {
        const std::size_t n = std::min(size - 1, text.size());
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size();
}

// Runs body and turns any exception into the answer for failure.
template <class Result, class Body>
Result Guarded(Result failure, Body body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace

struct kovane_client {
    kovane_client(int portQueryPort, int directCommandPort) : client(portQueryPort, directCommandPort) {
        for (int k = 0; k < kCKindCount; ++k) {
            channels[k].kind = FindCKind(k);
            channels[k].names = &names;
        }
    }

    // The C++ callback of a kind is registered while the application wants
    // its records in either way, so records nobody takes are not counted as
    // delivered.
    void Register(KindChannel& channel) {
        const bool wanted = channel.callbackSet || channel.queue != nullptr;
        client.SetCallbackFunction(channel.kind->kind, wanted ? &OnRecord : nullptr, wanted ? &channel : nullptr);
    }

    RecordNames names;
    std::array<KindChannel, kCKindCount> channels;
    std::vector<std::string> objectNames;
    std::vector<std::string> dataTypes;
    std::string lastReply;
    // Last, so it is destroyed first: its stream threads, which reach the
    // channels, have ended before the channels go.
    KovaneClient client;
};

extern "C" {

const char* kovane_kind_name(int kind) {
    const StreamKindInfo* k = FindCKind(kind);
    return k != nullptr ? k->code : nullptr;
}

const char* kovane_kind_data_type(int kind) {
    const StreamKindInfo* k = FindCKind(kind);
    return k != nullptr ? k->dataType : nullptr;
}

int kovane_record_size(int kind) {
    const StreamKindInfo* k = FindCKind(kind);
    return k != nullptr ? k->recordSize : 0;
}

int kovane_kind_of_data_type(const char* data_type) { return CKindOfDataType(data_type); }

kovane_client* kovane_create(void) {
    return kovane_create_on_ports(KOVANE_PORT_QUERY_PORT, KOVANE_DIRECT_COMMAND_PORT);
}

kovane_client* kovane_create_on_ports(int port_query_port, int direct_command_port) {
    return Guarded<kovane_client*>(nullptr, [&] { return new kovane_client(port_query_port, direct_command_port); });
}

void kovane_destroy(kovane_client* client) {
    Guarded(0, [&] {
        delete client;
        return 0;
    });
}

int kovane_connect(kovane_client* client, const char* server_name, int use_next_available_port) {
    if (client == nullptr || server_name == nullptr) return 0;
    return Guarded(0, [&] { return client->client.Connect(server_name, use_next_available_port != 0) ? 1 : 0; });
}

int kovane_disconnect(kovane_client* client) {
    if (client == nullptr) return 0;
    return Guarded(0, [&] { return client->client.Disconnect() ? 1 : 0; });
}

int kovane_are_we_connected(kovane_client* client) {
    if (client == nullptr) return 0;
    return Guarded(0, [&] { return client->client.AreWeConnected() ? 1 : 0; });
}

int kovane_is_connected(const kovane_client* client) {
    return client != nullptr && client->client.IsConnected() ? 1 : 0;
}

void kovane_set_command_timeout(kovane_client* client, int milliseconds) {
    if (client != nullptr) client->client.SetCommandTimeout(milliseconds);
}

int kovane_send_command(kovane_client* client, const char* command, char* reply, size_t reply_size,
                        size_t* reply_length) {
    if (client == nullptr || command == nullptr) return 0;
    return Guarded(0, [&] {
        std::string received;
        if (!client->client.SendCommandToServer(command, received)) return 0;
        client->lastReply = std::move(received);
        const std::size_t length = CopyText(client->lastReply, reply, reply_size);
        if (reply_length != nullptr) *reply_length = length;
        return 1;
    });
}

size_t kovane_last_reply(const kovane_client* client, char* reply, size_t reply_size) {
    if (client == nullptr) return CopyText(std::string(), reply, reply_size);
    return CopyText(client->lastReply, reply, reply_size);
}

int kovane_set_application_name(kovane_client* client, const char* name) {
    if (client == nullptr || name == nullptr) return 0;
    return Guarded(0, [&] { return client->client.SetApplicationName(name) ? 1 : 0; });
}

int kovane_set_computer_name(kovane_client* client) {
    if (client == nullptr) return 0;
    return Guarded(0, [&] { return client->client.SetComputerName() ? 1 : 0; });
}

int kovane_request_ring_buffer_size(kovane_client* client, const char* name, int* first_value, int* second_value) {
    int first = 0, second = 0;
    const int ok = client == nullptr || name == nullptr
                       ? 0
                       : Guarded(0, [&] { return client->client.RequestRingBufferSize(name, first, second) ? 1 : 0; });
    if (first_value != nullptr) *first_value = first;
    if (second_value != nullptr) *second_value = second;
    return ok;
}

int kovane_request_ring_buffer(kovane_client* client, const char* name, unsigned char* buffer, int buffer_size,
                               int* bytes_copied) {
    int copied = 0;
    int ok = 0;
    if (client != nullptr && name != nullptr) {
        ok = Guarded(0, [&] { return client->client.RequestRingBuffer(name, buffer, buffer_size, copied) ? 1 : 0; });
    } else if (buffer != nullptr && buffer_size > 0) {
        std::memset(buffer, 0, static_cast<std::size_t>(buffer_size));
    }
    if (bytes_copied != nullptr) *bytes_copied = copied;
    return ok;
}

int kovane_request_sampling_frequency(kovane_client* client, const char* name, int* frequency) {
    int value = 0;
    const int ok = client == nullptr || name == nullptr
                       ? 0
                       : Guarded(0, [&] { return client->client.RequestSamplingFrequency(name, value) ? 1 : 0; });
    if (frequency != nullptr) *frequency = value;
    return ok;
}

int kovane_request_ad_range(kovane_client* client, const char* name, int* first_value, int* second_value) {
    int first = 0, second = 0;
    const int ok = client == nullptr || name == nullptr
                       ? 0
                       : Guarded(0, [&] { return client->client.RequestADRange(name, first, second) ? 1 : 0; });
    if (first_value != nullptr) *first_value = first;
    if (second_value != nullptr) *second_value = second;
    return ok;
}

int kovane_request_feature(kovane_client* client, const char* name, int number, char* result, size_t result_size,
                           size_t* result_length) {
    if (client == nullptr || name == nullptr) return 0;
    return Guarded(0, [&] {
        std::string text;
        if (!client->client.RequestFeature(name, number, text)) return 0;
        const std::size_t length = CopyText(text, result, result_size);
        if (result_length != nullptr) *result_length = length;
        return 1;
    });
}

int kovane_log_message(kovane_client* client, const char* text, int number) {
    if (client == nullptr || text == nullptr) return 0;
    return Guarded(0, [&] { return client->client.LogMessage(text, number) ? 1 : 0; });
}

size_t kovane_get_server_name(const kovane_client* client, char* text, size_t text_size) {
    return Guarded<std::size_t>(0, [&] {
        return CopyText(client != nullptr ? client->client.GetServerName() : std::string(), text, text_size);
    });
}

size_t kovane_get_server_ip_address(const kovane_client* client, char* text, size_t text_size) {
    return Guarded<std::size_t>(0, [&] {
        return CopyText(client != nullptr ? client->client.GetServerIPAddress() : std::string(), text, text_size);
    });
}

size_t kovane_get_server_application_name(const kovane_client* client, char* text, size_t text_size) {
    return Guarded<std::size_t>(0, [&] {
        return CopyText(client != nullptr ? client->client.GetServerApplicationName() : std::string(), text, text_size);
    });
}

int kovane_get_objects_and_types(kovane_client* client, int* count) {
    if (client == nullptr) return 0;
    return Guarded(0, [&] {
        std::vector<std::string> names, types;
        if (!client->client.GetObjectsAndTypes(names, types)) return 0;
        client->objectNames = std::move(names);
        client->dataTypes = std::move(types);
        if (count != nullptr) *count = static_cast<int>(client->objectNames.size());
        return 1;
    });
}

const char* kovane_object_name(const kovane_client* client, int index) {
    if (client == nullptr || index < 0 || static_cast<std::size_t>(index) >= client->objectNames.size()) return nullptr;
    return client->objectNames[static_cast<std::size_t>(index)].c_str();
}

const char* kovane_object_type(const kovane_client* client, int index) {
    if (client == nullptr || index < 0 || static_cast<std::size_t>(index) >= client->dataTypes.size()) return nullptr;
    return client->dataTypes[static_cast<std::size_t>(index)].c_str();
}

int kovane_open_stream(kovane_client* client, const char* object_name, const char* data_type) {
    if (client == nullptr || object_name == nullptr || data_type == nullptr) return 0;
    return Guarded(0, [&] { return client->client.OpenStream(object_name, data_type) ? 1 : 0; });
}

int kovane_close_stream(kovane_client* client, const char* object_name, const char* data_type) {
    if (client == nullptr || object_name == nullptr || data_type == nullptr) return 0;
    return Guarded(0, [&] { return client->client.CloseStream(object_name, data_type) ? 1 : 0; });
}

int kovane_set_callback(kovane_client* client, int kind, kovane_stream_callback callback, void* context) {
    if (client == nullptr || FindCKind(kind) == nullptr) return 0;
    return Guarded(0, [&] {
        KindChannel& channel = client->channels[static_cast<std::size_t>(kind)];
        const CCallback pair{callback, context};
        channel.callback.Publish(pair);
        channel.callbackSet = pair.IsSet();
        client->Register(channel);
        return 1;
    });
}

int kovane_enable_pull(kovane_client* client, int kind, int capacity) {
    const StreamKindInfo* k = FindCKind(kind);
    if (client == nullptr || k == nullptr || capacity < 1) return 0;
    KindChannel& channel = client->channels[static_cast<std::size_t>(kind)];
    if (channel.queue != nullptr) return 0;
    return Guarded(0, [&] {
        channel.queue = std::make_unique<RecordQueue>(k->recordSize, capacity);
        channel.queueForStream.store(channel.queue.get(), std::memory_order_release);
        client->Register(channel);
        return 1;
    });
}

int kovane_pull_records(kovane_client* client, int kind, void* buffer, int max_records, int timeout_ms,
                        int record_stride, int32_t* name_ids, uint64_t* records_not_queued) {
    const StreamKindInfo* k = FindCKind(kind);
    if (client == nullptr || k == nullptr || buffer == nullptr || max_records < 0) return -1;
    if (record_stride != 0 && record_stride < k->recordSize) return -1;
    RecordQueue* queue =
        client->channels[static_cast<std::size_t>(kind)].queueForStream.load(std::memory_order_acquire);
    if (queue == nullptr) return -1;
    return Guarded(-1, [&] {
        const int taken =
            queue->Pull(static_cast<unsigned char*>(buffer), record_stride == 0 ? k->recordSize : record_stride,
                        name_ids, max_records, std::max(0, timeout_ms));
        // Read after the records were taken: every drop before the newest
        // record taken is in it.
        if (records_not_queued != nullptr) *records_not_queued = queue->NotQueued();
        return taken;
    });
}

const char* kovane_record_name(const kovane_client* client, int32_t name_id) {
    if (client == nullptr) return nullptr;
    return Guarded<const char*>(nullptr, [&] { return client->names.NameOf(name_id); });
}

int kovane_get_stream_health(const kovane_client* client, int kind, kovane_stream_health* health) {
    const StreamKindInfo* k = FindCKind(kind);
    if (client == nullptr || k == nullptr || health == nullptr) return 0;
    // The queue's figures first: a record is counted delivered before it
    // reaches the queue, so the delivered count read after them covers every
    // record pulled, queued or not queued by then, while records go on coming.
    const RecordQueue* queue =
        client->channels[static_cast<std::size_t>(kind)].queueForStream.load(std::memory_order_acquire);
    health->records_not_queued = queue != nullptr ? queue->NotQueued() : 0;
    health->records_queued = queue != nullptr ? queue->Queued() : 0;
    health->queue_capacity = queue != nullptr ? queue->Capacity() : 0;
    const StreamHealth figures = client->client.GetStreamHealth(k->kind);
    health->records_delivered = figures.mRecordsDelivered;
    health->records_rejected = figures.mRecordsRejected;
    health->bytes_received = figures.mBytesReceived;
    health->connected = figures.mConnected ? 1 : 0;
    return 1;
}

int kovane_get_connections_refused(const kovane_client* client, int kind, uint64_t* refused) {
    const StreamKindInfo* k = FindCKind(kind);
    if (client == nullptr || k == nullptr || refused == nullptr) return 0;
    *refused = client->client.GetStreamHealth(k->kind).mConnectionsRefused;
    return 1;
}

int kovane_open_log_file(kovane_client* client, const char* file_name) {
    if (client == nullptr || file_name == nullptr) return 0;
    return Guarded(0, [&] { return client->client.OpenLogFile(file_name) ? 1 : 0; });
}

}  // extern "C"
