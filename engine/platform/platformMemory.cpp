// The memory manager's entry points and the byte routines beside them.
#include "platform/platformMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "platform/memoryHeap.h"
#include "platform/platformProcess.h"
#include "platform/profiler.h"

// The allocation operators are defined in this file, beside Memory::alloc, so that every program
// that allocates links them.

namespace
{
   void reportOutOfMemory(const char* title, const char* message)
   {
      Platform::messageBoxOk(title, message);
   }

#ifdef KAVREL_SYSTEM_ALLOCATOR
   constexpr std::size_t SystemAlignment = 16;

   [[noreturn]] void systemOutOfMemory()
   {
      reportOutOfMemory("Kavrel Memory Error", "Error allocating memory. Shutting down.\n");
      ::_exit(-1);
   }

   void* systemAlloc(std::size_t size)
   {
      if (size > MemoryHeap::MaxRequest)
         systemOutOfMemory();
      void* ptr = std::aligned_alloc(SystemAlignment, (size + SystemAlignment - 1) & ~(SystemAlignment - 1));
      if (!ptr)
         systemOutOfMemory();
      return ptr;
   }
#else
   // Constant-initialised and never destroyed: allocation works before the first constructor
   // runs and after the last destructor.
   union GlobalHeap
   {
      MemoryHeap heap;
      constexpr GlobalHeap() : heap(MemoryHeap::SystemPages, reportOutOfMemory) {}
      ~GlobalHeap() {}
   };
   constinit GlobalHeap gGlobalHeap;

   inline MemoryHeap& heap()
   {
      return gGlobalHeap.heap;
   }
#endif
}

namespace Memory
{

#ifdef KAVREL_SYSTEM_ALLOCATOR

void* alloc(std::size_t size, bool)
{
   PROFILE_SCOPE("MemoryAlloc");
   return size ? systemAlloc(size) : nullptr;
}

void free(void* ptr, bool)
{
   PROFILE_SCOPE("MemoryFree");
   std::free(ptr);
}

void* realloc(void* ptr, std::size_t size)
{
   PROFILE_SCOPE("MemoryRealloc");
   if (!ptr)
      return alloc(size);
   if (size == 0)
   {
      std::free(ptr);
      return nullptr;
   }
   if (size > MemoryHeap::MaxRequest)
      systemOutOfMemory();
   void* moved = std::realloc(ptr, size);
   if (!moved)
      systemOutOfMemory();
   if ((reinterpret_cast<std::uintptr_t>(moved) & (SystemAlignment - 1)) == 0)
      return moved;
   void* aligned = systemAlloc(size);
   std::memcpy(aligned, moved, size);
   std::free(moved);
   return aligned;
}

std::size_t getAllocatedBytes()
{
   return 0;
}

bool checkHeap()
{
   return true;
}

void dumpFreeTree()
{
}

void setMinimumPageSize(std::size_t)
{
}

#else

// The profiler's blocks stay outside the heap's lock; the profiler takes its memory from the
// system runtime, so it does not come back here.
void* alloc(std::size_t size, bool array)
{
   PROFILE_SCOPE("MemoryAlloc");
   return heap().alloc(size, array);
}

void free(void* ptr, bool)
{
   PROFILE_SCOPE("MemoryFree");
   heap().free(ptr);
}

void* realloc(void* ptr, std::size_t size)
{
   PROFILE_SCOPE("MemoryRealloc");
   return heap().realloc(ptr, size);
}

std::size_t getAllocatedBytes()
{
   return heap().getAllocatedBytes();
}

bool checkHeap()
{
   return heap().checkHeap();
}

void dumpFreeTree()
{
   heap().dumpFreeTree();
}

void setMinimumPageSize(std::size_t bytes)
{
   heap().setMinPageSize(bytes);
}

#endif

void* mallocTracked(std::size_t size, const char*, U32)
{
   return alloc(size);
}

void freeTracked(void* ptr)
{
   free(ptr);
}

void* reallocTracked(void* ptr, std::size_t size)
{
   return realloc(ptr, size);
}

void* move(void* dst, const void* src, std::size_t count)
{
   return std::memmove(dst, src, count);
}

void* copy(void* dst, const void* src, std::size_t count)
{
   return std::memcpy(dst, src, count);
}

void* set(void* dst, S32 value, std::size_t count)
{
   return std::memset(dst, value, count);
}

S32 compare(const void* a, const void* b, std::size_t count)
{
   const S32 result = std::memcmp(a, b, count);
   return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}

//-----------------------------------------------------------------------------
// Allocation operators

void* operator new(std::size_t size, const char*, U32)
{
   return ::operator new(size);
}

void* operator new[](std::size_t size, const char*, U32)
{
   return ::operator new[](size);
}

void operator delete(void* ptr, const char*, U32) noexcept
{
   ::operator delete(ptr);
}

void operator delete[](void* ptr, const char*, U32) noexcept
{
   ::operator delete[](ptr);
}

#ifndef KAVREL_SYSTEM_ALLOCATOR

namespace
{
   // Every new-expression needs a distinct, non-null address, also for size 0.
   inline void* newBlock(std::size_t size, bool array)
   {
      return Memory::alloc(size ? size : 1, array);
   }

