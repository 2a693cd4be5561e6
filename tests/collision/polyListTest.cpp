// The collectors: clipping, winding and normals, merging, plane repeats, early out and interest.
#include "collision/clippedPolyList.h"
#include "collision/concretePolyList.h"
#include "collision/earlyOutPolyList.h"
#include "collision/optimizedPolyList.h"
#include "collision/planeExtractorPolyList.h"
#include "polyListTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PolyListTest;

namespace
{
   // Compares axis by axis, so a failure shows which coordinate is off.
   void expectNear(const Point3F& a, const Point3F& b, F32 tolerance = 1e-5f)
   {
      EXPECT_NEAR(a.x, b.x, tolerance);
      EXPECT_NEAR(a.y, b.y, tolerance);
      EXPECT_NEAR(a.z, b.z, tolerance);
   }

   /// The points of one kept polygon, in order.
   Vector<Point3F> polyPoints(const ClippedPolyList& list, U32 poly)
   {
      // Two lookups per corner: vertexStart + i picks an entry of mIndexList, and that entry picks
      // the point in mVertexList.
      Vector<Point3F> out;
      const ClippedPolyList::Poly& p = list.mPolyList[poly];
      for (U32 i = 0; i < p.vertexCount; i++)
         out.push_back(list.mVertexList[list.mIndexList[p.vertexStart + i]].point);
      return out;
   }
}

TEST(ClippedPolyList, WithoutClipPlanesKeepsEveryPolygonAsItIs)
{
   ClippedPolyList list;
   useIdentity(list);
   // With fewer than three points no plane can be derived, so addPolygon hands over a fixed one
   // facing +z. A point and a line are still kept as polygons of one and two vertices.
   addPolygon(list, { Point3F(0, 0, 0) });
   addPolygon(list, { Point3F(0, 0, 0), Point3F(1, 0, 0) });
   addFloor(list, 0.0f, 1.0f);
   ASSERT_EQ(list.mPolyList.size(), 3U);
   EXPECT_EQ(list.mPolyList[0].vertexCount, 1U);
   EXPECT_EQ(list.mPolyList[1].vertexCount, 2U);
   EXPECT_EQ(list.mPolyList[2].vertexCount, 4U);
   EXPECT_EQ(list.mPolyList[2].polyFlags, 1U);
   EXPECT_FALSE(list.isEmpty());
}

TEST(ClippedPolyList, TriangleWithOneCornerOutsideBecomesAQuadOnThePlane)
{
   ClippedPolyList list;
   // A point is inside while its distance to the plane is not positive: x - 1 <= 0. The plane is
   // in the list before the polygon is handed over.
   list.mPlaneList.push_back(PlaneF(1.0f, 0.0f, 0.0f, -1.0f)); // keeps x <= 1
   useIdentity(list);
   // The corner (2, 0, 0) is outside. Its two edges cross x = 1 halfway, at y = 0.5 and y = -0.5,
   // so one corner is replaced by two and the triangle becomes a quad.
   addPolygon(list, { Point3F(0, 1, 0), Point3F(2, 0, 0), Point3F(0, -1, 0) });
   ASSERT_EQ(list.mPolyList.size(), 1U);
   const Vector<Point3F> points = polyPoints(list, 0);
   ASSERT_EQ(points.size(), 4U);
   U32 onPlane = 0;
   for (const Point3F& p : points)
   {
      EXPECT_LE(p.x, 1.0f + 1e-6f);
      if (std::fabs(p.x - 1.0f) < 1e-6f)
         onPlane++;
   }
   EXPECT_EQ(onPlane, 2U);
   // The order of the corners is kept: the two crossings stand where the removed corner stood, so
   // the winding stays the same.
   expectNear(points[0], Point3F(0, 1, 0));
   expectNear(points[1], Point3F(1, 0.5f, 0));
   expectNear(points[2], Point3F(1, -0.5f, 0));
   expectNear(points[3], Point3F(0, -1, 0));
}

