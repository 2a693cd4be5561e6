// FrameAllocator: the scratch arena, its water mark and the exhaustion report.
#include "core/frameAllocator.h"

#include "platform/platform.h"
#include "platform/conOutput.h"

// Scratch memory is handed out by moving one shared mark up through a single block, and given back
// by setting an earlier mark. init has to run before alloc.
U8* FrameAllocator::smBuffer = nullptr;
U32 FrameAllocator::smWaterMark = 0;
U32 FrameAllocator::smHighWaterMark = 0;

namespace
{
   U64 alignUp(U64 value)
   {
      // Adding 15 and clearing the low four bits gives 32 for 17 and leaves 16 as it is.
      return (value + FrameAllocator::Alignment - 1) & ~U64(FrameAllocator::Alignment - 1);
   }
}

void FrameAllocator::init(U32 size)
{
   AssertFatal(!smBuffer, "FrameAllocator::init: already initialised");
   smBuffer = static_cast<U8*>(Memory::alloc(size));
   smWaterMark = 0;
   smHighWaterMark = size;
}

void FrameAllocator::destroy()
{
   Memory::free(smBuffer);
   smBuffer = nullptr;
   smWaterMark = 0;
   smHighWaterMark = 0;
}

void* FrameAllocator::alloc(U32 size)
{
   AssertFatal(smBuffer, "FrameAllocator::alloc: not initialised");
   U64 start = alignUp(smWaterMark);
   // Both operands are 64-bit here, so a huge size cannot wrap past the check.
   if (start + size > smHighWaterMark)
      return nullptr;
   smWaterMark = U32(start + size);
   return smBuffer + start;
}

void FrameAllocator::setWaterMark(U32 mark)
{
   AssertFatal(mark <= smHighWaterMark, "FrameAllocator::setWaterMark: mark past the arena");
   smWaterMark = mark;
}

U32 FrameAllocator::getFreeRoom()
{
   U64 start = alignUp(smWaterMark);
   // Rounding can pass the end: mark 97 in a 100-byte arena gives 112, and the subtraction would
   // wrap.
   return start >= smHighWaterMark ? 0 : U32(smHighWaterMark - start);
}
