// The fluid surface without drawing: the area on the square grid, the wet mask and its quad tree,
// point-in-water queries, and the blocks a frame's mesh is made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "water/fluid.h"

namespace
{
   /// A 256 x 256 height map (1/32 units) from a function of the grid point.
   template <class F> std::vector<U16> heights(F f)
   {
      std::vector<U16> map(256 * 256);
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            map[y << 8 | x] = U16(f(x, y));
      return map;
   }

   /// Area of `squares` x `squares` at the terrain's corner, surface at z 10, no waves.
   void setArea(Fluid& fluid, F32 squaresX, F32 squaresY, bool removeWetEdges = false)
   {
      F32 x0 = 0, y0 = 0, xs = squaresX * 8.0f, ys = squaresY * 8.0f;
      Fluid::Settings s;
      s.surfaceZ = 10.0f;
      s.removeWetEdges = removeWetEdges;
      fluid.setInfo(x0, y0, xs, ys, s);
   }
}

TEST(Fluid, AreaSnapsToTheSquareGridAndChoosesItsBlocks)
{
   const F32 NaN = std::numeric_limits<F32>::quiet_NaN();
   struct Case
   {
      F32 x0, y0, xSize, ySize;
      S32 squareX, squareY, sizeX, sizeY, blocksX, blocksY;
      bool fine;
   };
   const Case cases[] = {
      { 0, 0, 128 * 8, 128 * 8, 0, 0, 128, 128, 32, 32, true },
      { 0, 0, 129 * 8, 1 * 8, 0, 0, 136, 8, 17, 1, false },
      { 0, 0, 300 * 8, 300 * 8, 0, 0, 256, 256, 32, 32, false },
      { 13, 21.5f, 10, 0, 2, 3, 4, 4, 1, 1, true },
      // The corner's upper limit counts squares as the terrain counts units.
      { -50, 50000, 30, 30, 0, 2040, 4, 4, 1, 1, true },
      // A ghost update's size and corner that are not numbers: the smallest area at the corner.
      { NaN, NaN, NaN, NaN, 0, 0, 4, 4, 1, 1, true },
   };
   for (const Case& c : cases)
   {
      Fluid fluid;
      F32 x0 = c.x0, y0 = c.y0, xs = c.xSize, ys = c.ySize;
      fluid.setInfo(x0, y0, xs, ys, Fluid::Settings());
      EXPECT_EQ(fluid.getSquareX(), c.squareX) << c.x0;
      EXPECT_EQ(fluid.getSquareY(), c.squareY) << c.y0;
      EXPECT_EQ(fluid.getSizeX(), c.sizeX) << c.xSize;
      EXPECT_EQ(fluid.getSizeY(), c.sizeY) << c.ySize;
      EXPECT_EQ(fluid.getBlocksX(), c.blocksX);
      EXPECT_EQ(fluid.getBlocksY(), c.blocksY);
      EXPECT_EQ(fluid.hasFineBlocks(), c.fine);
      EXPECT_EQ(x0, F32(c.squareX * 8));
      EXPECT_EQ(xs, F32(c.sizeX * 8));
   }
}

TEST(Fluid, AFarCornerOnTheLargestSquaresKeepsItsPlace)
{
   // Squares of 2^22 units on a terrain of 2^30: a corner 10^9 squares out lies 4.194304e15 units
   // out, past an S32, where its square count is not.
   Fluid::Settings s;
   s.terrainSize = 1 << 30;
   s.squareSize = 1 << 22;
   s.surfaceZ = 10.0f;
   Fluid fluid;
   F32 x0 = 1e18f, y0 = 1e18f, xs = 8.0f * 4194304.0f, ys = 8.0f * 4194304.0f;
   fluid.setInfo(x0, y0, xs, ys, s);
   EXPECT_EQ(fluid.getSquareX(), 1000000000);
   EXPECT_EQ(x0, F32(4194304.0 * 1.0e9));
   EXPECT_EQ(y0, F32(4194304.0 * 1.0e9));
   fluid.setEyePosition(Point3F(x0, y0, 500.0f));
   fluid.buildMesh();
}

