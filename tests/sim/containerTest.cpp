// The container: bin ranges at the wrap, references per object, box queries, ray casts against a
// brute-force reference, the collision-disable count, the sequence key and the radius search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "sim/sceneTestSupport.h"
#include "support/capturedOutput.h"

IMPLEMENT_CONOBJECT(TestSceneBox);

namespace
{
   struct BinRangeCase
   {
      F32 lo, hi;
      U32 first, last;
   };

   class ContainerTest : public ::testing::Test
   {
   protected:
      std::vector<TestSceneBox*> objects;

      void SetUp() override { Sim::init(); }
      void TearDown() override
      {
         Sim::shutdown();
         EXPECT_EQ(gServerContainer.getStart()->next, gServerContainer.getEnd());
         EXPECT_EQ(gClientContainer.getStart()->next, gClientContainer.getEnd());
      }

      TestSceneBox* make(const Box3F& box, U32 mask = StaticObjectType, bool global = false)
      {
         objects.push_back(makeSceneBox(box, mask, false, global));
         return objects.back();
      }

      static void collect(SceneObject* object, void* key)
      {
         static_cast<std::vector<SceneObject*>*>(key)->push_back(object);
      }

      std::vector<SceneObject*> find(const Box3F& box, U32 mask = ~0u)
      {
         std::vector<SceneObject*> found;
         gServerContainer.findObjects(box, mask, collect, &found);
         return found;
      }

      /// The nearest hit over every object, without the bins.
      bool bruteRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo& best)
      {
         best.t = 2.0f;
         for (TestSceneBox* object : objects)
         {
            if (!(object->getTypeMask() & mask) || object->getCollisionCount())
               continue;
            Point3F s, e;
            object->getWorldToObj().mulP(start, &s);
            object->getWorldToObj().mulP(end, &e);
            const Point3F& scale = object->getScale();
            s.set(s.x / scale.x, s.y / scale.y, s.z / scale.z);
            e.set(e.x / scale.x, e.y / scale.y, e.z / scale.z);
            RayInfo info;
            if (object->castRay(s, e, &info) && info.t < best.t)
               best = info;
         }
         return best.t < 2.0f;
      }
   };
}

TEST(ContainerBins, RangesWrapEvery1024Units)
{
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const BinRangeCase cases[] = {
      { 0.0f, 0.0f, 0, 0 },
      { 0.0f, 63.9f, 0, 0 },
      { 0.0f, 64.0f, 0, 1 },
      { 63.9f, 64.0f, 0, 1 },
      { -1024.0f, -1024.0f, 0, 0 }, // -1024 is bin 0
      { 1024.0f, 1024.0f, 0, 0 },
      { 1000.0f, 1030.0f, 15, 16 }, // across the wrap: bin 15, then bin 0 again
      { -1.0f, 1.0f, 15, 16 },
      { -0.001f, 0.0f, 15, 16 },
      { -10.0f, -5.0f, 15, 15 },
      { -65.0f, -64.0f, 14, 15 },
      { -1e-10f, -1e-10f, 15, 15 }, // rounds to 1024 after the wrap: kept in the last bin
      { 0.0f, 1024.0f, 0, 15 },     // exactly the wrap: every bin once
      { 100.0f, 1124.0f, 1, 16 },
      { 100.0f, 1123.5f, 1, 16 },   // just short of the wrap: bin 1 is not taken twice
      { -5000.0f, 5000.0f, 1, 16 }, // -5000 wraps to 120
      { 2048.0f + 130.0f, 2048.0f + 200.0f, 2, 3 },
      { nan, 1.0f, 0, 15 },
      { -std::numeric_limits<F32>::infinity(), 0.0f, 0, 15 },
   };
   for (const BinRangeCase& c : cases)
   {
      U32 first = 99, last = 99;
      Container::getBinRange(c.lo, c.hi, first, last);
      EXPECT_EQ(first, c.first) << c.lo << ".." << c.hi;
      EXPECT_EQ(last, c.last) << c.lo << ".." << c.hi;
   }
}

TEST_F(ContainerTest, ObjectsTakeOneReferencePerBinOrTheOverflowBin)
{
   struct Case
   {
      Box3F box;
      bool global;
      U32 refs;
      bool overflow;
   };
   const Case cases[] = {
      { Box3F(1, 1, 0, 2, 2, 1), false, 1, false },
      { Box3F(60, 60, 0, 70, 70, 1), false, 4, false },   // a bin corner
      { Box3F(-10, -10, 0, 10, 10, 1), false, 4, false }, // around the origin, across the wrap
      { Box3F(0, 0, 0, 1024, 10, 1), false, 16, false },  // exactly 1024 in x, small y
      { Box3F(0, 0, 0, 1024, 70, 1), false, 32, false },
      { Box3F(0, 0, 0, 1024, 1024, 1), false, 1, true }, // every bin both ways
      { Box3F(0, 0, 0, 1024, 10, 1), true, 1, true },    // global bounds and all of x
      { Box3F(0, 0, 0, 10, 1024, 1), true, 16, false },  // all of y alone is not enough
      { Box3F(-1e6f, -1e6f, 0, 1e6f, 1e6f, 1), false, 1, true },
   };
   for (const Case& c : cases)
   {
      TestSceneBox* object = make(c.box, StaticObjectType, c.global);
      EXPECT_EQ(object->countBinRefs(), c.refs);
      bool inOverflow = false;
      for (const SceneObjectRef* ref = gServerContainer.getOverflowBin().nextInBin; ref; ref = ref->nextInBin)
         inOverflow |= ref->object == object;
      EXPECT_EQ(inOverflow, c.overflow);
      object->deleteObject();
      objects.pop_back();
   }
}

