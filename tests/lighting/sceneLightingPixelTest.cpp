// A whole relight on the client, headless: a terrain, a one-room interior floating above it, the
// sun and a test object's static light; the stages, the shadow of the room on the ground, the
// cache file beside the mission and every way a cache is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "collision/abstractPolyList.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/textureHandle.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorRes.h"
#include "lighting/sceneLighting.h"
#include "lighting/sceneLightingProxies.h"
#include "platform/platformFile.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "support/printedLines.h"
#include "terrain/sun.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "terrain/terrainInstall.h"

#include "relightTestObjects.h"

namespace sceneLightingPixelTest
{
   using RelightTestObjects::GhostInterior;
   using RelightTestObjects::GhostSun;
   using RelightTestObjects::GhostTerrain;
   using RelightTestObjects::Lamp;

   /// A client slab standing in for a static shape: its collision is its box.
   class Slab : public SceneObject
   {
   public:
      Slab()
      {
         // The slab is 12 units square and 1 thick, centred on its own origin, so the position a
         // test gives it is its centre.
         mTypeMask |= StaticObjectType | ShadowReceiverObjectType;
         mNetFlags |= IsGhost;
         mObjBox = Box3F(Point3F(-6, -6, -0.5f), Point3F(6, 6, 0.5f));
      }
      bool onAdd() override
      {
         if (!SceneObject::onAdd())
            return false;
         // The transform may have been set before registration, so the world box is refreshed
         // here, ahead of the scene being told of the object.
         resetWorldBox();
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         SceneObject::onRemove();
      }
      // The region asked for is ignored: the whole box is handed over every time. The transform
      // goes to the list before the box because mObjBox is in the slab's own space.
      bool fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
      {
         list->setObjectTransform(&getTransform(), getScale());
         list->setCurrentObject(this);
         list->addBox(mObjBox);
         return true;
      }
      void resetWorldBox() { setTransform(getTransform()); }
   };

   /// The connection a relight joins.
   SimGroup* gConnection = nullptr;
   // The getMissionCRC hook reads this at each call. No test changes it, so two relights within a
   // test see the same mission.
   U32 gMissionCRC = 0x5EED;

   // Each test starts from files and objects built afresh: flat ground at height 10, the room at
   // height 20, a slanting sun and a lamp inside the room. Tests change the mission variable, the
   // transforms or the hooks, call lightScene, run finish() and then look at the texels, the
   // printed lines and the cache files.
   class SceneLightingPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         installInteriorResource();
         installTerrain();
         createSceneGraphs();

         // The files come before the objects, which load them by name when they register. The
         // relight takes the folder and base name of its cache from $Client::MissionFile.
         writeFile("missions/test.mis", "// a mission\n");
         Con::setVariable("$Client::MissionFile", "missions/test.mis");
         writeRoom();
         writeFlatTerrain();

         gConnection = new SimGroup;
         ASSERT_TRUE(gConnection->registerObject());
         SceneRelightHooks hooks;
         hooks.getGameConnection = [] { return gConnection; };
         hooks.getMissionCRC = [] { return gMissionCRC; };
         SceneLighting::setHooks(&hooks);
         // The callback counts its calls, so a test can tell a callback that came once from one
         // that came twice or never.
         Con::evaluate("function relightDone() { $relightDone++; }");
         Con::setIntVariable("$relightDone", 0);

