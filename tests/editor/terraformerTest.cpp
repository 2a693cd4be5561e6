// The terraformer and its noise: golden noise from a seed, height operations on small registers,
// images and height files, transfer into a real terrain block and material masks.
#include "terrain/terrainTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "editor/heightfield.h"
#include "editor/noise2D.h"
#include "editor/terraformer.h"
#include "gui/editor/guiFilterCtrl.h"
#include "platform/platformFile.h"
#include "support/capturedOutput.h"

namespace terraformerTest
{
   Filter curveOf(const char* text)
   {
      Filter curve;
      curve.set(1, &text);
      return curve;
   }

   struct Stats
   {
      F32 min, max;
      F64 mean;
   };

   Stats statsOf(const Heightfield& field)
   {
      Stats s;
      field.getMinMax(s.min, s.max);
      s.mean = 0.0;
      for (F32 v : field.data)
         s.mean += v;
      s.mean /= F64(field.count());
      return s;
   }

   /// A terraformer, registered so that script reaches it, in a scratch folder with terrains and images.
   class TerraformerTest : public TerrainTest
   {
   protected:
      void SetUp() override
      {
         TerrainTest::SetUp();
         installBitmapResources();
         former = new Terraformer;
         ASSERT_TRUE(former->registerObject());
         former->assignName("Former");
      }
      void TearDown() override
      {
         former->deleteObject();
         TerrainTest::TearDown();
      }
      /// Register n of the current size filled from f(x, y).
      Heightfield* fillWith(S32 n, const std::function<F32(U32, U32)>& f)
      {
         Heightfield* field = former->getRegister(n);
         for (U32 y = 0; y < field->size(); y++)
            for (U32 x = 0; x < field->size(); x++)
               field->at(x, y) = f(x, y);
         return field;
      }
      static std::string eval(const char* script) { return Con::evaluate(script, false); }

      Terraformer* former = nullptr;
   };
}
using namespace terraformerTest;

//------------------------------------------------------------------------------
// Noise

TEST(Noise2D, LatticeZeroPeriodAndTurbulenceOctaves)
{
   Noise2D noise;
   noise.setSeed(77);
   for (S32 y = 0; y < 20; y += 3)
      for (S32 x = 0; x < 20; x += 7)
         EXPECT_EQ(noise.getValue(F32(x), F32(y), 16), 0.0f) << x << "," << y;
   for (F32 x : { 0.25f, 5.75f, 100.5f })
      EXPECT_EQ(noise.getValue(x + 8.0f, 2.25f, 8), noise.getValue(x, 2.25f, 8)) << x;
   EXPECT_EQ(noise.turbulence(0.37f, 0.11f, 2.0f), 0.0f);
   F32 sum = 0.0f;
   for (F32 f : { 32.0f, 16.0f, 8.0f, 4.0f })
      sum += std::fabs(noise.getValue(f * 0.37f, f * 0.11f, S32(f))) / f;
   EXPECT_EQ(noise.turbulence(0.37f, 0.11f, 32.0f), sum);

   const struct
   {
      const char* detail;
      F32 octaves;
   } details[] = {
      { "Very Low", 1 }, { "low", 2 }, { "Normal", 3 }, { "HIGH", 4 }, { "very high", 5 }, { "Bumpy", 3 }
   };
   for (const auto& test : details)
      EXPECT_EQ(Noise2D::octavesOfDetail(test.detail), test.octaves) << test.detail;
}

TEST(Noise2D, SeedZeroBuildsOnFirstUseAndASeedRepeats)
{
   Noise2D first, second;
   const F32 unseeded = first.getValue(3.4f, 1.7f, 256);
   second.setSeed(0);
   EXPECT_EQ(second.getValue(3.4f, 1.7f, 256), unseeded);
   EXPECT_NE(unseeded, 0.0f);

   // A second setSeed with the same seed draws nothing: the values stay those of one build.
   Noise2D a, b;
   a.setSeed(9);
   a.setSeed(9);
   b.setSeed(9);
   EXPECT_EQ(a.getValue(0.5f, 0.25f, 256), b.getValue(0.5f, 0.25f, 256));
}

TEST(Noise2D, GoldenRegisters)
{
   // Bit-identical registers from one seed, on every run and machine (fixed-width generators).
   const struct
   {
      bool rigid;
      S32 seed;
      U32 freq;
      F32 h;
      const char* detail;
      Stats golden;
   } cases[] = {
      { false, 1234, 4, 0.5f, "Normal", { -0.7389763f, 0.736140311f, 5.7457327784504741e-10 } },
      { true, 99, 2, 0.3f, "Very High", { 0.134275258f, 1.51590109f, 0.93188736782758497 } },
   };
   for (const auto& test : cases)
   {
      Heightfield once(0, 64), twice(1, 64), scratch(2, 64);
      for (Heightfield* out : { &once, &twice })
      {
         Noise2D noise;
         noise.setSeed(test.seed);
         if (test.rigid)
            noise.rigidMultiFractal(*out, scratch, 64, test.freq, test.h, Noise2D::octavesOfDetail(test.detail));
         else
            noise.fBm(*out, 64, test.freq, test.h, Noise2D::octavesOfDetail(test.detail));
      }
      EXPECT_EQ(once.data, twice.data);
      const Stats s = statsOf(once);
      EXPECT_EQ(s.min, test.golden.min);
      EXPECT_EQ(s.max, test.golden.max);
      EXPECT_NEAR(s.mean, test.golden.mean, 1e-12);
   }
}

