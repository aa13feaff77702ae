// The C++ side of bench/pull-throughput.py: the records per second one kind
// delivers to a KovaneClient callback that only counts them, from a server
// the bench started, over a measured while after a warm-up.
//
//   bench_callback_rate QUERY-PORT COMMAND-PORT KIND SECONDS
//
// KIND is SE, ST, TT, CSC, EV or VT; every object of its data type is opened.
// Prints "records_per_second N".
#include <kovane/KovaneClient.h>
#include <kovane/StreamKinds.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> gRecords{0};

void Count(void*, const unsigned char*, int recordCount, std::string) {
    gRecords.fetch_add(recordCount, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_callback_rate QUERY-PORT COMMAND-PORT KIND SECONDS\n");
        return 2;
    }
    const StreamKindInfo* kind = nullptr;
    for (const StreamKindInfo& k : kStreamKinds) {
        if (std::strcmp(k.code, argv[3]) == 0) kind = &k;
    }
    if (kind == nullptr) {
        std::fprintf(stderr, "bench_callback_rate: no kind %s\n", argv[3]);
        return 2;
    }
    const double seconds = std::atof(argv[4]);
    KovaneClient client(std::atoi(argv[1]), std::atoi(argv[2]));
    std::vector<std::string> objects, types;
    if (!client.Connect("localhost", true) || !client.GetObjectsAndTypes(objects, types)) {
        std::fprintf(stderr, "bench_callback_rate: cannot connect\n");
        return 1;
    }
    static int context;
    client.SetCallbackFunction(kind->kind, &Count, &context);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (types[i] == kind->dataType) client.OpenStream(objects[i], types[i]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long before = gRecords.load();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long after = gRecords.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("records_per_second %.0f\n", static_cast<double>(after - before) / elapsed);
    client.Disconnect();
    return 0;
}
