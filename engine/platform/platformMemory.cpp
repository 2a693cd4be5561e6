// The memory manager's entry points and the byte routines beside them.
#include "platform/platformMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/memoryHeap.h"
#include "platform/platformAssert.h"
#include "platform/platformMutex.h"
#include "platform/platformProcess.h"
#include "platform/platformThread.h"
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
      std::_Exit(-1);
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
   // One heap per thread, so that threads do not wait for each other's lock: a thread takes a
   // heap no other thread holds on its first allocation and hands it back when it ends (its blocks
   // stay valid; the next new thread takes the heap over). A block goes back to the heap it came
   // from, whichever thread releases it. Past MaxHeaps threads share heaps.
   constexpr U32 MaxHeaps = 64;

   struct alignas(64) Arena
   {
      constexpr Arena() : heap(MemoryHeap::SystemPages, reportOutOfMemory) {}
      MemoryHeap heap;
      bool held = false; // a living thread holds it; guarded by gArenaMutex
   };

   // Constant-initialised and never destroyed: allocation works before the first constructor
   // runs and after the last destructor.
   union Arenas
   {
      Arena list[MaxHeaps];
      constexpr Arenas() : list() {}
      ~Arenas() {}
   };
   constinit Arenas gArenas;
   // Heaps 0 to gArenaCount - 1 have their ids and may hold blocks.
   std::atomic<U32> gArenaCount{ 0 };
   constinit StaticMutex gArenaMutex;
   U32 gNextShared = 0;
   constinit thread_local MemoryHeap* tHeap = nullptr;

   void setHeld(Arena* arena, bool held)
   {
      StaticMutexLock lock(gArenaMutex);
      arena->held = held;
   }

   // Runs when a thread that holds a heap ends.
   void leaveArena(void* value)
   {
      Arena* arena = static_cast<Arena*>(value);
      tHeap = nullptr;
      setHeld(arena, false);
      arena->heap.releaseEmptyPages();
   }

   MemoryHeap& adoptArena()
   {
      Arena* arena = nullptr;
      bool held = false;
      {
         StaticMutexLock lock(gArenaMutex);
         const U32 count = gArenaCount.load(std::memory_order_relaxed);
         for (U32 i = 0; i < count && !arena; i++)
            if (!gArenas.list[i].held)
               arena = &gArenas.list[i];
         if (!arena && count < MaxHeaps)
         {
            arena = &gArenas.list[count];
            arena->heap.setHeapId(count);
            gArenaCount.store(count + 1, std::memory_order_release);
         }
         held = arena != nullptr;
         if (held)
            arena->held = true;
         else
            arena = &gArenas.list[gNextShared++ % MaxHeaps];
      }

      // A heap that cannot be handed back at the thread's end is shared instead.
      if (held && !Thread::atExit(leaveArena, arena))
         setHeld(arena, false);
      tHeap = &arena->heap;
      return arena->heap;
   }

   inline MemoryHeap& threadHeap()
   {
      MemoryHeap* heap = tHeap;
      return heap ? *heap : adoptArena();
   }

   // Null (after the assertion) for a pointer that no heap handed out.
   inline MemoryHeap* ownerHeap(const void* ptr)
   {
      const U32 id = MemoryHeap::heapIdOf(ptr);
      if (id < gArenaCount.load(std::memory_order_acquire))
         return &gArenas.list[id].heap;
      AssertFatal(false, "Memory: the block belongs to no heap");
      return nullptr;
   }

   template <class Visit> void forEachHeap(Visit visit)
   {
      const U32 count = gArenaCount.load(std::memory_order_acquire);
      for (U32 i = 0; i < count; i++)
         visit(gArenas.list[i].heap);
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

std::size_t getReservedBytes()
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
   return threadHeap().alloc(size, array);
}

void free(void* ptr, bool)
{
   // Swapped and moved-from containers free null often: nothing to free, nothing to profile.
   if (!ptr)
      return;
   PROFILE_SCOPE("MemoryFree");
   if (MemoryHeap* owner = ownerHeap(ptr))
      owner->free(ptr);
}

void* realloc(void* ptr, std::size_t size)
{
   PROFILE_SCOPE("MemoryRealloc");
   if (!ptr)
      return threadHeap().alloc(size);
   MemoryHeap* owner = ownerHeap(ptr);
   return owner ? owner->realloc(ptr, size) : nullptr;
}

std::size_t getAllocatedBytes()
{
   std::size_t bytes = 0;
   forEachHeap([&bytes](MemoryHeap& heap) { bytes += heap.getAllocatedBytes(); });
   return bytes;
}

std::size_t getReservedBytes()
{
   std::size_t bytes = 0;
   forEachHeap([&bytes](MemoryHeap& heap) { bytes += heap.getReservedBytes(); });
   return bytes;
}

bool checkHeap()
{
   bool ok = true;
   forEachHeap([&ok](MemoryHeap& heap) { ok = heap.checkHeap() && ok; });
   return ok;
}

void dumpFreeTree()
{
   MemoryHeap::FreeTreeStats stats;
   forEachHeap([&stats](MemoryHeap& heap) { heap.gatherFreeTree(stats); });
   MemoryHeap::printFreeTree(stats);
}

void setMinimumPageSize(std::size_t bytes)
{
   // Heaps not yet handed out get the size when they are.
   StaticMutexLock lock(gArenaMutex);
   for (Arena& arena : gArenas.list)
      arena.heap.setMinPageSize(bytes);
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