//------------------------------------------------------------------------------
// Registers and settings

TEST_F(TerraformerTest, BlockSizesAndRegisterLimits)
{
   // The size is rounded up to a power of two, without a bound of its own. Refused: 0 and below,
   // which round to no size, and a register past what the memory manager can be asked for (2^22
   // square, 64 TiB).
   const struct
   {
      S32 size;
      U32 blockSize; ///< 0: refused
   } sizes[] = { { 16, 16 },       { 4096, 4096 },   { 8192, 8192 }, { 8, 8 },
                 { 4, 4 },         { 2, 2 },         { 1, 1 },       { 15, 16 },
                 { 17, 32 },       { 300, 512 },     { 5000, 8192 }, { 8193, 16384 },
                 { 16384, 16384 }, { 0, 0 },         { -16, 0 },     { 4194304, 4194304 },
                 { 4194305, 0 },   { 2147483647, 0 } };
   for (const auto& test : sizes)
   {
      CapturedOutput output;
      EXPECT_EQ(former->setTerrainInfo(test.size, 8, 100, 300, 0), test.blockSize != 0) << test.size;
      EXPECT_EQ(former->getBlockSize(), test.blockSize ? test.blockSize : 64u) << test.size;
      EXPECT_EQ(output.lines().empty(), test.blockSize != 0) << test.size;
      if (!test.blockSize)
      {
         EXPECT_TRUE(output.contains("Terraformer::setTerrainInfo - blockSize " + std::to_string(test.size) +
                                     " is outside 1 to 4194304."))
            << test.size;
      }
      former->setTerrainInfo(64, 8, 100, 300, 0);
   }
   // A register whose picture a bitmap cannot hold has no picture, and none is made for it.
   former->setTerrainInfo(16384, 8, 100, 300, 0);
   {
      CapturedOutput output;
      EXPECT_EQ(eval("return Former.saveGreyscale(1, \"terraformer/huge.png\");"), "0");
      EXPECT_TRUE(output.contains("Terraformer - a picture of 16384 x 16384 is past what a bitmap holds."))
         << output.all();
      EXPECT_EQ(former->getRegisterCount(), 0u);
   }
   // The smallest blocks work like any other: a height file of 8 x 8 values, mask 7; one of a
   // single value, smoothed with itself.
   former->setTerrainInfo(8, 8, 100, 300, 0);
   eval("Former.fBm(3, 2, 0.5, \"Normal\", 7);");
   EXPECT_EQ(eval("return Former.saveHeightField(3, \"terraformer/small.raw\");"), "1");
   EXPECT_EQ(fileBytes("terraformer/small.raw").size(), 128u);
   former->setTerrainInfo(1, 8, 100, 300, 0);
   EXPECT_EQ(former->getRegister(4)->count(), 1u);
   EXPECT_EQ(eval("return Former.smooth(4, 5, 0.5, 3);"), "1");
   // New registers are zeroed; any number names one, as many as are asked for.
   former->setTerrainInfo(16, 8, 100, 300, 0);
   Heightfield* field = former->getRegister(-7);
   ASSERT_TRUE(field);
   EXPECT_EQ(field->count(), 256u);
   for (F32 v : field->data)
      EXPECT_EQ(v, 0.0f);
   for (S32 n = 0; n < 300; n++)
      ASSERT_TRUE(former->getRegister(1000 + n));
   CapturedOutput output;
   EXPECT_NE(former->getRegister(5000), nullptr);
   EXPECT_EQ(eval("return Former.scale(5000, 5001, 0, 1);"), "1");
   EXPECT_TRUE(output.lines().empty());
   EXPECT_EQ(former->getRegisterCount(), 303u);
   // A new size starts the registers afresh at that size.
   former->setTerrainInfo(32, 8, 100, 300, 0);
   EXPECT_EQ(former->getRegisterCount(), 0u);
   EXPECT_EQ(former->getRegister(1)->count(), 1024u);
}

TEST(Terraformer, ShiftedCoordinatesAreTruncatedAndMasked)
{
   // trunc(v) & mask, wherever S32 holds trunc(v); floats past 2^30 are multiples of 128 or more.
   const struct
   {
      F32 v;
      U32 mask;
      U32 wrapped;
   } cases[] = {
      { 3.9f, 255, 3 },
      { -1.5f, 255, 255 },
      { 1000000128.0f, 255, 128 },
      { -1000000128.0f, 255, 128 },
      { 2147483520.0f, 1023, 896 },
      { -2147483648.0f, 255, 0 },
      // No number and values past S32 (no defined conversion): 0, and the nearer end of S32.
      { NAN, 255, 0 },
      { 3e9f, 255, 255 },
      { -3e9f, 255, 0 },
   };
   for (const auto& c : cases)
      EXPECT_EQ(Heightfield::wrapCoordinate(c.v, c.mask), c.wrapped) << c.v;
}

