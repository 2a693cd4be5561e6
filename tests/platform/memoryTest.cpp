// The global memory manager: Memory's functions, the replaced allocation operators, threads, bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/platformMemory.h"

namespace
{
   // The alignment must not be 0, because it is used as a divisor.
   bool isAligned(const void* ptr, std::size_t alignment)
   {
      return reinterpret_cast<std::uintptr_t>(ptr) % alignment == 0;
   }

   // The optimizer may drop a new/delete pair whose block nothing reads; an opaque use keeps it.
   [[maybe_unused]] void escape(void* ptr)
   {
      // The empty assembler statement takes the pointer as input and claims to touch memory, so
      // the compiler has to assume the block is used. The callers are compiled out under
      // KAVREL_SYSTEM_ALLOCATOR, hence the unused attribute.
      asm volatile("" : : "g"(ptr) : "memory");
   }

   // The alignment pads the size from 100 to 128 bytes, so that each element of an array is
   // aligned too.
   struct alignas(64) Wide
   {
      U8 bytes[100];
   };

   // Allocates while the program's static objects are still being built.
   struct EarlyUser
   {
      // Uses both routes, Memory::alloc and operator new. A string of 300 characters does not fit
      // inside the string object, so its buffer is a further allocation. Neither block is
      // released; they stay for the life of the program.
      EarlyUser()
      {
         block = static_cast<U8*>(Memory::alloc(100));
         std::memset(block, 0x3c, 100);
         text = new std::string(300, 'e');
      }
      U8* block;
      std::string* text;
   };
   // The order of initialisation between source files is not fixed by the language, so the
   // allocator has to work here even if its own file's static objects have not been built yet.
   EarlyUser gEarlyUser;
}

// Reads the blocks long after they were filled, which shows that later start-up code neither reset
// the heap nor handed the same memory out again.
TEST(MemoryTest, AllocationWorksDuringStaticInitialisation)
{
   ASSERT_NE(gEarlyUser.block, nullptr);
   for (int i = 0; i < 100; i++)
      ASSERT_EQ(gEarlyUser.block[i], 0x3c);
   EXPECT_EQ(*gEarlyUser.text, std::string(300, 'e'));
   EXPECT_TRUE(Memory::checkHeap());
}

TEST(MemoryTest, AllocFreeAndReallocKeepContentsAndAlignment)
{
   EXPECT_EQ(Memory::alloc(0), nullptr);
   Memory::free(nullptr);

   U8* ptr = static_cast<U8*>(Memory::alloc(40));
   ASSERT_TRUE(isAligned(ptr, 16));
   for (int i = 0; i < 40; i++)
      ptr[i] = U8(i * 3);
   // Growing from 40 to 5000 bytes may move the block, so the result replaces ptr. The same holds
   // for the shrink that follows, where only the first 24 bytes are still guaranteed.
   ptr = static_cast<U8*>(Memory::realloc(ptr, 5000));
   ASSERT_TRUE(isAligned(ptr, 16));
   for (int i = 0; i < 40; i++)
      ASSERT_EQ(ptr[i], U8(i * 3));
   ptr = static_cast<U8*>(Memory::realloc(ptr, 24));
   for (int i = 0; i < 24; i++)
      ASSERT_EQ(ptr[i], U8(i * 3));
   // Size 0 releases the block, so no free follows.
   EXPECT_EQ(Memory::realloc(ptr, 0), nullptr);

   void* tracked = kvMalloc(100);
   tracked = kvRealloc(tracked, 300);
   EXPECT_TRUE(isAligned(tracked, 16));
   kvFree(tracked);
   EXPECT_TRUE(Memory::checkHeap());
}