TEST_F(ContainerTest, BoxQueriesFindOverlapsOnceAcrossBinsAndWraps)
{
   TestSceneBox* nearOrigin = make(Box3F(-10, -10, 0, 10, 10, 5));
   TestSceneBox* far = make(Box3F(1024 + 5, 5, 0, 1024 + 8, 8, 5));   // shares bin (0, 0) with nearOrigin
   TestSceneBox* huge = make(Box3F(-3000, -3000, -1, 3000, 3000, 0)); // the overflow bin
   // Global bounds over a whole wrap in x: in the overflow bin, and taken whatever its box.
   TestSceneBox* global = make(Box3F(0, 50000, 0, 1024, 50001, 1), StaticObjectType, true);
   TestSceneBox* negative = make(Box3F(-2000, -1500, 0, -1990, -1400, 3));

   struct Case
   {
      Box3F box;
      std::set<SceneObject*> expected;
   };
   const Case cases[] = {
      { Box3F(-1, -1, 1, 1, 1, 2), { nearOrigin, global } },
      { Box3F(1024 + 4, 4, 1, 1024 + 6, 6, 2), { far, global } }, // same bins, other object
      { Box3F(10, 10, 5, 20, 20, 6), { nearOrigin, global } },    // touching corners count
      { Box3F(10.5f, 10.5f, 5, 20, 20, 6), { global } },
      { Box3F(-1, -1, -0.5f, 1, 1, 0.5f), { nearOrigin, huge, global } },
      { Box3F(-1995, -1450, 1, -1994, -1449, 2), { negative, global } },
      { Box3F(-1995 + 1024, -1450, 1, -1994 + 1024, -1449, 2), { global } },
      { Box3F(-5000, -5000, -10, 5000, 5000, 10), { nearOrigin, far, huge, global, negative } },
   };
   for (const Case& c : cases)
   {
      const std::vector<SceneObject*> found = find(c.box);
      EXPECT_EQ(found.size(), c.expected.size()) << "no object may be reported twice";
      EXPECT_EQ(std::set<SceneObject*>(found.begin(), found.end()), c.expected);
   }

   // Each query takes one new sequence key, and stamps what it visits with it.
   const U32 key = Container::getSequenceKey();
   find(Box3F(-1, -1, 1, 1, 1, 2));
   EXPECT_EQ(Container::getSequenceKey(), key + 1);
}

TEST_F(ContainerTest, MasksAndTheCollisionDisableCountHideObjects)
{
   TestSceneBox* player = make(Box3F(0, 0, 0, 1, 1, 1), PlayerObjectType | ShapeBaseObjectType);
   TestSceneBox* item = make(Box3F(0, 0, 0, 1, 1, 1), ItemObjectType);
   const Box3F query(0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0.6f);
   EXPECT_EQ(find(query, PlayerObjectType), std::vector<SceneObject*>{ player });
   EXPECT_EQ(find(query, ShapeBaseObjectType), std::vector<SceneObject*>{ player });
   EXPECT_EQ(find(query, ItemObjectType), std::vector<SceneObject*>{ item });
   EXPECT_TRUE(find(query, VehicleObjectType).empty());
   EXPECT_TRUE(find(query, 0).empty());

   item->enableCollision(); // at 0 it stays 0
   EXPECT_EQ(item->getCollisionCount(), 0u);
   player->disableCollision();
   player->disableCollision();
   RayInfo info;
   const Point3F start(0.5f, 0.5f, 5), end(0.5f, 0.5f, -5);
   EXPECT_TRUE(find(query, PlayerObjectType).empty());
   EXPECT_FALSE(gServerContainer.castRay(start, end, PlayerObjectType, &info));
   EXPECT_FALSE(gServerContainer.castRayRendered(start, end, PlayerObjectType, &info));
   player->enableCollision();
   EXPECT_TRUE(find(query, PlayerObjectType).empty());
   EXPECT_FALSE(gServerContainer.castRay(start, end, PlayerObjectType, &info));
   player->enableCollision();
   EXPECT_EQ(find(query, PlayerObjectType), std::vector<SceneObject*>{ player });
   EXPECT_TRUE(gServerContainer.castRay(start, end, PlayerObjectType, &info));
   EXPECT_EQ(info.object, player);
}

