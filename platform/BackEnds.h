#pragma once
// Private to platform/: what its shared files call in the back end of the
// system they are built for. win32/ and posix/ each define all of these, and
// include this header, so a definition that strays from its declaration does
// not build. Nothing outside platform/ includes it.
#include <cstddef>

#include "platform/MessageBox.h"
#include "platform/Serial.h"

namespace platform {

// MessageBox: the system's own box, when no handler is installed.
int ShowNativeMessageBox(const MessageBoxRequest& request);

// Serial: the bytes written as they are, the system's flush of a written
// port (0 or its error code), and the error LastSerialError() reports next.
bool WriteSerialBytes(SerialHandle h, const void* data, std::size_t length);
int FlushSerial(SerialHandle h);
void SetLastSerialError(int code);

// TimerResolution: the system's timer period made fine (begin) or given back.
void RequestFineTimerResolution(bool begin);

}  // namespace platform
