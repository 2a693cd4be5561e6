// Object shadows and light animation run on the virtual clock that time events advance, so a
// journal replay, which replays the time events, draws them alike however fast the machine is.
#include <gtest/gtest.h>

#include "game/fxBase/fxLight.h"
#include "lighting/vgObjectShadows.h"
#include "platform/platformTimer.h"

namespace journaledClockTest
{
   struct Clock
   {
      const char* name;
      U32 (*read)();
   };

   class JournaledClockTest : public ::testing::TestWithParam<Clock>
   {
   };

   TEST_P(JournaledClockTest, FollowsTheVirtualClockOnly)
   {
      vgObjectShadows::setTickCountSource(nullptr);
      fxLight::setTickCountSource(nullptr);
      U32 (*const read)() = GetParam().read;
      EXPECT_EQ(read(), Platform::getVirtualMilliseconds());
      const U32 before = read();
      // Far more than the real clock moves while the test runs: a tick count read from it would lag.
      Platform::advanceTime(3600 * 1000);
      EXPECT_EQ(read() - before, 3600u * 1000u);
      EXPECT_EQ(read(), Platform::getVirtualMilliseconds());
      Platform::advanceTime(0);
      EXPECT_EQ(read() - before, 3600u * 1000u);
   }

   INSTANTIATE_TEST_SUITE_P(Clocks, JournaledClockTest,
                            ::testing::Values(Clock{ "objectShadows", vgObjectShadows::getTickCount },
                                              Clock{ "fxLight", fxLight::getTickCount }),
                            [](const ::testing::TestParamInfo<Clock>& info) { return info.param.name; });
}
