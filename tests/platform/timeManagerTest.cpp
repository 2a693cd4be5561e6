// The time-event clock with an injected counter, and the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/event.h"
#include "platform/platformTimer.h"

namespace
{
   // A counter in tenths of a millisecond that the test moves by hand.
   constexpr U64 CountsPerSecond = 10000;
   U64 gCounter = 0;
   std::vector<U32> gPosted;

   U64 readCounter() { return gCounter; }
   void collect(const PlatformEvent& event)
   {
      ASSERT_EQ(event.type, TimeEventType);
      gPosted.push_back(static_cast<const TimeEvent&>(event).elapsedTime);
   }

   class TimeManagerTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         gCounter = 1000000;
         gPosted.clear();
         TimeManager::smProcessInterval = 0;
         TimeManager::setClock(readCounter, CountsPerSecond);
         Platform::setEventSink(collect);
      }
      void TearDown() override
      {
         Platform::setEventSink(nullptr);
         TimeManager::setClock(nullptr, 0);
         TimeManager::smProcessInterval = 0;
      }

      // Steps the counter by `tenths` before each of `count` passes.
      void run(U64 tenths, int count)
      {
         for (int i = 0; i < count; i++)
         {
            gCounter += tenths;
            TimeManager::process();
         }
      }
   };
}

TEST_F(TimeManagerTest, CarriesTheFractionOfAMillisecond)
{
   struct Case
   {
      U64 stepTenths;
      int passes;
      std::vector<U32> posted;
   } cases[] = {
      { 4, 1, {} },                      // 0.4 ms: nothing yet
      { 4, 2, {} },
      { 4, 3, { 1 } },                   // 1.2 ms: 1 posted, 0.2 carried
      { 25, 6, { 2, 3, 2, 3, 2, 3 } },   // 2.5 ms steps
      { 10, 3, { 1, 1, 1 } },
      { 0, 3, {} },
   };
   for (const Case& c : cases)
   {
      SetUp();
      run(c.stepTenths, c.passes);
      EXPECT_EQ(gPosted, c.posted) << "step " << c.stepTenths << " x" << c.passes;
   }
}

TEST_F(TimeManagerTest, IntervalHoldsEventsUntilItIsExceeded)
{
   TimeManager::smProcessInterval = 30;
   run(70, 4);                           // 28 ms in all
   EXPECT_TRUE(gPosted.empty());
   run(20, 1);                           // 30 ms: not more than 30
   EXPECT_TRUE(gPosted.empty());
   run(5, 1);                            // 30.5 ms: still 30 whole ms
   EXPECT_TRUE(gPosted.empty());
   run(10, 1);                           // 31.5 ms
   EXPECT_EQ(gPosted, std::vector<U32>({ 31 }));
   run(305, 1);                          // 30.5 + the 0.5 carried = 31
   EXPECT_EQ(gPosted, std::vector<U32>({ 31, 31 }));
}

TEST_F(TimeManagerTest, NegativeIntervalComparesUnsigned)
{
   TimeManager::smProcessInterval = -1;
   run(100000, 3);
   EXPECT_TRUE(gPosted.empty());
}

TEST(VirtualClockTest, AdvancesOnlyByAdvanceTime)
{
   U32 start = Platform::getVirtualMilliseconds();
   EXPECT_EQ(Platform::getVirtualMilliseconds(), start);
   Platform::advanceTime(32);
   Platform::advanceTime(0);
   Platform::advanceTime(1);
   EXPECT_EQ(Platform::getVirtualMilliseconds(), start + 33);
}

TEST(CalendarTest, LocalTimeAgreesWithTheSystem)
{
   S64 before = Platform::getTime();
   LocalTime local;
   bool dst = Platform::getLocalTime(local);
   EXPECT_EQ(dst, local.dst);
   EXPECT_GT(before, S64(1600000000));
   EXPECT_GE(local.year, 120);
   EXPECT_LT(local.month, 12);
   EXPECT_GE(local.monthday, 1);
   EXPECT_LT(local.weekday, 7);
}

// Processor time counts work, not waiting: a benchmark compared by it is not charged for the time
// other programs hold the core.
TEST(ProcessorClockTest, CountsWorkNotSleep)
{
   U32 before = Platform::getProcessorMilliseconds();
   Platform::sleep(300);
   U32 slept = Platform::getProcessorMilliseconds() - before;
   EXPECT_LT(slept, 150u);

   // Work for up to 10 s of wall time (a loaded machine gives the test a share of a core): the clock
   // must pass 20 ms within it.
   before = Platform::getProcessorMilliseconds();
   const U32 wallStart = Platform::getRealMilliseconds();
   volatile U64 sink = 0;
   while (Platform::getProcessorMilliseconds() - before < 20 && Platform::getRealMilliseconds() - wallStart < 10000)
      for (U32 i = 0; i < 100000; i++)
         sink = sink + i;
   EXPECT_GE(Platform::getProcessorMilliseconds() - before, 20u);
}
