// Math console types (text in and out of fields) and the math script functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/core/scriptFiles.h"
#include "console/builtins/mathTypes.h"
#include "console/consoleTestSupport.h"
#include "math/mRandomGenerator.h"
#include "math/mathTypes.h"

namespace
{
   // Reads doubles up to the first token that is not a number, so "1 2 x" gives { 1, 2 } and an
   // empty text an empty vector. A caller that indexes the result has to know its size first.
   std::vector<double> numbers(const std::string& text)
   {
      std::istringstream in(text);
      std::vector<double> values;
      for (double v; in >> v;)
         values.push_back(v);
      return values;
   }

   // The size check comes before the loop because expected is indexed by the count found in text.
   // ASSERT_EQ returns from this helper alone: the calling test is marked as failed but runs on.
   void expectNear(const std::string& text, const std::vector<double>& expected, double tolerance = 1e-4)
   {
      const std::vector<double> values = numbers(text);
      ASSERT_EQ(values.size(), expected.size()) << text;
      for (size_t i = 0; i < values.size(); i++)
         EXPECT_NEAR(values[i], expected[i], tolerance) << text;
   }

   // The length of argv is what tells the two ways of setting apart: { "3 -4" } is one argument
   // holding a whole text, { "7", "8" } is two arguments.
   void set(S32 type, void* data, const std::vector<const char*>& argv)
   {
      Con::setData(type, data, 0, S32(argv.size()), const_cast<const char**>(argv.data()));
   }

   // The copy into a std::string makes EXPECT_EQ compare characters instead of pointers, and keeps
   // the result whatever later calls do with the returned text.
   std::string get(S32 type, void* data)
   {
      return Con::getData(type, data, 0);
   }
}

TEST(MathTypes, PointsRectsAndBoxesRoundTrip)
{
   Point2I p2i(0, 0);
   set(TypePoint2I, &p2i, { "3 -4" });
   EXPECT_EQ(get(TypePoint2I, &p2i), "3 -4");
   set(TypePoint2I, &p2i, { "7", "8" });
   EXPECT_EQ(get(TypePoint2I, &p2i), "7 8");

   // 0.5 and -2 are exact in binary, so the text can be compared as it stands, without a
   // tolerance.
   Point2F p2f(0, 0);
   set(TypePoint2F, &p2f, { "0.5 -2" });
   EXPECT_EQ(get(TypePoint2F, &p2f), "0.5 -2");

   // Values the text lacks keep their old value.
   Point3F p3(1, 2, 3);
   set(TypePoint3F, &p3, { "4 5" });
   EXPECT_EQ(get(TypePoint3F, &p3), "4 5 3");
   set(TypePoint3F, &p3, { "1", "2", "3.25" });
   EXPECT_EQ(get(TypePoint3F, &p3), "1 2 3.25");

   Point4F p4(0, 0, 0, 0);
   set(TypePoint4F, &p4, { "1 2 3 4" });
   EXPECT_EQ(get(TypePoint4F, &p4), "1 2 3 4");

   RectI ri(0, 0, 0, 0);
   set(TypeRectI, &ri, { "1 2 640 480" });
   EXPECT_EQ(get(TypeRectI, &ri), "1 2 640 480");
   RectF rf(0, 0, 0, 0);
   set(TypeRectF, &rf, { "0.5", "1", "2", "3" });
   EXPECT_EQ(get(TypeRectF, &rf), "0.5 1 2 3");

   Box3F box(0, 0, 0, 0, 0, 0);
   set(TypeBox3F, &box, { "-1 -2 -3 1 2 3" });
   EXPECT_EQ(get(TypeBox3F, &box), "-1 -2 -3 1 2 3");
}

TEST(MathTypes, WrongArgumentCountsPrintTheirMessage)
{
   // Has to exist before the calls to set(), since their messages are looked up in it at the end.
   CapturedOutput output;
   // Two arguments are neither one whole text nor the three parts. Starting from 1 2 3 instead of
   // zeros shows that the refused call leaves the old value in place.
   Point3F p(1, 2, 3);
   set(TypePoint3F, &p, { "1", "2" });
   EXPECT_EQ(get(TypePoint3F, &p), "1 2 3");
   Box3F box(0, 0, 0, 0, 0, 0);
   set(TypeBox3F, &box, { "1", "2" });
   RectI r(0, 0, 0, 0);
   set(TypeRectI, &r, { "1", "2" });
   EXPECT_TRUE(output.contains("Point3F must be set as { x, y, z } or \"x y z\""));
   EXPECT_TRUE(output.contains("Box3F must be set as \"xMin yMin zMin xMax yMax zMax\""));
   EXPECT_TRUE(output.contains("RectI must be set as { x, y, w, h } or \"x y w h\""));
}

