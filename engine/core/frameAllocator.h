// FrameAllocator: the process-wide scratch arena, taken and given back by water mark.
#pragma once

#include "platform/types.h"

/// A caller remembers the water mark, takes scratch memory, and puts the mark back before it
/// returns; nothing is released one by one. Results are 16-byte aligned. A request that does not fit
/// below the high water mark is refused: alloc prints an error and returns null (the arena is never
/// overrun), so callers that may ask for a lot check getFreeRoom first and fall back to the heap.
/// Main thread only.
class FrameAllocator
{
public:
   static constexpr U32 Alignment = 16;

   /// Allocates the arena of `size` bytes; water mark 0, high water mark = size.
   static void init(U32 size);
   /// Frees the arena (shutdown and tests); init may be called again afterwards.
   static void destroy();
   static bool isInitialized() { return smBuffer != nullptr; }

   /// size bytes at the water mark rounded up to 16; null when they do not fit.
   static void* alloc(U32 size);

   static U32 getWaterMark() { return smWaterMark; }
   /// Puts back a mark taken earlier with getWaterMark.
   static void setWaterMark(U32 mark);
   static U32 getHighWaterMark() { return smHighWaterMark; }
   /// Bytes a request can still take (after the alignment of the next result).
   static U32 getFreeRoom();

private:
   static U8* smBuffer;
   static U32 smWaterMark;
   static U32 smHighWaterMark;
};

/// Restores the water mark it found when it goes out of scope.
class FrameAllocatorMarker
{
public:
   FrameAllocatorMarker() : mMark(FrameAllocator::getWaterMark()) {}
   ~FrameAllocatorMarker() { FrameAllocator::setWaterMark(mMark); }
   void* alloc(U32 size) { return FrameAllocator::alloc(size); }

   FrameAllocatorMarker(const FrameAllocatorMarker&) = delete;
   FrameAllocatorMarker& operator=(const FrameAllocatorMarker&) = delete;

private:
   U32 mMark;
};
