/** \file
 * The Kovane client's C interface, for programs in C, C#, MATLAB, Python and
 * C++ built with another compiler: the same client as <kovane/KovaneClient.h>
 * behind an opaque handle, in libkovane.so.1 or kovane.dll.
 *
 * Plain C99, kept as a library's ABI is kept: no struct of this header
 * changes its size (the two that a later version might extend carry their
 * size in their first field), and a program built against version 1.x runs
 * with any later 1.y.
 *
 * Results
 *   Every function that can fail returns KOVANE_OK (0), a count (0 or more)
 *   where it says so, or a negative code of enum kovane_error. Functions that
 *   return a pointer or a size keep their type and set the last error when
 *   they fail. kovane_last_error() then says in words what failed, and
 *   kovane_last_error_code() which code it was; both are the calling
 *   thread's own and are left as they were by a call that succeeds.
 *   Nothing throws across this interface. Texts are narrow NUL-terminated
 *   strings.
 *
 * Records reach the application in either of two ways, per kind of stream:
 *  - a callback, called on that stream's own thread for every record;
 *  - a bounded queue, filled by the stream's thread and emptied by
 *    kovane_pull_records on any thread. A full queue never overwrites: the
 *    records that could not be queued are counted, and the count comes back
 *    with every pull and in the stream's health.
 *
 * Threads
 *   Every function may be called from any thread. Requests (every function
 *   that talks to the server: connect, disconnect, commands, named requests,
 *   the object lists, open and close) take turns on a lock of the handle and
 *   are never interleaved on the connection. Pulls, waits, the health and
 *   the callbacks' registration take no part in that lock.
 *
 *   From a record callback the application may call everything except
 *   kovane_connect and kovane_destroy, which return KOVANE_E_IN_CALLBACK
 *   there. A request from a callback waits for its turn
 *   like any other; a disconnect from a callback stops every stream of the
 *   handle and returns without waiting for their threads, which end once
 *   their callbacks have returned.
 *
 * Waits that end
 *   A wait for records (kovane_pull_records, kovane_wait) ends when records
 *   come, at its time-out, or at once with its own code when the handle is
 *   disconnected (KOVANE_E_NOT_CONNECTED), when the kind's data connection
 *   ends (KOVANE_E_CONNECTION_LOST), when kovane_cancel is called
 *   (KOVANE_E_CANCELLED) or when kovane_destroy begins (KOVANE_E_CLOSED).
 *   A time-out of 0 polls; a negative time-out waits until one of those.
 *   A request waits for the server at most the command time-out (10 s
 *   unless changed) for each send and receive.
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

/* --- The version ------------------------------------------------------------ */

/** The version of the interface this header describes: a library of the same
   major version and an equal or later minor version serves a program built
   with it. The major version. */
#define KOVANE_VERSION_MAJOR 1
/** The minor version: functions added, none changed. */
#define KOVANE_VERSION_MINOR 2
/** The patch version: faults mended, the interface unchanged. */
#define KOVANE_VERSION_PATCH 0
/** 10000 * major + 100 * minor + patch: 10200 for 1.2.0. */
#define KOVANE_VERSION (KOVANE_VERSION_MAJOR * 10000 + KOVANE_VERSION_MINOR * 100 + KOVANE_VERSION_PATCH)

/** The library's own version, which may be later than the header's: returns
   it as KOVANE_VERSION does, and stores its parts where the pointers are not
   NULL. */
KOVANE_API int kovane_version(int* major, int* minor, int* patch);
/** The same as text: "1.2.0". */
KOVANE_API const char* kovane_version_string(void);

/* --- Results ------------------------------------------------------------------ */

/** The results of the functions that can fail: 0 for success, a negative
   code for each failure a caller may need to tell apart. */
