#include "tools/quorvex-sim/StreamRecords.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sim {

namespace {

constexpr int kLongestRecord = 1828;  // VT's, the longest kind's
constexpr int kCscRecordSamples = (StreamKindOf(StreamKind::CSC).recordSize - kCscSamplesOffset) / 2;
static_assert(kCscRecordSamples == 508);

// An extracellular spike as an electrode sees it: a sharp trough, then a
// slower bump back to the baseline.
constexpr std::int32_t kSpikeShape[kSpikeSamples] = {
    0,    -20, -60, -150, -400, -1000, -2000, -2900, -3000, -2400, -1400, -500, 200, 700, 1000, 1100,
    1050, 950, 820, 690,  560,  440,   340,   250,   180,   120,   80,    50,   30,  15,  5,    0,
};

// CSC objects fall into classes by their index, each with a sine period of
// its own: 127 samples times these, 10.5 to 31.5 Hz at 32 kHz.
constexpr int kCscClasses = 8;
constexpr int kSinePeriodUnits[kCscClasses] = {8, 10, 12, 14, 16, 18, 20, 24};
constexpr int kSpikeSpacing = 6000;  // one spike in each run of this many samples
constexpr std::uint32_t kPhaseStep = 12347;

// A 32-bit mix: the noise and the heights, the same on every system.
std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Noise of two uniform bytes: a triangle from -255 to 255.
std::int32_t Triangle(std::uint32_t h) {
    return static_cast<std::int32_t>(h & 0xFFu) + static_cast<std::int32_t>((h >> 8) & 0xFFu) - 255;
}

void Put(unsigned char* p, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t Get(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}

int Gcd(int a, int b) { return b == 0 ? a : Gcd(b, a % b); }

// One class's signal, whole records and whole sine periods long, about a
// second at 32 kHz, as little-endian bytes. A record of its channel is a run
// of it; the run may cross the end, so the first record's worth follows
// again after the end.
struct CscSignal {
    int period = 0;
    int length = 0;  // samples
    std::vector<unsigned char> bytes;
};

CscSignal MakeSignal(int q) {
    CscSignal s;
    s.period = 127 * kSinePeriodUnits[q];
    const int unit = kCscRecordSamples / Gcd(kCscRecordSamples, s.period) * s.period;
    s.length = (32768 + unit - 1) / unit * unit;
    std::vector<std::int32_t> value(static_cast<std::size_t>(s.length));
    const std::int64_t half = s.period / 2;
    for (int t = 0; t < s.length; ++t) {
        // Bhaskara's sine over each half period, in integers.
        const std::int64_t x = t % s.period % half;
        const std::int64_t arch = x * (half - x);
        std::int64_t sine = 16 * kCscSineAmplitude * arch / (5 * half * half - 4 * arch);
        if (t % s.period >= half) sine = -sine;
        const std::uint32_t key = static_cast<std::uint32_t>(q) << 24 | static_cast<std::uint32_t>(t);
        value[static_cast<std::size_t>(t)] = static_cast<std::int32_t>(sine) + 2 * Triangle(Mix(key));
    }
    for (int j = 0; j < s.length / kSpikeSpacing; ++j) {
        const std::uint32_t key = 0x80000000u | static_cast<std::uint32_t>(q) << 24 | static_cast<std::uint32_t>(j);
        const int start = j * kSpikeSpacing + static_cast<int>(Mix(key) % (kSpikeSpacing - kSpikeSamples));
        for (int k = 0; k < kSpikeSamples; ++k) value[static_cast<std::size_t>(start + k)] += 2 * kSpikeShape[k];
    }
    s.bytes.resize(static_cast<std::size_t>(s.length + kCscRecordSamples) * 2);
    for (int t = 0; t < s.length + kCscRecordSamples; ++t) {
        Put(s.bytes.data() + 2 * t, static_cast<std::uint16_t>(value[static_cast<std::size_t>(t % s.length)]), 2);
    }
    return s;
}

const CscSignal& SignalOf(std::uint32_t objectIndex) {
    static const std::array<CscSignal, kCscClasses> signals = [] {
        std::array<CscSignal, kCscClasses> all;
        for (int q = 0; q < kCscClasses; ++q) all[static_cast<std::size_t>(q)] = MakeSignal(q);
        return all;
    }();
    return signals[objectIndex % kCscClasses];
}

// Where a CSC record's samples stand in its class's signal: channels of one
// class are the signal at phases of their own.
const unsigned char* CscSamples(std::uint32_t objectIndex, std::uint32_t sequence) {
    const CscSignal& s = SignalOf(objectIndex);
    const std::uint64_t phase = static_cast<std::uint64_t>(objectIndex / kCscClasses) * kPhaseStep;
    const std::uint64_t start =
        (static_cast<std::uint64_t>(sequence) * kCscRecordSamples + phase) % static_cast<std::uint64_t>(s.length);
    return s.bytes.data() + 2 * start;
}

int SpikeChannels(const StreamKindInfo& kind) { return (kind.recordSize - kSpikeSamplesOffset) / (2 * kSpikeSamples); }

// A spike record's samples: the shape at a height of its own on each
// channel, half to one and a half times the shape's, with noise.
void SpikeSamples(const StreamKindInfo& kind, unsigned char* out, std::uint32_t objectIndex, std::uint32_t sequence) {
    const int channels = SpikeChannels(kind);
    const std::uint32_t base = Mix(objectIndex * 0x9E3779B1u + sequence);
    for (int ch = 0; ch < channels; ++ch) {
        const std::int32_t height = 32 + static_cast<std::int32_t>(Mix(base + ch * 0x85EBCA6Bu) % 65);
        for (int k = 0; k < kSpikeSamples; ++k) {
            const std::uint32_t h = Mix(base + static_cast<std::uint32_t>(ch * kSpikeSamples + k + 1) * 0xC2B2AE35u);
            const std::int32_t value = (kSpikeShape[k] * height >> 6) + (Triangle(h) >> 1);
            Put(out + 2 * (k * channels + ch), static_cast<std::uint16_t>(value), 2);
        }
    }
}

// Where a kind's samples begin, or its end for a kind without them.
int SamplesOffset(const StreamKindInfo& kind) {
    if (kind.kind == StreamKind::CSC) return kCscSamplesOffset;
    return kind.spike ? kSpikeSamplesOffset : kind.recordSize;
}

// True for a byte that belongs to one of the record's fields.
bool InField(const StreamKindInfo& kind, int i) {
    if (kind.sourceOffset >= 0 && i >= kind.sourceOffset && i < kind.sourceOffset + kind.sourceWidth) return true;
    return i >= kSequenceOffset && i < kClockOffset + 8;
}

// Where the next field begins at or after byte i, or the samples.
int NextFieldAt(const StreamKindInfo& kind, int i) {
    int next = SamplesOffset(kind);
    if (kind.sourceOffset >= i) next = std::min(next, kind.sourceOffset);
    if (kSequenceOffset >= i) next = std::min(next, kSequenceOffset);
    return next;
}

bool SameKind(const StreamKindInfo& kind, const std::string& type) {
    if (!kind.spike) return type == kind.dataType;
    const StreamKindInfo* other = FindStreamKind(type);
    return other != nullptr && other->spike;
}

}  // namespace

int SourceIndexOf(const std::vector<std::string>& names, const std::vector<std::string>& types, const std::string& name,
                  const std::string& dataType) {
    const StreamKindInfo* kind = FindStreamKind(dataType);
    if (kind == nullptr) return -1;
    int index = 0;
    const std::size_t pairs = std::min(names.size(), types.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (!SameKind(*kind, types[i])) continue;
        if (names[i] == name && types[i] == dataType) return index;
        ++index;
    }
    return -1;
}

int CscSinePeriod(std::uint32_t objectIndex) { return SignalOf(objectIndex).period; }

void FillRecord(const StreamKindInfo& kind, unsigned char* record, std::uint32_t objectIndex, std::uint32_t sequence,
                std::int64_t clockMicroseconds) {
    const int samples = SamplesOffset(kind);
    for (int i = 0; i < samples; ++i) record[i] = static_cast<unsigned char>(sequence + i);
    if (kind.kind == StreamKind::CSC) {
        std::memcpy(record + samples, CscSamples(objectIndex, sequence),
                    static_cast<std::size_t>(2 * kCscRecordSamples));
    } else if (kind.spike) {
        SpikeSamples(kind, record + samples, objectIndex, sequence);
    }
    if (kind.sourceOffset >= 0) Put(record + kind.sourceOffset, objectIndex, kind.sourceWidth);
    Put(record + kSequenceOffset, sequence, 4);
    Put(record + kObjectIndexOffset, objectIndex, 4);
    Put(record + kClockOffset, static_cast<std::uint64_t>(clockMicroseconds), 8);
}

bool CheckRecord(const StreamKindInfo& kind, const unsigned char* record, std::uint32_t& objectIndex,
                 std::uint32_t& sequence) {
    sequence = static_cast<std::uint32_t>(Get(record + kSequenceOffset, 4));
    objectIndex = static_cast<std::uint32_t>(Get(record + kObjectIndexOffset, 4));
    if (kind.sourceOffset >= 0 && Get(record + kind.sourceOffset, kind.sourceWidth) !=
                                      (objectIndex & (kind.sourceWidth == 2 ? 0xFFFFu : 0xFFFFFFFFu))) {
        return false;
    }
    // Byte i holds (sequence + i) mod 256: each run of bytes between the fields is a piece of one ramp,
    // compared whole, and so are the samples, so that a soak can check every record at full rate.
    if (kind.recordSize > kLongestRecord) return false;  // no kind is longer
    static const std::array<unsigned char, 256 + kLongestRecord> ramp = [] {
        std::array<unsigned char, 256 + kLongestRecord> r{};
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<unsigned char>(i);
        return r;
    }();
    const int samples = SamplesOffset(kind);
    for (int i = 0; i < samples;) {
        if (InField(kind, i)) {
            ++i;
            continue;
        }
        const int end = NextFieldAt(kind, i);
        if (std::memcmp(record + i, ramp.data() + ((sequence + i) & 0xFFu), static_cast<std::size_t>(end - i)) != 0) {
            return false;
        }
        i = end;
    }
    const std::size_t sampleBytes = static_cast<std::size_t>(kind.recordSize - samples);
    if (kind.kind == StreamKind::CSC) {
        return std::memcmp(record + samples, CscSamples(objectIndex, sequence), sampleBytes) == 0;
    }
    if (kind.spike) {
        unsigned char expected[kLongestRecord];
        SpikeSamples(kind, expected, objectIndex, sequence);
        return std::memcmp(record + samples, expected, sampleBytes) == 0;
    }
    return true;
}

}  // namespace sim
