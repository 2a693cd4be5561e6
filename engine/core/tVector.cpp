// The growth rule of Vector: capacity in steps of 16 and reallocation through the memory manager.
#include "core/tVector.h"

U32 vectorCapacityFor(U32 count)
{
   AssertFatal(count <= U32_MAX - 15, "vectorCapacityFor: count too large");
   return (count + 15) & ~U32(15);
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
   capacity = vectorCapacityFor(newCount);
   // Memory::realloc allocates afresh when the array is null.
   array = Memory::realloc(array, std::size_t(capacity) * elementSize);
   count = newCount;
   return true;
}