enum kovane_error {
    KOVANE_OK = 0, /**< success */
    /** An argument is unusable: a NULL handle or pointer, a number that is no
       kind, a count or size out of range. kovane_last_error names it. */
    KOVANE_E_ARGUMENT = -1,
    /** No connection is up: never made, ended by kovane_disconnect, or found
       lost by an earlier call. */
    KOVANE_E_NOT_CONNECTED = -2,
    /** The connection went down during this call: the server closed or reset
       it, or a send or receive failed. For a pull: the kind's data
       connection ended. */
    KOVANE_E_CONNECTION_LOST = -3,
    /** The server did not answer within the command time-out; the connection
       has been closed. */
    KOVANE_E_TIMED_OUT = -4,
    /** Memory could not be had. */
    KOVANE_E_NO_MEMORY = -5,
    /** Already so: connected already, or the kind has a queue already. */
    KOVANE_E_ALREADY = -6,
    /** Not allowed from a record callback (see Threads above). */
    KOVANE_E_IN_CALLBACK = -7,
    /** Ended by kovane_cancel. */
    KOVANE_E_CANCELLED = -8,
    /** The server answered the request with a failure status. */
    KOVANE_E_REFUSED = -9,
    /** kovane_destroy has begun on the handle. */
    KOVANE_E_CLOSED = -10,
    /** A size computed from the arguments does not fit this platform's
       memory (a queue's capacity times its record size on a 32-bit
       system). */
    KOVANE_E_TOO_LARGE = -11,
    /** The kind has no pull queue: kovane_enable_pull first. */
    KOVANE_E_NO_QUEUE = -12,
    /** Not an object and data type that the server's lists paired. */
    KOVANE_E_UNKNOWN_OBJECT = -13,
    /** A close of an object that is not open. */
    KOVANE_E_NOT_OPEN = -14,
    /** The server could not be reached: refused, an unknown host, no route,
       or no answer to the connect within the command time-out. */
    KOVANE_E_CONNECT_FAILED = -15,
    /** The command connection is up, but the data streams could not be set
       up; the connection stays up (kovane_disconnect ends it). */
    KOVANE_E_STREAM_SETUP = -16,
    /** The server sent what is no valid frame or reply; the connection has
       been closed. */
    KOVANE_E_PROTOCOL = -17,
    /** The system refused: a file could not be opened, a thread or socket
       could not be made. */
    KOVANE_E_SYSTEM = -18,
    /** A fault of the library itself; kovane_last_error says what. */
    KOVANE_E_INTERNAL = -19
};

/** The calling thread's last failure: a text that says which call failed and
   why (the argument, the request, the system's error), and its code. ""
   and KOVANE_OK before any failure on this thread. The text stays valid
   until the thread's next failing call. */
KOVANE_API const char* kovane_last_error(void);
/** The code of the calling thread's last failure; KOVANE_OK before any. */
KOVANE_API int kovane_last_error_code(void);
/** The code's name: "KOVANE_E_TIMED_OUT"; "KOVANE_OK" for 0; NULL for a
   number that is no code. */
KOVANE_API const char* kovane_error_name(int code);

/** One client: its command connection, its six stream servers, its log, and
   its pull queues. Made by kovane_create, ended by kovane_destroy. */
typedef struct kovane_client kovane_client;

/* --- The kinds (no handle needed) ---------------------------------------- */

/** The six kinds of live data stream, in the order of StreamKind. */
enum kovane_kind {
    KOVANE_SE = 0,  /**< single electrode spike records, 112 bytes */
    KOVANE_ST = 1,  /**< stereotrode spike records, 176 bytes */
    KOVANE_TT = 2,  /**< tetrode spike records, 304 bytes */
    KOVANE_CSC = 3, /**< continuously sampled channel records, 1044 bytes */
    KOVANE_EV = 4,  /**< event records, 184 bytes */
    KOVANE_VT = 5,  /**< video tracker records, 1828 bytes */
    KOVANE_KIND_COUNT = 6
};

