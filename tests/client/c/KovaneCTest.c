/*
 * The C interface as a C program uses it, through the shared library:
 * plain C99 (built with -pedantic and warnings as errors, so the header is
 * checked as C), against quorvex-sim servers.
 *
 *   kovane_c_test SERVER QUERY-PORT COMMAND-PORT RESET-QUERY-PORT RESET-COMMAND-PORT RESET-AFTER
 *                 BAD-FRAME-COMMAND-PORT
 *
 * The first server runs as it comes. The second resets its SE stream after
 * RESET-AFTER records, so the records the server sent are known exactly and
 * the loss count of a queue too small for them can be checked to the record.
 * The third answers "-GetTimestamp" with a frame of another version.
 * Prints one line per check and exits 0 when all passed.
 */
#include <kovane/kovane_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Every failed CHECK and every failed misuse case adds one here; main's exit status is 0 only if
   it is still 0 at the end. */
static int failures = 0;

/* A failed condition prints its line and text and is counted, but the run goes on, so one failure
   never hides the checks after it. The do/while(0) makes the macro a single statement, so it works
   after an unbraced if or for, as in the loops below. */
#define CHECK(condition)                                        \
    do {                                                        \
        if (!(condition)) {                                     \
            printf("FAIL line %d: %s\n", __LINE__, #condition); \
            ++failures;                                         \
        }                                                       \
    } while (0)

/* C99 has no sleep: a wait on an empty queue whose stream is up lasts its
   time-out, so the streams of a connected client serve as the clock. */
static kovane_client* clock_client;
/* The clock client enables a one-record pull queue of this kind and never opens an object of it.
   Its queue therefore stays empty, and each kovane_wait on it lasts its whole time-out. */
static int clock_kind = KOVANE_TT;

/* kovane_now counts nanoseconds, so the deadline adds milliseconds times 1,000,000; pause_ms(50)
   ends 50,000,000 ns later. The loop waits again until the deadline has passed, because a wait
   that returns early, for example with an error code, would otherwise cut the pause short. */
static void pause_ms(int milliseconds) {
    const int64_t until = kovane_now() + (int64_t)milliseconds * 1000000;
    while (kovane_now() < until) kovane_wait(clock_client, clock_kind, milliseconds);
}

/* Assembles the value least significant byte first, whatever the host's byte order. The bytes 01
   00 00 00 give 1, and 00 01 00 00 give 256. */
static uint32_t get32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Integer division truncates, so 1,999,999 ns since start counts as 1 ms. */
static int64_t ms_since(int64_t start) { return (kovane_now() - start) / 1000000; }

/* A NULL text counts as not containing the part. A missing error message then fails the check
   instead of reaching strstr. */
static int text_has(const char* text, const char* part) { return text != NULL && strstr(text, part) != NULL; }

/* What the callbacks of one kind saw, on that stream's thread only. */
struct kind_count {
    int kind;
    long records;
    /* Counts the calls that had a NULL record, a NULL name or a record_count other than 1;
       check_streams expects it to stay 0 for every kind. */
    long bad;
};

/* Runs on one stream's thread. The main thread reads the counts only after the disconnect has
   ended those threads. Every call is counted in records, a bad one too. */
static void count_record(void* context, const unsigned char* record, int record_count, const char* object_name) {
    struct kind_count* count = (struct kind_count*)context;
    if (record == NULL || record_count != 1 || object_name == NULL) ++count->bad;
    ++count->records;
}

/* The three tables are indexed by kind number, so their order must follow the kinds 0 to 5. The
   loop also checks the round trip from a data type back to its kind. The sizes are record bytes;
   check_streams relies on CSC's 1044 and check_exact_loss on SE's 112 as strides. */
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
    /* The calls run left to right, so the last error checked on the next line is the one left by
       kovane_kind_name(6). */
    CHECK(kovane_kind_name(-1) == NULL && kovane_kind_name(6) == NULL);
    CHECK(kovane_last_error_code() == KOVANE_E_ARGUMENT && text_has(kovane_last_error(), "6 is no kind"));
    CHECK(kovane_record_size(6) == KOVANE_E_ARGUMENT);
    /* The lookup is expected to match case exactly: "cscacqent" is refused, and the error text
       quotes the name it was given. */
    CHECK(kovane_kind_of_data_type("cscacqent") == KOVANE_E_ARGUMENT);
    CHECK(text_has(kovane_last_error(), "\"cscacqent\""));
    CHECK(kovane_kind_of_data_type(NULL) == KOVANE_E_ARGUMENT);
    printf("ok   the six kinds\n");
}

/* The parts are set to -1 first, so a kovane_version that fills nothing fails the comparison with
   the header's macros. */
