// Box convex features and polygons, feature contacts, segment distances, and the state lists.
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "collision/gjk.h"
#include "convexTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "math/mRandomGenerator.h"

using namespace ConvexTest;

TEST(BoxConvex, FeaturesFacingADirection)
{
   PlacedBox box(Point3F(0, 0, 0), Point3F(1));
   const MatrixF identity(true);
   struct Case
   {
      VectorF direction;
      U32 vertices, edges, faces;
   } cases[] = {
      { VectorF(0, 0, -1), 4, 4, 2 },    // the bottom face
      { VectorF(1, 0.01f, 0), 4, 4, 2 }, // the +x face
      { VectorF(1, 1, 0), 2, 1, 0 },     // the edge along z at +x +y
      { VectorF(1, 2, 3), 1, 0, 0 },     // a corner
   };
   for (const Case& c : cases)
   {
      ConvexFeature f;
      box.getFeatures(identity, c.direction, &f);
      SCOPED_TRACE(testing::Message() << c.direction.x << " " << c.direction.y << " " << c.direction.z);
      EXPECT_EQ(f.mVertexList.size(), c.vertices);
      EXPECT_EQ(f.mEdgeList.size(), c.edges);
      EXPECT_EQ(f.mFaceList.size(), c.faces);
   }

   ConvexFeature bottom;
   box.getFeatures(identity, VectorF(0, 0, -1), &bottom);
   for (const ConvexFeature::Face& face : bottom.mFaceList)
      EXPECT_EQ(face.normal, VectorF(0, 0, -1));
   for (const Point3F& v : bottom.mVertexList)
      EXPECT_EQ(v.z, -1.0f);
   ConvexFeature side;
   box.getFeatures(identity, VectorF(1, 0.01f, 0), &side);
   EXPECT_EQ(side.mFaceList[0].normal, VectorF(1, 0, 0));
   ConvexFeature corner;
   box.getFeatures(identity, VectorF(1, 2, 3), &corner);
   EXPECT_EQ(corner.mVertexList[0], Point3F(1, 1, 1));
}

TEST(BoxConvex, PolygonsFaceOutwards)
{
   PlacedBox box(Point3F(5, 0, 0), Point3F(1, 2, 3));
   ConcretePolyList list;
   box.getPolyList(&list);
   ASSERT_EQ(list.mPolyList.size(), 6U);
   for (U32 f = 0; f < 6; f++)
   {
      const PolyListPoly& poly = list.mPolyList[f];
      EXPECT_EQ(poly.surfaceKey, f);
      EXPECT_LT(poly.plane.distToPlane(Point3F(5, 0, 0)), 0.0f);
      for (U32 i = 0; i < 4; i++)
         EXPECT_NEAR(poly.plane.distToPlane(list.mVertexList[list.mIndexList[poly.vertexStart + i]]), 0.0f, 1e-5f);
   }
}

TEST(ConvexFeature, SegmentDistances)
{
   Point3F p, q;
   struct Case
   {
      Point3F p0, p1, q0, q1;
      F32 expected;
   } cases[] = {
      { Point3F(-1, 0, 0), Point3F(1, 0, 0), Point3F(0, -1, 2), Point3F(0, 1, 2), 4.0f },  // crossing, 2 apart
      { Point3F(-1, 0, 0), Point3F(1, 0, 0), Point3F(-1, 1, 0), Point3F(1, 1, 0), 1e10f }, // parallel
      { Point3F(-1, 0, 0), Point3F(1, 0, 0), Point3F(3, -1, 1), Point3F(3, 1, 1), 1e10f }, // beyond an end
   };
   for (const Case& c : cases)
      EXPECT_NEAR(edgePairDistanceSquared(c.p0, c.p1, c.q0, c.q1, p, q), c.expected, 1e-4f);
   edgePairDistanceSquared(cases[0].p0, cases[0].p1, cases[0].q0, cases[0].q1, p, q);
   EXPECT_EQ(p, Point3F(0, 0, 0));
   EXPECT_EQ(q, Point3F(0, 0, 2));
}

