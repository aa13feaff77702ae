/*
 * Turns bytes fed in any pieces into frames through a stage machine: Start gathers the 8 bytes of
 * version and validation code, SizeField the 4 of the size, and Payload the payload, either inline
 * or in a heap block that grows as bytes arrive. Bytes land in a 4096-byte store through Space()
 * and Filled(), or through Feed(), and Take() moves them from there into the header or payload. A
 * long payload may instead be received straight into its block. Next() is called after each fill,
 * and a fault stays in place until Clear().
 */
#include "channel/FrameReader.h"

#include <algorithm>
#include <cstring>
#include <new>

// Once the stage is Faulted, every later Next() returns this same fault, because the byte where a
// following frame would begin is unknown.
FrameReader::Result FrameReader::Fail(Result fault) {
    mStage = Stage::Faulted;
    mFault = fault;
    return fault;
}

// When the store is empty, n is 0 and mStoreStart stays where it is.
int FrameReader::Take(unsigned char* out, int count) {
    const int n = std::min(count, Held());
    if (n > 0) std::memcpy(out, mStore + mStoreStart, static_cast<size_t>(n));
    mStoreStart += n;
    return n;
}

FrameReader::Result FrameReader::Next() {
    if (mStage == Stage::Faulted) return mFault;
    // Getting ready for the next frame also frees a block that was never taken. After TakePayload,
    // mBlock is already null, so the reset does nothing.
    if (mStage == Stage::Delivered) {
        mStage = Stage::Start;
        mHeaderHeld = 0;
        mSize = 0;
        mPayloadHeld = 0;
        mBlock.reset();
        mBlockCapacity = 0;
    }
    for (;;) {
        switch (mStage) {
            case Stage::Start:
                // mHeaderHeld carries partial header bytes across calls, so a start that arrives
                // split as 3 bytes and then 5 is still judged once all 8 are here.
                mHeaderHeld += Take(mHeader + mHeaderHeld, frame::kFrameStartSize - mHeaderHeld);
                if (mHeaderHeld < frame::kFrameStartSize) return Result::NeedBytes;
                mStartFault = frame::CheckFrameStart(frame::ReadInt32(mHeader), frame::ReadUint32(mHeader + 4));
                if (mStartFault != frame::FrameStart::Ok) return Fail(Result::BadStart);
                mStage = Stage::SizeField;
                break;
            case Stage::SizeField:
                mHeaderHeld += Take(mHeader + mHeaderHeld, frame::kHeaderSize - mHeaderHeld);
                if (mHeaderHeld < frame::kHeaderSize) return Result::NeedBytes;
                mSize = frame::ReadInt32(mHeader + frame::kFrameStartSize);
                // A size field of 0xFFFFFFFF reads as -1 and is rejected here, before any block is
                // allocated.
                if (mSize < 1) return Fail(Result::BadSize);
                if (mSize > kInlinePayload) {
                    mBlockCapacity = std::min(mSize, kFirstBlock);
                    mBlock.reset(new (std::nothrow) unsigned char[static_cast<size_t>(mBlockCapacity)]);
                    if (!mBlock) return Fail(Result::OutOfMemory);
                }
                mStage = Stage::Payload;
                break;
            case Stage::Payload: {
                mPayloadHeld += Take(PayloadBytes() + mPayloadHeld, PayloadRoom() - mPayloadHeld);
                if (mPayloadHeld == mSize) {
                    mStage = Stage::Delivered;
                    return Result::Frame;
                }
                if (mPayloadHeld < PayloadRoom()) return Result::NeedBytes;
                // The block is full and more is coming: a larger one, up to the size.
                const int next = mBlockCapacity > mSize / 2 ? mSize : mBlockCapacity * 2;
                std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[static_cast<size_t>(next)]);
                if (!grown) return Fail(Result::OutOfMemory);
                std::memcpy(grown.get(), mBlock.get(), static_cast<size_t>(mPayloadHeld));
                mBlock = std::move(grown);
                mBlockCapacity = next;
                break;
            }
            case Stage::Delivered:
            case Stage::Faulted: return mFault;
        }
    }
}

std::span<unsigned char> FrameReader::Space() {
    mSpaceInPayload = false;
    if (mStage == Stage::Faulted) return {};
    const int room = PayloadRoom() - mPayloadHeld;
    // An inline payload leaves at most 256 bytes of room, so it always goes through the store.
    // Only a block with at least 4096 bytes still free, and no bytes waiting in the store, is
    // received into directly.
    if (mStage == Stage::Payload && Held() == 0 && room >= kStoreSize) {
        mSpaceInPayload = true;
        return {PayloadBytes() + mPayloadHeld, static_cast<size_t>(room)};
    }
    // Held bytes are moved to the front so that all the free space after them is handed out in one
    // span.
    if (Held() == 0) {
        mStoreStart = mStoreEnd = 0;
    } else if (mStoreStart > 0) {
        std::memmove(mStore, mStore + mStoreStart, static_cast<size_t>(Held()));
        mStoreEnd -= mStoreStart;
        mStoreStart = 0;
    }
    return {mStore + mStoreEnd, static_cast<size_t>(kStoreSize - mStoreEnd)};
}

void FrameReader::Filled(int count) {
    // The bytes go to whichever place the last Space() chose. Clearing the flag afterwards sends a
    // Filled() that comes without a matching Space() to the store.
    if (mSpaceInPayload) {
        mPayloadHeld += count;
    } else {
        mStoreEnd += count;
    }
    mSpaceInPayload = false;
}

int FrameReader::Feed(const unsigned char* bytes, int size) {
    const std::span<unsigned char> space = Space();
    const int n = std::min(size, static_cast<int>(space.size()));
    if (n > 0) std::memcpy(space.data(), bytes, static_cast<size_t>(n));
    // A negative size gives a negative n, which is counted as zero.
    Filled(std::max(n, 0));
    return std::max(n, 0);
}

const unsigned char* FrameReader::Payload() const { return mBlock ? mBlock.get() : mInline; }

std::unique_ptr<unsigned char[]> FrameReader::TakePayload() {
    // The block is handed over as it is: once the frame is whole, its capacity equals mSize.
    if (mBlock) return std::move(mBlock);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[static_cast<size_t>(mSize)]);
    if (block) std::memcpy(block.get(), mInline, static_cast<size_t>(mSize));
    return block;
}

void FrameReader::Clear() {
    mStage = Stage::Start;
    mFault = Result::NeedBytes;
    mStartFault = frame::FrameStart::Ok;
    mHeaderHeld = 0;
    mSize = 0;
    mPayloadHeld = 0;
    mBlock.reset();
    mBlockCapacity = 0;
    mSpaceInPayload = false;
    mStoreStart = mStoreEnd = 0;
}
