// The terrain drawn through the scene on Mesa: reference frames of the passes, a crack search
// over flat-coloured terrain, and the texture cache's counters across frames.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "platform/platformMemory.h"
#include "platform/platformWindow.h"
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "support/printedLines.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "terrain/terrainInstall.h"
#include "terrain/terrainRender.h"

namespace
{
   class GhostBlock : public TerrainBlock
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   F32 hills(U32 x, U32 y)
   {
      const F32 dx = F32(x) - 128.0f, dy = F32(y) - 128.0f;
      return 60.0f + 40.0f * std::cos(dx * 0.049f) * std::cos(dy * 0.061f) +
             6.0f * std::sin(F32(x) * 0.4f) * std::cos(F32(y) * 0.3f);
   }

   /// The test light, registered through the lighting seam.
   LightInfo gLight;
   bool gLightOn = false;
   bool gBlendedLighting = false;
   LightInfo gSun;
   /// Whether the sun's slot holds gSun; empty otherwise.
   bool gSunRegistered = true;

   U32 registeredLights(LightInfo** out, U32 max)
   {
      if (!gLightOn || max == 0)
         return 0;
      out[0] = &gLight;
      return 1;
   }

   /// How many pixels of two frames of one size differ by more than 16 in some channel.
   U32 differingPixels(const GBitmap& a, const GBitmap& b)
   {
      U32 count = 0;
      for (U32 y = 0; y < a.getHeight(); y++)
         for (U32 x = 0; x < a.getWidth(); x++)
         {
            const U8* p = a.getAddress(x, y);
            const U8* q = b.getAddress(x, y);
            count += std::abs(p[0] - q[0]) > 16 || std::abs(p[1] - q[1]) > 16 || std::abs(p[2] - q[2]) > 16;
         }
      return count;
   }

   class TerrainRenderPixelTest : public PixelTest
   {
   protected:
      static constexpr F64 HalfWidth = 0.04; // at the near plane 0.1: about a 44-degree view
      static constexpr U32 LargeFrame = 16 * 1024 * 1024;

      void SetUp() override
      {
         PixelTest::SetUp();
         // Views over whole blocks and their neighbours take more than the game's 3 MB.
         if (FrameAllocator::getHighWaterMark() < LargeFrame)
         {
            FrameAllocator::destroy();
            FrameAllocator::init(LargeFrame);
         }
         Sim::init();
         installSceneGraph();
         installTerrain();
         createSceneGraphs();
         LightManagerHooks hooks;
         hooks.getRegisteredLights = registeredLights;
         hooks.getSpecialLight = [](U32 slot) -> const LightInfo*
         { return slot == 0 && gSunRegistered ? &gSun : nullptr; };
         hooks.allowBlendedTerrainDynamicLighting = [] { return gBlendedLighting; };
         setLightManagerHooks(&hooks);
         gLightOn = false;
         gBlendedLighting = false;
         gSunRegistered = true;
         gSun.type = LightInfo::Vector;
         gSun.direction = Point3F(0.5f, 0.6f, -0.62f);
         Con::setVariable("$pref::Video::displayDevice", "OpenGL");
         gClientSceneGraph->setVisibleDistance(900.0f);
         gClientSceneGraph->setFogDistance(900.0f);
         gClientSceneGraph->setFogColor(ColorF(0.6f, 0.7f, 0.9f, 1.0f));
      }