/** The server's port-query port, which names a command port for a client. */
#define KOVANE_PORT_QUERY_PORT 26200
/** The server's direct command port. */
#define KOVANE_DIRECT_COMMAND_PORT 26100

/** "SE", "ST", "TT", "CSC", "EV" or "VT"; NULL (KOVANE_E_ARGUMENT) for a
   number that is no kind. */
KOVANE_API const char* kovane_kind_name(int kind);
/** The server's data type of the kind's objects: "SEScAcqEnt", "STScAcqEnt",
   "TTScAcqEnt", "CscAcqEnt", "EventAcqEnt" or "VTAcqEnt"; NULL
   (KOVANE_E_ARGUMENT) for no kind. */
KOVANE_API const char* kovane_kind_data_type(int kind);
/** The size of one record of the kind in bytes, or KOVANE_E_ARGUMENT. */
KOVANE_API int kovane_record_size(int kind);
/** The kind whose records an object of this data type sends (compared
   exactly), or KOVANE_E_ARGUMENT for a type of none. */
KOVANE_API int kovane_kind_of_data_type(const char* data_type);

/* --- Time ----------------------------------------------------------------------- */

/** Now on the steady clock that receive times are read from, in nanoseconds
   from a fixed point of this computer (its start, on most systems). It never
   goes back and is not moved by changes to the time of day. A program stamps
   its own events with it (a stimulus, a key press, a frame) to set them
   beside the records' receive times. */
KOVANE_API int64_t kovane_now(void);

/* --- The handle ---------------------------------------------------------------- */

/** A client for the server's own ports; NULL when it could not be made
   (KOVANE_E_NO_MEMORY, KOVANE_E_SYSTEM). Nothing is sent until
   kovane_connect. */
KOVANE_API kovane_client* kovane_create(void);
/** The same with the two ports moved, each 1 to 65535 (a server on other
   ports, a stand-in); NULL and KOVANE_E_ARGUMENT for a port out of range. */
KOVANE_API kovane_client* kovane_create_on_ports(int port_query_port, int direct_command_port);
/** Ends every call in progress on the handle (their waits and requests end
   with KOVANE_E_CLOSED) and waits for each to return; then disconnects,
   stops the streams (waiting for any callback under way) and frees
   everything, the pull queues and their names included. NULL is ignored
   (KOVANE_OK). KOVANE_E_IN_CALLBACK from a record callback of this handle,
   and nothing is freed. Calling anything with the handle after this
   returned is the caller's error. */
KOVANE_API int kovane_destroy(kovane_client* client);
/** Ends every wait for records on the handle that is in progress now, with
   KOVANE_E_CANCELLED, and a request under way with KOVANE_E_CANCELLED too;
   such a request closes the connection (its reply might come late and
   would answer the next request), which kovane_connect makes anew. Waits
   and requests begun after this are not affected. Any thread, a signal
   handler's thread or a callback included; KOVANE_OK. */
KOVANE_API int kovane_cancel(kovane_client* client);

/* --- The connection ------------------------------------------------------------- */

/** Connects to server_name (e.g. "localhost"): with use_next_available_port
   non-zero, the port-query port names a command port, and the direct command
   port is tried when the query port cannot be reached; with 0, only the
   direct command port. Then sets up the six streams.
   KOVANE_OK, or KOVANE_E_ALREADY, KOVANE_E_CONNECT_FAILED,
   KOVANE_E_STREAM_SETUP (the command connection stays up),
   KOVANE_E_CONNECTION_LOST, KOVANE_E_TIMED_OUT, KOVANE_E_PROTOCOL,
   KOVANE_E_REFUSED (the port-query port named no port),
   KOVANE_E_CANCELLED, KOVANE_E_IN_CALLBACK, KOVANE_E_ARGUMENT. */
KOVANE_API int kovane_connect(kovane_client* client, const char* server_name, int use_next_available_port);
/** Ends the connection: closes every object still open, stops the six
   streams and closes the command connection. Every wait for records on the
   handle ends with KOVANE_E_NOT_CONNECTED; the records already queued stay
   to be pulled. KOVANE_OK, or KOVANE_E_NOT_CONNECTED when none was up. */