         addTerrain();
         addInterior(Point3F(0, 0, 20));
         addSun();
         addLamp(Point3F(5, 5, 25));
         // Capture starts last, so what the setup prints is not mistaken for output of the
         // relight.
         printed.emplace();
      }

      void TearDown() override
      {
         printed.reset();
         // The hooks hand out gConnection, so they are taken away before that group is deleted
         // further down.
         SceneLighting::setHooks(nullptr);
         // Objects go in the reverse order of their making. The test comes before the decrement,
         // so the unsigned index ends at 0 without wrapping, and an empty list runs no pass.
         for (U32 i = objects.size(); i-- > 0;)
            objects[i]->deleteObject();
         objects.clear();
         gConnection->deleteObject();
         destroySceneGraphs();
         removeTerrain();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      void writeRoom()
      {
         InteriorResource file;
         file.detailLevels.push_back(InteriorBuilder::buildRooms(1));
         // The room is written to memory first. The megabyte is only an upper limit: a larger room
         // would fail the write, and just the bytes up to the stream's position reach the file.
         std::vector<U8> bytes(1 << 20);
         MemStream out(U32(bytes.size()), bytes.data());
         ASSERT_TRUE(file.write(out));
         writeFile("interiors/room.dif", std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
         GBitmap grey(8, 8, false, RGB);
         std::memset(grey.getWritableBits(), 128, 8 * 8 * 3);
         ASSERT_TRUE(writePNGFile(grey, "interiors/wall.png"));
         ASSERT_TRUE(writePNGFile(grey, "interiors/floor.png"));
      }

      void writeFlatTerrain()
      {
         TerrainFile file;
         // Heights are stored in steps of 1/32, so 10 * 32 = 320 is ground at z = 10, the height
         // the tests use when they look up a texel.
         for (U32 i = 0; i < 256 * 256; i++)
            file.heightMap[i] = U16(10 * 32);
         file.materialNames[0] = gStringTable->insert("t/grass", true);
         // One alpha byte for each of the 256 * 256 = 65536 squares, all at full, so grass covers
         // the ground everywhere.
         std::memset(file.ensureAlphaMap(0), 255, 65536);
         file.buildGridMap();
         ASSERT_TRUE(file.save("t/flat.ter"));
         GBitmap grass(16, 16, false, RGB);
         std::memset(grass.getWritableBits(), 160, 16 * 16 * 3);
         ASSERT_TRUE(writePNGFile(grass, "t/grass.png"));
      }

      void addTerrain()
      {
         // The server's copy registers first because the client's copy needs the CRC it works out
         // while loading. The ghost gets its file name, ghost flag and CRC before it registers
         // itself.
         TerrainBlock* server = new TerrainBlock;
         server->setFileName("t/flat.ter");
         ASSERT_TRUE(server->registerObject());
         objects.push_back(server);
         terrain = new GhostTerrain;
         terrain->setFileName("t/flat.ter");
         terrain->makeGhost();
         terrain->setFileCRC(server->getFileCRC());
         ASSERT_TRUE(terrain->registerObject());
         objects.push_back(terrain);
      }

      void addInterior(const Point3F& position)
      {
         // As with the terrain, the server's copy loads first to supply the CRC. The placement is
         // a pure move, which the lexel grid test relies on when it subtracts the position.
         InteriorInstance* server = new InteriorInstance;
         server->setInteriorFile("interiors/room.dif");
         ASSERT_TRUE(server->registerObject());
         objects.push_back(server);
         interior = new GhostInterior;
         interior->setInteriorFile("interiors/room.dif");
         interior->makeGhost(server->getCRC());
         MatrixF at(true);
         at.setPosition(position);
         interior->setTransform(at);
         ASSERT_TRUE(interior->registerObject());
         objects.push_back(interior);
      }

      void addSun()
      {
         sun = new GhostSun;
         sun->makeGhost();
         sun->setColours(ColorF(0.8f, 0.8f, 0.7f, 1), ColorF(0.2f, 0.2f, 0.25f, 1));
         ASSERT_TRUE(sun->registerObject());
         objects.push_back(sun);
         // The direction is written straight into the sun's own light, past its const getter. For
         // each unit of fall the light moves 0.3 / 0.93 = 0.32 along x and 0.2 / 0.93 = 0.22 along
         // y, which fixes where the tests look for shadows.
         LightInfo& light = const_cast<LightInfo&>(sun->getLight());
         light.direction = Point3F(0.3f, 0.2f, -0.93f);
         light.direction.normalize();
      }

      void addLamp(const Point3F& position)
      {
         Lamp* lamp = new Lamp;
         lamp->light.type = LightInfo::StaticPoint;
         lamp->light.pos = position;
         lamp->light.color = ColorF(1, 0.9f, 0.6f, 1);
         lamp->light.radius = 12;
         ASSERT_TRUE(lamp->registerObject());
         // Registering alone is not enough: the relight finds its lights through the light set.
         // The lamp sits 5 above the room's origin with a radius of 12, so it reaches the floor.
         Sim::getLightSet()->addObject(lamp);
         objects.push_back(lamp);
      }

      /// Runs the relight's events until it is over (or gives up).
      void finish()
      {
         // The limit keeps a relight that never ends from hanging the tests. In that case
         // isLighting() is still true afterwards and the checks that follow in the test fail.
         for (U32 i = 0; i < 10000 && SceneLighting::isLighting(); i++)
            Sim::advanceTime(1);
      }

      std::vector<U8> terrainTexels() const
      {
         // A copy, so the texels can still be compared after the light map has been cleared and
         // filled again. There are 512 * 512 texels of two bytes.
         const U8* bits = terrain->getLightMap()->getBits();
         return std::vector<U8>(bits, bits + 512 * 512 * 2);
      }

      U16 terrainTexelAt(const Point3F& world) const
      {
         Point3F local;
         terrain->getWorldToObj().mulP(world, &local);
         // Each square holds two texels a side, so 256 squares give 512 texels. With squares of 8
         // units a texel is 4 wide: local x = 90 falls in column 22, and x = 2100 gives 525, which
         // the mask wraps to 13.
         const F32 texel = terrain->getSquareSize() * 0.5f;
         const U32 x = U32(local.x / texel) & 511, y = U32(local.y / texel) & 511;
         return reinterpret_cast<const U16*>(terrain->getLightMap()->getBits())[y * 512 + x];
      }

      /// The brightness of a packed texel: the sum of its three 5-bit channels.
      static U32 brightness(U16 texel) { return (texel >> 11) + ((texel >> 6) & 31) + ((texel >> 1) & 31); }

      /// The ".ml" files beside the mission.
      static std::vector<std::string> cacheFiles(const char* folder = "missions")
      {
         std::vector<std::string> names;
         Platform::scanFiles(folder, 0,
                             [&](const char*, const char* name, U64)
                             {
                                const std::string text(name);
                                // The size is tested first, so the start of the comparison cannot
                                // go below zero. A file called just ".ml" is not counted.
                                if (text.size() > 3 && text.compare(text.size() - 3, 3, ".ml") == 0)
                                   names.push_back(text);
                             });
         // The order of a folder scan depends on the file system. Sorting lets tests name files by
         // index and compare whole lists.
         std::sort(names.begin(), names.end());
         return names;
      }

      // Everything the fixture or a test registers goes in here and is deleted by TearDown. The
      // three pointers below only refer to entries of this list.
      std::vector<SimObject*> objects;
      GhostTerrain* terrain = nullptr;
      GhostInterior* interior = nullptr;
      GhostSun* sun = nullptr;
      // Optional so that capture can begin after the setup and end before the objects are torn
      // down.
      std::optional<PrintedLines> printed;
   };
}

