/*
 * Checks the allocator's arithmetic on a 1024-byte arena: blocks start on 16-byte boundaries,
 * while the water mark records the exact end of the last block, without padding. The fixture makes
 * a fresh arena for each test and routes console output to a counter, so a test can also show that
 * no error was logged. Arena and output hook outlive a single test object, so TearDown undoes what
 * SetUp did.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/frameAllocator.h"
#include "platform/conOutput.h"
#include "support/outputSink.h"

namespace
{
   bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

   int gErrors = 0;
   void countErrors(Con::ConsoleLogLevel level, Con::ConsoleLogEntryType, const char*, va_list)
   {
      if (level == Con::Error)
         gErrors++;
   }

   class FrameAllocatorTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         FrameAllocator::init(1024);
         // Saved before the swap; read afterwards it would be the counter itself, and TearDown
         // would leave that installed.
         mOldSink = Platform::getConsoleHooks().output;
         swapOutputSink(countErrors);
         gErrors = 0;
      }
      void TearDown() override
      {
         swapOutputSink(mOldSink);
         FrameAllocator::destroy();
      }
      Con::OutputSink mOldSink = nullptr;
   };
}

TEST_F(FrameAllocatorTest, HandsOutAlignedBlocksByWaterMark)
{
   EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
   EXPECT_EQ(FrameAllocator::getHighWaterMark(), 1024u);

   U8* a = static_cast<U8*>(FrameAllocator::alloc(5));
   EXPECT_TRUE(aligned16(a));
   EXPECT_EQ(FrameAllocator::getWaterMark(), 5u);
   U8* b = static_cast<U8*>(FrameAllocator::alloc(5));
   EXPECT_EQ(b, a + 16);
   EXPECT_EQ(FrameAllocator::getWaterMark(), 21u);
   // Free room is measured from the next aligned start: 21 rounds up to 32.
   EXPECT_EQ(FrameAllocator::getFreeRoom(), 1024u - 32u);

   U32 mark = FrameAllocator::getWaterMark();
   U8* c = static_cast<U8*>(FrameAllocator::alloc(100));
   std::memset(c, 0, 100);
   FrameAllocator::setWaterMark(mark);
   EXPECT_EQ(FrameAllocator::alloc(100), c);
   FrameAllocator::setWaterMark(0);
   EXPECT_EQ(FrameAllocator::alloc(1), a);
   EXPECT_EQ(gErrors, 0);
}

TEST_F(FrameAllocatorTest, RefusesRequestsPastTheHighWaterMark)
{
   EXPECT_EQ(FrameAllocator::alloc(2000), nullptr);
   EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
   // Refused with a null result and no line.
   EXPECT_EQ(gErrors, 0);

   FrameAllocator::alloc(1000);
   // 1000 rounds up to 1008: 16 bytes left.
   EXPECT_EQ(FrameAllocator::getFreeRoom(), 16u);
   // The next block would start at 1008, and 1008 + 17 is 1025, one past the end; the refusal
   // leaves the mark at 1000.
   EXPECT_EQ(FrameAllocator::alloc(17), nullptr);
   EXPECT_EQ(FrameAllocator::getWaterMark(), 1000u);
   U8* last = static_cast<U8*>(FrameAllocator::alloc(16));
   ASSERT_NE(last, nullptr);
   std::memset(last, 0xFF, 16);
   EXPECT_EQ(FrameAllocator::getWaterMark(), 1024u);
   EXPECT_EQ(FrameAllocator::getFreeRoom(), 0u);
   EXPECT_EQ(FrameAllocator::alloc(1), nullptr);
   EXPECT_EQ(gErrors, 0);

   FrameAllocator::setWaterMark(0);
   U8* whole = static_cast<U8*>(FrameAllocator::alloc(1024));
   ASSERT_NE(whole, nullptr);
   std::memset(whole, 0, 1024);
}

TEST_F(FrameAllocatorTest, MarkerPutsTheWaterMarkBack)
{
   FrameAllocator::alloc(40);
   {
      FrameAllocatorMarker marker;
      EXPECT_NE(marker.alloc(300), nullptr);
      EXPECT_GT(FrameAllocator::getWaterMark(), 300u);
   }
   // Back to 40, not 0: leaving the scope undoes only what was allocated after the marker was
   // made.
   EXPECT_EQ(FrameAllocator::getWaterMark(), 40u);
}
