#pragma once
// The records quorvex-sim streams: the six kinds as the client's table of
// kinds has them (data type names, record sizes, source fields), and the
// layout of a record's bytes. The client reads only the source field; the
// sequence number and the object's index let a receiver check that nothing
// was lost, doubled or reordered, and every other byte is a function of the
// object and the sequence number, so that a receiver can check that the
// record arrived whole.
//
//   bytes 8..11   source field of SE, ST, TT and CSC: the object's index,
//                 signed 32-bit
//   bytes 2..3    source field of VT: the object's index, unsigned 16-bit
//   bytes 12..15  sequence number of the object's records on this stream,
//                 from 0, unsigned 32-bit
//   bytes 16..19  the object's index, unsigned 32-bit (also for EV)
//   bytes 20..27  the simulator's clock in microseconds, signed 64-bit
//   CSC, bytes 28 to the end: 508 samples, signed 16-bit, of the channel's
//                 signal: a sine of its own period, noise, and now and then
//                 a spike; a channel's records join into one signal
//   SE, ST, TT, bytes 48 to the end: a spike, 32 samples of each of the
//                 kind's 1, 2 or 4 channels in turn, signed 16-bit, its
//                 height and noise its own on each channel
//   every other byte i: (sequence + i) mod 256
// All little-endian. The index is the object's place among the names the
// client keeps for that kind: SE, ST and TT objects are counted together.
// tests/support/quorvexsim.py computes the same bytes for the Python tests.
#include <cstdint>
#include <string>
#include <vector>

#include <kovane/StreamKinds.h>

namespace sim {

using ::FindStreamKind;
using ::kStreamKinds;
using ::StreamKindInfo;

inline constexpr int kSequenceOffset = 12;
inline constexpr int kObjectIndexOffset = 16;
inline constexpr int kClockOffset = 20;
inline constexpr int kCscSamplesOffset = 28;
inline constexpr int kSpikeSamplesOffset = 48;
inline constexpr int kSpikeSamples = 32;  // per channel

// The object's index for its kind's records, computed as the client does, or
// -1 when no object of that name and type is in the lists.
int SourceIndexOf(const std::vector<std::string>& names, const std::vector<std::string>& types, const std::string& name,
                  const std::string& dataType);

void FillRecord(const StreamKindInfo& kind, unsigned char* record, std::uint32_t objectIndex, std::uint32_t sequence,
                std::int64_t clockMicroseconds);

// For receivers: true when record holds exactly what FillRecord writes for
// its own object index and sequence (the clock aside); both come back out.
bool CheckRecord(const StreamKindInfo& kind, const unsigned char* record, std::uint32_t& objectIndex,
                 std::uint32_t& sequence);

// The samples of one period of a CSC object's sine, and its amplitude.
int CscSinePeriod(std::uint32_t objectIndex);
inline constexpr int kCscSineAmplitude = 6000;

}  // namespace sim
