/* A C program of its own on the installed C interface: connects, asks the
   timestamp, pulls CSC records and reads their loss count.

     kovane-c-consumer SERVER QUERY-PORT COMMAND-PORT

   Prints one line per step and exits 0 when every step worked. */
#include <kovane/kovane_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts failed steps; main exits 1 when it is nonzero and 0 when it is zero. */
static int failures = 0;

static void step(const char* what, int ok) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

int main(int argc, char** argv) {
    /* Room for 64 slots of 1044 bytes each (66816 bytes), the 64 matching the count passed to each
       kovane_pull_records call; being static keeps it off the stack. */
    static unsigned char records[64 * 1044];
    char reply[64];
    size_t length = 0;
    /* Starts at 1 so the final pull check fails unless some pull writes 0 here. */
    uint64_t not_queued = 1;
    int count, i, pulled = 0, tries;
    kovane_client* client;
    if (argc != 4) {
        fprintf(stderr, "usage: kovane-c-consumer SERVER QUERY-PORT COMMAND-PORT\n");
        return 2;
    }
    client = kovane_create_on_ports(atoi(argv[2]), atoi(argv[3]));
    step("kovane_create_on_ports", client != NULL);
    /* The major number is the version number's ten-thousands part, so a library reporting 10203
       counts as major 1. */
    step("the library's major version is the header's", kovane_version(NULL, NULL, NULL) / 10000 == KOVANE_VERSION_MAJOR);
    step("kovane_enable_pull CSC", kovane_enable_pull(client, KOVANE_CSC, 1000) == KOVANE_OK);
    step("kovane_connect", kovane_connect(client, argv[1], 1) == KOVANE_OK);
    step("-GetTimestamp", kovane_send_command(client, "-GetTimestamp", reply, sizeof reply, &length) == KOVANE_OK &&
                              strncmp(reply, "0 ", 2) == 0);
    count = kovane_get_objects_and_types(client);
    step("kovane_get_objects_and_types", count > 0);
    /* Only objects whose type maps to the CSC kind get a stream; open results are not checked
       here, so a failed open shows up only as too few records pulled. */
    for (i = 0; i < count; ++i) {
        if (kovane_kind_of_data_type(kovane_object_type(client, i)) == KOVANE_CSC) {
            kovane_open_stream(client, kovane_object_name(client, i), kovane_object_type(client, i));
        }
    }
    /* At most 30 pulls of up to 64 records, stopping early once 20 have arrived; a pull returning
       zero or less adds nothing. */
    for (tries = 0; tries < 30 && pulled < 20; ++tries) {
        const int n = kovane_pull_records(client, KOVANE_CSC, records, 64, 1000, 0, NULL, NULL, &not_queued);
        if (n > 0) pulled += n;
    }
    /* Needs 20 records in total and a zero left in not_queued by the last pull. */
    step("CSC records pulled", pulled >= 20 && not_queued == 0);
    step("kovane_disconnect", kovane_disconnect(client) == KOVANE_OK);
    step("kovane_destroy", kovane_destroy(client) == KOVANE_OK);
    printf("%s\n", failures == 0 ? "c consumer passed" : "c consumer FAILED");
    return failures == 0 ? 0 : 1;
}
