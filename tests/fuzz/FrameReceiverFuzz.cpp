// The frame reader of the command connection, fed the server's bytes with no
// socket, in the pieces the input says, and checked against a plain reading
// of the same bytes in one piece.
//
// Input: byte 0 picks how the bytes go in (bit 7: copied in with Feed, or
// received into Space() as a socket's bytes are), whether every frame is
// taken after each piece or only one (bit 6: the rest wait in the reader
// until it is full), and the number of segments (bits 0..3); then one byte
// per segment gives its length less one; the rest are the server's bytes,
// cut into those segments in order, what is left over being one more
// segment. Header, size field and payload arrive split exactly where the
// input says.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "channel/FrameReader.h"
#include "channel/MessageFrame.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = FrameReader::Result;

struct Reading {
    std::vector<Bytes> frames;
    Result end = Result::NeedBytes;  // the fault, or NeedBytes when the bytes ran out
    frame::FrameStart start = frame::FrameStart::Ok;
    std::int32_t version = 0, size = 0;
};

// The frame read the plain way: 8 bytes judged, 4 bytes of size, the payload.
Reading ReadAtOnce(const Bytes& bytes) {
    Reading r;
    size_t at = 0;
    for (;;) {
        if (bytes.size() - at < 8) return r;
        r.version = frame::ReadInt32(&bytes[at]);
        r.start = frame::CheckFrameStart(r.version, frame::ReadUint32(&bytes[at + 4]));
        if (r.start != frame::FrameStart::Ok) {
            r.end = Result::BadStart;
            return r;
        }
        if (bytes.size() - at < 12) return r;
        r.size = frame::ReadInt32(&bytes[at + 8]);
        if (r.size < 1) {
            r.end = Result::BadSize;
            return r;
        }
        if (bytes.size() - at - 12 < static_cast<size_t>(r.size)) return r;
        r.frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 12),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 12 + static_cast<size_t>(r.size)));
        at += 12 + static_cast<size_t>(r.size);
    }
}

// Takes every frame the reader can give, or only the first; false once it
// has found a fault.
bool TakeFrames(FrameReader& reader, Reading& r, bool onlyOne = false) {
    for (bool first = true;; first = false) {
        if (onlyOne && !first) return true;
        const Result result = reader.Next();
        if (result == Result::NeedBytes) {
            FUZZ_CHECK(reader.Held() == 0 && !reader.Space().empty());
            return true;
        }
        if (result != Result::Frame) {
            r.end = result;
            r.start = reader.StartFault();
            r.version = reader.Version();
            r.size = reader.Size();
            FUZZ_CHECK(reader.Next() == result && reader.Fault() == result);
            FUZZ_CHECK(reader.Space().empty());
            return false;
        }
        FUZZ_CHECK(reader.PayloadSize() >= 1);
        // Both ways out of the reader: a view, and a block of the caller's own.
        if (r.frames.size() % 2 == 0) {
            r.frames.emplace_back(reader.Payload(), reader.Payload() + reader.PayloadSize());
        } else {
            const auto block = reader.TakePayload();
            FUZZ_CHECK(block != nullptr);
            r.frames.emplace_back(block.get(), block.get() + reader.PayloadSize());
        }
    }
}

// Hands one segment to the reader, taking frames after each piece it takes
// (one, when lazy, and all of them once it takes nothing).
bool Give(FrameReader& reader, const std::uint8_t* data, size_t size, bool copied, bool lazy, Reading& r) {
    while (size > 0) {
        int n = 0;
        if (copied) {
            n = reader.Feed(data, static_cast<int>(size));
        } else {
            const std::span<unsigned char> space = reader.Space();
            n = static_cast<int>(std::min(space.size(), size));
            if (n > 0) std::memcpy(space.data(), data, static_cast<size_t>(n));
            reader.Filled(n);
        }
        data += n;
        size -= static_cast<size_t>(n);
        if (!TakeFrames(reader, r, lazy && n > 0)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool copied = (data[0] & 0x80) != 0;
    const bool lazy = (data[0] & 0x40) != 0;
    const int count = data[0] & 0x0F;
    size_t at = 1;
    std::vector<size_t> lengths;
    for (int i = 0; i < count && at < size; ++i) lengths.push_back(static_cast<size_t>(data[at++]) + 1);
    const Bytes bytes(data + at, data + size);

    FrameReader reader;
    Reading pieces;
    size_t from = 0;
    bool reading = true;
    for (size_t i = 0; reading && from < bytes.size(); ++i) {
        const size_t n = i < lengths.size() ? std::min(lengths[i], bytes.size() - from) : bytes.size() - from;
        reading = Give(reader, bytes.data() + from, n, copied, lazy, pieces);
        from += n;
    }
    if (reading) TakeFrames(reader, pieces);

    const Reading whole = ReadAtOnce(bytes);
    FUZZ_CHECK(pieces.frames == whole.frames);
    FUZZ_CHECK(pieces.end == whole.end);
    if (whole.end == Result::BadStart) FUZZ_CHECK(pieces.start == whole.start && pieces.version == whole.version);
    if (whole.end == Result::BadSize) FUZZ_CHECK(pieces.size == whole.size);
    // A connection's leftovers never reach the next.
    reader.Clear();
    FUZZ_CHECK(reader.Held() == 0 && reader.Next() == Result::NeedBytes);
    return 0;
}