TEST(Fluid, WetMaskOverAMoundAndALake)
{
   // A wall (height 100) round a low lake in the middle of a 32-square area; low ground outside
   // it reaches the area's border; a mound rises from the lake's middle.
   const std::vector<U16> map = heights(
      [](U32 x, U32 y)
      {
         const S32 d = std::max(std::abs(S32(x) - 16), std::abs(S32(y) - 16));
         return d == 0 ? 64 * 32 : d == 10 ? 100 * 32 : 0;
      });
   for (bool removeEdges : { false, true })
   {
      Fluid fluid;
      setArea(fluid, 32, 32, removeEdges);
      fluid.setTerrainHeights(map.data());
      const Vector<U8>& wet = fluid.getWetVertices();
      ASSERT_EQ(wet.size(), 33u * 33u);
      auto at = [&](U32 x, U32 y) { return wet[y * 33 + x] != 0; };
      EXPECT_FALSE(at(16, 16)) << "the mound's top";
      EXPECT_TRUE(at(12, 16)) << "the lake";
      EXPECT_FALSE(at(26, 16)) << "the wall";
      EXPECT_EQ(at(2, 2), !removeEdges) << "outside the wall, joined to the border";
      // Blocks of 4 squares: block (3, 3) holds lake vertices; block (0, 0) only outer ones.
      EXPECT_FALSE(fluid.isDry(5, 3, 3));
      EXPECT_EQ(fluid.isDry(5, 0, 0), removeEdges);
      EXPECT_TRUE(fluid.isDry(5, 8, 8)) << "outside the area";
      EXPECT_EQ(fluid.isInWater(3 * 32 + 5, 3 * 32 + 5), true);
      EXPECT_EQ(fluid.isInWater(5, 5), !removeEdges);
      EXPECT_FALSE(fluid.isInWater(-5, 5));
      // The tree: the root holds water and is not wet everywhere.
      EXPECT_FALSE(fluid.isDry(0, 0, 0));
      EXPECT_FALSE(fluid.isWet(0, 0, 0));
   }
}

TEST(Fluid, AVertexAtTheThresholdIsDry)
{
   // The threshold trunc((waves x 0.5 + surface) x 32) is summed in floats: surface 10 with waves of
   // magnitude 2 gives (1 + 10) x 32 = 352; surface 0.1 with waves 1.8 gives 0.9f + 0.1f = 1.0f,
   // so 32 (a sum in doubles lies just below 1 and gives 31).
   struct Case
   {
      F32 surface, waves;
      U16 threshold;
   };
   for (const Case& c : { Case{ 10.0f, 2.0f, 352 }, Case{ 0.1f, 1.8f, 32 } })
      for (U16 h : { U16(c.threshold - 1), c.threshold })
      {
         const std::vector<U16> map = heights([h](U32, U32) { return h; });
         Fluid fluid;
         F32 x0 = 0, y0 = 0, xs = 32, ys = 32;
         Fluid::Settings s;
         s.surfaceZ = c.surface;
         s.waveMagnitude = c.waves;
         fluid.setInfo(x0, y0, xs, ys, s);
         fluid.setTerrainHeights(map.data());
         EXPECT_EQ(fluid.getWetVertices()[0] != 0, h < c.threshold) << c.surface << " " << h;
         EXPECT_EQ(fluid.isInWater(1, 1), h < c.threshold) << c.surface << " " << h;
      }
}

TEST(Fluid, WithoutHeightsEverythingIsWet)
{
   Fluid fluid;
   setArea(fluid, 128, 128);
   for (U32 y = 0; y < 32; y++)
      for (U32 x = 0; x < 32; x++)
         ASSERT_FALSE(fluid.isDry(5, x, y));
   EXPECT_TRUE(fluid.isWet(0, 0, 0));
   EXPECT_TRUE(fluid.isInWater(1023, 1023));
   EXPECT_FALSE(fluid.isInWater(1024 + 256, 10)); // past the 32 blocks
}