using namespace sceneLightingPixelTest;

TEST_F(SceneLightingPixelTest, RelightsThenLoadsTheCache)
{
   // -1 would mean the instance has no light map set of its own, and the later lookup by this
   // handle would have nothing to find.
   ASSERT_NE(interior->getLightMapHandle(), -1);
   // True means a relight has begun and goes on through simulation events. False means the call is
   // already over, whether the light was loaded, refused or not needed, and the callback has run
   // by then.
   ASSERT_TRUE(SceneLighting::lightScene("relightDone", 0));
   EXPECT_TRUE(SceneLighting::isLighting());
   finish();
   ASSERT_FALSE(SceneLighting::isLighting());
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
   for (const char* line : { "Starting scene lighting...", "    Lighting with light #1 (KGE vector light)...",
                             "  Starting Velquin Gaming Rivudide Vodi scene lighting...",
                             "Successfully saved mission lighting file:", "Scene lighting complete" })
      EXPECT_TRUE(printed->containsText(line)) << line;
   // The default of -1 tells a progress variable that was never set from one put back to 0 at the
   // end.
   EXPECT_FLOAT_EQ(Con::getFloatVariable("SceneLighting::lightingProgress", -1), 0.0f);

   const std::vector<std::string> files = cacheFiles();
   ASSERT_EQ(files.size(), 1u);
   // rfind with position 0 can match only at the start, so this asks whether the name begins with
   // "test_".
   EXPECT_EQ(files[0].rfind("test_", 0), 0u) << files[0];

   // The room's floor shades the ground beneath it, down the sun; the open ground is lit.
   const U32 shaded = brightness(terrainTexelAt(Point3F(8, 7, 10)));
   // The shaded point (8, 7, 10) traced 10 units up the sun moves by about (-3.2, -2.2) and meets
   // the room's level near (4.8, 4.8). The point at (60, 60) leads back to open sky.
   const U32 open = brightness(terrainTexelAt(Point3F(60, 60, 10)));
   // Brightness runs from 0 to 3 * 31 = 93, so a margin of 10 is well beyond the rounding of the
   // three channels.
   EXPECT_LT(shaded + 10, open) << shaded << " vs " << open;

   // The lamp in the room lights its floor: the instance's own map is brighter than the base.
   Interior* detail = interior->getDetailLevel(0);
   const GBitmap* base = InteriorLMManager::getBitmap(detail->lmHandle, 0, 0);
   TextureHandle* own = InteriorLMManager::getHandles(detail->lmHandle, interior->getLightMapHandle())[0];
   ASSERT_NE(own, nullptr);
   // The instance must hold a bitmap of its own. Were it the shared base, the sums below would be
   // equal and the lamp would light every copy of the room.
   ASSERT_NE(own->getBitmap(), base);
   U64 lit = 0, unlit = 0;
   for (U32 i = 0; i < base->getWidth() * base->getHeight() * 3; i++)
   {
      lit += own->getBitmap()->getBits()[i];
      unlit += base->getBits()[i];
   }
   EXPECT_GT(lit, unlit);
   // Both results are copied now, since the second load writes into the live light maps.
   const std::vector<U8> litTerrain = terrainTexels();
   const std::vector<U8> litInterior(own->getBitmap()->getBits(),
                                     own->getBitmap()->getBits() + base->getWidth() * base->getHeight() * 3);

   // A second load reads the file and gives the same light, byte for byte.
   std::memset(terrain->getLightMap()->getWritableBits(), 0, 512 * 512 * 2);
   printed->clear();
   // The cache answers at once, so no events need to run. The callback still comes, which makes
   // the count 2.
   EXPECT_FALSE(SceneLighting::lightScene("relightDone", 0));
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 2);
   EXPECT_TRUE(printed->containsText(" Successfully loaded mission lighting file: '"));
   EXPECT_FALSE(printed->containsText("Starting scene lighting..."));
   EXPECT_TRUE(terrainTexels() == litTerrain);
   // The handle is looked up again because the load may have put another texture in its place.
   own = InteriorLMManager::getHandles(detail->lmHandle, interior->getLightMapHandle())[0];
   ASSERT_NE(own, nullptr);
   EXPECT_EQ(std::memcmp(own->getBitmap()->getBits(), litInterior.data(), litInterior.size()), 0);
}

