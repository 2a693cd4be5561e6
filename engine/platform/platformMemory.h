// The memory manager: the one allocator of the program, with the byte routines beside it.
#pragma once

#include "platform/types.h"

namespace Memory
{
   /// A 16-byte aligned payload of at least `size` bytes; null for size 0.
   void* alloc(std::size_t size, bool array = false);
   /// Null is ignored.
   void free(void* ptr, bool array = false);
   /// Size 0 frees and returns null; a null pointer allocates.
   void* realloc(void* ptr, std::size_t size);

   void* mallocTracked(std::size_t size, const char* file, U32 line);
   void freeTracked(void* ptr);
   void* reallocTracked(void* ptr, std::size_t size);

   /// Overlapping ranges are allowed.
   void* move(void* dst, const void* src, std::size_t count);
   /// The ranges must not overlap.
   void* copy(void* dst, const void* src, std::size_t count);
   void* set(void* dst, S32 value, std::size_t count);
   /// 0 when equal, else -1 or 1 by the first differing byte (compared unsigned).
   S32 compare(const void* a, const void* b, std::size_t count);

   /// Payload bytes currently allocated; 0 when the system allocator is used.
   std::size_t getAllocatedBytes();
   /// Bytes of every page taken from the system and not given back; 0 with the system allocator.
   std::size_t getReservedBytes();
   /// Checks the heap's tree, size lists and pages; always true with the system allocator.
   bool checkHeap();
   /// Prints the free tree's statistics through the console ("FreeMemoryDump").
   void dumpFreeTree();
   /// The least page the heap takes from the system from now on (8 MB at start).
   void setMinimumPageSize(std::size_t bytes);
}

// The forms a new-expression naming its source uses; the file and line are not stored.
void* operator new(std::size_t size, const char* file, U32 line);
void* operator new[](std::size_t size, const char* file, U32 line);
void operator delete(void* ptr, const char* file, U32 line) noexcept;
void operator delete[](void* ptr, const char* file, U32 line) noexcept;

#define kvMalloc(size) Memory::mallocTracked((size), __FILE__, __LINE__)
#define kvRealloc(ptr, size) Memory::reallocTracked((ptr), (size))
#define kvFree(ptr) Memory::freeTracked(ptr)
