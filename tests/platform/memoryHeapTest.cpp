// The best-fit heap on its own instances: sizes, splitting, merging, resizing, pages and the checks.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/conOutput.h"
#include "platform/memoryHeap.h"
#include "support/outputSink.h"

namespace
{
   // Sixteen bytes in the arithmetic below: 64 + Header + 64 is expected to give a merged payload
   // of 144.
   constexpr std::size_t Header = MemoryHeap::BlockHeaderSize;

   // Pages from the system, counted.
   std::size_t gPagesLive = 0;
   std::size_t gPagesTaken = 0;
   // Compared with the live count, not the total taken, so releasing a page makes room for another
   // acquisition.
   std::size_t gPagesRefused = 0;   // acquisitions to refuse once this many pages are live, 0 never
   bool gTellRelease = false;

   void* countedAcquire(std::size_t bytes)
   {
      // Returning null is how the source reports that no page is to be had; the death test at the
      // end relies on it to exhaust the heap.
      if (gPagesRefused && gPagesLive >= gPagesRefused)
         return nullptr;
      gPagesLive++;
      gPagesTaken++;
      // Memory from aligned_alloc is returned with std::free, which is why countedRelease can
      // ignore the size it is given.
      return std::aligned_alloc(16, bytes);
   }

   void countedRelease(void* page, std::size_t)
   {
      std::free(page);
      // The line goes to stderr because that is the stream a death test matches against. Only the
      // exhaustion test turns the flag on, so ordinary tests stay quiet.
      if (--gPagesLive == 0 && gTellRelease)
         std::fputs("all pages released\n", stderr);
   }

   const MemoryHeap::PageSource CountedPages = {countedAcquire, countedRelease};

   // Snapshot of the heap's blocks in the order visitBlocks reports them. The callback captures
   // nothing, so the vector travels through the context pointer.
   std::vector<MemoryHeap::BlockInfo> blocksOf(MemoryHeap& heap)
   {
      std::vector<MemoryHeap::BlockInfo> blocks;
      // Room is reserved before the walk starts, so up to 4096 blocks are recorded without the
      // vector reallocating in the middle of it.
      blocks.reserve(4096);
      heap.visitBlocks([](const MemoryHeap::BlockInfo& block, void* context) {
         static_cast<std::vector<MemoryHeap::BlockInfo>*>(context)->push_back(block);
      }, &blocks);
      return blocks;
   }

   // Looks a block up by exact payload address. The result points into the given vector and is
   // valid only as long as that vector is. A block that merged into the one before it no longer
   // has an entry, so null is a normal answer.
   const MemoryHeap::BlockInfo* findBlock(const std::vector<MemoryHeap::BlockInfo>& blocks, const void* payload)
   {
      for (const MemoryHeap::BlockInfo& block : blocks)
         if (block.payload == payload)
            return &block;
      return nullptr;
   }

   // Console lines captured while a test runs.
   std::vector<std::string> gHeapLines;

   // Stores one string per console call, which lets a test compare whole lines in order. Text
   // beyond 511 characters is cut off by vsnprintf.
   void captureHeapSink(Con::ConsoleLogLevel, Con::ConsoleLogEntryType, const char* format, va_list args)
   {
      char line[512];
      std::vsnprintf(line, sizeof(line), format, args);
      gHeapLines.push_back(line);
   }

   // Routes console output into gHeapLines for the lifetime of the object. The destructor puts the
   // earlier sink back, also when a failed ASSERT leaves the test early. The lines live in a
   // global because the sink is a plain function without a context argument.
   class CaptureConsole
   {
   public:
      CaptureConsole() : mPrevious(Platform::getConsoleHooks().output)
      {
         // Cleared on entry and not on exit, so the lines of one capture remain readable until the
         // next one begins.
         gHeapLines.clear();
         swapOutputSink(captureHeapSink);
      }
      ~CaptureConsole() { swapOutputSink(mPrevious); }