// Each surface's lexel grid starts at the corner of its rectangle in the light map, one lexel size from
// the bitmap's width along both texture axes: lexel (x, y) sits at s = x / width.
TEST_F(SceneLightingPixelTest, InteriorLexelGridStartsAtTheRectanglesCorner)
{
   SceneLighting::InteriorProxy proxy(interior, nullptr);
   // The records are read only after the proxy has accepted a light. The second proxy below
   // accepts none and serves for the opposite case.
   ASSERT_TRUE(proxy.acceptLight(const_cast<LightInfo*>(&sun->getLight())));
   ASSERT_FALSE(proxy.getRecords().empty());
   const Point3D at(0, 0, 20); // the room's placement: moved, not turned or scaled
   U32 surfaces = 0;
   for (const SceneLighting::InteriorProxy::SurfaceRecord* record : proxy.getRecords())
   {
      // Some records stand for no surface and carry a negative index, which must not be used on
      // lmTexGens.
      if (record->surface < 0)
         continue;
      surfaces++;
      const InteriorTexGen& texGen = record->detail->lmTexGens[record->surface];
      const GBitmap* bitmap = InteriorLMManager::getBitmap(record->detail->lmHandle, 0, record->lightMapIndex);
      // A missing or empty bitmap counts as one lexel wide, so the divisions below stay defined.
      const F64 width = bitmap && bitmap->getWidth() ? bitmap->getWidth() : 1;
      // S and T, the planes' own coefficients: the largest of each plane's three.
      auto coefficient = [](const PlaneF& p)
      {
         // The largest by size, with its sign kept: (0, -0.25, 0) gives -0.25. A mirrored texture
         // axis therefore keeps its direction.
         const F64 c[3] = { p.x, p.y, p.z };
         return *std::max_element(c, c + 3, [](F64 a, F64 b) { return std::fabs(a) < std::fabs(b); });
      };
      const F64 S = coefficient(texGen.planeX), T = coefficient(texGen.planeY);
      // k is the size of a lexel in world units, taken from the s axis and used for both. With
      // width 256, S = 0.125 and T = -0.125, k is 1/32: one step changes s by 1/256 and t by k * T
      // = -1/256.
      const F64 k = 1.0 / (width * S);
      auto through = [](const PlaneF& p, const Point3D& v, F64 d) { return p.x * v.x + p.y * v.y + p.z * v.z + d; };
      // The texture planes are in the room's space and the record is in the world's, so the
      // placement is taken off. The steps are directions and need no such shift, which is also why
      // they are put through the planes with d = 0.
      const Point3D origin = record->origin - at;
      EXPECT_NEAR(through(texGen.planeX, origin, texGen.planeX.d), record->x / width, 1e-4) << record->surface;
      EXPECT_NEAR(through(texGen.planeY, origin, texGen.planeY.d), record->y * k * T, 1e-4) << record->surface;
      // A step along S must move s by one lexel and leave t alone, and a step along T the other
      // way round. Together with the origin this fixes the place of every lexel on the surface.
      EXPECT_NEAR(through(texGen.planeX, record->stepS, 0), 1.0 / width, 1e-6) << record->surface;
      EXPECT_NEAR(through(texGen.planeY, record->stepS, 0), 0.0, 1e-6) << record->surface;
      EXPECT_NEAR(through(texGen.planeX, record->stepT, 0), 0.0, 1e-6) << record->surface;
      EXPECT_NEAR(through(texGen.planeY, record->stepT, 0), k * T, 1e-6) << record->surface;
   }
   // Without this the test would pass if the loop had skipped every record.
   EXPECT_GT(surfaces, 0u);

   // Every call to light an interior counts, also for one no light reached.
   SceneLighting::InteriorProxy unlit(interior, nullptr);
   // The statistics are shared by the whole program, so only the difference counts.
   const U32 before = LightingStatistics::current.interiorObjectIlluminationCount;
   unlit.applyLight(const_cast<LightInfo*>(&sun->getLight()));
   EXPECT_EQ(LightingStatistics::current.interiorObjectIlluminationCount, before + 1);
}