TEST(Terraformer, GenerateSeedFollowsItsFormula)
{
   // n = 57 t; n = (n << 13) ^ n; (n (n n 15731 + 789221) - 771171059) & 0x7FFFFFFF, wrapping in 32 bits;
   // worked out by hand for each t.
   const struct
   {
      U32 t;
      S32 seed;
   } cases[] = {
      { 0u, 1376312589 },   { 1u, 854329141 },         { 32u, 1784675501 },
      { 1000u, 550340437 }, { 123456789u, 270325853 }, { 0xFFFFFFFFu, 1246048997 },
   };
   for (const auto& c : cases)
      EXPECT_EQ(Terraformer::generateSeed(c.t), c.seed) << c.t;
}

//------------------------------------------------------------------------------
// Height operations

TEST_F(TerraformerTest, ScaleFilterAndBlend)
{
   former->setTerrainInfo(16, 8, 100, 300, 0);
   fillWith(0, [](U32 x, U32 y) { return F32(x) * 2.0f + F32(y) - 5.0f; }); // -5 .. 40
   fillWith(1, [](U32 x, U32 y) { return F32((x * 7 + y * 3) % 11); });     // 0 .. 10
   ASSERT_TRUE(former->scale(0, 2, 0, 1));
   const Heightfield& scaled = *former->getRegister(2);
   EXPECT_EQ(scaled.at(0, 0), 0.0f);
   EXPECT_EQ(scaled.at(15, 15), 1.0f);

   // The filter: curve(v scaled to 0..1) x max + min, with the source's max (40) and min (-5); the factor
   // is max, not max - min.
   ASSERT_TRUE(former->filter(0, 3, curveOf("0 0.5 1")));
   ASSERT_TRUE(former->filter(0, 4, curveOf("1 0")));
   for (U32 y = 0; y < 16; y += 5)
      for (U32 x = 0; x < 16; x += 3)
      {
         const F32 t = (former->getRegister(0)->at(x, y) + 5.0f) / 45.0f;
         EXPECT_NEAR(former->getRegister(3)->at(x, y), t * 40.0f - 5.0f, 1e-4f);
         EXPECT_NEAR(former->getRegister(4)->at(x, y), (1.0f - t) * 40.0f - 5.0f, 1e-4f);
      }
   EXPECT_NEAR(former->getRegister(3)->at(15, 15), 35.0f, 1e-4f);

   const struct
   {
      F32 factor;
      const char* operation;
      std::function<F32(F32, F32)> expected;
   } blends[] = {
      { 1.0f, "add", [](F32 a, F32) { return a; } },
      { 0.0f, "add", [](F32, F32 b) { return b; } },
      { 0.5f, "subtract", [](F32 a, F32 b) { return a - b; } },
      { 0.5f, "MaX", [](F32 a, F32 b) { return std::max(a, b); } },
      { 0.5f, "MIN", [](F32 a, F32 b) { return std::min(a, b); } },
      { 0.5f, "multiply", [](F32 a, F32 b) { return a * b; } },
      { 0.5f, "smear", [](F32 a, F32 b) { return a + b; } },
   };
   for (const auto& test : blends)
   {
      ASSERT_TRUE(former->blend(0, 1, 5, test.factor, test.operation));
      for (U32 y = 0; y < 16; y += 3)
         for (U32 x = 0; x < 16; x += 5)
         {
            const F32 a = (former->getRegister(0)->at(x, y) + 5.0f) * 16.0f / 45.0f * test.factor;
            const F32 b = former->getRegister(1)->at(x, y) * 16.0f / 10.0f * (1.0f - test.factor);
            EXPECT_NEAR(former->getRegister(5)->at(x, y), test.expected(a, b), 1e-3f) << test.operation;
         }
   }

   // Divided by the range, not multiplied by its reciprocal: over 0 .. 41 the top maps to exactly 1
   // (41 x (1 / 41) is 0.99999994 in floats), and blended with factor 1 to exactly N.
   fillWith(8, [](U32 x, U32 y) { return x == 15 && y == 15 ? 41.0f : 0.0f; });
   ASSERT_TRUE(former->scale(8, 9, 0, 1));
   EXPECT_EQ(former->getRegister(9)->at(15, 15), 1.0f);
   ASSERT_TRUE(former->blend(8, 8, 9, 1.0f, "add"));
   EXPECT_EQ(former->getRegister(9)->at(15, 15), 16.0f);

   // A flat source: every ratio is 0, nothing divides by zero.
   former->fill(6, 3.0f);
   ASSERT_TRUE(former->scale(6, 7, 2, 9));
   EXPECT_EQ(former->getRegister(7)->at(4, 4), 2.0f);
   ASSERT_TRUE(former->filter(6, 7, curveOf("1 0")));
   EXPECT_EQ(former->getRegister(7)->at(4, 4), 6.0f) << "curve(0) = 1, times max 3, plus min 3";
}

