// Detail maps drawn by the interior renderer through the light manager's hooks: a room seen from
// inside, its floor material naming a checked detail texture; the walls keep the grey default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/materialPropertyMap.h"
#include "dgl/pixelTestSupport.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"

namespace interiorDetailMappingPixelTest
{
   // Stands in for the client's copy of a room without a connection: the ghost flag and the file's
   // CRC are set by hand.
   class GhostRoom : public InteriorInstance
   {
   public:
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   /// How many pixels of two frames differ by more than `step` on some channel.
   U32 differingPixels(const GBitmap& a, const GBitmap& b, S32 step)
   {
      // A pixel counts once, however many channels differ, and a difference equal to the step does
      // not count. Both frames must have the same size, as b is read at a's coordinates.
      U32 count = 0;
      for (U32 y = 0; y < a.getHeight(); y++)
         for (U32 x = 0; x < a.getWidth(); x++)
         {
            ColorI ca, cb;
            a.getColor(x, y, ca);
            b.getColor(x, y, cb);
            if (std::abs(S32(ca.red) - S32(cb.red)) > step || std::abs(S32(ca.green) - S32(cb.green)) > step ||
                std::abs(S32(ca.blue) - S32(cb.blue)) > step)
               count++;
         }
      return count;
   }

   class InteriorDetailMappingPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         installInteriorResource();
         createSceneGraphs();
         // Without this hook the renderer would draw no detail, and the tests would compare two
         // plain frames.
         ASSERT_NE(InteriorInstance::getRenderHooks().createDetailMapping, nullptr);

         InteriorResource file;
         file.detailLevels.push_back(InteriorBuilder::buildRooms(1));
         std::vector<U8> bytes(1 << 20);
         MemStream out(U32(bytes.size()), bytes.data());
         ASSERT_TRUE(file.write(out));
         writeFile("interiors/room.dif", std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
         // Walls and floor get the same flat grey, so a pattern in the frame can come just from
         // the detail texture.
         GBitmap grey(8, 8, false, RGB);
         std::memset(grey.getWritableBits(), 160, 8 * 8 * 3);
         ASSERT_TRUE(writePNGFile(grey, "interiors/wall.png"));
         ASSERT_TRUE(writePNGFile(grey, "interiors/floor.png"));
         GBitmap checks(16, 16, false, RGB);
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               U8* p = checks.getAddress(x, y);
               // Squares of 4 pixels: x = 5, y = 0 gives 1 + 0, odd, so 230; x = 5, y = 4 gives 1
               // + 1, even, so 30. Both lie far from the neutral 127, so the pattern shows
               // clearly.
               p[0] = p[1] = p[2] = ((x / 4) + (y / 4)) % 2 ? 230 : 30;
            }
         ASSERT_TRUE(writePNGFile(checks, "detail/checks.png"));
      }

      void TearDown() override
      {
         // Deletes the newest first, so the ghost goes before the server object and the property
         // map, and all of them before the scene graphs and the simulation.
         for (U32 i = U32(objects.size()); i-- > 0;)
            objects[i]->deleteObject();
         objects.clear();
         destroySceneGraphs();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// The property map naming the detail texture of `material`.
      void mapDetail(const char* material)
      {
         MaterialPropertyMap* map = new MaterialPropertyMap;
         // The test hands the map to nobody, so this name is what links it to the materials. Both
         // tests make it before they add the room.
         ASSERT_TRUE(map->registerObjectWithName("MaterialPropertyMap"));
         objects.push_back(map);
         const char* mapping[] = { material, "detail: detail/checks" };
         map->addMapping(2, mapping);
      }

      // The server object is registered first because the ghost needs the CRC it has by then. The
      // ghost gets its flag and CRC before its own registration.
      void addRoom()
      {
         InteriorInstance* server = new InteriorInstance;
         server->setInteriorFile("interiors/room.dif");
         ASSERT_TRUE(server->registerObject());
         objects.push_back(server);
         GhostRoom* ghost = new GhostRoom;
         ghost->setInteriorFile("interiors/room.dif");
         ghost->makeGhost(server->getCRC());
         ASSERT_TRUE(ghost->registerObject());
         objects.push_back(ghost);
         room = ghost;
      }

      /// The room from inside, looking down at the floor with a wall at the top of the frame.
      std::unique_ptr<GBitmap> drawRoom()
      {
         beginView(lookAt(Point3F(5.0f, 1.0f, 8.0f), Point3F(5.0f, 7.0f, 0.0f)));
         // Each test draws two frames, and depth left from the first would hide parts of the
         // second.
         glClear(GL_DEPTH_BUFFER_BIT);
         glEnable(GL_DEPTH_TEST);
         // Lets a later pass over the same surface through at equal depth, which GL_LESS would
         // reject.
         glDepthFunc(GL_LEQUAL);
         gClientSceneGraph->renderScene(~0u);
         glDisable(GL_DEPTH_TEST);
         return readFrame();
      }

      std::vector<SimObject*> objects;
      // Points into the objects list, which TearDown deletes.
      GhostRoom* room = nullptr;
   };
}

