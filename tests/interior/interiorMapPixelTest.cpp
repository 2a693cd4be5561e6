// The hand-made room of tests/data/maps drawn through the client scene graph, from inside and from
// outside through its doorway: textured faces, a missing texture drawn white, and the trigger and
// the portal left undrawn.
#include <gtest/gtest.h>

#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "console/objects/simSet.h"
#include "interior/interiorMap.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"

namespace
{
   class GhostMap : public InteriorMap
   {
   public:
      GhostMap() { mNetFlags |= IsGhost; }
   };

   /// A 16 x 16 texture of two colours in 4-texel checks.
   GBitmap checks(const ColorI& a, const ColorI& b)
   {
      GBitmap bitmap(16, 16, false, RGB);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
            bitmap.setColor(x, y, ((x / 4) + (y / 4)) % 2 ? a : b);
      return bitmap;
   }

   class InteriorMapPixelTest : public PixelTest
   {
   protected:
      /// The view, with the depth test the 3D view control gives the world.
      static void beginDepthView(const MatrixF& camera)
      {
         beginView(camera);
         glClear(GL_DEPTH_BUFFER_BIT);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
      }

      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         NetStringTable::create();
         installSceneGraph();
         createSceneGraphs();
         installInteriorMapResource();
         writeFile("maps/room.map", ScratchDirectory::readFile(std::string(KAVREL_TEST_DATA) + "/maps/room.map"));
         ASSERT_TRUE(writePNGFile(checks(ColorI(90, 90, 90), ColorI(150, 150, 150)), "maps/floor.png"));
         ASSERT_TRUE(writePNGFile(checks(ColorI(170, 60, 40), ColorI(120, 40, 30)), "maps/wall.png"));
         ASSERT_TRUE(writePNGFile(checks(ColorI(40, 60, 160), ColorI(60, 90, 200)), "maps/ceiling.png"));
         // "pillar" has no texture: its sides draw white.
      }
      void TearDown() override
      {
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         NetStringTable::destroy();
         PixelTest::TearDown();
      }
   };
}

TEST_F(InteriorMapPixelTest, RoomFromInsideAndOutside)
{
   GhostMap* room = new GhostMap;
   room->setMapFile("maps/room.map");
   ASSERT_TRUE(room->registerObject());
   Sim::getRootGroup()->addObject(room);
   ASSERT_TRUE(room->getMapTextures()[0]);  // floor
   EXPECT_FALSE(room->getMapTextures()[3]); // pillar

   // Inside, from near the doorway, toward the pillar and the far wall.
   beginDepthView(lookAt(Point3F(-1.5f, -2.5f, 1.2f), Point3F(1.0f, 2.0f, 1.8f)));
   gClientSceneGraph->renderScene(~0u);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("interiorMapInside"));

   // Outside, in front of the doorway: the walls, and the room's inside through the undrawn portal.
   beginDepthView(lookAt(Point3F(1.5f, -10.0f, 2.5f), Point3F(0.0f, 0.0f, 1.2f)));
   gClientSceneGraph->renderScene(~0u);
   EXPECT_TRUE(frameMatches("interiorMapOutside"));
   glDisable(GL_DEPTH_TEST);
}
