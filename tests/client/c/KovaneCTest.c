/*
 * The C interface as a C program uses it, through the shared library:
 * plain C99 (built with -pedantic and warnings as errors, so the header is
 * checked as C), against two quorvex-sim servers.
 *
 *   kovane_c_test SERVER QUERY-PORT COMMAND-PORT RESET-QUERY-PORT RESET-COMMAND-PORT RESET-AFTER
 *
 * The first server runs as it comes. The second resets its SE stream after
 * RESET-AFTER records, so the records the server sent are known exactly and
 * the loss count of a queue too small for them can be checked to the record.
 * Prints one line per check and exits 0 when all passed.
 */
#include <kovane/kovane_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(condition)                                        \
    do {                                                        \
        if (!(condition)) {                                     \
            printf("FAIL line %d: %s\n", __LINE__, #condition); \
            ++failures;                                         \
        }                                                       \
    } while (0)

/* C99 has no sleep: an empty queue's pull waits for its time-out, so a
   client that never connects serves as the clock of this program. */
static kovane_client* clock_client;

static void pause_ms(int milliseconds) {
    unsigned char record[112];
    kovane_pull_records(clock_client, KOVANE_SE, record, 1, milliseconds, 0, NULL, NULL);
}

static uint32_t get32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* What the callbacks of one kind saw, on that stream's thread only. */
struct kind_count {
    int kind;
    long records;
    long bad;
};

static void count_record(void* context, const unsigned char* record, int record_count, const char* object_name) {
    struct kind_count* count = (struct kind_count*)context;
    if (record == NULL || record_count != 1 || object_name == NULL) ++count->bad;
    ++count->records;
}

static void check_kinds(void) {
    static const char* const codes[] = {"SE", "ST", "TT", "CSC", "EV", "VT"};
    static const char* const types[] = {"SEScAcqEnt", "STScAcqEnt",  "TTScAcqEnt",
                                        "CscAcqEnt",  "EventAcqEnt", "VTAcqEnt"};
    static const int sizes[] = {112, 176, 304, 1044, 184, 1828};
    int k;
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        CHECK(strcmp(kovane_kind_name(k), codes[k]) == 0);
        CHECK(strcmp(kovane_kind_data_type(k), types[k]) == 0);
        CHECK(kovane_record_size(k) == sizes[k]);
        CHECK(kovane_kind_of_data_type(types[k]) == k);
    }
    CHECK(kovane_kind_name(-1) == NULL && kovane_kind_name(6) == NULL);
    CHECK(kovane_record_size(6) == 0);
    CHECK(kovane_kind_of_data_type("cscacqent") == -1);
    CHECK(kovane_kind_of_data_type(NULL) == -1);
    printf("ok   the six kinds\n");
}

static void check_null_handle(void) {
    char text[8] = "x";
    size_t length = 99;
    int value = 5;
    kovane_stream_health health;
    uint64_t refused = 0;
    CHECK(kovane_connect(NULL, "localhost", 1) == 0);
    CHECK(kovane_is_connected(NULL) == 0);
    CHECK(kovane_send_command(NULL, "-GetTimestamp", text, sizeof text, &length) == 0);
    CHECK(kovane_request_sampling_frequency(NULL, "CSC1", &value) == 0 && value == 0);
    CHECK(kovane_get_server_name(NULL, text, sizeof text) == 0 && text[0] == '\0');
    CHECK(kovane_object_name(NULL, 0) == NULL);
    CHECK(kovane_pull_records(NULL, KOVANE_SE, text, 1, 0, 0, NULL, NULL) == -1);
    CHECK(kovane_get_stream_health(NULL, KOVANE_SE, &health) == 0);
    CHECK(kovane_get_connections_refused(NULL, KOVANE_SE, &refused) == 0);
    CHECK(kovane_record_name(NULL, 0) == NULL);
    kovane_destroy(NULL);
    printf("ok   a null handle fails every call\n");
}

