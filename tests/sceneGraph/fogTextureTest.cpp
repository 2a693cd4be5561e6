// The fog texture: texel bytes of haze and volume fog by distance and height, the flat-terrain range, and the one debug dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "sceneGraphTestSupport.h"
#include "support/scratchDirectory.h"

namespace
{
   F32 gMinHeight = 0.0f, gMaxHeight = 320.0f; // terrain units: a range of 10 world units

   bool heightRange(SceneObject*, F32* minHeight, F32* maxHeight)
   {
      *minHeight = gMinHeight;
      *maxHeight = gMaxHeight;
      return true;
   }

   class FogTextureTest : public SceneGraphTest
   {
   protected:
      void SetUp() override
      {
         SceneGraphTest::SetUp();
         ASSERT_TRUE(scratch.createAndEnter("kavrelFog"));
         ResourceManager::create();
         TextureManager::create();
         SceneEnvironmentHooks hooks;
         hooks.getTerrainHeightRange = heightRange;
         SceneGraph::setEnvironmentHooks(&hooks);
         gMinHeight = 0.0f;
         gMaxHeight = 320.0f;
         graph()->setFogColor(ColorF(0.5f, 0.25f, 1.0f, 1.0f));
         SceneGraph::smDumpFogTexture = true;
      }
      void TearDown() override
      {
         SceneGraph::setEnvironmentHooks(nullptr);
         SceneGraphTest::TearDown(); // the graphs release the texture first
         TextureManager::destroy();
         ResourceManager::destroy();
         scratch.remove();
      }

      static SceneGraph* graph() { return gClientSceneGraph; }
      void addTerrain()
      {
         RecordingBox* terrain = makeBox(Box3F(0, 0, 0, 256, 256, 10), "terrain");
         terrain->setTypeMask(TerrainObjectType);
         terrain->removeFromScene();
         terrain->addToScene();
         ASSERT_EQ(graph()->getCurrentTerrain(), terrain);
      }
      /// Builds the texture for a camera at height z; its bitmap.
      const GBitmap* build(F32 cameraZ, bool special = false)
      {
         SceneState* state = makeState(Point3F(0, 0, cameraZ), graph()->getVisibleDistanceMod());
         if (special)
            graph()->buildFogTextureSpecial(state);
         else
            graph()->buildFogTexture(state);
         delete state;
         return graph()->getFogTexture().getBitmap();
      }
      static const U8* texel(const GBitmap* bitmap, U32 column, U32 row) { return bitmap->getAddress(column, row); }
      /// Column j's distance, and its haze at fog distance 250 and visible distance 500.
      static F64 distance(U32 j) { return 500.0 - 500.0 / 128.0 - j * 500.0 / 64.0; }
      static F64 haze(U32 j)
      {
         const F64 d = distance(j);
         if (d <= 250.0)
            return 0.0;
         const F64 t = (d - 250.0) / 250.0 - 1.0;
         return 1.0 - t * t;
      }

      ScratchDirectory scratch;
   };

   // One layer 0..10 that is total at 100 units.
   const FogVolume kLowLayer = { 100.0f, 0.0f, 10.0f, 1.0f, ColorF(1.0f, 0.0f, 0.0f, 1.0f) };
}

TEST_F(FogTextureTest, HazeAloneFillsEveryRowAlike)
{
   addTerrain();
   const GBitmap* bitmap = build(5.0f);
   ASSERT_NE(bitmap, nullptr);
   EXPECT_EQ(bitmap->getWidth(), 64u);
   EXPECT_EQ(bitmap->getFormat(), RGBA);
   struct Case
   {
      U32 column;
      U8 alpha;
   };
   // 1 - ((d - 250) / 250 - 1)^2 at d = 496.09375 and 253.90625; none from 246.09375 on.
   const Case cases[] = { { 0, 254 }, { 31, 7 }, { 32, 0 }, { 63, 0 } };
   for (U32 row : { 0u, 40u, 63u })
      for (const Case& c : cases)
      {
         const U8* t = texel(bitmap, c.column, row);
         EXPECT_EQ(t[0], 128);
         EXPECT_EQ(t[1], 64);
         EXPECT_EQ(t[2], 255);
         EXPECT_EQ(t[3], c.alpha) << "column " << c.column << " row " << row;
      }
   EXPECT_FLOAT_EQ(graph()->getInvVisibleDistance(), 1.0f / 500.0f);
   EXPECT_FLOAT_EQ(graph()->getHeightRangeBase(), 0.0f);
   EXPECT_FLOAT_EQ(graph()->getInvHeightRange(), 0.1f);
}