   private:
      Con::OutputSink mPrevious;
   };

   // Gives each test a new heap fed by the counting page source. The member heap is constructed
   // before SetUp zeroes the counters, so the page counts only agree as long as constructing a
   // heap takes no page.
   class MemoryHeapTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         gPagesLive = 0;
         gPagesTaken = 0;
         gPagesRefused = 0;
      }
      void TearDown() override
      {
         // Runs while mHeap still exists, so each test of this fixture ends with a structure check
         // of whatever state it left behind.
         EXPECT_TRUE(mHeap.checkHeap());
      }

      MemoryHeap mHeap{CountedPages};
   };
}

// Payloads are rounded up to the next multiple of 16: 17 becomes 32, and 1000 becomes 63 * 16 =
// 1008. Blocks are not freed here; the heap's destructor returns their pages.
TEST_F(MemoryHeapTest, PayloadSizesAreRoundedToSixteenAndAligned)
{
   struct Case
   {
      std::size_t request;
      std::size_t payload;
   };
   const Case cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {1000, 1008}, {4096, 4096}};
   for (const Case& c : cases)
   {
      void* ptr = mHeap.alloc(c.request);
      ASSERT_NE(ptr, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ptr) % 16, 0u) << c.request;
      EXPECT_EQ(mHeap.getPayloadSize(ptr), c.payload) << c.request;
   }
   // A request for nothing yields null rather than a minimal block, and free accepts that null in
   // turn.
   EXPECT_EQ(mHeap.alloc(0), nullptr);
   mHeap.free(nullptr);
}

// Merging must give the same block whatever the order of the frees. Freeing the first two gives 64
// + 48 + 16 = 128 bytes, freeing all three gives 64 + 48 + 96 + 2 * 16 = 240.
TEST_F(MemoryHeapTest, NeighboursMergeInEitherOrder)
{
   // Frees of a and b in each order, and the middle block last among three.
   const std::vector<std::vector<int>> orders = {{0, 1}, {1, 0}, {0, 2, 1}, {2, 0, 1}, {1, 2, 0}};
   for (const std::vector<int>& order : orders)
   {
      // A new heap for each order, so that the three blocks lie side by side at the start of an
      // unused page.
      MemoryHeap heap{CountedPages};
      heap.setMinPageSize(4096);
      void* blocks[3] = {heap.alloc(64), heap.alloc(48), heap.alloc(96)};
      // Stays allocated so that the third block cannot merge with the free rest of the page, which
      // would change the expected size.
      void* guard = heap.alloc(16);
      std::size_t merged = 0;
      for (int index : order)
      {
         // The size is read before the free, since afterwards the block may have become part of
         // another one.
         merged += heap.getPayloadSize(blocks[index]);
         heap.free(blocks[index]);
      }
      // Each merge turns the header between two blocks into payload, so n blocks gain n - 1
      // headers.
      merged += (order.size() - 1) * Header;

      const std::vector<MemoryHeap::BlockInfo> infos = blocksOf(heap);
      const MemoryHeap::BlockInfo* first = findBlock(infos, blocks[0]);
      ASSERT_NE(first, nullptr);
      EXPECT_FALSE(first->allocated);
      EXPECT_EQ(first->size, merged);
      const bool thirdFreed = order.size() == 3;
      const MemoryHeap::BlockInfo* next = findBlock(infos, thirdFreed ? guard : blocks[2]);
      ASSERT_NE(next, nullptr);
      // The merged block must end exactly where the header of the next taken block begins, with no
      // gap and no overlap.
      EXPECT_EQ(static_cast<const U8*>(first->payload) + first->size + Header, next->payload);
      EXPECT_TRUE(heap.checkHeap());
   }
}