TEST_F(TerraformerTest, SmoothingIdentitiesAndTheWrappedKernel)
{
   former->setTerrainInfo(16, 8, 100, 300, 0);
   fillWith(0, [](U32 x, U32 y) { return F32((x * 13 + y * 5) % 17); });
   const std::vector<F32> source = former->getRegister(0)->data;
   Terraformer& tf = *former;
   const std::function<bool(F32, S32)> smoothings[] = {
      [&](F32 factor, S32 passes) { return tf.smooth(0, 1, factor, passes); },
      [&](F32 factor, S32 passes) { return tf.smoothWater(0, 1, factor, passes); },
      [&](F32 factor, S32 passes) { return tf.smoothRidges(0, 1, factor, passes); },
   };
   for (const auto& smoothing : smoothings)
   {
      ASSERT_TRUE(smoothing(0.0f, 3)); // factor 0 changes nothing
      EXPECT_EQ(tf.getRegister(1)->data, source);
      ASSERT_TRUE(smoothing(0.7f, 0)); // no passes copy
      EXPECT_EQ(tf.getRegister(1)->data, source);
   }

   // A spike at the corner, one full pass: it spreads a sixth to each edge and a twelfth to each
   // diagonal neighbour, across the wrapped edges.
   former->fill(2, 0.0f);
   former->getRegister(2)->at(0, 0) = 12.0f;
   ASSERT_TRUE(former->smooth(2, 3, 1.0f, 1));
   const Heightfield& out = *former->getRegister(3);
   EXPECT_EQ(out.at(0, 0), 0.0f);
   EXPECT_NEAR(out.at(15, 0), 2.0f, 1e-5f);
   EXPECT_NEAR(out.at(0, 15), 2.0f, 1e-5f);
   EXPECT_NEAR(out.at(1, 0), 2.0f, 1e-5f);
   EXPECT_NEAR(out.at(15, 15), 1.0f, 1e-5f);
   EXPECT_NEAR(out.at(1, 1), 1.0f, 1e-5f);
   EXPECT_EQ(out.at(2, 2), 0.0f);

   // Below the water level only: with waterPercent 0.5 the high half stays.
   former->setTerrainInfo(16, 8, 100, 300, 0.5f);
   fillWith(4, [](U32 x, U32) { return x < 8 ? F32(x % 2) : 10.0f + F32(x % 2); });
   ASSERT_TRUE(former->smoothWater(4, 5, 1.0f, 1));
   EXPECT_EQ(former->getRegister(5)->at(12, 3), former->getRegister(4)->at(12, 3));
   EXPECT_NE(former->getRegister(5)->at(3, 3), former->getRegister(4)->at(3, 3));
}

TEST_F(TerraformerTest, TurbulenceErosionAndGeneratorsRepeat)
{
   former->setTerrainInfo(32, 8, 100, 300, 0);
   ASSERT_TRUE(former->fBm(0, 4, 0.5f, "Normal", 42));
   const std::vector<F32> source = former->getRegister(0)->data;
   ASSERT_TRUE(former->turbulence(0, 1, 0.0f, 5.0f));
   EXPECT_EQ(former->getRegister(1)->data, source);
   ASSERT_TRUE(former->erodeThermal(0, 2, 30.0f, 50.0f, 0));
   EXPECT_EQ(former->getRegister(2)->data, source);
   ASSERT_TRUE(former->erodeHydraulic(0, 3, 0));
   EXPECT_EQ(former->getRegister(3)->data, source);

   // Slope 89: the talus dwarfs every neighbouring difference, nothing moves.
   ASSERT_TRUE(former->erodeThermal(0, 4, 89.0f, 0.0f, 10));
   EXPECT_EQ(former->getRegister(4)->data, source);
   // A steep step moves material down, and with no loss keeps the total.
   fillWith(5, [](U32 x, U32) { return x < 16 ? 0.0f : 300.0f; });
   ASSERT_TRUE(former->erodeThermal(5, 6, 10.0f, 0.0f, 3));
   const Stats before = statsOf(*former->getRegister(5)), after = statsOf(*former->getRegister(6));
   EXPECT_GT(former->getRegister(6)->at(15, 4), 0.0f);
   EXPECT_LT(former->getRegister(6)->at(16, 4), 300.0f);
   EXPECT_EQ(former->getRegister(6)->at(8, 4), 0.0f);
   EXPECT_NEAR(after.mean, before.mean, 1e-3);

   // Hydraulic erosion ignores its curve; the same call twice gives the same heights.
   eval("Former.erodeHydraulic(0, 7, 4, \"0 1\"); Former.erodeHydraulic(0, 8, 4, \"1 0 1 0\");");
   EXPECT_EQ(former->getRegister(7)->data, former->getRegister(8)->data);
   EXPECT_NE(former->getRegister(7)->data, source);

   eval("Former.canyon(9, 3, 0.5, 17); Former.canyon(10, 3, 0.5, 17);"
        "Former.sinus(11, \"0.2 1 0.4\", 5); Former.sinus(12, \"0.2 1 0.4\", 5);"
        "Former.turbulence(0, 13, 0.5, 4); Former.turbulence(0, 14, 0.5, 4);"
        "Former.rigidMultiFractal(15, 2, 0.4, \"High\", 8); Former.rigidMultiFractal(16, 2, 0.4, \"High\", 8);");
   for (S32 n : { 9, 11, 13, 15 })
   {
      EXPECT_EQ(former->getRegister(n)->data, former->getRegister(n + 1)->data) << n;
      const Stats s = statsOf(*former->getRegister(n));
      EXPECT_LT(s.min, s.max) << n;
   }
}