using namespace interiorDetailMappingPixelTest;

TEST_F(InteriorDetailMappingPixelTest, FloorShowsItsDetailAndStateComesBack)
{
   ASSERT_TRUE(LightManager::vgAllowDetailMaps());
   mapDetail("floor");
   addRoom();
   ASSERT_TRUE(room->getDetailLevel(0)->preparedForRender);
   gClientSceneGraph->setVisibleDistance(500.0f);
   // The camera is about ten units from the floor, so fog starting this far away cannot tint the
   // frames.
   gClientSceneGraph->setFogDistance(450.0f);

   const std::unique_ptr<GBitmap> detailed = drawRoom();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   GLint mode = 0, active = 0, clientActive = 0;
   glGetIntegerv(GL_MATRIX_MODE, &mode);
   glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
   glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &clientActive);
   EXPECT_EQ(mode, GL_MODELVIEW);
   EXPECT_EQ(active, GL_TEXTURE0_ARB);
   EXPECT_EQ(clientActive, GL_TEXTURE0_ARB);
   // The interior's passes may use these units, and state left on would leak into whatever is
   // drawn next. The server-side and client-side active units are separate, so each is selected
   // before its own query.
   for (GLenum unit : { GL_TEXTURE2_ARB, GL_TEXTURE3_ARB })
   {
      glActiveTextureARB(unit);
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
      glClientActiveTextureARB(unit);
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << unit;
   }
   // The loop itself has moved both selectors, so they go back to unit 0 before the next frame.
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glClientActiveTextureARB(GL_TEXTURE0_ARB);

   // Switched off the interior draws as before; the checks are what changed, on the floor only.
   Con::setBoolVariable("$pref::Interior::vgDetailMaps", false);
   const std::unique_ptr<GBitmap> plain = drawRoom();
   // Set back before the checks, as the variable is global and would otherwise affect later tests.
   Con::setBoolVariable("$pref::Interior::vgDetailMaps", true);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   // The floor must fill over a quarter of the frame with visible checks. The step of 10 ignores
   // rounding.
   EXPECT_GT(differingPixels(*detailed, *plain, 10), U32(PixelTest::FrameSize * PixelTest::FrameSize / 4));
   EXPECT_TRUE(frameMatches("lightingInteriorDetailFloor"));
}

TEST_F(InteriorDetailMappingPixelTest, GreyDefaultLeavesTheRoomAsItWas)
{
   // This name matches neither the wall nor the floor, so the map exists but every surface falls
   // back to the grey default.
   mapDetail("nothingHere");
   addRoom();
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   // With the default, 160 * 2 * 127 / 255 is about 159.4, so a channel moves by about one, well
   // within the step of 3 allowed below.
   const std::unique_ptr<GBitmap> detailed = drawRoom();
   Con::setBoolVariable("$pref::Interior::vgDetailMaps", false);
   const std::unique_ptr<GBitmap> plain = drawRoom();
   Con::setBoolVariable("$pref::Interior::vgDetailMaps", true);
   // Doubled 127 is a hair under one: a step or two darker at most.
   EXPECT_EQ(differingPixels(*detailed, *plain, 3), 0u);
}