KOVANE_API int kovane_disconnect(kovane_client* client);
/** Asks the server whether it answers now (one exchange): KOVANE_OK when it
   does, else KOVANE_E_NOT_CONNECTED, KOVANE_E_CONNECTION_LOST,
   KOVANE_E_TIMED_OUT, KOVANE_E_PROTOCOL or KOVANE_E_CANCELLED. */
KOVANE_API int kovane_are_we_connected(kovane_client* client);
/** 1 while the command connection is up, 0 otherwise, without asking the
   server: a request that failed on the connection has closed it. */
KOVANE_API int kovane_is_connected(const kovane_client* client);
/** The longest a connect, and each send and receive of a request, waits for
   the server: 1 ms or more (10000 ms unless changed). KOVANE_OK or
   KOVANE_E_ARGUMENT. */
KOVANE_API int kovane_set_command_timeout(kovane_client* client, int milliseconds);
/** Whether a reply frame with a bad header shows a message box (a modal one
   on Windows) besides failing with KOVANE_E_PROTOCOL: 0 (the default) puts
   its text only into the last error and the log. KOVANE_OK. */
KOVANE_API int kovane_set_message_boxes(kovane_client* client, int show);

/* --- Commands ---------------------------------------------------------------------- */

/** Sends command and reads its text reply into reply[0..reply_size), cut to
   fit and always NUL-terminated (when reply_size > 0). *reply_length, when
   reply_length is not NULL, receives the length of the whole reply without
   its NUL: when it is reply_size or more the reply was cut, and
   kovane_last_reply gives it whole. KOVANE_OK when a reply arrived, whatever
   it says; else KOVANE_E_NOT_CONNECTED, KOVANE_E_CONNECTION_LOST,
   KOVANE_E_TIMED_OUT, KOVANE_E_PROTOCOL, KOVANE_E_CANCELLED,
   KOVANE_E_ARGUMENT, KOVANE_E_NO_MEMORY (the buffer is then left as it
   was). */
KOVANE_API int kovane_send_command(kovane_client* client, const char* command, char* reply, size_t reply_size,
                                   size_t* reply_length);
/** The whole text of the last reply kovane_send_command received on this
   handle, as above; returns its length without the NUL (0 before any). */
KOVANE_API size_t kovane_last_reply(const kovane_client* client, char* reply, size_t reply_size);

/* --- The server's named requests ----------------------------------------------------- */
/* Each sends one command ending in the name and reads its reply. Integer
   out-parameters are 0 on entry and take the values the reply carries.
   KOVANE_OK for a status of 0 or more; KOVANE_E_REFUSED for a negative
   status (the values read are still stored); else the codes of
   kovane_send_command. */

/** "-SetApplicationName name"; KOVANE_OK when any reply arrived. */
KOVANE_API int kovane_set_application_name(kovane_client* client, const char* name);
/** "-SetComputerName" and this computer's name; KOVANE_OK when any reply
   arrived. */
KOVANE_API int kovane_set_computer_name(kovane_client* client);
/** "-RequestRingBufferSize name": a status, then two integers. */
KOVANE_API int kovane_request_ring_buffer_size(kovane_client* client, const char* name, int* first_value,
                                               int* second_value);
/** The reply's raw bytes into buffer, cut to buffer_size; *bytes_copied says
   how many. The whole buffer is zeroed first. KOVANE_OK when a reply
   arrived. */
KOVANE_API int kovane_request_ring_buffer(kovane_client* client, const char* name, unsigned char* buffer,
                                          int buffer_size, int* bytes_copied);
