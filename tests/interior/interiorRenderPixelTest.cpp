// The demo building, compiled from its map, placed as a client interior and drawn through the
// client scene graph from outside: light maps on two texture units, the vertex-coloured path of a
// one-unit card, and fog by coordinate; and the batch plan of the surface passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "dgl/glBinding.h"
#include "dgl/materialList.h"
#include "dgl/pixelTestSupport.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorRes.h"
#include "mapCompiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"

namespace interiorRenderPixelTest
{
   class Instance : public InteriorInstance
   {
   public:
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   /// 16 x 16 texels of two colours in 4-texel checks.
   GBitmap renderChecks(const ColorI& a, const ColorI& b)
   {
      GBitmap bitmap(16, 16, false, RGB);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
            bitmap.setColor(x, y, ((x / 4) + (y / 4)) % 2 ? a : b);
      return bitmap;
   }

   /// Whether two frames agree within `tolerance` on every channel.
   ::testing::AssertionResult sameFrame(const GBitmap& a, const GBitmap& b, U32 tolerance)
   {
      for (U32 y = 0; y < a.getHeight(); y++)
         for (U32 x = 0; x < a.getWidth(); x++)
         {
            ColorI ca, cb;
            a.getColor(x, y, ca);
            b.getColor(x, y, cb);
            if (std::abs(S32(ca.red) - S32(cb.red)) > S32(tolerance) ||
                std::abs(S32(ca.green) - S32(cb.green)) > S32(tolerance) ||
                std::abs(S32(ca.blue) - S32(cb.blue)) > S32(tolerance))
               return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " differs";
         }
      return ::testing::AssertionSuccess();
   }

   /// Restores the switches a test turns.
   struct Switches
   {
      RendererPreferences prefs = gRendererPrefs;
      bool texturedFog = InteriorInstance::smTexturedFog;
      ~Switches()
      {
         gRendererPrefs = prefs;
         InteriorInstance::smTexturedFog = texturedFog;
      }
   };

   class InteriorRenderPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         NetStringTable::create();
         installInteriorResource();
         installInteriorMapResource();
         installSceneGraph();
         createSceneGraphs();

         const std::string source =
            ScratchDirectory::readFile(std::string(KAVREL_TEST_DATA) + "/../../tools/mapToDif/maps/demoBuilding.map");
         writeFile("interiors/demoBuilding.map", source);
         Resource<InteriorMapResource> map = gResourceManager->load("interiors/demoBuilding.map");
         ASSERT_TRUE(bool(map));
         InteriorResource file;
         file.detailLevels.push_back(MapCompiler::compile(*map));
         ASSERT_NE(file.detailLevels[0], nullptr);
         std::vector<U8> bytes(1 << 22);
         MemStream out(U32(bytes.size()), bytes.data());
         ASSERT_TRUE(file.write(out));
         writeFile("interiors/demo.dif", std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(150, 140, 120), ColorI(110, 100, 90)), "interiors/stone.png"));
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(90, 90, 90), ColorI(140, 140, 140)), "interiors/floor.png"));
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(170, 60, 40), ColorI(120, 40, 30)), "interiors/roof.png"));
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(40, 60, 160), ColorI(60, 90, 200)), "interiors/ceiling.png"));

         Instance* server = new Instance;
         server->setInteriorFile("interiors/demo.dif");
         ASSERT_TRUE(server->registerObject());
         mObjects.push_back(server);
         Instance* ghost = new Instance;
         ghost->setInteriorFile("interiors/demo.dif");
         ghost->makeGhost(server->getCRC());
         ASSERT_TRUE(ghost->registerObject());
         mObjects.push_back(ghost);
         mGhost = ghost;
      }
      void TearDown() override
      {
         for (SimObject* object : mObjects)
            object->deleteObject();
         mObjects.clear();
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         NetStringTable::destroy();
         PixelTest::TearDown();
      }

      /// The building from outside its doorway, with the depth test of the 3D view.
      void drawFromOutside()
      {
         beginView(lookAt(Point3F(18.0f, -14.0f, 12.0f), Point3F(8.0f, 6.0f, 2.0f)));
         glClear(GL_DEPTH_BUFFER_BIT);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
         gClientSceneGraph->renderScene(~0u);
         glDisable(GL_DEPTH_TEST);
      }

      std::vector<SimObject*> mObjects;
      Instance* mGhost = nullptr;
   };
}

using namespace interiorRenderPixelTest;

TEST_F(InteriorRenderPixelTest, LightMappedFromOutsideOnTwoUnitsAndOne)
{
   Switches restore;
   ASSERT_TRUE(mGhost->getDetailLevel(0)->preparedForRender);
   ASSERT_NE(mGhost->getLightMapHandle(), -1);
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   ASSERT_TRUE(gGLState.multitexture);
   ASSERT_EQ(Interior::chooseRenderPath(), gGLState.fogCoord ? Interior::PathARBFC : Interior::PathARB);
   drawFromOutside();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("interiorDemoOutside"));
   const std::unique_ptr<GBitmap> twoUnits = readFrame();

   // A one-unit card: light-map colours per vertex. The compiler's maps are flat per surface, so
   // the two agree up to the rounding of the colours.
   gRendererPrefs.disableARBMultitexture = true;
   ASSERT_EQ(Interior::chooseRenderPath(), gGLState.fogCoord ? Interior::PathVCFC : Interior::PathVCTF);
   drawFromOutside();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(sameFrame(*readFrame(), *twoUnits, 8));
}

