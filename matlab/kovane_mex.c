/* The MEX gateway of the Kovane client for MATLAB and Octave:
 *
 *     kovane_mex(COMMAND, ...)
 *
 * one function over the C interface (<kovane/kovane_c.h>), used by the class
 * +kovane/Client.m. It uses only the MEX API that MATLAB and Octave share.
 *
 * Clients are known to MATLAB as opaque numbers, looked up on every call: a
 * number that names no client (closed, or never made) is an error, never a
 * pointer followed. While any client exists the MEX file stays locked, since
 * the library's stream threads run inside it.
 *
 * No MATLAB function is called from a stream thread: records reach MATLAB
 * only through the pull queues. A pull never blocks (waits are short calls
 * of "wait" in a loop of the class, so Ctrl-C is seen between them), and the
 * records one pull took are held here until the class confirms, with the
 * next pull or wait of that kind, that it handed them on: an interrupt
 * between the take and the hand-over leaves them for the next pull.
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <kovane/kovane_c.h>

#include "mex.h"

/* ---- Errors ------------------------------------------------------------------------------- */

/* The MATLAB error identifier of each code of enum kovane_error, by -code. */
static const char* const kIdentifiers[] = {
    "kovane:ok",           "kovane:argument",      "kovane:notConnected", "kovane:lost",
    "kovane:timedOut",     "kovane:noMemory",      "kovane:already",      "kovane:inCallback",
    "kovane:cancelled",    "kovane:refused",       "kovane:closed",       "kovane:tooLarge",
    "kovane:noQueue",      "kovane:unknownObject", "kovane:notOpen",      "kovane:connectFailed",
    "kovane:streamSetup",  "kovane:protocol",      "kovane:system",       "kovane:internal",
};

static const char* IdentifierOf(int code) {
    if (code < 0 && -code < (int)(sizeof kIdentifiers / sizeof kIdentifiers[0])) return kIdentifiers[-code];
    return "kovane:internal";
}

/* Raises the error of a code the library returned, with the library's text. */
static void FailWith(int code) {
    const char* text = kovane_last_error();
    mexErrMsgIdAndTxt(IdentifierOf(code), "%s", text != NULL && text[0] != '\0' ? text : "kovane: a failure");
}

static int Check(int result) {
    if (result < 0) FailWith(result);
    return result;
}

static void FailArgument(const char* command, const char* what) {
    mexErrMsgIdAndTxt("kovane:argument", "%s: %s", command, what);
}

/* ---- Clients -------------------------------------------------------------------------------- */

/* The records of one kind that the last pull took: held until the class
   confirms the part it was given, or gives them again. */
typedef struct Batch {
    unsigned char* records;
    int32_t* ids;
    int64_t* times;
    int room;        /* records the buffers hold */
    int first;       /* the first record held */
    int count;       /* records held from first on */
    int given;       /* of them, handed out by the last reply and not yet confirmed */
    double token;    /* that reply's token */
    uint64_t notQueued;
} Batch;

typedef struct Client {
    double handle;
    kovane_client* client;
    kovane_clock clock;
    Batch batches[KOVANE_KIND_COUNT];
} Client;

static Client** gClients = NULL;
static int gClientCount = 0;
static int gClientRoom = 0;
/* Handles are never used twice while the MEX file is loaded, and start from
   a number of its load time, so a stale number rarely names a new client. */
static double gNextHandle = 0;
static double gNextToken = 1;
/* A test's fault point: the milliseconds a pull that took records spins
   before it returns, so that an interrupt can land between take and hand-over. */
static int gHoldAfterTake = 0;

static void FreeBatch(Batch* b) {
    free(b->records);
    free(b->ids);
    free(b->times);
    memset(b, 0, sizeof *b);
}

static void FreeClient(Client* c) {
    int k;
    kovane_destroy(c->client);
    for (k = 0; k < KOVANE_KIND_COUNT; ++k) FreeBatch(&c->batches[k]);
    free(c);
}