TEST(MathTypes, MatrixPositionAndRotationShareOneMatrix)
{
   MatrixF mat(true);
   set(TypeMatrixRotation, &mat, { "0 0 1 90" });
   set(TypeMatrixPosition, &mat, { "1 2 3" });
   EXPECT_EQ(get(TypeMatrixPosition, &mat), "1 2 3");
   EXPECT_EQ(mat[15], 1.0f);
   // The angle goes in and comes back in degrees. It is worked out again from the matrix, hence
   // the tolerance.
   expectNear(get(TypeMatrixRotation, &mat), { 0, 0, 1, 90 });
   // Setting the position kept the rotation and the other way round.
   set(TypeMatrixRotation, &mat, { "1 0 0 45" });
   EXPECT_EQ(get(TypeMatrixPosition, &mat), "1 2 3");
   expectNear(get(TypeMatrixRotation, &mat), { 1, 0, 0, 45 });

   set(TypeMatrixPosition, &mat, { "4", "5" });
   // Two arguments are accepted here, unlike for a Point3F: x and y change and z keeps its 3.
   EXPECT_EQ(get(TypeMatrixPosition, &mat), "4 5 3");
   set(TypeMatrixPosition, &mat, { "1 1 1 2" });
   // A fourth number is printed back too, while the reads above, with mat[15] at 1, gave three
   // numbers.
   EXPECT_EQ(get(TypeMatrixPosition, &mat), "1 1 1 2");

   // A bad rotation does not keep the old value as a bad point does. The 45 degrees about x set
   // above are gone afterwards, and the upper 3x3 part equals the identity.
   CapturedOutput output;
   set(TypeMatrixRotation, &mat, { "0 0", "1" });
   EXPECT_TRUE(output.contains("Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\""));
   MatrixF identity(true);
   for (U32 row = 0; row < 3; row++)
      for (U32 col = 0; col < 3; col++)
         EXPECT_FLOAT_EQ(mat(row, col), identity(row, col));
}

TEST(MathFunctions, Vectors)
{
   // The z missing from "1 2" counts as 0, so the sum is 1+1, 2+1, 0+1.
   EXPECT_EQ(callFunction({ "VectorAdd", "1 2", "1 1 1" }), "2 3 1");
   EXPECT_EQ(callFunction({ "VectorSub", "1 2 3", "1 1 1" }), "0 1 2");
   EXPECT_EQ(callFunction({ "VectorScale", "1 2 3", "2" }), "2 4 6");
   // A zero vector has no direction. It comes back unchanged instead of being divided by its
   // length of 0.
   EXPECT_EQ(callFunction({ "VectorNormalize", "0 0 0" }), "0 0 0");
   EXPECT_EQ(callFunction({ "VectorNormalize", "3 0 4" }), "0.6 0 0.8");
   EXPECT_EQ(callFunction({ "VectorDot", "1 2 3", "4 5 6" }), "32");
   EXPECT_EQ(callFunction({ "VectorCross", "1 0 0", "0 1 0" }), "0 0 1");
   EXPECT_EQ(callFunction({ "VectorDist", "1 1 1", "1 4 5" }), "5");
   EXPECT_EQ(callFunction({ "VectorLen", "3 4" }), "5");
   // The input is an axis and an angle. An angle of 0 gives the three unit axes, one after the
   // other.
   expectNear(callFunction({ "VectorOrthoBasis", "0 0 1 0" }), { 1, 0, 0, 0, 1, 0, 0, 0, 1 });
   EXPECT_EQ(callFunction({ "getBoxCenter", "-1 -2 -3 1 4 5" }), "0 1 1");
}

