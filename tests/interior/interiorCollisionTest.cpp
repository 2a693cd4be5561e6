// Interior collision on the builder's collisionRooms: ray casts through the BSP with their surfaces, the
// hull search through the coordinate bins, hull polygons in a box and the surfaces touching a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "collision/concretePolyList.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "sim/collision.h"

namespace interiorCollisionTest
{
   std::unique_ptr<Interior> collisionRooms(U32 count)
   {
      return std::unique_ptr<Interior>(InteriorBuilder::buildRooms(count));
   }

   /// Surfaces of two collisionRooms: room 0's west, south, north, floor and ceiling walls, then room 1's
   /// east, south, north, floor and ceiling.
   enum Surface : U32
   {
      Room0West = 0,
      Room0North = 2,
      Room0Floor = 3,
      Room1East = 5,
   };
}

using namespace interiorCollisionTest;

TEST(InteriorCollision, RaysHitWallsAtTheirDistanceAndNormal)
{
   auto in = collisionRooms(2);
   struct Case
   {
      Point3F start, end;
      bool hit;
      F32 t;
      Point3F normal;
      U32 face;
   };
   const Case cases[] = {
      { Point3F(5, 5, 5), Point3F(-5, 5, 5), true, 0.5f, Point3F(1, 0, 0), Room0West },
      { Point3F(5, 5, 5), Point3F(5, 5, -5), true, 0.5f, Point3F(0, 0, 1), Room0Floor },
      { Point3F(5, 5, 5), Point3F(5, 15, 5), true, 0.5f, Point3F(0, -1, 0), Room0North },
      // Through the doorway to the far wall of room 1 (off the plane z = 5 that splits the collisionRooms).
      { Point3F(5, 5, 4), Point3F(25, 5, 4), true, 0.75f, Point3F(-1, 0, 0), Room1East },
      { Point3F(5, 5, 5), Point3F(6, 6, 6), false, 0, Point3F(), 0 },
      { Point3F(15, 5, 5), Point3F(5, 5, 5), false, 0, Point3F(), 0 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(::testing::Message() << c.end.x << " " << c.end.y << " " << c.end.z);
      RayInfo info;
      ASSERT_EQ(in->castRay(c.start, c.end, &info), c.hit);
      if (!c.hit)
         continue;
      EXPECT_NEAR(info.t, c.t, 1e-5f);
      EXPECT_NEAR((info.point - (c.start + (c.end - c.start) * c.t)).len(), 0.0f, 1e-4f);
      EXPECT_NEAR((info.normal - c.normal).len(), 0.0f, 1e-5f);
      EXPECT_EQ(info.face, c.face);
      EXPECT_EQ(info.material, 0u);
   }
}

TEST(InteriorCollision, RaysStartingInSolidOrLyingInAPlane)
{
   auto in = collisionRooms(2);
   RayInfo info;
   // Inside the solid west of room 0, not moving: straight up, at once.
   ASSERT_TRUE(in->castRay(Point3F(-5, 5, 5), Point3F(-5, 5, 5), &info));
   EXPECT_EQ(info.normal, Point3F(0, 0, 1));
   EXPECT_EQ(info.t, 0.0f);
   EXPECT_EQ(info.face, U32(-1));
   // Moving inside solid: the normal points back along the ray.
   ASSERT_TRUE(in->castRay(Point3F(-5, 5, 5), Point3F(-5, 5, 9), &info));
   EXPECT_NEAR((info.normal - Point3F(0, 0, -1)).len(), 0.0f, 1e-6f);

   // A ray lying in the floor's plane tests no solid leaf under it; one just above the floor
   // going down hits it.
   EXPECT_FALSE(in->castRay(Point3F(2, 2, 0), Point3F(8, 3, 0), &info));
   EXPECT_TRUE(in->castRay(Point3F(2, 2, 0.5f), Point3F(2, 2, -1), &info));
}

TEST(InteriorCollision, LightingRaysPassNullSurfacesMarkedForThem)
{
   auto in = collisionRooms(2);
   // The west wall's leaf made only of the null surface that lets lighting rays through.
   for (InteriorSolidLeaf& leaf : in->bspSolidLeaves)
      if (leaf.surfaceCount == 2)
         in->solidLeafSurfaces[leaf.surfaceStart] = Interior::NullSurfaceBit | 0;
   RayInfo info;
   EXPECT_TRUE(in->castRay(Point3F(5, 5, 5), Point3F(-5, 5, 5), &info));
   EXPECT_EQ(info.face, U32(-1));
   Interior::lightingRayMode = true;
   EXPECT_FALSE(in->castRay(Point3F(5, 5, 5), Point3F(-5, 5, 5), &info));
   // Other walls still stop them.
   EXPECT_TRUE(in->castRay(Point3F(5, 5, 5), Point3F(5, 5, -5), &info));
   Interior::lightingRayMode = false;
}

TEST(InteriorCollision, HullSearchThroughTheBins)
{
   auto in = collisionRooms(2);
   Vector<U16> hulls;
   // The first search clears the tags and uses tag 1.
   for (InteriorHull& h : in->hulls)
      h.searchTag = 77;
   ASSERT_TRUE(in->findHullsInBox(Box3F(Point3F(1, 1, 1), Point3F(2, 2, 2)), hulls));
   EXPECT_EQ(in->hullSearchTag, 1);
   ASSERT_EQ(hulls.size(), 1u);
   EXPECT_EQ(hulls[0], 0);
   EXPECT_EQ(in->hulls[1].searchTag, 0); // not in the bins the box covers

   // A box wider than the bounds covers all 16 x 16 bins and finds each hull once.
   ASSERT_TRUE(in->findHullsInBox(Box3F(Point3F(-50, -50, -50), Point3F(50, 50, 50)), hulls));
   EXPECT_EQ(in->hullSearchTag, 2);
   std::vector<U16> all(hulls.begin(), hulls.end());
   std::sort(all.begin(), all.end());
   EXPECT_EQ(all, (std::vector<U16>{ 0, 1 }));

   // After the last tag the search starts again from 1.
   in->hullSearchTag = 65535;
   ASSERT_TRUE(in->findHullsInBox(Box3F(Point3F(11, 1, 1), Point3F(12, 2, 2)), hulls));
   EXPECT_EQ(in->hullSearchTag, 1);
   EXPECT_EQ(hulls.size(), 1u);
   EXPECT_FALSE(in->findHullsInBox(Box3F(Point3F(40, 1, 1), Point3F(42, 2, 2)), hulls));
   // A box of no number (an object's place that is none) or starting at an endless place lies in no bin.
   const F32 nan = std::numeric_limits<F32>::quiet_NaN(), inf = std::numeric_limits<F32>::infinity();
   EXPECT_FALSE(in->findHullsInBox(Box3F(Point3F(nan, nan, nan), Point3F(nan, nan, nan)), hulls));
   EXPECT_FALSE(in->findHullsInBox(Box3F(Point3F(inf, inf, 1), Point3F(inf, inf, 2)), hulls));

   EXPECT_TRUE(in->findVehicleHullsInBox(Box3F(Point3F(1, 1, 1), Point3F(2, 2, 2)), hulls));
   EXPECT_FALSE(in->findVehicleHullsInBox(Box3F(Point3F(15, 1, 1), Point3F(16, 2, 2)), hulls));
}

TEST(InteriorCollision, PolyListOfTheHullsInABox)
{
   auto in = collisionRooms(2);
   ConcretePolyList list;
   const MatrixF identity(true);
   list.setObjectTransform(&identity, Point3F(1, 1, 1));
   EXPECT_FALSE(in->fillPolyList(&list, Box3F(Point3F(40, 1, 1), Point3F(41, 2, 2)), identity, Point3F(1, 1, 1)));

   // A box in room 0: its hull's five walls, each a quad on its plane.
   ASSERT_TRUE(in->fillPolyList(&list, Box3F(Point3F(1, 1, 1), Point3F(2, 2, 2)), identity, Point3F(1, 1, 1)));
   ASSERT_EQ(list.mPolyList.size(), 5u);
   for (const PolyListPoly& poly : list.mPolyList)
   {
      EXPECT_EQ(poly.vertexCount, 4u);
      for (U32 k = 0; k < poly.vertexCount; k++)
      {
         const Point3F& p = list.mVertexList[list.mIndexList[poly.vertexStart + k]];
         EXPECT_NEAR(poly.plane.distToPlane(p), 0.0f, 1e-5f);
      }
   }
   // The box across the doorway takes both collisionRooms' hulls; a scaled instance halves the query.
   ConcretePolyList both;
   both.setObjectTransform(&identity, Point3F(1, 1, 1));
   ASSERT_TRUE(in->fillPolyList(&both, Box3F(Point3F(9, 4, 4), Point3F(11, 6, 6)), identity, Point3F(1, 1, 1)));
   EXPECT_EQ(both.mPolyList.size(), 10u);
   ConcretePolyList scaled;
   scaled.setObjectTransform(&identity, Point3F(2, 2, 2));
   ASSERT_TRUE(in->fillPolyList(&scaled, Box3F(Point3F(2, 2, 2), Point3F(4, 4, 4)), identity, Point3F(2, 2, 2)));
   EXPECT_EQ(scaled.mPolyList.size(), 5u);
}

TEST(InteriorCollision, SurfacesTouchingABox)
{
   auto in = collisionRooms(2);
   struct Case
   {
      Box3F box;
      std::vector<S32> surfaces;
   };
   const Case cases[] = {
      { Box3F(Point3F(4, 4, 4), Point3F(6, 6, 6)), {} },
      { Box3F(Point3F(-1, 4, 4), Point3F(1, 6, 6)), { Room0West } },
      { Box3F(Point3F(4, 4, -1), Point3F(6, 6, 1)), { Room0Floor } },
      { Box3F(Point3F(-1, 4, -1), Point3F(1, 6, 1)), { Room0West, Room0Floor } },
   };
   for (const Case& c : cases)
   {
      Vector<S32> out;
      EXPECT_EQ(in->surfacesInBox(out, c.box), !c.surfaces.empty());
      std::vector<S32> got(out.begin(), out.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.surfaces) << c.box.min.x << " " << c.box.min.z;
   }
}

TEST(InteriorCollision, FanOrderOfASurface)
{
   Interior in;
   for (U32 i = 0; i < 6; i++)
      in.windings.push_back(100 + i);
   InteriorSurface s = {};
   s.windingCount = 6;
   s.fanMask = 0x3F;
   U32 out[Interior::MaxWindingPoints];
   U32 count = 0;
   in.fanFromSurface(s, out, count);
   EXPECT_EQ(std::vector<U32>(out, out + count), (std::vector<U32>{ 100, 101, 103, 105, 104, 102 }));
   // Only the corners the mask names.
   s.fanMask = 0x2B;
   in.fanFromSurface(s, out, count);
   EXPECT_EQ(std::vector<U32>(out, out + count), (std::vector<U32>{ 100, 101, 105, 102 }));
}

TEST(InteriorCollision, RaysDownALongRow)
{
   auto in = collisionRooms(200);
   RayInfo info;
   ASSERT_TRUE(in->castRay(Point3F(5, 5, 4), Point3F(2500, 5, 4), &info));
   EXPECT_NEAR(info.point.x, 2000.0f, 1e-2f);
   EXPECT_NEAR((info.normal - Point3F(-1, 0, 0)).len(), 0.0f, 1e-5f);
   ASSERT_TRUE(in->castRay(Point3F(1234, 5, 4), Point3F(1234, 5, -4), &info));
   EXPECT_NEAR(info.t, 0.5f, 1e-5f);
}

TEST(InteriorCollision, RaysSplitAtEveryNodeOfADeepChain)
{
   // Node k stands on x = k + 1 with the rest of the chain in front and an empty leaf behind, but
   // for nodes 0 and 150, solid behind. A ray from the far end splits at every node and keeps the
   // far pieces waiting, more than the walk keeps on its own stack, until it comes back to the
   // solid one nearest to its start, at x = 151.
   constexpr U32 Depth = 200;
   Interior in;
   InteriorSolidLeaf solid = { 0, 0 };
   in.bspSolidLeaves.push_back(solid);
   for (U32 k = 0; k < Depth; k++)
   {
      in.planes.push_back(PlaneF(1, 0, 0, -F32(k + 1)));
      const U32 front = k + 1 < Depth ? k + 1 : 0x80000u | 1;
      const U32 back = k == 0 || k == 150 ? 0xC0000u : 0x80000u | 1;
      in.bspNodes.push_back({ U16(k), front, back, 0 });
   }
   const struct
   {
      F32 from, to;
      F32 t;
      Point3F normal;
   } cases[] = {
      { Depth - 0.5f, 0.5f, (Depth - 151.5f) / (Depth - 1), Point3F(1, 0, 0) },
      { 0.5f, Depth - 0.5f, 0.0f, Point3F(-1, 0, 0) }, // starting in solid
   };
   for (const auto& c : cases)
   {
      RayInfo info;
      ASSERT_TRUE(in.castRay(Point3F(c.from, 3, 4), Point3F(c.to, 3, 4), &info)) << c.from;
      EXPECT_NEAR(info.t, c.t, 1e-5f) << c.from;
      EXPECT_NEAR((info.normal - c.normal).len(), 0.0f, 1e-5f) << c.from;
      EXPECT_EQ(info.face, U32(-1)) << c.from;
   }
   RayInfo info;
   EXPECT_FALSE(in.castRay(Point3F(Depth - 0.5f, 3, 4), Point3F(151.5f, 3, 4), &info));
}