TEST(Fluid, BlocksAreFullNearTheEyeAndLowFarAway)
{
   Fluid fluid;
   setArea(fluid, 16, 16); // 4 x 4 blocks of 32 units
   PlaneF open[6];
   for (PlaneF& p : open)
      p.set(0.0f, 0.0f, 1.0f, 1e6f);
   fluid.setClipPlanes(open);

   // Every corner of block (0, 0) within 75 units: one full block without morphing.
   fluid.setEyePosition(Point3F(16, 16, 12));
   fluid.setTime(0.0f);
   fluid.buildMesh();
   const U32* forms = fluid.getBlockForms();
   EXPECT_GE(forms[0], 1u);
   const U32 blocks = forms[0] + forms[1] + forms[2] + forms[3];
   EXPECT_EQ(blocks, 9u * 16u); // the area in the eye's tile and its eight neighbours
   // The far tiles are low blocks of five vertices and four triangles.
   EXPECT_GT(forms[3], 100u);
   const U32 transitionVertices =
      Fluid::getVertices().size() - 25 * (forms[0] + forms[1]) - 5 * forms[3] - 5 * forms[2];
   EXPECT_EQ(transitionVertices % 3, 0u);
   EXPECT_EQ(Fluid::getIndices().size() % 3, 0u);
   for (U32 index : Fluid::getIndices())
      ASSERT_LT(index, Fluid::getVertices().size());

   // The first block drawn is full: its 25 vertices on the grid at the surface, no waves.
   const FluidVertex& v = Fluid::getVertices()[0];
   EXPECT_EQ(v.z, 10.0f);

   // Far above, nothing is within 150 units: every block is low.
   fluid.setEyePosition(Point3F(16, 16, 500));
   fluid.buildMesh();
   EXPECT_EQ(fluid.getBlockForms()[3], 9u * 16u);
   EXPECT_EQ(Fluid::getVertices().size(), 9u * 16u * 5u);
}

TEST(Fluid, ClipPlanesDropWhatLiesOutside)
{
   Fluid fluid;
   setArea(fluid, 16, 16);
   PlaneF planes[6];
   for (PlaneF& p : planes)
      p.set(0.0f, 0.0f, 1.0f, 1e6f);
   // Keep x in [0, 200) only: one tile's area.
   planes[1].set(1.0f, 0.0f, 0.0f, 0.0f);
   planes[2].set(-1.0f, 0.0f, 0.0f, 200.0f);
   planes[3].set(0.0f, 1.0f, 0.0f, 0.0f);
   planes[4].set(0.0f, -1.0f, 0.0f, 200.0f);
   fluid.setClipPlanes(planes);
   fluid.setEyePosition(Point3F(64, 64, 500));
   fluid.buildMesh();
   const U32* forms = fluid.getBlockForms();
   EXPECT_EQ(forms[0] + forms[1] + forms[2] + forms[3], 16u);
}

TEST(Fluid, Fade)
{
   EXPECT_EQ(Fluid::fade(10), 1.0f);
   EXPECT_EQ(Fluid::fade(74.9f), 1.0f);
   EXPECT_NEAR(Fluid::fade(112.5f), 0.5f, 1e-6f);
   EXPECT_EQ(Fluid::fade(150.1f), 0.0f);
}

TEST(Fluid, AMeshPastSixteenBitIndicesStillDraws)
{
   // Squares of one unit, 256 to a side: every tile is wholly water, and within 150 units of the
   // eye the blocks are full.
   Fluid fluid;
   F32 x0 = 0, y0 = 0, xs = 256, ys = 256;
   Fluid::Settings s;
   s.squareSize = 1;
   s.terrainSize = 256;
   fluid.setInfo(x0, y0, xs, ys, s);
   PlaneF open[6];
   for (PlaneF& p : open)
      p.set(0.0f, 0.0f, 1.0f, 1e6f);
   fluid.setClipPlanes(open);
   fluid.setEyePosition(Point3F(128, 128, 1));
   fluid.buildMesh();
   const U32 count = Fluid::getVertices().size();
   EXPECT_GT(count, 65536u);
   U32 highest = 0;
   for (U32 index : Fluid::getIndices())
      highest = std::max(highest, index);
   EXPECT_GT(highest, 65535u);
   EXPECT_LT(highest, count);
}