/** "-RequestSamplingFrequency name": a status, then one integer. */
KOVANE_API int kovane_request_sampling_frequency(kovane_client* client, const char* name, int* frequency);
/** "-RequestADRange name": a status, then two integers. */
KOVANE_API int kovane_request_ad_range(kovane_client* client, const char* name, int* first_value, int* second_value);
/** The reply's text after its first blank into result, as kovane_send_command
   gives a reply (cut to fit, NUL-terminated, *result_length the whole).
   KOVANE_E_REFUSED also for a reply with no blank. */
KOVANE_API int kovane_request_feature(kovane_client* client, const char* name, int number, char* result,
                                      size_t result_size, size_t* result_length);
/** "-LogMessage text number"; KOVANE_OK when any reply arrived. */
KOVANE_API int kovane_log_message(kovane_client* client, const char* text, int number);

/* --- The connection's texts (no traffic) ---------------------------------------------- */
/* Each copies its text into text[0..text_size), cut to fit and
   NUL-terminated, and returns the whole text's length without the NUL, as
   snprintf does. "Not Connected" before the first connection. 0 and
   KOVANE_E_ARGUMENT for a NULL handle. */

/** The name the connection was made to, as given to kovane_connect. */
KOVANE_API size_t kovane_get_server_name(const kovane_client* client, char* text, size_t text_size);
/** The server's IPv4 address in dotted decimal. */
KOVANE_API size_t kovane_get_server_ip_address(const kovane_client* client, char* text, size_t text_size);
/** The server's application name, as it answered "-RequestApplicationName";
   the last server's after a disconnect. */
KOVANE_API size_t kovane_get_server_application_name(const kovane_client* client, char* text, size_t text_size);

/* --- Objects and streams ------------------------------------------------------------------ */

/** Asks the server for its objects and their data types and returns how
   many there are (0 or more), or a code as for kovane_send_command
   (KOVANE_E_REFUSED for a failure status). The texts are then read with
   kovane_object_name and kovane_object_type, valid until the next call of
   this function on the handle or kovane_destroy. On failure the earlier
   lists stay. */
KOVANE_API int kovane_get_objects_and_types(kovane_client* client);
/** The name of the object at index; NULL (KOVANE_E_ARGUMENT) for an index
   outside the lists. */
KOVANE_API const char* kovane_object_name(const kovane_client* client, int index);
/** The data type of the object at index, as kovane_object_name. */
KOVANE_API const char* kovane_object_type(const kovane_client* client, int index);

/** Starts the records of one object (a pair the last
   kovane_get_objects_and_types gave). Opens are counted, and each is
   announced to the server. Returns the object's open count after this open
   (1 or more), or KOVANE_E_UNKNOWN_OBJECT, KOVANE_E_NOT_CONNECTED or a code
   as for kovane_send_command. */
KOVANE_API int kovane_open_stream(kovane_client* client, const char* object_name, const char* data_type);
/** Counts one open of the object down; the close that balances its last open
   stops the records and is announced to the server. Returns the opens left
   (0: the records stopped), or KOVANE_E_NOT_OPEN, KOVANE_E_ARGUMENT (no
   kind has this data type) or a code as for kovane_send_command. A
   disconnect closes every object, however many times it was opened. */
KOVANE_API int kovane_close_stream(kovane_client* client, const char* object_name, const char* data_type);

/* --- Callbacks ------------------------------------------------------------------------------------ */

/** A record callback, the same for all six kinds. Called on the stream's own
   thread, one record at a time; callbacks of different kinds run on
   different threads and may overlap.
     context      the pointer registered with it, NULL included
     record       the record's bytes exactly as the server sent them, valid
                  only until the callback returns: copy what you keep
     record_count the number of records at record: always 1
     object_name  the record's source object, valid for the handle's life
   kovane_receive_time(client, kind) gives the record's receive time. */
typedef void (*kovane_stream_callback)(void* context, const unsigned char* record, int record_count,
                                       const char* object_name);

/** Registers the kind's callback with its context, replacing any earlier
   one; a NULL callback switches it off. It goes on across reconnections.
   KOVANE_OK or KOVANE_E_ARGUMENT. */
