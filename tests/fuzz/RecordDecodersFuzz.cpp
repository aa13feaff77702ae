// The six record decoders over random object lists and records, through the
// real UpdateObjectNameList and the record step over bytes, as the receive
// thread calls them (without its socket): every record reaches the callback
// and the record sink with the object its source field selects, or is dropped
// when the field selects none.
//
// Input: byte 0 the kind; byte 1 switches the context (bit 0) or the callback
// (bit 1) off, swaps in a second list half way (bit 2) and sets a record sink
// (bit 3); bytes 2 and 3 the
// number of object names and of data types (up to 31 each); one byte per data
// type picks it from the six names and a few near misses; the rest are the
// records, back to back, the last one filled up with zeros.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "log/ClientLogFile.h"
#include "streams/NodeConnectionClient.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

const char* const kTypeChoices[] = {"SEScAcqEnt", "STScAcqEnt", "TTScAcqEnt", "CscAcqEnt", "EventAcqEnt",
                                    "VTAcqEnt",   "cscacqent",  "TTScAcqEn",  "",          "VTAcqEnt "};
constexpr int kTypeChoiceCount = sizeof kTypeChoices / sizeof kTypeChoices[0];
constexpr int kMaxRecords = 16;

enum class Field { Spike, Channel, Tracker, None };

struct KindUnderTest {
    std::unique_ptr<NodeConnectionClient> server;
    void (NodeConnectionClient::*slot)(StreamCallbackFunction, void*);
    std::vector<std::string> types;
    Field field;
};

template <class Kind>
KindUnderTest Make(void (NodeConnectionClient::*slot)(StreamCallbackFunction, void*), std::vector<std::string> types,
                   Field field) {
    return {std::make_unique<Kind>(), slot, std::move(types), field};
}

KindUnderTest MakeKind(int which) {
    const std::vector<std::string> spike{"SEScAcqEnt", "STScAcqEnt", "TTScAcqEnt"};
    switch (which % 6) {
        case 0: return Make<NodeConnectionClientSE>(&NodeConnectionClient::SetCallbackFunctionSE, spike, Field::Spike);
        case 1: return Make<NodeConnectionClientST>(&NodeConnectionClient::SetCallbackFunctionST, spike, Field::Spike);
        case 2: return Make<NodeConnectionClientTT>(&NodeConnectionClient::SetCallbackFunctionTT, spike, Field::Spike);
        case 3:
            return Make<NodeConnectionClientCSC>(&NodeConnectionClient::SetCallbackFunctionCSC, {"CscAcqEnt"},
                                                 Field::Channel);
        case 4:
            return Make<NodeConnectionClientEV>(&NodeConnectionClient::SetCallbackFunctionEV, {"EventAcqEnt"},
                                                Field::None);
        default:
            return Make<NodeConnectionClientVT>(&NodeConnectionClient::SetCallbackFunctionVT, {"VTAcqEnt"},
                                                Field::Tracker);
    }
}

struct Calls {
    int count = 0;
    std::vector<unsigned char> record;
    int recordCount = 0;
    std::string name;
    int sinkCount = 0;
    std::vector<unsigned char> sinkRecord;
    std::int32_t sinkId = -1;
    std::string sinkName;
    std::int64_t sinkTime = 0;
    int size = 0;
};

void Collect(void* context, const unsigned char* record, int recordCount, std::string objectName) {
    auto* calls = static_cast<Calls*>(context);
    ++calls->count;
    calls->record.assign(record, record + calls->size);
    calls->recordCount = recordCount;
    calls->name = std::move(objectName);
}

void Sink(void* context, const unsigned char* record, std::int32_t objectId, const char* objectName,
          std::int64_t receiveTime) {
    auto* calls = static_cast<Calls*>(context);
    ++calls->sinkCount;
    calls->sinkRecord.assign(record, record + calls->size);
    calls->sinkId = objectId;
    calls->sinkName = objectName;
    calls->sinkTime = receiveTime;
}

// The names a kind keeps, chosen here apart from the decoders' own code.
std::vector<std::string> Expected(const KindUnderTest& kind, const std::vector<std::string>& names,
                                  const std::vector<std::string>& types) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < names.size() && i < types.size(); ++i) {
        for (const std::string& t : kind.types) {
            if (types[i] == t) kept.push_back(names[i]);
        }
    }
    return kept;
}