TEST(ConvexFeature, VertexOverAFaceAndEdgesInsideGiveSignedContacts)
{
   PlacedBox box(Point3F(0, 0, 0), Point3F(1));
   ConvexFeature top;
   box.getFeatures(MatrixF(true), VectorF(0, 0, 1), &top);

   CollisionList list;
   list.count = 0;
   top.testVertex(Point3F(0.2f, 0.3f, 1.05f), &list, false, 0.1f); // over the face, just above
   top.testVertex(Point3F(0.2f, 0.3f, 1.5f), &list, false, 0.1f);  // too far
   top.testVertex(Point3F(3, 0, 1.0f), &list, false, 0.1f);        // beside the face
   top.testVertex(Point3F(0.2f, 0.3f, 0.85f), &list, false, 0.1f); // deeper than the tolerance
   top.testVertex(Point3F(0.2f, 0.3f, 0.5f), &list, false, 0.1f);  // deeper still
   top.testVertex(Point3F(0.2f, 0.3f, 0.95f), &list, false, 0.1f); // inside the tolerance under it
   ASSERT_EQ(list.count, 2U);
   EXPECT_NEAR(list.collision[0].distance, 0.05f, 1e-5f);
   EXPECT_EQ(list.collision[0].normal, VectorF(0, 0, 1));
   EXPECT_NEAR(list.collision[1].distance, -0.05f, 1e-5f);

   // An edge along x passing 0.02 under the top face's edge at x = 1: inside the box, so the
   // distance is negative and the normal, (P - Q) / distance, still points out through the top.
   ConvexFeature away; // a feature that does not hold the edge's points
   away.mVertexList.push_back(Point3F(0, 0, 0));
   away.mVertexList.push_back(Point3F(1, 0, 0));
   away.mVertexList.push_back(Point3F(0, 1, 0));
   away.mFaceList.push_back(ConvexFeature::Face{ VectorF(0, 0, 1), { 0, 1, 2 } });
   list.count = 0;
   top.testEdge(&away, Point3F(0.5f, 0, 0.98f), Point3F(1.5f, 0, 0.98f), &list, 0.1f);
   ASSERT_EQ(list.count, 1U);
   EXPECT_NEAR(list.collision[0].distance, -0.02f, 1e-5f);
   EXPECT_NEAR(list.collision[0].normal.z, 1.0f, 1e-4f);
   EXPECT_NEAR(list.collision[0].point.x, 1.0f, 1e-5f);

   // The same edge 0.02 above: outside both, a positive distance.
   list.count = 0;
   top.testEdge(&away, Point3F(0.5f, 0, 1.02f), Point3F(1.5f, 0, 1.02f), &list, 0.1f);
   ASSERT_EQ(list.count, 1U);
   EXPECT_NEAR(list.collision[0].distance, 0.02f, 1e-5f);
   EXPECT_NEAR(list.collision[0].normal.z, 1.0f, 1e-4f);
}

TEST(ConvexFeature, AVertexMeetsATriangleOnlyStrictlyInsideAsItIsWound)
{
   // The unit square at z 0 as two triangles up, wound clockwise seen from above as faces are
   // ((0,0) (0,1) (1,1) and (0,0) (1,1) (1,0)); `mirrored` winds them the other way.
   auto square = [](bool mirrored)
   {
      ConvexFeature f;
      for (const Point3F& p : { Point3F(0, 0, 0), Point3F(0, 1, 0), Point3F(1, 1, 0), Point3F(1, 0, 0) })
         f.mVertexList.push_back(p);
      f.mFaceList.push_back(ConvexFeature::Face{ VectorF(0, 0, 1), { 0, mirrored ? 2u : 1u, mirrored ? 1u : 2u } });
      f.mFaceList.push_back(ConvexFeature::Face{ VectorF(0, 0, 1), { 0, mirrored ? 3u : 2u, mirrored ? 2u : 3u } });
      return f;
   };
   const struct
   {
      const char* name;
      bool mirrored;
      Point3F p;
      U32 count;
   } cases[] = {
      { "over the first triangle", false, Point3F(0.2f, 0.6f, 0.05f), 1 },
      { "over the second triangle", false, Point3F(0.6f, 0.2f, 0.05f), 1 },
      { "on the diagonal between them", false, Point3F(0.5f, 0.5f, 0.05f), 0 },
      { "on the square's edge", false, Point3F(0.0f, 0.5f, 0.05f), 0 },
      { "at a corner", false, Point3F(1.0f, 1.0f, 0.05f), 0 },
      { "over a triangle wound the other way", true, Point3F(0.2f, 0.6f, 0.05f), 0 },
   };
   for (const auto& c : cases)
   {
      ConvexFeature f = square(c.mirrored);
      CollisionList list;
      list.count = 0;
      f.testVertex(c.p, &list, false, 0.1f);
      EXPECT_EQ(list.count, c.count) << c.name;
   }

   // The same face twice: a contact for each, the second is not dropped as a repeat.
   ConvexFeature twice = square(false);
   twice.mFaceList.push_back(twice.mFaceList[0]);
   CollisionList list;
   list.count = 0;
   twice.testVertex(Point3F(0.2f, 0.6f, 0.05f), &list, false, 0.1f);
   ASSERT_EQ(list.count, 2U);
   EXPECT_EQ(list.collision[0].point, list.collision[1].point);
   EXPECT_EQ(list.collision[0].normal, list.collision[1].normal);
}

