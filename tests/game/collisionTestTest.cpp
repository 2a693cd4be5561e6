// The collision test object: each switch runs its own poly-list test around the camera against the client's objects, nothing runs with every switch off, and the box size takes effect at the next test.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "console/objects/simSet.h"
#include "game/collisionTest.h"
#include "sim/container.h"
#include "sim/sceneObject.h"
#include "support/clientTestBox.h"

namespace
{
   /// A solid box of the client: its six faces as polygons.
   class ClientBox : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(ClientBox);
      bool fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
      {
         fills++;
         list->setObjectTransform(&getTransform(), getScale());
         list->setCurrentObject(this);
         list->addBox(mObjBox);
         return true;
      }
      static ClientBox* make(const Box3F& box) { return ClientTestBox::make<ClientBox>(box); }

      U32 fills = 0;
   };

   class CollisionTestTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         CollisionTest::registerClassGlobals();
         // A floor under the camera and a wall 4 units ahead of it (+y).
         floor = ClientBox::make(Box3F(-10, -10, -1, 10, 10, 0));
         wall = ClientBox::make(Box3F(-10, 4, 0, 10, 5, 10));
         ASSERT_NE(floor, nullptr);
         ASSERT_NE(wall, nullptr);
         camera.setPosition(Point3F(0, 0, 1.5f));
      }
      void TearDown() override
      {
         for (const char* name : { "testPolytope", "testClippedPolyList", "testExtrudedPolyList", "testDepthSortList",
                                   "depthSort", "depthRender", "renderAlways" })
            Con::setBoolVariable((std::string("$Collision::") + name).c_str(), false);
         Con::setFloatVariable("$Collision::boxSize", 2.0f);
         Sim::shutdown();
      }

      CollisionTest test;
      ClientBox* floor = nullptr;
      ClientBox* wall = nullptr;
      MatrixF camera = MatrixF(true);
   };
}

IMPLEMENT_CONOBJECT(ClientBox);

TEST_F(CollisionTestTest, WithEverySwitchOffNothingIsCollected)
{
   test.collide(camera);
   EXPECT_EQ(floor->fills + wall->fills, 0u);
   EXPECT_EQ(test.mMark, Point3F(0, 0, 0));
   EXPECT_TRUE(test.mClippedList.isEmpty());
   EXPECT_EQ(test.mCollisionList.count, 0u);
   // The query box is still placed around the camera.
   EXPECT_EQ(test.mBox, Box3F(-2, -2, -0.5f, 2, 2, 3.5f));
}

TEST_F(CollisionTestTest, TheClippedListKeepsThePolygonsInsideTheBox)
{
   Con::setBoolVariable("$Collision::testClippedPolyList", true);
   test.collide(camera);
   EXPECT_EQ(test.mMark, Point3F(0, 0, 1.5f));
   EXPECT_EQ(floor->fills, 1u);
   EXPECT_EQ(wall->fills, 1u);
   // Only the floor reaches into the box; its top face is cut to the box's square.
   ASSERT_FALSE(test.mClippedList.isEmpty());
   for (const auto& poly : test.mClippedList.mPolyList)
   {
      EXPECT_EQ(poly.object, floor);
      for (U32 i = poly.vertexStart; i < poly.vertexStart + poly.vertexCount; i++)
      {
         const Point3F& p = test.mClippedList.mVertexList[test.mClippedList.mIndexList[i]].point;
         EXPECT_TRUE(p.x >= -2 && p.x <= 2 && p.y >= -2 && p.y <= 2 && p.z >= -0.5f && p.z <= 0) << p.x << " " << p.y;
      }
   }
   ASSERT_EQ(test.mClippedList.mPlaneList.size(), 6u);
   // The second face is the +y one through the box's max.
   const PlaneF& face = test.mClippedList.mPlaneList[1];
   EXPECT_EQ(Point4F(face.x, face.y, face.z, face.d), Point4F(0, 1, 0, -2));

   // A smaller box at the next test misses the floor.
   Con::setFloatVariable("$Collision::boxSize", 1.0f);
   test.collide(camera);
   EXPECT_EQ(test.mBox, Box3F(-1, -1, 0.5f, 1, 1, 2.5f));
   EXPECT_TRUE(test.mClippedList.isEmpty());
}

