// Light objects in a headless relight of flat ground under the sun: a static one is baked into
// the ground's light map and gives the cache file another name; a dynamic one changes neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "dgl/gBitmap.h"
#include "dgl/pixelTestSupport.h"
#include "game/vgLightObject.h"
#include "lighting/lightManager.h"
#include "lighting/sceneLighting.h"
#include "platform/platformFile.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/sun.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "terrain/terrainInstall.h"

#include "lighting/relightTestObjects.h"

namespace lightObjectRelightPixelTest
{
   using RelightTestObjects::GhostSun;
   using RelightTestObjects::GhostTerrain;

   // makeGhost sets the flag directly on mNetFlags. addLight calls it before setDataBlock and
   // registerObject, so both already see a client object.
   class GhostLight : public vgLightObject
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   // At file scope because the getGameConnection hook is a lambda that captures nothing. SetUp
   // makes a new group for each test and TearDown deletes it.
   SimGroup* gConnection = nullptr;

   class LightObjectRelightPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         installSceneGraph();
         installLightManager();
         Sim::init();
         installTerrain();
         createSceneGraphs();
         writeFile("missions/lamp.mis", "// a mission\n");
         Con::setVariable("$Client::MissionFile", "missions/lamp.mis");

         TerrainFile file;
         // Heights are fixed point with 32 steps to a world unit, so 10 * 32 = 320 puts the ground
         // at z = 10. brightnessAt uses that height, and the light at z = 13 hangs 3 units over
         // it.
         for (U32 i = 0; i < 256 * 256; i++)
            file.heightMap[i] = U16(10 * 32);
         file.materialNames[0] = gStringTable->insert("t/grass", true);
         // One byte for each of the 256 * 256 = 65536 squares: the first material covers the
         // ground at full weight.
         std::memset(file.ensureAlphaMap(0), 255, 65536);
         file.buildGridMap();
         // The file must be saved before either terrain block registers, since both name it as
         // their source.
         ASSERT_TRUE(file.save("t/flat.ter"));
         GBitmap grass(16, 16, false, RGB);
         std::memset(grass.getWritableBits(), 160, 16 * 16 * 3);
         ASSERT_TRUE(writePNGFile(grass, "t/grass.png"));

         gConnection = new SimGroup;
         ASSERT_TRUE(gConnection->registerObject());
         SceneRelightHooks hooks;
         hooks.getGameConnection = [] { return gConnection; };
         // The same CRC for every relight, so a change in the cache file's name has to come from
         // the lights.
         hooks.getMissionCRC = [] { return U32(0xC0FFEE); };
         SceneLighting::setHooks(&hooks);

         TerrainBlock* server = new TerrainBlock;
         server->setFileName("t/flat.ter");
         ASSERT_TRUE(server->registerObject());
         objects.push_back(server);
         terrain = new GhostTerrain;
         terrain->setFileName("t/flat.ter");
         terrain->makeGhost();
         // No network update reaches this ghost, so it is handed the CRC directly. The server
         // block has to be registered first, as its CRC is read here.
         terrain->setFileCRC(server->getFileCRC());
         ASSERT_TRUE(terrain->registerObject());
         objects.push_back(terrain);

         GhostSun* sun = new GhostSun;
         sun->makeGhost();
         sun->setColours(ColorF(0.5f, 0.5f, 0.5f, 1), ColorF(0.2f, 0.2f, 0.2f, 1));
         ASSERT_TRUE(sun->registerObject());
         objects.push_back(sun);
         LightInfo& sunLight = const_cast<LightInfo&>(sun->getLight());
         sunLight.direction = Point3F(0.3f, 0.2f, -0.93f);
         // The components as written have a length of about 0.997 (the root of 0.09 + 0.04 +
         // 0.8649), so they are scaled to a unit vector.
         sunLight.direction.normalize();