static void check_version_and_codes(void) {
    int major = -1, minor = -1, patch = -1, code;
    char text[32];
    CHECK(kovane_version(&major, &minor, &patch) == KOVANE_VERSION);
    CHECK(major == KOVANE_VERSION_MAJOR && minor == KOVANE_VERSION_MINOR && patch == KOVANE_VERSION_PATCH);
    /* NULL for all three out-parameters is allowed and still returns the packed version. */
    CHECK(kovane_version(NULL, NULL, NULL) == KOVANE_VERSION);
    sprintf(text, "%d.%d.%d", major, minor, patch);
    CHECK(strcmp(kovane_version_string(), text) == 0);
    CHECK(strcmp(kovane_error_name(KOVANE_OK), "KOVANE_OK") == 0);
    CHECK(strcmp(kovane_error_name(KOVANE_E_TIMED_OUT), "KOVANE_E_TIMED_OUT") == 0);
    CHECK(strcmp(kovane_error_name(KOVANE_E_INTERNAL), "KOVANE_E_INTERNAL") == 0);
    /* The codes are expected to run without gaps from KOVANE_OK down to KOVANE_E_INTERNAL, every
       one with a name. */
    for (code = KOVANE_OK; code >= KOVANE_E_INTERNAL; --code) CHECK(kovane_error_name(code) != NULL);
    /* One step past either end, 1 or KOVANE_E_INTERNAL - 1, has no name. */
    CHECK(kovane_error_name(1) == NULL && kovane_error_name(KOVANE_E_INTERNAL - 1) == NULL);
    printf("ok   version %s and the codes' names\n", kovane_version_string());
}

/* --- The misuse table ------------------------------------------------------ */

/* What a misused call must leave as it was: the connection, each kind's
   queue and figures, and the caller's reply buffer. */
struct state {
    int connected;
    /* One health record per kind, in kind order, taken with the same size field each time, so that
       memcmp can compare two snapshots. */
    kovane_stream_health health[KOVANE_KIND_COUNT];
    char reply[16];
};

static kovane_client* fixture;
static char reply_buffer[16];

static void take_state(struct state* s) {
    int k;
    s->connected = kovane_is_connected(fixture);
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        /* Zeroing first gives any bytes the call leaves alone the same value in both snapshots.
           Setting size is required: a health record whose size is 0 is itself one of the misuse
           cases. */
        memset(&s->health[k], 0, sizeof s->health[k]);
        s->health[k].size = sizeof s->health[k];
        kovane_get_stream_health(fixture, k, &s->health[k]);
        /* Figures that move on their own while a stream is up. */
        s->health[k].records_delivered = s->health[k].bytes_received = s->health[k].records_queued = 0;
        s->health[k].records_not_queued = 0;
        s->health[k].last_receive_time = 0;
    }
    /* Copies the caller's reply buffer, so that a misused command that writes into it is caught. */
    memcpy(s->reply, reply_buffer, sizeof s->reply);
}

static int same_state(const struct state* a, const struct state* b) {
    return a->connected == b->connected && memcmp(a->health, b->health, sizeof a->health) == 0 &&
           memcmp(a->reply, b->reply, sizeof a->reply) == 0;
}

/* Room for four records of the largest kind, VT at 1828 bytes. */
static unsigned char pull_buffer[4 * 1828];

/* Each case a call made wrong on purpose; it returns the call's result as
   an int (a pointer result as 0 for NULL, 1 otherwise). */
static int m_null_connect(void) { return kovane_connect(NULL, "localhost", 1); }
static int m_null_pull(void) { return kovane_pull_records(NULL, 0, pull_buffer, 1, 0, 0, NULL, NULL, NULL); }
static int m_null_name(void) { return kovane_send_command(fixture, NULL, reply_buffer, sizeof reply_buffer, NULL); }
static int m_no_kind_pull(void) { return kovane_enable_pull(fixture, 6, 10); }
static int m_no_kind_callback(void) { return kovane_set_callback(fixture, -1, count_record, NULL); }
static int m_capacity_zero(void) { return kovane_enable_pull(fixture, KOVANE_CSC, 0); }
/* Refused because main enables an SE queue of 8 before the misuse cases run. */
static int m_queue_twice(void) { return kovane_enable_pull(fixture, KOVANE_SE, 5); }
/* 2,400,000 × 1828 = 4,387,200,000 bytes, more than 2^32 = 4,294,967,296, so the size overflows a
   32-bit size_t. */
static int m_vt_wraps(void) { return kovane_enable_pull(fixture, KOVANE_VT, 2400000); }
/* 4,113,954 × 1044 = 4,294,967,976, just 680 bytes past 2^32. One record fewer, 4,294,966,932
   bytes, would still fit. */
static int m_csc_wraps(void) { return kovane_enable_pull(fixture, KOVANE_CSC, 4113954); }
/* 40,000,000 × 112 = 4,480,000,000 bytes, past 2^32. The stride of 112 is SE's record size, so
   only the total overflows. */
static int m_pull_wraps(void) { return kovane_pull_records(fixture, KOVANE_SE, pull_buffer, 40000000, 0, 112, NULL, NULL, NULL); }
/* VT and EV never get a pull queue in this program, so a pull or a wait on them has none to use. */
static int m_no_queue(void) { return kovane_pull_records(fixture, KOVANE_VT, pull_buffer, 1, 0, 0, NULL, NULL, NULL); }
static int m_no_queue_wait(void) { return kovane_wait(fixture, KOVANE_EV, 0); }
static int m_null_buffer(void) { return kovane_pull_records(fixture, KOVANE_SE, NULL, 1, 0, 0, NULL, NULL, NULL); }
static int m_max_zero(void) { return kovane_pull_records(fixture, KOVANE_SE, pull_buffer, 0, 0, 0, NULL, NULL, NULL); }
/* A stride of 100 is shorter than SE's 112-byte record. */
static int m_short_stride(void) { return kovane_pull_records(fixture, KOVANE_SE, pull_buffer, 1, 0, 100, NULL, NULL, NULL); }
static int m_null_health(void) { return kovane_get_stream_health(fixture, KOVANE_SE, NULL); }
static int m_unsized_health(void) {
    kovane_stream_health health;
    memset(&health, 0, sizeof health);
    return kovane_get_stream_health(fixture, KOVANE_SE, &health);
}
static int m_timeout_zero(void) { return kovane_set_command_timeout(fixture, 0); }
/* Port 0 and port 70000 both lie outside 1 to 65535. The handle result is turned into 0 or 1 to
   fit the table's int code. */