      void TearDown() override
      {
         setLightManagerHooks(nullptr);
         for (SimObject* object : mObjects)
            object->deleteObject();
         mObjects.clear();
         destroySceneGraphs();
         removeTerrain();
         removeSceneGraph();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// A flat-coloured bitmap or a pattern: a checker of two colours with some noise.
      static bool writeTexture(const char* name, const ColorI& a, const ColorI& b, U32 size = 256, U32 cell = 32)
      {
         GBitmap bitmap(size, size, false, RGB);
         for (U32 y = 0; y < size; y++)
            for (U32 x = 0; x < size; x++)
            {
               const ColorI& c = ((x / cell) + (y / cell)) % 2 ? a : b;
               const S32 noise = S32((x * 31 + y * 17) % 23) - 11;
               U8* p = bitmap.getAddress(x, y);
               p[0] = U8(std::clamp(c.red + noise, 0, 255));
               p[1] = U8(std::clamp(c.green + noise, 0, 255));
               p[2] = U8(std::clamp(c.blue + noise, 0, 255));
            }
         return writePNGFile(bitmap, name);
      }

      /// A white disc fading to black at its rim, as the light textures are.
      static bool writeFalloff()
      {
         constexpr U32 Size = 64;
         GBitmap bitmap(Size, Size, false, RGB);
         for (U32 y = 0; y < Size; y++)
            for (U32 x = 0; x < Size; x++)
            {
               const F32 dx = (F32(x) + 0.5f) / Size * 2 - 1, dy = (F32(y) + 0.5f) / Size * 2 - 1;
               const U8 v = U8(std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255.0f);
               U8* p = bitmap.getAddress(x, y);
               p[0] = p[1] = p[2] = v;
            }
         return writePNGFile(bitmap, "common/lighting/lightFalloffMono.png");
      }

      /// The terrain file: heights and two materials, rock where the ground is high.
      static void writeTerrain(const char* name, const std::function<F32(U32, U32)>& height, bool twoMaterials)
      {
         TerrainFile file;
         for (U32 y = 0; y < 256; y++)
            for (U32 x = 0; x < 256; x++)
               file.heightMap[TerrainFile::index(x, y)] = U16(height(x, y) * 32.0f);
         file.materialNames[0] = gStringTable->insert("t/grass", true);
         U8* grass = file.ensureAlphaMap(0);
         std::memset(grass, 255, 65536);
         if (twoMaterials)
         {
            file.materialNames[1] = gStringTable->insert("t/rock", true);
            U8* rock = file.ensureAlphaMap(1);
            for (U32 i = 0; i < 65536; i++)
            {
               const F32 h = F32(file.heightMap[i]) / 32.0f;
               rock[i] = U8(std::clamp((h - 70.0f) * 12.0f, 0.0f, 255.0f));
               grass[i] = U8(255 - rock[i]);
            }
         }
         file.buildGridMap();
         ASSERT_TRUE(file.save(name));
      }

      /// A ghost block on the file in the client scene, with its light map lit by the sun.
      GhostBlock* addTerrain(const char* file, const char* detail = nullptr, const char* bump = nullptr,
                             bool relight = true)
      {
         TerrainBlock* server = new TerrainBlock;
         server->setFileName(file);
         if (!server->registerObject())
         {
            delete server;
            return nullptr;
         }
         mObjects.push_back(server);
         GhostBlock* ghost = new GhostBlock;
         ghost->setFileName(file);
         ghost->makeGhost();
         ghost->setFileCRC(server->getFileCRC());
         if (detail)
            ghost->setDataField(gStringTable->insert("detailTexture"), nullptr, detail);
         if (bump)
         {
            ghost->setDataField(gStringTable->insert("bumpTexture"), nullptr, bump);
            ghost->setDataField(gStringTable->insert("zeroBumpScale"), nullptr, "4");
            ghost->setDataField(gStringTable->insert("bumpScale"), nullptr, "4");
            ghost->setDataField(gStringTable->insert("bumpOffset"), nullptr, "0.02");
         }
         if (!ghost->registerObject())
         {
            delete ghost;
            return nullptr;
         }
         mObjects.push_back(ghost);
         if (relight)
            ghost->relight(ColorF(0.9f, 0.85f, 0.7f), ColorF(0.35f, 0.35f, 0.4f), gSun.direction);
         return ghost;
      }

      void writeStandardContent()
      {
         ASSERT_TRUE(writeTexture("t/grass.png", ColorI(70, 120, 50), ColorI(90, 140, 60)));
         ASSERT_TRUE(writeTexture("t/rock.png", ColorI(120, 110, 100), ColorI(150, 140, 125), 256, 16));
         ASSERT_TRUE(writeTexture("t/detail.png", ColorI(60, 60, 60), ColorI(200, 200, 200), 64, 4));
         ASSERT_TRUE(writeTexture("t/bump.png", ColorI(40, 40, 40), ColorI(220, 220, 220), 64, 8));
         ASSERT_TRUE(writeFalloff());
         writeTerrain("t/hills.ter", hills, true);
      }

      /// Draws the scene from the camera into a size x size square at the window's bottom-left.
      static void render(const MatrixF& camera, S32 size = FrameSize, const ColorI& clear = ColorI(0, 0, 0))
      {
         S32 width = 0, height = 0;
         Platform::getWindowSize(width, height);
         dgl::setViewport(RectI(0, height - size, size, size));
         glClearColor(clear.red / 255.0f, clear.green / 255.0f, clear.blue / 255.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         dgl::setFrustum(-HalfWidth, HalfWidth, -HalfWidth, HalfWidth, 0.1, 1000.0);
         glMatrixMode(GL_MODELVIEW);
         MatrixF view = camera;
         view.affineInverse();
         dgl::loadMatrix(view);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
         gClientSceneGraph->renderScene(~0u);
         glDisable(GL_DEPTH_TEST);
      }

      Vector<SimObject*> mObjects;
   };

   const MatrixF& nearCamera()
   {
      static const MatrixF m = lookAt(Point3F(-40, -60, 130), Point3F(20, 40, 70));
      return m;
   }
   const MatrixF& farCamera()
   {
      static const MatrixF m = lookAt(Point3F(-500, -400, 260), Point3F(0, 0, 60));
      return m;
   }
}

// Mesa's rasterizer and filtering may round a few values differently between versions.
constexpr U32 Tolerance = 6;

TEST_F(TerrainRenderPixelTest, TheHillsFromTwoCameras)
{
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter"), nullptr);
   render(nearCamera());
   EXPECT_TRUE(frameMatches("terrainNear", Tolerance));
   render(farCamera());
   EXPECT_TRUE(frameMatches("terrainFar", Tolerance));
}

TEST_F(TerrainRenderPixelTest, TheRendererSaysNothingAndLeavesTheFrontFaceClockwise)
{
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter"), nullptr);
   PrintedLines printed;
   glFrontFace(GL_CCW);
   render(nearCamera());
   GLint frontFace = 0;
   glGetIntegerv(GL_FRONT_FACE, &frontFace);
   EXPECT_EQ(frontFace, GLint(GL_CW));
   // Without the texture units it needs the block is not drawn, and nothing is said.
   const bool multitexture = gGLState.multitexture;
   gGLState.multitexture = false;
   render(nearCamera());
   render(farCamera());
   gGLState.multitexture = multitexture;
   EXPECT_EQ(printed.count(), 0u) << (printed.count() ? printed.lines()[0].text : "");
}

TEST_F(TerrainRenderPixelTest, AJoiningClientAsksForTheTexturesItLacksAndLoadsTheSameBlockOnceTheyArrive)
{
   writeStandardContent();
   // The client lacks the rock and the detail texture.
   std::filesystem::rename("t/rock.png", "rock.kept");
   const auto ghostFor = [this](const char* detail)
   {
      TerrainBlock* server = new TerrainBlock;
      server->setFileName("t/hills.ter");
      EXPECT_TRUE(server->registerObject());
      mObjects.push_back(server);
      GhostBlock* ghost = new GhostBlock;
      ghost->setFileName("t/hills.ter");
      ghost->makeGhost();
      ghost->setFileCRC(server->getFileCRC());
      ghost->setDataField(gStringTable->insert("detailTexture"), nullptr, detail);
      return ghost;
   };
   // Registers the ghost as the client's connection does, collecting the files it lacks (`required`
   // is false for the retry after downloads that brought nothing) into `logged`.
   const auto add = [](GhostBlock* ghost, bool required, std::vector<std::string>& logged)
   {
      gResourceManager->setMissingFileLogging(required);
      gResourceManager->clearMissingFileList();
      NetConnection::requireFilesFlag = required;
      const bool added = ghost->registerObject();
      NetConnection::requireFilesFlag = false;
      Vector<char*> missing;
      gResourceManager->getMissingFileList(missing);
      logged.clear();
      for (char* file : missing)
      {
         logged.emplace_back(file);
         kvFree(file);
      }
      gResourceManager->setMissingFileLogging(false);
      return added;
   };
   const auto has = [](const std::vector<std::string>& logged, const char* name)
   {
      for (const std::string& file : logged)
         if (file.rfind(name, 0) == 0)
            return true;
      return false;
   };
   GhostBlock* ghost = ghostFor("late/detail");
   std::vector<std::string> logged;
   EXPECT_FALSE(add(ghost, true, logged));
   EXPECT_TRUE(has(logged, "late/detail"));
   EXPECT_TRUE(has(logged, "t/rock")) << "both are asked for at once";
   // The detail texture has arrived, not the rock: the same block, tried again, still fails.
   ASSERT_TRUE(writeTexture("late/detail.png", ColorI(60, 60, 60), ColorI(200, 200, 200), 64, 4));
   EXPECT_FALSE(add(ghost, true, logged));
   EXPECT_TRUE(has(logged, "t/rock"));
   // With the rock it loads, with its detail texture.
   std::filesystem::rename("rock.kept", "t/rock.png");
   ASSERT_TRUE(add(ghost, true, logged));
   mObjects.push_back(ghost);
   EXPECT_TRUE(ghost->getDetailTexture());
   EXPECT_NE(ghost->getLightMap(), nullptr);

   // The server lacked the detail texture too: the ground is drawn without it.
   GhostBlock* plain = ghostFor("never/detail");
   ASSERT_TRUE(add(plain, false, logged));
   mObjects.push_back(plain);
   EXPECT_FALSE(plain->getDetailTexture());
}

TEST_F(TerrainRenderPixelTest, DetailAndBumpsOnAndOffAndBothEmbossVariants)
{
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter", "t/detail", "t/bump"), nullptr);
   // A 128-pixel frame: detail within 16 units of the camera, bumps within 76.
   constexpr S32 Size = 128;
   const MatrixF camera = lookAt(Point3F(0, -6, hills(128, 127) + 3.0f), Point3F(0, 6, hills(128, 128)));
   auto frame = []
   {
      glReadBuffer(GL_BACK);
      return readPixelsToBitmap(0, 0, Size, Size);
   };
   TerrainRender::smEnableDetails = false;
   TerrainRender::smEnableEmbossBumps = false;
   render(camera, Size);
   const std::unique_ptr<GBitmap> plain = frame();
   EXPECT_TRUE(matchesReferenceImage(*plain, "terrainPlain", Tolerance));

   TerrainRender::smEnableDetails = true;
   render(camera, Size);
   const std::unique_ptr<GBitmap> detail = frame();
   EXPECT_TRUE(matchesReferenceImage(*detail, "terrainDetail", Tolerance));
   EXPECT_GT(differingPixels(*plain, *detail), U32(Size * Size / 32)); // the pass shows near the camera

   TerrainRender::smEnableDetails = false;
   TerrainRender::smEnableEmbossBumps = true;
   render(camera, Size);
   const std::unique_ptr<GBitmap> bumps = frame();
   EXPECT_TRUE(matchesReferenceImage(*bumps, "terrainBumpsGL", Tolerance));
   EXPECT_GT(differingPixels(*plain, *bumps), U32(Size * Size / 8));
   Con::setVariable("$pref::Video::displayDevice", "D3D");
   render(camera, Size);
   EXPECT_TRUE(matchesReferenceImage(*frame(), "terrainBumpsD3D", Tolerance));
}

TEST_F(TerrainRenderPixelTest, WithoutASunTheEmbossTakesTheDefaultLightsDirection)
{
   // L is minus the direction of special light 0; an empty slot gives the default light, whose
   // direction is (0, 0, 1): L = (0, 0, -1), as a registered sun shining straight up gives.
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter", nullptr, "t/bump"), nullptr);
   constexpr S32 Size = 128;
   const MatrixF camera = lookAt(Point3F(0, -6, hills(128, 127) + 3.0f), Point3F(0, 6, hills(128, 128)));
   TerrainRender::smEnableDetails = false;
   TerrainRender::smEnableEmbossBumps = true;
   auto frameWith = [&](bool registered, const Point3F& direction)
   {
      gSunRegistered = registered;
      gSun.direction = direction;
      render(camera, Size);
      glReadBuffer(GL_BACK);
      return readPixelsToBitmap(0, 0, Size, Size);
   };
   const std::unique_ptr<GBitmap> sunless = frameWith(false, Point3F(0.5f, 0.6f, -0.62f));
   const std::unique_ptr<GBitmap> up = frameWith(true, Point3F(0, 0, 1));
   const std::unique_ptr<GBitmap> down = frameWith(true, Point3F(0, 0, -1));
   EXPECT_EQ(differingPixels(*sunless, *up), 0u);
   EXPECT_GT(differingPixels(*sunless, *down), U32(Size * Size / 64));
}

TEST_F(TerrainRenderPixelTest, FogOverTheFarGround)
{
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter"), nullptr);
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(60.0f);
   Con::setFloatVariable("farDistance", 1.0f); // a script's value does not last
   render(lookAt(Point3F(-40, -60, 150), Point3F(100, 300, 60)), FrameSize, ColorI(153, 178, 230));
   EXPECT_TRUE(frameMatches("terrainFog", Tolerance));
   EXPECT_EQ(Con::getFloatVariable("farDistance"), 500.0f);
}

TEST_F(TerrainRenderPixelTest, ADynamicLightBrightensTheGroundUnderIt)
{
   writeStandardContent();
   GhostBlock* block = addTerrain("t/hills.ter");
   ASSERT_NE(block, nullptr);
   const Point3F centre(10, 10, hills(129, 129));
   const MatrixF camera = lookAt(centre + Point3F(0, -40, 30), centre);
   render(camera);
   const std::unique_ptr<GBitmap> dark = readFrame();
   gLightOn = true;
   gLight.type = LightInfo::Point;
   gLight.pos = centre + Point3F(0, 0, 3);
   gLight.radius = 14.0f;
   gLight.color = ColorF(1.0f, 0.3f, 0.1f);
   render(camera);
   EXPECT_TRUE(frameMatches("terrainLight", Tolerance));
   // The centre of the frame is redder than without the light.
   ColorI before, after;
   ASSERT_TRUE(dark->getColor(FrameSize / 2, FrameSize / 2, before));
   ASSERT_TRUE(readFrame()->getColor(FrameSize / 2, FrameSize / 2, after));
   EXPECT_GT(after.red, before.red + 20);
}

// The block chooses the lights of its visible range before it draws and switches the GL lights
// off after, through the lighting's hooks.
TEST_F(TerrainRenderPixelTest, TheBlockChoosesItsLightsAroundTheCamera)
{
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter"), nullptr);
   static std::vector<std::string> calls;
   static Point3F centre;
   static F32 radius = 0.0f;
   static S32 maxLights = 0;
   calls.clear();
   LightManagerHooks hooks = getLightManagerHooks();
   hooks.setupLightsInRadius = [](SceneObject* object, const Point3F& c, F32 r, S32 max)
   {
      calls.push_back(dynamic_cast<TerrainBlock*>(object) ? "choose" : "other");
      centre = c;
      radius = r;
      maxLights = max;
      return 0;
   };
   hooks.resetGLLights = [] { calls.push_back("reset"); };
   setLightManagerHooks(&hooks);
   const MatrixF camera = lookAt(Point3F(-40, -60, 150), Point3F(100, 300, 60));
   render(camera);
   EXPECT_EQ(calls, (std::vector<std::string>{ "choose", "reset" }));
   EXPECT_LT((centre - camera.getPosition()).len(), 0.01f);
   EXPECT_EQ(radius, gClientSceneGraph->getVisibleDistance());
   EXPECT_EQ(maxLights, 31);
}

TEST_F(TerrainRenderPixelTest, TilesAroundTheBlockWithAHoleOnlyInTheBlock)
{
   writeStandardContent();
   GhostBlock* block = addTerrain("t/hills.ter");
   ASSERT_NE(block, nullptr);
   // A hole over the block's corner squares (0..47, 0..47); the tiles beside it stay whole.
   Vector<S32> runs;
   for (S32 row = 0; row < 48; row++)
      runs.push_back((row * 256) | 48 << 16);
   block->setEmptySquareRuns(runs);
   ASSERT_TRUE(block->unpackEmpties());
   render(lookAt(Point3F(-1024, -1300, 700), Point3F(-1024, -1024, 60)), FrameSize, ColorI(255, 0, 255));
   EXPECT_TRUE(frameMatches("terrainTiles", Tolerance));
}

TEST_F(TerrainRenderPixelTest, FlatColouredTerrainShowsNoCrackFromAnyCamera)
{
   ASSERT_TRUE(writeTexture("t/grass.png", ColorI(255, 255, 255), ColorI(255, 255, 255)));
   ASSERT_TRUE(writeTexture("common/lighting/lightFalloffMono.png", ColorI(255, 255, 255), ColorI(255, 255, 255), 64));
   // Rough ground: large midpoint errors, so that neighbouring chunks differ in level.
   const auto rough = [](U32 x, U32 y) { return hills(x, y) + F32((x * 73 + y * 151 + x * y * 7) % 17) * 0.6f; };
   writeTerrain("t/flat.ter", rough, false);
   GhostBlock* block = addTerrain("t/flat.ter", nullptr, nullptr, false);
   ASSERT_NE(block, nullptr);
   TerrainRender::smEnableDetails = false;
   TerrainRender::smEnableEmbossBumps = false;

   constexpr S32 Size = 200;
   const ColorI clear(255, 0, 255);
   const MatrixF cameras[] = {
      lookAt(Point3F(0, 0, 300), Point3F(30, 60, 0)),                          // down at the hills
      lookAt(Point3F(-700, -20, 120), Point3F(600, 10, 40)),                   // grazing, across the block
      lookAt(Point3F(300, 300, hills(165, 165) + 12), Point3F(900, 800, 40)),  // low over the ground
      lookAt(Point3F(-1000, -1000, 90), Point3F(-2000, -1500, 20)),            // across the tile border
      lookAt(Point3F(500, -300, hills(190, 90) + 11), Point3F(-400, 200, 30)), // grazing the other way
      lookAt(Point3F(140000, 140000, 300), Point3F(140030, 140060, 0)),        // 68 tiles out
   };
   const F32 lowest = F32(block->findSquare(8, 0, 0)->minHeight) / 32.0f;
   const F32 far = gClientSceneGraph->getVisibleDistance();
   for (const MatrixF& camera : cameras)
   {
      render(camera, Size, clear);
      glReadBuffer(GL_BACK);
      const std::unique_ptr<GBitmap> frame = readPixelsToBitmap(0, 0, Size, Size);
      const Point3F eye = camera.getPosition();
      // A ray that reaches the lowest ground well inside the far distance meets the surface at
      // any detail level (the tiles have no holes): its pixel must show terrain.
      S32 checked = 0, cracks = 0;
      for (S32 py = 0; py < Size; py++)
         for (S32 px = 0; px < Size; px++)
         {
            const F64 cx = -HalfWidth + (px + 0.5) / Size * 2 * HalfWidth;
            const F64 cz = HalfWidth - (py + 0.5) / Size * 2 * HalfWidth;
            Point3F dir;
            camera.mulV(Point3F(F32(cx), 0.1f, F32(cz)), &dir);
            dir.normalize();
            if (dir.z >= 0.0f || (eye.z - lowest) / -dir.z > 0.9f * far)
               continue;
            checked++;
            const U8* p = frame->getAddress(px, py);
            cracks += p[0] > 200 && p[1] < 60 && p[2] > 200;
         }
      EXPECT_GT(checked, Size * Size / 4);
      EXPECT_EQ(cracks, 0);
   }
}

//------------------------------------------------------------------------------
// The texture cache across frames

TEST_F(TerrainRenderPixelTest, MovingBackAndForthWithinTheCacheBuildsNothingNew)
{
   writeStandardContent();
   GhostBlock* block = addTerrain("t/hills.ter");
   ASSERT_NE(block, nullptr);
   block->setTiling(false);
   // A wide frame: near squares take textures of levels below 6.
   constexpr S32 Size = 400;
   const MatrixF a = lookAt(Point3F(0, 0, 200), Point3F(0, 300, 60));
   const MatrixF b = lookAt(Point3F(0, 0, 200), Point3F(0, -300, 60));
   render(a, Size);
   render(b, Size);
   const S32 built = TerrainRender::smDynamicTextureCount;
   EXPECT_GT(built, 0);
   EXPECT_GT(TerrainRender::getCachedSquareCount() - TerrainRender::getCachedSquareCount(6), 0u);
   render(a, Size);
   render(b, Size);
   render(a, Size);
   EXPECT_EQ(TerrainRender::smDynamicTextureCount, built);
   EXPECT_EQ(Con::getIntVariable("$Pelmor::dynamicTextureCount"), built);
   EXPECT_EQ(Con::getIntVariable("$Pelmor::staticTextureCount"), TerrainRender::smStaticTextureCount);

   // A cache of 0 keeps only the squares drawn in the last frame (and those of level 6).
   TerrainRender::smTextureCacheSize = 0;
   const S32 drawnBefore = TerrainRender::smStaticTextureCount;
   render(b, Size);
   const S32 drawn = TerrainRender::smStaticTextureCount - drawnBefore;
   EXPECT_EQ(TerrainRender::smDynamicTextureCount, built);
   EXPECT_LE(S32(TerrainRender::getCachedSquareCount() - TerrainRender::getCachedSquareCount(6)), drawn);
   render(b, Size);
   EXPECT_EQ(TerrainRender::smDynamicTextureCount, built); // the frame's own squares stay
   render(a, Size);
   EXPECT_GT(TerrainRender::smDynamicTextureCount, built); // a's were thrown away
}

TEST_F(TerrainRenderPixelTest, ASquareSeenInSeveralTilesIsBuiltOnce)
{
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter"), nullptr);
   TerrainRender::smTexDetail = 4; // every square takes its texture at level 6
   gClientSceneGraph->setVisibleDistance(5000.0f);
   gClientSceneGraph->setFogDistance(5000.0f);
   const S32 built = TerrainRender::smDynamicTextureCount;
   const S32 drawn = TerrainRender::smStaticTextureCount;
   render(lookAt(Point3F(0, 0, 3000), Point3F(0, 1, 0)));
   // The whole block and the edges of the tiles around it: every one of the 16 squares shows,
   // those at the block's borders twice or more, each built once.
   EXPECT_EQ(TerrainRender::smStaticTextureCount - drawn, 16);
   EXPECT_EQ(TerrainRender::smDynamicTextureCount - built, 16);
   EXPECT_EQ(TerrainRender::getCachedSquareCount(), 16u);
}

TEST_F(TerrainRenderPixelTest, EditsAndLightingModeChangesRebuildWhatTheyTouch)
{
   writeStandardContent();
   GhostBlock* block = addTerrain("t/hills.ter");
   ASSERT_NE(block, nullptr);
   TerrainRender::smTexDetail = 4;
   block->setTiling(false);
   gClientSceneGraph->setVisibleDistance(5000.0f);
   gClientSceneGraph->setFogDistance(5000.0f);
   const MatrixF camera = lookAt(Point3F(0, 0, 3000), Point3F(0, 1, 0));
   render(camera);
   ASSERT_EQ(TerrainRender::getCachedSquareCount(), 16u);
   const S32 built = TerrainRender::smDynamicTextureCount;

   // An edit of one square inside a level-6 square rebuilds that square; one on a corner of four
   // squares rebuilds all four.
   block->updateGridMaterials(Point2I(70, 70), Point2I(71, 71));
   EXPECT_EQ(TerrainRender::getCachedSquareCount(), 15u);
   block->updateGridMaterials(Point2I(128, 128), Point2I(129, 129));
   EXPECT_EQ(TerrainRender::getCachedSquareCount(), 12u);
   render(camera);
   EXPECT_EQ(TerrainRender::smDynamicTextureCount - built, 4);

   // Blended lighting switched on: every square is built again, from the grey light.
   gBlendedLighting = true;
   render(camera);
   EXPECT_EQ(TerrainRender::smDynamicTextureCount - built, 4 + 16);
   EXPECT_NE(block->getGreyLightBitmap(), nullptr);
   EXPECT_TRUE(block->getLightMapTexture());
}

TEST_F(TerrainRenderPixelTest, AFullUpdateLoadsTheReceivedTexturesWithoutTheAddsMissingBumpError)
{
   writeStandardContent();
   const char* const missingBump = "Error: missing bump map texture";
   U32 missingBumpErrors = 0;
   GhostBlock* ghost = nullptr;
   {
      PrintedLines printed;
      ghost = addTerrain("t/hills.ter", nullptr, "t/nobump", false);
      missingBumpErrors += U32(printed.occurrencesOfText(missingBump));
   }
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(missingBumpErrors, 1u); // the add's
   EXPECT_FALSE(ghost->getBumpTexture());

   // The server's full updates: the same missing bump texture again, then a detail and a bump
   // texture that are there.
   TerrainBlock* server = new TerrainBlock;
   server->setFileName("t/hills.ter");
   server->setDataField(gStringTable->insert("bumpTexture"), nullptr, "t/nobump");
   ASSERT_TRUE(server->registerObject());
   mObjects.push_back(server);
   const auto update = [&]
   {
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(nullptr, TerrainBlock::FullUpdateMask, &out);
      BitStream in(buffer, S32(out.getPosition()) + 1);
      {
         PrintedLines printed;
         ghost->unpackUpdate(nullptr, &in);
         missingBumpErrors += U32(printed.occurrencesOfText(missingBump));
      }
      EXPECT_TRUE(in.isValid());
   };
   update();
   EXPECT_EQ(missingBumpErrors, 1u);
   EXPECT_FALSE(ghost->getBumpTexture());
   server->setDataField(gStringTable->insert("detailTexture"), nullptr, "t/detail");
   server->setDataField(gStringTable->insert("bumpTexture"), nullptr, "t/bump");
   update();
   EXPECT_EQ(missingBumpErrors, 1u);
   EXPECT_TRUE(ghost->getDetailTexture());
   EXPECT_TRUE(ghost->getBumpTexture());
   EXPECT_TRUE(ghost->getInvertedBumpTexture());
}

namespace
{
   /// Draws made with the fog unit 2 texturing, and those of them outside a base pass (unit 1 then
   /// generates the light map's coordinates only in the base pass).
   U32 gFogUnitDraws = 0;
   U32 gFogUnitDrawsOutsideBasePass = 0;

