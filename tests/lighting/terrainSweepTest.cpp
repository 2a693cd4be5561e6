// The sun swept over a terrain for scene lighting, lexel by lexel: a lexel's normal blends the
// normals of its square's corners by its offset inside the square (offsets counted from the
// square's corner), and a marked texel takes its shadow factor at its first lexel in the sweep's
// order, lit or not. Static point lights go through the terrain light map.
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "../terrain/terrainTestSupport.h"
#include "console/core/console.h"
#include "lighting/lightMap.h"
#include "lighting/sceneLightingProxies.h"
#include "sceneGraph/lightInfo.h"

namespace
{
   using TerrainProxy = SceneLighting::TerrainProxy;
   constexpr U32 Size = TerrainProxy::LightMapSize;

   struct Setting
   {
      const char* name;
      Setting(const char* variable, const char* value) : name(variable) { Con::setVariable(name, value); }
      ~Setting() { Con::setVariable(name, ""); }
   };

   LightInfo sun(const Point3F& direction)
   {
      LightInfo light;
      light.type = LightInfo::Vector;
      light.direction = direction;
      light.color = ColorF(0.6f, 0.5f, 0.4f, 1);
      light.ambient = ColorF(0.1f, 0.2f, 0.3f, 1);
      return light;
   }

   Point3F gridNormal(const TerrainBlock& block, U32 x, U32 y)
   {
      Point3F normal(0, 0, 1);
      block.getNormal(Point2F(F32(x) * block.getSquareSize(), F32(y) * block.getSquareSize()), &normal, true);
      return normal;
   }

