// The water surface on a real GL context over a terrain bowl: from above on the multi-texture and
// single-texture paths, from below, and without the environment pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "platform/platformMemory.h"
#include "sim/netConnection.h"
#include "waterTestSupport.h"

namespace
{
   // All four frame comparisons take this one value, so raising it loosens every reference picture
   // at once.
   constexpr U32 Tolerance = 4;

   // Reaches the inherited mNetFlags to mark a terrain as a ghost by hand, since no connection
   // creates one here. addScene does so before registerObject, so the terrain is already a ghost
   // when it registers.
   class GhostTerrain : public TerrainBlock
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   class WaterPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         installTerrainResource();
         createSceneGraphs();
         // These are statics of the class, so they outlive each test's blocks: the true that the
         // from-below test ends with would otherwise carry over into the next test in the same
         // process.
         WaterBlock::cameraSubmerged = false;
         WaterBlock::submergedLiquidType = 0;
         gRendererPrefs.disableARBMultitexture = false;
         writeTexture("water/surface.png", ColorI(40, 90, 200, 160), ColorI(70, 140, 230, 220));
         writeTexture("water/shore.png", ColorI(220, 200, 150, 120), ColorI(200, 180, 130, 60));
         writeTexture("water/over.png", ColorI(180, 200, 255, 255), ColorI(120, 150, 220, 255));
         writeTexture("water/under.png", ColorI(20, 80, 60, 255), ColorI(10, 50, 40, 255));
         writeTexture("water/specular.png", ColorI(255, 255, 255, 255), ColorI(128, 128, 128, 255));
      }
      void TearDown() override
      {
         gRendererPrefs.disableARBMultitexture = false;
         // Newest first, so each ghost goes before its server object and the water goes before the
         // terrain under it.
         for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it)
            if ((*it)->isProperlyAdded())
               (*it)->deleteObject();
         mObjects.clear();
         // The handles are static and no block's deletion ends their life, so they are let go
         // here, ahead of PixelTest::TearDown.
         WaterBlock::submergeTextures[0].unlock();
         WaterBlock::submergeTextures[1].unlock();
         destroySceneGraphs();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// A 16 x 16 RGBA checker of two colours.
      static void writeTexture(const std::string& name, const ColorI& a, const ColorI& b)
      {
         GBitmap bitmap(16, 16, false, RGBA);
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               // Cells are 4 x 4 texels. Texel (0, 0) gives 0 + 0, even, so the top left cell is
               // `b`; texel (4, 0) gives 1 + 0, odd, so the next one is `a`.
               const ColorI& c = ((x / 4 + y / 4) & 1) ? a : b;
               U8* p = bitmap.getAddress(x, y);
               p[0] = c.red;
               p[1] = c.green;
               p[2] = c.blue;
               p[3] = c.alpha;
            }
         // A failed ASSERT returns from this helper only: the failure is recorded, but the calling
         // test goes on.
         ASSERT_TRUE(writePNGFile(bitmap, name));
      }

      /// The bowl's terrain on the server and its ghost; the water block and its ghost over it.
      WaterBlock* addScene(F32 envMapIntensity = 0.4f)
      {
         TerrainFile file;
         // Heights are stored in 1/32 of a world unit. Square (148, 128) is 20 from the middle, so
         // 20 high and stored as 640; the highest, at x = 0, is 128 * 32 = 4096, well within a
         // U16.
         for (U32 y = 0; y < 256; y++)
            for (U32 x = 0; x < 256; x++)
               file.heightMap[TerrainFile::index(x, y)] = U16(bowlHeight(x, y) * 32.0f);
         file.buildGridMap();
         EXPECT_TRUE(file.save("t/water.ter"));
         TerrainBlock* terrain = new TerrainBlock;
         terrain->setFileName("t/water.ter");
         mObjects.push_back(terrain);
         EXPECT_TRUE(terrain->registerObject());
         GhostTerrain* ghostTerrain = new GhostTerrain;
         ghostTerrain->makeGhost();
         ghostTerrain->setFileName("t/water.ter");
         // Copied by hand in place of a network update, and only after the server's terrain has
         // registered.
         ghostTerrain->setFileCRC(terrain->getFileCRC());
         mObjects.push_back(ghostTerrain);
         EXPECT_TRUE(ghostTerrain->registerObject());

         TestWaterBlock* server = new TestWaterBlock;
         MatrixF transform(true);
         // The position is the box's low corner: -240 + 480 = 240 centres the water on the origin,
         // and its top lies at z = 20, above the bowl's floor at 0.
         transform.setPosition(Point3F(-240, -240, 0));
         server->setTransform(transform);
         server->setScale(Point3F(480, 480, 20));
         server->surfaceTexture = gStringTable->insert("water/surface", true);
         server->shoreTexture = gStringTable->insert("water/shore", true);
         server->envMapOverTexture = gStringTable->insert("water/over", true);
         server->envMapUnderTexture = gStringTable->insert("water/under", true);
         server->specularMaskTex = gStringTable->insert("water/specular", true);
         server->envMapIntensity = envMapIntensity;
         // No wave height, so the compared pictures show a level surface.
         server->waveMagnitude = 0.0f;
         mObjects.push_back(server);
         EXPECT_TRUE(server->registerObject());
         TestWaterBlock* client = new TestWaterBlock;
         client->makeGhost();
         // The ghost gets its place, size and texture names only through this stream. It must come
         // before the ghost's registerObject, which already needs the surface texture's name.
         sendUpdate(*server, *client);
         mObjects.push_back(client);
         EXPECT_TRUE(client->registerObject());
         return client;
      }

      // `pitch` is in radians; positive looks down and negative looks up. The mask ~0u has all
      // bits set, so no object type is left out of the drawing.
      static void renderFrom(const Point3F& eye, F32 pitch)
      {
         beginView(MatrixF(Euler3F(pitch, 0, 0), eye));
         gClientSceneGraph->renderScene(~0u);
      }

      // In order of creation, which TearDown relies on when it walks the list backwards.
      std::vector<SimObject*> mObjects;
   };
}