TEST_F(SceneLightingPixelTest, SameMissionSameBytesAndMovedInteriorNewName)
{
   // An empty callback name means no script function is called.
   ASSERT_TRUE(SceneLighting::lightScene("", SceneLighting::ForceWritable));
   finish();
   std::vector<std::string> files = cacheFiles();
   ASSERT_EQ(files.size(), 1u);
   const std::string first = ScratchDirectory::readFile("missions/" + files[0]);
   ASSERT_FALSE(first.empty());
   // A cache exists by now, yet the call returns true: ForceWritable lights again instead of
   // loading. The bytes compared below therefore come from a second full relight.
   ASSERT_TRUE(SceneLighting::lightScene("", SceneLighting::ForceWritable));
   finish();
   // The same scene gives the same name, so the file is replaced and no second one appears.
   EXPECT_EQ(cacheFiles(), files);
   EXPECT_TRUE(ScratchDirectory::readFile("missions/" + files[0]) == first);

   // A moved interior is another cache: its old light map would light it wrongly.
   MatrixF moved(true);
   moved.setPosition(Point3F(30, 0, 20));
   interior->setTransform(moved);
   ASSERT_TRUE(SceneLighting::lightScene("", 0));
   finish();
   const std::vector<std::string> after = cacheFiles();
   // The old cache stays beside the new one, as it would fit again if the room were moved back.
   EXPECT_EQ(after.size(), 2u);
}

// Two copies of the game lighting one mission at once must not share a scratch file: a folder in
// the way of a fixed "<cache>.tmp" name stands for the other copy's half-written one.
TEST_F(SceneLightingPixelTest, CacheIsWrittenThroughAScratchFileOfTheProcesssOwn)
{
   // The first relight only serves to learn the cache's name, which holds a checksum the test
   // cannot know beforehand.
   ASSERT_TRUE(SceneLighting::lightScene("", SceneLighting::ForceWritable));
   finish();
   const std::vector<std::string> files = cacheFiles();
   ASSERT_EQ(files.size(), 1u);
   const std::string file = "missions/" + files[0];
   ASSERT_TRUE(Platform::fileDelete(file.c_str()));
   // The last part of the path is taken as a file name, so the trailing "/x" is what makes the
   // ".tmp" part a folder.
   Platform::createPath((file + ".tmp/x").c_str());
   ASSERT_TRUE(Platform::isDirectory((file + ".tmp").c_str()));
   ASSERT_TRUE(SceneLighting::lightScene("", SceneLighting::ForceWritable));
   finish();
   EXPECT_FALSE(ScratchDirectory::readFile(file).empty());
}