KOVANE_API int kovane_set_callback(kovane_client* client, int kind, kovane_stream_callback callback, void* context);

/** The time on kovane_now's clock at which the kind's latest records were
   received: inside a callback, the time of the record being handed to it;
   elsewhere, of the latest. One receive brings in many records at once, and
   they share its time. 0 before any record, and for a number that is no
   kind (KOVANE_E_ARGUMENT). */
KOVANE_API int64_t kovane_receive_time(const kovane_client* client, int kind);

/* --- Pull delivery ---------------------------------------------------------------------------------- */

/** Gives the kind a queue of capacity whole records, which its stream's
   thread fills from now on, beside any callback. Everything is allocated
   here: queuing a record only copies it. KOVANE_OK, or KOVANE_E_ALREADY
   (once per kind and handle), KOVANE_E_ARGUMENT (capacity below 1),
   KOVANE_E_TOO_LARGE (capacity times the record size does not fit this
   system's memory), KOVANE_E_NO_MEMORY. */
KOVANE_API int kovane_enable_pull(kovane_client* client, int kind, int capacity);

/** Takes up to max_records whole records of the kind from its queue, oldest
   first, into buffer. When the queue is empty, waits up to timeout_ms for
   the first to arrive (0: not at all; negative: until records come or the
   wait is ended, see Waits that end).
     record_stride       the bytes from one record's start in buffer to the
                         next: 0 for kovane_record_size(kind), records back
                         to back; more leaves room between them (a record
                         inside a larger structure of the caller's). buffer
                         holds max_records strides.
     name_ids            when not NULL, max_records entries: the id of each
                         record's source object, for kovane_record_name
     receive_times       when not NULL, max_records entries: when each
                         record was received, on kovane_now's clock
     records_not_queued  when not NULL: how many records of the kind found
                         the queue full and were dropped since
                         kovane_enable_pull, read before the records were
                         taken
   Entries past the records taken are left as they were, in buffer and in
   both arrays: a binding that fills name_ids with -1 beforehand can tell
   how many were taken from the array alone.
   Returns the number of records taken (0 when none came in time), or
   KOVANE_E_NO_QUEUE, KOVANE_E_ARGUMENT, KOVANE_E_TOO_LARGE, and, with an
   empty queue only, KOVANE_E_NOT_CONNECTED, KOVANE_E_CONNECTION_LOST,
   KOVANE_E_CANCELLED or KOVANE_E_CLOSED. Records already queued are taken
   whatever became of the connection. Several threads may pull one kind at
   once; each record goes to one of them. */
KOVANE_API int kovane_pull_records(kovane_client* client, int kind, void* buffer, int max_records, int timeout_ms,
                                   int record_stride, int32_t* name_ids, int64_t* receive_times,
                                   uint64_t* records_not_queued);

/** Waits as kovane_pull_records does, but takes nothing: returns the number
   of records queued (1 or more) once there are any, 0 at the time-out, or
   the codes of kovane_pull_records. A binding waits in short slices with it
   (to stay interruptible) and then takes with a pull whose time-out is 0. */
KOVANE_API int kovane_wait(kovane_client* client, int kind, int timeout_ms);

/** The object name of an id that kovane_pull_records gave, valid until
   kovane_destroy; NULL (KOVANE_E_ARGUMENT) for an id it never gave. Ids are
   0 or more and stable for the handle's life: a name keeps its id across
   new object lists and reconnections. */
KOVANE_API const char* kovane_record_name(const kovane_client* client, int32_t name_id);

/* --- Stream health ------------------------------------------------------------------------------- */

/** How one kind's stream is doing: whether its data connection is up, what
   came through it and what its queue holds. The figures count from the
   handle's creation and go on across reconnections. */