static int m_bad_ports(void) { return kovane_create_on_ports(0, 70000) != NULL; }
static int m_no_record_id(void) { return kovane_record_name(fixture, -5) != NULL; }
/* The simulator names only 8 objects, and none before a connection, so index 99 exists in neither
   pass. */
static int m_no_object(void) { return kovane_object_name(fixture, 99) != NULL; }
static int m_close_no_type(void) { return kovane_close_stream(fixture, "SE1", "NoSuchType"); }
static int m_close_not_open(void) { return kovane_close_stream(fixture, "SE1", "SEScAcqEnt"); }
static int m_clock_null(void) { return kovane_estimate_clock(fixture, 10, NULL); }
static int m_clock_unsized(void) {
    kovane_clock clock;
    memset(&clock, 0, sizeof clock);
    return kovane_estimate_clock(fixture, 10, &clock);
}
/* A zeroed clock whose size is set holds no estimate. Its 64-bit result is cut to int and expected
   to be 0. */
static int m_clock_empty(void) {
    kovane_clock clock;
    memset(&clock, 0, sizeof clock);
    clock.size = sizeof clock;
    return (int)kovane_clock_to_server(&clock, kovane_now(), NULL);
}
/* Not connected. */
static int m_command_unconnected(void) {
    return kovane_send_command(fixture, "-GetTimestamp", reply_buffer, sizeof reply_buffer, NULL);
}
static int m_open_unconnected(void) { return kovane_open_stream(fixture, "SE1", "SEScAcqEnt"); }
static int m_disconnect_unconnected(void) { return kovane_disconnect(fixture); }
/* Has a time-out of 5000 ms, but with no connection the table expects the not-connected code, not
   a wait. */
static int m_pull_unconnected(void) { return kovane_pull_records(fixture, KOVANE_SE, pull_buffer, 1, 5000, 0, NULL, NULL, NULL); }
static int m_request_unconnected(void) {
    int frequency = 7;
    return kovane_request_sampling_frequency(fixture, "CSC1", &frequency);
}
/* Connected. */
static int m_connect_twice(void) { return kovane_connect(fixture, "localhost", 1); }
static int m_open_unknown(void) { return kovane_open_stream(fixture, "NoSuchObject", "SEScAcqEnt"); }
static int m_open_wrong_type(void) { return kovane_open_stream(fixture, "SE1", "CscAcqEnt"); }

enum when { ANY, UNCONNECTED, CONNECTED, BITS32 };

struct misuse {
    const char* what;
    int (*call)(void);
    enum when when;
    /* A pointer-returning call is reduced to 0 or 1 by its wrapper, so 0 here means it must return
       NULL. */
    int code;            /* the result; for a pointer result, 0 for NULL */
    int error;           /* kovane_last_error_code() afterwards */
    const char* words;   /* a part of kovane_last_error() */
};

/* Each row names a wrapper and what it must produce: its result, the last error code, and a piece
   of the last error's text. The state must also be the same before and after the call. */
