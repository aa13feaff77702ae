#pragma once
// The six kinds as the C interface numbers them: by their place in the kinds'
// table (StreamKind's order), which every part of the C interface goes
// through. The C header's numbers are tied to that order here.
#include <kovane/StreamKinds.h>
#include <kovane/kovane_c.h>

inline constexpr int kKindNumberCount = static_cast<int>(kStreamKindCount);

static_assert(KOVANE_KIND_COUNT == kKindNumberCount, "one C kind number per kind");
static_assert(KOVANE_SE == static_cast<int>(StreamKind::SE) && KOVANE_ST == static_cast<int>(StreamKind::ST) &&
                  KOVANE_TT == static_cast<int>(StreamKind::TT) && KOVANE_CSC == static_cast<int>(StreamKind::CSC) &&
                  KOVANE_EV == static_cast<int>(StreamKind::EV) && KOVANE_VT == static_cast<int>(StreamKind::VT),
              "the C kind numbers are StreamKind's");

// The kind with this number, or null for a number that is none.
inline const StreamKindInfo* KindByNumber(int kind) {
    return kind >= 0 && kind < kKindNumberCount ? &kStreamKinds[kind] : nullptr;
}

// The number of the kind whose objects have this data type, or -1.
inline int KindNumberOfDataType(const char* dataType) {
    const StreamKindInfo* kind = dataType != nullptr ? FindStreamKind(dataType) : nullptr;
    return kind != nullptr ? static_cast<int>(kind - kStreamKinds) : -1;
}