TEST_F(CollisionTestTest, TheSweptBoxStopsAtTheWallAhead)
{
   Con::setBoolVariable("$Collision::testExtrudedPolyList", true);
   camera.setPosition(Point3F(0, 0, 5));
   test.collide(camera);
   EXPECT_EQ(test.mDisplacement, Point3F(0, 3, 0));
   // The box's front at y = 2 meets the wall at y = 4 two thirds of the way.
   ASSERT_GT(test.mCollisionList.count, 0u);
   EXPECT_NEAR(test.mCollisionList.t, 2.0f / 3.0f, 0.01f);
   EXPECT_EQ(test.mBox, Box3F(-2, -2, 3, 2, 5, 7));

   // Turned round, nothing lies ahead: the list stays empty at t 2.
   MatrixF back(Euler3F(0, 0, M_PI_F), Point3F(0, 0, 5));
   test.collide(back);
   EXPECT_EQ(test.mCollisionList.count, 0u);
   EXPECT_EQ(test.mCollisionList.t, 2.0f);
}

TEST_F(CollisionTestTest, TheDepthSortAndPolytopeTests)
{
   Con::setBoolVariable("$Collision::testDepthSortList", true);
   Con::setBoolVariable("$Collision::testPolytope", true);
   test.collide(camera);
   // The view box reaches 20 ahead: the wall's face lies in it; its world box holds the corners.
   EXPECT_FALSE(test.mDepthSortList.isEmpty());
   EXPECT_EQ(test.mDepthBox, Box3F(-2.5f, 0, -1, 2.5f, 20, 4));
   EXPECT_EQ(test.mDepthSphere.center, Point3F(0, 10, 1.5f));
   // The boxes build no BSP trees: the polytope keeps its one starting cell.
   EXPECT_EQ(test.mPolytope.volumeList.size(), 1u);
}

namespace
{
   class CollisionTestPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         CollisionTest::registerClassGlobals();
         ASSERT_NE(ClientBox::make(Box3F(-10, -10, -1, 10, 10, 0)), nullptr);
         ASSERT_NE(ClientBox::make(Box3F(-10, 4, 0, 10, 5, 10)), nullptr);
      }
      void TearDown() override
      {
         for (const char* name : { "testClippedPolyList", "testExtrudedPolyList", "renderAlways" })
            Con::setBoolVariable((std::string("$Collision::") + name).c_str(), false);
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// The test's results seen from above and to the side of the camera.
      void renderFromAside(CollisionTest& test)
      {
         beginView(MatrixF(Euler3F(0.56f, 0.0f, 0.5f), Point3F(-5, -8, 8)));
         glClear(GL_DEPTH_BUFFER_BIT);
         test.render();
      }
   };
}

TEST_F(CollisionTestPixelTest, DebugDrawingOfTheClippedAndSweptTests)
{
   CollisionTest test;
   MatrixF camera(true);
   camera.setPosition(Point3F(0, 0, 1.5f));

   // Every switch off: nothing is collected and nothing drawn.
   test.collide(camera);
   renderFromAside(test);
   EXPECT_TRUE(frameMatches("collisionTestNothing"));

   // The floor cut to the box, the box swept to the wall, and the cube at the camera.
   Con::setBoolVariable("$Collision::testClippedPolyList", true);
   Con::setBoolVariable("$Collision::testExtrudedPolyList", true);
   test.collide(camera);
   renderFromAside(test);
   EXPECT_TRUE(frameMatches("collisionTestHits"));

   // Switched off again, renderAlways still draws what the lists hold and the cube at the mark.
   Con::setBoolVariable("$Collision::testClippedPolyList", false);
   Con::setBoolVariable("$Collision::testExtrudedPolyList", false);
   Con::setBoolVariable("$Collision::renderAlways", true);
   camera.setPosition(Point3F(0, -3, 1.5f));
   test.collide(camera);
   renderFromAside(test);
   EXPECT_TRUE(frameMatches("collisionTestHits"));
}
