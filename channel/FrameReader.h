#pragma once
// The receiving side of the message frame, fed bytes as they arrive and
// giving back whole frames or the first fault, as a streaming protocol
// reader does: there is no socket in it, so the client, quorvex-sim, the
// tests' peer and the fuzz target read frames with the same code. Bytes may
// come in any pieces: the frame's start is judged as soon as its 8 bytes are
// here, its size as soon as its 4 are.
#include <cstdint>
#include <memory>
#include <span>

#include "channel/MessageFrame.h"

class FrameReader {
public:
    // Bytes taken ahead of need: a frame usually arrives in one piece, and one
    // receive into this store then brings its header and payload together.
    static constexpr int kStoreSize = 4096;
    // Payloads up to this size are held inside the reader, so a short reply
    // takes nothing from the heap.
    static constexpr int kInlinePayload = 256;
    // The first block of a longer payload; it doubles as the bytes arrive, so
    // a size announced and never sent costs only what came.
    static constexpr int kFirstBlock = 64 * 1024;

    enum class Result {
        NeedBytes,    // no whole frame yet: feed more
        Frame,        // a whole frame: Payload() and PayloadSize()
        BadStart,     // its first 8 bytes failed their check: StartFault() and Version()
        BadSize,      // its size is below 1: Size()
        OutOfMemory,  // no block for its payload
    };

    FrameReader() = default;
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // What the bytes fed so far make: the next frame, or NeedBytes. After a
    // frame the next call begins the next one; a fault stays until Clear(),
    // since nothing marks where a frame after it would begin.
    Result Next();

    // Where the next received bytes go and how many fit, then Filled with
    // the count that arrived. Never empty after Next() said NeedBytes; a
    // long payload is received straight into its block.
    std::span<unsigned char> Space();
    void Filled(int count);
    // The same for bytes already at hand: copies as many as Space() takes
    // and returns how many that was.
    int Feed(const unsigned char* bytes, int size);
    // Bytes fed that no frame has taken yet.
    int Held() const { return mStoreEnd - mStoreStart; }

    // The frame Next() gave, until the next Next() or Clear().
    const unsigned char* Payload() const;
    int PayloadSize() const { return mSize; }
    // Instead of Payload(): the payload in a block of exactly its size, which
    // the caller then owns and releases with delete[]; null when no block
    // could be had.
    std::unique_ptr<unsigned char[]> TakePayload();

    // The fault Next() gave, and what it found.
    Result Fault() const { return mFault; }
    frame::FrameStart StartFault() const { return mStartFault; }
    std::int32_t Version() const { return frame::ReadInt32(mHeader); }
    std::int32_t Size() const { return mSize; }

    // Forgets every byte and the fault: a connection's leftovers never reach
    // the next connection.
    void Clear();

private:
    enum class Stage { Start, SizeField, Payload, Delivered, Faulted };

    Result Fail(Result fault);
    // Moves up to count held bytes to out; how many.
    int Take(unsigned char* out, int count);
    unsigned char* PayloadBytes() { return mBlock ? mBlock.get() : mInline; }
    int PayloadRoom() const { return mBlock ? mBlockCapacity : mSize; }

    Stage mStage = Stage::Start;
    Result mFault = Result::NeedBytes;
    frame::FrameStart mStartFault = frame::FrameStart::Ok;
    unsigned char mHeader[frame::kHeaderSize] = {};
    int mHeaderHeld = 0;
    std::int32_t mSize = 0;
    int mPayloadHeld = 0;
    std::unique_ptr<unsigned char[]> mBlock;
    int mBlockCapacity = 0;
    bool mSpaceInPayload = false;
    int mStoreStart = 0;
    int mStoreEnd = 0;
    unsigned char mInline[kInlinePayload];
    unsigned char mStore[kStoreSize];
};