static const struct misuse misuses[] = {
    {"a NULL handle", m_null_connect, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "handle is NULL"},
    {"a NULL handle to a pull", m_null_pull, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "handle is NULL"},
    {"a NULL command", m_null_name, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "command is NULL"},
    {"a queue for kind 6", m_no_kind_pull, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "6 is no kind"},
    {"a callback for kind -1", m_no_kind_callback, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "-1 is no kind"},
    {"a queue of 0 records", m_capacity_zero, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "capacity of 0"},
    {"a second queue", m_queue_twice, ANY, KOVANE_E_ALREADY, KOVANE_E_ALREADY, "SE has a queue already"},
    {"a VT queue of 2,400,000", m_vt_wraps, BITS32, KOVANE_E_TOO_LARGE, KOVANE_E_TOO_LARGE, "do not fit"},
    {"a CSC queue of 4,113,954", m_csc_wraps, BITS32, KOVANE_E_TOO_LARGE, KOVANE_E_TOO_LARGE, "do not fit"},
    {"a pull of 40,000,000 records", m_pull_wraps, BITS32, KOVANE_E_TOO_LARGE, KOVANE_E_TOO_LARGE, "do not fit"},
    {"a pull with no queue", m_no_queue, ANY, KOVANE_E_NO_QUEUE, KOVANE_E_NO_QUEUE, "VT has no pull queue"},
    {"a wait with no queue", m_no_queue_wait, ANY, KOVANE_E_NO_QUEUE, KOVANE_E_NO_QUEUE, "EV has no pull queue"},
    {"a pull into NULL", m_null_buffer, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "buffer is NULL"},
    {"a pull of 0 records", m_max_zero, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "max_records is 0"},
    {"a stride shorter than a record", m_short_stride, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "stride of 100"},
    {"health into NULL", m_null_health, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "health is NULL"},
    {"health without its size", m_unsized_health, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "health->size is 0"},
    {"a time-out of 0 ms", m_timeout_zero, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "0 ms"},
    {"ports 0 and 70000", m_bad_ports, ANY, 0, KOVANE_E_ARGUMENT, "1 to 65535"},
    {"a record id never given", m_no_record_id, ANY, 0, KOVANE_E_ARGUMENT, "-5 is no id"},
    {"object 99", m_no_object, ANY, 0, KOVANE_E_ARGUMENT, "index 99"},
    {"a close of no type", m_close_no_type, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "\"NoSuchType\""},
    {"a close of an object not open", m_close_not_open, ANY, KOVANE_E_NOT_OPEN, KOVANE_E_NOT_OPEN, "not open"},
    {"a clock into NULL", m_clock_null, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "clock is NULL"},
    {"a clock without its size", m_clock_unsized, ANY, KOVANE_E_ARGUMENT, KOVANE_E_ARGUMENT, "size is not set"},
    {"a clock with no estimate", m_clock_empty, ANY, 0, KOVANE_E_ARGUMENT, "no estimate"},
    {"a command, not connected", m_command_unconnected, UNCONNECTED, KOVANE_E_NOT_CONNECTED,
     KOVANE_E_NOT_CONNECTED, "\"-GetTimestamp\": not connected"},
    {"an open, not connected", m_open_unconnected, UNCONNECTED, KOVANE_E_NOT_CONNECTED, KOVANE_E_NOT_CONNECTED,
     "not connected"},
    {"a disconnect, not connected", m_disconnect_unconnected, UNCONNECTED, KOVANE_E_NOT_CONNECTED,
     KOVANE_E_NOT_CONNECTED, "no connection was up"},
    {"a pull, not connected", m_pull_unconnected, UNCONNECTED, KOVANE_E_NOT_CONNECTED, KOVANE_E_NOT_CONNECTED,
     "SE: not connected"},
    {"a request, not connected", m_request_unconnected, UNCONNECTED, KOVANE_E_NOT_CONNECTED,
     KOVANE_E_NOT_CONNECTED, "-RequestSamplingFrequency: not connected"},
    {"a second connect", m_connect_twice, CONNECTED, KOVANE_E_ALREADY, KOVANE_E_ALREADY, "connected already"},
    {"an object the server never named", m_open_unknown, CONNECTED, KOVANE_E_UNKNOWN_OBJECT,
     KOVANE_E_UNKNOWN_OBJECT, "NoSuchObject"},
    {"an object with another's type", m_open_wrong_type, CONNECTED, KOVANE_E_UNKNOWN_OBJECT,
     KOVANE_E_UNKNOWN_OBJECT, "-OpenStream SE1 CscAcqEnt"},
};

static void run_misuses(enum when now) {
    size_t i;
    int ran = 0, skipped = 0;
    for (i = 0; i < sizeof misuses / sizeof misuses[0]; ++i) {
        const struct misuse* m = &misuses[i];
        struct state before, after;
        int result, ok;
        /* Checked before the pass filter, so the skipped count grows in both passes on a 64-bit
           build; it only changes the printed note. */
        if (m->when == BITS32 && sizeof(void*) != 4) {
            ++skipped;
            continue;
        }
        if (m->when != ANY && m->when != BITS32 && m->when != now) continue;
        if ((m->when == ANY || m->when == BITS32) && now != UNCONNECTED) continue;
        take_state(&before);
        result = m->call();
        /* The error code and text are read straight after the call. take_state calls the library
           again, and those calls could replace the last error before it was judged. */
        ok = result == m->code && kovane_last_error_code() == m->error && text_has(kovane_last_error(), m->words);
        take_state(&after);
        ok = ok && same_state(&before, &after);
        if (!ok) {
            printf("FAIL misuse: %s: %d (%s), \"%s\"%s\n", m->what, result, kovane_error_name(kovane_last_error_code()),
                   kovane_last_error(), same_state(&before, &after) ? "" : ", and the state changed");
            ++failures;
        }
        ++ran;
    }
    /* ran counts only the cases judged in this pass. */
    printf("ok   %d misuse cases %s%s\n", ran, now == CONNECTED ? "while connected" : "before a connection",
           skipped > 0 ? " (the 32-bit cases skipped: their sizes fit a 64-bit program)" : "");
}

/* --- Requests and streams ---------------------------------------------------- */