TEST_F(ContainerTest, MovedObjectsFollowTheirBoxesIntoNewBins)
{
   TestSceneBox* object = make(Box3F(-1, -1, -1, 1, 1, 1));
   MatrixF transform(true);
   transform.setPosition(Point3F(500, -700, 0));
   object->setTransform(transform);
   EXPECT_TRUE(find(Box3F(-2, -2, -2, 2, 2, 2)).empty());
   EXPECT_EQ(find(Box3F(499, -701, 0, 501, -699, 0)), std::vector<SceneObject*>{ object });

   // Scaled up to cover whole wraps it moves into the overflow bin, and back when scaled down.
   object->setScale(Point3F(600, 600, 1));
   EXPECT_EQ(object->countBinRefs(), 1u);
   EXPECT_EQ(gServerContainer.getOverflowBin().nextInBin->object, object);
   object->setScale(Point3F(1, 1, 1));
   EXPECT_EQ(object->countBinRefs(), 1u);
   EXPECT_EQ(gServerContainer.getOverflowBin().nextInBin, nullptr);
   EXPECT_EQ(find(Box3F(499, -701, 0, 501, -699, 0)), std::vector<SceneObject*>{ object });
}

TEST_F(ContainerTest, RestingObjectsWakeWhenSomethingNearMovesChangesOrLeaves)
{
   auto at = [](F32 x, F32 y, F32 z)
   {
      MatrixF m(true);
      m.setPosition(Point3F(x, y, z));
      return m;
   };
   Container& c = gServerContainer;
   TestSceneBox* resting = make(Box3F(0, 0, 0, 1, 1, 1));
   TestSceneBox* above = make(Box3F(0, 0, 0, 1, 1, 1));
   above->setTransform(at(0, 0, 1));
   TestSceneBox* far = make(Box3F(0, 0, 0, 1, 1, 1));
   far->setTransform(at(10, 0, 0));
   c.addResting(resting);
   c.addResting(resting);
   EXPECT_EQ(c.getRestingCount(), 1u);

   // Moves far off, or in place, wake nothing; the resting object's own moves neither.
   far->setTransform(at(10, 5, 0));
   above->setTransform(at(0, 0, 1));
   resting->setTransform(at(0, 0, 0.01f));
   resting->setTransform(at(0, 0, 0));
   EXPECT_EQ(resting->restDisturbed, 0u);
   EXPECT_TRUE(c.isResting(resting));

   // A move that starts within reach wakes it once, and takes it off the list.
   above->setTransform(at(0, 0, 5));
   EXPECT_EQ(resting->restDisturbed, 1u);
   EXPECT_FALSE(c.isResting(resting));
   above->setTransform(at(0, 0, 1));
   EXPECT_EQ(resting->restDisturbed, 1u);

   // The reach is a quarter unit past the resting box.
   const struct
   {
      F32 gap;
      bool wakes;
   } reaches[] = { { 0.2f, true }, { 0.3f, false } };
   for (const auto& r : reaches)
   {
      SCOPED_TRACE(r.gap);
      c.addResting(resting);
      const U32 before = resting->restDisturbed;
      far->setTransform(at(1 + r.gap, 0, 0));
      far->setTransform(at(1 + r.gap, 0, 0.5f));
      EXPECT_EQ(resting->restDisturbed - before, r.wakes ? 1u : 0u);
      far->setTransform(at(10, 5, 0));
      c.removeResting(resting);
   }

   // Leaving the container wakes it; so does a change said to cover it, on any repeat of a period.
   EXPECT_EQ(resting->restDisturbed, 2u);
   c.addResting(resting);
   above->deleteObject();
   EXPECT_EQ(resting->restDisturbed, 3u);
   c.addResting(resting);
   c.wakeResting(Box3F(2048.5f, -1023.5f, 0, 2049, -1023, 1), nullptr, 1024.0f);
   EXPECT_EQ(resting->restDisturbed, 4u);
   c.addResting(resting);
   c.wakeResting(Box3F(2048.5f, -1023.5f, 0, 2049, -1023, 1));
   EXPECT_EQ(resting->restDisturbed, 4u);

   // A listed object that leaves is off the list.
   resting->deleteObject();
   EXPECT_EQ(c.getRestingCount(), 0u);
   objects.clear();
}

TEST_F(ContainerTest, GhostsGoToTheClientContainer)
{
   TestSceneBox* ghost = makeSceneBox(Box3F(0, 0, 0, 0, 0, 0), StaticObjectType, true);
   TestSceneBox* server = make(Box3F(0, 0, 0, 1, 1, 1));
   EXPECT_EQ(ghost->getContainer(), &gClientContainer);
   EXPECT_EQ(server->getContainer(), &gServerContainer);
   std::vector<SceneObject*> found;
   gClientContainer.findObjects(Box3F(0, 0, 0, 1, 1, 1), ~0u, collect, &found);
   EXPECT_EQ(found, std::vector<SceneObject*>{ ghost });
}