/* At unload or exit: every client still alive goes with the code its threads run. */
static void AtExit(void) {
    int i;
    for (i = 0; i < gClientCount; ++i) FreeClient(gClients[i]);
    free(gClients);
    gClients = NULL;
    gClientCount = gClientRoom = 0;
}

static Client* AddClient(kovane_client* client) {
    Client* c;
    if (gClientCount == gClientRoom) {
        const int room = gClientRoom == 0 ? 8 : 2 * gClientRoom;
        Client** grown = (Client**)realloc(gClients, (size_t)room * sizeof *grown);
        if (grown == NULL) return NULL;
        gClients = grown;
        gClientRoom = room;
    }
    c = (Client*)calloc(1, sizeof *c);
    if (c == NULL) return NULL;
    if (gNextHandle == 0) gNextHandle = 1 + (double)((kovane_now() / 1000000) % 1000000) * 1000;
    c->handle = gNextHandle++;
    c->client = client;
    c->clock.size = sizeof c->clock;
    gClients[gClientCount++] = c;
    if (gClientCount == 1) mexLock();
    return c;
}

static void RemoveClient(int index) {
    gClients[index] = gClients[--gClientCount];
    if (gClientCount == 0) mexUnlock();
}

static int IndexOf(double handle) {
    int i;
    for (i = 0; i < gClientCount; ++i) {
        if (gClients[i]->handle == handle) return i;
    }
    return -1;
}

/* ---- Arguments ------------------------------------------------------------------------------ */

static double NumberArg(const char* command, int nrhs, const mxArray* prhs[], int at, const char* what) {
    const mxArray* a = at < nrhs ? prhs[at] : NULL;
    if (a == NULL || !(mxIsNumeric(a) || mxIsLogical(a)) || mxIsComplex(a) || mxGetNumberOfElements(a) != 1) {
        mexErrMsgIdAndTxt("kovane:argument", "%s: %s must be a real number", command, what);
    }
    return mxGetScalar(a);
}

/* A whole number from low to high; Inf is high. */
static int IntArg(const char* command, int nrhs, const mxArray* prhs[], int at, const char* what, int low, int high) {
    const double v = NumberArg(command, nrhs, prhs, at, what);
    if (v == INFINITY && high == INT_MAX) return INT_MAX;
    if (!(v >= low && v <= high) || v != floor(v)) {
        mexErrMsgIdAndTxt("kovane:argument", "%s: %s must be a whole number from %d to %d", command,
                          what, low, high);
    }
    return (int)v;
}

/* The text argument; mxFree it (MATLAB frees it too should an error come first). */
static char* TextArg(const char* command, int nrhs, const mxArray* prhs[], int at, const char* what) {
    const mxArray* a = at < nrhs ? prhs[at] : NULL;
    char* text;
    if (a == NULL || !mxIsChar(a) || (mxGetM(a) > 1 && mxGetN(a) > 0)) {
        mexErrMsgIdAndTxt("kovane:argument", "%s: %s must be text (a char row)", command, what);
    }
    text = mxArrayToString(a);
    if (text == NULL) mexErrMsgIdAndTxt("kovane:noMemory", "%s: no memory for %s", command, what);
    return text;
}

static Client* ClientArg(const char* command, int nrhs, const mxArray* prhs[]) {
    const mxArray* a = nrhs > 1 ? prhs[1] : NULL;
    int index;
    if (a == NULL || !mxIsDouble(a) || mxIsComplex(a) || mxGetNumberOfElements(a) != 1) {
        mexErrMsgIdAndTxt("kovane:argument", "%s: the client's handle must be a number", command);
    }
    index = IndexOf(mxGetScalar(a));
    if (index < 0) {
        mexErrMsgIdAndTxt("kovane:closed", "%s: no client has the handle %.17g: it was closed, or never made",
                          command, mxGetScalar(a));
    }
    return gClients[index];
}