static void check_requests(kovane_client* client) {
    /* Four bytes on purpose: the timestamp reply is longer, so the cut and the reported whole
       length can be checked. */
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
    CHECK(kovane_send_command(client, "-GetTimestamp", reply, sizeof reply, &length) == KOVANE_OK);
    /* A 4-byte buffer holds three characters and the terminator. The reply starts with status "0
       ", and length still gives the full reply. */
    CHECK(length > sizeof reply && strlen(reply) == sizeof reply - 1 && strncmp(reply, "0 ", 2) == 0);
    /* The last reply is kept whole by the library, so the cut text can be recovered at its full
       length. */
    CHECK(kovane_last_reply(client, whole, sizeof whole) == length);
    CHECK(strlen(whole) == length && strncmp(whole, reply, 3) == 0);
    /* An unknown command still returns KOVANE_OK, because an answer came. The server's refusal is
       only in the text: "-1", of length 2. */
    CHECK(kovane_send_command(client, "-NoSuchCommand", whole, sizeof whole, &length) == KOVANE_OK);
    CHECK(strcmp(whole, "-1") == 0 && length == 2);

    /* 512 and 4, 32000, and -32768 to 32767 are the values the simulator gives for CSC1. */
    CHECK(kovane_request_ring_buffer_size(client, "CSC1", &first, &second) == KOVANE_OK && first == 512 &&
          second == 4);
    CHECK(kovane_request_sampling_frequency(client, "CSC1", &first) == KOVANE_OK && first == 32000);
    CHECK(kovane_request_ad_range(client, "CSC1", &first, &second) == KOVANE_OK && first == -32768 &&
          second == 32767);
    CHECK(kovane_request_feature(client, "CSC1", 3, whole, sizeof whole, &length) == KOVANE_OK);
    CHECK(strcmp(whole, "CSC1 3") == 0 && length == 6);
    /* Into the 4-byte buffer the feature text is cut to "CSC", while length still reports all 6
       characters. */
    CHECK(kovane_request_feature(client, "CSC1", 3, reply, sizeof reply, &length) == KOVANE_OK);
    CHECK(strcmp(reply, "CSC") == 0 && length == 6);
    CHECK(kovane_request_ring_buffer(client, "CSC1", bytes, (int)sizeof bytes, &copied) == KOVANE_OK && copied == 16);
    /* The simulator's ring buffer for CSC1 is expected to be the bytes 0 to 15 in order. */
    for (i = 0; i < 16; ++i) CHECK(bytes[i] == i);
    CHECK(kovane_set_application_name(client, "kovane_c_test") == KOVANE_OK);
    CHECK(kovane_log_message(client, "from the C test", 7) == KOVANE_OK);
    CHECK(kovane_set_computer_name(client) == KOVANE_OK);
    CHECK(kovane_are_we_connected(client) == KOVANE_OK);
    printf("ok   commands and named requests\n");
}

/* The default objects of quorvex-sim, in its order. */
static const char* const sim_objects[] = {"SE1", "SE2", "ST1", "TT1", "CSC1", "CSC2", "Events", "VT1"};

/* A callback registered with no context of its own. */
static long no_context_records;
/* Starts at 1 and drops to 0 if any call brings a non-NULL context. */
static int no_context_seen_null = 1;
static void count_without_context(void* context, const unsigned char* record, int record_count,
                                  const char* object_name) {
    (void)record;
    (void)record_count;
    (void)object_name;
    if (context != NULL) no_context_seen_null = 0;
    ++no_context_records;
}

/* Ends the main thread's wait from the SE stream's thread: a cancel after
   some records, or a disconnect. The main thread fills one of these, hands
   it over with the callback's registration and reads its result only once
   the stream's thread has been joined. */
struct ender {
    kovane_client* client;
    int disconnect; /* 0: cancel */
    /* Counts this ender's calls; each ender starts at 0, so the second one again lets 50 records
       pass before it acts. */
    long records;
    /* Set on the first acting call, so the records that keep arriving after it do nothing more. */
    int done;
    int result;
};

/* Records 1 to 50 only count; the 51st cancels or disconnects. All fields are touched only on SE's
   thread until the main thread has joined it. */
static void end_waits(void* context, const unsigned char* record, int record_count, const char* object_name) {
    struct ender* e = (struct ender*)context;
    (void)record;
    (void)record_count;
    (void)object_name;
    if (e->done || ++e->records <= 50) return;
    e->done = 1;
    /* Allowed from a callback; a disconnect stops the streams and does not
       wait for their threads. */
    e->result = e->disconnect ? kovane_disconnect(e->client) : kovane_cancel(e->client);
}