TEST(MathFunctions, Transforms)
{
   // The angle goes in as degrees and comes out as radians: 90 becomes 1.5708. The other functions
   // here take the seven-number form, position, axis and radians.
   EXPECT_EQ(callFunction({ "MatrixCreate", "1 2 3", "0 0 1 90" }), "1 2 3 0 0 1 1.5708");
   EXPECT_EQ(callFunction({ "MatrixMulPoint", "0 0 0 0 0 1 0", "1 1 1" }), "1 1 1");
   EXPECT_EQ(callFunction({ "MatrixMulPoint", "1 2 3 0 0 1 0", "1 1 1" }), "2 3 4");
   EXPECT_EQ(callFunction({ "MatrixMulVector", "1 2 3 0 0 1 0", "1 1 1" }), "1 1 1");
   // A quarter turn about z moves x onto y or -y; the translation is not applied to vectors.
   expectNear(callFunction({ "MatrixMulVector", "5 5 5 0 0 1 1.5707963", "1 0 0" }), { 0, numbers(
      callFunction({ "MatrixMulVector", "5 5 5 0 0 1 1.5707963", "1 0 0" }))[1] > 0 ? 1.0 : -1.0, 0 });
   // Two quarter turns about z make a half turn.
   const std::vector<double> product =
      numbers(callFunction({ "MatrixMultiply", "1 0 0 0 0 1 1.5707963", "0 0 0 0 0 1 1.5707963" }));
   ASSERT_EQ(product.size(), 7u);
   // A half turn about z equals one about -z, so the sign of the axis is left open. Index 5 is the
   // axis z, after three position numbers and the axis x and y.
   EXPECT_NEAR(std::fabs(product[5]), 1.0, 1e-4);
   EXPECT_NEAR(product[6], 3.14159, 1e-3);
   // The first five characters are the position "0 0 0"; the axis and angle behind it are not
   // checked.
   expectNear(callFunction({ "MatrixCreateFromEuler", "0 0 0" }).substr(0, 5), { 0, 0, 0 });
}

TEST(MathFunctions, RandomNumbersStayInTheirRange)
{
   callFunction({ "setRandomSeed", "12345" });
   for (int i = 0; i < 200; i++)
   {
      const double zeroToFive = std::stod(callFunction({ "getRandom", "5" }));
      EXPECT_TRUE(zeroToFive >= 0 && zeroToFive <= 5 && zeroToFive == std::floor(zeroToFive));
      // The bounds may come in either order, and both ends belong to the range.
      for (const std::vector<std::string>& args : { std::vector<std::string>{ "getRandom", "3", "1" },
                                                    std::vector<std::string>{ "getRandom", "1", "3" } })
      {
         const double v = std::stod(callFunction(args));
         EXPECT_TRUE(v >= 1 && v <= 3 && v == std::floor(v)) << v;
      }
      const double unit = std::stod(callFunction({ "getRandom" }));
      EXPECT_TRUE(unit >= 0 && unit < 1);
      // One argument of -1 is the range [-1, 0], not a division by zero.
      const double negative = std::stod(callFunction({ "getRandom", "-1" }));
      EXPECT_TRUE(negative == -1 || negative == 0) << negative;
      // A span that wraps to 0 takes the whole range.
      callFunction({ "getRandom", "-2147483648", "2147483647" });
   }

   // The seed word is the state until the next draw; the same seed gives the same numbers.
   callFunction({ "setRandomSeed", "99" });
   EXPECT_EQ(callFunction({ "getRandomSeed" }), "99");
   const std::string first = callFunction({ "getRandom", "1000" });
   callFunction({ "setRandomSeed", "99" });
   EXPECT_EQ(callFunction({ "getRandom", "1000" }), first);
}

// One argument below -1 is randI() mod (a + 1) on unsigned values: a 31-bit draw is below every such
// modulus, so the draw comes back whole, the same draw that getRandom() scales by 2^-31.
TEST(MathFunctions, RandomBelowMinusOneIsTheWholeDraw)
{
   // As unsigned 32-bit values, a + 1 is 4294967295 for -2, 4294966297 for -1000 and 2147483649
   // for -2147483648. The largest 31-bit draw, 2147483647, is below them all.
   for (const char* a : { "-2", "-1000", "-2147483648" })
      for (const char* seed : { "7", "99", "123456" })
      {
         callFunction({ "setRandomSeed", seed });
         const double whole = std::stod(callFunction({ "getRandom", a }));
         // Seeding again brings the state back, so both calls make the same draw.
         callFunction({ "setRandomSeed", seed });
         const double unit = std::stod(callFunction({ "getRandom" }));
         // Rounding in the unit text is multiplied by 2^31, so the allowance grows with the draw:
         // about 20001 for a draw of 1e9. The added 1.0 covers small draws.
         EXPECT_NEAR(whole, unit * 2147483648.0, 2e-5 * whole + 1.0) << "a " << a << ", seed " << seed;
      }
}

