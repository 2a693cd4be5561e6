// A relit scene drawn: the room's shadow on the ground seen from above after a headless relight,
// the lamp's lexels in the room's own light map seen from inside, and a mission lighting filter
// tinting the same relight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "game/missionLightingFilter.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "lighting/sceneLighting.h"
#include "platform/platformWindow.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/sun.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "terrain/terrainInstall.h"

#include "relightTestObjects.h"

namespace sceneLightingViewPixelTest
{
   using RelightTestObjects::GhostInterior;
   using RelightTestObjects::GhostSun;
   using RelightTestObjects::GhostTerrain;
   using RelightTestObjects::Lamp;

   class GhostFilter : public vgMissionLightingFilter
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   constexpr S32 Width = 128, Height = 96;
   // Mesa's rasterizer and filtering may round a few values differently between versions.
   constexpr U32 Tolerance = 6;
   constexpr U32 LargeFrame = 16 * 1024 * 1024;
   /// From above and a little south: the room (invisible from outside, its walls face in) and its
   /// shadow mid-frame, open ground all round.
   const Point3F AboveEye(10, -15, 75), AboveTarget(10, 8, 10);

   SimGroup* gConnection = nullptr;

   /// The mean of each channel over a rectangle of a frame.
   ColorF meanColour(const GBitmap& frame, S32 x0, S32 y0, S32 x1, S32 y1)
   {
      F64 sum[3] = { 0, 0, 0 };
      for (S32 y = y0; y < y1; y++)
         for (S32 x = x0; x < x1; x++)
         {
            const U8* p = frame.getAddress(x, y);
            for (U32 c = 0; c < 3; c++)
               sum[c] += p[c];
         }
      const F64 n = F64(x1 - x0) * F64(y1 - y0) * 255.0;
      return ColorF(F32(sum[0] / n), F32(sum[1] / n), F32(sum[2] / n), 1);
   }

   class SceneLightingViewPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         // Views over a whole block take more than the game's frame allocator.
         if (FrameAllocator::getHighWaterMark() < LargeFrame)
         {
            FrameAllocator::destroy();
            FrameAllocator::init(LargeFrame);
         }
         Sim::init();
         // The scene graph's hooks are the program's environment's, kept for the tests after this.
         installInteriorResource();
         installTerrain();
         installMissionLightingFilter();
         createSceneGraphs();
         Con::setVariable("$pref::Video::displayDevice", "OpenGL");
         gClientSceneGraph->setVisibleDistance(900.0f);
         gClientSceneGraph->setFogDistance(900.0f);

         writeFile("missions/test.mis", "// a mission\n");
         Con::setVariable("$Client::MissionFile", "missions/test.mis");
         writeContent();
         gConnection = new SimGroup;
         ASSERT_TRUE(gConnection->registerObject());
         SceneRelightHooks hooks;
         hooks.getGameConnection = [] { return gConnection; };
         hooks.getMissionCRC = [] { return U32(0x5EED); };
         SceneLighting::setHooks(&hooks);
         addTerrain();
         addInterior(Point3F(0, 0, 20));
         addSun();
         addLamp(Point3F(3, 4, 27));
      }

      void TearDown() override
      {
         SceneLighting::setHooks(nullptr);
         for (U32 i = U32(objects.size()); i-- > 0;)
            objects[i]->deleteObject();
         objects.clear();
         if (gConnection)
            gConnection->deleteObject();
         gConnection = nullptr;
         destroySceneGraphs();
         removeMissionLightingFilter();
         removeTerrain();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      void writeContent()
      {
         InteriorResource file;
         file.detailLevels.push_back(InteriorBuilder::buildRooms(1));
         std::vector<U8> bytes(1 << 20);
         MemStream out(U32(bytes.size()), bytes.data());
         ASSERT_TRUE(file.write(out));
         writeFile("interiors/room.dif", std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
         GBitmap grey(8, 8, false, RGB);
         std::memset(grey.getWritableBits(), 128, 8 * 8 * 3);
         ASSERT_TRUE(writePNGFile(grey, "interiors/wall.png"));
         ASSERT_TRUE(writePNGFile(grey, "interiors/floor.png"));

         TerrainFile terrainFile;
         for (U32 i = 0; i < 256 * 256; i++)
            terrainFile.heightMap[i] = U16(10 * 32);
         terrainFile.materialNames[0] = gStringTable->insert("t/ground", true);
         std::memset(terrainFile.ensureAlphaMap(0), 255, 65536);
         terrainFile.buildGridMap();
         ASSERT_TRUE(terrainFile.save("t/flat.ter"));
         // A mid grey ground with a faint check: the terrain doubles its light, and must not saturate.
         GBitmap ground(64, 64, false, RGB);
         for (U32 y = 0; y < 64; y++)
            for (U32 x = 0; x < 64; x++)
            {
               U8* p = ground.getAddress(x, y);
               p[0] = p[1] = p[2] = ((x / 16) + (y / 16)) % 2 ? 100 : 90;
            }
         ASSERT_TRUE(writePNGFile(ground, "t/ground.png"));
      }

      void addTerrain()
      {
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
         InteriorInstance* server = new InteriorInstance;
         server->setInteriorFile("interiors/room.dif");
         ASSERT_TRUE(server->registerObject());
         objects.push_back(server);
         GhostInterior* ghost = new GhostInterior;
         ghost->setInteriorFile("interiors/room.dif");
         ghost->makeGhost(server->getCRC());
         MatrixF at(true);
         at.setPosition(position);
         ghost->setTransform(at);
         ASSERT_TRUE(ghost->registerObject());
         objects.push_back(ghost);
      }

      void addSun()
      {
         GhostSun* sun = new GhostSun;
         sun->makeGhost();
         sun->setColours(ColorF(0.6f, 0.6f, 0.6f, 1), ColorF(0.2f, 0.2f, 0.2f, 1));
         ASSERT_TRUE(sun->registerObject());
         objects.push_back(sun);
         LightInfo& light = const_cast<LightInfo&>(sun->getLight());
         light.direction = Point3F(0.3f, 0.2f, -0.93f);
         light.direction.normalize();
      }

      /// A lamp inside the room: its walls face in, so only a view from inside shows it lit.
      void addLamp(const Point3F& position)
      {
         Lamp* lamp = new Lamp;
         lamp->light.type = LightInfo::StaticPoint;
         lamp->light.pos = position;
         lamp->light.color = ColorF(1, 0.8f, 0.5f, 1);
         lamp->light.radius = 12;
         ASSERT_TRUE(lamp->registerObject());
         Sim::getLightSet()->addObject(lamp);
         objects.push_back(lamp);
      }

      /// A client filter of the outside zone tinting by `tint`.
      void addFilter(const ColorF& tint)
      {
         vgMissionLightingFilterData* data = new vgMissionLightingFilterData;
         data->lightingFilter = tint;
         ASSERT_TRUE(data->registerObject());
         objects.push_back(data);
         GhostFilter* filter = new GhostFilter;
         filter->makeGhost();
         ASSERT_TRUE(filter->setDataBlock(data));
         ASSERT_TRUE(filter->registerObject());
         objects.push_back(filter);
         ASSERT_EQ(filter->getFilterData(), data);
      }

      void relight()
      {
         ASSERT_TRUE(SceneLighting::lightScene("", SceneLighting::ForceAlways));
         for (U32 i = 0; i < 10000 && SceneLighting::isLighting(); i++)
            Sim::advanceTime(1);
         ASSERT_FALSE(SceneLighting::isLighting());
      }

      /// The scene from `eye`, in a Width x Height frame at the window's bottom-left.
      static std::unique_ptr<GBitmap> render(const Point3F& eye, const Point3F& target, U32 mask = ~0u)
      {
         S32 width = 0, height = 0;
         Platform::getWindowSize(width, height);
         dgl::setViewport(RectI(0, height - Height, Width, Height));
         glClearColor(0, 0, 0, 1);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         dgl::setFrustum(-0.04, 0.04, -0.03, 0.03, 0.1, 1000.0);
         glMatrixMode(GL_MODELVIEW);
         MatrixF view = lookAt(eye, target);
         view.affineInverse();
         dgl::loadMatrix(view);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
         gClientSceneGraph->renderScene(mask);
         glDisable(GL_DEPTH_TEST);
         glReadBuffer(GL_BACK);
         return readPixelsToBitmap(0, 0, Width, Height);
      }

      std::vector<SimObject*> objects;
      GhostTerrain* terrain = nullptr;
   };
}