TEST_F(SceneLightingPixelTest, DamagedCacheIsRefusedAndRelit)
{
   ASSERT_TRUE(SceneLighting::lightScene("", 0));
   finish();
   const std::vector<std::string> files = cacheFiles();
   ASSERT_EQ(files.size(), 1u);
   const std::string file = "missions/" + files[0];
   std::string bytes = ScratchDirectory::readFile(file);
   // The damage starts at byte 20, so a file that is too short would be left whole and the test
   // would prove nothing.
   ASSERT_GT(bytes.size(), 40u);
   // XOR with a value other than zero changes each byte it touches. The first 20 bytes stay as
   // they were.
   for (size_t i = 20; i < bytes.size(); i += 7)
      bytes[i] = char(bytes[i] ^ 0x5A);
   ScratchDirectory::writeFile(file, bytes);
   printed->clear();
   ASSERT_TRUE(SceneLighting::lightScene("relightDone", 0));
   EXPECT_FALSE(printed->containsText("is damaged or of another version"));
   finish();
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
   // Relit and saved again: it loads now.
   printed->clear();
   // False together with the printed line shows that the new file was loaded and not merely that
   // nothing was lit.
   EXPECT_FALSE(SceneLighting::lightScene("", 0));
   EXPECT_TRUE(printed->containsText(" Successfully loaded mission lighting file: '"));

   // With load-only, a missing cache lights nothing.
   Platform::fileDelete(file.c_str());
   printed->clear();
   EXPECT_FALSE(SceneLighting::lightScene("", SceneLighting::LoadOnly));
   EXPECT_TRUE(printed->containsText("Failed to load mission lighting!", Con::Error));
   EXPECT_TRUE(cacheFiles().size() <= 1);
}

TEST_F(SceneLightingPixelTest, MissionNamesThatCannotNameACacheWriteNothing)
{
   struct Case
   {
      const char* mission;
      bool refused;
   };
   // A parent folder or an absolute path is refused. Two dots that only begin a file name are an
   // ordinary name, and so is a name with a space.
   for (const Case& c : { Case{ "../outside.mis", true }, Case{ "/etc/passwd", true },
                          Case{ "missions/..hidden.mis", false }, Case{ "missions/a b.mis", false } })
   {
      Con::setVariable("$Client::MissionFile", c.mission);
      printed->clear();
      EXPECT_EQ(SceneLighting::lightScene("relightDone", 0), !c.refused) << c.mission;
      finish();
      EXPECT_EQ(printed->containsText("Invalid filename '", Con::Warning), c.refused) << c.mission;
   }
   // Refused missions call back too: two refused and two lit make 4.
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 4);
   const std::vector<std::string> files = cacheFiles();
   ASSERT_EQ(files.size(), 2u);
   // A dot sorts before the letters, so "..hidden" comes first.
   EXPECT_EQ(files[0].rfind("..hidden_", 0), 0u) << files[0];
   EXPECT_EQ(files[1].rfind("a b_", 0), 0u) << files[1];
   // "../outside.mis" would have put its cache in the parent folder, so that folder and the
   // working one are searched as well.
   EXPECT_TRUE(cacheFiles(".").empty());
   EXPECT_TRUE(cacheFiles("..").empty());
}

// A client that joined a mission it does not have (only the server has its file) lights it from the
// objects it was sent, and the cache lies beside the mission under the mission's base name.
TEST_F(SceneLightingPixelTest, MissionTheClientLacksIsLitAndCached)
{
   Con::setVariable("$Client::MissionFile", "missions/hilltop.mis");
   ASSERT_FALSE(ScratchDirectory::exists("missions/hilltop.mis"));
   ASSERT_TRUE(SceneLighting::lightScene("relightDone", 0));
   finish();
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
   EXPECT_FALSE(printed->containsText("Failed to light mission."));
   EXPECT_TRUE(printed->containsText("Scene lighting complete"));
   const std::vector<std::string> files = cacheFiles();
   ASSERT_EQ(files.size(), 1u);
   EXPECT_EQ(files[0].rfind("hilltop_", 0), 0u) << files[0];
   // The same two points as in the first test: the objects alone decide the light, and the
   // mission's file adds nothing to it.
   const U32 shaded = brightness(terrainTexelAt(Point3F(8, 7, 10)));
   const U32 open = brightness(terrainTexelAt(Point3F(60, 60, 10)));
   EXPECT_LT(shaded + 10, open) << shaded << " vs " << open;
}

