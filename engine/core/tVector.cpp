// The growth rule of Vector (by half again) and reallocation through the memory manager.
#include "core/tVector.h"

U32 vectorCapacityFor(U32 count)
{
   AssertFatal(count <= U32_MAX - 15, "vectorCapacityFor: count too large");
   return (count + 15) & ~U32(15);
}

// By half, not to the next 16: 16-element steps copy the whole array every 16 pushes, minutes of copying
// for a few million elements.
U32 vectorGrownCapacity(U32 capacity, U32 count)
{
   const U64 grown = U64(capacity) + capacity / 2;
   return vectorCapacityFor(U32(getMin(getMax(grown, U64(count)), U64(U32_MAX - 15))));
}

bool resizeVector(U32& capacity, U32& count, void*& array, U32 newCount, U32 elementSize)
{
   if (newCount == 0)
   {
      Memory::free(array);
      array = nullptr;
      count = 0;
      capacity = 0;
      return true;
   }
   capacity = newCount > capacity ? vectorGrownCapacity(capacity, newCount) : vectorCapacityFor(newCount);
   // Memory::realloc allocates afresh when the array is null.
   array = Memory::realloc(array, std::size_t(capacity) * elementSize);
   count = newCount;
   return true;
}
