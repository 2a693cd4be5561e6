// The containers with the collision library installed: polygon fills, box sweeps, empty boxes and
// convex working lists over real scene objects.
#include "collision/clippedPolyList.h"
#include "collision/containerCollision.h"
#include "collision/convex.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "sim/container.h"
#include "sim/sceneObject.h"

#include <gtest/gtest.h>

#include <limits>

/// A solid box in the server container: its six faces as polygons, one box convex.
class CollisionTestBox : public SceneObject
{
   typedef SceneObject Parent;

public:
   DECLARE_CONOBJECT(CollisionTestBox);

   bool onAdd() override
   {
      if (!Parent::onAdd())
         return false;
      addToScene();
      return true;
   }
   void onRemove() override
   {
      mConvexList.nukeList();
      removeFromScene();
      Parent::onRemove();
   }

   bool fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
   {
      list->setObjectTransform(&getTransform(), getScale());
      list->setCurrentObject(this);
      list->addBox(mObjBox);
      return true;
   }

   void buildConvex(const Box3F&, Convex* convex) override
   {
      // One piece, added once to each working list.
      BoxConvex* piece =
         static_cast<BoxConvex*>(mConvexList.getNext() != &mConvexList ? mConvexList.getNext() : nullptr);
      if (!piece)
      {
         piece = new BoxConvex;
         piece->mObject = this;
         piece->mCenter = mObjBox.getCenter();
         piece->mSize = mObjBox.getExtents() * 0.5f;
         mConvexList.registerObject(piece);
      }
      if (piece->getTag() != Convex::sTag)
         convex->addToWorkingList(piece);
   }

   static CollisionTestBox* make(const Box3F& box, const Point3F& position, U32 mask = StaticObjectType)
   {
      CollisionTestBox* object = new CollisionTestBox;
      object->mObjBox = box;
      object->mTypeMask = mask;
      MatrixF transform(true);
      transform.setPosition(position);
      object->setTransform(transform);
      if (!object->registerObject())
      {
         delete object;
         return nullptr;
      }
      Sim::getRootGroup()->addObject(object);
      return object;
   }

   Convex mConvexList;
};

IMPLEMENT_CONOBJECT(CollisionTestBox);

namespace
{
   // The console and object system are started once, as the program does at start-up.
   class SimEnvironment : public ::testing::Environment
   {
   public:
      void SetUp() override
      {
         StringTable::create();
         Con::init();
         Con::installHooks();
         Sim::installObjectSystem();
      }
      void TearDown() override
      {
         Sim::removeObjectSystem();
         Con::removeHooks();
         Con::shutdown();
      }
   };
   ::testing::Environment* const gSimEnvironment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

   class ContainerCollisionTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         installContainerCollision();
         floor = CollisionTestBox::make(Box3F(-5, -5, -1, 5, 5, 0), Point3F(0, 0, 0));
         ASSERT_NE(floor, nullptr);
      }
      void TearDown() override
      {
         removeContainerCollision();
         Sim::shutdown();
      }

      CollisionTestBox* floor = nullptr;
   };
}

TEST_F(ContainerCollisionTest, PolygonFillsAndEmptyBoxes)
{
   ClippedPolyList list;
   EXPECT_TRUE(gServerContainer.fillPolyList(Box3F(-1, -1, -2, 1, 1, 1), StaticObjectType, &list));
   EXPECT_EQ(list.mPolyList.size(), 6U);
   EXPECT_EQ(list.mPolyList[0].object, floor);

   EXPECT_FALSE(gServerContainer.isBoxEmpty(Box3F(-1, -1, -0.5f, 1, 1, 0.5f), StaticObjectType));
   EXPECT_TRUE(gServerContainer.isBoxEmpty(Box3F(-1, -1, 0.5f, 1, 1, 1.5f), StaticObjectType));
   EXPECT_TRUE(gServerContainer.isBoxEmpty(Box3F(-1, -1, -0.5f, 1, 1, 0.5f), PlayerObjectType));
}

TEST_F(ContainerCollisionTest, ABoxDroppedOntoTheFloorStopsJustAboveIt)
{
   CollisionList list;
   // A unit box falling from z = 2 to z = -2: its bottom meets the floor's top after 2 of the 4
   // units, less the 0.01 step.
   ASSERT_TRUE(gServerContainer.collideBox(Box3F(0, 0, 0, 1, 1, 1), Point3F(0, 0, 2), Point3F(0, 0, -2),
                                           Point3F(0, 0, -4), StaticObjectType, &list));
   EXPECT_NEAR(list.t, 1.99f / 4.0f, 1e-4f);
   EXPECT_EQ(list.collision[0].object, floor);
   EXPECT_EQ(list.collision[0].normal, VectorF(0, 0, 1));

   // Stopping short of the floor, or just reaching it at the end of the move: nothing.
   EXPECT_FALSE(gServerContainer.collideBox(Box3F(0, 0, 0, 1, 1, 1), Point3F(0, 0, 3), Point3F(0, 0, 1),
                                            Point3F(0, 0, -2), StaticObjectType, &list));
   EXPECT_FALSE(gServerContainer.collideBox(Box3F(0, 0, 0, 1, 1, 1), Point3F(0, 0, 2), Point3F(0, 0, 0),
                                            Point3F(0, 0, -2), StaticObjectType, &list));
}