// The area of a page is the larger of the minimum page size and the rounded request plus one
// header. For 0x800000 + 1 the payload rounds to 0x800010, and the header adds another 16.
TEST_F(MemoryHeapTest, LargeRequestsGetAPageOfTheirOwnSize)
{
   struct Case
   {
      std::size_t request;
      std::size_t area;
   };
   const Case cases[] = {
      {0x800000 - 16, 0x800000},          // just fits the minimum page
      {0x800000, 0x800000 + 16},
      {0x800000 + 1, 0x800010 + 16},
      {20 * 0x100000 + 5, 20 * 0x100000 + 16 + 16},
   };
   for (const Case& c : cases)
   {
      MemoryHeap heap{CountedPages};
      void* ptr = heap.alloc(c.request);
      const MemoryHeap::Stats stats = heap.getStats();
      EXPECT_EQ(stats.blockPages, 1u);
      EXPECT_EQ(stats.blockAreaBytes, c.area) << c.request;
      const std::vector<MemoryHeap::BlockInfo> infos = blocksOf(heap);
      ASSERT_EQ(infos.size(), 1u);
      EXPECT_EQ(infos[0].payload, ptr);
      // Both flags on one block mean that it spans the page alone, with no free remainder behind
      // it.
      EXPECT_TRUE(infos[0].firstInPage && infos[0].lastInPage);
      EXPECT_EQ(infos[0].size, c.area - Header);
   }
}

TEST_F(MemoryHeapTest, BestFitTakesTheSmallestLargeEnoughAndTheOldestOfASize)
{
   // A single page large enough for all blocks, so the choice is made among known free sizes plus
   // the page's large rest.
   mHeap.setMinPageSize(65536);
   const std::size_t sizes[] = {64, 256, 128, 96, 96};
   void* freed[5];
   for (int i = 0; i < 5; i++)
   {
      freed[i] = mHeap.alloc(sizes[i]);
      mHeap.alloc(16);   // keeps the freed blocks apart
   }
   // The second 96-byte block is released before the first, so the order of release and the order
   // of addresses disagree and the test can tell which one decides.
   for (int i : {0, 1, 2, 4, 3})
      mHeap.free(freed[i]);

   // 100 rounds to 112. Taking that from 128 would leave 16 bytes, enough for a header but no
   // payload, so the whole block is handed out.
   EXPECT_EQ(mHeap.alloc(100), freed[2]);   // 128: exact fits would be 112
   EXPECT_EQ(mHeap.alloc(96), freed[4]);    // freed before its twin
   EXPECT_EQ(mHeap.alloc(96), freed[3]);
   EXPECT_EQ(mHeap.alloc(33), freed[0]);    // 48 fits in 64 without leaving a block
   EXPECT_EQ(mHeap.getPayloadSize(freed[0]), 64u);
   // 200 rounds to 208, and by now the 256-byte block is the smallest free one that can hold it.
   EXPECT_EQ(mHeap.alloc(200), freed[1]);
   EXPECT_EQ(mHeap.getPayloadSize(freed[1]), 208u);   // 256 - 208 leaves 32: header and 16 bytes
}

TEST_F(MemoryHeapTest, ReallocGrowsInPlaceIntoAFreeNeighbour)
{
   mHeap.setMinPageSize(4096);
   U8* a = static_cast<U8*>(mHeap.alloc(64));
   void* b = mHeap.alloc(64);
   // Separates b from the rest of the page. Without it b would merge with that rest when freed,
   // and the room behind a would not be exactly 64 + 16 + 64 = 144.
   mHeap.alloc(16);
   std::memset(a, 0x5a, 64);
   mHeap.free(b);

   EXPECT_EQ(mHeap.realloc(a, 100), a);
   EXPECT_EQ(mHeap.getPayloadSize(a), 112u);   // 144 split: 112 and a 16-byte free block
   // Takes in the small free block left by the previous split, so a now fills the whole 144 bytes.
   EXPECT_EQ(mHeap.realloc(a, 144), a);
   EXPECT_EQ(mHeap.getPayloadSize(a), 144u);
   for (int i = 0; i < 64; i++)
      ASSERT_EQ(a[i], 0x5a);
   // The allocated total counts payloads without headers: 144 for a and 16 for the separator.
   EXPECT_EQ(mHeap.getAllocatedBytes(), 144u + 16u);
}