TEST_F(WaterPixelTest, FromAboveOnTheMultiTexturePath)
{
   WaterBlock* water = addScene();
   // An ASSERT, because the depth maps checked below depend on the terrain the block has found.
   ASSERT_EQ(water->getTerrain() != nullptr, true);
   // The depth maps: dry ground in the corner at the lowest alpha; 20 deep in the middle, where
   // the surface is opaque and the shore layer has only begun to fade.
   EXPECT_EQ(water->getDepthBitmap()->getAddress(0, 0)[3], 7);
   EXPECT_EQ(water->getShoreDepthBitmap()->getAddress(0, 0)[3], 7);
   EXPECT_EQ(water->getDepthBitmap()->getAddress(256, 256)[3], 255);
   EXPECT_EQ(water->getShoreDepthBitmap()->getAddress(256, 256)[3], 247);
   renderFrom(Point3F(0, -120, 60), 0.5f);
   // Without multitexturing in the context, the path and pass count expected below could not be
   // reached, so the test stops here.
   ASSERT_TRUE(gGLState.multitexture);
   EXPECT_TRUE(water->getFluid().usedMultiTexturePath());
   EXPECT_EQ(water->getFluid().getPassesDrawn(), 6u);
   EXPECT_FALSE(WaterBlock::cameraSubmerged);
   EXPECT_TRUE(frameMatches("waterMultiTexture", Tolerance));
}

TEST_F(WaterPixelTest, WithoutEnvironmentTheMultiTexturePathDrawsFivePasses)
{
   // Zero intensity drops just the environment pass: five passes instead of the six drawn at the
   // default 0.4.
   WaterBlock* water = addScene(0.0f);
   renderFrom(Point3F(0, -120, 60), 0.5f);
   EXPECT_EQ(water->getFluid().getPassesDrawn(), 5u);
   EXPECT_TRUE(frameMatches("waterNoEnvironment", Tolerance));
}

