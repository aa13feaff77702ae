/*
 * The Kovane client's C interface, for programs in C, C#, MATLAB, Python and
 * C++ built with another compiler: the same client as <kovane/KovaneClient.h>
 * behind an opaque handle, in libkovane.so or kovane.dll.
 *
 * Plain C99. Results are plain ints: 1 for success and 0 for failure where
 * the C++ operation gives true or false; nothing throws across this
 * interface. Texts are narrow, NUL-terminated strings.
 *
 * Records reach the application in either of two ways, per kind of stream:
 *  - a callback, called on that stream's own thread for every record;
 *  - a bounded queue, filled by the stream's thread and emptied by
 *    kovane_pull_records on the application's thread. A full queue never
 *    overwrites: the records that could not be queued are counted, and the
 *    count comes back with every pull and in the stream's health.
 *
 * One request at a time per handle (a command and its one reply share the
 * one command connection); the health, the pulls of different kinds and the
 * callbacks may run on any thread meanwhile.
 */
#ifndef KOVANE_KOVANE_C_H
#define KOVANE_KOVANE_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(KOVANE_C_BUILDING)
#define KOVANE_API __declspec(dllexport)
#else
#define KOVANE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KOVANE_API __attribute__((visibility("default")))
#else
#define KOVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One client: its command connection, its six stream servers, its log, and
   its pull queues. Made by kovane_create, ended by kovane_destroy. */
typedef struct kovane_client kovane_client;

/* The six kinds of live data stream, in the order of StreamKind. */
enum kovane_kind {
    KOVANE_SE = 0,  /* single electrode spike records, 112 bytes */
    KOVANE_ST = 1,  /* stereotrode spike records, 176 bytes */
    KOVANE_TT = 2,  /* tetrode spike records, 304 bytes */
    KOVANE_CSC = 3, /* continuously sampled channel records, 1044 bytes */
    KOVANE_EV = 4,  /* event records, 184 bytes */
    KOVANE_VT = 5,  /* video tracker records, 1828 bytes */
    KOVANE_KIND_COUNT = 6
};

/* The server's fixed ports: the port-query port and the direct command port. */
#define KOVANE_PORT_QUERY_PORT 26200
#define KOVANE_DIRECT_COMMAND_PORT 26100

/* --- The kinds (no handle needed) -------------------------------------- */

/* "SE", "ST", "TT", "CSC", "EV" or "VT"; NULL for a number that is no kind. */
KOVANE_API const char* kovane_kind_name(int kind);
/* The server's data type of the kind's objects: "SEScAcqEnt", "STScAcqEnt",
   "TTScAcqEnt", "CscAcqEnt", "EventAcqEnt" or "VTAcqEnt"; NULL for no kind. */
KOVANE_API const char* kovane_kind_data_type(int kind);
/* The size of one record of the kind in bytes; 0 for no kind. */
KOVANE_API int kovane_record_size(int kind);
/* The kind whose records an object of this data type sends (compared
   exactly); -1 for a type of none. */
KOVANE_API int kovane_kind_of_data_type(const char* data_type);

/* --- The handle --------------------------------------------------------- */

/* A client for the server's own ports; NULL when it could not be made. */
KOVANE_API kovane_client* kovane_create(void);
/* The same with the two ports moved (a stand-in server on other ports). */
KOVANE_API kovane_client* kovane_create_on_ports(int port_query_port, int direct_command_port);
/* Disconnects, stops the streams (waiting for a callback under way) and
   frees everything, the pull queues and their names included. NULL is
   ignored. Never call it from a callback. */
KOVANE_API void kovane_destroy(kovane_client* client);

/* --- The connection ----------------------------------------------------- */

/* Connects to server_name (e.g. "localhost"): with use_next_available_port
   non-zero, the port-query port names a command port, and the direct command
   port is tried when the query port cannot be reached; with 0, only the
   direct command port. Then sets up the six streams. 1 on success; 0 when
   the connection could not be made, when one was up already, or when the
   stream set-up failed (kovane_is_connected then says whether the command
   connection stayed up). */
