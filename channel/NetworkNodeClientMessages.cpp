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
#include "log/ThreadFailure.h"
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

// The thread's failure when the connection refuses an exchange.
const char* const kNotConnectedFailure = "not connected to the server";
const char* const kLostFailure = "the connection to the server was found lost";

// The thread's failure for an exchange the connection cannot carry: none is
// up, or the one up was found lost and is being shut down.
bool RefusedExchange(bool initialized, bool lost) {
    if (!initialized) threadfailure::Note(FailureCause::NotConnected, kNotConnectedFailure);
    else if (lost) threadfailure::Note(FailureCause::Lost, kLostFailure);
    return !initialized || lost;
}

constexpr long long kShortFrameSize = 256;

}  // namespace

void NetworkNodeClient::NoteExchangeFailure(int code, const std::string& line) {
    const std::string text = line.empty() ? "socket error " + std::to_string(code) : line;
    if (mAborted) {
        threadfailure::Note(FailureCause::Cancelled, "cancelled: " + text);
    } else if (code == platform::wsa::kTimedOut) {
        threadfailure::Note(FailureCause::TimedOut, text);
    } else {
        threadfailure::Note(FailureCause::Lost, text);
    }
}

bool NetworkNodeClient::SendMessage(const std::string& message) {
    if (RefusedExchange(mInitialized, false)) return false;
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
    if (RefusedExchange(mInitialized, mConnectionLost)) return false;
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
        const std::string line = FormatText(kSendAllocFailed, static_cast<int>(bufferLength));
        mLogFile.WriteLogEntry(LogLevel::Error, line);
        threadfailure::Note(FailureCause::NoMemory, line);
        return false;
    }
    frame::WriteHeader(buffer, length);
    if (length > 0) std::copy(data, data + length, buffer + frame::kHeaderSize);

    const int total = static_cast<int>(bufferLength);
    const int sent = platform::SendAll(mSocket, buffer, total);

    if (sent == platform::kSocketError) {
        const int code = platform::LastSocketError();
        NoteExchangeFailure(code, ProcessSendError(code));
        mLogFile.WriteLogEntry(
            LogLevel::Error, FormatText(kSendFailed, frame::PayloadText(buffer + frame::kHeaderSize, length).c_str()));
        ShutdownLostConnection();
        return false;
    }
    if (sent != total) {
        // A send that takes nothing leaves part of the frame unsent: the server
        // would read every later message out of step, so the connection ends.
        const std::string line = FormatText(kSendShort, sent, total);
        mLogFile.WriteLogEntry(LogLevel::Error, line);
        NoteExchangeFailure(0, line);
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
    if (RefusedExchange(mInitialized, mConnectionLost)) return false;
    switch (ReceiveFrame(mSocket, mFrameReader)) {
        case FrameReceipt::Frame: return true;
        case FrameReceipt::Rejected: ReportRejectedFrame(); return false;
        case FrameReceipt::Closed:
            mLogFile.WriteLogEntry(LogLevel::Notice, kGetBufferClosed);
            NoteExchangeFailure(0, kGetBufferClosed);
            break;
        // Part of a frame may already be read: the stream is out of step.
        case FrameReceipt::Failed: {
            const int code = platform::LastSocketError();
            NoteExchangeFailure(code, ProcessRecieveError(code));
            break;
        }
    }
    ShutdownLostConnection();
    return false;
}

// The rest of a rejected frame is still on the wire and nothing marks where
// the next one begins, so after the box or the line the connection ends.
// Without boxes (a program nobody may be watching) a box's text is the error
// line instead.
void NetworkNodeClient::ReportRejectedFrame() {
    const auto box = [this](const std::string& text) {
        threadfailure::Note(FailureCause::Protocol, text);
        if (mMessageBoxes) {
            platform::ShowMessageBox(text, kHeaderBoxCaption, nullptr, platform::kIconError);
        } else {
            mLogFile.WriteLogEntry(LogLevel::Error, text);
        }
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
        case FrameReader::Result::BadSize: {
            const std::string line = FormatText(kRecvBadSize, mFrameReader.Size());
            mLogFile.WriteLogEntry(LogLevel::Error, line);
            threadfailure::Note(FailureCause::Protocol, line);
            break;
        }
        case FrameReader::Result::OutOfMemory:
            mLogFile.WriteLogEntry(LogLevel::Error, kRecvAllocFailed);
            threadfailure::Note(FailureCause::NoMemory, kRecvAllocFailed);
            break;
        case FrameReader::Result::NeedBytes:
        case FrameReader::Result::Frame: break;
    }
    ShutdownLostConnection();
}

bool NetworkNodeClient::RecieveMessage(unsigned char*& buffer, int& size) {
    if (RefusedExchange(mInitialized, mConnectionLost)) return false;
    ReleaseMessageBuffer(buffer);
    if (!RecieveFrame()) return false;
    std::unique_ptr<unsigned char[]> block = mFrameReader.TakePayload();
    if (!block) {
        mLogFile.WriteLogEntry(LogLevel::Error, kRecvAllocFailed);
        threadfailure::Note(FailureCause::NoMemory, kRecvAllocFailed);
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

std::string NetworkNodeClient::ProcessSendError(int errorCode) { return LogTableLine(errortables::kSend, errorCode); }

std::string NetworkNodeClient::ProcessRecieveError(int errorCode) {
    return LogTableLine(errortables::kRecieve, errorCode);
}