static int KindArg(const char* command, int nrhs, const mxArray* prhs[], int at) {
    return IntArg(command, nrhs, prhs, at, "the kind", 0, KOVANE_KIND_COUNT - 1);
}

/* ---- Results -------------------------------------------------------------------------------- */

static mxArray* Text(const char* text) { return mxCreateString(text != NULL ? text : ""); }

static mxArray* Number(double value) { return mxCreateDoubleScalar(value); }

static mxArray* Row(mwSize n) { return mxCreateUninitNumericMatrix(1, n, mxDOUBLE_CLASS, mxREAL); }

/* plhs has room for max(nlhs, 1) outputs: one more is let go. */
static void Put(int nlhs, mxArray* plhs[], int at, mxArray* value) {
    if (at == 0 || at < nlhs) {
        plhs[at] = value;
    } else {
        mxDestroyArray(value);
    }
}

/* ---- The commands --------------------------------------------------------------------------- */

typedef void (*Command)(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

static void Version(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    (void)name, (void)nlhs, (void)nrhs, (void)prhs;
    plhs[0] = Text(kovane_version_string());
    if (nlhs > 1) plhs[1] = Number(kovane_version(NULL, NULL, NULL));
}

static void Now(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    (void)name, (void)nlhs, (void)nrhs, (void)prhs;
    plhs[0] = Number((double)kovane_now() / 1e9);
}

static void KindOfDataType(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    char* type = TextArg(name, nrhs, prhs, 1, "the data type");
    const int kind = kovane_kind_of_data_type(type);
    mxFree(type);
    (void)nlhs;
    plhs[0] = Number(Check(kind));
}

static void KindInfo(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const int kind = KindArg(name, nrhs, prhs, 1);
    plhs[0] = Text(kovane_kind_name(kind));
    if (nlhs > 1) plhs[1] = Text(kovane_kind_data_type(kind));
    if (nlhs > 2) plhs[2] = Number(kovane_record_size(kind));
}

static void HoldAfterTake(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    (void)nlhs, (void)plhs;
    gHoldAfterTake = IntArg(name, nrhs, prhs, 1, "the milliseconds", 0, 60000);
}

static void Create(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const int query = nrhs > 1 ? IntArg(name, nrhs, prhs, 1, "the port-query port", 1, 65535) : KOVANE_PORT_QUERY_PORT;
    const int direct =
        nrhs > 2 ? IntArg(name, nrhs, prhs, 2, "the direct command port", 1, 65535) : KOVANE_DIRECT_COMMAND_PORT;
    kovane_client* client = kovane_create_on_ports(query, direct);
    Client* c;
    (void)nlhs;
    if (client == NULL) FailWith(kovane_last_error_code());
    c = AddClient(client);
    if (c == NULL) {
        kovane_destroy(client);
        mexErrMsgIdAndTxt("kovane:noMemory", "%s: no memory for another client", name);
    }
    mexAtExit(AtExit);
    plhs[0] = Number(c->handle);
}

static void Destroy(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    (void)nlhs, (void)plhs;
    RemoveClient(IndexOf(c->handle));
    FreeClient(c);
}

static void Connect(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    char* server = TextArg(name, nrhs, prhs, 2, "the server's name");
    const int next = nrhs > 3 ? NumberArg(name, nrhs, prhs, 3, "use-next-available-port") != 0 : 1;
    const int result = kovane_connect(c->client, server, next);
    (void)nlhs, (void)plhs;
    mxFree(server);
    if (result == KOVANE_E_STREAM_SETUP) {
        /* Without its streams the connection is of no use here: it goes too. */
        char text[1024];
        strncpy(text, kovane_last_error(), sizeof text - 1);
        text[sizeof text - 1] = '\0';
        kovane_disconnect(c->client);
        mexErrMsgIdAndTxt(IdentifierOf(result), "%s", text);
    }
    Check(result);
}

static void Disconnect(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const int result = kovane_disconnect(c->client);
    (void)nlhs;
    if (result != KOVANE_E_NOT_CONNECTED) Check(result);
    plhs[0] = mxCreateLogicalScalar(result == KOVANE_OK);
}

static void IsConnected(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    (void)nlhs;
    plhs[0] = mxCreateLogicalScalar(kovane_is_connected(c->client) == 1);
}

static void AreWeConnected(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    (void)nlhs;
    plhs[0] = mxCreateLogicalScalar(kovane_are_we_connected(c->client) == KOVANE_OK);
}

static void SetCommandTimeout(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    (void)nlhs, (void)plhs;
    Check(kovane_set_command_timeout(c->client, IntArg(name, nrhs, prhs, 2, "the milliseconds", 1, INT_MAX)));
}

static void OpenLog(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    char* file = TextArg(name, nrhs, prhs, 2, "the file's name");
    const int result = kovane_open_log_file(c->client, file);
    (void)nlhs, (void)plhs;
    mxFree(file);
    Check(result);
}

static void SendCommand(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    char* command = TextArg(name, nrhs, prhs, 2, "the command");
    char reply[4096];
    size_t length = 0;
    const int result = kovane_send_command(c->client, command, reply, sizeof reply, &length);
    (void)nlhs;
    mxFree(command);
    Check(result);
    if (length < sizeof reply) {
        plhs[0] = Text(reply);
    } else {
        char* whole = (char*)mxMalloc(length + 1);
        kovane_last_reply(c->client, whole, length + 1);
        plhs[0] = Text(whole);
        mxFree(whole);
    }
}

/* The connection's texts: 'name', 'address' or 'application'. */
static void ServerText(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    char* which = TextArg(name, nrhs, prhs, 2, "which text");
    size_t (*get)(const kovane_client*, char*, size_t) = NULL;
    char* text;
    size_t length;
    (void)nlhs;
    if (strcmp(which, "name") == 0) get = kovane_get_server_name;
    if (strcmp(which, "address") == 0) get = kovane_get_server_ip_address;
    if (strcmp(which, "application") == 0) get = kovane_get_server_application_name;
    mxFree(which);
    if (get == NULL) FailArgument(name, "the text is 'name', 'address' or 'application'");
    length = get(c->client, NULL, 0);
    text = (char*)mxMalloc(length + 1);
    get(c->client, text, length + 1);
    plhs[0] = Text(text);
    mxFree(text);
}

static void Objects(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const int count = Check(kovane_get_objects_and_types(c->client));
    mxArray* names = mxCreateCellMatrix(1, (mwSize)count);
    mxArray* types = mxCreateCellMatrix(1, (mwSize)count);
    int i;
    for (i = 0; i < count; ++i) {
        mxSetCell(names, (mwIndex)i, Text(kovane_object_name(c->client, i)));
        mxSetCell(types, (mwIndex)i, Text(kovane_object_type(c->client, i)));
    }
    plhs[0] = names;
    if (nlhs > 1) plhs[1] = types;
    else mxDestroyArray(types);
}

/* 'open' and 'close': the object's open count after the call. */
static void OpenOrClose(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    char* object = TextArg(name, nrhs, prhs, 2, "the object's name");
    char* type = TextArg(name, nrhs, prhs, 3, "the data type");
    const int result = strcmp(name, "open") == 0 ? kovane_open_stream(c->client, object, type)
                                                 : kovane_close_stream(c->client, object, type);
    (void)nlhs;
    mxFree(object);
    mxFree(type);
    plhs[0] = Number(Check(result));
}

static void EnablePull(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const int kind = KindArg(name, nrhs, prhs, 2);
    (void)nlhs, (void)plhs;
    Check(kovane_enable_pull(c->client, kind, IntArg(name, nrhs, prhs, 3, "the capacity", 1, INT_MAX)));
}

/* The class confirms that it handed on what the last reply gave it. */
static void Confirm(Batch* b, int nrhs, const mxArray* prhs[], int at) {
    if (b->given > 0 && at < nrhs && mxIsDouble(prhs[at]) && mxGetNumberOfElements(prhs[at]) == 1 &&
        mxGetScalar(prhs[at]) == b->token) {
        b->first += b->given;
        b->count -= b->given;
    }
    b->given = 0;
}

/* kovane_mex('wait', h, kind, ms, confirmed): records ready (1 or more), or 0
   at the time-out; the codes of kovane_wait raise. */
static void Wait(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const int kind = KindArg(name, nrhs, prhs, 2);
    const int timeout = IntArg(name, nrhs, prhs, 3, "the time-out", 0, INT_MAX);
    Batch* b = &c->batches[kind];
    (void)nlhs;
    Confirm(b, nrhs, prhs, 4);
    plhs[0] = Number(b->count > 0 ? b->count : Check(kovane_wait(c->client, kind, timeout)));
}

static int Grow(Batch* b, int records, int size) {
    unsigned char* r;
    int32_t* ids;
    int64_t* times;
    if (records <= b->room) return 1;
    r = (unsigned char*)realloc(b->records, (size_t)records * (size_t)size);
    if (r != NULL) b->records = r;
    ids = (int32_t*)realloc(b->ids, (size_t)records * sizeof *ids);
    if (ids != NULL) b->ids = ids;
    times = (int64_t*)realloc(b->times, (size_t)records * sizeof *times);
    if (times != NULL) b->times = times;
    if (r == NULL || ids == NULL || times == NULL) return 0;
    b->room = records;
    return 1;
}

/* [records, ids, times, notQueued, token] = kovane_mex('pull', h, kind, max, confirmed):
   up to max records of the kind, taken now or given again; never waits.
   records is uint8, one record per column. */
static void Pull(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const int kind = KindArg(name, nrhs, prhs, 2);
    int max = IntArg(name, nrhs, prhs, 3, "the most records", 1, INT_MAX);
    const int size = kovane_record_size(kind);
    Batch* b = &c->batches[kind];
    mxArray *records, *ids, *times;
    int give, i;
    Confirm(b, nrhs, prhs, 4);
    if (b->count == 0) {
        kovane_stream_health health;
        uint64_t notQueued = 0;
        int taken;
        /* No use asking for more than the queue can hold. */
        health.size = sizeof health;
        if (kovane_get_stream_health(c->client, kind, &health) == KOVANE_OK && health.queue_capacity > 0 &&
            max > health.queue_capacity) {
            max = health.queue_capacity;
        }
        if (!Grow(b, max, size)) {
            mexErrMsgIdAndTxt("kovane:noMemory", "%s: no memory for %d records of %d bytes", name, max,
                              size);
        }
        taken = Check(kovane_pull_records(c->client, kind, b->records, max, 0, 0, b->ids, b->times, &notQueued));
        b->first = 0;
        b->count = taken;
        b->notQueued = notQueued;
        if (taken > 0 && gHoldAfterTake > 0) {
            const int64_t until = kovane_now() + (int64_t)gHoldAfterTake * 1000000;
            while (kovane_now() < until) {
            }
        }
    }
    give = b->count < max ? b->count : max;
    records = mxCreateUninitNumericMatrix((mwSize)size, (mwSize)give, mxUINT8_CLASS, mxREAL);
    if (give > 0) {
        memcpy(mxGetData(records), b->records + (size_t)b->first * (size_t)size, (size_t)give * (size_t)size);
    }
    ids = Row((mwSize)give);
    times = Row((mwSize)give);
    for (i = 0; i < give; ++i) {
        ((double*)mxGetData(ids))[i] = b->ids[b->first + i];
        ((double*)mxGetData(times))[i] = (double)b->times[b->first + i] / 1e9;
    }
    /* A caller that takes no token takes no part in confirming. */
    b->given = nlhs >= 5 ? give : 0;
    if (nlhs < 5) {
        b->first += give;
        b->count -= give;
    }
    b->token = gNextToken++;
    Put(nlhs, plhs, 0, records);
    Put(nlhs, plhs, 1, ids);
    Put(nlhs, plhs, 2, times);
    Put(nlhs, plhs, 3, Number((double)b->notQueued));
    Put(nlhs, plhs, 4, Number(b->token));
}

/* The names of the record name ids from to to - 1; "" for an id no pull gave. */
static void RecordNames(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const int from = IntArg(name, nrhs, prhs, 2, "the first id", 0, INT32_MAX);
    const int to = IntArg(name, nrhs, prhs, 3, "the id past the last", from, INT32_MAX);
    mxArray* names;
    int i;
    (void)nlhs;
    if (to - from > 1000000) FailArgument(name, "at most a million names at once");
    names = mxCreateCellMatrix(1, (mwSize)(to - from));
    for (i = from; i < to; ++i) mxSetCell(names, (mwIndex)(i - from), Text(kovane_record_name(c->client, i)));
    plhs[0] = names;
}

static void Health(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char* const kFields[] = {"connected",      "recordsDelivered", "recordsRejected",
                                          "bytesReceived",  "recordsNotQueued", "recordsQueued",
                                          "queueCapacity",  "connectionsRefused", "lastReceiveTime"};
    Client* c = ClientArg(name, nrhs, prhs);
    const int kind = KindArg(name, nrhs, prhs, 2);
    kovane_stream_health h;
    mxArray* s;
    (void)nlhs;
    memset(&h, 0, sizeof h);
    h.size = sizeof h;
    Check(kovane_get_stream_health(c->client, kind, &h));
    s = mxCreateStructMatrix(1, 1, (int)(sizeof kFields / sizeof kFields[0]), (const char**)kFields);
    mxSetField(s, 0, "connected", mxCreateLogicalScalar(h.connected != 0));
    mxSetField(s, 0, "recordsDelivered", Number((double)h.records_delivered));
    mxSetField(s, 0, "recordsRejected", Number((double)h.records_rejected));
    mxSetField(s, 0, "bytesReceived", Number((double)h.bytes_received));
    mxSetField(s, 0, "recordsNotQueued", Number((double)h.records_not_queued));
    mxSetField(s, 0, "recordsQueued", Number((double)h.records_queued));
    mxSetField(s, 0, "queueCapacity", Number(h.queue_capacity));
    mxSetField(s, 0, "connectionsRefused", Number((double)h.connections_refused));
    mxSetField(s, 0, "lastReceiveTime", Number((double)h.last_receive_time / 1e9));
    plhs[0] = s;
}

static mxArray* ClockStruct(const kovane_clock* k) {
    static const char* const kFields[] = {"estimates", "localTime", "serverTime",      "uncertainty",
                                          "roundTrip", "drift",     "driftUncertainty"};
    mxArray* s = mxCreateStructMatrix(1, 1, (int)(sizeof kFields / sizeof kFields[0]), (const char**)kFields);
    mxSetField(s, 0, "estimates", Number(k->estimates));
    mxSetField(s, 0, "localTime", Number((double)k->local_time / 1e9));
    mxSetField(s, 0, "serverTime", Number((double)k->server_time));
    mxSetField(s, 0, "uncertainty", Number(k->uncertainty));
    mxSetField(s, 0, "roundTrip", Number(k->round_trip));
    mxSetField(s, 0, "drift", Number(k->drift));
    mxSetField(s, 0, "driftUncertainty", Number(k->drift_uncertainty));
    return s;
}

static void EstimateClock(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const int trips = nrhs > 2 ? IntArg(name, nrhs, prhs, 2, "the round trips", 1, 10000) : 30;
    (void)nlhs;
    Check(kovane_estimate_clock(c->client, trips, &c->clock));
    plhs[0] = ClockStruct(&c->clock);
}

/* 'toServer': local seconds to server microseconds; 'toLocal' the other way;
   each element of an array, with its uncertainty in microseconds. */
static void ConvertTime(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    Client* c = ClientArg(name, nrhs, prhs);
    const mxArray* a = nrhs > 2 ? prhs[2] : NULL;
    const int toServer = strcmp(name, "toServer") == 0;
    mwSize n, i;
    const double* in;
    double *out, *uncertainty;
    if (a == NULL || !mxIsDouble(a) || mxIsComplex(a)) FailArgument(name, "the times must be real doubles");
    if (c->clock.estimates == 0) {
        mexErrMsgIdAndTxt("kovane:argument", "%s: the client has no clock estimate: estimateClock first",
                          name);
    }
    n = (mwSize)mxGetNumberOfElements(a);
    in = (const double*)mxGetData(a);
    plhs[0] = mxCreateUninitNumericMatrix((mwSize)mxGetM(a), (mwSize)mxGetN(a), mxDOUBLE_CLASS, mxREAL);
    out = (double*)mxGetData(plhs[0]);
    uncertainty = NULL;
    if (nlhs > 1) {
        plhs[1] = mxCreateUninitNumericMatrix((mwSize)mxGetM(a), (mwSize)mxGetN(a), mxDOUBLE_CLASS, mxREAL);
        uncertainty = (double*)mxGetData(plhs[1]);
    }
    for (i = 0; i < n; ++i) {
        double u = 0;
        if (!isfinite(in[i])) {
            out[i] = NAN;
        } else if (toServer) {
            out[i] = (double)kovane_clock_to_server(&c->clock, (int64_t)llround(in[i] * 1e9), &u);
        } else {
            out[i] = (double)kovane_clock_to_local(&c->clock, (int64_t)llround(in[i]), &u) / 1e9;
        }
        if (uncertainty != NULL) uncertainty[i] = u;
    }
}

static const struct {
    const char* name;
    Command run;
    int outputs;  /* the most a caller may ask for */
} kCommands[] = {
    {"version", Version, 2},
    {"now", Now, 1},
    {"kindOfDataType", KindOfDataType, 1},
    {"kindInfo", KindInfo, 3},
    {"holdAfterTake", HoldAfterTake, 0},
    {"create", Create, 1},
    {"destroy", Destroy, 0},
    {"connect", Connect, 0},
    {"disconnect", Disconnect, 1},
    {"isConnected", IsConnected, 1},
    {"areWeConnected", AreWeConnected, 1},
    {"setCommandTimeout", SetCommandTimeout, 0},
    {"openLog", OpenLog, 0},
    {"command", SendCommand, 1},
    {"serverText", ServerText, 1},
    {"objects", Objects, 2},
    {"open", OpenOrClose, 1},
    {"close", OpenOrClose, 1},
    {"enablePull", EnablePull, 0},
    {"wait", Wait, 1},
    {"pull", Pull, 5},
    {"recordNames", RecordNames, 1},
    {"health", Health, 1},
    {"estimateClock", EstimateClock, 1},
    {"toServer", ConvertTime, 2},
    {"toLocal", ConvertTime, 2},
};

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    char name[32];
    size_t i;
    if (nrhs < 1 || !mxIsChar(prhs[0]) || mxGetString(prhs[0], name, sizeof name) != 0) {
        mexErrMsgIdAndTxt("kovane:argument", "the first argument must be a command's name");
    }
    for (i = 0; i < sizeof kCommands / sizeof kCommands[0]; ++i) {
        if (strcmp(name, kCommands[i].name) == 0) {
            if (nlhs > (kCommands[i].outputs > 0 ? kCommands[i].outputs : 1)) {
                mexErrMsgIdAndTxt("kovane:argument", "%s: at most %d outputs", name,
                                  kCommands[i].outputs);
            }
            kCommands[i].run(name, nlhs, plhs, nrhs, prhs);
            return;
        }
    }
    mexErrMsgIdAndTxt("kovane:argument", "no command '%s'", name);
}