   void probeFogUnit(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      GLint active = 0;
      glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
      glActiveTextureARB(GL_TEXTURE0_ARB + 2);
      const bool fog = glIsEnabled(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB + 1);
      const bool basePass = glIsEnabled(GL_TEXTURE_GEN_S);
      glActiveTextureARB(GLenum(active));
      gFogUnitDraws += fog;
      gFogUnitDrawsOutsideBasePass += fog && !basePass;
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }
}

TEST_F(TerrainRenderPixelTest, BlendedLightingFogsOnlyTheBasePassesOnUnit2)
{
   writeStandardContent();
   ASSERT_NE(addTerrain("t/hills.ter", "t/detail", "t/bump"), nullptr);
   gBlendedLighting = true;
   TerrainRender::smEnableDetails = true;
   TerrainRender::smEnableEmbossBumps = true;
   // Looking down from 20 units: every square in view is within the bump distance, so the first
   // batch has an emboss pass before its base pass.
   const MatrixF camera = lookAt(Point3F(0, 0, hills(128, 128) + 20.0f), Point3F(0, 2, hills(128, 128)));
   // The second frame finds every texture square built: nothing else touches the units before the
   // first batch.
   render(camera);
   gFogUnitDraws = gFogUnitDrawsOutsideBasePass = 0;
   OpenGL::gTable.fn_glDrawElements.active = probeFogUnit;
   render(camera);
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
   EXPECT_GT(gFogUnitDraws, 0u);
   EXPECT_EQ(gFogUnitDrawsOutsideBasePass, 0u);
}