TEST(ConvexFeature, AnEdgeContactsNormalRunsFromTheOtherEdgeToIt)
{
   // A feature with one edge along y at x 0, z 0 and one face up through z `faceZ` (what lies under
   // it is inside); edges along x cross the edge above or below it, or through it. The normal is
   // (P - Q) / distance, the distance negative inside; crossing (no distance) it has none. The
   // other feature's face lies far under both.
   const struct
   {
      F32 z, faceZ;
      F32 distance;
      VectorF normal;
   } cases[] = {
      { 0.05f, -0.5f, 0.05f, VectorF(0, 0, 1) },
      { -0.05f, -0.5f, 0.05f, VectorF(0, 0, -1) },
      { -0.05f, 0.5f, -0.05f, VectorF(0, 0, 1) },
      { 0.0f, -0.5f, 0.0f, VectorF(0, 0, 0) },
   };
   ConvexFeature away;
   away.mVertexList.push_back(Point3F(0, 0, -10));
   away.mFaceList.push_back(ConvexFeature::Face{ VectorF(0, 0, 1), { 0, 0, 0 } });
   for (const auto& c : cases)
   {
      ConvexFeature f;
      f.mVertexList.push_back(Point3F(0, -1, 0));
      f.mVertexList.push_back(Point3F(0, 1, 0));
      f.mVertexList.push_back(Point3F(0, 0, c.faceZ));
      f.mEdgeList.push_back(ConvexFeature::Edge{ { 0, 1 } });
      f.mFaceList.push_back(ConvexFeature::Face{ VectorF(0, 0, 1), { 2, 0, 1 } });
      CollisionList list;
      list.count = 0;
      f.testEdge(&away, Point3F(-1, 0.5f, c.z), Point3F(1, 0.5f, c.z), &list, 0.1f);
      SCOPED_TRACE(c.z);
      SCOPED_TRACE(c.faceZ);
      ASSERT_EQ(list.count, 1U);
      EXPECT_NEAR(list.collision[0].distance, c.distance, 1e-5f);
      EXPECT_NEAR((list.collision[0].normal - c.normal).len(), 0.0f, 1e-4f);
      EXPECT_NEAR(list.collision[0].point.y, 0.5f, 1e-5f);
   }
}

TEST(ConvexFeature, ContactsStopAtSixtyFour)
{
   PlacedBox box(Point3F(0, 0, 0), Point3F(1));
   ConvexFeature top;
   box.getFeatures(MatrixF(true), VectorF(0, 0, 1), &top);
   ConvexFeature many;
   for (U32 i = 0; i < 100; i++)
      many.mVertexList.push_back(Point3F(-0.9f + F32(i) * 0.018f, 0.1f, 1.01f));
   CollisionList list;
   list.count = 0;
   many.collide(top, &list, 0.1f);
   EXPECT_EQ(list.count, U32(CollisionList::MaxCollisions));
}

namespace
{
   /// collide's contacts worked out the plain way: every vertex against every face both ways, then
   /// every edge pair through the full distance test.
   void collideInFull(ConvexFeature& a, ConvexFeature& b, CollisionList* list, F32 tolerance)
   {
      for (const Point3F& v : a.mVertexList)
         b.testVertex(v, list, false, tolerance);
      const U32 before = list->count;
      for (const Point3F& v : b.mVertexList)
         a.testVertex(v, list, true, tolerance);
      for (U32 i = before; i < list->count; i++)
      {
         list->collision[i].object = b.object;
         list->collision[i].material = b.material;
      }
      for (const ConvexFeature::Edge& edge : a.mEdgeList)
         b.testEdge(&a, a.mVertexList[edge.vertex[0]], a.mVertexList[edge.vertex[1]], list, tolerance);
   }

