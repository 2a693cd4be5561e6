/*
 * Checks that cutting a float to a U32 drops the fraction toward zero, and that a value the type
 * cannot hold, be it too large, negative, infinite or NaN, gives 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "math/mathScalar.h"

TEST(MathScalar, TruncatedU32TakesOnlyWhatAU32Holds)
{
   const F32 inf = std::numeric_limits<F32>::infinity();
   const struct
   {
      F32 value;
      U32 expected;
   } cases[] = {
      { 0.0f, 0 },
      { 1.9f, 1 },
      { -0.5f, 0 },
      { -1.0f, 0 },
      { 4294967040.0f, 4294967040u }, // the largest float below 2^32
      { 4294967296.0f, 0 },
      { 2e18f, 0 },
      { -2e18f, 0 },
      { inf, 0 },
      { -inf, 0 },
      { std::numeric_limits<F32>::quiet_NaN(), 0 },
   };
   for (const auto& c : cases)
      EXPECT_EQ(Math::truncatedU32(c.value), c.expected) << c.value;
}