#ifndef KAVREL_SYSTEM_ALLOCATOR
TEST(MemoryTest, NewAndDeleteGoThroughTheHeap)
{
   // The counts are read between the calls only: the test framework allocates too.
   std::size_t counts[8];
   // Samples go into a plain array and are compared at the end, because a failing or streaming
   // expectation could itself allocate and change the totals.
   counts[0] = Memory::getAllocatedBytes();
   char* text = new char[1000];
   escape(text);
   counts[1] = Memory::getAllocatedBytes();
   delete[] text;
   counts[2] = Memory::getAllocatedBytes();
   // Code inside the standard library allocates through the same operators.
   std::string* name = new std::string(200, 'x');
   escape(name);
   counts[3] = Memory::getAllocatedBytes();
   delete name;
   counts[4] = Memory::getAllocatedBytes();
   // Size 0 still gives distinct addresses.
   void* nothing = ::operator new(std::size_t(0));
   void* other = ::operator new(std::size_t(0), std::nothrow);
   escape(nothing);
   escape(other);
   counts[5] = Memory::getAllocatedBytes();
   ::operator delete(nothing);
   ::operator delete(other, std::nothrow);
   counts[6] = Memory::getAllocatedBytes();

   // Best fit may hand out a block up to 32 bytes larger than asked when the rest is too small
   // to stand as a block of its own.
   EXPECT_GE(counts[1], counts[0] + 1008);
   EXPECT_LE(counts[1], counts[0] + 1008 + 32);
   EXPECT_EQ(counts[2], counts[0]);
   EXPECT_GE(counts[3], counts[0] + 208 + sizeof(std::string));
   EXPECT_EQ(counts[4], counts[0]);
   EXPECT_NE(nothing, nullptr);
   EXPECT_NE(nothing, other);
   EXPECT_GE(counts[5], counts[0] + 32);
   EXPECT_LE(counts[5], counts[0] + 32 + 64);
   EXPECT_EQ(counts[6], counts[0]);
   EXPECT_TRUE(Memory::checkHeap());
}
#endif

TEST(MemoryTest, AlignedNewHonoursTheAlignment)
{
   // An alignment above the default makes the compiler choose the operator new and delete
   // overloads that take std::align_val_t, for the single object and for the array alike.
   Wide* one = new Wide;
   Wide* many = new Wide[3];
   EXPECT_TRUE(isAligned(one, 64));
   EXPECT_TRUE(isAligned(many, 64));
   std::memset(one, 1, sizeof(Wide));
   std::memset(many, 2, 3 * sizeof(Wide));
   delete one;
   delete[] many;

   // Values of 16 and below go through the aligned overloads too, so both small and page-like
   // alignments are covered by explicit calls.
   for (std::size_t alignment : {8, 16, 32, 64, 128, 4096})
   {
      const std::align_val_t align{alignment};
      void* ptr = ::operator new(100, align);
      void* array = ::operator new[](100, align, std::nothrow);
      EXPECT_TRUE(isAligned(ptr, alignment)) << alignment;
      EXPECT_TRUE(isAligned(array, alignment)) << alignment;
      // Writing the full 100 bytes lets the heap check at the end notice a block that was placed
      // too close to its neighbour.
      std::memset(ptr, 0xee, 100);
      std::memset(array, 0xee, 100);
      ::operator delete(ptr, 100, align);
      ::operator delete[](array, align, std::nothrow);
   }
   EXPECT_TRUE(Memory::checkHeap());
}

// Objects made with the file and line forms are released with ordinary delete, so both must use
// the same allocator. The parentheses after the array request zeroed elements.
TEST(MemoryTest, NamedNewFormsAllocate)
{
   int* value = new (__FILE__, __LINE__) int(42);
   int* values = new (__FILE__, __LINE__) int[10]();
   EXPECT_EQ(*value, 42);
   EXPECT_EQ(values[9], 0);
   delete value;
   delete[] values;
}