TEST_F(MemoryHeapTest, ReallocMovesWhenTheNeighbourIsTaken)
{
   mHeap.setMinPageSize(4096);
   U8* a = static_cast<U8*>(mHeap.alloc(64));
   // Lies directly behind a and stays taken, so growing a to 208 bytes has to move it.
   mHeap.alloc(64);
   for (int i = 0; i < 64; i++)
      a[i] = U8(i);

   U8* moved = static_cast<U8*>(mHeap.realloc(a, 200));
   ASSERT_NE(moved, a);
   for (int i = 0; i < 64; i++)
      ASSERT_EQ(moved[i], U8(i));
   const std::vector<MemoryHeap::BlockInfo> infos = blocksOf(mHeap);
   const MemoryHeap::BlockInfo* old = findBlock(infos, a);
   ASSERT_NE(old, nullptr);
   // The old block must have been released by the move. It keeps its own address because it is the
   // first in the page and its right neighbour is still taken.
   EXPECT_FALSE(old->allocated);
}

TEST_F(MemoryHeapTest, ReallocShrinksInPlace)
{
   mHeap.setMinPageSize(4096);
   U8* a = static_cast<U8*>(mHeap.alloc(256));
   // Keeps the part cut off from a apart from the page's free rest, so that its size can be
   // checked exactly.
   void* guard = mHeap.alloc(16);
   std::memset(a, 7, 256);

   EXPECT_EQ(mHeap.realloc(a, 20), a);
   EXPECT_EQ(mHeap.getPayloadSize(a), 32u);
   EXPECT_EQ(mHeap.realloc(a, 30), a);   // same rounded size: untouched
   EXPECT_EQ(mHeap.realloc(a, 17), a);
   EXPECT_EQ(mHeap.getPayloadSize(a), 32u);   // 16 would leave no room for a block
   for (int i = 0; i < 17; i++)
      ASSERT_EQ(a[i], 7);

   const std::vector<MemoryHeap::BlockInfo> infos = blocksOf(mHeap);
   // The cut-off part starts with its own header at a + 32. Its payload is 256 - 32 - 16 = 208
   // bytes.
   const MemoryHeap::BlockInfo* rest = findBlock(infos, a + 32 + Header);
   ASSERT_NE(rest, nullptr);
   EXPECT_FALSE(rest->allocated);
   EXPECT_EQ(rest->size, 256u - 32u - Header);
   EXPECT_NE(findBlock(infos, guard), nullptr);

   // Resizing to 0 releases the block and returns null, while resizing null allocates. The total
   // two lines further down holds only the new 48 bytes and the guard's 16, which shows that a is
   // gone.
   EXPECT_EQ(mHeap.realloc(a, 0), nullptr);
   void* fresh = mHeap.realloc(nullptr, 40);
   EXPECT_EQ(mHeap.getPayloadSize(fresh), 48u);
   EXPECT_EQ(mHeap.getAllocatedBytes(), 48u + 16u);
}