   bool sameBits(const Point3F& p, const Point3F& q)
   {
      return std::memcmp(&p, &q, sizeof(Point3F)) == 0;
   }

   /// A small generator of its own, so that the cases are the same on every machine.
   struct Cases
   {
      U32 state = 12345;
      F32 next(F32 lo, F32 hi)
      {
         state = state * 1664525u + 1013904223u;
         return lo + (hi - lo) * F32(state >> 8) * (1.0f / 16777216.0f);
      }
   };
}

TEST(ConvexFeature, CollideSkipsOnlyEdgePairsTheFullTestRejects)
{
   // Features of a few vertices, edges and triangles at random in overlapping unit cubes, far from
   // the origin or near it, at tolerances from tight to loose: collide gives the same contacts, bit
   // for bit, in the same order as the full computation.
   Cases random;
   U32 contacts = 0;
   for (U32 n = 0; n < 6000; n++)
   {
      const F32 far = n % 3 == 0 ? 0.0f : (n % 3 == 1 ? 150.0f : 3000.0f);
      const Point3F origin(far + random.next(-1, 1), -far + random.next(-1, 1), random.next(-1, 1));
      const F32 size = n % 5 == 0 ? 20.0f : 1.0f;
      auto make = [&](ConvexFeature& f, const Point3F& at)
      {
         const U32 vertices = 2 + U32(random.next(0, 7.99f));
         for (U32 i = 0; i < vertices; i++)
            f.mVertexList.push_back(
               at + Point3F(random.next(-size, size), random.next(-size, size), random.next(-size, size)));
         const U32 edges = 1 + U32(random.next(0, 9.99f));
         for (U32 i = 0; i < edges; i++)
            f.mEdgeList.push_back(ConvexFeature::Edge{ { U32(random.next(0, F32(vertices) - 0.01f)),
                                                         U32(random.next(0, F32(vertices) - 0.01f)) } });
         const U32 faces = vertices >= 3 ? U32(random.next(0, 3.99f)) : 0;
         for (U32 i = 0; i < faces; i++)
         {
            VectorF normal(random.next(-1, 1), random.next(-1, 1), random.next(-1, 1));
            normal.normalizeSafe();
            f.mFaceList.push_back(ConvexFeature::Face{ normal, { 0, 1, 2 } });
         }
      };
      ConvexFeature fa, fb;
      make(fa, origin);
      make(fb, origin + Point3F(random.next(-size, size), random.next(-size, size), random.next(-size, size)));
      const F32 tolerance = n % 4 == 0 ? 0.01f : (n % 4 == 1 ? 0.1f : (n % 4 == 2 ? 0.5f : 2.0f));

      CollisionList fast, full;
      fast.count = full.count = 0;
      fa.collide(fb, &fast, tolerance);
      collideInFull(fa, fb, &full, tolerance);
      ASSERT_EQ(fast.count, full.count) << "case " << n;
      for (U32 i = 0; i < full.count; i++)
      {
         const Collision& x = fast.collision[i];
         const Collision& y = full.collision[i];
         ASSERT_TRUE(sameBits(x.point, y.point) && sameBits(x.normal, y.normal) &&
                     std::memcmp(&x.distance, &y.distance, sizeof(F32)) == 0 && x.object == y.object &&
                     x.material == y.material)
            << "case " << n << " contact " << i;
      }
      contacts += full.count;
   }
   // The cases reach contacts, or they would show nothing.
   EXPECT_GT(contacts, 3000U);
}