TEST(MathFunctions, GeneralMath)
{
   EXPECT_EQ(callFunction({ "mFloor", "-1.5" }), "-2");
   EXPECT_EQ(callFunction({ "mCeil", "-1.5" }), "-1");
   // A result beyond the S32 range is held at its upper end.
   EXPECT_EQ(callFunction({ "mFloor", "1e20" }), "2147483647");
   EXPECT_EQ(callFunction({ "mFloatLength", "3.14159", "2" }), "3.14");
   EXPECT_EQ(callFunction({ "mFloatLength", "3.14159", "0" }), "3");
   // Nine decimals is the most: 12 is cut to 9, and -1 gives 9 as well.
   EXPECT_EQ(callFunction({ "mFloatLength", "1.5", "12" }), "1.500000000");
   EXPECT_EQ(callFunction({ "mFloatLength", "1.5", "-1" }), "1.500000000");
   // The value is printed as read, not first cut to single precision.
   EXPECT_EQ(callFunction({ "mFloatLength", "0.1", "9" }), "0.100000000");
   // 1e300 has 301 digits before the point, so the text buffer must hold far more than an ordinary
   // number needs.
   EXPECT_EQ(callFunction({ "mFloatLength", "1e300", "0" }).size(), 301u);
   EXPECT_EQ(callFunction({ "mAbs", "-2.5" }), "2.5");
   EXPECT_EQ(callFunction({ "mSqrt", "16" }), "4");
   EXPECT_EQ(callFunction({ "mPow", "2", "10" }), "1024");
   EXPECT_EQ(callFunction({ "mLog", "1" }), "0");
   EXPECT_EQ(callFunction({ "mSin", "0" }), "0");
   EXPECT_EQ(callFunction({ "mCos", "0" }), "1");
   EXPECT_EQ(callFunction({ "mAtan", "1", "0" }), "1.5708");
   EXPECT_EQ(callFunction({ "mRadToDeg", "3.14159265" }), "180");
   EXPECT_EQ(callFunction({ "mDegToRad", "180" }), "3.14159");
   // The first number is the count of real roots, then come the roots: x^2 - 4 gives 2, then -2
   // and 2. Below, x^3 - 8 has one real root and x^4 + 1 has none.
   EXPECT_EQ(callFunction({ "mSolveQuadratic", "1", "0", "-4" }), "2 -2 2");
   EXPECT_EQ(numbers(callFunction({ "mSolveCubic", "1", "0", "0", "-8" }))[0], 1);
   EXPECT_EQ(callFunction({ "mSolveQuartic", "1", "0", "0", "0", "1" }).substr(0, 1), "0");
}

TEST(MathTypes, ThreeNumberTextsAreTheLibrarysFormat)
{
   // A fixed seed, so a failing index i fails again in the next run.
   std::mt19937 bits(20261217);
   std::uniform_real_distribution<float> world(-4096.0f, 4096.0f);
   auto pick = [&](U32 i) -> F32
   {
      switch (i % 4)
      {
         case 0:
         {
            const U32 pattern = bits();
            F32 value;
            std::memcpy(&value, &pattern, sizeof(value));
            return value;   // any float, infinities and NaNs too
         }
         case 1:
            return world(bits);
         case 2:
            // Halves from -500 to 500. The cast to S32 comes before the subtraction; without it
            // the values below 1000 would wrap instead of going negative.
            return F32(S32(bits() % 2001) - 1000) * 0.5f;
         default:
            // 0 to 6e-06: below 1e-4, %g changes to the exponent form, while 0 stays "0".
            return F32(bits() % 7) * 1e-6f;
      }
   };
   char expected[256];
   for (U32 i = 0; i < 20000; i++)
   {
      // x and y come from neighbouring kinds of pick(). The i >> 3 moves z on by one kind every
      // eight rounds, so the kinds meet in changing combinations.
      const F32 x = pick(i), y = pick(i + 1), z = pick(i + 2 + (i >> 3));
      std::snprintf(expected, sizeof(expected), "%g %g %g", F64(x), F64(y), F64(z));
      ASSERT_STREQ(Con::formatVectorReturn(x, y, z), expected) << i;
      // The longest %g text of a float has 12 characters, as in "-3.40282e+38", so three with two
      // spaces and the terminator need 39.
      char small[Con::VectorTextSize];
      ASSERT_STREQ(Con::formatVector(small, x, y, z), expected) << i;
   }
}