// A page goes back only once all its blocks have merged into one; one of the minimum size stays.
TEST_F(MemoryHeapTest, EverythingFreedLeavesOneEmptyPage)
{
   mHeap.setMinPageSize(8192);
   std::mt19937 random(7);
   std::vector<void*> live;
   // Every fiftieth request may be as large as 20000 bytes, more than the minimum page, so pages
   // of different sizes get mixed.
   for (int i = 0; i < 2000; i++)
      live.push_back(mHeap.alloc(1 + random() % (i % 50 == 0 ? 20000 : 600)));
   const std::size_t pagesTaken = gPagesTaken;
   // Releasing in random order makes blocks merge with left, right, both or neither neighbour.
   std::shuffle(live.begin(), live.end(), random);
   for (std::size_t i = 0; i < live.size(); i++)
   {
      mHeap.free(live[i]);
      if (i % 100 == 0)
      {
         ASSERT_TRUE(mHeap.checkHeap()) << i;
      }
   }

   const MemoryHeap::Stats stats = mHeap.getStats();
   EXPECT_GT(pagesTaken, 10u);
   EXPECT_EQ(stats.blockPages, 1u);
   EXPECT_GE(stats.nodePages, 1u);
   // Block pages and node pages together account for all pages taken from the source, so none is
   // lost or held uncounted.
   EXPECT_EQ(gPagesLive, stats.blockPages + stats.nodePages);
   EXPECT_EQ(stats.freeBlocks, 1u);
   EXPECT_EQ(stats.blockAreaBytes, 8192u);
   EXPECT_EQ(stats.freeBytes + Header, stats.blockAreaBytes);
   EXPECT_EQ(stats.allocatedBlocks, 0u);
   EXPECT_EQ(mHeap.getAllocatedBytes(), 0u);
   for (const MemoryHeap::BlockInfo& block : blocksOf(mHeap))
      EXPECT_TRUE(block.firstInPage && block.lastInPage && !block.allocated);

   // The kept page serves the next request; a second one goes back as soon as it empties.
   void* a = mHeap.alloc(8000);
   void* b = mHeap.alloc(8000);
   EXPECT_EQ(mHeap.getStats().blockPages, 2u);
   mHeap.free(a);
   mHeap.free(b);
   EXPECT_EQ(mHeap.getStats().blockPages, 1u);
   // Gives up the kept empty page as well. Node pages remain, as the last comparison shows.
   mHeap.releaseEmptyPages();
   EXPECT_EQ(mHeap.getStats().blockPages, 0u);
   EXPECT_EQ(gPagesLive, mHeap.getStats().nodePages);
}

// An array grown step by step past the page size: every step needs a larger page than the last.
TEST_F(MemoryHeapTest, GrowingALargeBlockGivesOldPagesBack)
{
   mHeap.setMinPageSize(65536);
   void* array = nullptr;
   std::size_t size = 0;
   for (int step = 0; step < 400; step++)
   {
      size += 4096;
      array = mHeap.realloc(array, size);
      // Writes to the final byte so that a block shorter than requested would be touched past its
      // end.
      static_cast<U8*>(array)[size - 1] = U8(step);
      mHeap.alloc(16); // something taken after it, so that it cannot grow in place
      // The bound follows the current size. If old pages were kept, the reserved bytes would
      // approach the sum of all sizes, about 328 million after 400 steps, against a limit of about
      // 3.5 million.
      ASSERT_LE(mHeap.getStats().reservedBytes, 2 * size + 4 * 65536) << step;
   }
   EXPECT_LE(gPagesLive, 4u);

   // Large blocks freed in a loop: the reserved size does not climb.
   for (int round = 0; round < 100; round++)
   {
      void* large = mHeap.alloc(100000 + round * 1000);
      mHeap.free(large);
      ASSERT_LE(mHeap.getStats().reservedBytes, 2 * size + 4 * 65536) << round;
   }
}

// The inner scope ends the heap's life before the count is read. Each block takes 1008 + 16 = 1024
// bytes, four to a page, so 100 of them need 25 block pages.
TEST_F(MemoryHeapTest, DestroyingTheHeapGivesEveryPageBack)
{
   {
      MemoryHeap heap{CountedPages};
      heap.setMinPageSize(4096);
      for (int i = 0; i < 100; i++)
         heap.alloc(1000);
      EXPECT_GT(gPagesLive, 20u);
   }
   EXPECT_EQ(gPagesLive, 0u);
}