TEST_F(TerraformerTest, MasksAndMerging)
{
   former->setTerrainInfo(16, 8, 100, 300, 0);
   fillWith(0, [](U32 x, U32 y) { return F32((x + y) % 5); });
   fillWith(1, [](U32 x, U32) { return F32(x) / 15.0f; });
   fillWith(2, [](U32, U32 y) { return y < 8 ? 0.5f : 2.0f; });

   ASSERT_TRUE(former->mergeMasks("", 3));
   EXPECT_EQ(statsOf(*former->getRegister(3)).max, 0.0f);
   ASSERT_TRUE(former->mergeMasks("1", 3));
   EXPECT_EQ(former->getRegister(3)->data, former->getRegister(1)->data);
   ASSERT_TRUE(former->mergeMasks("1 2", 3));
   EXPECT_EQ(former->getRegister(3)->at(15, 3), 0.5f);
   EXPECT_EQ(former->getRegister(3)->at(15, 12), 2.0f);

   // Water at 0 percent: 1 only at the minimum points.
   ASSERT_TRUE(former->maskWater(0, 4, false, 0));
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
         EXPECT_EQ(former->getRegister(4)->at(x, y), (x + y) % 5 == 0 ? 1.0f : 0.0f);

   // Height with the identity is the rescale; the distortion multiplies point by point.
   ASSERT_TRUE(former->maskHeight(0, 5, curveOf("0 1"), true, 2));
   EXPECT_NEAR(former->getRegister(5)->at(3, 0), 0.75f * 0.5f, 1e-6f);
   EXPECT_NEAR(former->getRegister(5)->at(4, 9), 0.75f * 2.0f, 1e-6f);

   // Slope: flat ground is 0, a steep face near 1.
   former->fill(6, 7.0f);
   ASSERT_TRUE(former->maskSlope(6, 7, curveOf("0 1"), false, 0));
   EXPECT_EQ(statsOf(*former->getRegister(7)).max, 0.0f);
   fillWith(8, [](U32 x, U32) { return x == 8 ? 1.0f : 0.0f; });
   ASSERT_TRUE(former->maskSlope(8, 9, curveOf("0 1"), false, 0));
   EXPECT_GT(former->getRegister(9)->at(8, 4), 0.95f);
   EXPECT_EQ(former->getRegister(9)->at(3, 4), 0.0f);

   ASSERT_TRUE(former->maskFBm(10, 4, 0.5f, 3, curveOf("0 1"), false, 0));
   const Stats fbm = statsOf(*former->getRegister(10));
   EXPECT_EQ(fbm.min, 0.0f);
   EXPECT_NEAR(fbm.max, 1.0f, 1e-6f);
}

//------------------------------------------------------------------------------
// Images and files

