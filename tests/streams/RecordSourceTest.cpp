/*
 * Tests the recordsource helpers and SourceName directly, without sockets. It covers little-endian
 * reading of the source fields at their fixed offsets and the index range check. It also covers
 * how SelectSourceNames picks names by exact type and position, and that SourceName::Copy returns
 * the whole name for any length, as an independent string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "streams/RecordSource.h"
#include "streams/SourceName.h"

using namespace recordsource;

namespace {

// Every byte outside the field is 0xEE, so a reader that touched a neighbouring byte would give a
// different value.
std::vector<unsigned char> Bytes(std::size_t size, std::size_t at, std::vector<unsigned char> field) {
    std::vector<unsigned char> record(size, 0xEE);
    for (std::size_t i = 0; i < field.size(); ++i) record[at + i] = field[i];
    return record;
}

TEST(RecordSourceTest, SourceFieldsAreReadLittleEndianFromTheirBytes) {
    struct Case {
        std::vector<unsigned char> field;
        std::int32_t expected;
    };
    // For example, bytes 01 02 03 04 read as 0x04030201, so the first byte is the lowest. 80 in
    // the last byte alone gives INT32_MIN, showing the value is signed.
    const Case cases[] = {
        {{0x02, 0x00, 0x00, 0x00}, 2},         {{0x01, 0x02, 0x03, 0x04}, 0x04030201}, {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x00, 0x00, 0x80}, INT32_MIN}, {{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
    };
    for (const Case& c : cases) {
        // The spike number and the CSC channel number are both read from offset 8, so one buffer
        // checks both readers.
        const auto record = Bytes(1044, 8, c.field);
        EXPECT_EQ(ReadSpikeChannelNumber(record.data()), c.expected);
        EXPECT_EQ(ReadChannelNumber(record.data()), c.expected);
    }

    EXPECT_EQ(ReadVideoTrackerId(Bytes(1828, 2, {0x03, 0x00}).data()), 3);
    EXPECT_EQ(ReadVideoTrackerId(Bytes(1828, 2, {0x34, 0x12}).data()), 0x1234);
    EXPECT_EQ(ReadVideoTrackerId(Bytes(1828, 2, {0xFF, 0xFF}).data()), 65535);  // unsigned, never negative
}

TEST(RecordSourceTest, OnlyBytesOfTheFieldCount) {
    // The neighbouring bytes are all 0xFF and only the field is zero, so any byte read past the
    // field would make the result nonzero.
    std::vector<unsigned char> record(304, 0xFF);
    for (int i = 8; i < 12; ++i) record[i] = 0;
    EXPECT_EQ(ReadSpikeChannelNumber(record.data()), 0);
    record.assign(1828, 0xFF);
    record[2] = record[3] = 0;
    EXPECT_EQ(ReadVideoTrackerId(record.data()), 0);
}

TEST(RecordSourceTest, IndexIsValidFromZeroToOneBelowTheCount) {
    EXPECT_FALSE(IsValidIndex(0, 0));
    EXPECT_TRUE(IsValidIndex(0, 1));
    EXPECT_TRUE(IsValidIndex(2, 3));
    EXPECT_FALSE(IsValidIndex(3, 3));
    EXPECT_FALSE(IsValidIndex(-1, 3));
    EXPECT_FALSE(IsValidIndex(INT32_MIN, 3));
}

TEST(RecordSourceTest, KindsPickTheirObjectsInTheServersOrder) {
    const std::vector<std::string> names{"Sc1", "TT1", "CSC1", "TT2", "Events", "VT1"};
    const std::vector<std::string> types{"SEScAcqEnt", "TTScAcqEnt",  "CscAcqEnt",
                                         "TTScAcqEnt", "EventAcqEnt", "VTAcqEnt"};
    const auto spikes = SelectSourceNames(names, types, {"SEScAcqEnt", "STScAcqEnt", "TTScAcqEnt"});
    EXPECT_EQ(spikes, (std::vector<std::string>{"Sc1", "TT1", "TT2"}));
    EXPECT_EQ(SelectSourceNames(names, types, {"CscAcqEnt"}), (std::vector<std::string>{"CSC1"}));
    EXPECT_EQ(SelectSourceNames(names, types, {"EventAcqEnt"}), (std::vector<std::string>{"Events"}));
    EXPECT_EQ(SelectSourceNames(names, types, {"VTAcqEnt"}), (std::vector<std::string>{"VT1"}));
}

// Types are compared case-sensitively. Names and types are paired only up to the shorter list: a
// name without a type is dropped, and an extra type is ignored.
TEST(RecordSourceTest, TypesMatchExactlyAndOnlyCompletePairsCount) {
    EXPECT_TRUE(SelectSourceNames({"CSC1"}, {"cscacqent"}, {"CscAcqEnt"}).empty());
    // Three names, two types: the third name takes no part, nor does a type
    // beyond the names.
    EXPECT_EQ(SelectSourceNames({"A", "B", "C"}, {"CscAcqEnt", "CscAcqEnt"}, {"CscAcqEnt"}),
              (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SelectSourceNames({"A"}, {"CscAcqEnt", "CscAcqEnt"}, {"CscAcqEnt"}), (std::vector<std::string>{"A"}));
}

// The callback's copy is built from a padded block for short names and from
// the name itself for long ones; both must give the name, at every length
// around the block's size, and a copy must not share the kept name.
TEST(RecordSourceTest, ANameCopiesWhole) {
    // Covers an empty name and a name with an embedded NUL, which must survive a copy made by
    // length. Then every length from 1 to one past two blocks, which crosses both block
    // boundaries.
    std::vector<std::string> names{std::string(), std::string("A\0B", 3)};
    for (std::size_t length = 1; length <= 2 * SourceName::kBlock + 1; ++length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
        names.push_back(name);
    }
    for (const std::string& name : names) {
        const SourceName kept(name, 7, "registered");
        std::string copy = kept.Copy();
        EXPECT_EQ(copy, name) << "length " << name.size();
        // The copy must still be NUL-terminated just after its last character.
        EXPECT_EQ(copy.c_str()[copy.size()], '\0') << "length " << name.size();
        // Changing the copy must leave both the kept name and later copies of it unchanged.
        copy += "changed";
        EXPECT_EQ(kept.Name(), name);
        EXPECT_EQ(kept.Copy(), name);
    }
    EXPECT_EQ(SourceName().Copy(), "");
}

}  // namespace
