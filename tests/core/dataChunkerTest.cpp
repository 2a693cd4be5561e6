/*
 * Checks a block allocator through the addresses it hands out and through patterns written into
 * the slices. Neighbouring addresses show the rounding and tell whether two slices share a block,
 * while the patterns show whether a later slice overwrites an earlier one. Small chunk sizes such
 * as 40, 64 and 100 bring the block limits within a few calls. The slices are not freed one by
 * one; freeBlocks lets go of them together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/dataChunker.h"

namespace
{
   bool aligned(const void* p)
   {
      return reinterpret_cast<std::uintptr_t>(p) % 8 == 0;
   }
   U8* bytes(void* p) { return static_cast<U8*>(p); }
}

TEST(DataChunker, RoundsEverySliceTo8Bytes)
{
   DataChunker chunker;
   EXPECT_EQ(chunker.getChunkSize(), 16376u);
   U8* first = bytes(chunker.alloc(5));
   U8* second = bytes(chunker.alloc(5));
   EXPECT_TRUE(aligned(first));
   EXPECT_EQ(second, first + 8);

   const U32 sizes[] = {1, 15, 16, 17, 32, 33, 8};
   U8* expected = second + 8;
   for (U32 size : sizes)
   {
      U8* slice = bytes(chunker.alloc(size));
      EXPECT_EQ(slice, expected) << size;
      EXPECT_TRUE(aligned(slice));
      // Rounds up to the next multiple of 8: 17 becomes 24 / 8 * 8 = 24, while 16 stays 16.
      expected += (size + 7) / 8 * 8;
   }
}

TEST(DataChunker, SlicesNeverOverlapAcrossBlocks)
{
   DataChunker chunker(100);
   std::vector<std::pair<U8*, U32>> slices;
   for (U32 i = 0; i < 200; i++)
   {
      // Sizes run from 1 to 60, so each fits a block of 100 but a block soon fills up.
      U32 size = 1 + (i * 7) % 60;
      U8* p = bytes(chunker.alloc(size));
      ASSERT_TRUE(aligned(p));
      std::memset(p, int(i & 0xFF), size);
      slices.push_back({p, size});
   }
   // Compared only after the last write, so that an overlap with any later slice shows up.
   for (U32 i = 0; i < slices.size(); i++)
      for (U32 j = 0; j < slices[i].second; j++)
         ASSERT_EQ(slices[i].first[j], U8(i & 0xFF)) << i;
}

TEST(DataChunker, FitTestUsesTheUnroundedSize)
{
   DataChunker chunker(40);
   U8* a = bytes(chunker.alloc(8));
   U8* b = bytes(chunker.alloc(32)); // ends exactly at the block's end
   EXPECT_EQ(b, a + 8);
   std::memset(b, 1, 32);
   U8* c = bytes(chunker.alloc(1));   // index is past the end: new block
   EXPECT_TRUE(c < a || c >= a + 40);

   DataChunker exactFit(40);
   std::memset(exactFit.alloc(40), 0, 40);
}

TEST(DataChunker, OversizeRequestGetsABlockOfItsOwn)
{
   // Here the oversize request comes first, before there is any ordinary block to return to.
   DataChunker fresh(64);
   U8* big = bytes(fresh.alloc(1000));
   ASSERT_TRUE(aligned(big));
   std::memset(big, 0xAB, 1000);
   U8* after = bytes(fresh.alloc(16));
   std::memset(after, 0xCD, 16);
   EXPECT_EQ(big[999], 0xAB);

   DataChunker chunker(64);
   U8* a = bytes(chunker.alloc(16));
   U8* huge = bytes(chunker.alloc(100000));
   std::memset(huge, 0x11, 100000);
   // The current block keeps filling after the oversize slice.
   U8* b = bytes(chunker.alloc(16));
   EXPECT_EQ(b, a + 16);                  // 16 is already a multiple of 8
   // The slices a and b already hold 32 of the 64 bytes, so this one needs a new block.
   U8* exact = bytes(chunker.alloc(64));  // exactly the chunk size fits a normal block
   std::memset(exact, 0x22, 64);
   EXPECT_EQ(huge[99999], 0x11);
}

TEST(DataChunker, StaysUsableAfterFreeBlocks)
{
   DataChunker chunker(64);
   for (int i = 0; i < 10; i++)
      chunker.alloc(200);
   chunker.alloc(30);
   chunker.freeBlocks();
   // A second call with nothing left to free must do no harm.
   chunker.freeBlocks();
   U8* p = bytes(chunker.alloc(5));
   std::memset(p, 0, 5);
   EXPECT_EQ(bytes(chunker.alloc(5)), p + 8);
}