KOVANE_API int kovane_connect(kovane_client* client, const char* server_name, int use_next_available_port);
/* Ends the connection; 0 when none was up. */
KOVANE_API int kovane_disconnect(kovane_client* client);
/* 1 when the server answers a request now (one exchange with the server). */
KOVANE_API int kovane_are_we_connected(kovane_client* client);
/* 1 while the command connection is up, without asking the server: a
   request that failed on the connection (sent or received nothing, timed
   out) has closed it, and this then reads 0. */
KOVANE_API int kovane_is_connected(const kovane_client* client);
/* The longest a connect, and each send and receive of a request, waits for
   the server (10000 ms unless changed). */
KOVANE_API void kovane_set_command_timeout(kovane_client* client, int milliseconds);

/* --- Commands ------------------------------------------------------------ */

/* Sends command and reads its text reply into reply[0..reply_size), cut to
   fit and always NUL-terminated (when reply_size > 0). *reply_length, when
   reply_length is not NULL, receives the length of the whole reply without
   its NUL: when it is reply_size or more the reply was cut, and
   kovane_last_reply gives it whole. 1 when a reply arrived; 0 when the
   command could not be sent or no reply came (the buffer is then left as it
   was). */
KOVANE_API int kovane_send_command(kovane_client* client, const char* command, char* reply, size_t reply_size,
                                   size_t* reply_length);
/* The whole text of the last reply kovane_send_command received, as above;
   returns its length without the NUL (0 before any). */
KOVANE_API size_t kovane_last_reply(const kovane_client* client, char* reply, size_t reply_size);

/* --- The server's named requests --------------------------------------- */
/* Each sends one command ending in the name and reads its reply; 0 at once
   while not connected. Integer out-parameters are 0 on entry and take the
   values the reply carries; success is a status of 0 or more. */

KOVANE_API int kovane_set_application_name(kovane_client* client, const char* name);
KOVANE_API int kovane_set_computer_name(kovane_client* client);
KOVANE_API int kovane_request_ring_buffer_size(kovane_client* client, const char* name, int* first_value,
                                               int* second_value);
/* The reply's raw bytes into buffer, cut to buffer_size; *bytes_copied says
   how many. The whole buffer is zeroed first. */
KOVANE_API int kovane_request_ring_buffer(kovane_client* client, const char* name, unsigned char* buffer,
                                          int buffer_size, int* bytes_copied);
KOVANE_API int kovane_request_sampling_frequency(kovane_client* client, const char* name, int* frequency);
KOVANE_API int kovane_request_ad_range(kovane_client* client, const char* name, int* first_value, int* second_value);
/* The reply's text after its first blank into result, as kovane_send_command
   gives a reply (cut to fit, NUL-terminated, *result_length the whole). */
KOVANE_API int kovane_request_feature(kovane_client* client, const char* name, int number, char* result,
                                      size_t result_size, size_t* result_length);
KOVANE_API int kovane_log_message(kovane_client* client, const char* text, int number);

/* --- The connection's texts (no traffic) ------------------------------- */
/* Each copies its text into text[0..text_size), cut to fit and
   NUL-terminated, and returns the whole text's length without the NUL, as
   snprintf does. "Not Connected" before the first connection. */

KOVANE_API size_t kovane_get_server_name(const kovane_client* client, char* text, size_t text_size);
KOVANE_API size_t kovane_get_server_ip_address(const kovane_client* client, char* text, size_t text_size);
KOVANE_API size_t kovane_get_server_application_name(const kovane_client* client, char* text, size_t text_size);

/* --- Objects and streams ------------------------------------------------ */

/* Asks the server for its objects and their data types; *count receives how
   many. The texts are then read with kovane_object_name and
   kovane_object_type, valid until the next call of this function or
   kovane_destroy. On 0 the earlier lists stay. */
KOVANE_API int kovane_get_objects_and_types(kovane_client* client, int* count);
/* NULL for an index outside the lists. */
KOVANE_API const char* kovane_object_name(const kovane_client* client, int index);
KOVANE_API const char* kovane_object_type(const kovane_client* client, int index);

/* Starts or stops the records of one object (a pair the last
   kovane_get_objects_and_types gave). Opens are counted: only the close that
   balances the last open stops the records. */