TEST(ConvexFeature, CollideSkipsNoEdgePairNearTheTolerance)
{
   // Two edges crossing at right angles a distance apart just under the tolerance, far out and
   // near: the contact is made whatever else lies in the features.
   for (const F32 far : { 0.0f, 100.0f, 5000.0f })
      for (const F32 gap : { 0.0999f, 0.05f, 0.0f })
      {
         ConvexFeature a, b;
         a.mVertexList.push_back(Point3F(far - 1.0f, 0, gap));
         a.mVertexList.push_back(Point3F(far + 1.0f, 0, gap));
         a.mVertexList.push_back(Point3F(far + 40.0f, 30.0f, 9.0f)); // widens the features' box
         a.mEdgeList.push_back(ConvexFeature::Edge{ { 0, 1 } });
         b.mVertexList.push_back(Point3F(far, -1.0f, 0));
         b.mVertexList.push_back(Point3F(far, 1.0f, 0));
         b.mEdgeList.push_back(ConvexFeature::Edge{ { 0, 1 } });
         CollisionList fast, full;
         fast.count = full.count = 0;
         a.collide(b, &fast, 0.1f);
         collideInFull(a, b, &full, 0.1f);
         ASSERT_EQ(full.count, 1U) << far << " " << gap;
         ASSERT_EQ(fast.count, 1U) << far << " " << gap;
         EXPECT_TRUE(sameBits(fast.collision[0].point, full.collision[0].point));
         EXPECT_EQ(std::memcmp(&fast.collision[0].distance, &full.collision[0].distance, sizeof(F32)), 0);
      }
}

TEST(ConvexFeature, CollideSkipsNoEdgePairOfHugeOrInfiniteFeatures)
{
   // Edges 1e10 long and 1e10 apart are that far apart (the distance test's products no longer
   // overflow); features at infinity make the test pass with a NaN distance: collide keeps or drops
   // those pairs as the full computation does.
   struct Case
   {
      const char* name;
      Point3F a0, a1, b0, b1;
      bool met;
   };
   const F32 inf = std::numeric_limits<F32>::infinity();
   const Case cases[] = {
      { "edges 1e10 long, 1e10 apart", Point3F(-1e10f, 0, 0), Point3F(0, 0, 0), Point3F(0, -1e10f, 1e10f),
        Point3F(0, 0, 1e10f), false },
      { "both at +inf in x, apart in z", Point3F(inf, 0, 0), Point3F(inf, 1, 0), Point3F(inf, 0, 50),
        Point3F(inf, 1, 50), true },
   };
   for (const Case& c : cases)
   {
      ConvexFeature a, b;
      a.mVertexList = { c.a0, c.a1 };
      a.mEdgeList.push_back(ConvexFeature::Edge{ { 0, 1 } });
      b.mVertexList = { c.b0, c.b1 };
      b.mEdgeList.push_back(ConvexFeature::Edge{ { 0, 1 } });
      CollisionList fast, full;
      fast.count = full.count = 0;
      a.collide(b, &fast, 0.1f);
      collideInFull(a, b, &full, 0.1f);
      EXPECT_EQ(full.count >= 1U, c.met) << c.name;
      EXPECT_EQ(fast.count, full.count) << c.name;
   }
}

TEST(Convex, StatesAreMadeForNearbyPairsAndDroppedWhenTheyDriftApart)
{
   PlacedBox mover(Point3F(0, 0, 0), Point3F(1));
   PlacedBox near(Point3F(3, 0, 0), Point3F(1));
   PlacedBox far(Point3F(30, 0, 0), Point3F(1));
   mover.addToWorkingList(&near);
   mover.addToWorkingList(&far);

   // Only the near box lies within the mover's box grown by 1: one state.
   CollisionState* closest = mover.findClosestState(mover.transform, mover.scale, 2.0f);
   ASSERT_NE(closest, nullptr);
   EXPECT_EQ(closest->b, &near);
   EXPECT_NEAR(closest->mDist, 1.0f, 0.002f);
   EXPECT_EQ(mover.findClosestState(mover.transform, mover.scale, 0.5f), nullptr);

   // Within the tolerance the faces touch: contacts between the facing faces.
   CollisionList list;
   list.count = 0;
   near.transform.setPosition(Point3F(2.05f, 0, 0));
   mover.findClosestState(mover.transform, mover.scale, 2.0f);
   EXPECT_TRUE(mover.getCollisionInfo(mover.transform, mover.scale, &list, 0.1f));
   for (U32 i = 0; i < list.count; i++)
      EXPECT_NEAR(std::fabs(list.collision[i].distance), 0.05f, 1e-3f);

   // Moved away: the state goes at the next refresh.
   near.transform.setPosition(Point3F(10, 0, 0));
   mover.refreshStateList(mover.transform, mover.scale, nullptr);
   EXPECT_TRUE(mover.getStateList().isEmpty());
   EXPECT_TRUE(near.getStateList().isEmpty());
}