static void check_unconnected(kovane_client* client) {
    char text[64];
    char small[4];
    size_t length = 0;
    unsigned char records[2 * 1044];
    kovane_stream_health health;
    uint64_t refused;

    CHECK(kovane_is_connected(client) == 0);
    CHECK(kovane_are_we_connected(client) == 0);
    CHECK(kovane_get_server_name(client, text, sizeof text) == strlen("Not Connected"));
    CHECK(strcmp(text, "Not Connected") == 0);
    /* Cut to fit, NUL-terminated, the whole length returned. */
    CHECK(kovane_get_server_name(client, small, sizeof small) == 13 && strcmp(small, "Not") == 0);
    CHECK(kovane_get_server_name(client, NULL, 0) == 13);
    strcpy(text, "unchanged");
    CHECK(kovane_send_command(client, "-GetTimestamp", text, sizeof text, &length) == 0);
    CHECK(strcmp(text, "unchanged") == 0);

    /* Pulls need a queue; a queue is given once, with a capacity of 1 or more. */
    CHECK(kovane_pull_records(client, KOVANE_CSC, records, 2, 0, 0, NULL, NULL) == -1);
    CHECK(kovane_enable_pull(client, KOVANE_CSC, 0) == 0);
    CHECK(kovane_enable_pull(client, 6, 10) == 0);
    CHECK(kovane_set_callback(client, 6, count_record, text) == 0);
    CHECK(kovane_get_stream_health(client, KOVANE_CSC, &health) == 1);
    CHECK(health.connected == 0 && health.queue_capacity == 0 && health.records_delivered == 0);
    refused = 99;
    CHECK(kovane_get_connections_refused(client, KOVANE_CSC, &refused) == 1 && refused == 0);
    CHECK(kovane_get_connections_refused(client, 6, &refused) == 0);
    CHECK(kovane_get_connections_refused(client, KOVANE_CSC, NULL) == 0);
    printf("ok   before a connection\n");
}

static void check_requests(kovane_client* client) {
    char reply[4];
    char whole[64];
    size_t length = 0;
    int first = -1, second = -1;
    unsigned char bytes[16];
    int copied = 0;
    int i;

    CHECK(kovane_get_server_application_name(client, whole, sizeof whole) > 0);
    CHECK(strcmp(whole, "Quorvex Simulator") == 0);
    CHECK(kovane_get_server_ip_address(client, whole, sizeof whole) > 0 && strcmp(whole, "127.0.0.1") == 0);

    /* A reply longer than the buffer: cut, and its whole length told. */
    CHECK(kovane_send_command(client, "-GetTimestamp", reply, sizeof reply, &length) == 1);
    CHECK(length > sizeof reply && strlen(reply) == sizeof reply - 1 && strncmp(reply, "0 ", 2) == 0);
    CHECK(kovane_last_reply(client, whole, sizeof whole) == length);
    CHECK(strlen(whole) == length && strncmp(whole, reply, 3) == 0);
    CHECK(kovane_send_command(client, "-NoSuchCommand", whole, sizeof whole, &length) == 1);
    CHECK(strcmp(whole, "-1") == 0 && length == 2);

    CHECK(kovane_request_ring_buffer_size(client, "CSC1", &first, &second) == 1 && first == 512 && second == 4);
    CHECK(kovane_request_sampling_frequency(client, "CSC1", &first) == 1 && first == 32000);
    CHECK(kovane_request_ad_range(client, "CSC1", &first, &second) == 1 && first == -32768 && second == 32767);
    CHECK(kovane_request_feature(client, "CSC1", 3, whole, sizeof whole, &length) == 1);
    CHECK(strcmp(whole, "CSC1 3") == 0 && length == 6);
    CHECK(kovane_request_feature(client, "CSC1", 3, reply, sizeof reply, &length) == 1);
    CHECK(strcmp(reply, "CSC") == 0 && length == 6);
    CHECK(kovane_request_ring_buffer(client, "CSC1", bytes, (int)sizeof bytes, &copied) == 1 && copied == 16);
    for (i = 0; i < 16; ++i) CHECK(bytes[i] == i);
    CHECK(kovane_set_application_name(client, "kovane_c_test") == 1);
    CHECK(kovane_log_message(client, "from the C test", 7) == 1);
    CHECK(kovane_set_computer_name(client) == 1);
    printf("ok   commands and named requests\n");
}