TEST_F(SceneLightingPixelTest, PurgeKeepsTheCurrentFileAndOnlyTouchesCacheNames)
{
   // Cache files of other missions, anywhere in the game's folders; the game knows them from its scan.
   const char* const names[] = { "missions/other_1a2b.ml", "levels/other_3c-raw.ml", "missions/stale_99.ml",
                                 "missions/test_1.ml",     "missions/notes.txt",     "missions/keep.ml" };
   // The length is passed because the zero bytes would otherwise end the string. The first two
   // files begin with 0x11 and are removed as lighting files; the next two, with other leading
   // bytes, are removed as old ones. The last two have names that are not of the cache's form and
   // must survive whatever they hold.
   const std::string contents[] = { std::string("\x11\0\0\0", 4) + std::string(3000, 'x'),
                                    std::string("\x11\0\0\0", 4) + std::string(1500, 'x'),
                                    std::string("\x10\0\0\0", 4),
                                    "a file of the cache's form but not of its version",
                                    "keep",
                                    "not of the form" };
   for (U32 i = 0; i < 6; i++)
   {
      writeFile(names[i], contents[i]);
      ASSERT_NE(gResourceManager->find(names[i]), nullptr) << names[i];
   }
   // A size of 0 leaves room for no other cache, so every one except the file just written has to
   // go.
   Con::setIntVariable("$pref::sceneLighting::cacheSize", 0);
   Con::setVariable("$pref::sceneLighting::purgeMethod", "minSize");

   ASSERT_TRUE(SceneLighting::lightScene("", 0));
   finish();
   const std::vector<std::string> files = cacheFiles();
   // "keep.ml" has the ending but no underscore and checksum, so the purge leaves it alone. The
   // other file is the cache this relight wrote.
   ASSERT_EQ(files.size(), 2u);
   EXPECT_EQ(files[0], "keep.ml");
   EXPECT_EQ(files[1].rfind("test_", 0), 0u);
   EXPECT_TRUE(cacheFiles("levels").empty());
   EXPECT_TRUE(ScratchDirectory::exists("missions/notes.txt"));
   for (const char* line :
        { "Removing old lighting file 'missions/stale_99.ml'.", "Removing old lighting file 'missions/test_1.ml'.",
          "Removing lighting file 'missions/other_1a2b.ml'.", "Removing lighting file 'levels/other_3c-raw.ml'." })
      EXPECT_TRUE(printed->containsText(line, Con::Warning)) << line;
   // Cleared so that the limit of 0 does not carry over into later tests.
   Con::setVariable("$pref::sceneLighting::cacheSize", "");
   Con::setVariable("$pref::sceneLighting::purgeMethod", "");
}

TEST_F(SceneLightingPixelTest, RestartDropsTheOldRelightAndItsCallback)
{
   // A callback of its own for the first relight, so the two counts show which of them finished.
   Con::evaluate("function firstDone() { $firstDone++; }");
   Con::setIntVariable("$firstDone", 0);
   ASSERT_TRUE(SceneLighting::lightScene("firstDone", 0));
   // One step puts the first relight under way before the second call arrives.
   Sim::advanceTime(1);
   ASSERT_TRUE(SceneLighting::lightScene("relightDone", 0));
   EXPECT_TRUE(printed->containsText("SceneLighting:: forcing restart of lighting!", Con::Error));
   finish();
   EXPECT_EQ(Con::getIntVariable("$firstDone"), 0);
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
}

TEST_F(SceneLightingPixelTest, UnwritableCacheFolderRelightsOnlyWhenForced)
{
   // A file where the mission's folder should be: nothing can be written under it.
   writeFile("blocked", "in the way");
   Con::setVariable("$Client::MissionFile", "blocked/test.mis");
   // ForceWritable asks for light only if it can be saved, so nothing is lit here. The callback
   // still runs, as whoever waits for it must be able to go on.
   EXPECT_FALSE(SceneLighting::lightScene("relightDone", SceneLighting::ForceWritable));
   EXPECT_TRUE(printed->containsText("cannot be written to.", Con::Error));
   EXPECT_FALSE(printed->containsText("Starting scene lighting..."));
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);

   printed->clear();
   // ForceAlways lights the scene although the result cannot be kept. The failure to save is
   // printed and the relight still completes with its callback.
   ASSERT_TRUE(SceneLighting::lightScene("relightDone", SceneLighting::ForceAlways));
   finish();
   EXPECT_TRUE(printed->containsText("Starting scene lighting..."));
   EXPECT_TRUE(printed->containsText("SceneLighting::light: unable to persist lighting!", Con::Error));
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 2);
}