TEST(ClippedPolyList, RemovesWhatLiesOutsideOrClipsAwayToLessThanATriangle)
{
   ClippedPolyList list;
   list.mPlaneList.push_back(PlaneF(1.0f, 0.0f, 0.0f, -1.0f)); // x <= 1
   list.mPlaneList.push_back(PlaneF(0.0f, 1.0f, 0.0f, -1.0f)); // y <= 1
   useIdentity(list);
   // All outside x <= 1 without any edge crossing it.
   addPolygon(list, { Point3F(2, 0, 0), Point3F(3, 0, 0), Point3F(3, -1, 0) });
   EXPECT_TRUE(list.isEmpty());
   // A removed polygon must take its indices with it; leftovers would stay in the list with no
   // polygon to own them.
   EXPECT_TRUE(list.mIndexList.empty());
   // Straddles both planes but only the corner (1, 1) region touches: a sliver that vanishes.
   addPolygon(list, { Point3F(1, 3, 0), Point3F(3, 1, 0), Point3F(3, 3, 0) });
   // Only the corner (1, 3) meets x <= 1, so the first plane shrinks the triangle to that point,
   // and y <= 1 then removes it as 3 > 1.
   EXPECT_TRUE(list.isEmpty());
}

TEST(ClippedPolyList, BackFacesAgainstTheNormalAreDropped)
{
   ClippedPolyList list;
   // A polygon is dropped when its plane faces the same way as mNormal, that is when the dot
   // product is positive: 1 and 0.6 in the first two rows. At 0 (perpendicular) and -1 it is kept.
   list.mNormal.set(0.0f, 1.0f, 0.0f);
   useIdentity(list);
   struct Case
   {
      PlaneF plane;
      bool kept;
   } cases[] = {
      { PlaneF(0.0f, 1.0f, 0.0f, 0.0f), false },
      { PlaneF(0.0f, 0.6f, 0.8f, 0.0f), false },
      { PlaneF(1.0f, 0.0f, 0.0f, 0.0f), true },
      { PlaneF(0.0f, -1.0f, 0.0f, 0.0f), true },
   };
   for (const Case& c : cases)
   {
      // Empties the list so that isEmpty speaks of this row alone. The normal outlives it, or the
      // second row would be kept.
      list.clear();
      // One vertex is enough, since the plane is given directly and there are no clip planes; the
      // row's plane alone decides.
      const U32 a = list.addPoint(Point3F(0, 0, 0));
      list.begin(0, 0);
      list.vertex(a);
      list.plane(c.plane);
      list.end();
      EXPECT_EQ(!list.isEmpty(), c.kept) << c.plane.x << " " << c.plane.y << " " << c.plane.z;
   }
}

TEST(ClippedPolyList, BoxClippedByTwoPlanesKeepsTheInsideFaces)
{
   // The unit box cut at x <= 0.5 and z <= 0.25: the +x face and the +z face go, the others
   // shrink; every kept vertex lies inside both planes.
   ClippedPolyList list;
   list.mPlaneList.push_back(PlaneF(1.0f, 0.0f, 0.0f, -0.5f));
   list.mPlaneList.push_back(PlaneF(0.0f, 0.0f, 1.0f, -0.25f));
   useIdentity(list);
   list.addBox(Box3F(0, 0, 0, 1, 1, 1));
   ASSERT_EQ(list.mPolyList.size(), 4U);
   // Survivors keep the key of the face they came from. The keys 1 (+z) and 5 (+x) are gone, so
   // the list holds 0, 2, 3 and 4 with no renumbering.
   const U32 keys[] = { 0, 2, 3, 4 }; // -z, -y, -x, +y
   for (U32 i = 0; i < 4; i++)
   {
      EXPECT_EQ(list.mPolyList[i].surfaceKey, keys[i]);
      for (const Point3F& p : polyPoints(list, i))
      {
         EXPECT_LE(p.x, 0.5f + 1e-6f);
         EXPECT_LE(p.z, 0.25f + 1e-6f);
      }
   }
   // The -z face is cut by x <= 0.5 alone: two corners move in, and it stays a quad of 0.5 by 1.
   EXPECT_EQ(list.mPolyList[0].vertexCount, 4U);
   EXPECT_EQ(list.mPolyList[2].vertexCount, 4U); // the -x face: clipped only in z
}