TEST_F(ContainerTest, RayCastsHitTheNearestObject)
{
   TestSceneBox* nearBox = make(Box3F(10, -1, -1, 12, 1, 1));
   TestSceneBox* farBox = make(Box3F(20, -1, -1, 22, 1, 1));
   make(Box3F(-12, -1, -1, -10, 1, 1), ItemObjectType);

   struct Case
   {
      Point3F start, end;
      U32 mask;
      SceneObject* object;
      Point3F point, normal;
   };
   const Case cases[] = {
      { Point3F(0, 0, 0), Point3F(30, 0, 0), ~0u, nearBox, Point3F(10, 0, 0), Point3F(-1, 0, 0) },
      { Point3F(30, 0, 0), Point3F(0, 0, 0), ~0u, farBox, Point3F(22, 0, 0), Point3F(1, 0, 0) },
      { Point3F(15, 0, 0), Point3F(30, 0, 0), ~0u, farBox, Point3F(20, 0, 0), Point3F(-1, 0, 0) },
      { Point3F(0, 0, 0), Point3F(-30, 0, 0), ~0u, objects[2], Point3F(-10, 0, 0), Point3F(1, 0, 0) },
      { Point3F(0, 0, 0), Point3F(-30, 0, 0), StaticObjectType, nullptr, Point3F(), Point3F() },
      { Point3F(11, 0, 10), Point3F(11, 0, -10), ~0u, nearBox, Point3F(11, 0, 1), Point3F(0, 0, 1) },
      { Point3F(11, 0, 0), Point3F(11, 0, 0), ~0u, nullptr, Point3F(), Point3F() }, // inside, zero length
      { Point3F(0, 0, 5), Point3F(30, 0, 5), ~0u, nullptr, Point3F(), Point3F() },
   };
   for (const Case& c : cases)
   {
      RayInfo info;
      const bool hit = gServerContainer.castRay(c.start, c.end, c.mask, &info);
      EXPECT_EQ(hit, c.object != nullptr);
      if (!hit || !c.object)
         continue;
      EXPECT_EQ(info.object, c.object);
      EXPECT_NEAR(info.point.x, c.point.x, 1e-4f);
      EXPECT_NEAR(info.point.y, c.point.y, 1e-4f);
      EXPECT_NEAR(info.point.z, c.point.z, 1e-4f);
      EXPECT_NEAR(info.normal.x, c.normal.x, 1e-5f);
      EXPECT_NEAR(info.normal.y, c.normal.y, 1e-5f);
      EXPECT_NEAR(info.normal.z, c.normal.z, 1e-5f);
   }
}

TEST_F(ContainerTest, RayNormalsFollowRotationAndNonUniformScale)
{
   TestSceneBox* object = make(Box3F(-1, -1, -1, 1, 1, 1));
   MatrixF transform(Euler3F(0, 0, M_PI_F / 4.0f));
   transform.setPosition(Point3F(100, 100, 0));
   object->setTransform(transform);
   object->setScale(Point3F(4, 1, 1));

   // Straight down onto the top face: the normal stays up.
   RayInfo info;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(100, 100, 10), Point3F(100, 100, -10), ~0u, &info));
   EXPECT_NEAR(info.point.z, 1.0f, 1e-4f);
   EXPECT_NEAR(info.normal.z, 1.0f, 1e-5f);

   // Along the world x axis onto the turned, stretched box: it enters through the face at local
   // y = -1 (the stretched x faces lie further out), 0.5 + sqrt(2) before the centre.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(80, 100.5f, 0), Point3F(120, 100.5f, 0), ~0u, &info));
   Point3F local;
   object->getWorldToObj().mulP(info.point, &local);
   EXPECT_NEAR(local.y, -1.0f, 1e-4f);
   EXPECT_NEAR(info.point.x, 100.0f - (0.5f + std::sqrt(2.0f)), 1e-3f);
   const Point3F faceNormal = -object->getTransform().getColumn(1);
   EXPECT_NEAR(info.normal.x, faceNormal.x, 1e-5f);
   EXPECT_NEAR(info.normal.y, faceNormal.y, 1e-5f);
   EXPECT_NEAR(info.normal.z, 0.0f, 1e-5f);
}

TEST_F(ContainerTest, RaysAgainstFlatAndNearlyFlatObjectsGiveNoNoNumber)
{
   // A side of 0 or below the smallest normal number is kept on the object; the cast divides by
   // the smallest side one over which is finite, so the normal it turns back is a number.
   struct Case
   {
      const char* name;
      F32 side;
      bool hit;
   };
   for (const Case& c : { Case{ "0", 0.0f, false }, Case{ "1e-40", 1e-40f, true }, Case{ "-1e-40", -1e-40f, true } })
   {
      SCOPED_TRACE(c.name);
      TestSceneBox* object = make(Box3F(-1, -1, -1, 1, 1, 1));
      object->setScale(Point3F(c.side, 1, 1));
      EXPECT_EQ(object->getScale(), Point3F(c.side, 1, 1));
      for (bool rendered : { false, true })
      {
         RayInfo info;
         const Point3F start(-1e-37f, 0.25f, 0.25f), end(1e-37f, 0.25f, 0.25f);
         const bool hit = rendered ? gServerContainer.castRayRendered(start, end, ~0u, &info)
                                   : gServerContainer.castRay(start, end, ~0u, &info);
         EXPECT_EQ(hit, c.hit) << rendered;
         if (!hit)
            continue;
         EXPECT_EQ(info.object, object);
         EXPECT_TRUE(std::isfinite(info.t) && info.t >= 0.0f && info.t <= 1.0f) << info.t;
         EXPECT_TRUE(std::isfinite(info.point.x)) << info.point.x;
         if (!rendered)
         {
            EXPECT_NEAR(info.normal.x, -1.0f, 1e-6f);
            EXPECT_EQ(info.normal.y, 0.0f);
            EXPECT_EQ(info.normal.z, 0.0f);
         }
      }
      object->deleteObject();
      objects.pop_back();
   }
}