static void check_streams(kovane_client* client) {
    struct kind_count counts[KOVANE_KIND_COUNT];
    enum { kMax = 256 };
    /* 256 CSC records of 1044 bytes, 267,264 bytes, kept static rather than on the stack. */
    static unsigned char records[kMax * 1044];
    int32_t ids[kMax];
    int64_t times[kMax];
    /* One expected sequence per CSC object, indexed by the object index read from the record: 0
       for CSC1, 1 for CSC2. */
    uint32_t next_sequence[2] = {0, 0};
    int heard[2] = {0, 0};
    long pulled = 0, out_of_step = 0, misnamed = 0, untimed = 0;
    /* Starts at 99, so a pull that never writes the loss count fails the later check that it is 0. */
    uint64_t not_queued = 99;
    int count, k, i, waited;
    int64_t before_pulls;
    kovane_stream_health health;

    count = kovane_get_objects_and_types(client);
    CHECK(count == 8);
    for (i = 0; i < count && i < 8; ++i) CHECK(strcmp(kovane_object_name(client, i), sim_objects[i]) == 0);
    CHECK(strcmp(kovane_object_type(client, 4), "CscAcqEnt") == 0);
    CHECK(kovane_object_name(client, 8) == NULL && kovane_object_name(client, -1) == NULL);

    /* Every kind to a callback but EV, which has one with no context; CSC
       to a queue as well. */
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        counts[k].kind = k;
        counts[k].records = 0;
        counts[k].bad = 0;
        if (k != KOVANE_EV) CHECK(kovane_set_callback(client, k, count_record, &counts[k]) == KOVANE_OK);
    }
    CHECK(kovane_set_callback(client, KOVANE_EV, count_without_context, NULL) == KOVANE_OK);
    /* CSC goes to its callback and to a queue of 20000 at once. The queue is large enough that
       none of the 500 pulled records is lost. */
    CHECK(kovane_enable_pull(client, KOVANE_CSC, 20000) == KOVANE_OK);
    /* Taken before the opens, so every receive time and last_receive_time must be at or after it. */
    before_pulls = kovane_now();
    for (i = 0; i < count; ++i) {
        CHECK(kovane_open_stream(client, kovane_object_name(client, i), kovane_object_type(client, i)) == 1);
    }
    /* Opens are counted: a second open says 2, each close the opens left. */
    CHECK(kovane_open_stream(client, "SE1", "SEScAcqEnt") == 2);
    CHECK(kovane_close_stream(client, "SE1", "SEScAcqEnt") == 1);

    /* Each kind delivers within a generous while. */
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        health.size = sizeof health;
        /* Polls every 50 ms, for up to 30 s, until this kind has delivered 20 records. */
        for (waited = 0; waited < 30000; waited += 50) {
            CHECK(kovane_get_stream_health(client, k, &health) == KOVANE_OK);
            if (health.records_delivered >= 20) break;
            pause_ms(50);
        }
        CHECK(health.connected == 1 && health.records_delivered >= 20 && health.last_receive_time >= before_pulls);
        /* The call keeps the size it was given and leaves reserved at 0. */
        CHECK(health.size == sizeof health && health.reserved == 0);
        printf("%s %s records: %lu delivered\n", health.records_delivered >= 20 ? "ok  " : "FAIL",
               kovane_kind_name(k), (unsigned long)health.records_delivered);
    }

    /* The CSC queue: every record, whole, named as the server numbered it,
       each object's sequence unbroken, each with its receive time. */
    while (pulled < 500) {
        /* Takes up to 256 records and waits at most 5 s for the first. ids and times get one entry
           per record pulled. */
        const int n = kovane_pull_records(client, KOVANE_CSC, records, kMax, 5000, 0, ids, times, &not_queued);
        CHECK(n > 0);
        if (n <= 0) break;
        for (i = 0; i < n; ++i) {
            const unsigned char* record = records + (size_t)i * 1044;
            /* The test reads the object index at byte 16, and again at byte 8 where it must match,
               and the sequence at byte 12. */
            const uint32_t index = get32(record + 16);
            const uint32_t sequence = get32(record + 12);
            const char* name = kovane_record_name(client, ids[i]);
            /* A receive time must lie between before_pulls and now, and must not go back within
               one pull. */
            if (times[i] < before_pulls || times[i] > kovane_now() || (i > 0 && times[i] < times[i - 1])) ++untimed;
            /* Index 0 must be named CSC1 and index 1 CSC2. A record that fails is counted as
               misnamed and kept out of the sequence check. */
            if (index > 1 || name == NULL || strcmp(name, index == 0 ? "CSC1" : "CSC2") != 0 ||
                get32(record + 8) != index) {
                ++misnamed;
                continue;
            }
            /* An object's first record sets where its sequence starts. After sequence 7, only 8
               counts as in step. */
            if (heard[index] && sequence != next_sequence[index]) ++out_of_step;
            heard[index] = 1;
            next_sequence[index] = sequence + 1;
        }
        pulled += n;
    }
    CHECK(misnamed == 0 && out_of_step == 0 && not_queued == 0 && untimed == 0);
    health.size = sizeof health;
    CHECK(kovane_get_stream_health(client, KOVANE_CSC, &health) == KOVANE_OK);
    CHECK(health.queue_capacity == 20000 && health.records_not_queued == 0);
    /* Every record pulled or still queued was delivered first, so delivered can be no smaller than
       their sum. */
    CHECK(health.records_delivered >= (uint64_t)pulled + health.records_queued);
    printf("%s CSC pulled: %ld records in order, named, timed, none lost\n",
           misnamed == 0 && out_of_step == 0 && not_queued == 0 && untimed == 0 ? "ok  " : "FAIL", pulled);

    /* A wait ends at once when something else ends it: a cancel and then a
       disconnect, each from the SE stream's callback, while this thread
       waits on TT's queue, whose object is closed. */
    {
        unsigned char tt[304];
        int64_t start;
        int result;
        /* The first open of TT1 is closed, leaving 0 opens, so no further TT records arrive. */
        CHECK(kovane_close_stream(client, "TT1", "TTScAcqEnt") == 0);
        CHECK(kovane_enable_pull(client, KOVANE_TT, 10) == KOVANE_OK);
        /* Records that came before the close are drained, so the coming wait finds TT's queue
           empty. */
        pause_ms(100);
        while (kovane_pull_records(client, KOVANE_TT, tt, 1, 0, 0, NULL, NULL, NULL) > 0) {
        }
        static struct ender canceller, disconnecter;
        canceller.client = disconnecter.client = client;
        disconnecter.disconnect = 1;
        /* 99 is a value no call returns, so it shows whether the callback ever acted. */
        canceller.result = disconnecter.result = 99;
        CHECK(kovane_set_callback(client, KOVANE_SE, end_waits, &canceller) == KOVANE_OK);
        start = kovane_now();
        /* Would wait 20 s on the empty TT queue. The canceller, after its 51st SE record, is
           expected to end it within 5 s. */
        result = kovane_pull_records(client, KOVANE_TT, tt, 1, 20000, 0, NULL, NULL, NULL);
        CHECK(result == KOVANE_E_CANCELLED && ms_since(start) < 5000);
        CHECK(text_has(kovane_last_error(), "cancelled"));
        printf("%s a cancel from a callback ended a wait of 20 s after %ld ms: %s\n",
               result == KOVANE_E_CANCELLED ? "ok  " : "FAIL", (long)ms_since(start), kovane_error_name(result));
        /* The check expects the connection to stay up, since the cancel met no request under way. */
        CHECK(kovane_is_connected(client) == 1); /* no request was under way */
        CHECK(kovane_set_callback(client, KOVANE_SE, end_waits, &disconnecter) == KOVANE_OK);
        start = kovane_now();
        /* A time-out of -1 waits with no limit; only the callback's disconnect can end it. */
        result = kovane_wait(client, KOVANE_TT, -1);
        CHECK(result == KOVANE_E_NOT_CONNECTED && ms_since(start) < 5000);
        printf("%s a disconnect from a callback ended a wait with no time-out after %ld ms: %s\n",
               result == KOVANE_E_NOT_CONNECTED ? "ok  " : "FAIL", (long)ms_since(start), kovane_error_name(result));
        /* A disconnect of this thread waits for the stream threads the
           callback's disconnect stopped; what they wrote is then to be read. */
        CHECK(kovane_disconnect(client) == KOVANE_E_NOT_CONNECTED);
        CHECK(canceller.result == KOVANE_OK && disconnecter.result == KOVANE_OK);
    }

    CHECK(kovane_is_connected(client) == 0);
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) {
        health.size = sizeof health;
        CHECK(kovane_get_stream_health(client, k, &health) == KOVANE_OK && health.connected == 0);
        CHECK(counts[k].bad == 0);
    }
    CHECK(no_context_records > 0 && no_context_seen_null);
    printf("%s a callback registered with a NULL context got its records and the NULL\n",
           no_context_records > 0 && no_context_seen_null ? "ok  " : "FAIL");
    /* The records queued before the end are still there to be taken. */
    CHECK(kovane_pull_records(client, KOVANE_CSC, records, kMax, 0, 0, NULL, NULL, NULL) >= 0);
    printf("ok   disconnected: every stream down\n");
}