TEST(AbstractPolyList, BoxFacesAreWoundOutwardsWithKeysInOrder)
{
   ConcretePolyList list;
   useIdentity(list);
   list.addBox(Box3F(0, 0, 0, 1, 1, 1));
   // The six faces share the box's eight corners through their indices, instead of holding 24
   // points.
   EXPECT_EQ(list.mVertexList.size(), 8U);
   const Point3F normals[6] = { Point3F(0, 0, -1), Point3F(0, 0, 1), Point3F(0, -1, 0),
                                Point3F(-1, 0, 0), Point3F(0, 1, 0), Point3F(1, 0, 0) };
   ASSERT_EQ(list.mPolyList.size(), 6U);
   for (U32 f = 0; f < 6; f++)
   {
      const ConcretePolyList::Poly& poly = list.mPolyList[f];
      EXPECT_EQ(poly.surfaceKey, f);
      EXPECT_EQ(poly.vertexCount, 4U);
      expectNear(poly.plane.getNormal(), normals[f]);
      // Every corner of the face lies on its plane, and the box centre behind it.
      for (U32 i = 0; i < 4; i++)
         EXPECT_NEAR(poly.plane.distToPlane(list.mVertexList[list.mIndexList[poly.vertexStart + i]]), 0.0f, 1e-6f);
      // The centre must be on the negative side, which proves the normal points outwards. For the
      // face x = 1 the distance is 0.5 - 1 = -0.5.
      EXPECT_LT(poly.plane.distToPlane(Point3F(0.5f, 0.5f, 0.5f)), 0.0f);
   }
}

TEST(AbstractPolyList, PointsAndPlanesFollowTheScaleThenTheTransform)
{
   ConcretePolyList list;
   MatrixF transform(true);
   transform.setPosition(Point3F(10, 0, 0));
   // The scale applies before the translation: (1, 1, 1) becomes (2, 3, 4), then (12, 3, 4). The
   // other order would give 22 on x.
   list.setObjectTransform(&transform, Point3F(2, 3, 4));
   list.addPoint(Point3F(1, 1, 1));
   expectNear(list.mVertexList[0], Point3F(12, 3, 4));

   // The plane x = 1 of object space lies at x = 12 in the list's space.
   list.addPlane(PlaneF(1.0f, 0.0f, 0.0f, -1.0f));
   // The normal keeps unit length despite the scale of 2, and the distance takes up the change: 1
   // * 2 + 10 = 12, so d is -12.
   expectNear(list.mPolyPlaneList[0].getNormal(), Point3F(1, 0, 0));
   EXPECT_NEAR(list.mPolyPlaneList[0].d, -12.0f, 1e-5f);

   // A base matrix applies after the object's transform.
   MatrixF base(true);
   base.setPosition(Point3F(0, 0, 5));
   list.setBaseMatrix(base);
   // Set again with a scale of 1, so the origin goes to (10, 0, 0) by the object's transform and
   // to (10, 0, 5) by the base matrix.
   list.setObjectTransform(&transform, Point3F(1.0f));
   list.addPoint(Point3F(0, 0, 0));
   expectNear(list.mVertexList[1], Point3F(10, 0, 5));
}

