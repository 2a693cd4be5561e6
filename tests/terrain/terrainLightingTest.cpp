// Terrain lighting: light-map texels under a known light, shadows and their averaging, and the
// point-light test of a square's box.
#include <limits>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "terrain/terrainLights.h"
#include "terrainTestSupport.h"

namespace
{
   U16 texel(const TerrainBlock& block, U32 x, U32 y)
   {
      return reinterpret_cast<const U16*>(block.getLightMap()->getBits())[y * 512 + x];
   }

   U16 packed(U32 r, U32 g, U32 b)
   {
      return U16(b << 11 | g << 6 | r << 1 | 1);
   }

   struct LevelGuard
   {
      explicit LevelGuard(const char* level) { Con::setVariable("$pref::sceneLighting::terrainGenerateLevel", level); }
      ~LevelGuard() { Con::setVariable("$pref::sceneLighting::terrainGenerateLevel", ""); }
   };
}

TEST_F(TerrainTest, FlatTerrainTakesTheComputedTexel)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 20.0f; });
   TestTerrainBlock* server = addBlock("t/flat.ter");
   ASSERT_NE(server, nullptr);
   TestTerrainBlock* block = addBlock("t/flat.ter", true, server->getFileCRC());
   ASSERT_NE(block, nullptr);
   server->relight(ColorF(1, 1, 1), ColorF(0, 0, 0), Point3F(0.5f, 0.5f, -0.5f)); // no light map: nothing

   struct Case
   {
      Point3F dir;
      U16 expected;
   };
   // The direction is not normalised: on flat ground d = dir.z.
   const Case cases[] = {
      { Point3F(0.5f, 0.5f, -0.5f), packed(15, 15, 15) },  // 0.1 + 0.4, 0.2 + 0.3, 0.3 + 0.2
      { Point3F(-0.4f, 0.2f, -0.4f), packed(13, 13, 14) }, // 0.1 + 0.32, 0.2 + 0.24, 0.3 + 0.16
      { Point3F(0.0f, 0.7f, 0.7f), packed(3, 6, 9) },      // from below: ambient only
   };
   for (const Case& c : cases)
   {
      block->relight(ColorF(0.8f, 0.6f, 0.4f), ColorF(0.1f, 0.2f, 0.3f), c.dir);
      EXPECT_EQ(texel(*block, 0, 0), c.expected) << c.dir.x;
      EXPECT_EQ(texel(*block, 311, 77), c.expected);
      EXPECT_EQ(texel(*block, 511, 511), c.expected);
   }
   // A light with no x and no y leaves the map as it was.
   block->relight(ColorF(1, 1, 1), ColorF(0.5f, 0.5f, 0.5f), Point3F(0, 0, -1));
   EXPECT_EQ(texel(*block, 10, 10), packed(3, 6, 9));
   // A sum above 1 packs as 31.
   block->relight(ColorF(1, 1, 1), ColorF(0.5f, 0.5f, 0.5f), Point3F(0.1f, 0, -1));
   EXPECT_EQ(texel(*block, 10, 10), packed(31, 31, 31));
}

TEST_F(TerrainTest, ShadowsAreAveragedPerTexel)
{
   // A wall along grid column 100, 203 units high: with the light falling at 45 degrees along +x
   // its shadow reaches 203 units (25.375 squares) beyond it.
   saveTerrain("t/wall.ter", [](U32 x, U32) { return x == 100 ? 203.0f : 0.0f; });
   TestTerrainBlock* server = addBlock("t/wall.ter");
   ASSERT_NE(server, nullptr);
   TestTerrainBlock* block = addBlock("t/wall.ter", true, server->getFileCRC());
   ASSERT_NE(block, nullptr);
   // Not normalised, the direction lights flat ground with d = -1: 0.2 + 0.6 = 0.8.
   const ColorF light(0.6f, 0.6f, 0.6f), ambient(0.2f, 0.2f, 0.2f);
   const Point3F dir(1, 0, -1);
   {
      // One lexel a texel: square 125 is shadowed in its first half and lit in its second.
      LevelGuard level("0");
      block->relight(light, ambient, dir);
      EXPECT_EQ(texel(*block, 2 * 110, 40), packed(6, 6, 6));
      EXPECT_EQ(texel(*block, 250, 40), packed(6, 6, 6));
      EXPECT_EQ(texel(*block, 251, 40), packed(24, 24, 24));
      EXPECT_EQ(texel(*block, 2 * 140, 40), packed(24, 24, 24));
      EXPECT_EQ(texel(*block, 2 * 90, 40), packed(24, 24, 24)); // before the wall
   }
   {
      // Sixteen lexels a texel: three of texel 250's four lexel columns lie in the shadow.
      LevelGuard level("2");
      block->relight(light, ambient, dir);
      EXPECT_EQ(texel(*block, 249, 40), packed(6, 6, 6));
      EXPECT_EQ(texel(*block, 250, 40), packed(10, 10, 10)); // (3 x 0.2 + 0.8) / 4 = 0.35
      EXPECT_EQ(texel(*block, 251, 40), packed(24, 24, 24));
   }
}

TEST_F(TerrainTest, PointLightsReachOnlyTheBoxesTheyEnter)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("t/flat.ter");
   ASSERT_NE(block, nullptr);
   const GridSquare* square = block->findSquare(0, 4, 4); // box x, y 32..40, z 10..10
   TerrainLightInfo lights[4] = {
      { Point3F(36, 36, 15), 5.0f, { 1, 1, 1 } },        // touches the top: distance = radius
      { Point3F(36, 36, 15), 5.01f, { 1, 1, 1 } },       // just reaches it
      { Point3F(45, 36, 10), 5.0f, { 1, 1, 1 } },        // touches the side
      { Point3F(36 + 2048, 36, 12), 3.0f, { 1, 1, 1 } }, // over the next tile
   };
   TerrainLights::setLights(lights, 4);
   EXPECT_EQ(TerrainLights::testSquareLights(*block, square, 0, 4, 4, 0xF, Point2F(0, 0)), 0x2u);
   EXPECT_EQ(TerrainLights::testSquareLights(*block, square, 0, 4, 4, 0xF, Point2F(2048, 0)), 0x8u);
   EXPECT_EQ(TerrainLights::testSquareLights(*block, square, 0, 4, 4, 0x1, Point2F(0, 0)), 0x0u);
   // A level-1 record is twice as wide: the side light at x 45 now lies within 5 of x 48.
   EXPECT_EQ(TerrainLights::testSquareLights(*block, block->findSquare(1, 4, 4), 1, 4, 4, 0x4, Point2F(0, 0)), 0x4u);
   // A light at a place of no number (a shot its server flies at no number) enters no box.
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   TerrainLightInfo nowhere[2] = { { Point3F(nan, 36, 12), 5.0f, { 1, 1, 1 } }, { Point3F(36, 36, nan), 5.0f, { 1, 1, 1 } } };
   TerrainLights::setLights(nowhere, 2);
   EXPECT_EQ(TerrainLights::testSquareLights(*block, square, 0, 4, 4, 0x3, Point2F(0, 0)), 0x0u);
   TerrainLights::setLights(nullptr, 0);
}
