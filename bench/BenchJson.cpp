/*
 * Builds one JSON record per bench run, with the machine's details, a UTC date, a run number and
 * an id, and appends it as a line to a file; it also takes the --json option out of the arguments.
 * AppendRun numbers the run by scanning the file's earlier lines, nests Machine() and the caller's
 * options and figures into one Object, and appends its text. TakeJsonOption shifts argv and lowers
 * argc, so a bench calls it before reading its other arguments.
 */
#include "bench/BenchJson.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

// Here rather than in the header: windows.h's macros would rename the
// benches' own calls (SendMessage).
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace benchjson {

Object Machine() {
    Object machine;
#ifdef _WIN32
    const char* cpu = std::getenv("PROCESSOR_IDENTIFIER");
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    machine.Add("cpu", cpu != nullptr ? cpu : "")
        .Add("cores", std::thread::hardware_concurrency())
        .Add("memory_kib", memory.ullTotalPhys / 1024)
        .Add("kernel", "Windows");
#else
    std::string cpu, line;
    bool virtualMachine = false;
    std::ifstream cpuinfo("/proc/cpuinfo");
    while (std::getline(cpuinfo, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (cpu.empty() && line.rfind("model name", 0) == 0) cpu = line.substr(line.find_first_not_of(" \t", colon + 1));
        // Appending a space lets a hypervisor flag at the end of the line match too: "flags : fpu
        // hypervisor" becomes "... hypervisor ".
        if (line.rfind("flags", 0) == 0 && (line + " ").find(" hypervisor ") != std::string::npos) virtualMachine = true;
    }
    // Stays 0 when /proc/meminfo cannot be read or has no MemTotal line.
    long long memoryKiB = 0;
    std::ifstream meminfo("/proc/meminfo");
    while (std::getline(meminfo, line)) {
        if (std::sscanf(line.c_str(), "MemTotal: %lld kB", &memoryKiB) == 1) break;
    }
    utsname names{};
    uname(&names);
    machine.Add("cpu", cpu)
        .Add("cores", sysconf(_SC_NPROCESSORS_ONLN))
        .Add("memory_kib", memoryKiB)
        .Add("kernel", std::string(names.sysname) + " " + names.release + " " + names.machine)
        .Add("virtual_machine", virtualMachine);
#endif
    return machine;
}

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

bool AppendRun(const std::string& path, std::string_view bench, const Object& options, const Object& figures) {
    const std::string benchMember = "\"bench\":" + Object::Quoted(bench) + ",";
    int run = 1;
    {
        std::ifstream existing(path);
        std::string line;
        while (std::getline(existing, line)) {
            // A line counts only if it starts with {"bench":"NAME", which is how the record below
            // writes it, with bench as its first member. Two earlier lines of this bench give run
            // 3; a missing file leaves run 1.
            if (line.rfind("{" + benchMember, 0) == 0) ++run;
        }
    }
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    char id[64];
    std::strftime(id, sizeof id, "%Y%m%dT%H%M%SZ", &utc);
    const std::string record = Object()
                                   .Add("bench", bench)
                                   .Add("machine", Machine())
                                   .Add("date", date)
                                   .Add("run", run)
                                   .Add("id", std::string(id) + "-" + std::to_string(ProcessId()))
                                   .Add("options", options)
                                   .Add("figures", figures)
                                   .Text();
    std::FILE* out = std::fopen(path.c_str(), "a");
    if (out == nullptr) return false;
    const bool written = std::fprintf(out, "%s\n", record.c_str()) > 0;
    // Success needs fclose too, since buffered output can fail only when it is flushed on close.
    return std::fclose(out) == 0 && written;
}

std::string TakeJsonOption(int& argc, char** argv, bool& ok) {
    std::string path;
    ok = true;
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "--json") != 0) {
            ++i;
            continue;
        }
        // A trailing --json with no file sets ok false; any earlier --json file is still returned.
        if (i + 1 >= argc) {
            ok = false;
            return path;
        }
        path = argv[i + 1];
        // Shifts the later pointers, and the null at argv[argc], down two slots; i stays put to
        // test the argument that moved in. With "prog a --json f b" and i 2, argv becomes "prog a
        // b" and argc 3. With repeated options, the last file wins.
        std::copy(argv + i + 2, argv + argc + 1, argv + i);  // argv[argc] is null
        argc -= 2;
    }
    return path;
}

}  // namespace benchjson
