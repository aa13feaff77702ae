#include "streams/StreamSocketErrors.h"

#include "log/Format.h"
#include "platform/SocketErrorTexts.h"

namespace {

struct OperationText {
    StreamSocketOperation operation;
    platform::SocketCall call;
    const char* name;
    const char* lead;
};

constexpr OperationText kOperations[] = {
    {StreamSocketOperation::CreateSocket, platform::kSocket, "CreateSocket", "Error Creating Socket"},
    {StreamSocketOperation::BindSocket, platform::kBind, "BindSocket", "Error Binding Socket"},
    {StreamSocketOperation::ListenToSocket, platform::kListen, "ListenToSocket", "Error Listening To Socket"},
    {StreamSocketOperation::AcceptClientSocket, platform::kAccept, "AcceptClientSocket", "Error Accepting Socket"},
    {StreamSocketOperation::ProcessRecieveError, platform::kRecv, "ProcessRecieveError", "Error recieving data"},
    {StreamSocketOperation::ProcessCloseError, platform::kCloseSocket, "ProcessCloseError", "Error closing socket"},
};

const OperationText& TextOf(StreamSocketOperation operation) {
    for (const OperationText& text : kOperations) {
        if (text.operation == operation) return text;
    }
    return kOperations[0];
}

}  // namespace

std::string StreamSocketErrorLine(StreamSocketOperation operation, int errorCode, const std::string& streamType) {
    const OperationText& op = TextOf(operation);
    if (const platform::SocketErrorText* row = platform::FindSocketErrorText(op.call, errorCode)) {
        return FormatText("NodeConnectionClient::%s() - %s, error code: %s - %s  mStreamType: %s", op.name, op.lead,
                          row->symbol, row->explanation, streamType.c_str());
    }
    if (operation == StreamSocketOperation::ProcessCloseError) {
        return FormatText(
            "NodeConnectionClient::ProcessCloseError() - Error closing socket, error code: UNKNOWN.  "
            "mStreamType: %s",
            streamType.c_str());
    }
    return FormatText("NodeConnectionClient::%s() - %s, error code: %i - Unknown error code.  mStreamType: %s", op.name,
                      op.lead, errorCode, streamType.c_str());
}