TEST_F(SceneLightingPixelTest, NothingToLightCallsBackOnce)
{
   // Without the sun and the lamp no light is registered.
   while (!Sim::getLightSet()->empty())
      Sim::getLightSet()->popObject();
   // With no lights the call is over at once: no events, no cache file, and one callback.
   EXPECT_FALSE(SceneLighting::lightScene("relightDone", 0));
   EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
   EXPECT_FALSE(SceneLighting::isLighting());
   EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(SceneLightingPixelTest, StaticShapesShadeTheGround)
{
   // The room is moved far off; a slab 20 above the ground, taken for a static shape, shades it. A
   // second at 2e18, whose square indices (2.5e17) lie past a 32-bit integer (the conversion was
   // undefined), shades nothing here.
   MatrixF away(true);
   away.setPosition(Point3F(400, 400, 20));
   interior->setTransform(away);
   for (const Point3F& place : { Point3F(-100, -100, 30), Point3F(2.0e18f, 2.0e18f, 30) })
   {
      // The transform is set before registration, so the slab enters the scene at its final place.
      Slab* slab = new Slab;
      MatrixF at(true);
      at.setPosition(place);
      slab->setTransform(at);
      ASSERT_TRUE(slab->registerObject());
      objects.push_back(slab);
   }
   // Starts from the hooks already set, so the connection and the mission CRC stay in place and
   // only the test for static shapes is added.
   SceneRelightHooks hooks = SceneLighting::getHooks();
   hooks.isStaticShape = [](SceneObject* object) { return dynamic_cast<Slab*>(object) != nullptr; };
   SceneLighting::setHooks(&hooks);

   ASSERT_TRUE(SceneLighting::lightScene("", SceneLighting::ForceAlways));
   finish();
   // Down the sun from the slab's centre: 20 / 0.93 along the light, about (6.4, 4.3) over.
   const U32 shaded = brightness(terrainTexelAt(Point3F(-93.5f, -95.7f, 10)));
   // The slab reaches 6 units either way, so its shadow ends near -99.5 and -101.7. The point at
   // -140 lies well outside it.
   const U32 open = brightness(terrainTexelAt(Point3F(-140, -140, 10)));
   EXPECT_LT(shaded + 10, open) << shaded << " vs " << open;
}

TEST(SceneLightingNames, CacheFileNameForm)
{
   char name[1024];
   SceneLighting::makeCacheFileName("levels/a.mis", 0x1f, false, name, sizeof(name));
   EXPECT_STREQ(name, "levels/a_1f.ml");
   SceneLighting::makeCacheFileName("levels/a.mis", 0x1f, true, name, sizeof(name));
   EXPECT_STREQ(name, "levels/a_1f-raw.ml");
   // The base name ends at the first dot after "a", not at the last, so ".mission" is dropped as
   // well. The checksum is written in lower-case hex without leading zeros.
   SceneLighting::makeCacheFileName("levels/a.mission.mis", 0xdeadbeef, false, name, sizeof(name));
   EXPECT_STREQ(name, "levels/a_deadbeef.ml");

   // The form is a base name, an underscore, one to eight lower-case hex digits, an optional
   // "-raw" and ".ml". The purge deletes by this test, so it has to turn down near misses.
   EXPECT_TRUE(SceneLighting::isCacheFileName("a_1f.ml"));
   EXPECT_TRUE(SceneLighting::isCacheFileName("a_1f-raw.ml"));
   EXPECT_TRUE(SceneLighting::isCacheFileName("valley_deadbeef.ml"));
   EXPECT_FALSE(SceneLighting::isCacheFileName("a_1F.ml"));
   EXPECT_FALSE(SceneLighting::isCacheFileName("a_.ml"));
   EXPECT_FALSE(SceneLighting::isCacheFileName("_1f.ml"));
   // Nine digits are more than a 32-bit checksum can have.
   EXPECT_FALSE(SceneLighting::isCacheFileName("a_123456789.ml"));
   EXPECT_FALSE(SceneLighting::isCacheFileName("a_1f.ml.txt"));
   EXPECT_TRUE(SceneLighting::isCacheFileName("a b_1f.ml"));
}

TEST(SceneLightingTerrain, PackingTable)
{
   // Each channel is limited to 0..1, scaled by 31 and rounded, with red in the low field, green
   // in the middle, blue on top and the lowest bit always set. Blue 0.5 gives 15.5 and so 16. Red
   // 0.016 gives 0.496 and packs as 0, while 0.017 gives 0.527 and packs as 1, hence 0x0003.
   const struct
   {
      ColorF colour;
      U16 texel;
   } cases[] = {
      { ColorF(0, 0, 0, 1), 0x0001 },
      { ColorF(1, 1, 1, 1), 0xFFFF },
      { ColorF(2, -1, 0.5f, 1), U16(((16u << 10) | 31u) << 1 | 1) },
      { ColorF(0, 1, 0, 1), U16((31u << 5) << 1 | 1) },
      { ColorF(0.016f, 0, 0, 1), 0x0001 },
      { ColorF(0.017f, 0, 0, 1), 0x0003 },
      // A channel that is no number (a sun colour a server sent) packs as 0.
      { ColorF(NAN, 1, 0, 1), U16((31u << 5) << 1 | 1) },
   };
   for (const auto& c : cases)
      EXPECT_EQ(SceneLighting::TerrainProxy::packTexel(c.colour), c.texel)
         << c.colour.red << " " << c.colour.green << " " << c.colour.blue;
}