// Every thread keeps its own shadow of what it holds; the heap is shared.
TEST(MemoryTest, ThreadsShareTheHeap)
{
   struct Live
   {
      std::size_t size;
      U8 fill;
      // Remembers where the block came from, because it has to be released by the matching
      // function.
      bool fromNew;
   };
   auto intact = [](const U8* ptr, const Live& block, std::size_t count) {
      for (std::size_t i = 0; i < count; i++)
         if (ptr[i] != block.fill)
            return false;
      return true;
   };
   auto release = [](U8* ptr, const Live& block) {
      if (block.fromNew)
         ::operator delete(ptr);
      else
         Memory::free(ptr);
   };
   // Runs in each thread with its own generator and its own map, so only the heap is shared.
   // Failures are reported through the flag and not by an assertion; the main thread examines the
   // flags after joining.
   auto worker = [&](U32 seed, bool* ok) {
      std::mt19937 random(seed);
      std::map<U8*, Live> live;
      for (int step = 0; step < 20000 && *ok; step++)
      {
         const U32 op = random() % 10;
         // Half of the operations allocate. Of the others, 5 to 7 release and 8 and 9 resize,
         // except that a block from operator new is released in either case.
         if (op < 5 || live.empty())
         {
            const Live block = {1 + random() % (op == 0 ? 20000 : 300), U8(random()), op == 1};
            U8* ptr = static_cast<U8*>(block.fromNew ? ::operator new(block.size) : Memory::alloc(block.size));
            *ok = isAligned(ptr, 16) && live.count(ptr) == 0;
            std::memset(ptr, block.fill, block.size);
            live[ptr] = block;
            continue;
         }
         auto it = live.begin();
         std::advance(it, random() % live.size());
         U8* ptr = it->first;
         const Live block = it->second;
         // The entry is removed before the block is released or moved. Another thread may get the
         // address at once, and this thread may meet it again later as a new block.
         live.erase(it);
         *ok = intact(ptr, block, block.size);
         if (op < 8 || block.fromNew)
         {
            release(ptr, block);
            continue;
         }
         const Live resized = {1 + random() % 2000, U8(random()), false};
         U8* moved = static_cast<U8*>(Memory::realloc(ptr, resized.size));
         *ok = *ok && isAligned(moved, 16) && intact(moved, block, getMin(block.size, resized.size));
         std::memset(moved, resized.fill, resized.size);
         live[moved] = resized;
      }
      // Blocks still held are checked and released by the thread that allocated them, also when
      // the loop stopped early on a failure.
      for (auto& [ptr, block] : live)
      {
         *ok = *ok && intact(ptr, block, block.size);
         release(ptr, block);
      }
   };

   // One flag for each thread. Separate array elements can be written concurrently without a data
   // race.
   bool ok[4] = {true, true, true, true};
   std::vector<std::thread> threads;
   for (U32 i = 0; i < 4; i++)
      threads.emplace_back(worker, 100 + i, &ok[i]);
   for (std::thread& thread : threads)
      thread.join();
   for (bool threadOk : ok)
      EXPECT_TRUE(threadOk);
   EXPECT_TRUE(Memory::checkHeap());
}