// A shadow model of every live block: its size and the pattern written into it.
TEST_F(MemoryHeapTest, RandomOperationsKeepContentsAndStructure)
{
   mHeap.setMinPageSize(1 << 16);
   struct Live
   {
      std::size_t size;
      U8 seed;
   };
   std::map<U8*, Live> live;
   std::mt19937 random(12345);
   // Sums the payload sizes the heap reports rather than the sizes requested, because rounding and
   // unsplit remainders make a block larger than its request.
   std::size_t expectedBytes = 0;

   // The factor 31 is odd, so the byte pattern repeats only every 256 bytes. Contents shifted by
   // any other distance are noticed.
   auto fill = [](U8* ptr, const Live& block) {
      for (std::size_t i = 0; i < block.size; i++)
         ptr[i] = U8(block.seed + i * 31);
   };
   auto verify = [](const U8* ptr, const Live& block, std::size_t count) {
      for (std::size_t i = 0; i < count; i++)
         if (ptr[i] != U8(block.seed + i * 31))
            return false;
      return true;
   };
   auto randomSize = [&random]() -> std::size_t {
      // Mostly small, now and then up to twice the page.
      const U32 kind = random() % 100;
      if (kind < 70)
         return 1 + random() % 256;
      if (kind < 97)
         return 1 + random() % 8192;
      return 1 + random() % (1 << 17);
   };

   for (int step = 0; step < 60000; step++)
   {
      const U32 op = random() % 100;
      // Out of 100 operations 45 allocate, 35 free and 20 resize, so the set of live blocks grows
      // slowly. With fewer than 8 blocks the step allocates regardless.
      if (op < 45 || live.size() < 8)
      {
         const Live block = {randomSize(), U8(random())};
         U8* ptr = static_cast<U8*>(mHeap.alloc(block.size, op % 2 == 0));
         ASSERT_EQ(reinterpret_cast<std::uintptr_t>(ptr) % 16, 0u);
         ASSERT_EQ(live.count(ptr), 0u) << "address handed out twice";
         fill(ptr, block);
         live[ptr] = block;
         expectedBytes += mHeap.getPayloadSize(ptr);
      }
      else
      {
         auto it = live.begin();
         std::advance(it, random() % live.size());
         U8* ptr = it->first;
         const Live block = it->second;
         ASSERT_TRUE(verify(ptr, block, block.size)) << "step " << step;
         // Must come before the free or the realloc, after which ptr may no longer be asked for
         // its size.
         expectedBytes -= mHeap.getPayloadSize(ptr);
         live.erase(it);
         if (op < 80)
            mHeap.free(ptr);
         else
         {
            const Live resized = {randomSize(), U8(random())};
            U8* moved = static_cast<U8*>(mHeap.realloc(ptr, resized.size));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(moved) % 16, 0u);
            // A resize preserves only the bytes both sizes share, so the check stops at the
            // smaller one.
            ASSERT_TRUE(verify(moved, block, getMin(block.size, resized.size))) << "step " << step;
            fill(moved, resized);
            live[moved] = resized;
            expectedBytes += mHeap.getPayloadSize(moved);
         }
      }
      if (step % 500 == 0)
      {
         ASSERT_TRUE(mHeap.checkHeap()) << "step " << step;
         ASSERT_EQ(mHeap.getAllocatedBytes(), expectedBytes);
      }
   }
   for (auto& [ptr, block] : live)
   {
      ASSERT_TRUE(verify(ptr, block, block.size));
      mHeap.free(ptr);
   }
   const MemoryHeap::Stats stats = mHeap.getStats();
   // With everything freed each remaining page must have merged into one free block, so both
   // counts are equal.
   EXPECT_EQ(stats.freeBlocks, stats.blockPages);
}