TEST(Convex, DeletingAConvexUnlinksItsStatesAndNodes)
{
   PlacedBox mover(Point3F(0, 0, 0), Point3F(1));
   {
      PlacedBox near(Point3F(3, 0, 0), Point3F(1));
      mover.addToWorkingList(&near);
      mover.refreshStateList(mover.transform, mover.scale, nullptr);
      EXPECT_FALSE(mover.getStateList().isEmpty());
   }
   EXPECT_TRUE(mover.getStateList().isEmpty());
   EXPECT_EQ(mover.getWorkingList().wLink.mNext, &mover.getWorkingList());
}

TEST(Convex, GarbageIsWhatNoWorkingListRefersTo)
{
   Convex head;
   auto* used = new PlacedBox(Point3F(0, 0, 0), Point3F(1));
   auto* unused = new PlacedBox(Point3F(5, 0, 0), Point3F(1));
   head.registerObject(used);
   head.registerObject(unused);
   PlacedBox mover(Point3F(0, 0, 0), Point3F(1));
   mover.addToWorkingList(used);
   head.collectGarbage();
   EXPECT_EQ(head.getNext(), used);
   EXPECT_EQ(used->getNext(), &head);
   head.nukeList();
   EXPECT_EQ(head.getNext(), &head);
   EXPECT_EQ(mover.getWorkingList().wLink.mNext, &mover.getWorkingList());
}

TEST(Convex, APieceLetGoOfIsCollectedAndAHeadMayGoBeforeItsPieces)
{
   PlacedBox mover(Point3F(0, 0, 0), Point3F(1));
   {
      Convex head;
      auto* piece = new PlacedBox(Point3F(1, 0, 0), Point3F(1));
      head.registerObject(piece);
      mover.addToWorkingList(piece);
      head.collectGarbage();
      head.collectGarbage();
      EXPECT_EQ(head.getNext(), piece);
      // The only working list that held it lets go: the next collection deletes it.
      mover.getWorkingList().wLink.mNext->free();
      head.collectGarbage();
      EXPECT_EQ(head.getNext(), &head);
   }
   auto* head = new Convex;
   auto* piece = new PlacedBox(Point3F(1, 0, 0), Point3F(1));
   head->registerObject(piece);
   mover.addToWorkingList(piece);
   delete head;
   // Let go of after its head went: nothing is told to the head that is gone.
   mover.getWorkingList().wLink.mNext->free();
   EXPECT_EQ(mover.getWorkingList().wLink.mNext, &mover.getWorkingList());
   delete piece;
}

namespace
{
   /// A placed box that names its geometry: a new key stands for a new size.
   class KeyedBox : public PlacedBox
   {
   public:
      KeyedBox(const Point3F& position, const Point3F& half) : PlacedBox(position, half) {}
      const void* getGeometryKey() const override { return &keys[generation % 2]; }
      void resize(const Point3F& half)
      {
         mSize = half;
         generation++;
      }

      U32 generation = 0;
      char keys[2] = {};
   };

   /// A mover among neighbours in a loose row, all turned a little, near enough to touch.
   struct PairWorld
   {
      std::vector<std::unique_ptr<KeyedBox>> boxes;

      PairWorld()
      {
         for (U32 i = 0; i < 6; i++)
         {
            boxes.push_back(std::make_unique<KeyedBox>(Point3F(0.0f), Point3F(0.5f, 0.6f, 0.4f)));
            boxes.back()->transform = MatrixF(Euler3F(0.1f * F32(i), 0.05f * F32(i), 0.3f * F32(i)));
            boxes.back()->transform.setPosition(Point3F(F32(i % 3) * 1.05f, F32(i / 3) * 1.1f, 0.01f * F32(i)));
         }
         for (auto& a : boxes)
            for (auto& b : boxes)
               if (a != b)
                  a->addToWorkingList(b.get());
      }
   };