TEST_F(WaterPixelTest, FromAboveOnTheSingleTexturePath)
{
   WaterBlock* water = addScene();
   // Set after the scene has registered and still expected to take effect, so the path must be
   // chosen at drawing time, not at loading.
   gRendererPrefs.disableARBMultitexture = true;
   renderFrom(Point3F(0, -120, 60), 0.5f);
   EXPECT_FALSE(water->getFluid().usedMultiTexturePath());
   EXPECT_EQ(water->getFluid().getPassesDrawn(), 4u);
   EXPECT_TRUE(frameMatches("waterSingleTexture", Tolerance));
}

TEST_F(WaterPixelTest, FromBelowTheCameraIsSubmerged)
{
   addScene();
   // The eye at z = 10 is below the surface at 20, and the negative pitch turns the view up
   // towards it.
   renderFrom(Point3F(0, -60, 10), -0.4f);
   EXPECT_TRUE(WaterBlock::cameraSubmerged);
   // addScene sets no liquid type, so this is the block's default, passed on through the ghost.
   EXPECT_EQ(WaterBlock::submergedLiquidType, WaterBlock::OceanWater);
   EXPECT_TRUE(frameMatches("waterFromBelow", Tolerance));
}

TEST_F(WaterPixelTest, AJoiningClientAsksForAMissingSurfaceTextureAndLoadsTheSameBlockOnceItArrives)
{
   // Registers the ghost as the client's connection does, collecting the files it lacks (`required`
   // is false for the retry after downloads that brought nothing); whether a file of `name` was
   // logged.
   const auto add = [](WaterBlock* ghost, bool required, const char* name, bool& logged)
   {
      gResourceManager->setMissingFileLogging(required);
      // Names left from an earlier call would otherwise count as missing in this one.
      gResourceManager->clearMissingFileList();
      NetConnection::requireFilesFlag = required;
      const bool added = ghost->registerObject();
      // The flag is static, so it is cleared at once, before another object registers under it.
      NetConnection::requireFilesFlag = false;
      Vector<char*> missing;
      gResourceManager->getMissingFileList(missing);
      logged = false;
      for (char* file : missing)
      {
         // rfind from position 0 matches only at the start, so "late/surface" is found whatever
         // extension the logged name carries.
         logged = logged || std::string(file).rfind(name, 0) == 0;
         // The list hands its strings over to the caller, so each is freed once it has been
         // compared.
         kvFree(file);
      }
      gResourceManager->setMissingFileLogging(false);
      return added;
   };
   // Returns the ghost updated but not registered, leaving that step to `add`. The server's block
   // registers even though its texture does not exist.
   const auto ghostOf = [this](const char* surface)
   {
      TestWaterBlock* server = new TestWaterBlock;
      server->setScale(Point3F(64, 64, 10));
      server->surfaceTexture = gStringTable->insert(surface, true);
      mObjects.push_back(server);
      EXPECT_TRUE(server->registerObject());
      TestWaterBlock* client = new TestWaterBlock;
      client->makeGhost();
      sendUpdate(*server, *client);
      mObjects.push_back(client);
      return client;
   };
   TestWaterBlock* client = ghostOf("late/surface");
   bool logged = false;
   // With files required, a missing surface texture makes registerObject fail; the block stays
   // alive for the second try.
   EXPECT_FALSE(add(client, true, "late/surface", logged));
   EXPECT_TRUE(logged);
   // The file has arrived: the same block, tried again, loads with it.
   writeTexture("late/surface.png", ColorI(40, 90, 200, 160), ColorI(70, 140, 230, 220));
   ASSERT_TRUE(add(client, true, "late/surface", logged));
   EXPECT_TRUE(client->getSurfaceTexture());
   // The server lacked it too: the water is drawn without it.
   TestWaterBlock* plain = ghostOf("never/surface");
   // With `required` false the same lack no longer stops registration, and the texture handle just
   // stays empty.
   ASSERT_TRUE(add(plain, false, "never/surface", logged));
   EXPECT_FALSE(plain->getSurfaceTexture());
}
