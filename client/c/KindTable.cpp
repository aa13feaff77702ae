/*
 * Maps the C interface's integer stream kinds to their stream kind, short name, data type text,
 * record size and the client's setter for that kind's callback. The table's order is the integer:
 * row k is kind k, so FindCKind indexes it directly and CKindOfDataType returns the index of the
 * row whose data type text matches.
 */
#include "client/c/KindTable.h"

#include <cstring>

#include "streams/DataTypes.h"
#include "streams/NodeConnectionClientCSC.h"
#include "streams/NodeConnectionClientEV.h"
#include "streams/NodeConnectionClientSE.h"
#include "streams/NodeConnectionClientST.h"
#include "streams/NodeConnectionClientTT.h"
#include "streams/NodeConnectionClientVT.h"

namespace {

const CKind kKinds[kCKindCount] = {
    {StreamKind::SE, "SE", streamtypes::kSingleElectrode, NodeConnectionClientSE::kRecordSize,
     &KovaneClient::SetCallbackFunctionSE},
    {StreamKind::ST, "ST", streamtypes::kStereotrode, NodeConnectionClientST::kRecordSize,
     &KovaneClient::SetCallbackFunctionST},
    {StreamKind::TT, "TT", streamtypes::kTetrode, NodeConnectionClientTT::kRecordSize,
     &KovaneClient::SetCallbackFunctionTT},
    {StreamKind::CSC, "CSC", streamtypes::kContinuousChannel, NodeConnectionClientCSC::kRecordSize,
     &KovaneClient::SetCallbackFunctionCSC},
    {StreamKind::EV, "EV", streamtypes::kEvent, NodeConnectionClientEV::kRecordSize,
     &KovaneClient::SetCallbackFunctionEV},
    {StreamKind::VT, "VT", streamtypes::kVideoTracker, NodeConnectionClientVT::kRecordSize,
     &KovaneClient::SetCallbackFunctionVT},
};

}  // namespace

// Any number outside 0 to kCKindCount - 1 gives null rather than a read past the table.
const CKind* FindCKind(int kind) { return kind >= 0 && kind < kCKindCount ? &kKinds[kind] : nullptr; }

int CKindOfDataType(const char* dataType) {
    // A null or unmatched data type gives -1, the same as no kind.
    if (dataType == nullptr) return -1;
    for (int k = 0; k < kCKindCount; ++k) {
        if (std::strcmp(kKinds[k].dataType, dataType) == 0) return k;
    }
    return -1;
}