// A server may send any fog colour: each channel is the low byte of its integer part, and a channel
// beyond any integer (the undefined-behaviour checks would stop on its conversion) is 0.
TEST_F(FogTextureTest, ColoursOutsideTheByteRangeWrapOrGiveZero)
{
   addTerrain();
   graph()->setFogColor(ColorF(1.0e30f, -5.0f, std::nanf(""), 1.0f));
   const GBitmap* bitmap = build(5.0f);
   ASSERT_NE(bitmap, nullptr);
   const U8* t = texel(bitmap, 0, 0);
   EXPECT_EQ(t[0], 0);
   EXPECT_EQ(t[1], 6); // -1274.5 has the integer part -1274, whose low byte is 6
   EXPECT_EQ(t[2], 0);
}

// A server's endless visible distance puts every column at no distance, hazed by no number: the
// undefined-behaviour checks would stop on the coloured texture's alpha bytes; they are 0.
TEST_F(FogTextureTest, AnEndlessVisibleDistanceHazesNoColumnOfTheColouredTexture)
{
   addTerrain();
   graph()->setVisibleDistance(std::numeric_limits<F32>::infinity());
   const GBitmap* bitmap = build(5.0f, true);
   ASSERT_NE(bitmap, nullptr);
   for (U32 column : { 0u, 31u, 63u })
      EXPECT_EQ(texel(bitmap, column, 0)[3], 0) << "column " << column;
}

TEST_F(FogTextureTest, ALayerBelowTheCameraFogsTheRowsByTheirLineThroughIt)
{
   addTerrain();
   graph()->setFogVolumes(1, &kLowLayer);
   const F32 cameraZ = 20.0f;
   const GBitmap* bitmap = build(cameraZ);
   for (U32 row : { 0u, 20u, 63u })
   {
      // The line from the camera down to the row's height crosses 10 clear units, then the
      // layer: fog = D0 (1 - 10 / |dz|) / 100 at column 0, shrinking with the distance.
      const F64 dz = cameraZ - (row + 0.5) * 10.0 / 64.0;
      const F64 fog0 = distance(0) * (1.0 - 10.0 / dz) * 0.01;
      for (U32 column : { 0u, 20u, 40u, 50u, 63u })
      {
         const F64 amount = fog0 * distance(column) / distance(0) + haze(column);
         const S32 expected = amount * 255.0 > 255.0 ? 255 : S32(amount * 255.0);
         EXPECT_NEAR(texel(bitmap, column, row)[3], expected, 1) << "column " << column << " row " << row;
      }
   }
}

// An amount whose integer part of (fog + haze) x 255 is negative is total, as one above 255 is:
// a layer of negative strength around the camera takes every texel there.
TEST_F(FogTextureTest, NegativeAmountsAreTotal)
{
   addTerrain();
   const FogVolume negative = { 100.0f, 0.0f, 10.0f, -1.0f, ColorF(1.0f, 0.0f, 0.0f, 1.0f) };
   graph()->setFogVolumes(1, &negative);
   const GBitmap* bitmap = build(5.0f);
   // Every row lies inside the layer: fog = -D / 100 at column distance D, more than the haze.
   for (U32 row : { 0u, 31u, 63u })
      for (U32 column : { 0u, 20u, 32u, 50u, 63u })
      {
         ASSERT_LT((haze(column) - distance(column) / 100.0) * 255.0, -1.0);
         EXPECT_EQ(texel(bitmap, column, row)[3], 255) << "column " << column << " row " << row;
      }
}

TEST_F(FogTextureTest, RowsAboveTheCameraOverALayerHaveHazeAlone)
{
   addTerrain();
   const FogVolume thin = { 100.0f, 0.0f, 2.0f, 1.0f, ColorF(1.0f, 0.0f, 0.0f, 1.0f) };
   graph()->setFogVolumes(1, &thin);
   const GBitmap* bitmap = build(5.0f);
   for (U32 column : { 0u, 31u, 40u })
   {
      const U8 hazeAlpha = U8(haze(column) * 255.0);
      EXPECT_EQ(texel(bitmap, column, 40)[3], hazeAlpha); // 6.3 units up
      EXPECT_EQ(texel(bitmap, column, 63)[3], hazeAlpha);
      EXPECT_GT(texel(bitmap, 40, 0)[3], 0); // a row inside the layer
   }
}