// The name a record selects, or false when it selects none.
bool Select(const KindUnderTest& kind, const std::vector<std::string>& kept, const unsigned char* r,
            std::string& name) {
    std::int64_t index = 0;
    switch (kind.field) {
        case Field::None: name = kept.empty() ? std::string() : kept.front(); return true;
        case Field::Tracker: index = r[2] | (r[3] << 8); break;
        case Field::Spike:
        case Field::Channel:
            index = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[8]) | static_cast<std::uint32_t>(r[9]) << 8 |
                                              static_cast<std::uint32_t>(r[10]) << 16 |
                                              static_cast<std::uint32_t>(r[11]) << 24);
            break;
    }
    if (index < 0 || index >= static_cast<std::int64_t>(kept.size())) return false;
    name = kept[static_cast<size_t>(index)];
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    KindUnderTest kind = MakeKind(data[0]);
    const bool contextOff = (data[1] & 1) != 0;
    const bool callbackOff = (data[1] & 2) != 0;
    const bool swapHalfWay = (data[1] & 4) != 0;
    const bool withSink = (data[1] & 8) != 0;
    const size_t nameCount = data[2] % 32;
    const size_t typeCount = data[3] % 32;
    size_t at = 4;

    std::vector<std::string> names, types;
    for (size_t i = 0; i < nameCount; ++i) names.push_back("obj" + std::to_string(i));
    for (size_t i = 0; i < typeCount && at < size; ++i) types.push_back(kTypeChoices[data[at++] % kTypeChoiceCount]);
    // The second list: the same types in reverse, other names.
    std::vector<std::string> names2, types2(types.rbegin(), types.rend());
    for (size_t i = 0; i < nameCount; ++i) names2.push_back("second" + std::to_string(i));

    // A rejected record's line is formed and written, to nowhere.
    static ClientLogFile log;
    static const bool logOpen = log.OpenLogFile("/dev/null") == 0;
    (void)logOpen;

    Calls calls;
    NodeConnectionClient& server = *kind.server;
    calls.size = server.GetRecordSize();
    server.SetLogFile(log);
    server.UpdateObjectNameList(names, types);
    (server.*kind.slot)(callbackOff ? nullptr : &Collect, contextOff ? nullptr : &calls);
    if (withSink) {
        RecordSink sink;
        sink.record = &Sink;
        sink.context = &calls;
        server.SetRecordSink(sink);
    }
    std::vector<std::string> kept = Expected(kind, names, types);
    FUZZ_CHECK(server.GetSourceNames() == kept);

    const int recordSize = server.GetRecordSize();
    std::vector<unsigned char> record(static_cast<size_t>(recordSize));
    for (int n = 0; n < kMaxRecords && (n == 0 || at < size); ++n) {
        if (swapHalfWay && n == kMaxRecords / 4) {
            server.UpdateObjectNameList(names2, types2);
            kept = Expected(kind, names2, types2);
        }
        std::fill(record.begin(), record.end(), 0);
        const size_t take = std::min(size - at, record.size());
        if (take > 0) std::memcpy(record.data(), data + at, take);
        at += take;

        const int before = calls.count;
        const int sunkBefore = calls.sinkCount;
        const std::int64_t time = 1000 + n;
        FUZZ_CHECK(server.DeliverRecords(record.data(), recordSize, time) == recordSize);
        std::string expected;
        const bool selected = Select(kind, kept, record.data(), expected);
        const bool delivered = !contextOff && !callbackOff && selected;
        FUZZ_CHECK(calls.count == before + (delivered ? 1 : 0));
        if (delivered) {
            FUZZ_CHECK(calls.record == record);
            FUZZ_CHECK(calls.recordCount == 1);
            FUZZ_CHECK(calls.name == expected);
        }
        const bool sunk = withSink && selected;
        FUZZ_CHECK(calls.sinkCount == sunkBefore + (sunk ? 1 : 0));
        if (sunk) {
            FUZZ_CHECK(calls.sinkRecord == record);
            FUZZ_CHECK(calls.sinkName == expected);
            FUZZ_CHECK(calls.sinkTime == time);
            // The id names the object in the one registry, for as long as it lives.
            FUZZ_CHECK(calls.sinkId >= 0);
        }
    }
    return 0;
}
