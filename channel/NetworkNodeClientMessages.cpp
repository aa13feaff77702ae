// NetworkNodeClient: sending and receiving one framed message.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "channel/MessageFrame.h"
#include "channel/NetworkNodeClient.h"
#include "channel/ReceiveFrame.h"
#include "channel/SocketErrorTables.h"
#include "log/Format.h"
#include "platform/MessageBox.h"

namespace {

const char* const kSendAllocFailed =
    "NetworkNodeClient::SendMessage() - Error allocating memory to passed message to server, pointer returned a "
    "NULL value.  bufferLength: %i";
const char* const kSendFailed =
    "NetworkNodeClient::SendMessage() - Unable to send data, call to send() failed, we must have lost our socket.  "
    "message: %s";
const char* const kSendShort =
    "NetworkNodeClient::SendMessage() - The Number of bytes to send does not match the number of bytes sent, bytes "
    "sent: %i, bytes to send: %i";
const char* const kRecvBadSize =
    "NetworkNodeClient::RecieveMessage() - Invalid message size for recieving message, messageSize: %i";
const char* const kRecvAllocFailed =
    "NetworkNodeClient::RecieveMessage() - Error allocating memory for recieving a message, point returned a NULL";
const char* const kGetBufferClosed =
    "NetworkNodeClient::GetBuffer() - Attempting to recieve data has failed, socket has been closed gracefully";

const char* const kVersionTooLow = "Error, invalid version number, data has been corrupted or improperly formatted";
const char* const kVersionUnsupported =
    "Error, this Version of Tamberlow Network Communication is not Supported, please update to the latest version of "
    "the software.  Version #";
const char* const kBadValidation = "Error, invalid validation code, data has been corrupted or improperly formatted";
const char* const kHeaderBoxCaption = "Kovane Client - Message Error";

const char* const kFailedReply = "-1";

constexpr long long kShortFrameSize = 256;

}  // namespace

bool NetworkNodeClient::SendMessage(const std::string& message) {
    if (!mInitialized) return false;
    // A command is a C text: it ends at its first NUL, which travels with it.
    // What a std::string holds beyond that NUL is not part of the command.
    const size_t nul = message.find('\0');
    const size_t n = (nul == std::string::npos ? message.size() : nul) + 1;
    if (n > static_cast<size_t>(INT_MAX)) return SendMessage(nullptr, INT_MAX);  // too long: the allocation line
    return SendMessage(reinterpret_cast<const unsigned char*>(message.c_str()), static_cast<int>(n));
}

bool NetworkNodeClient::SendMessage(const unsigned char* data, int length) {
    // A connection found lost is still up until its shutdown has ended; it
    // carries nothing more meanwhile.
    if (!mInitialized || mConnectionLost) return false;
    const long long bufferLength = static_cast<long long>(frame::kHeaderSize) + length;
    // Commands are short: their frames are built on the stack, and only a
    // long message takes a block from the heap, whose failure is reported.
    unsigned char shortFrame[kShortFrameSize];
    std::unique_ptr<unsigned char[]> longFrame;
    unsigned char* buffer = nullptr;
    if (length >= 0 && bufferLength <= kShortFrameSize) {
        buffer = shortFrame;
    } else if (length >= 0 && bufferLength <= INT_MAX) {
        longFrame.reset(new (std::nothrow) unsigned char[bufferLength]());
        buffer = longFrame.get();
    }
    if (buffer == nullptr) {
        mLogFile.WriteLogEntry(LogLevel::Error, FormatText(kSendAllocFailed, static_cast<int>(bufferLength)));
        return false;
    }
    frame::WriteHeader(buffer, length);
    if (length > 0) std::copy(data, data + length, buffer + frame::kHeaderSize);

    const int total = static_cast<int>(bufferLength);
    const int sent = platform::SendAll(mSocket, buffer, total);

    if (sent == platform::kSocketError) {
        ProcessSendError(platform::LastSocketError());
        mLogFile.WriteLogEntry(
            LogLevel::Error, FormatText(kSendFailed, frame::PayloadText(buffer + frame::kHeaderSize, length).c_str()));
        ShutdownLostConnection();
        return false;
    }
    if (sent != total) {
        // A send that takes nothing leaves part of the frame unsent: the server
        // would read every later message out of step, so the connection ends.
        mLogFile.WriteLogEntry(LogLevel::Error, FormatText(kSendShort, sent, total));
        ShutdownLostConnection();
        return false;
    }
    return true;
}

