#pragma once
// The client log file read back entry by entry, so tests compare its lines to
// the letter.
#include <string>
#include <vector>

namespace testsupport {

struct LogEntry {
    std::string level;  // "NOTICE", "ERROR", ...
    std::string text;
    bool operator==(const LogEntry&) const = default;
};

// The entries of the file, complete lines only (a line still being written
// is left for the next reading). The lines the log opens and closes with
// carry no level and are left out, as are the further lines of a text that
// held a line feed.
std::vector<LogEntry> ReadLogFile(const std::string& path);

// The same entries as "NOTICE text", "ERROR text", ...
std::vector<std::string> ReadLogEntries(const std::string& path);

// A fresh file name in the system's temporary folder.
std::string TempLogPath(const std::string& name);

}  // namespace testsupport