TEST_F(InteriorRenderPixelTest, FogByCoordinate)
{
   if (!gGLState.fogCoord)
      GTEST_SKIP() << "no fog-coordinate extension";
   Switches restore;
   gClientSceneGraph->setFogColor(ColorF(0.6f, 0.7f, 0.9f, 1.0f));
   gClientSceneGraph->setVisibleDistance(40.0f);
   gClientSceneGraph->setFogDistance(5.0f);
   ASSERT_EQ(Interior::chooseRenderPath(), Interior::PathARBFC);
   drawFromOutside();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("interiorDemoFogged"));
}

TEST(InteriorRender, BatchesBreakAtTheBufferLimits)
{
   Interior level;
   struct Case
   {
      std::vector<U32> windings;
      std::vector<U32> vertices, indices;
   };
   const Case cases[] = {
      { { 511 }, { 511 }, { 3 * 509 } },
      { { 10, 511 }, { 10, 511 }, { 24, 3 * 509 } },
      { { 200, 200, 200 }, { 400, 200 }, { 3 * 396, 3 * 198 } },
      { { 3 }, { 3 }, { 3 } },
      { { 2 }, {}, {} },
      { { 2, 3 }, { 5 }, { 3 } },
   };
   for (const Case& c : cases)
   {
      level.surfaces.clear();
      std::vector<U16> list;
      for (U32 w : c.windings)
      {
         InteriorSurface surface{};
         surface.windingCount = w;
         list.push_back(U16(level.surfaces.size()));
         level.surfaces.push_back(surface);
      }
      Vector<U32> vertices, indices;
      level.planBatches(list.data(), U32(list.size()), vertices, indices);
      EXPECT_EQ(std::vector<U32>(vertices.begin(), vertices.end()), c.vertices) << c.windings.size();
      EXPECT_EQ(std::vector<U32>(indices.begin(), indices.end()), c.indices) << c.windings.size();
   }
}

TEST_F(InteriorRenderPixelTest, DetailAdjustIsClampedByTheChoice)
{
   const F32 before = InteriorInstance::smDetailAdjust;
   const struct
   {
      F32 set, read;
   } cases[] = { { 0.1f, 0.3f }, { 5.0f, 1.0f }, { 0.5f, 0.5f } };
   for (const auto& c : cases)
   {
      InteriorInstance::smDetailAdjust = c.set;
      EXPECT_EQ(mGhost->chooseDetailLevel(nullptr, Point3F(0, 0, 0)), 0);
      EXPECT_FLOAT_EQ(InteriorInstance::smDetailAdjust, c.read) << c.set;
   }
   InteriorInstance::smDetailAdjust = before;
}

TEST_F(InteriorRenderPixelTest, AnimatedLightRefreshAddsToTheUnlitTexels)
{
   Interior* level = InteriorBuilder::buildRooms(1);
   level->surfaces[0].lightCount = 1;
   level->surfaces[0].lightStateInfoStart = 0;
   InteriorResource file;
   file.detailLevels.push_back(level);
   std::vector<U8> bytes(1 << 20);
   MemStream out(U32(bytes.size()), bytes.data());
   ASSERT_TRUE(file.write(out));
   writeFile("interiors/lit.dif", std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
   ASSERT_TRUE(writePNGFile(renderChecks(ColorI(200, 200, 200), ColorI(100, 100, 100)), "interiors/wall.png"));
   ASSERT_TRUE(writePNGFile(renderChecks(ColorI(90, 90, 90), ColorI(140, 140, 140)), "interiors/floor.png"));
   Instance* server = new Instance;
   server->setInteriorFile("interiors/lit.dif");
   ASSERT_TRUE(server->registerObject());
   mObjects.push_back(server);
   Instance* ghost = new Instance;
   ghost->setInteriorFile("interiors/lit.dif");
   ghost->makeGhost(server->getCRC());
   ASSERT_TRUE(ghost->registerObject());
   mObjects.push_back(ghost);

   Interior* detail = ghost->getDetailLevel(0);
   ASSERT_TRUE(detail->preparedForRender);
   InteriorLightInfo& info = const_cast<InteriorLightInfo&>(ghost->getLightInfo()[0]);
   ASSERT_FALSE(info.stateDataInfo.empty());
   const InteriorStateDataInfo& light = info.stateDataInfo[0];
   ASSERT_NE(light.intensityMap, nullptr);
   TextureHandle* texture = InteriorLMManager::getHandle(detail->lmHandle, ghost->getLightMapHandle(), 0);
   ASSERT_NE(texture, nullptr);
   const GBitmap unlit(*texture->getBitmap());
   const InteriorSurface& surface = detail->surfaces[0];

   // Twice on each upload path: a second refresh starts again from the unlit texels.
   for (const bool wholeTexture : { false, false, true, true })
   {
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", wholeTexture);
      ghost->updateLightMap(detail, info, 0);
      std::vector<U8> texels(unlit.getWidth() * unlit.getHeight() * 3);
      glBindTexture(GL_TEXTURE_2D, texture->getGLName());
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
      const U8 colour[3] = { light.curColor.red, light.curColor.green, light.curColor.blue };
      for (U32 y = 0; y < surface.mapSizeY; y++)
         for (U32 x = 0; x < surface.mapSizeX; x++)
         {
            const U8* before = unlit.getAddress(surface.mapOffsetX + x, surface.mapOffsetY + y);
            const U8* after = &texels[((surface.mapOffsetY + y) * unlit.getWidth() + surface.mapOffsetX + x) * 3];
            const U32 intensity = light.intensityMap[y * surface.mapSizeX + x];
            for (U32 c = 0; c < 3; c++)
               ASSERT_EQ(after[c], std::min(255u, before[c] + ((colour[c] * intensity + 128) >> 8)))
                  << wholeTexture << " " << x << ", " << y << " " << c;
         }
      EXPECT_EQ(std::memcmp(texture->getBitmap()->getBits(), unlit.getBits(), texels.size()), 0);
   }
   Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
}