void NetworkNodeClient::ReleaseMessageBuffer(unsigned char*& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

bool NetworkNodeClient::RecieveFrame() {
    // A connection already judged lost is not waited on again.
    if (!mInitialized || mConnectionLost) return false;
    switch (ReceiveFrame(mSocket, mFrameReader)) {
        case FrameReceipt::Frame: return true;
        case FrameReceipt::Rejected: ReportRejectedFrame(); return false;
        case FrameReceipt::Closed: mLogFile.WriteLogEntry(LogLevel::Notice, kGetBufferClosed); break;
        // Part of a frame may already be read: the stream is out of step.
        case FrameReceipt::Failed: ProcessRecieveError(platform::LastSocketError()); break;
    }
    ShutdownLostConnection();
    return false;
}

// The rest of a rejected frame is still on the wire and nothing marks where
// the next one begins, so after the box or the line the connection ends.
void NetworkNodeClient::ReportRejectedFrame() {
    const auto box = [](const std::string& text) {
        platform::ShowMessageBox(text, kHeaderBoxCaption, nullptr, platform::kIconError);
    };
    switch (mFrameReader.Fault()) {
        case FrameReader::Result::BadStart:
            switch (mFrameReader.StartFault()) {
                case frame::FrameStart::VersionTooLow: box(kVersionTooLow); break;
                case frame::FrameStart::VersionUnsupported:
                    box(kVersionUnsupported + std::to_string(mFrameReader.Version()));
                    break;
                case frame::FrameStart::BadValidationCode: box(kBadValidation); break;
                case frame::FrameStart::Ok: break;
            }
            break;
        case FrameReader::Result::BadSize:
            mLogFile.WriteLogEntry(LogLevel::Error, FormatText(kRecvBadSize, mFrameReader.Size()));
            break;
        case FrameReader::Result::OutOfMemory: mLogFile.WriteLogEntry(LogLevel::Error, kRecvAllocFailed); break;
        case FrameReader::Result::NeedBytes:
        case FrameReader::Result::Frame: break;
    }
    ShutdownLostConnection();
}

bool NetworkNodeClient::RecieveMessage(unsigned char*& buffer, int& size) {
    if (!mInitialized || mConnectionLost) return false;
    ReleaseMessageBuffer(buffer);
    if (!RecieveFrame()) return false;
    std::unique_ptr<unsigned char[]> block = mFrameReader.TakePayload();
    if (!block) {
        mLogFile.WriteLogEntry(LogLevel::Error, kRecvAllocFailed);
        ShutdownLostConnection();
        return false;
    }
    size = mFrameReader.PayloadSize();
    buffer = block.release();
    return true;
}

bool NetworkNodeClient::RecieveMessage(std::string& reply) {
    if (RecieveMessageInto(reply)) return true;
    reply = kFailedReply;
    return false;
}

// A short reply is held inside the frame reader, and its text goes into the
// room reply already has.
bool NetworkNodeClient::RecieveMessageInto(std::string& reply) {
    if (!RecieveFrame()) return false;
    frame::AssignPayloadText(reply, mFrameReader.Payload(), mFrameReader.PayloadSize());
    return true;
}

void NetworkNodeClient::ProcessSendError(int errorCode) { LogTableLine(errortables::kSend, errorCode); }

void NetworkNodeClient::ProcessRecieveError(int errorCode) { LogTableLine(errortables::kRecieve, errorCode); }