   /// Lexel (a, b) of a square of `perSquare` lexels a side: its square's corner normals, each
   /// weighted by 1 - min(1, distance to the corner), the offsets being (a mod perSquare) / perSquare.
   Point3F lexelNormal(const TerrainBlock& block, U32 a, U32 b, U32 perSquare)
   {
      const U32 x = a / perSquare, y = b / perSquare;
      const F32 u = F32(a % perSquare) / F32(perSquare), v = F32(b % perSquare) / F32(perSquare);
      const Point3F corners[4] = { gridNormal(block, x, y), gridNormal(block, x + 1, y),
                                   gridNormal(block, x + 1, y + 1), gridNormal(block, x, y + 1) };
      const F32 at[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
      Point3F normal(0, 0, 0);
      for (U32 c = 0; c < 4; c++)
         normal += corners[c] * (1.0f - std::min(1.0f, std::hypot(u - at[c][0], v - at[c][1])));
      normal.normalize();
      return normal;
   }

   class TerrainSweepTest : public TerrainTest
   {
   protected:
      /// Sweeps the light over the block with every square marked or none; the factor's calls are
      /// kept by texel.
      std::vector<ColorF> sweep(const TerrainBlock& block, const LightInfo& light, bool marked, F32 share = 1.0f)
      {
         std::vector<ColorF> buffer(Size * Size, ColorF(0, 0, 0, 0));
         Vector<bool> marks;
         marks.setSize(TerrainProxy::SquareCount);
         for (U32 i = 0; i < marks.size(); i++)
            marks[i] = marked;
         asked.clear();
         TerrainProxy::sweepVectorLight(block, light, marks, buffer.data(),
                                        [&](U32 x, U32 y, const Point3F& normal)
                                        {
                                           EXPECT_TRUE(asked.emplace(std::make_pair(x, y), normal).second)
                                              << "texel " << x << ", " << y << " asked twice";
                                           return share;
                                        });
         return buffer;
      }

      std::map<std::pair<U32, U32>, Point3F> asked;
   };

   void expectColour(const ColorF& actual, const ColorF& expected, const char* what)
   {
      EXPECT_NEAR(actual.red, expected.red, 1e-4f) << what;
      EXPECT_NEAR(actual.green, expected.green, 1e-4f) << what;
      EXPECT_NEAR(actual.blue, expected.blue, 1e-4f) << what;
   }

   void expectNormal(const Point3F& actual, const Point3F& expected, const char* what)
   {
      EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
      EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
      EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
   }
}

// One lexel a texel: the texel at a square's corner takes the corner's own normal, the one half a
// square along takes the mean of the two corners beside it.
TEST_F(TerrainSweepTest, LexelNormalsAreWeightedFromTheSquaresCorner)
{
   // A round hill, gentle enough that the steep sun leaves no lexel in its shadow.
   saveTerrain("t/hill.ter",
               [](U32 x, U32 y)
               {
                  const F32 dx = F32(x) - 128, dy = F32(y) - 128;
                  return 40.0f + 12.0f * std::exp(-(dx * dx + dy * dy) / 72.0f);
               });
   TestTerrainBlock* block = addBlock("t/hill.ter");
   ASSERT_NE(block, nullptr);
   Point3F d(0.3f, 0.2f, -1.0f);
   const LightInfo light = sun(d);
   d.normalize();
   const std::vector<ColorF> buffer = sweep(*block, light, false);
   EXPECT_TRUE(asked.empty());

   for (U32 ty = 236; ty < 276; ty += 3)
      for (U32 tx = 236; tx < 276; tx += 5)
      {
         const Point3F normal = lexelNormal(*block, tx, ty, 2);
         ColorF expected = light.ambient + light.color * std::max(0.0f, -mDot(normal, d));
         expectColour(buffer[ty * Size + tx], expected, "a lexel on the hill");
      }
   // Row and column 0 of a square: the grid normal alone.
   const Point3F corner = gridNormal(*block, 124, 130);
   ASSERT_LT(corner.z, 0.995f); // on the slope
   expectColour(buffer[260 * Size + 248], light.ambient + light.color * -mDot(corner, d), "a square's corner");
   // Half a square along x: the two corners beside it, equally.
   Point3F between = gridNormal(*block, 124, 130) + gridNormal(*block, 125, 130);
   between.normalize();
   expectColour(buffer[260 * Size + 249], light.ambient + light.color * -mDot(between, d), "half a square along");
}

// Two lexels a texel: every marked texel's factor is asked once, at its first lexel, also when that
// lexel lies in the terrain's own shadow; a first lexel turned from the light gives the texel no
// light at all.
TEST_F(TerrainSweepTest, MarkedTexelTakesItsFactorAtItsFirstLexel)
{
   // A wall 203 high along grid column 100: a light falling at 45 degrees along +x shades 25 squares
   // beyond it.
   saveTerrain("t/wall.ter", [](U32 x, U32) { return x == 100 ? 203.0f : 0.0f; });
   TestTerrainBlock* block = addBlock("t/wall.ter");
   ASSERT_NE(block, nullptr);
   Setting level("$pref::sceneLighting::terrainGenerateLevel", "1");
   const F32 f = std::sqrt(0.5f);
   const LightInfo light = sun(Point3F(1, 0, -1));
   const ColorF lit = light.ambient + light.color * (0.5f * f);

   const std::vector<ColorF> buffer = sweep(*block, light, true, 0.5f);
   // Deep in the wall's shadow: asked, though no lexel of it is lit; it stays at the ambient.
   ASSERT_TRUE(asked.count({ 220, 40 }));
   expectNormal(asked[{ 220, 40 }], Point3F(0, 0, 1), "in the shadow");
   expectColour(buffer[40 * Size + 220], light.ambient, "in the shadow");
   // Open ground: asked, and lit at the share given.
   ASSERT_TRUE(asked.count({ 300, 40 }));
   expectColour(buffer[40 * Size + 300], lit, "open ground");
   // The wall's top, whose first lexel faces down the light: not asked, no light.
   EXPECT_FALSE(asked.count({ 200, 40 }));
   expectColour(buffer[40 * Size + 200], light.ambient, "the wall's top");

   // From the other side the sweep starts at the high edge: texel 201's first lexel is lexel 403,
   // three quarters of square 100 along, between the wall's corner (a quarter) and the foot (three).
   const LightInfo back = sun(Point3F(-1, 0, -1));
   sweep(*block, back, true, 0.5f);
   ASSERT_TRUE(asked.count({ 201, 40 }));
   Point3F expected = gridNormal(*block, 100, 20) * 0.25f + gridNormal(*block, 101, 20) * 0.75f;
   expected.normalize();
   ASSERT_GT(expected.x, 0.2f);
   expectNormal(asked[{ 201, 40 }], expected, "texel 201 from the other side");

   // With lexel splits allowed the factor is never asked and facing texels take the whole light.
   Setting splits("$pref::sceneLighting::terrainAllowLexelSplits", "1");
   const std::vector<ColorF> whole = sweep(*block, light, true, 0.5f);
   EXPECT_TRUE(asked.empty());
   expectColour(whole[40 * Size + 300], light.ambient + light.color * f, "splits allowed");
   expectColour(whole[40 * Size + 200], light.ambient, "splits allowed, the wall's top");
}

// A static point light lights the terrain's lexels as if the block lay at (-W / 2, -W / 2): the lexel
// range comes from the light's world box over the map's origin and the lexel's point is its place
// less W / 2, wherever the block was moved after it was added.
TEST_F(TerrainSweepTest, PointLightLightsTheBlockAsIfItLayAtMinusHalfItsWidth)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("t/flat.ter");
   ASSERT_NE(block, nullptr);
   block->setTransform(MatrixF(true));
   const F64 w = F64(block->getSquareSize()) * 256.0;
   vgTerrainLightMap map(Size, Size, block);
   map.origin = Point3D(-w / 2, -w / 2, 0);
   map.stepS = Point3D(w / Size, 0, 0);
   map.stepT = Point3D(0, w / Size, 0);
   LightInfo light;
   light.type = LightInfo::StaticPoint;
   light.pos = Point3F(-508.0f, -508.0f, 20.0f);
   light.radius = 30.0f;
   light.color = ColorF(1, 1, 1, 1);
   light.castsShadows = false;
   map.processLight(&light);
   // (-508 + W / 2) / (W / 512) = 129: under the light.
   const U32 column = U32((-508.0 + w / 2) / (w / Size));
   EXPECT_GT(map.lexel(column, column).red, 0.0f);
   // Where the moved block's own point -508 lies, 1024 units on, nothing.
   const U32 moved = U32((-508.0 + w) / (w / Size));
   EXPECT_EQ(map.lexel(moved, moved).red, 0.0f);
}
