// Float colours to bytes: each channel clamped to 0..1 and rounded, one that is no number as 0.
#include <gtest/gtest.h>

#include <cmath>

#include "math/color.h"

TEST(ColorF, ToColorIClampsAndRoundsEachChannelAndOneThatIsNoNumberIsZero)
{
   const struct
   {
      F32 channel;
      U8 byte;
   } cases[] = {
      { 0.0f, 0 },  { 1.0f, 255 },     { 0.5f, 128 },    { 2.0f, 255 },
      { -1.0f, 0 }, { INFINITY, 255 }, { -INFINITY, 0 }, { NAN, 0 },
   };
   for (const auto& c : cases)
   {
      const ColorI bytes = ColorF(c.channel, c.channel, c.channel, c.channel).toColorI();
      EXPECT_EQ(bytes.red, c.byte) << c.channel;
      EXPECT_EQ(bytes.green, c.byte) << c.channel;
      EXPECT_EQ(bytes.blue, c.byte) << c.channel;
      EXPECT_EQ(bytes.alpha, c.byte) << c.channel;
   }
}