/* The SE stream ends after exactly reset_after records; a queue of 50 that
   nobody empties meanwhile keeps the first 50 and counts the rest. */
static void check_exact_loss(kovane_client* client, const char* server, long reset_after) {
    /* Fifty SE records of 112 bytes fill the queue. The pull asks for ten more than that, to show
       that no more than the capacity comes out. */
    enum { kCapacity = 50 };
    static unsigned char records[(kCapacity + 10) * 112];
    int32_t ids[kCapacity + 10];
    uint64_t not_queued = 0;
    uint32_t expected[2] = {0, 0};
    int i, n, waited, in_order = 1;
    kovane_stream_health health;

    /* The queue is enabled before the connection, so it takes SE records from the very first one. */
    CHECK(kovane_enable_pull(client, KOVANE_SE, kCapacity) == KOVANE_OK);
    CHECK(kovane_connect(client, server, 1) == KOVANE_OK);
    CHECK(kovane_get_objects_and_types(client) > 0);
    CHECK(kovane_open_stream(client, "SE1", "SEScAcqEnt") == 1);
    CHECK(kovane_open_stream(client, "SE2", "SEScAcqEnt") == 1);
    health.size = sizeof health;
    /* Waits up to 60 s for the reset: the stream shows as not connected after delivering at least
       one record. */
    for (waited = 0; waited < 60000; waited += 50) {
        CHECK(kovane_get_stream_health(client, KOVANE_SE, &health) == KOVANE_OK);
        if (!health.connected && health.records_delivered > 0) break;
        pause_ms(50);
    }
    CHECK(health.connected == 0);
    /* With RESET-AFTER 200: 200 delivered, 50 queued, and 200 - 50 = 150 not queued. */
    CHECK(health.records_delivered == (uint64_t)reset_after);
    CHECK(health.records_not_queued == (uint64_t)reset_after - kCapacity);
    CHECK(health.records_queued == kCapacity);

    /* Asks for 60 records and must get exactly the 50 held. The pull's not_queued must report the
       same 150. */
    n = kovane_pull_records(client, KOVANE_SE, records, kCapacity + 10, 0, 0, ids, NULL, &not_queued);
    CHECK(n == kCapacity);
    CHECK(not_queued == (uint64_t)reset_after - kCapacity);
    /* The oldest were kept: each object's records from its first, unbroken. */
    for (i = 0; i < n; ++i) {
        const unsigned char* record = records + (size_t)i * 112;
        const uint32_t index = get32(record + 16);
        const char* name = kovane_record_name(client, ids[i]);
        /* Each object's sequence must start at 0 and rise by one. That proves the queue kept the
           oldest records, not the newest. */
        if (index > 1 || get32(record + 12) != expected[index] || name == NULL ||
            strcmp(name, index == 0 ? "SE1" : "SE2") != 0) {
            in_order = 0;
            break;
        }
        ++expected[index];
    }
    CHECK(in_order);
    printf("%s a full queue: the first %d records kept, the other %lu of %ld counted as not queued\n",
           in_order && n == kCapacity ? "ok  " : "FAIL", n, (unsigned long)not_queued, reset_after);
    /* Empty, with its stream ended: a pull says so at once, whatever its time-out. */
    {
        const int64_t start = kovane_now();
        /* The queue is empty and the stream has ended, so the pull returns the lost-connection
           code without waiting out its 20 s. */
        n = kovane_pull_records(client, KOVANE_SE, records, kCapacity, 20000, 0, ids, NULL, &not_queued);
        CHECK(n == KOVANE_E_CONNECTION_LOST && ms_since(start) < 5000);
        CHECK(text_has(kovane_last_error(), "SE: the stream's data connection has ended"));
        printf("%s a pull after the stream ended: %s after %ld ms\n", n == KOVANE_E_CONNECTION_LOST ? "ok  " : "FAIL",
               kovane_error_name(n), (long)ms_since(start));
    }
}

