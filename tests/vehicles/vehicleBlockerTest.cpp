// The vehicle blocker: its box, the one convex it hands each query, its update reaching clients, and
// what it stops: vehicles and rigid shapes, not items.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/convex.h"
#include "game/item.h"
#include "sim/netConnection.h"
#include "vehicleTestWorld.h"
#include "vehicles/vehicleBlocker.h"

namespace vehicleBlockerTest
{
   using namespace vehicleTestWorld;

   class VehicleBlockerTest : public VehicleWorld
   {
   protected:
      VehicleBlocker* makeBlocker(const Point3F& dimensions, const Point3F& at)
      {
         VehicleBlocker* blocker = new VehicleBlocker;
         blocker->setDimensions(dimensions);
         blocker->setTransform(placed(at));
         return keep(blocker);
      }
   };

   TEST_F(VehicleBlockerTest, ItsBoxStandsOnItsOrigin)
   {
      VehicleBlocker* blocker = makeBlocker(Point3F(2, 3, 4), Point3F(10, 0, 0));
      EXPECT_EQ(blocker->getObjBox().min, Point3F(-2, -3, 0));
      EXPECT_EQ(blocker->getObjBox().max, Point3F(2, 3, 4));
      EXPECT_EQ(blocker->getWorldBox().min, Point3F(8, -3, 0));
      EXPECT_EQ(blocker->getTypeMask(), U32(VehicleBlockerObjectType));
      VehicleBlocker* plain = keep(new VehicleBlocker);
      EXPECT_EQ(plain->getDimensions(), Point3F(1, 1, 1));
      // Any numbers make its box, a flat one too.
      VehicleBlocker* flat = makeBlocker(Point3F(2, 3, 0), Point3F(0, 0, 0));
      EXPECT_EQ(flat->getObjBox().max, Point3F(2, 3, 0));
      EXPECT_FALSE(output.contains("VehicleBlocker")) << output.all();
   }

   TEST_F(VehicleBlockerTest, ASecondQueryAddsNothing)
   {
      VehicleBlocker* blocker = makeBlocker(Point3F(2, 3, 4), Point3F(0, 0, 0));
      Convex query;
      const Box3F box(Point3F(-1, -1, -1), Point3F(1, 1, 1));
      auto count = [&]()
      {
         U32 n = 0;
         CollisionWorkingList& working = query.getWorkingList();
         for (CollisionWorkingList* node = working.wLink.mNext; node != &working; node = node->wLink.mNext)
            n++;
         return n;
      };
      blocker->buildConvex(box, &query);
      ASSERT_EQ(count(), 1u);
      blocker->buildConvex(box, &query);
      EXPECT_EQ(count(), 1u);
      const BoxConvex* made = static_cast<BoxConvex*>(query.getWorkingList().wLink.mNext->mConvex);
      EXPECT_EQ(made->mCenter, Point3F(0, 0, 2));
      EXPECT_EQ(made->mSize, Point3F(2, 3, 2));
      // A box that misses the blocker gets nothing.
      Convex far;
      blocker->buildConvex(Box3F(Point3F(50, 50, 50), Point3F(51, 51, 51)), &far);
      EXPECT_EQ(far.getWorkingList().wLink.mNext, &far.getWorkingList());
   }

   TEST_F(VehicleBlockerTest, AChangeReachesClientsWithTheNextUpdate)
   {
      VehicleBlocker* blocker = makeBlocker(Point3F(2, 3, 4), Point3F(5, 6, 0));
      connect();
      VehicleBlocker* ghost = nullptr;
      for (U32 t = 0; t < 2000 && !ghost; t += 16)
      {
         step();
         ghost = ghostOf<VehicleBlocker>(blocker);
      }
      ASSERT_NE(ghost, nullptr);
      EXPECT_EQ(ghost->getDimensions(), Point3F(2, 3, 4));
      EXPECT_EQ(ghost->getPosition(), Point3F(5, 6, 0));
      // A change alone sends nothing; the next ghost update carries it.
      blocker->setDimensions(Point3F(1, 1, 9));
      EXPECT_EQ(blocker->getObjBox().max, Point3F(1, 1, 9));
      for (U32 t = 0; t < 100; t++)
         step();
      EXPECT_EQ(ghost->getDimensions(), Point3F(2, 3, 4));
      blocker->markDirty(BIT(0));
      for (U32 t = 0; t < 100 && ghost->getDimensions().z != 9; t++)
         step();
      EXPECT_EQ(ghost->getDimensions(), Point3F(1, 1, 9));
      EXPECT_EQ(ghost->getObjBox().max, Point3F(1, 1, 9));
      EXPECT_EQ(NetConnection::getLastError()[0], 0);

      // Dimensions of 1e39 are endless on the server and its clients alike; the box they collide
      // with is held at 1e18, and the game plays on.
      const F32 inf = INFINITY;
      blocker->setDimensions(Point3F(inf, 2, 3));
      blocker->markDirty(BIT(0));
      for (U32 t = 0; t < 100 && ghost->getDimensions().x != inf; t++)
         step();
      EXPECT_EQ(NetConnection::getLastError()[0], 0);
      for (VehicleBlocker* side : { blocker, ghost })
      {
         EXPECT_EQ(side->getDimensions(), Point3F(inf, 2, 3));
         EXPECT_EQ(side->getObjBox().min, Point3F(-1.0e18f, -2, 0));
         EXPECT_EQ(side->getObjBox().max, Point3F(1.0e18f, 2, 3));
      }
      // One that is no number is held at 0 in the box.
      blocker->setDimensions(Point3F(2, NAN, 3));
      blocker->markDirty(BIT(0));
      for (U32 t = 0; t < 100 && !std::isnan(ghost->getDimensions().y); t++)
         step();
      EXPECT_EQ(NetConnection::getLastError()[0], 0);
      for (VehicleBlocker* side : { blocker, ghost })
      {
         EXPECT_TRUE(std::isnan(side->getDimensions().y));
         EXPECT_EQ(side->getObjBox().max, Point3F(2, 0, 3));
      }
      EXPECT_FALSE(output.contains("VehicleBlocker")) << output.all();
   }

   TEST_F(VehicleBlockerTest, AVehicleAndACrateStopOnItWhereAnItemPasses)
   {
      makeFloor();
      // A blocker standing 2 high over the floor under each body.
      makeBlocker(Point3F(10, 10, 2), Point3F(0, 0, 0));
      VehicleData* data = makeVehicleData(4);
      data->bodyRestitution = 0.2f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(-5, 0, 4));
      RigidShape* crate = makeCrate(makeCrateData(4), Point3F(5, 0, 4));
      ItemData* itemData = new ItemData;
      itemData->shapeName = gStringTable->insert(BoxShape);
      addDataBlock(itemData);
      Item* item = new Item;
      item->setDataBlock(itemData);
      item->setTransform(placed(Point3F(0, 5, 4)));
      keep(item);
      for (U32 t = 0; t < 300; t++)
      {
         vehicle->processTick(nullptr);
         crate->processTick(nullptr);
         item->processTick(nullptr);
      }
      // The rigid shape collides with what a vehicle does, blockers included.
      EXPECT_EQ(RigidShape::CollisionMask, 0x103600Cu);
      // The vehicle's hull and the crate (each half a unit below its origin) rest on the blocker's
      // top at 2.
      EXPECT_NEAR(vehicle->getPosition().z, 2.5f, 0.15f);
      EXPECT_NEAR(crate->getPosition().z, 2.5f, 0.15f);
      // The item falls through to the floor.
      EXPECT_NEAR(item->getPosition().z, 0.0f, 0.05f);
   }
}