TEST(AbstractPolyList, InterestNormalRejectsPlanesFacingAlongIt)
{
   ConcretePolyList list;
   useIdentity(list);
   // No interest normal is set yet, so the very plane refused below is accepted here.
   EXPECT_TRUE(list.isInterestedInPlane(PlaneF(0.0f, 0.0f, 1.0f, 0.0f)));
   list.setInterestNormal(Point3F(0, 0, 1));
   struct Case
   {
      PlaneF plane;
      // Only a plane facing against the interest normal counts. A perpendicular one (dot product
      // 0) is refused, unlike with mNormal of ClippedPolyList, which keeps it.
      bool interesting;
   } cases[] = {
      { PlaneF(0.0f, 0.0f, 1.0f, 0.0f), false },
      { PlaneF(1.0f, 0.0f, 0.0f, 0.0f), false },
      { PlaneF(0.0f, 0.0f, -1.0f, 0.0f), true },
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(list.isInterestedInPlane(c.plane), c.interesting);
      // The same question by index. With the identity transform the stored plane equals the row's,
      // so both forms must agree.
      EXPECT_EQ(list.isInterestedInPlane(list.addPlane(c.plane)), c.interesting);
   }
   list.clearInterestNormal();
   EXPECT_TRUE(list.isInterestedInPlane(PlaneF(0.0f, 0.0f, 1.0f, 0.0f)));
}

TEST(ConcretePolyList, EmptyUntilAPolygonIsStored)
{
   ConcretePolyList list;
   EXPECT_TRUE(list.isEmpty());
   useIdentity(list);
   addFloor(list, 0.0f, 1.0f, 7);
   EXPECT_FALSE(list.isEmpty());
   EXPECT_EQ(list.mPolyList[0].material, 7U);
   list.clear();
   EXPECT_TRUE(list.isEmpty());
}

TEST(EarlyOutPolyList, StopsAtTheFirstThingInside)
{
   EarlyOutPolyList list;
   useIdentity(list);
   EXPECT_TRUE(list.isEmpty());
   list.addPoint(Point3F(5, 5, 5)); // no clip planes: every point is inside
   EXPECT_FALSE(list.isEmpty());
   // Once something is inside, further points are not stored and 0 comes back as their index; the
   // vertex count stays at 1. Clearing the list starts the search afresh.
   EXPECT_EQ(list.addPoint(Point3F(1, 1, 1)), 0U);
   EXPECT_EQ(list.mVertexList.size(), 1U);
   list.clear();
   EXPECT_TRUE(list.isEmpty());

   // The box |x|, |y| <= 1: a floor far larger than the box has no corner inside, yet its
   // clipped part is.
   list.mPlaneList.push_back(PlaneF(1.0f, 0.0f, 0.0f, -1.0f));
   list.mPlaneList.push_back(PlaneF(-1.0f, 0.0f, 0.0f, -1.0f));
   list.mPlaneList.push_back(PlaneF(0.0f, 1.0f, 0.0f, -1.0f));
   list.mPlaneList.push_back(PlaneF(0.0f, -1.0f, 0.0f, -1.0f));
   // The corners are at x and y of +-10, all outside, so the answer can only come from clipping
   // the polygon itself.
   addFloor(list, 0.0f, 10.0f);
   EXPECT_FALSE(list.isEmpty());
   list.clear();
   // Lies wholly beyond x = 1. The clip planes survive the clear, or with none left its first
   // point would count as inside.
   addPolygon(list, { Point3F(5, 6, 0), Point3F(6, 6, 0), Point3F(6, 5, 0) });
   EXPECT_TRUE(list.isEmpty());
}

TEST(OptimizedPolyList, MergesPointsAndPlanesWithinATolerance)
{
   OptimizedPolyList list;
   useIdentity(list);
   const U32 a = list.addPoint(Point3F(0, 0, 0));
   // Within the tolerance the index of the earlier point comes back and nothing is added; at 0.02
   // a new point is made. The limit lies between these two.
   EXPECT_EQ(list.addPoint(Point3F(0.005f, 0, 0.009f)), a);
   EXPECT_NE(list.addPoint(Point3F(0.02f, 0, 0)), a);
   const U32 p = list.addPlane(PlaneF(0.0f, 0.0f, 1.0f, 1.0f));
   EXPECT_EQ(list.addPlane(PlaneF(0.0f, 0.005f, 1.0f, 1.005f)), p);
   EXPECT_NE(list.addPlane(PlaneF(0.0f, 0.0f, 1.0f, 1.5f)), p);
}