TEST_F(MemoryHeapTest, CheckFindsAnOverrunHeader)
{
   mHeap.setMinPageSize(4096);
   U8* a = static_cast<U8*>(mHeap.alloc(64));
   void* b = mHeap.alloc(64);
   ASSERT_TRUE(mHeap.checkHeap());

   U8 saved[Header];
   // The header of b starts right behind a's 64 bytes. It is saved so that it can be restored
   // before b is freed and before TearDown checks the heap again.
   std::memcpy(saved, a + 64, Header);
   std::memset(a + 64, 0x41, 8);   // the size word of b's header
   {
      CaptureConsole capture;
      EXPECT_FALSE(mHeap.checkHeap());
      // A failed check answers false and prints nothing.
      EXPECT_TRUE(gHeapLines.empty());
   }
   std::memcpy(a + 64, saved, Header);
   mHeap.free(b);
}

TEST_F(MemoryHeapTest, ASecondReleaseIsRefusedWithoutDamage)
{
   mHeap.setMinPageSize(4096);
   void* a = mHeap.alloc(64);
   // Keeps the freed block from merging with the rest of the page, so a remains a free block at
   // its own address for the second release.
   void* guard = mHeap.alloc(64);
   mHeap.free(a);
   ::testing::internal::CaptureStdout();
   ::testing::internal::CaptureStderr();
   mHeap.free(a);
   const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
   EXPECT_NE(printed.find("released twice"), std::string::npos) << printed;
   EXPECT_TRUE(mHeap.checkHeap());
   // Only the guard's 64 bytes are counted. Subtracting the released block twice would give 0.
   EXPECT_EQ(mHeap.getAllocatedBytes(), 64u);
   // The address is handed out once and not again. Had the second release entered the block twice
   // among the free ones, both requests could return it.
   EXPECT_EQ(mHeap.alloc(64), a);
   EXPECT_NE(mHeap.alloc(64), a);
   mHeap.free(guard);
}

// Depth counts from 1 at the root. The 3936-byte block is reported under 4096, and the average is
// (2 + 1 + 2) / 3. The 16-byte blocks that stay taken keep a and b from merging.
TEST_F(MemoryHeapTest, FreeTreeDumpCountsBlocksByClassAndDepth)
{
   mHeap.setMinPageSize(4096);
   void* a = mHeap.alloc(16);
   mHeap.alloc(16);
   void* b = mHeap.alloc(32);
   mHeap.alloc(16);
   mHeap.free(a);
   mHeap.free(b);
   // Inserted as 3936 (the page's rest), 16, 32: the tree turns to 32 over 16 and 3936.
   CaptureConsole capture;
   mHeap.dumpFreeTree();
   const std::vector<std::string> expected = {
      "Size: 16 - Free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
      "Size: 32 - Free blocks: 1  Max Depth: 1  Min Depth: 1  Average Depth: 1",
      "Size: 4096 - Free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
      "Total free blocks: 3  Max Depth: 2  Min Depth: 1  Average Depth: 1.66667",
   };
   EXPECT_EQ(gHeapLines, expected);
}

// The statement runs in a child process, so the counters and flags it sets do not reach other
// tests. Each 3000-byte block fills most of a 4096-byte page, so the limit of four live pages is
// soon met. The expected text has the release line first: pages go back before the error is
// reported.
TEST(MemoryHeapDeathTest, ExhaustionGivesPagesBackAndEnds)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   EXPECT_EXIT(
      {
         gPagesLive = 0;
         gPagesRefused = 4;
         gTellRelease = true;
         MemoryHeap heap{CountedPages};
         heap.setMinPageSize(4096);
         for (;;)
            heap.alloc(3000);
      },
      ::testing::ExitedWithCode(255),
      "all pages released\nKavrel Memory Error: Error allocating memory. Shutting down.");

   // A request above MaxRequest ends the program in the same way even though no page limit is set
   // in this child.
   EXPECT_EXIT(
      {
         MemoryHeap heap{CountedPages};
         heap.alloc(64);
         heap.alloc(MemoryHeap::MaxRequest + 1);
      },
      ::testing::ExitedWithCode(255), "Error allocating memory");
}
