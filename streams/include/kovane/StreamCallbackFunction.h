#pragma once
/// \file
/// The application's record callback, one type for all six kinds of stream.
#include <string>

/// The application's record callback, one type for all six kinds of stream.
///
/// It runs on the receive thread of its stream, one record at a time; callbacks
/// of different kinds run on different threads and may overlap.
///
/// \param context      the opaque pointer registered with the callback
/// \param record       the first byte of one whole record, exactly as the server sent
///                     it, in the stream's record buffer. The pointer is the same for
///                     every record of one connection, so it may be kept; its contents
///                     are this record's only until the callback returns, after which
///                     the next record replaces them: copy what you keep.
/// \param recordCount  the number of records at record: always 1
/// \param objectName   the name of the record's source object, the callback's own
///                     copy. Names of up to 15 characters fit the standard string's
///                     own small buffer, so passing them costs no allocation.
using StreamCallbackFunction = void (*)(void* context, const unsigned char* record, int recordCount,
                                        std::string objectName);
