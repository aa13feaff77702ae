/*
 * Builds the stream server's socket error lines: the operation's enumerator picks one table row,
 * and the stream type is appended to the line that row gives. Each row pairs the lead text with
 * its call's error rows and with how an unexplained code is shown, so the order of kTables must
 * follow StreamSocketOperation.
 */
#include "streams/StreamSocketErrors.h"

#include <cstddef>
#include <iterator>

#include "platform/SocketErrorTexts.h"

namespace {

// In StreamSocketOperation's order. A code the call's rows do not explain
// still gets its line; the close's says so in a word of its own.
constexpr platform::SocketErrorTable kTables[] = {
    {"NodeConnectionClient::CreateSocket() - Error Creating Socket, error code: ", platform::kSocket,
     platform::Unexplained::Number},
    {"NodeConnectionClient::BindSocket() - Error Binding Socket, error code: ", platform::kBind,
     platform::Unexplained::Number},
    {"NodeConnectionClient::ListenToSocket() - Error Listening To Socket, error code: ", platform::kListen,
     platform::Unexplained::Number},
    {"NodeConnectionClient::AcceptClientSocket() - Error Accepting Socket, error code: ", platform::kAccept,
     platform::Unexplained::Number},
    {"NodeConnectionClient::ProcessRecieveError() - Error recieving data, error code: ", platform::kRecv,
     platform::Unexplained::Number},
    {"NodeConnectionClient::ProcessCloseError() - Error closing socket, error code: ", platform::kCloseSocket,
     platform::Unexplained::Word},
};
// Checks only the count of rows: an operation added without a row stops the build.
static_assert(std::size(kTables) == static_cast<std::size_t>(StreamSocketOperation::ProcessCloseError) + 1);

}  // namespace

std::string StreamSocketErrorLine(StreamSocketOperation operation, int errorCode, const std::string& streamType) {
    // The enumerator's value indexes the row: ProcessRecieveError, value 4, picks the recv row.
    return platform::SocketErrorLine(kTables[static_cast<std::size_t>(operation)], errorCode) +
           "  mStreamType: " + streamType;
}