/* The one message box of the library becomes a failure's text. */
static void check_bad_frame(const char* server, int command_port) {
    /* Both ports are the bad-frame server's command port, the only port that server is given. */
    kovane_client* client = kovane_create_on_ports(command_port, command_port);
    char reply[64] = "unchanged";
    int result;
    CHECK(client != NULL);
    CHECK(kovane_connect(client, server, 0) == KOVANE_OK);
    result = kovane_send_command(client, "-GetTimestamp", reply, sizeof reply, NULL);
    /* On the protocol error the caller's buffer must keep "unchanged". */
    CHECK(result == KOVANE_E_PROTOCOL && strcmp(reply, "unchanged") == 0);
    CHECK(text_has(kovane_last_error(), "this Version of Tamberlow Network Communication is not Supported"));
    /* The frame of another version also ends the connection. */
    CHECK(kovane_is_connected(client) == 0);
    printf("%s a reply of another version: %s, \"%s\", no box\n", result == KOVANE_E_PROTOCOL ? "ok  " : "FAIL",
           kovane_error_name(result), kovane_last_error());
    CHECK(kovane_destroy(client) == KOVANE_OK);
}

/* argv holds the program name and the seven values in the usage line, so argc must be 8. */
int main(int argc, char** argv) {
    kovane_client* client;
    kovane_client* reset_client;
    if (argc != 8) {
        fprintf(stderr,
                "usage: kovane_c_test SERVER QUERY-PORT COMMAND-PORT RESET-QUERY-PORT RESET-COMMAND-PORT "
                "RESET-AFTER BAD-FRAME-COMMAND-PORT\n");
        return 2;
    }
    /* Unbuffered, so every result line is already printed even if the program dies partway. */
    setvbuf(stdout, NULL, _IONBF, 0);

    check_kinds();
    check_version_and_codes();

    /* The clock: a client whose TT stream is up and never brings records. */
    clock_client = kovane_create_on_ports(atoi(argv[2]), atoi(argv[3]));
    CHECK(clock_client != NULL);
    CHECK(kovane_enable_pull(clock_client, clock_kind, 1) == KOVANE_OK);
    CHECK(kovane_connect(clock_client, argv[1], 1) == KOVANE_OK);

    client = kovane_create_on_ports(atoi(argv[2]), atoi(argv[3]));
    CHECK(client != NULL);
    /* The misuse wrappers all act on fixture, so it must point at the client before run_misuses. */
    fixture = client;
    /* The misuse cases must leave this text in the reply buffer; take_state compares its copies. */
    strcpy(reply_buffer, "unchanged");
    /* Gives "a second queue" a queue to find, and gives the health snapshots an SE queue to
       compare. */
    CHECK(kovane_enable_pull(client, KOVANE_SE, 8) == KOVANE_OK);
    run_misuses(UNCONNECTED);
    CHECK(kovane_connect(client, argv[1], 1) == KOVANE_OK);
    CHECK(kovane_is_connected(client) == 1 && kovane_are_we_connected(client) == KOVANE_OK);
    /* The misuse cases that need the server's object list run after it has been fetched here. */
    CHECK(kovane_get_objects_and_types(client) == 8);
    run_misuses(CONNECTED);
    check_requests(client);
    check_streams(client);
    CHECK(kovane_destroy(client) == KOVANE_OK);

    /* The second server resets its SE stream after RESET-AFTER records, so delivered, queued and
       lost counts can be checked to the record. */
    reset_client = kovane_create_on_ports(atoi(argv[4]), atoi(argv[5]));
    CHECK(reset_client != NULL);
    check_exact_loss(reset_client, argv[1], atol(argv[6]));
    CHECK(kovane_destroy(reset_client) == KOVANE_OK);

    check_bad_frame(argv[1], atoi(argv[7]));

    /* Destroyed last, because pause_ms still uses it in check_exact_loss. */
    CHECK(kovane_destroy(clock_client) == KOVANE_OK);
    /* A destroy of NULL is expected to return KOVANE_OK. */
    CHECK(kovane_destroy(NULL) == KOVANE_OK);
    printf("%s\n", failures == 0 ? "kovane_c_test passed" : "kovane_c_test FAILED");
    return failures == 0 ? 0 : 1;
}