TEST_F(TerraformerTest, HeightFileIsLittleEndianAndExact)
{
   former->setTerrainInfo(256, 8, 100, 300, 0);
   fillWith(0, [](U32 x, U32 y) { return F32(x + y) * 0.5f + 7.0f; }); // 7 .. 262
   ASSERT_TRUE(former->saveHeightField(0, "tf/heights.raw"));
   const std::string bytes = fileBytes("tf/heights.raw");
   ASSERT_EQ(bytes.size(), 131072u);
   auto value = [&](U32 x, U32 y)
   {
      const size_t at = (size_t(y) * 256 + x) * 2;
      return U32(U8(bytes[at])) | U32(U8(bytes[at + 1])) << 8;
   };
   EXPECT_EQ(value(0, 0), 0u);
   EXPECT_EQ(value(255, 255), 8192u);
   EXPECT_EQ(value(1, 0), 16u); // 0.5 / 255 * 256 * 32 = 16.06
   // Beyond 65535 the low 16 bits are written: 4096 square, heights 0 .. 4096, so value x * 32.
   former->setTerrainInfo(4096, 8, 100, 300, 0);
   fillWith(2, [](U32 x, U32 y) { return x == 4095 && y == 4095 ? 4096.0f : F32(x); });
   ASSERT_TRUE(former->saveHeightField(2, "tf/wide.raw"));
   const std::string wide = fileBytes("tf/wide.raw");
   ASSERT_EQ(wide.size(), size_t(4096) * 4096 * 2);
   auto wideValue = [&](U32 x) { return U32(U8(wide[x * 2])) | U32(U8(wide[x * 2 + 1])) << 8; };
   EXPECT_EQ(wideValue(2047), 65504u);
   EXPECT_EQ(wideValue(2048), 0u);     // 65536
   EXPECT_EQ(wideValue(2049), 32u);    // 65568
   EXPECT_EQ(wideValue(4095), 65504u); // 131040
   former->setTerrainInfo(256, 8, 100, 300, 0);
   // A flat register writes zeros.
   former->fill(1, 4.0f);
   ASSERT_TRUE(former->saveHeightField(1, "tf/flat.raw"));
   EXPECT_EQ(fileBytes("tf/flat.raw"), std::string(131072, '\0'));
   // Names outside the game tree are refused, and reported as failures: false, with no line.
   CapturedOutput output;
   EXPECT_EQ(eval("return Former.saveHeightField(0, \"../outside.raw\");"), "0");
   EXPECT_EQ(eval("return Former.saveGreyscale(0, \"/tmp/outside.png\");"), "0");
   EXPECT_TRUE(output.lines().empty()) << output.all();
   // So are scripts, missions, compiled scripts and preferences, which the next start would run:
   // the file there stays as it was.
   for (const char* name : { "ui/startScreen.cs", "ui/options.gui", "missions/valley.mis", "main.cs.dso",
                             "tools/editor.ed.cs.edso", "prefs.cs", "prefs/bindings.CS", "scripts/old.bas" })
   {
      SCOPED_TRACE(name);
      ScratchDirectory::writeFile(name, "kept");
      for (const char* function : { "saveHeightField", "saveGreyscale" })
      {
         CapturedOutput refused;
         EXPECT_EQ(eval((std::string("return Former.") + function + "(0, \"" + name + "\");").c_str()), "0");
         EXPECT_NE(
            refused.all().find(std::string("Terraformer::") + function + " - refusing to write over the script file"),
            std::string::npos)
            << refused.all();
      }
      EXPECT_EQ(fileBytes(name), "kept");
   }
}

TEST_F(TerraformerTest, GreyscaleImagesLoadFlippedAndRefuseTooSmall)
{
   former->setTerrainInfo(16, 8, 100, 300, 0);
   auto writeImage = [](const char* name, U32 size, BitmapFormat format, U8 bottomRow)
   {
      GBitmap image(size, size, false, format);
      const U32 bpp = image.getBytesPerPixel();
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
            for (U32 c = 0; c < bpp; c++)
               image.getAddress(x, y)[c] = y == size - 1 ? bottomRow : 255;
      FileStream stream;
      ASSERT_TRUE(gResourceManager->openFileForWrite(stream, name));
      ASSERT_TRUE(image.writePNG(stream));
   };
   writeImage("tf/white.png", 16, RGB, 0);
   ASSERT_TRUE(former->loadGreyscale(0, "tf/white.png"));
   const Heightfield& field = *former->getRegister(0);
   EXPECT_NEAR(field.at(5, 9), 255.0f / 256.0f, 1e-4f);
   EXPECT_EQ(field.at(5, 0), 0.0f); // the image's bottom row is row 0

   const struct
   {
      const char* name;
      U32 size;
      BitmapFormat format;
   } refused[] = { { "tf/small.png", 8, RGB }, { "tf/grey.png", 16, Alpha } };
   for (const auto& test : refused)
   {
      writeImage(test.name, test.size, test.format, 0);
      CapturedOutput output;
      EXPECT_FALSE(former->loadGreyscale(1, test.name)) << test.name;
      // Like an image that does not load: a false result, not a message.
      EXPECT_EQ(output.all().find("Terraformer"), std::string::npos) << output.all();
   }
   CapturedOutput output;
   EXPECT_FALSE(former->loadGreyscale(1, "tf/missing.png"));
   // An image that does not load is a false result, not a message.
   EXPECT_EQ(output.all().find("Terraformer"), std::string::npos) << output.all();

   // Save and load again: the colour ramp is green, so the ramp's top reads 0.58; without water the
   // lowest points are white.
   fillWith(2, [](U32 x, U32) { return F32(x); });
   ASSERT_TRUE(former->saveGreyscale(2, "tf/ramp.png"));
   ASSERT_TRUE(former->loadGreyscale(3, "tf/ramp.png"));
   EXPECT_NEAR(former->getRegister(3)->at(0, 4), 255.0f / 256.0f, 1e-4f);
   EXPECT_NEAR(former->getRegister(3)->at(15, 4), 20 * 0.0011679687f + 255 * 0.0022929688f + 20 * 0.0004453125f, 1e-6f);
   // A flat register: every point at the ramp's start, white without water.
   former->fill(4, 2.0f);
   std::unique_ptr<GBitmap> flat(former->getScaledColorBitmap(4));
   EXPECT_EQ(flat->getAddress(3, 3)[0], 255);
}