// Slots shared by every thread: whoever finds a slot full checks its contents and frees or
// resizes it, mostly a block that another thread allocated (and so another thread's heap).
TEST(MemoryTest, ThreadsReleaseEachOthersBlocks)
{
   constexpr U32 SlotCount = 2048;
   // A lock guards 32 slots, those whose indices agree modulo 64. Slots 5 and 69, for instance,
   // share lock 5.
   constexpr U32 LockCount = 64;
   // A null ptr marks the slot as empty, and the other fields then have no meaning.
   struct Slot
   {
      U8* ptr = nullptr;
      std::size_t size = 0;
      U8 fill = 0;
      U32 owner = 0;
      bool fromNew = false; // released with delete, never resized
   };
   std::vector<Slot> slots(SlotCount);
   std::mutex locks[LockCount];
   // Every byte of a small block; every 64th and the last of a large one.
   auto fill = [](U8* ptr, std::size_t size, U8 value)
   {
      const std::size_t step = size <= 4096 ? 1 : 64;
      for (std::size_t i = 0; i < size; i += step)
         ptr[i] = U8(value + i);
      // The last byte is written after the loop and replaces the pattern there, so the end of the
      // block is marked even when the loop strides by 64. The size must be at least 1, which
      // randomSize ensures.
      ptr[size - 1] = value;
   };
   // The first `count` bytes of what fill wrote over `size` bytes.
   auto intact = [](const U8* ptr, std::size_t size, U8 value, std::size_t count)
   {
      const std::size_t step = size <= 4096 ? 1 : 64;
      // The last of the original bytes is left out of the loop, since fill gave it a different
      // value. It is tested separately, and only if it lies within count: after shrinking 100
      // bytes to 40, bytes 0 to 39 are compared and byte 99 is not.
      for (std::size_t i = 0; i < count && i + 1 < size; i += step)
         if (ptr[i] != U8(value + i))
            return false;
      return count < size || ptr[size - 1] == value;
   };
   // Out of 1000 sizes about 700 are at most 256 bytes, 290 at most 20000, 8 at most a million,
   // and 2 exceed 0x800000.
   auto randomSize = [](std::mt19937& random) -> std::size_t
   {
      const U32 kind = random() % 1000;
      if (kind < 700)
         return 1 + random() % 256;
      if (kind < 990)
         return 1 + random() % 20000;
      if (kind < 998)
         return 1 + random() % 1000000;
      return 0x800000 + random() % 100000; // past the page size
   };

   // Taken once the slot vector exists and before any thread starts, so the final comparison sees
   // only what the threads and slots leave behind.
   const std::size_t allocatedBefore = Memory::getAllocatedBytes();
   std::atomic<U32> crossReleases{ 0 };
   std::atomic<bool> ok{ true };
   auto worker = [&](U32 id)
   {
      std::mt19937 random(500 + id);
      for (int step = 0; step < 30000 && ok; step++)
      {
         const U32 index = random() % SlotCount;
         // Held for the whole visit, so the slot's fields and the contents of its block belong to
         // one thread at a time, while other threads use the allocator in parallel.
         std::lock_guard<std::mutex> guard(locks[index % LockCount]);
         Slot& slot = slots[index];
         if (!slot.ptr)
         {
            slot.size = randomSize(random);
            slot.fill = U8(random());
            slot.owner = id;
            slot.fromNew = random() % 2;
            slot.ptr = static_cast<U8*>(slot.fromNew ? ::operator new(slot.size) : Memory::alloc(slot.size));
            if (!isAligned(slot.ptr, 16))
               ok = false;
            fill(slot.ptr, slot.size, slot.fill);
            continue;
         }
         if (!intact(slot.ptr, slot.size, slot.fill, slot.size))
            ok = false;
         // Counts visits to a slot another thread filled, whether they end in a release or a
         // resize. The owner stays the thread that allocated the block, even after a resize by
         // someone else.
         if (slot.owner != id)
            crossReleases++;
         if (random() % 3 == 0 && !slot.fromNew)
         {
            const std::size_t size = randomSize(random);
            slot.ptr = static_cast<U8*>(Memory::realloc(slot.ptr, size));
            // slot.size still holds the old size here, which intact needs to know where the old
            // pattern ended. It is updated only after this check.
            if (!isAligned(slot.ptr, 16) || !intact(slot.ptr, slot.size, slot.fill, getMin(size, slot.size)))
               ok = false;
            slot.size = size;
            slot.fill = U8(random());
            fill(slot.ptr, slot.size, slot.fill);
            continue;
         }
         if (slot.fromNew)
            ::operator delete(slot.ptr);
         else
            Memory::free(slot.ptr);
         slot.ptr = nullptr;
      }
   };

   {
      // The scope destroys the thread objects and their vector before allocated bytes are compared
      // with the starting value.
      std::vector<std::thread> threads;
      for (U32 i = 0; i < 4; i++)
         threads.emplace_back(worker, i + 1);
      for (std::thread& thread : threads)
         thread.join();
   }
   EXPECT_TRUE(ok);
   // Makes sure the test really exercised releases and resizes across threads and did not pass
   // because each thread happened to meet only its own blocks.
   EXPECT_GT(crossReleases.load(), 1000u);
   EXPECT_TRUE(Memory::checkHeap());

   // The threads are gone; their blocks are released here.
   for (Slot& slot : slots)
      if (slot.ptr)
      {
         EXPECT_TRUE(intact(slot.ptr, slot.size, slot.fill, slot.size));
         if (slot.fromNew)
            ::operator delete(slot.ptr);
         else
            Memory::free(slot.ptr);
      }
   EXPECT_TRUE(Memory::checkHeap());
   // Blocks passed between threads must be subtracted exactly once, wherever they were released.
   EXPECT_EQ(Memory::getAllocatedBytes(), allocatedBefore);
}

