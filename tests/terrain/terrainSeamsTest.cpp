// The terrain's seams: the light table filled from the lighting subsystem, the light map offered
// for ambient sampling, the scene graph's height queries, and the sun joining the light set.
#include "console/objects/simSet.h"
#include "dgl/gBitmap.h"
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/sun.h"
#include "terrain/terrainInstall.h"
#include "terrain/terrainLights.h"
#include "terrainTestSupport.h"

namespace
{
   // Backing store for the lights that seamLights hands out by pointer, so it must not grow or be
   // reassigned while a caller still holds those pointers.
   std::vector<LightInfo> gRegistered;

   // Writes pointers in list order until max is reached, skips the rest and returns the number
   // written, so out needs room for max entries.
   U32 seamLights(LightInfo** out, U32 max)
   {
      U32 n = 0;
      for (LightInfo& light : gRegistered)
         if (n < max)
            out[n++] = &light;
      return n;
   }

   class TestSun : public Sun
   {
   public:
      // Has to run before registerObject, because joining the light set is decided during
      // registration.
      void makeGhost() { mNetFlags |= IsGhost; }
   };
}

TEST_F(TerrainTest, LightTableTakesPointLightsInBlockSpace)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 1.0f; });
   TestTerrainBlock* block = addBlock("t/flat.ter");
   ASSERT_NE(block, nullptr);
   TerrainLights::buildLightArray(*block);
   EXPECT_EQ(TerrainLights::getLightCount(), 0u); // nothing installed

   // Two of the 40 lights are made ineligible below, which leaves 38, still more than the 32 the
   // table ends up with. One call thus covers both the filter and the limit.
   gRegistered.assign(40, LightInfo());
   for (U32 i = 0; i < gRegistered.size(); i++)
   {
      gRegistered[i].type = LightInfo::Point;
      gRegistered[i].pos.set(F32(i), 5, 6);
      gRegistered[i].radius = F32(i + 1);
      gRegistered[i].color = ColorF(0.5f, 0.25f, 0.125f);
   }
   gRegistered[0].type = LightInfo::Vector;   // the sun is no point light
   gRegistered[1].diffuseRestrictZone = true; // kept to an interior's zone 3: not the outside
   gRegistered[1].zone = 3;
   gRegistered[2].diffuseRestrictZone = true; // ... while one whose second zone is outside is taken
   gRegistered[2].zone = 3;
   gRegistered[2].secondZone = 0;
   LightManagerHooks hooks;
   hooks.getRegisteredLights = seamLights;
   // The hooks struct lives on this stack frame. It is unhooked right after the build and before
   // the next ASSERT, which could return early and leave a dangling pointer installed.
   setLightManagerHooks(&hooks);
   TerrainLights::buildLightArray(*block);
   setLightManagerHooks(nullptr);
   ASSERT_EQ(TerrainLights::getLightCount(), 32u);
   const TerrainLightInfo& first = TerrainLights::getLights()[0];
   // Lights 0 and 1 are rejected, so the first entry is light 2, with world position (2, 5, 6) and
   // radius 2 + 1 = 3. Block space adds 1024 to x and y, while z stays as it is.
   EXPECT_EQ(first.pos, Point3F(2 + 1024, 5 + 1024, 6));
   EXPECT_EQ(first.radius, 3.0f);
   EXPECT_EQ(first.colour[1], 0.25f);
   TerrainLights::setLights(nullptr, 0);
}

TEST_F(TerrainTest, InstalledTerrainAnswersTheSceneAndAmbientQueries)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 12.0f; });
   TestTerrainBlock* server = addBlock("t/flat.ter");
   ASSERT_NE(server, nullptr);
   // The ghost is given the CRC of the server block's file, so the server block has to be
   // registered first.
   TestTerrainBlock* ghost = addBlock("t/flat.ter", true, server->getFileCRC());
   ASSERT_NE(ghost, nullptr);
   // On flat ground under an almost vertical light the two colours add up to about 0.75 per
   // channel, the value the texel check relies on.
   ghost->relight(ColorF(0.5f, 0.5f, 0.5f), ColorF(0.25f, 0.25f, 0.25f), Point3F(0.01f, 0, -1));

   installTerrain();
   const SceneEnvironmentHooks& scene = SceneGraph::getEnvironmentHooks();
   F32 height = 0, low = 0, high = 0;
   // The hook is tested before it is called, so an uninstalled one fails the assertion instead of
   // calling through null.
   ASSERT_TRUE(scene.getTerrainHeight && scene.getTerrainHeight(server, Point2F(3, 3), &height));
   EXPECT_EQ(height, 12.0f);
   ASSERT_TRUE(scene.getTerrainHeightRange(server, &low, &high));
   EXPECT_EQ(low, 12.0f * 32.0f); // terrain units, as the fog's height range reads them
   EXPECT_EQ(high, 12.0f * 32.0f);
   AmbientTerrain map;
   const SceneLightingHooks& lighting = SceneObject::getLightingHooks();
   ASSERT_TRUE(lighting.getTerrainLightMap);
   EXPECT_FALSE(lighting.getTerrainLightMap(server, map)); // a server block has no light map
   ASSERT_TRUE(lighting.getTerrainLightMap(ghost, map));
   U8 rgb[3];
   map.getTexel(ghost, 100, 200, rgb);
   // The channel runs from 0 to 31, and 23.25 is cut to 23.
   EXPECT_EQ(rgb[0], 23); // 0.75 x 31
   EXPECT_EQ(map.translation, Point3F(-1024, -1024, 0));
   removeTerrain();
   EXPECT_EQ(SceneGraph::getEnvironmentHooks().getTerrainHeight, nullptr);
   EXPECT_EQ(SceneObject::getLightingHooks().getTerrainLightMap, nullptr);
}

TEST_F(TerrainTest, GhostSunJoinsTheLightSet)
{
   TestSun* server = new TestSun;
   server->setColours(ColorF(3, 3, 3, 1), ColorF(0, 0, 0, 1));
   ASSERT_TRUE(server->registerObject());
   EXPECT_EQ(server->getLight().color, ColorF(1, 1, 1, 1)); // conformed on the server
   EXPECT_TRUE(Sim::getLightSet()->empty());
   TestSun* ghost = new TestSun;
   ghost->makeGhost();
   ASSERT_TRUE(ghost->registerObject());
   ASSERT_EQ(Sim::getLightSet()->size(), 1u);
   EXPECT_EQ(Sim::getLightSet()->first(), ghost);
   ghost->deleteObject();
   EXPECT_EQ(Sim::getLightSet()->size(), 0u);
   server->deleteObject();
}