TEST_F(ContainerTest, RayCastsAgreeWithEveryObjectTestedInTurn)
{
   // Random small, long and huge boxes over several wraps, both signs; rays of every length and
   // direction, including ones that cross many wraps in x or y. The bins may only skip objects the
   // segment cannot reach.
   std::mt19937 random(20261212);
   std::uniform_real_distribution<F32> position(-4000.0f, 4000.0f);
   std::uniform_real_distribution<F32> size(0.5f, 80.0f);
   std::uniform_real_distribution<F32> unit(0.0f, 1.0f);
   for (U32 i = 0; i < 300; i++)
   {
      const Point3F at(position(random), position(random), 0.0f);
      const F32 sx = unit(random) < 0.05f ? 1500.0f : size(random);
      const F32 sy = unit(random) < 0.05f ? 1500.0f : size(random);
      make(Box3F(at.x, at.y, at.z - 2, at.x + sx, at.y + sy, at.z + 2), i % 3 ? StaticObjectType : ItemObjectType);
   }
   U32 hits = 0;
   for (U32 i = 0; i < 600; i++)
   {
      const Point3F start(position(random), position(random), unit(random) - 0.5f);
      Point3F end = start;
      switch (i % 4)
      {
         case 0:
            end = Point3F(position(random), position(random), unit(random) * 6.0f - 3.0f);
            break;
         case 1:
            end.x += (unit(random) - 0.5f) * 200.0f;
            break;
         case 2:
            end.y += (unit(random) - 0.5f) * 9000.0f;
            break;
         default:
            end.x += (unit(random) - 0.5f) * 9000.0f;
            end.y += (unit(random) - 0.5f) * 120.0f;
            break;
      }
      const U32 mask = i % 5 ? ~0u : StaticObjectType;
      RayInfo fromBins, reference;
      const bool hit = gServerContainer.castRay(start, end, mask, &fromBins);
      ASSERT_EQ(hit, bruteRay(start, end, mask, reference)) << i;
      if (hit)
      {
         hits++;
         EXPECT_FLOAT_EQ(fromBins.t, reference.t) << i;
      }
   }
   EXPECT_GT(hits, 100u); // the table must really hit things
}

TEST_F(ContainerTest, BoxQueriesAgreeWithEveryObjectTestedInTurn)
{
   std::mt19937 random(7);
   std::uniform_real_distribution<F32> position(-3000.0f, 3000.0f);
   std::uniform_real_distribution<F32> size(0.0f, 300.0f);
   for (U32 i = 0; i < 200; i++)
   {
      const Point3F at(position(random), position(random), 0);
      make(Box3F(at.x, at.y, 0, at.x + size(random), at.y + size(random), 1));
   }
   for (U32 i = 0; i < 200; i++)
   {
      const Point3F at(position(random), position(random), 0);
      const Box3F query(at.x, at.y, 0, at.x + size(random) * 4, at.y + size(random) * 4, 1);
      std::set<SceneObject*> expected;
      for (TestSceneBox* object : objects)
         if (object->getWorldBox().isOverlapped(query))
            expected.insert(object);
      const std::vector<SceneObject*> found = find(query);
      EXPECT_EQ(found.size(), expected.size());
      EXPECT_EQ(std::set<SceneObject*>(found.begin(), found.end()), expected);
   }
}

TEST_F(ContainerTest, StillQueriesFindWhatBoxQueriesFindInTheSameOrder)
{
   std::mt19937 random(11);
   std::uniform_real_distribution<F32> position(-3000.0f, 3000.0f);
   std::uniform_real_distribution<F32> size(0.0f, 300.0f);
   std::uniform_int_distribution<U32> pick(0, 9);
   auto place = [&]() -> Box3F
   {
      const Point3F at(position(random), position(random), position(random) * 0.01f);
      // A few span whole wraps (the overflow bin), a few are flat.
      const F32 scale = pick(random) == 0 ? 8.0f : 1.0f;
      return Box3F(at.x, at.y, at.z, at.x + size(random) * scale, at.y + size(random) * scale, at.z + 1);
   };
   for (U32 i = 0; i < 150; i++)
      make(place(), pick(random) < 7 ? StaticObjectType : ItemObjectType, pick(random) == 0);

   const F32 big = 1.0e9f;
   const Box3F queries[] = { Box3F(-big, -big, -big, big, big, big), Box3F(-5000, -5000, -1, 5000, 5000, 1),
                             Box3F(-3, -2000, 0, 1200, 10, 2), Box3F(-100, -100, -100, 100, 100, 100) };
   for (U32 round = 0; round < 60; round++)
   {
      for (const Box3F& query : queries)
         for (U32 mask : { ~0u, U32(ItemObjectType) })
         {
            U32 off = Container::getCollisionOffCount();
            const std::vector<SceneObject*> expected = find(query, mask);
            const U32 expectedOff = Container::getCollisionOffCount() - off;
            off = Container::getCollisionOffCount();
            const U32 key = Container::getSequenceKey();
            std::vector<SceneObject*> found;
            gServerContainer.findObjectsStill(query, mask, collect, &found);
            EXPECT_EQ(found, expected);
            EXPECT_EQ(Container::getSequenceKey(), key + 1);
            // The objects passed over are counted as the box query counted them.
            EXPECT_EQ(Container::getCollisionOffCount() - off, expectedOff);
         }
      // Between rounds, some move (to new bins or within theirs), come, go, or change their type
      // or collision; some rounds change nothing, so that the kept order is read.
      const U32 changes = pick(random) < 3 ? 0 : 1 + pick(random);
      for (U32 c = 0; c < changes; c++)
      {
         TestSceneBox* object = objects[random() % objects.size()];
         switch (pick(random))
         {
            case 0:
               object->deleteObject();
               objects.erase(std::find(objects.begin(), objects.end(), object));
               make(place());
               break;
            case 1:
               object->setTypeMask(object->getTypeMask() == ItemObjectType ? StaticObjectType : ItemObjectType);
               break;
            case 2:
               if (object->getCollisionCount())
                  object->enableCollision();
               else
                  object->disableCollision();
               break;
            default:
            {
               MatrixF transform(true);
               transform.setPosition(pick(random) < 5 ? Point3F(position(random), position(random), 0)
                                                      : object->getPosition() + Point3F(0.5f, 0, 0));
               object->setTransform(transform);
               break;
            }
         }
      }
   }
}

