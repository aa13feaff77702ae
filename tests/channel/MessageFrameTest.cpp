/*
 * Tests the frame format: a 12-byte little-endian header holding version, validation code and
 * payload size, then the payload. It also covers how a frame's start is judged and how text is
 * read back out of a payload.
 */
#include <gtest/gtest.h>

#include <vector>

#include "channel/MessageFrame.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(MessageFrameTest, TextsTravelWithTheirNulAfterALittleEndianHeader) {
    // The size 0x0E is 14: the 13 characters of "-GetTimestamp" plus the NUL, so even an empty
    // text has size 1.
    const Bytes expected = {0x01, 0x00, 0x00, 0x00, 0xA5, 0xA5, 0xA5, 0xA5, 0x0E, 0x00, 0x00, 0x00, '-',
                            'G',  'e',  't',  'T',  'i',  'm',  'e',  's',  't',  'a',  'm',  'p',  0x00};
    EXPECT_EQ(frame::EncodeTextFrame("-GetTimestamp"), expected);
    EXPECT_EQ(frame::EncodeTextFrame(""), (Bytes{1, 0, 0, 0, 0xA5, 0xA5, 0xA5, 0xA5, 1, 0, 0, 0, 0}));

    unsigned char header[12];
    // WriteHeader takes the size first yet writes the version first, and -2 is stored as two's
    // complement FE FF FF FF.
    frame::WriteHeader(header, 0x01020304, -2, 0x11223344u);
    EXPECT_EQ(Bytes(header, header + 12), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 4, 3, 2, 1}));
    EXPECT_EQ(frame::ReadInt32(header), -2);
    EXPECT_EQ(frame::ReadUint32(header + 4), 0x11223344u);
    EXPECT_EQ(frame::ReadInt32(header + 8), 0x01020304);
}

TEST(MessageFrameTest, FrameStartIsJudgedVersionFirst) {
    using frame::FrameStart;
    const struct {
        std::int32_t version;
        std::uint32_t validation;
        FrameStart expected;
    } cases[] = {
        {1, 0xA5A5A5A5u, FrameStart::Ok},
        {0, 0xA5A5A5A5u, FrameStart::VersionTooLow},
        {-1, 0, FrameStart::VersionTooLow},
        {2, 0xA5A5A5A5u, FrameStart::VersionUnsupported},
        {2, 0, FrameStart::VersionUnsupported},  // the code is judged only for version 1
        {1, 0xA5A5A5A4u, FrameStart::BadValidationCode},
        {1, 0x25A5A5A5u, FrameStart::BadValidationCode},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame::CheckFrameStart(c.version, c.validation), c.expected) << c.version << " " << c.validation;
    }
}

TEST(MessageFrameTest, PayloadTextEndsAtTheFirstNulOrTakesEverything) {
    const unsigned char inner[] = {'0', ' ', '1', 0, '2'};
    const unsigned char plain[] = {'0', ' ', '1', '2'};
    EXPECT_EQ(frame::PayloadText(inner, 5), "0 1");
    EXPECT_EQ(frame::PayloadText(plain, 4), "0 12");
    EXPECT_EQ(frame::PayloadText(plain, 0), "");
}

}  // namespace