//------------------------------------------------------------------------------
// The terrain block

TEST_F(TerraformerTest, TransferIntoAndOutOfARealBlock)
{
   saveTerrain("tf/base.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("tf/base.ter");
   ASSERT_TRUE(block);
   block->assignName("Terrain");
   former->setTerrainInfo(256, 8, 50, 200, 0);
   fillWith(0, [](U32 x, U32 y) { return x == 3 && y == 4 ? -2.0f : x == 200 && y == 9 ? 6.0f : 1.0f; });
   EXPECT_EQ(eval("return Former.setTerrain(0);"), "1");
   TerrainFile* file = block->getFile();
   EXPECT_EQ(file->height(3, 4), U16(50 * 32));
   EXPECT_EQ(file->height(200, 9), U16(250 * 32));
   EXPECT_EQ(file->height(7, 7), U16((200.0f * 3.0f / 8.0f + 50.0f) * 32.0f));
   F32 height = 0;
   ASSERT_TRUE(block->getHeight(Point2F(3 * 8, 4 * 8), &height));
   EXPECT_NEAR(height, 50.0f, 1e-3f);

   // And back: terrainData reads the block's heights, terrainFile a saved file's.
   ASSERT_TRUE(former->terrainData(1));
   EXPECT_EQ(former->getRegister(1)->at(200, 9), 250.0f);
   EXPECT_TRUE(file->save("tf/edited.ter"));
   ASSERT_TRUE(former->terrainFile(2, "tf/edited.ter"));
   EXPECT_EQ(former->getRegister(2)->data, former->getRegister(1)->data);

   // Failures are reported as failures and clear the register.
   CapturedOutput output;
   EXPECT_EQ(eval("return Former.terrainFile(2, \"tf/nothing.ter\");"), "0");
   EXPECT_TRUE(output.contains("Terraformer::terrainFile - invalid terrain file 'tf/nothing.ter'."));
   EXPECT_EQ(statsOf(*former->getRegister(2)).max, 0.0f);
   former->setTerrainInfo(512, 8, 50, 200, 0);
   former->fill(3, 5.0f);
   EXPECT_EQ(eval("return Former.terrainData(3);"), "0");
   EXPECT_TRUE(output.contains("Terraformer::terrainData - invalid blocksize."));
   EXPECT_EQ(statsOf(*former->getRegister(3)).max, 0.0f);
   // A flat register lands at minHeight, not at a division by zero.
   former->setTerrainInfo(256, 8, 50, 200, 0);
   former->fill(4, 3.0f);
   EXPECT_TRUE(former->setTerrain(4));
   EXPECT_EQ(file->height(100, 100), U16(50 * 32));
   block->assignName("");
   output.clear();
   // Without a block named "Terrain": false, and nothing said.
   EXPECT_EQ(eval("return Former.setTerrain(4);"), "0");
   EXPECT_EQ(output.all(), "");
}

TEST_F(TerraformerTest, TheRegistersTopLandsOnMinHeightPlusHeightRange)
{
   // (heightRange / (max - min)) x (r - min) + minHeight: a top of 0.19 or 0.38 over a bottom of 0
   // lands on 10 + 2000 = 2010, that is 64320 in 1/32 units (a reciprocal made it 64319).
   saveTerrain("tf/base.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("tf/base.ter");
   ASSERT_TRUE(block);
   block->assignName("Terrain");
   former->setTerrainInfo(256, 8, 10, 2000, 0);
   for (F32 top : { 0.19f, 0.38f })
   {
      fillWith(0, [top](U32 x, U32 y) { return x == 5 && y == 6 ? top : 0.0f; });
      ASSERT_TRUE(former->setTerrain(0));
      EXPECT_EQ(block->getFile()->height(5, 6), U16(64320)) << top;
      EXPECT_EQ(block->getFile()->height(0, 0), U16(320)) << top;
   }
}

TEST_F(TerraformerTest, MaterialsFromMasks)
{
   saveTerrain("tf/base.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("tf/base.ter");
   ASSERT_TRUE(block);
   former->setTerrainInfo(256, 8, 50, 200, 0);
   // Mask 1 alone at (0, 0); masks 1 and 3 (both grass) against 2 elsewhere; a 10 % rock share.
   fillWith(1, [](U32 x, U32) { return x == 0 ? 1.0f : 0.3f; });
   fillWith(2, [](U32 x, U32) { return x == 0 ? 0.0f : x == 1 ? 0.1f : 0.4f; });
   fillWith(3, [](U32 x, U32) { return x == 0 ? 0.0f : 0.6f; });
   ASSERT_TRUE(former->applyMaterials(block, "1 2 3", "Grass rock grass"));
   const TerrainFile* file = block->getFile();
   // Case-insensitive entries: the spelling is the one the string table saw first.
   EXPECT_STRCASEEQ(file->materialNames[0], "Grass");
   EXPECT_STRCASEEQ(file->materialNames[1], "rock");
   EXPECT_EQ(file->materialNames[2], nullptr);
   const struct
   {
      U32 x;
      U8 grass, rock, base;
   } points[] = {
      { 0, 255, 0, 0 },  // one mask at 1
      { 1, 255, 0, 0 },  // rock 0.1 of 1.0: under 15 %, cut; grass keeps all of 255
      { 5, 176, 78, 0 }, // grass 0.3 + 0.6 against rock 0.4: 255 x 0.9 / 1.3 and 255 x 0.4 / 1.3
   };
   for (const auto& test : points)
   {
      EXPECT_EQ(file->alpha(0, test.x, 7), test.grass) << test.x;
      EXPECT_EQ(file->alpha(1, test.x, 7), test.rock) << test.x;
      EXPECT_EQ(file->alpha(2, test.x, 7), 0) << test.x;
   }
   // The base material is that of the largest single mask: rock where its 0.4 beats grass's 0.3 only
   // when mask 3 is absent; here mask 3's 0.6 wins.
   for (const auto& test : points)
      EXPECT_EQ(file->baseMaterialMap[TerrainFile::index(test.x, 7)], test.base) << test.x;

   // Nine names: refused, with the message, and nothing changes.
   CapturedOutput output;
   EXPECT_FALSE(former->applyMaterials(block, "1 1 1 1 1 1 1 1 1", "a b c d e f g h i"));
   EXPECT_TRUE(output.contains("maximum number of DML Material Exceeded"));
   EXPECT_STRCASEEQ(file->materialNames[0], "Grass");
   EXPECT_EQ(file->alpha(0, 0, 7), 255);

   // Seven equal masks of seven materials: every share under the cut, the old alphas stay.
   former->fill(4, 1.0f);
   ASSERT_TRUE(former->applyMaterials(block, "4 4 4 4 4 4 4", "a b c d e f g"));
   EXPECT_EQ(file->alpha(0, 0, 7), 255);
   EXPECT_EQ(file->alpha(1, 5, 7), 78);
}

TEST_F(TerraformerTest, MaterialTestImageIsTerrainPngInTheCurrentDirectory)
{
   saveTerrain("tf/base.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("tf/base.ter");
   ASSERT_TRUE(block);
   former->setTerrainInfo(256, 8, 50, 200, 0);
   fillWith(1, [](U32 x, U32) { return x < 128 ? 1.0f : 0.0f; });
   fillWith(2, [](U32 x, U32) { return x < 128 ? 0.0f : 1.0f; });
   Con::setBoolVariable("$terrainTestBmp", true);
   {
      // Materials without sample images draw mid grey, and the terraformer says nothing of it.
      CapturedOutput output;
      ASSERT_TRUE(former->applyMaterials(block, "1 2", "sand rock"));
      EXPECT_FALSE(output.contains("Terraformer")) << output.all();
   }
   Con::setBoolVariable("$terrainTestBmp", false);
   EXPECT_FALSE(Platform::isFile("terraformer/terrain.png"));
   FileStream stream;
   ASSERT_TRUE(stream.open("terrain.png", FileStream::Read));
   GBitmap image;
   ASSERT_TRUE(image.readPNG(stream));
   EXPECT_EQ(image.getWidth(), 2048u);
   EXPECT_EQ(image.getHeight(), 2048u);
   EXPECT_EQ(image.getAddress(100, 100)[0], 128);
   // The script's seed is a value of the virtual clock's hash, never negative.
   EXPECT_GE(std::stoll(eval("return Former.generateSeed();")), 0);
}

TEST_F(TerraformerTest, TheHeightFileWrapsWithTheBlockSizeArgumentLessOne)
{
   // The mask is the size given less one, not the rounded block's: size 3 (block 4) masks with 2,
   // size 5 (block 8) with 4. Heights x over 0..N-1 are written as x * N / (N - 1) * 32.
   struct Case
   {
      S32 size;
      U32 block;
      std::vector<U32> row;
   };
   const Case cases[] = { { 3, 4, { 0, 0, 85, 85 } }, { 5, 8, { 0, 0, 0, 0, 146, 146, 146, 146 } } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.size);
      ASSERT_TRUE(former->setTerrainInfo(c.size, 8, 100, 300, 0));
      fillWith(0, [](U32 x, U32) { return F32(x); });
      EXPECT_EQ(eval("return Former.saveHeightField(0, \"terraformer/mask.raw\");"), "1");
      const auto bytes = fileBytes("terraformer/mask.raw");
      ASSERT_EQ(bytes.size(), 2u * c.block * c.block);
      for (U32 y = 0; y < c.block; y++)
         for (U32 x = 0; x < c.block; x++)
         {
            const U32 at = 2 * (y * c.block + x);
            EXPECT_EQ(U32(U8(bytes[at])) | (U32(U8(bytes[at + 1])) << 8), c.row[x]) << x << ", " << y;
         }
   }
}