TEST_F(ContainerTest, RaysWithoutRealEndsOrFarOutHitNothingAndEnd)
{
   make(Box3F(-1, -1, -1, 1, 1, 1));
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const F32 inf = std::numeric_limits<F32>::infinity();
   RayInfo info;
   EXPECT_FALSE(gServerContainer.castRay(Point3F(nan, 0, 0), Point3F(5, 0, 0), ~0u, &info));
   EXPECT_FALSE(gServerContainer.castRay(Point3F(-inf, 0, 0), Point3F(inf, 0, 0), ~0u, &info));
   // Coordinates where a step of 1024 no longer advances, and a ray over a billion units.
   EXPECT_FALSE(gServerContainer.castRay(Point3F(1e11f, 0, 0), Point3F(1e11f + 65536.0f, 3000, 0), ~0u, &info));
   EXPECT_TRUE(gServerContainer.castRay(Point3F(-1e9f, 0, 0), Point3F(1e9f, 0, 0), ~0u, &info));
}

TEST_F(ContainerTest, RenderedRaysTestEveryObjectAgainstItsBox)
{
   TestSceneBox* a = make(Box3F(0, 0, 0, 1, 1, 1));
   TestSceneBox* b = make(Box3F(5000, 0, 0, 5001, 1, 1));
   RayInfo info;
   ASSERT_TRUE(gServerContainer.castRayRendered(Point3F(6000, 0.5f, 0.5f), Point3F(-10, 0.5f, 0.5f), ~0u, &info));
   EXPECT_EQ(info.object, b);
   EXPECT_NEAR(info.point.x, 5001.0f, 1e-2f);
   EXPECT_EQ(a->rayCalls + b->rayCalls, 0u); // the drawn form, not the collision one
}

TEST_F(ContainerTest, RadiusSearchesGiveTheNearestFirstAndSkipDeletedObjects)
{
   TestSceneBox* at10 = make(Box3F(9, -1, -1, 11, 1, 1));
   TestSceneBox* at5 = make(Box3F(-6, -1, -1, -4, 1, 1));
   TestSceneBox* at20 = make(Box3F(19, -1, -1, 21, 1, 1));
   make(Box3F(40, -1, -1, 42, 1, 1));  // outside the radius
   make(Box3F(20, 20, -1, 22, 22, 1)); // in the query box, not the sphere
   TestSceneBox* wrongType = make(Box3F(2, -1, -1, 3, 1, 1), ItemObjectType);
   (void)wrongType;

   Container& c = gServerContainer;
   EXPECT_EQ(c.containerSearchNext(), 0); // before any search
   EXPECT_EQ(c.containerSearchCurrDist(), 0.0f);

   c.initRadiusSearch(Point3F(0, 0, 0), 25.0f, StaticObjectType);
   EXPECT_EQ(c.containerSearchCurrDist(), 0.0f); // nothing current yet
   EXPECT_EQ(c.containerSearchNext(), S32(at5->getId()));
   EXPECT_FLOAT_EQ(c.containerSearchCurrDist(), 5.0f);
   // The centre's distance less the box's smallest whole extent (2).
   EXPECT_FLOAT_EQ(c.containerSearchCurrRadiusDist(), 3.0f);
   at10->deleteObject();
   objects.erase(std::find(objects.begin(), objects.end(), at10));
   EXPECT_EQ(c.containerSearchNext(), S32(at20->getId()));
   EXPECT_FLOAT_EQ(c.containerSearchCurrDist(), 20.0f);
   EXPECT_FLOAT_EQ(c.containerSearchCurrRadiusDist(), 18.0f);
   EXPECT_EQ(c.containerSearchNext(), 0);
   EXPECT_EQ(c.containerSearchNext(), 0);
   EXPECT_EQ(c.containerSearchCurrDist(), 0.0f);

   // Closer than the smallest extent gives 0, not a negative distance.
   c.initRadiusSearch(Point3F(10, 0, 0), 1.0f, StaticObjectType);
   EXPECT_EQ(c.containerSearchNext(), 0);
   c.initRadiusSearch(Point3F(20, 0, 0), 1.0f, StaticObjectType);
   EXPECT_EQ(c.containerSearchNext(), S32(at20->getId()));
   EXPECT_EQ(c.containerSearchCurrRadiusDist(), 0.0f);
   c.initRadiusSearch(Point3F(20.5f, 0, 0), 10.0f, StaticObjectType);
   EXPECT_EQ(c.containerSearchNext(), S32(at20->getId()));
   EXPECT_EQ(c.containerSearchCurrRadiusDist(), 0.0f);

   // A flat slab: 11 from its centre, thinnest extent 0.5, so 10.5 (its nearest face is 10 away).
   TestSceneBox* slab = make(Box3F(10, 40, -0.25f, 12, 50, 0.25f));
   c.initRadiusSearch(Point3F(0, 45, 0), 12.0f, StaticObjectType);
   EXPECT_EQ(c.containerSearchNext(), S32(slab->getId()));
   EXPECT_FLOAT_EQ(c.containerSearchCurrDist(), 11.0f);
   EXPECT_FLOAT_EQ(c.containerSearchCurrRadiusDist(), 10.5f);
   c.cleanupSearchVectors();
}

