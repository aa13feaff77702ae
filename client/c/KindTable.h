#pragma once
// The six kinds as the C interface numbers them (the order of StreamKind):
// each kind's names, record size and the client's set-callback operation, in
// one table that every part of the C interface goes through.
#include <kovane/KovaneClient.h>

struct CKind {
    StreamKind streamKind;
    const char* code;      // "SE"
    const char* dataType;  // "SEScAcqEnt"
    int recordSize;
    void (KovaneClient::*setCallback)(StreamCallbackFunction, void*);
};

inline constexpr int kCKindCount = 6;

// The kind numbered kind, or null for a number that is none.
const CKind* FindCKind(int kind);
// The number of the kind whose objects have this data type, or -1.
int CKindOfDataType(const char* dataType);