TEST_F(ContainerCollisionTest, WorkingListsGatherNearbyPiecesAndMeasureThem)
{
   CollisionTestBox* mover =
      CollisionTestBox::make(Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), Point3F(0, 0, 1), PlayerObjectType);
   ASSERT_NE(mover, nullptr);
   BoxConvex self;
   self.mObject = mover;
   self.mSize.set(0.5f, 0.5f, 0.5f);

   Box3F around = mover->getWorldBox();
   around.min -= Point3F(1.0f);
   around.max += Point3F(1.0f);
   self.updateWorkingList(around, StaticObjectType);
   U32 pieces = 0;
   for (CollisionWorkingList* n = self.getWorkingList().wLink.mNext; n != &self.getWorkingList(); n = n->wLink.mNext)
      pieces++;
   EXPECT_EQ(pieces, 1U);
   self.updateWorkingList(around, StaticObjectType); // nothing twice
   pieces = 0;
   for (CollisionWorkingList* n = self.getWorkingList().wLink.mNext; n != &self.getWorkingList(); n = n->wLink.mNext)
      pieces++;
   EXPECT_EQ(pieces, 1U);

   // The floor's top lies 0.5 below the mover's bottom.
   CollisionState* state = self.findClosestState(mover->getTransform(), mover->getScale(), 0.75f);
   ASSERT_NE(state, nullptr);
   EXPECT_EQ(state->b->getObject(), floor);
   EXPECT_NEAR(state->mDist, 0.5f, 0.002f);
   EXPECT_EQ(self.findClosestState(mover->getTransform(), mover->getScale(), 0.25f), nullptr);

   // Moved away, the floor's piece leaves the working list.
   self.updateWorkingList(Box3F(50, 50, 50, 51, 51, 51), StaticObjectType);
   EXPECT_EQ(self.getWorkingList().wLink.mNext, &self.getWorkingList());
}

TEST_F(ContainerCollisionTest, AnObjectScaledWithoutEndOffersNoPolygonsOrPieces)
{
   // Its world box is held at the world's edge, so queries find it; its polygons and hulls would be
   // no numbers (infinity times the box's 0s), and contacts with them NaN: collision passes it by.
   CollisionTestBox* mover =
      CollisionTestBox::make(Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), Point3F(0, 0, 30), PlayerObjectType);
   ASSERT_NE(mover, nullptr);
   const F32 inf = std::numeric_limits<F32>::infinity();
   for (const Point3F& scale : { Point3F(inf, inf, inf), Point3F(-inf, 1, 1), Point3F(1, 1, inf) })
   {
      SCOPED_TRACE(::testing::Message() << scale.x << " " << scale.y << " " << scale.z);
      CollisionTestBox* endless = CollisionTestBox::make(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 20));
      ASSERT_NE(endless, nullptr);
      endless->setScale(scale);
      EXPECT_EQ(endless->getScale(), scale);
      const Box3F near(-1, -1, 19, 1, 1, 21);
      EXPECT_TRUE(endless->getWorldBox().isOverlapped(near));

      ClippedPolyList list;
      EXPECT_FALSE(gServerContainer.fillPolyList(near, StaticObjectType, &list));
      EXPECT_EQ(list.mPolyList.size(), 0U);
      CollisionList contacts;
      EXPECT_FALSE(gServerContainer.collideBox(Box3F(0, 0, 0, 1, 1, 1), Point3F(0, 0, 22), Point3F(0, 0, 18),
                                               Point3F(0, 0, -4), StaticObjectType, &contacts));

      BoxConvex self;
      self.mObject = mover;
      self.mSize.set(0.5f, 0.5f, 0.5f);
      self.updateWorkingList(near, StaticObjectType);
      EXPECT_EQ(self.getWorkingList().wLink.mNext, &self.getWorkingList());

      // A piece taken while the scale was plain leaves at the next refresh once it is endless.
      endless->setScale(Point3F(1, 1, 1));
      self.updateWorkingList(near, StaticObjectType);
      EXPECT_NE(self.getWorkingList().wLink.mNext, &self.getWorkingList());
      endless->setScale(scale);
      self.updateWorkingList(near, StaticObjectType);
      EXPECT_EQ(self.getWorkingList().wLink.mNext, &self.getWorkingList());
      endless->deleteObject();
   }
}