TEST(OptimizedPolyList, PlaneFromPointsIsNotTransformedTwice)
{
   OptimizedPolyList list;
   MatrixF transform(true);
   transform.setPosition(Point3F(0, 0, 3));
   list.setObjectTransform(&transform, Point3F(1.0f));
   addFloor(list, 0.0f, 1.0f);
   ASSERT_EQ(list.mPolyList.size(), 1U);
   // The polygon holds an index into the merged planes. Its points were already moved when added,
   // so a plane computed from them is in the list's space and must not go through the transform
   // again.
   const PlaneF& plane = list.mPlaneList[list.mPolyList[0].plane];
   expectNear(plane.getNormal(), Point3F(0, 0, 1));
   EXPECT_NEAR(plane.d, -3.0f, 1e-5f); // the floor lies at z = 3, not 6
}

TEST(OptimizedPolyList, PolygonsCopyAndExtractThroughMerging)
{
   OptimizedPolyList source;
   useIdentity(source);
   source.addBox(Box3F(0, 0, 0, 1, 1, 1));
   EXPECT_EQ(source.mPoints.size(), 8U);
   EXPECT_EQ(source.mPlaneList.size(), 6U);

   OptimizedPolyList target;
   useIdentity(target);
   // Hands over 6 faces of 4 corners, 24 points in all, which the target merges back to 8.
   for (U32 i = 0; i < source.mPolyList.size(); i++)
      source.copyPolyToList(&target, i);
   EXPECT_EQ(target.mPoints.size(), 8U);
   EXPECT_EQ(target.mPolyList.size(), 6U);

   OptimizedPolyList::ExtractedPoly extracted;
   source.extractPoly(1, extracted);
   EXPECT_EQ(extracted.points.size(), 4U);
   EXPECT_EQ(extracted.indices.size(), 4U);
   EXPECT_EQ(extracted.surfaceKey, 1U);
   // The extracted polygon carries its own points and indices. Added to a list that has the same
   // face, it makes a seventh polygon but no new point, and shares the plane of polygon 1.
   target.addExtractedPoly(extracted);
   EXPECT_EQ(target.mPolyList.size(), 7U);
   EXPECT_EQ(target.mPoints.size(), 8U);
   EXPECT_EQ(target.mPolyList[6].plane, target.mPolyList[1].plane);
}

TEST(PlaneExtractorPolyList, KeepsEachPlaneOnce)
{
   Vector<PlaneF> planes;
   PlaneExtractorPolyList list;
   // The planes go into the caller's vector, so that vector has to be set before the first polygon
   // and outlive the list.
   list.setPlaneList(&planes);
   useIdentity(list);
   // It never holds anything of interest, planes or not.
   EXPECT_TRUE(list.isEmpty());
   addFloor(list, 0.0f, 1.0f);
   // A larger square at the same height has the same plane, so nothing is added.
   addFloor(list, 0.0f, 2.0f);
   EXPECT_EQ(planes.size(), 1U);
   EXPECT_TRUE(list.isEmpty());

   // 30 degrees apart: both kept.
   const F32 c = std::cos(0.5235988f), s = std::sin(0.5235988f);
   list.begin(0, 0);
   list.plane(PlaneF(0.0f, s, c, 0.0f));
   list.end();
   EXPECT_EQ(planes.size(), 2U);

   // A parallel plane repeats the first while the distances differ by less than 100.
   const struct
   {
      F32 height;
      U32 planesAfter;
   } parallels[] = {
      { 50.0f, 2U },  // 50 apart: the same plane
      { 99.5f, 2U },  // still under 100
      { 100.0f, 3U }, // 100 apart: a plane of its own
      { 150.0f, 3U }, // within 100 of the one at 100
   };
   for (const auto& row : parallels)
   {
      // The rows build on each other: 150 is no new plane only because the row before it added the
      // one at 100.
      addFloor(list, row.height, 1.0f);
      EXPECT_EQ(planes.size(), row.planesAfter) << row.height;
   }
   list.clear();
   // Clearing the list leaves the caller's planes as they are.
   EXPECT_EQ(planes.size(), 3U);
}