KOVANE_API int kovane_open_stream(kovane_client* client, const char* object_name, const char* data_type);
KOVANE_API int kovane_close_stream(kovane_client* client, const char* object_name, const char* data_type);

/* --- Callbacks ------------------------------------------------------------ */

/* A record callback, the same for all six kinds. Called on the stream's own
   thread, one record at a time; callbacks of different kinds run on
   different threads and may overlap.
     context      the pointer registered with it
     record       the record's bytes exactly as the server sent them, valid
                  only until the callback returns: copy what you keep
     record_count the number of records at record: always 1
     object_name  the record's source object, valid until the callback returns */
typedef void (*kovane_stream_callback)(void* context, const unsigned char* record, int record_count,
                                       const char* object_name);

/* Registers the kind's callback, replacing any earlier one; a NULL callback
   or a NULL context switches it off. It goes on across reconnections. 0 for
   a number that is no kind. */
KOVANE_API int kovane_set_callback(kovane_client* client, int kind, kovane_stream_callback callback, void* context);

/* --- Pull delivery ------------------------------------------------------- */

/* Gives the kind a queue of capacity whole records, which its stream's
   thread fills from now on, beside any callback. Everything is allocated
   here: queuing a record only copies it. Once per kind and handle: 0 when
   the kind has a queue already, for capacity < 1, or when the memory could
   not be had. */
KOVANE_API int kovane_enable_pull(kovane_client* client, int kind, int capacity);

/* Takes up to max_records whole records of the kind from its queue, oldest
   first, into buffer. When the queue is empty, waits up to timeout_ms (0:
   not at all) for the first to arrive.
     record_stride       the bytes from one record's start in buffer to the
                         next: 0 for kovane_record_size(kind), records back
                         to back; more leaves room between them (a record
                         inside a larger structure of the caller's). buffer
                         holds max_records strides.
     name_ids            when not NULL, max_records entries: the id of each
                         record's source object name, for kovane_record_name
     records_not_queued  when not NULL: how many records of the kind found
                         the queue full and were dropped, since
                         kovane_enable_pull
   Returns the number of records taken (0 when none came in time), or -1
   when the kind has no queue or an argument is unusable. One pull at a time
   per kind; pulls of different kinds may run at once. */
KOVANE_API int kovane_pull_records(kovane_client* client, int kind, void* buffer, int max_records, int timeout_ms,
                                   int record_stride, int32_t* name_ids, uint64_t* records_not_queued);

/* The object name of an id that kovane_pull_records gave, valid until
   kovane_destroy; NULL for an id it never gave. Every object name that
   reaches a queue keeps one id for the handle's life. */
KOVANE_API const char* kovane_record_name(const kovane_client* client, int32_t name_id);

/* --- Stream health --------------------------------------------------------- */

typedef struct kovane_stream_health {
    uint64_t records_delivered;  /* records handed on (to a callback or a queue) */
    uint64_t records_rejected;   /* dropped: their source field named no object */
    uint64_t bytes_received;     /* on the stream's data connection */
    uint64_t records_not_queued; /* dropped: the kind's queue was full */
    uint64_t records_queued;     /* waiting in the kind's queue now */
    int32_t connected;           /* 1 while the server's data connection is up */
    int32_t queue_capacity;      /* records; 0 without a queue */
} kovane_stream_health;

/* Fills *health for one kind; no traffic and no lock, from any thread, a
   callback included. 0 for a number that is no kind. */
KOVANE_API int kovane_get_stream_health(const kovane_client* client, int kind, kovane_stream_health* health);

/* Connections to one kind's stream port that came from neither the server's
   host nor this computer: each was closed at once, and the stream went on
   waiting for the server's own. A function of its own, so that programs built
   with the struct above keep its size. The same rules as for the health; 0
   for a number that is no kind. */
KOVANE_API int kovane_get_connections_refused(const kovane_client* client, int kind, uint64_t* refused);

/* --- The log --------------------------------------------------------------- */

/* Opens the client's diagnostic log (before kovane_connect, to log the
   connection's own steps). Until then every entry is dropped. */
KOVANE_API int kovane_open_log_file(kovane_client* client, const char* file_name);

#ifdef __cplusplus
}
#endif

#endif /* KOVANE_KOVANE_C_H */