   // Payloads are 16-byte aligned; a stricter alignment takes a larger block and keeps the
   // block's own address in the word in front of the aligned one.
   void* newAligned(std::size_t size, std::align_val_t alignment, bool array)
   {
      const std::size_t align = static_cast<std::size_t>(alignment);
      if (align <= MemoryHeap::Granularity)
         return newBlock(size, array);
      const std::size_t total = size > MemoryHeap::MaxRequest ? size : size + align;
      U8* raw = static_cast<U8*>(Memory::alloc(total, array));
      U8* aligned = reinterpret_cast<U8*>((reinterpret_cast<std::uintptr_t>(raw) + align) & ~(align - 1));
      reinterpret_cast<void**>(aligned)[-1] = raw;
      return aligned;
   }

   void deleteAligned(void* ptr, std::align_val_t alignment)
   {
      if (!ptr)
         return;
      if (static_cast<std::size_t>(alignment) <= MemoryHeap::Granularity)
         Memory::free(ptr);
      else
         Memory::free(reinterpret_cast<void**>(ptr)[-1]);
   }
}

void* operator new(std::size_t size) { return newBlock(size, false); }
void* operator new[](std::size_t size) { return newBlock(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return newBlock(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return newBlock(size, true); }

void* operator new(std::size_t size, std::align_val_t alignment) { return newAligned(size, alignment, false); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return newAligned(size, alignment, true); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   return newAligned(size, alignment, false);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   return newAligned(size, alignment, true);
}

void operator delete(void* ptr) noexcept { Memory::free(ptr); }
void operator delete[](void* ptr) noexcept { Memory::free(ptr, true); }
void operator delete(void* ptr, std::size_t) noexcept { Memory::free(ptr); }
void operator delete[](void* ptr, std::size_t) noexcept { Memory::free(ptr, true); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { Memory::free(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { Memory::free(ptr, true); }

void operator delete(void* ptr, std::align_val_t alignment) noexcept { deleteAligned(ptr, alignment); }
void operator delete[](void* ptr, std::align_val_t alignment) noexcept { deleteAligned(ptr, alignment); }
void operator delete(void* ptr, std::size_t, std::align_val_t alignment) noexcept
{
   deleteAligned(ptr, alignment);
}
void operator delete[](void* ptr, std::size_t, std::align_val_t alignment) noexcept
{
   deleteAligned(ptr, alignment);
}
void operator delete(void* ptr, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   deleteAligned(ptr, alignment);
}
void operator delete[](void* ptr, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
   deleteAligned(ptr, alignment);
}

#endif
