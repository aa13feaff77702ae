/*
 * Runs quorvex-sim as a child process and reads its output line by line. The first line announces
 * the two ports; every later line is sorted into a stream queue or a command queue, and each queue
 * is drained by its own Next method. Reading for one kind may queue lines of the other, which then
 * wait for their own reader. The destructor kills the process and waits for it to end.
 */
#include "tests/support/SimServer.h"

#include <sstream>

namespace testsupport {
namespace {

// "off" becomes -1; any other text goes to std::stoi, which throws on a non-number.
int PortOf(const std::string& text) { return text == "off" ? -1 : std::stoi(text); }

}  // namespace

std::string SimServer::ProgramPath() { return platform::ProgramDirectory() + platform::ExecutableName("quorvex-sim"); }

SimServer::SimServer(const std::vector<std::string>& options) {
    // Free ports unless the test moves them; the lifetime ends a simulator
    // whose test died before it could kill it.
    std::vector<std::string> arguments = {"--query-port", "0", "--command-port", "0",
                                          "--log",        "-", "--lifetime",     "600"};
    // The test's options come after the defaults on the command line.
    arguments.insert(arguments.end(), options.begin(), options.end());
    // Any failure from here on leaves mStarted false and both ports at -1.
    if (!mProcess.Start(ProgramPath(), arguments)) return;
    std::string line;
    if (!mProcess.ReadLine(line, kSimStartMilliseconds)) return;
    std::istringstream in(line);
    std::string name, queryWord, query, commandWord, command;
    in >> name >> queryWord >> query >> commandWord >> command;
    // The expected first line is "quorvex-sim query-port Q command-port C".
    if (name != "quorvex-sim" || queryWord != "query-port" || commandWord != "command-port") return;
    mQueryPort = PortOf(query);
    mCommandPort = PortOf(command);
    mStarted = true;
}

SimServer::~SimServer() { Kill(); }

void SimServer::Kill() {
    mProcess.Kill();
    mProcess.Wait();
}

bool SimServer::ReadOutputLine(int timeoutMilliseconds) {
    std::string line;
    if (!mProcess.ReadLine(line, timeoutMilliseconds)) return false;
    (line.rfind("stream ", 0) == 0 ? mStreamLines : mCommandLines).push_back(line);
    return true;
}

bool SimServer::NextStreamLine(std::string& line, int timeoutMilliseconds) {
    while (mStreamLines.empty()) {
        // Each read gets the full timeout, so lines of the other kind arriving in between can make
        // the total wait longer.
        if (!ReadOutputLine(timeoutMilliseconds)) return false;
    }
    line = mStreamLines.front();
    mStreamLines.pop_front();
    return true;
}

bool SimServer::NextCommand(ReceivedCommand& command, int timeoutMilliseconds) {
    while (mCommandLines.empty()) {
        if (!ReadOutputLine(timeoutMilliseconds)) return false;
    }
    const std::string line = mCommandLines.front();
    mCommandLines.pop_front();
    std::istringstream in(line);
    in >> command.connection >> command.port;
    in.get();  // the blank before the text
    // The rest of the line, spaces included, is the text: "3 4000 ping me" gives connection 3,
    // port 4000 and text "ping me".
    std::getline(in, command.text);
    return true;
}

std::vector<std::string> SimServer::NextCommands(int count) {
    std::vector<std::string> texts;
    ReceivedCommand command;
    // Stops at the first command that does not come within the default 20 s, so a shorter result
    // means a timeout.
    for (int i = 0; i < count && NextCommand(command); ++i) texts.push_back(command.text);
    return texts;
}

}  // namespace testsupport