using namespace sceneLightingViewPixelTest;

TEST_F(SceneLightingViewPixelTest, RoomAndItsShadowOnTheGround)
{
   // Inside, before the relight the room shows the builder's base light map.
   const Point3F insideEye(5, 0.5f, 29), insideTarget(5, 7, 20);
   const std::unique_ptr<GBitmap> before = render(insideEye, insideTarget);
   relight();
   const std::unique_ptr<GBitmap> above = render(AboveEye, AboveTarget);
   EXPECT_TRUE(matchesReferenceImage(*above, "lightingRoomShadow", Tolerance));
   // The ground under the room, down the sun, is darker than open ground in the same frame.
   const ColorF shaded = meanColour(*above, 58, 46, 74, 54);
   const ColorF open = meanColour(*above, 100, 8, 124, 24);
   EXPECT_LT(shaded.green * 2.0f, open.green) << shaded.green << " vs " << open.green;

   // The lamp's relit lexels show in the room's own light map, brighter than the base.
   const std::unique_ptr<GBitmap> inside = render(insideEye, insideTarget);
   EXPECT_TRUE(matchesReferenceImage(*inside, "lightingRoomInside", Tolerance));
   U32 brighter = 0;
   for (S32 y = 0; y < Height; y++)
      for (S32 x = 0; x < Width; x++)
      {
         const U8* p = inside->getAddress(x, y);
         const U8* q = before->getAddress(x, y);
         brighter += p[0] + p[1] + p[2] > q[0] + q[1] + q[2] + 60;
      }
   EXPECT_GT(brighter, U32(Width * Height / 20));
}

TEST_F(SceneLightingViewPixelTest, FilterTintsTheRelitGround)
{
   relight();
   const ColorF plain = meanColour(*render(AboveEye, AboveTarget), 100, 8, 124, 24);
   addFilter(ColorF(1, 0.5f, 0.4f, 1));
   relight();
   const std::unique_ptr<GBitmap> tinted = render(AboveEye, AboveTarget);
   EXPECT_TRUE(matchesReferenceImage(*tinted, "lightingFilterTint", Tolerance));
   // Red rises against green and blue on open ground; the shadow keeps the room's outline.
   const ColorF open = meanColour(*tinted, 100, 8, 124, 24);
   EXPECT_GT(open.red / open.green, 1.5f * plain.red / plain.green) << open.red << " " << open.green;
   EXPECT_GT(open.red / open.blue, 1.5f * plain.red / plain.blue) << open.red << " " << open.blue;
   EXPECT_LT(meanColour(*tinted, 58, 46, 74, 54).red * 1.5f, open.red);
}
