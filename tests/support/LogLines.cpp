/*
 * Reads the whole log file in one go, splits it at CR LF and keeps only the lines that parse as a
 * level-tagged, timestamped entry. ReadLogEntries flattens those entries to "LEVEL text", and
 * TempLogPath deletes any earlier file of the same name before handing out its path.
 */
#include "tests/support/LogLines.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {
namespace {

// "hh:mm:ss.mmm"
bool IsTime(const std::string& text) {
    // Each '0' in the pattern stands for any digit and every other character must match exactly,
    // so "12:34:56.789" passes and "12:34:56,789" fails.
    static const char kShape[] = "00:00:00.000";
    if (text.size() != sizeof kShape - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
    }
    return true;
}

// An entry is "-* LEVEL *-  hh:mm:ss.mmm - text".
bool ParseEntry(const std::string& line, LogEntry& entry) {
    if (line.rfind("-* ", 0) != 0) return false;
    const std::size_t tagEnd = line.find(" *-  ", 3);
    // npos means no end of the tag was found; 3 means the level between the markers is empty.
    if (tagEnd == std::string::npos || tagEnd == 3) return false;
    const std::size_t timeStart = tagEnd + 5;
    // A line too short for the time gives a short substring that IsTime rejects, so compare is
    // only reached when at least 12 characters follow timeStart.
    if (!IsTime(line.substr(timeStart, 12)) || line.compare(timeStart + 12, 3, " - ") != 0) return false;
    entry.level = line.substr(3, tagEnd - 3);
    for (char c : entry.level) {
        if (c < 'A' || c > 'Z') return false;
    }
    entry.text = line.substr(timeStart + 15);
    return true;
}

}  // namespace

std::vector<LogEntry> ReadLogFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    std::vector<LogEntry> entries;
    // Every line of the log ends in CR LF.
    for (std::size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
        LogEntry entry;
        if (ParseEntry(all.substr(start, end - start), entry)) entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> ReadLogEntries(const std::string& path) {
    std::vector<std::string> lines;
    // Level and text are joined by one space: {"ERROR", "boom"} gives "ERROR boom".
    for (const LogEntry& entry : ReadLogFile(path)) lines.push_back(entry.level + " " + entry.text);
    return lines;
}

std::string TempLogPath(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / ("orb-" + name + ".log");
    // Removing any earlier file is what makes the name fresh; a file that does not exist yet is
    // not an error here.
    std::filesystem::remove(path);
    return path.string();
}

}  // namespace testsupport
