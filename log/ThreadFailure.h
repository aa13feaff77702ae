#pragma once
// What the calling thread's last failed operation of the client was: a cause
// a caller can act on, and the words that say what failed (mostly the log
// line the failure wrote, which names the call and the system's error). Each
// thread has its own, like errno, so a request on one thread never reads
// another's failure. An operation clears it as it starts; the first failure
// noted after that stands, since what follows a failure (the shutdown of a
// lost connection, say) fails only because of it.
#include <string>
#include <string_view>

enum class FailureCause {
    None,
    NotConnected,   // no connection is up
    Lost,           // the connection went down during the operation
    TimedOut,       // the server did not answer in time
    ConnectFailed,  // the server could not be reached
    Protocol,       // the server sent no valid frame
    NoMemory,
    System,         // the system refused a socket, thread or file
    Cancelled,      // ended on purpose by another thread
    Already,        // connected already
    Refused,        // the server answered with a failure, or with no answer to read
    InCallback,     // not allowed on a stream's own thread
};

namespace threadfailure {

void Clear();
// Keeps cause and text unless a failure was noted since the last Clear.
void Note(FailureCause cause, std::string_view text);
FailureCause Cause();
const std::string& Text();

}  // namespace threadfailure
