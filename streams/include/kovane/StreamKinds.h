#pragma once
/// \file
/// The six kinds of live data stream, as data: one row per kind with all that
/// sets the kinds apart. The stream servers, the stream set-up, the dispatch of
/// data types, the client's callback registration and the C interface are
/// driven from this table, and so are the simulator, the tests and the
/// benches. Header only; it includes no system header.
#include <cstddef>
#include <string_view>

/// The six kinds of live data stream.
enum class StreamKind {
    SE,   ///< single electrode spike records
    ST,   ///< stereotrode spike records
    TT,   ///< tetrode spike records
    CSC,  ///< continuously sampled channel records
    EV,   ///< event records
    VT,   ///< video tracker records
};

/// The number of kinds of live data stream.
inline constexpr std::size_t kStreamKindCount = 6;

/// One kind's row of the table: all that sets the kind apart.
struct StreamKindInfo {
    StreamKind kind;         ///< the kind
    const char* code;        ///< "SE": the kind in short, as names and options write it
    const char* dataType;    ///< the server's data type name, compared exactly
    int recordSize;          ///< the bytes of one record
    const char* streamType;  ///< the stream server's name for its kind in the client log
    ///@{
    /// The source field, which selects the record's object among the names
    /// the kind keeps: its first byte and its width, little-endian, 4 bytes
    /// signed or 2 unsigned. sourceOffset -1 where the records have none:
    /// every record then goes to the kind's first object, or to no name.
    int sourceOffset;
    int sourceWidth;
    ///@}
    /// The spike kinds keep the names of every spike kind's objects together,
    /// so their source fields count through all three; the others keep their
    /// own kind's.
    bool spike;
    ///@{
    /// A record whose source field selects no name is rejected with the
    /// line "NodeConnectionClient<code>::ExecuteCallback() - Error, we have
    /// encountered an invalid <sourceName> from our kovane buffer.
    /// <sourceLabel>: <value>"; both null where no record is rejected.
    const char* sourceName;
    const char* sourceLabel;
    ///@}
    /// The kind's place in the set-up order SE, ST, TT, CSC, VT, EV, in which
    /// the streams are set up, stopped and handed the server's lists. The
    /// table's own order, that of StreamKind, is the order in which a data
    /// type is compared with the kinds'.
    int setUpPosition;
};

/// The table: one row per kind, in StreamKind's order.
inline constexpr StreamKindInfo kStreamKinds[kStreamKindCount] = {
    {StreamKind::SE, "SE", "SEScAcqEnt", 112, "SingleElectrode", 8, 4, true, "spike channel number", "scNumber", 0},
    {StreamKind::ST, "ST", "STScAcqEnt", 176, "Stereotrode", 8, 4, true, "spike channel number", "scNumber", 1},
    {StreamKind::TT, "TT", "TTScAcqEnt", 304, "Tetrode", 8, 4, true, "spike channel number", "scNumber", 2},
    {StreamKind::CSC, "CSC", "CscAcqEnt", 1044, "CSC", 8, 4, false, "channel number", "chanNumber", 3},
    {StreamKind::EV, "EV", "EventAcqEnt", 184, "Event", -1, 0, false, nullptr, nullptr, 5},
    {StreamKind::VT, "VT", "VTAcqEnt", 1828, "Video", 2, 2, false, "video tracker ID", "id", 4},
};

/// A kind's row: the rows stand in StreamKind's order.
constexpr const StreamKindInfo& StreamKindOf(StreamKind kind) { return kStreamKinds[static_cast<std::size_t>(kind)]; }

/// The kind whose data type name is exactly dataType, or null.
constexpr const StreamKindInfo* FindStreamKind(std::string_view dataType) {
    for (const StreamKindInfo& info : kStreamKinds) {
        if (dataType == info.dataType) return &info;
    }
    return nullptr;
}

/// The kinds in the set-up order, for a range-for.
struct StreamKindSetUpOrder {
    const StreamKindInfo* kinds[kStreamKindCount];  ///< the rows, in the set-up order
    /// The first kind.
    constexpr const StreamKindInfo* const* begin() const { return kinds; }
    /// Past the last kind.
    constexpr const StreamKindInfo* const* end() const { return kinds + kStreamKindCount; }
};
/// The kinds in the set-up order, for a range-for.
constexpr StreamKindSetUpOrder SetUpOrder() {
    StreamKindSetUpOrder order{};
    for (const StreamKindInfo& info : kStreamKinds) order.kinds[info.setUpPosition] = &info;
    return order;
}

static_assert(
    [] {
        bool ordered = true;
        unsigned places = 0;
        for (std::size_t i = 0; i < kStreamKindCount; ++i) {
            ordered = ordered && static_cast<std::size_t>(kStreamKinds[i].kind) == i;
            places |= 1u << kStreamKinds[i].setUpPosition;
        }
        return ordered && places == (1u << kStreamKindCount) - 1;
    }(),
    "one row per kind, in StreamKind's order, each with a place of its own in the set-up order");