   /// Everything a query of box `i` leaves that a caller may read, bit for bit.
   std::vector<U32> queryBits(PairWorld& world, U32 i, F32 dontCare, F32 tolerance)
   {
      KeyedBox& mover = *world.boxes[i];
      std::vector<U32> bits;
      auto add = [&](const void* p, size_t n)
      {
         const U32* words = static_cast<const U32*>(p);
         bits.insert(bits.end(), words, words + n / 4);
      };
      auto index = [&](const SceneObject* object, const Convex* convex)
      {
         for (U32 k = 0; k < world.boxes.size(); k++)
            if (world.boxes[k].get() == convex)
               return k;
         return object ? 100U : 200U;
      };
      CollisionState* closest = mover.findClosestState(mover.transform, mover.scale, dontCare);
      bits.push_back(closest ? index(nullptr, closest->b) : 300U);
      for (CollisionStateList* node = mover.getStateList().mNext; node != &mover.getStateList(); node = node->mNext)
      {
         GjkCollisionState* state = static_cast<GjkCollisionState*>(node->mState);
         bits.push_back(index(nullptr, state->a));
         bits.push_back(index(nullptr, state->b));
         add(&state->mDist, 4);
         add(&state->mDistvec, 12);
         if (state->a == &mover)
         {
            Collision c;
            MatrixF a2w = mover.transform;
            a2w.scale(mover.scale);
            state->closestPoints(a2w, c);
            add(&c.point, 12);
            add(&c.normal, 12);
         }
      }
      CollisionList list;
      list.count = 0;
      mover.getCollisionInfo(mover.transform, mover.scale, &list, tolerance);
      bits.push_back(list.count);
      for (U32 k = 0; k < list.count; k++)
      {
         const Collision& c = list.collision[k];
         add(&c.point, 12);
         add(&c.normal, 12);
         add(&c.distance, 4);
         add(&c.faceDot, 4);
         bits.push_back(c.material);
         bits.push_back(c.face);
      }
      return bits;
   }
}

// Queries over a world where most pairs stay as they were between them, some move, a box is made
// anew, and pairs are asked from either end: taken from the last query or worked out afresh, every
// distance, separating vector, closest point and contact is the same to the bit.
TEST(Convex, KeptPairResultsAreTheFreshOnesBitForBit)
{
   PairWorld kept, fresh;
   MRandomLCG random(7);
   // Put back even when an assertion returns early, so that later tests run as the engine does.
   struct Restore
   {
      bool was = Convex::sKeepPairResults;
      ~Restore() { Convex::sKeepPairResults = was; }
   } restore;
   const U32 distancesBefore = Convex::sKeptDistances, contactsBefore = Convex::sKeptContacts;
   U32 compared = 0;
   for (U32 step = 0; step < 400; step++)
   {
      const U32 what = random.randI(0, 9);
      const U32 which = random.randI(0, 5);
      // A small move, a turn, or a new size of one box; otherwise all stay.
      for (PairWorld* world : { &kept, &fresh })
      {
         KeyedBox& box = *world->boxes[which];
         if (what == 0)
            box.transform.setPosition(box.transform.getPosition() + Point3F(0.0f, 0.0f, 0.003f));
         else if (what == 1)
         {
            const Point3F at = box.transform.getPosition();
            MatrixF turn(Euler3F(0.0f, 0.0f, 0.01f));
            box.transform.mul(turn);
            box.transform.setPosition(at);
         }
         else if (what == 2)
            box.resize(box.mSize.x > 0.5f ? Point3F(0.5f, 0.6f, 0.4f) : Point3F(0.55f, 0.6f, 0.45f));
      }
      // Asked by one box or another, at the tolerances the bodies use and a far one.
      const U32 asker = random.randI(0, 9) < 6 ? 0 : which;
      const F32 tolerance = step % 50 == 49 ? 0.5f : 0.1f;
      Convex::sKeepPairResults = true;
      const std::vector<U32> a = queryBits(kept, asker, tolerance, tolerance);
      Convex::sKeepPairResults = false;
      const std::vector<U32> b = queryBits(fresh, asker, tolerance, tolerance);
      ASSERT_EQ(a, b) << "step " << step;
      compared += a[0] != 300U ? 1 : 0;
   }
   // Most queries found a pair within the tolerance, and many were taken from the last.
   EXPECT_GT(compared, 200U);
   EXPECT_GT(Convex::sKeptDistances - distancesBefore, 200U);
   EXPECT_GT(Convex::sKeptContacts - contactsBefore, 100U);
}
