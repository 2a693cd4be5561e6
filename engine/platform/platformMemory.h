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

   void* move(void* dst, const void* src, std::size_t count);
   void* copy(void* dst, const void* src, std::size_t count);
   void* set(void* dst, S32 value, std::size_t count);
   S32 compare(const void* a, const void* b, std::size_t count);
}

#define kvMalloc(size) Memory::mallocTracked((size), __FILE__, __LINE__)
#define kvRealloc(ptr, size) Memory::reallocTracked((ptr), (size))
#define kvFree(ptr) Memory::freeTracked(ptr)