// Threads that come and go one after another: each takes over the heap the last one handed back,
// so the memory reserved does not grow with the number of threads.
TEST(MemoryTest, AnEndingThreadHandsItsHeapBack)
{
   std::vector<U8*> kept;
   // Read only in the check that KAVREL_SYSTEM_ALLOCATOR removes, hence the attribute.
   [[maybe_unused]] const std::size_t reservedBefore = Memory::getReservedBytes();
   for (U32 round = 0; round < 40; round++)
   {
      // Joined immediately, so only one of these threads exists at a time. That is also why kept
      // can be filled without a lock.
      std::thread(
         [&kept, round]
         {
            std::vector<U8*> blocks;
            for (U32 i = 0; i < 200; i++)
            {
               blocks.push_back(static_cast<U8*>(Memory::alloc(1000 + i)));
               std::memset(blocks.back(), U8(round), 1000);
            }
            for (U32 i = 0; i < 200; i++)
               if (i % 20 == 0)
                  kept.push_back(blocks[i]); // outlives the thread
               else
                  Memory::free(blocks[i]);
         })
         .join();
   }
#ifndef KAVREL_SYSTEM_ALLOCATOR
   // Forty threads each reserving a page of 0x800000 bytes would go far past this limit of four.
   EXPECT_LE(Memory::getReservedBytes(), reservedBefore + 4 * 0x800000);
#endif
   for (std::size_t i = 0; i < kept.size(); i++)
   {
      // Ten blocks were kept in each round, in order, so i / 10 recovers the round number:
      // kept[37] was filled with 3.
      for (U32 b = 0; b < 1000; b++)
         ASSERT_EQ(kept[i][b], U8(i / 10)) << i;
      Memory::free(kept[i]);
   }
   EXPECT_TRUE(Memory::checkHeap());
}

TEST(MemoryTest, ByteRoutines)
{
   U8 bytes[32];
   for (int i = 0; i < 32; i++)
      bytes[i] = U8(i);
   // The destination starts inside the source. Copying from front to back would overwrite bytes 4
   // and up before they had been read.
   EXPECT_EQ(Memory::move(bytes + 4, bytes, 16), bytes + 4);   // overlapping, forwards
   for (int i = 0; i < 16; i++)
      ASSERT_EQ(bytes[4 + i], U8(i));
   Memory::move(bytes, bytes + 4, 16);   // and backwards
   for (int i = 0; i < 16; i++)
      ASSERT_EQ(bytes[i], U8(i));

   U8 copy[32];
   EXPECT_EQ(Memory::copy(copy, bytes, 32), copy);
   EXPECT_EQ(Memory::compare(copy, bytes, 32), 0);
   // Sets bytes 3 to 9. The bytes on either side, 2 and 10, are compared with the original to show
   // that nothing outside the range was written.
   EXPECT_EQ(Memory::set(copy + 3, 0xab, 7), copy + 3);
   EXPECT_EQ(copy[2], bytes[2]);
   EXPECT_EQ(copy[3], 0xab);
   EXPECT_EQ(copy[9], 0xab);
   EXPECT_EQ(copy[10], bytes[10]);

   struct Case
   {
      U8 a;
      U8 b;
      S32 result;
   };
   // Bytes compare unsigned: 0x80 is above 0x01.
   const Case cases[] = {{1, 1, 0}, {1, 2, -1}, {2, 1, 1}, {0x80, 0x01, 1}, {0x01, 0xff, -1}};
   for (const Case& c : cases)
   {
      // The first bytes are equal and the third ones differ, but the length is 2, so the result
      // depends on the middle byte alone.
      const U8 a[3] = {9, c.a, 0};
      const U8 b[3] = {9, c.b, 7};
      // Compared with exact values: the result is -1, 0 or 1, whereas memcmp promises only the
      // sign.
      EXPECT_EQ(Memory::compare(a, b, 2), c.result) << int(c.a) << " " << int(c.b);
   }
   // The two buffers differ at byte 3, yet a comparison of length 0 reports them as equal.
   EXPECT_EQ(Memory::compare(bytes, copy, 0), 0);
}

TEST(MemoryDeathTest, AnImpossibleSizeEndsTheProgram)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // Rounding this size up to a multiple of 16 would wrap around to 0, so it must be rejected as
   // too large and not treated as a tiny request.
   EXPECT_EXIT(Memory::alloc(~std::size_t(0) - 8), ::testing::ExitedWithCode(255),
               "Kavrel Memory Error.*Error allocating memory. Shutting down.");
}
