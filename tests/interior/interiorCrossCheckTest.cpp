// The demo building two ways: random rays cast through the BSP of its compiled ".dif" and against
// the brushes of its ".map" (the map object) hit the same walls at the same distance.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "collision/convexBrush.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "interior/interior.h"
#include "interior/interiorMap.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorRes.h"
#include "mapCompiler.h"
#include "sim/collision.h"
#include "support/scratchDirectory.h"

namespace interiorCrossCheckTest
{
   class CrossCheckTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelInteriorCrossCheck"));
         Sim::init();
         ResourceManager::create();
         installInteriorMapResource();
         mScratch.writeFile(
            "maps/demoBuilding.map",
            ScratchDirectory::readFile(std::string(KAVREL_TEST_DATA) + "/oneRoomBuilding.map"));
      }
      void TearDown() override
      {
         if (map)
            map->deleteObject();
         ResourceManager::destroy();
         Sim::shutdown();
         EXPECT_TRUE(mScratch.leave());
      }

      ScratchDirectory mScratch;
      InteriorMap* map = nullptr;
   };
}

using namespace interiorCrossCheckTest;

TEST_F(CrossCheckTest, RandomRaysHitTheDifAndTheMapAlike)
{
   map = new InteriorMap;
   map->setMapFile("maps/demoBuilding.map");
   ASSERT_TRUE(map->registerObject());
   Resource<InteriorMapResource> source = gResourceManager->load("maps/demoBuilding.map");
   ASSERT_TRUE(bool(source));

   // The compiled level, through the file and its reader.
   InteriorResource written;
   written.detailLevels.push_back(MapCompiler::compile(*source));
   ASSERT_NE(written.detailLevels[0], nullptr);
   std::vector<U8> bytes(1 << 22);
   MemStream out(U32(bytes.size()), bytes.data());
   ASSERT_TRUE(written.write(out));
   InteriorResource file;
   MemStream in(out.getPosition(), bytes.data(), true, false);
   ASSERT_TRUE(file.read(in));
   Interior* level = file.getDetailLevel(0);

   // A doorway's portal brush is no wall: the map object's rays hit every brush, the file's BSP
   // only what stops things.
   for (ConvexBrush* brush : source->brushes)
      if (brush->type == ConvexBrush::Portal || brush->type == ConvexBrush::Trigger)
         brush->status = ConvexBrush::Excluded;

   Box3F box = level->boundingBox;
   box.min -= Point3F(4, 4, 4);
   box.max += Point3F(4, 4, 4);
   std::mt19937 random(20261213);
   auto inBox = [&]
   {
      std::uniform_real_distribution<F32> x(box.min.x, box.max.x), y(box.min.y, box.max.y), z(box.min.z, box.max.z);
      return Point3F(x(random), y(random), z(random));
   };
   U32 hits = 0, rays = 0, edgeDisagreements = 0, normalDisagreements = 0;
   for (; rays < 3000; rays++)
   {
      const Point3F start = inBox(), end = inBox();
      // Rays that start inside a wall answer differently by design (the BSP reports no hit).
      if (level->zoneOfPoint(start) < 0)
         continue;
      RayInfo fromFile, fromMap;
      const bool fileHit = level->castRay(start, end, &fromFile);
      const bool mapHit = map->castRay(start, end, &fromMap);
      if (fileHit != mapHit)
      {
         // Only a ray that grazes an edge may go either way: moving its end a little changes
         // the map's answer too.
         bool graze = false;
         for (U32 axis = 0; axis < 3 && !graze; axis++)
            for (F32 step : { -0.05f, 0.05f })
            {
               Point3F moved = end;
               moved[axis] += step;
               RayInfo other;
               graze |= map->castRay(start, moved, &other) != mapHit;
            }
         EXPECT_TRUE(graze) << rays << ": only " << (fileHit ? "the file" : "the map") << " is hit";
         edgeDisagreements++;
         continue;
      }
      if (!fileHit)
         continue;
      hits++;
      // Within the BSP's plane epsilon: a start that close to a wall already touches it.
      EXPECT_NEAR(fromFile.t * (end - start).len(), fromMap.t * (end - start).len(), 0.006f) << rays;
      // Two faces meet at an edge: either normal is right there.
      normalDisagreements += mDot(fromFile.normal, fromMap.normal) < 0.999f;
   }
   EXPECT_GT(hits, 500u) << "most rays hit the building";
   EXPECT_LT(edgeDisagreements, 10u);
   EXPECT_LT(normalDisagreements, 10u);
}
