#pragma once
// The six kinds as the C interface numbers them: by their place in the kinds'
// table (StreamKind's order), which every part of the C interface goes
// through.
#include <kovane/StreamKinds.h>

inline constexpr int kCKindCount = static_cast<int>(kStreamKindCount);

// The kind numbered kind, or null for a number that is none.
inline const StreamKindInfo* FindCKind(int kind) {
    return kind >= 0 && kind < kCKindCount ? &kStreamKinds[kind] : nullptr;
}

// The number of the kind whose objects have this data type, or -1.
inline int CKindOfDataType(const char* dataType) {
    const StreamKindInfo* kind = dataType != nullptr ? FindStreamKind(dataType) : nullptr;
    return kind != nullptr ? static_cast<int>(kind - kStreamKinds) : -1;
}