typedef struct kovane_stream_health {
    /** Set by the caller to sizeof(kovane_stream_health): the library fills
       no more than this, so a later version's fields never overrun a
       program built with this one. */
    uint32_t size;
    int32_t connected;              /**< 1 while the server's data connection is up */
    uint64_t records_delivered;     /**< records handed on (to a callback or a queue) */
    uint64_t records_rejected;      /**< dropped: their source field named no object */
    uint64_t bytes_received;        /**< on the stream's data connection */
    uint64_t records_not_queued;    /**< dropped: the kind's queue was full */
    uint64_t records_queued;        /**< waiting in the kind's queue now */
    uint64_t connections_refused;   /**< to the stream's port, not from the server's host; closed at once */
    int64_t last_receive_time;      /**< of the latest record, on kovane_now's clock; 0 before any */
    int32_t queue_capacity;         /**< records; 0 without a queue */
    int32_t reserved;               /**< 0 */
} kovane_stream_health;

/** Fills *health for one kind; no traffic and no lock, from any thread, a
   callback included. KOVANE_OK, or KOVANE_E_ARGUMENT (no kind, a NULL
   pointer, or a size below that of the fields up to queue_capacity). */
KOVANE_API int kovane_get_stream_health(const kovane_client* client, int kind, kovane_stream_health* health);

/* --- The server's clock on ours --------------------------------------------------------------------- */

/** A mapping between the server's clock (its "-GetTimestamp" replies, in
   microseconds) and kovane_now's clock, estimated from round trips. Zero
   it and set size before the first kovane_estimate_clock; each later
   estimate into the same struct refines the drift. */
typedef struct kovane_clock {
    uint32_t size;                 /**< set by the caller: sizeof(kovane_clock) */
    int32_t estimates;             /**< estimates taken into it; 0 before the first */
    int64_t local_time;            /**< ns, kovane_now's clock: when the latest estimate holds */
    int64_t server_time;           /**< us, the server's clock at local_time */
    double uncertainty;            /**< us at local_time: half the best round trip + the server's 1 us */
    double round_trip;             /**< us: the shortest round trip of the latest burst */
    double drift;                  /**< ppm: how much faster the server's clock runs than ours; 0 until 2 estimates */
    double drift_uncertainty;      /**< ppm */
    int64_t first_local_time;      /**< the first estimate's, from which the drift is measured */
    int64_t first_server_time;     /**< the first estimate's server_time */
    double first_uncertainty;      /**< the first estimate's uncertainty */
    double reserved;               /**< 0 */
} kovane_clock;

/** Takes a burst of round_trips "-GetTimestamp" requests (1 to 10000; 20
   to 50 serve well), each a request like any other, and keeps the one with
   the shortest round trip: the server's time is taken to be that of its
   midpoint. Updates *clock: the latest estimate, and from the first and
   this one the drift. KOVANE_OK or the codes of kovane_send_command. */
KOVANE_API int kovane_estimate_clock(kovane_client* client, int round_trips, kovane_clock* clock);
/** The server's time (us) at a local time (ns, kovane_now's clock), and
   where uncertainty is not NULL its uncertainty in us: the estimate's, plus
   the drift's uncertainty times the time since the estimate. 0 and
   KOVANE_E_ARGUMENT for a clock with no estimate. */
KOVANE_API int64_t kovane_clock_to_server(const kovane_clock* clock, int64_t local_time, double* uncertainty);
/** The local time (ns, kovane_now's clock) at a server time (us), with its
   uncertainty in us. */
KOVANE_API int64_t kovane_clock_to_local(const kovane_clock* clock, int64_t server_time, double* uncertainty);

/* --- The log ------------------------------------------------------------------------------------- */

/** Opens the client's diagnostic log (before kovane_connect, to log the
   connection's own steps). Until then every entry is dropped. KOVANE_OK or
   KOVANE_E_SYSTEM. */
KOVANE_API int kovane_open_log_file(kovane_client* client, const char* file_name);

#ifdef __cplusplus
}
#endif

#endif /* KOVANE_KOVANE_C_H */