/* The default objects of quorvex-sim, in its order. */
static const char* const sim_objects[] = {"SE1", "SE2", "ST1", "TT1", "CSC1", "CSC2", "Events", "VT1"};

static void check_streams(kovane_client* client) {
    struct kind_count counts[KOVANE_KIND_COUNT];
    enum { kMax = 256 };
    static unsigned char records[kMax * 1044];
    int32_t ids[kMax];
    uint32_t next_sequence[2] = {0, 0};
    int heard[2] = {0, 0};
    long pulled = 0, out_of_step = 0, misnamed = 0;
    uint64_t not_queued = 99;
    int count = 0, k, i, waited;
    kovane_stream_health health;

    CHECK(kovane_get_objects_and_types(client, &count) == 1 && count == 8);
    for (i = 0; i < count && i < 8; ++i) CHECK(strcmp(kovane_object_name(client, i), sim_objects[i]) == 0);
    CHECK(strcmp(kovane_object_type(client, 4), "CscAcqEnt") == 0);
    CHECK(kovane_object_name(client, 8) == NULL && kovane_object_name(client, -1) == NULL);

    /* Every kind to a callback, CSC to a queue as well. */
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        counts[k].kind = k;
        counts[k].records = 0;
        counts[k].bad = 0;
        CHECK(kovane_set_callback(client, k, count_record, &counts[k]) == 1);
    }
    CHECK(kovane_enable_pull(client, KOVANE_CSC, 20000) == 1);
    CHECK(kovane_enable_pull(client, KOVANE_CSC, 10) == 0);
    for (i = 0; i < count; ++i)
        CHECK(kovane_open_stream(client, kovane_object_name(client, i), kovane_object_type(client, i)) == 1);

    /* Each kind delivers within a generous while. */
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        for (waited = 0; waited < 30000; waited += 50) {
            CHECK(kovane_get_stream_health(client, k, &health) == 1);
            if (health.records_delivered >= 20) break;
            pause_ms(50);
        }
        CHECK(health.connected == 1 && health.records_delivered >= 20);
        printf("%s %s records: %lu delivered\n", health.records_delivered >= 20 ? "ok  " : "FAIL", kovane_kind_name(k),
               (unsigned long)health.records_delivered);
    }

    /* The CSC queue: every record, whole, named as the server numbered it,
       each object's sequence unbroken. */
    while (pulled < 500) {
        const int n = kovane_pull_records(client, KOVANE_CSC, records, kMax, 5000, 0, ids, &not_queued);
        CHECK(n > 0);
        if (n <= 0) break;
        for (i = 0; i < n; ++i) {
            const unsigned char* record = records + (size_t)i * 1044;
            const uint32_t index = get32(record + 16);
            const uint32_t sequence = get32(record + 12);
            const char* name = kovane_record_name(client, ids[i]);
            if (index > 1 || name == NULL || strcmp(name, index == 0 ? "CSC1" : "CSC2") != 0 ||
                get32(record + 8) != index) {
                ++misnamed;
                continue;
            }
            if (heard[index] && sequence != next_sequence[index]) ++out_of_step;
            heard[index] = 1;
            next_sequence[index] = sequence + 1;
        }
        pulled += n;
    }
    CHECK(misnamed == 0 && out_of_step == 0 && not_queued == 0);
    CHECK(kovane_get_stream_health(client, KOVANE_CSC, &health) == 1);
    CHECK(health.queue_capacity == 20000 && health.records_not_queued == 0);
    CHECK(health.records_delivered >= (uint64_t)pulled + health.records_queued);
    printf("%s CSC pulled: %ld records in order, named, none lost\n",
           misnamed == 0 && out_of_step == 0 && not_queued == 0 ? "ok  " : "FAIL", pulled);

    CHECK(kovane_disconnect(client) == 1);
    CHECK(kovane_is_connected(client) == 0);
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        CHECK(kovane_get_stream_health(client, k, &health) == 1 && health.connected == 0);
        CHECK(counts[k].bad == 0);
    }
    CHECK(kovane_disconnect(client) == 0);
    printf("ok   disconnected: every stream down\n");
}