TEST_F(FogTextureTest, AFlatTerrainUsesAHeightRangeOfFive)
{
   gMinHeight = gMaxHeight = 3200.0f;
   addTerrain();
   build(5.0f);
   EXPECT_FLOAT_EQ(graph()->getHeightRangeBase(), 100.0f);
   EXPECT_FLOAT_EQ(graph()->getInvHeightRange(), 0.2f);
   // The coloured texture keeps a range of 0 from dividing by it.
   build(5.0f, true);
   EXPECT_FLOAT_EQ(graph()->getInvHeightRange(), 0.2f);

   // A range of 2: raised to 5 in the plain texture, kept in the coloured one.
   gMaxHeight = 3264.0f;
   build(5.0f);
   EXPECT_FLOAT_EQ(graph()->getInvHeightRange(), 0.2f);
   build(5.0f, true);
   EXPECT_FLOAT_EQ(graph()->getHeightRangeBase(), 100.0f);
   EXPECT_FLOAT_EQ(graph()->getInvHeightRange(), 0.5f);
}

TEST_F(FogTextureTest, WithoutTerrainTheRowsSpanWhatCanBeSeen)
{
   // Interiors alone still read haze from the texture: its rows cover the visible distance below
   // and above the camera.
   const GBitmap* bitmap = build(5.0f);
   ASSERT_NE(bitmap, nullptr);
   EXPECT_FLOAT_EQ(graph()->getHeightRangeBase(), 5.0f - 500.0f);
   EXPECT_FLOAT_EQ(graph()->getInvHeightRange(), 1.0f / 1000.0f);
   EXPECT_EQ(texel(bitmap, 63, 32)[3], 0) << "the nearest column is clear";
   EXPECT_NEAR(texel(bitmap, 0, 32)[3], haze(0) * 255.0, 1.0) << "the farthest is hazed";
   EXPECT_FALSE(ScratchDirectory::exists(scratch.path("fogTextureTest.png")));
}

TEST_F(FogTextureTest, ColouredFogBlendsTheLayerColourAndIsDumpedOnce)
{
   addTerrain();
   graph()->setFogColor(ColorF(0.0f, 0.0f, 1.0f, 1.0f));
   graph()->setFogVolumes(1, &kLowLayer);
   const GBitmap* bitmap = build(20.0f, true);
   const U32 row = 20;
   const F64 dz = 20.0 - (row + 0.5) * 10.0 / 64.0;
   const F64 fog0 = distance(0) * (1.0 - 10.0 / dz) * 0.01;
   for (U32 column : { 0u, 20u, 40u, 63u })
   {
      const F64 a = std::fmin(fog0 * distance(column) / distance(0), 1.0);
      const F64 h = std::fmin(haze(column), 1.0 - a);
      const U8* t = texel(bitmap, column, row);
      EXPECT_NEAR(t[0], S32(255.0 * a), 1) << column;
      EXPECT_EQ(t[1], 0);
      EXPECT_NEAR(t[2], S32(255.0 * h), 1) << column;
      EXPECT_NEAR(t[3], S32(std::fmin((a + h) * 255.0, 255.0)), 1) << column;
   }

   const std::string dump = scratch.path("fogTextureTest.png");
   ASSERT_TRUE(ScratchDirectory::exists(dump));
   GBitmap written;
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(dump.c_str(), FileStream::Read));
      ASSERT_TRUE(written.readPNG(stream));
   }
   EXPECT_EQ(written.getWidth(), 64u);
   EXPECT_EQ(written.getFormat(), RGBA);
   EXPECT_EQ(std::memcmp(written.getBits(), bitmap->getBits(), 64 * 64 * 4), 0);

   std::remove(dump.c_str());
   build(20.0f, true);
   EXPECT_FALSE(ScratchDirectory::exists(dump)); // never again in this run
}

TEST_F(FogTextureTest, RowsCrossingThreeLayersKeepTheirTexels)
{
   addTerrain();
   const FogVolume layers[3] = {
      { 100.0f, 0.0f, 2.0f, 1.0f, ColorF(1.0f, 0.0f, 0.0f, 1.0f) },
      { 100.0f, 4.0f, 6.0f, 1.0f, ColorF(0.0f, 1.0f, 0.0f, 1.0f) },
      { 100.0f, 8.0f, 10.0f, 1.0f, ColorF(0.0f, 0.0f, 1.0f, 1.0f) },
   };
   graph()->setFogVolumes(3, layers);
   const GBitmap* bitmap = build(20.0f, true);
   // Row 0 (height 0.08) sees all three layers: untouched. Row 40 (6.3) sees one.
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(texel(bitmap, 30, 0)[i], 0xFF);
   EXPECT_EQ(texel(bitmap, 40, 40)[1], 0); // the blue layer, no haze this near
   EXPECT_GT(texel(bitmap, 40, 40)[2], 0);
}
