// Fixed 32 ms ticks for tickable objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/iTickable.h"

namespace
{
   std::vector<std::string> gCalls;

   // Logs each callback to gCalls as the name and a letter: t for a tick, i for interpolation with
   // delta * 10000 cut to an integer, a for elapsed time in rounded milliseconds.
   class Recorder : public ITickable
   {
   public:
      Recorder(const char* name, bool ticks) : mName(name) { setProcessTicks(ticks); }
      void interpolateTick(F32 delta) override { gCalls.push_back(mName + ":i" + std::to_string(int(delta * 10000))); }
      void processTick() override { gCalls.push_back(mName + ":t"); }
      void advanceTime(F32 seconds) override { gCalls.push_back(mName + ":a" + std::to_string(int(seconds * 1000 + 0.5f))); }
   private:
      std::string mName;
   };

   /// Brings the shared clock to a tick boundary with nobody listening.
   void alignClock()
   {
      const U32 now = ITickable::getCurrentTime();
      // At 50 ms this advances 14, to 64. The outer modulo turns a full 32 into 0 when the clock
      // is already on a boundary.
      ITickable::advanceTime((ITickable::TickMs - now % ITickable::TickMs) % ITickable::TickMs);
   }
}

TEST(Tickable, TicksInterpolationAndOrder)
{
   alignClock();
   Recorder a("a", true);
   Recorder b("b", false);
   gCalls.clear();

   // Ticks run ahead to the boundary at or after the new time: 40 ms needs those at 32 and 64, and
   // delta is the share still to go, (64 - 40) / 32 = 0.75. The cast selects the static U32
   // overload over the F32 callback.
   EXPECT_TRUE(ITickable::advanceTime(U32(40)));
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "a:t", "a:t", "a:i7500", "a:a40", "b:a40" }));

   gCalls.clear();
   EXPECT_FALSE(ITickable::advanceTime(U32(10)));
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "a:i4375", "a:a10", "b:a10" }));

   // With a remainder pending, a tick starts by interpolating to 0.
   gCalls.clear();
   b.setProcessTicks(true);
   // The time is now 65, past 64, so one tick runs to 96 and delta is 31 / 32 = 0.96875, logged as
   // 9687.
   EXPECT_TRUE(ITickable::advanceTime(U32(15)));
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "a:i0", "b:i0", "a:t", "b:t", "a:i9687", "b:i9687", "a:a15", "b:a15" }));
}

TEST(Tickable, DestroyedObjectsLeaveTheList)
{
   alignClock();
   gCalls.clear();
   {
      Recorder gone("gone", true);
   }
   Recorder stays("stays", true);
   ITickable::advanceTime(U32(32));
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "stays:t", "stays:i0", "stays:a32" }));
}
