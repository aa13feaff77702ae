// The frame reader fed bytes, with no socket: frames in any pieces, the
// faults as soon as their bytes are here, and a payload's block that grows
// only as its bytes come.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "channel/FrameReader.h"
#include "channel/MessageFrame.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Result = FrameReader::Result;

Bytes Frame(int version, unsigned validation, int size, const Bytes& payload) {
    Bytes bytes(frame::kHeaderSize);
    frame::WriteHeader(bytes.data(), size, version, validation);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Feeds bytes in pieces of piece bytes, collecting each frame's payload
// (every other one taken as a block of its own) until a fault or the end.
Result FeedInPieces(FrameReader& reader, const Bytes& bytes, size_t piece, std::vector<Bytes>& frames) {
    Result result = Result::NeedBytes;
    for (size_t at = 0; at < bytes.size();) {
        const int size = static_cast<int>(std::min(piece, bytes.size() - at));
        const int taken = reader.Feed(bytes.data() + at, size);
        at += static_cast<size_t>(taken);
        while ((result = reader.Next()) == Result::Frame) {
            if (frames.size() % 2 == 0) {
                frames.emplace_back(reader.Payload(), reader.Payload() + reader.PayloadSize());
            } else {
                const auto block = reader.TakePayload();
                frames.emplace_back(block.get(), block.get() + reader.PayloadSize());
            }
        }
        if (result != Result::NeedBytes) return result;
        EXPECT_GT(taken, 0);
    }
    return result;
}

TEST(FrameReaderTest, FramesComeWholeWhateverPiecesTheirBytesArriveIn) {
    Bytes longer(300001);
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<unsigned char>('a' + i % 26);
    const std::vector<Bytes> payloads = {{'0', ' ', '7', 0}, {'0', 0, '1'}, longer, Bytes(256, 'x'), {'9'}};
    Bytes stream;
    for (const Bytes& p : payloads) {
        const Bytes f = frame::EncodeFrame(p.data(), static_cast<int>(p.size()));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{12}, size_t{4095}, size_t{70000}, stream.size()}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        std::vector<Bytes> frames;
        EXPECT_EQ(FeedInPieces(reader, stream, piece, frames), Result::NeedBytes);
        EXPECT_TRUE(frames == payloads);
        EXPECT_EQ(reader.Held(), 0);
    }
}

TEST(FrameReaderTest, AFaultIsFoundAsSoonAsItsBytesAreHereAndStaysUntilCleared) {
    const struct {
        Bytes bytes;  // only as many as the fault needs
        Result fault;
        frame::FrameStart start;
        int version, size;
    } cases[] = {
        {Bytes{2, 0, 0, 0, 0xA5, 0xA5, 0xA5, 0xA5}, Result::BadStart, frame::FrameStart::VersionUnsupported, 2, 0},
        {Bytes{0xF9, 0xFF, 0xFF, 0xFF, 0xA5, 0xA5, 0xA5, 0xA5}, Result::BadStart, frame::FrameStart::VersionTooLow, -7,
         0},
        {Bytes{1, 0, 0, 0, 0xA4, 0xA5, 0xA5, 0xA5}, Result::BadStart, frame::FrameStart::BadValidationCode, 1, 0},
        {Frame(1, 0xA5A5A5A5u, 0, {}), Result::BadSize, frame::FrameStart::Ok, 1, 0},
        {Frame(1, 0xA5A5A5A5u, -5, {}), Result::BadSize, frame::FrameStart::Ok, 1, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version * 100 + c.size);
        FrameReader reader;
        std::vector<Bytes> frames;
        EXPECT_EQ(FeedInPieces(reader, c.bytes, 1, frames), c.fault);
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(reader.Fault(), c.fault);
        EXPECT_EQ(reader.StartFault(), c.start);
        EXPECT_EQ(reader.Version(), c.version);
        if (c.fault == Result::BadSize) {
            EXPECT_EQ(reader.Size(), c.size);
        }
        // Nothing after a fault is read: where the next frame begins is unknown.
        EXPECT_EQ(reader.Next(), c.fault);
        EXPECT_TRUE(reader.Space().empty());

        reader.Clear();
        const Bytes good = frame::EncodeTextFrame("0 1");
        EXPECT_EQ(FeedInPieces(reader, good, good.size(), frames), Result::NeedBytes);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frame::PayloadText(frames[0].data(), static_cast<int>(frames[0].size())), "0 1");
    }
}

// A size announced is only a claim: the block starts at 64 KiB and doubles as
// the bytes arrive, and a long payload is received straight into it.
TEST(FrameReaderTest, ALongPayloadGoesStraightIntoABlockThatGrowsOnlyAsItsBytesCome) {
    FrameReader reader;
    const Bytes header = Frame(1, 0xA5A5A5A5u, 1 << 30, {});
    ASSERT_EQ(reader.Feed(header.data(), static_cast<int>(header.size())), frame::kHeaderSize);
    ASSERT_EQ(reader.Next(), Result::NeedBytes);
    std::span<unsigned char> space = reader.Space();
    EXPECT_EQ(space.size(), static_cast<size_t>(FrameReader::kFirstBlock));
    std::fill(space.begin(), space.end(), 0x5A);
    reader.Filled(static_cast<int>(space.size()));
    ASSERT_EQ(reader.Next(), Result::NeedBytes);
    space = reader.Space();
    EXPECT_EQ(space.size(), static_cast<size_t>(FrameReader::kFirstBlock));  // the second half of 128 KiB
    EXPECT_EQ(reader.Held(), 0);

    // A short payload fits the reader itself, and taking it copies it out.
    reader.Clear();
    const Bytes shortFrame = frame::EncodeTextFrame("0 1765463071123456");
    ASSERT_EQ(reader.Feed(shortFrame.data(), static_cast<int>(shortFrame.size())), static_cast<int>(shortFrame.size()));
    ASSERT_EQ(reader.Next(), Result::Frame);
    const auto block = reader.TakePayload();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(frame::PayloadText(block.get(), reader.PayloadSize()), "0 1765463071123456");
}

}  // namespace