/* The SE stream ends after exactly reset_after records; a queue of 50 that
   nobody empties meanwhile keeps the first 50 and counts the rest. */
static void check_exact_loss(kovane_client* client, const char* server, long reset_after) {
    enum { kCapacity = 50 };
    static unsigned char records[(kCapacity + 10) * 112];
    int32_t ids[kCapacity + 10];
    uint64_t not_queued = 0;
    uint32_t expected[2] = {0, 0};
    int count = 0, i, n, waited, in_order = 1;
    kovane_stream_health health;

    CHECK(kovane_enable_pull(client, KOVANE_SE, kCapacity) == 1);
    CHECK(kovane_connect(client, server, 1) == 1);
    CHECK(kovane_get_objects_and_types(client, &count) == 1);
    CHECK(kovane_open_stream(client, "SE1", "SEScAcqEnt") == 1);
    CHECK(kovane_open_stream(client, "SE2", "SEScAcqEnt") == 1);
    for (waited = 0; waited < 60000; waited += 50) {
        CHECK(kovane_get_stream_health(client, KOVANE_SE, &health) == 1);
        if (!health.connected && health.records_delivered > 0) break;
        pause_ms(50);
    }
    CHECK(health.connected == 0);
    CHECK(health.records_delivered == (uint64_t)reset_after);
    CHECK(health.records_not_queued == (uint64_t)reset_after - kCapacity);
    CHECK(health.records_queued == kCapacity);

    n = kovane_pull_records(client, KOVANE_SE, records, kCapacity + 10, 0, 0, ids, &not_queued);
    CHECK(n == kCapacity);
    CHECK(not_queued == (uint64_t)reset_after - kCapacity);
    /* The oldest were kept: each object's records from its first, unbroken. */
    for (i = 0; i < n; ++i) {
        const unsigned char* record = records + (size_t)i * 112;
        const uint32_t index = get32(record + 16);
        const char* name = kovane_record_name(client, ids[i]);
        if (index > 1 || get32(record + 12) != expected[index] || name == NULL ||
            strcmp(name, index == 0 ? "SE1" : "SE2") != 0) {
            in_order = 0;
            break;
        }
        ++expected[index];
    }
    CHECK(in_order);
    CHECK(kovane_pull_records(client, KOVANE_SE, records, kCapacity, 0, 0, ids, &not_queued) == 0);
    CHECK(not_queued == (uint64_t)reset_after - kCapacity);
    printf("%s a full queue: the first %d records kept, the other %lu of %ld counted as not queued\n",
           in_order && n == kCapacity ? "ok  " : "FAIL", n, (unsigned long)not_queued, reset_after);
}

int main(int argc, char** argv) {
    kovane_client* client;
    kovane_client* reset_client;
    if (argc != 7) {
        fprintf(stderr,
                "usage: kovane_c_test SERVER QUERY-PORT COMMAND-PORT RESET-QUERY-PORT RESET-COMMAND-PORT "
                "RESET-AFTER\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    clock_client = kovane_create();
    CHECK(clock_client != NULL && kovane_enable_pull(clock_client, KOVANE_SE, 1) == 1);

    check_kinds();
    check_null_handle();

    client = kovane_create_on_ports(atoi(argv[2]), atoi(argv[3]));
    CHECK(client != NULL);
    check_unconnected(client);
    CHECK(kovane_connect(client, argv[1], 1) == 1);
    CHECK(kovane_is_connected(client) == 1 && kovane_are_we_connected(client) == 1);
    CHECK(kovane_connect(client, argv[1], 1) == 0); /* one connection at a time */
    check_requests(client);
    check_streams(client);
    kovane_destroy(client);

    reset_client = kovane_create_on_ports(atoi(argv[4]), atoi(argv[5]));
    CHECK(reset_client != NULL);
    check_exact_loss(reset_client, argv[1], atol(argv[6]));
    kovane_destroy(reset_client);

    kovane_destroy(clock_client);
    printf("%s\n", failures == 0 ? "kovane_c_test passed" : "kovane_c_test FAILED");
    return failures == 0 ? 0 : 1;
}