TEST_F(ContainerTest, ANegativeRadiusSearchesItsInvertedBox)
{
   // The box centre - r .. centre + r turned inside out overlaps only what reaches past |r| on
   // every axis; the sphere test then keeps whatever is nearer than |r|.
   TestSceneBox* small = make(Box3F(-1, -1, -1, 1, 1, 1));
   TestSceneBox* large = make(Box3F(90, -10, -10, 110, 10, 10));
   const struct
   {
      Point3F center;
      F32 radius;
      SceneObject* found;
   } cases[] = {
      { Point3F(0, 0, 0), 5.0f, small },       { Point3F(0, 0, 0), -5.0f, nullptr },
      { Point3F(100, 0, 0), 5.0f, large },     { Point3F(100, 0, 0), -5.0f, large },
      { Point3F(100, 0, 0), -15.0f, nullptr },
   };
   Container& c = gServerContainer;
   for (const auto& k : cases)
   {
      c.initRadiusSearch(k.center, k.radius, StaticObjectType);
      EXPECT_EQ(c.containerSearchNext(), k.found ? S32(k.found->getId()) : 0) << k.center.x << " radius " << k.radius;
      EXPECT_EQ(c.containerSearchNext(), 0);
   }
   c.cleanupSearchVectors();
}

TEST_F(ContainerTest, ReferenceBlocksGrowAndAreReused)
{
   const U32 blocks = gServerContainer.getRefBlockCount();
   // 9 x 9 bins each: 81 references per object.
   for (U32 i = 0; i < 60; i++)
      make(Box3F(0, 0, 0, 520, 520, 1));
   EXPECT_EQ(gServerContainer.getRefBlockCount(), blocks + 1);
   for (TestSceneBox* object : objects)
      object->deleteObject();
   objects.clear();
   for (U32 i = 0; i < 60; i++)
      make(Box3F(0, 0, 0, 520, 520, 1));
   EXPECT_EQ(gServerContainer.getRefBlockCount(), blocks + 1);
}

TEST_F(ContainerTest, ARayTestsAnObjectOnceHoweverManyBinsItCrosses)
{
   TestSceneBox* wide = make(Box3F(0, 0, 0, 600, 10, 1)); // 10 bins in x
   const U32 key = Container::getSequenceKey();
   RayInfo info;
   EXPECT_TRUE(gServerContainer.castRay(Point3F(700, 5, 0.5f), Point3F(-50, 5, 0.5f), ~0u, &info));
   EXPECT_EQ(wide->rayCalls, 1u);
   EXPECT_NEAR(info.point.x, 600.0f, 1e-2f);
   EXPECT_EQ(Container::getSequenceKey(), key + 1);
   // The same along a long walk over several wraps.
   EXPECT_TRUE(gServerContainer.castRay(Point3F(-3000, 5, 0.5f), Point3F(3000, 6, 0.5f), ~0u, &info));
   EXPECT_EQ(wide->rayCalls, 2u);
   EXPECT_EQ(info.object, wide);
   EXPECT_NEAR(info.point.x, 0.0f, 1e-2f);
}

TEST(ContainerLifetime, ADestroyedContainerWarnsOfObjectsLeftAndLetsThemGo)
{
   TestSceneBox object;
   object.setBox(Box3F(60, 0, 0, 70, 1, 1)); // two bins
   object.updateWorldBox();
   Container* container = new Container;
   container->addObject(&object);
   CapturedOutput output;
   {
      Container other; // an empty one says nothing
   }
   EXPECT_TRUE(output.lines().empty());
   delete container;
   EXPECT_EQ(output.lines().size(), 2u); // one per reference
   char expected[96];
   std::snprintf(expected, sizeof(expected), "Error, a TestSceneBox (%x) isn't properly out of the bins!",
                 unsigned(reinterpret_cast<uintptr_t>(&object)));
   EXPECT_NE(output.all().find(expected), std::string::npos) << output.all();
   // The object forgot the container: its own end does not reach into it.
   EXPECT_EQ(object.getContainer(), nullptr);
}

namespace
{
   struct GraphCalls
   {
      std::vector<std::string> calls;
   };
   GraphCalls gGraph;
   // Two distinct addresses stand for the two graphs; nothing is read through them.
   int gClientGraphTag, gServerGraphTag;
   SceneGraph* const kClientGraph = reinterpret_cast<SceneGraph*>(&gClientGraphTag);
   SceneGraph* const kServerGraph = reinterpret_cast<SceneGraph*>(&gServerGraphTag);