         data = new vgLightObjectData;
         data->radius = 12.0f;
         data->colour = ColorF(1.0f, 0.8f, 0.4f, 1.0f);
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
      }

      void TearDown() override
      {
         SceneLighting::setHooks(nullptr);
         // Newest first, so lights go before the sun and the terrain. The pointers clear
         // themselves when their object is deleted, so a light the test has already deleted is
         // skipped.
         for (U32 i = U32(objects.size()); i-- > 0;)
            if (objects[i])
               objects[i]->deleteObject();
         objects.clear();
         gConnection->deleteObject();
         destroySceneGraphs();
         removeTerrain();
         Sim::shutdown();
         removeLightManager();
         removeSceneGraph();
         PixelTest::TearDown();
      }

      GhostLight* addLight(bool staticLight)
      {
         // This writes to the datablock all lights of the test share, so it changes the kind of
         // any light added earlier too. Delete that one first if it should keep its kind.
         data->staticLight = staticLight;
         // A ghost takes its datablock at once, as from its first update.
         GhostLight* light = new GhostLight;
         light->makeGhost();
         EXPECT_TRUE(light->setDataBlock(data));
         MatrixF at(true);
         at.setPosition(Point3F(40, 40, 13));
         light->setTransform(at);
         EXPECT_TRUE(light->registerObject());
         objects.push_back(light);
         return light;
      }

      /// Relights from scratch; the ground's packed texels.
      std::vector<U8> relight()
      {
         EXPECT_TRUE(SceneLighting::lightScene("", SceneLighting::ForceWritable));
         // lightScene starts the work and simulation time carries it on, a millisecond a step. The
         // limit of 10000 steps makes a relight that never finishes fail the check below instead
         // of hanging the test.
         for (U32 i = 0; i < 10000 && SceneLighting::isLighting(); i++)
            Sim::advanceTime(1);
         EXPECT_FALSE(SceneLighting::isLighting());
         const U8* bits = terrain->getLightMap()->getBits();
         // 512 * 512 texels of two bytes each. They are copied because the next relight works on
         // the same terrain, and the test compares results across relights.
         return std::vector<U8>(bits, bits + 512 * 512 * 2);
      }

      /// The brightness of the packed texel under a world point: its three 5-bit channels summed.
      U32 brightnessAt(const std::vector<U8>& texels, F32 x, F32 y) const
      {
         Point3F local;
         terrain->getWorldToObj().mulP(Point3F(x, y, 10), &local);
         // Two texels span a square, so the map's 512 texels cover 256 squares a side. With
         // squares 8 units wide a texel covers 4, and a local x of 40 falls in texel 10; the mask
         // wraps the index at 512.
         const F32 texel = terrain->getSquareSize() * 0.5f;
         const U32 index = (U32(local.y / texel) & 511) * 512 + (U32(local.x / texel) & 511);
         U16 value;
         std::memcpy(&value, &texels[index * 2], 2);
         // The channels sit at bits 11, 6 and 1, and the lowest bit is left out. Full white gives
         // 31 * 3 = 93.
         return (value >> 11) + ((value >> 6) & 31) + ((value >> 1) & 31);
      }

      std::vector<std::string> cacheFiles() const
      {
         std::vector<std::string> names;
         Platform::scanFiles("missions", 0,
                             [&](const char*, const char* name, U64)
                             {
                                const std::string text(name);
                                if (text.size() > 3 && text.compare(text.size() - 3, 3, ".ml") == 0)
                                   names.push_back(text);
                             });
         // Sorted so that two listings compare equal whatever order the scan reports the files in.
         std::sort(names.begin(), names.end());
         return names;
      }

      std::vector<SimObjectPtr<SimObject>> objects;
      GhostTerrain* terrain = nullptr;
      vgLightObjectData* data = nullptr;
   };
}

using namespace lightObjectRelightPixelTest;

TEST_F(LightObjectRelightPixelTest, StaticLightChangesTheLightMapAndTheCacheName)
{
   const std::vector<U8> sunOnly = relight();
   const std::vector<std::string> before = cacheFiles();
   ASSERT_EQ(before.size(), 1u);

   // A dynamic light is not baked: the same texels under the same name.
   GhostLight* dynamic = addLight(false);
   // Compared inside EXPECT_TRUE so that a failure does not print the 524288 bytes of each map.
   EXPECT_TRUE(relight() == sunOnly);
   EXPECT_EQ(cacheFiles(), before);
   // It must go before the next addLight, which turns the shared datablock static and would have
   // this light baked as well.
   dynamic->deleteObject();

   // A baked light names another cache: one moved in the editor must not load stale lighting.
   addLight(true);
   const std::vector<U8> lamp = relight();
   const std::vector<std::string> after = cacheFiles();
   ASSERT_EQ(after.size(), 2u);
   EXPECT_NE(std::find(after.begin(), after.end(), before[0]), after.end());
   // This point lies straight below the light, 3 units away and well within its radius of 12. The
   // margin of 3 is out of a possible 93.
   EXPECT_GT(brightnessAt(lamp, 40, 40), brightnessAt(sunOnly, 40, 40) + 3);
   // About 85 units from the light across the ground (60 along each axis), far past its radius, so
   // the texel must hold exactly what the sun alone gave.
   EXPECT_EQ(brightnessAt(lamp, 100, 100), brightnessAt(sunOnly, 100, 100));
}