   std::string graphName(SceneGraph* graph)
   {
      return graph == kClientGraph ? "client" : "server";
   }
   SceneGraph* getGraph(bool client)
   {
      return client ? kClientGraph : kServerGraph;
   }
   void addToGraph(SceneGraph* graph, SceneObject* object)
   {
      gGraph.calls.push_back("add " + graphName(graph));
      object->onSceneAdd(graph);
   }
   void removeFromGraph(SceneGraph* graph, SceneObject* object)
   {
      gGraph.calls.push_back("remove " + graphName(graph));
      object->onSceneRemove();
   }
   void zoneInsert(SceneGraph* graph, SceneObject* object)
   {
      gGraph.calls.push_back("zoneInsert " + graphName(graph));
      object->mNumCurrZones = 1;
   }
   void zoneRemove(SceneGraph* graph, SceneObject* object)
   {
      gGraph.calls.push_back("zoneRemove " + graphName(graph));
      object->mNumCurrZones = 0;
   }
}

TEST_F(ContainerTest, ObjectsEnterTheirWorldsSceneGraphAndAreRezonedWhenMoved)
{
   SceneGraphHooks hooks;
   hooks.getSceneGraph = getGraph;
   hooks.addObjectToScene = addToGraph;
   hooks.removeObjectFromScene = removeFromGraph;
   hooks.zoneInsert = zoneInsert;
   hooks.zoneRemove = zoneRemove;
   SceneObject::setSceneGraphHooks(&hooks);
   gGraph.calls.clear();

   TestSceneBox* object = make(Box3F(0, 0, 0, 1, 1, 1));
   EXPECT_EQ(object->getSceneManager(), kServerGraph);
   object->setPosition(Point3F(200, 0, 0));
   EXPECT_EQ(find(Box3F(200, 0, 0, 201, 1, 1)), std::vector<SceneObject*>{ object });
   object->deleteObject();
   objects.clear();
   EXPECT_EQ(gGraph.calls, (std::vector<std::string>{ "add server", "zoneInsert server", "zoneRemove server",
                                                      "zoneInsert server", "remove server", "zoneRemove server" }));

   gGraph.calls.clear();
   TestSceneBox* ghost = new TestSceneBox;
   ghost->setGhost();
   ASSERT_TRUE(ghost->registerObject());
   EXPECT_EQ(ghost->getSceneManager(), kClientGraph);
   ghost->deleteObject();
   EXPECT_EQ(gGraph.calls,
             (std::vector<std::string>{ "add client", "zoneInsert client", "remove client", "zoneRemove client" }));
   SceneObject::setSceneGraphHooks(nullptr);
}

TEST_F(ContainerTest, EditedTransformFieldsTakeEffectAfterTheInspectorApplies)
{
   TestSceneBox* object = make(Box3F(-1, -1, -1, 1, 1, 1));
   object->setDataField(gStringTable->insert("position"), nullptr, "300 300 0");
   object->setDataField(gStringTable->insert("scale"), nullptr, "2 2 2");
   // Fields alone change neither the box nor the bins.
   EXPECT_EQ(find(Box3F(299, 299, 0, 301, 301, 0)), std::vector<SceneObject*>{});
   object->afterInspectorApply();
   EXPECT_EQ(find(Box3F(301.5f, 301.5f, 0, 302, 302, 0)), std::vector<SceneObject*>{ object });
   EXPECT_TRUE(find(Box3F(-0.5f, -0.5f, 0, 0.5f, 0.5f, 0)).empty());
}

TEST_F(ContainerTest, LongSteepRaysFindAnObjectAnywhereOnTheirWay)
{
   // Rays too long and steep for a walk along one row or column of bins, from starts on bin
   // boundaries (both signs) and between them; a lone object sits somewhere on each.
   std::mt19937 random(64);
   std::uniform_int_distribution<S32> boundary(-40, 40);
   std::uniform_real_distribution<F32> unit(0.0f, 1.0f);
   for (U32 i = 0; i < 2000; i++)
   {
      const F32 x0 = F32(boundary(random)) * 64.0f + (i % 2 ? 0.0f : unit(random) * 64.0f);
      const F32 dx = 1024.0f + unit(random) * 4000.0f;
      const F32 dy = (unit(random) - 0.5f) * 40000.0f;
      Point3F start(x0, unit(random) * 2000.0f - 1000.0f, 0.0f);
      Point3F end(x0 + dx, start.y + dy, 0.0f);
      if (i % 3 == 0)
         std::swap(start, end);
      Point3F on;
      on.interpolate(start, end, 0.01f + unit(random) * 0.98f); // clear of the ends
      TestSceneBox* object = make(Box3F(on.x - 0.25f, on.y - 0.25f, -1, on.x + 0.25f, on.y + 0.25f, 1));
      RayInfo info;
      EXPECT_TRUE(gServerContainer.castRay(start, end, ~0u, &info))
         << start.x << " " << start.y << " to " << end.x << " " << end.y << " at " << on.x << " " << on.y;
      object->deleteObject();
      objects.pop_back();
   }
}
