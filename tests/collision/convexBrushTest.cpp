// Convex brushes: building from planes (vertices, windings, edges, failures), scaling, poly lists
// and ray casts.
#include "collision/concretePolyList.h"
#include "collision/convexBrush.h"
#include "core/stringTable.h"
#include "support/capturedOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
   /// The plane n . p <= d (normal normalised), with the inside behind it.
   PlaneF halfSpace(Point3F n, F32 d)
   {
      // The offset is divided by the same length as the normal, so d is given in the units of the
      // n passed in. For n = (1, 1, 1) and d = 1 the length is about 1.732 and the stored offset
      // about -0.577, which is still x + y + z <= 1. A zero n would divide by zero.
      const F32 length = n.len();
      return PlaneF(n.x / length, n.y / length, n.z / length, -d / length);
   }

   // The order +x, -x, +y, -y, +z, -z matters: the tests index into it (0 is +x, 4 is +z) and
   // expect those positions back as materials.
   std::vector<PlaneF> cubePlanes(F32 h = 1.0f)
   {
      return { halfSpace(Point3F(1, 0, 0), h),  halfSpace(Point3F(-1, 0, 0), h), halfSpace(Point3F(0, 1, 0), h),
               halfSpace(Point3F(0, -1, 0), h), halfSpace(Point3F(0, 0, 1), h),  halfSpace(Point3F(0, 0, -1), h) };
   }

   void makeBrush(ConvexBrush& brush, const std::vector<PlaneF>& planes)
   {
      if (!gStringTable)
         StringTable::create();
      // Materials count up from 0 in the order the planes are given, so a face's material tells
      // which plane it came from.
      S32 material = 0;
      for (const PlaneF& plane : planes)
         brush.appendFace(plane, PlaneF(1, 0, 0, 0), PlaneF(0, 1, 0, 0), 1.0f, 1.0f, material++);
   }

   // Counts distinct edges by walking each face's winding, and checks on the way that the surface
   // is closed: an edge must turn up in exactly two faces. For a cube, 6 faces of 4 sides give 24
   // visits and 12 edges.
   U32 countEdges(const ConvexBrush& brush)
   {
      std::map<std::pair<U32, U32>, U32> edges;
      for (U32 f = 0; f < brush.getFaceCount(); f++)
      {
         U32 count = 0;
         const U32* w = brush.getFaceIndices(f, &count);
         for (U32 i = 0; i < count; i++)
         {
            // The modulo joins the last corner back to the first, so the closing side is counted
            // too.
            const U32 a = w[i], b = w[(i + 1) % count];
            // Two neighbouring faces walk their common edge in opposite directions; putting the
            // smaller index first gives both the same key.
            edges[{ std::min(a, b), std::max(a, b) }]++;
         }
      }
      for (const auto& edge : edges)
         EXPECT_EQ(edge.second, 2u);
      return U32(edges.size());
   }
}

TEST(ConvexBrush, BuildsFromPlanesOrSaysWhyNot)
{
   struct Case
   {
      const char* name;
      std::vector<PlaneF> planes;
      S32 status;
      const char* message;
      // Points are compared for every status but TooFewPlanes, edges only for Built; elsewhere the
      // zeros in the table are not looked at.
      U32 points, edges;
   };
   std::vector<PlaneF> cutNothing = cubePlanes();
   // x <= 5 lies wholly outside the cube, so this seventh face gets no polygon while the cube's
   // own 8 corners are still found.
   cutNothing.push_back(halfSpace(Point3F(1, 0, 0), 5.0f));
   std::vector<PlaneF> apart = cubePlanes();
   apart[0] = halfSpace(Point3F(1, 0, 0), -2.0f); // x <= -2 and x >= -1 leave nothing
   // A face tilted 0.02 from the top, meeting it at x = 0.8: its far edge lies 0.004 below the top's,
   // so both corners merge and the two faces overlap.
   std::vector<PlaneF> nearlyFlat = cubePlanes();
   // Ten points are expected: four at the bottom, two on top at x = -1, two at x = 0.8, and two at
   // x = 1 where z = 0.996 and z = 1 merge.
   nearlyFlat.insert(nearlyFlat.begin(), halfSpace(Point3F(0.02f, 0, 1), 1.016f));
   // The first and third planes are equal, so the check has to count distinct planes rather than
   // faces.
   std::vector<PlaneF> duplicate = { halfSpace(Point3F(1, 0, 0), 1), halfSpace(Point3F(0, 1, 0), 1),
                                     halfSpace(Point3F(1, 0, 0), 1), halfSpace(Point3F(0, 0, 1), 1) };
   const Case cases[] = {
      { "cube", cubePlanes(), ConvexBrush::Built, nullptr, 8, 12 },
      { "tetrahedron",
        { halfSpace(Point3F(-1, 0, 0), 0), halfSpace(Point3F(0, -1, 0), 0), halfSpace(Point3F(0, 0, -1), 0),
          halfSpace(Point3F(1, 1, 1), 1) },
        ConvexBrush::Built,
        nullptr,
        4,
        6 },
      { "three planes",
        { halfSpace(Point3F(1, 0, 0), 1), halfSpace(Point3F(0, 1, 0), 1), halfSpace(Point3F(0, 0, 1), 1) },
        ConvexBrush::TooFewPlanes,
        "This brush only has 3 planes which is insufficent to create a convex volume. Possibly a badly formatted "
        ".map?",
        0,
        0 },
      { "four faces, three distinct planes", duplicate, ConvexBrush::TooFewPlanes,
        "This brush only has 3 planes which is insufficent to create a convex volume. Possibly a badly formatted "
        ".map?",
        0, 0 },
      { "empty intersection", apart, ConvexBrush::BadFaces,
        "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush.", 0, 0 },
      { "a plane that cuts nothing", cutNothing, ConvexBrush::BadFaces,
        "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush.", 8, 0 },
      { "coplanar neighbours", nearlyFlat, ConvexBrush::NotClosedOrConcave,
        "There are missing faces on this brush. This is caused by having concave edges in the brush.", 10, 0 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Each case needs a brush of its own, because build() works only once per brush.
      ConvexBrush brush;
      makeBrush(brush, c.planes);
      CapturedOutput output;
      EXPECT_EQ(brush.build(), c.status == ConvexBrush::Built);
      EXPECT_EQ(brush.status, c.status);
      if (c.message)
      {
         EXPECT_STREQ(brush.errorMessage, c.message);
      }
      else
      {
         EXPECT_EQ(brush.errorMessage, nullptr);
      }
      // Failed builds are checked here too: the points found before the failure stay in the brush.
      if (c.status != ConvexBrush::TooFewPlanes)
      {
         EXPECT_EQ(brush.faces.mPoints.size(), c.points);
      }
      if (c.status == ConvexBrush::Built)
      {
         EXPECT_EQ(countEdges(brush), c.edges);
      }
      // A second build does nothing.
      EXPECT_FALSE(brush.build());
   }
}

TEST(ConvexBrush, CubeFacesAreWoundClockwiseFromOutside)
{
   ConvexBrush brush;
   makeBrush(brush, cubePlanes());
   ASSERT_TRUE(brush.build());
   EXPECT_EQ(brush.getPlaneCount(), 6u);
   EXPECT_EQ(brush.bounds.min, Point3F(-1, -1, -1));
   EXPECT_EQ(brush.bounds.max, Point3F(1, 1, 1));
   for (U32 f = 0; f < brush.getFaceCount(); f++)
   {
      U32 count = 0;
      const U32* w = brush.getFaceIndices(f, &count);
      // Stops the test on a wrong count, since the first three indices are read below.
      ASSERT_EQ(count, 4u);
      const Point3F& a = brush.faces.mPoints[w[0]];
      const Point3F& b = brush.faces.mPoints[w[1]];
      const Point3F& c = brush.faces.mPoints[w[2]];
      // Clockwise seen from outside: (a - b) x (c - b) is the outward normal.
      Point3F n = mCross(a - b, c - b);
      // The sides are 2 long, so the raw cross product has length 4; at unit length the dot
      // product is 1 for the right winding and -1 for the reverse.
      n.normalize();
      const Point3F outward = brush.getFacePlane(f).getNormal();
      EXPECT_NEAR(mDot(n, outward), 1.0f, 1e-5f) << f;
      EXPECT_EQ(brush.getFaceMaterial(f), S32(f));
   }

   // Shared corners have one index; faces sharing a plane share its index.
   ConvexBrush twice;
   std::vector<PlaneF> planes = cubePlanes();
   // The top plane again, as face 6. The brush is never built here, so the sharing must already
   // happen in appendFace.
   planes.push_back(planes[4]);
   makeBrush(twice, planes);
   EXPECT_EQ(twice.getPlaneCount(), 6u);
   EXPECT_EQ(twice.faces.mPolyList[6].plane, twice.faces.mPolyList[4].plane);
}

TEST(ConvexBrush, ScaleAndPolyList)
{
   ConvexBrush brush;
   makeBrush(brush, cubePlanes(32.0f));
   ASSERT_TRUE(brush.build());
   // Scaling divides: corners at 32 come to 1, and the plane offset goes from -32 to -1.
   brush.setScale(32.0f);
   EXPECT_EQ(brush.scaleFactor, 32.0f);
   EXPECT_EQ(brush.bounds.min, Point3F(-1, -1, -1));
   EXPECT_EQ(brush.bounds.max, Point3F(1, 1, 1));
   EXPECT_NEAR(brush.getFacePlane(0).d, -1.0f, 1e-6f);

   ConcretePolyList list;
   MatrixF at(true);
   at.setPosition(Point3F(10, 0, 0));
   list.setObjectTransform(&at, Point3F(1, 1, 1));
   ASSERT_TRUE(brush.getPolyList(&list));
   ASSERT_EQ(list.mPolyList.size(), 6u);
   // Six faces of four corners: the list holds a separate vertex for each face's corner, unlike
   // the brush with its 8 shared points.
   EXPECT_EQ(list.mVertexList.size(), 24u);
   for (U32 i = 0; i < 6; i++)
   {
      const ConcretePolyList::Poly& poly = list.mPolyList[i];
      EXPECT_EQ(poly.surfaceKey, i);
      EXPECT_EQ(poly.vertexCount, 4u);
      // The outward plane, in the list's space.
      for (U32 v = 0; v < poly.vertexCount; v++)
         EXPECT_NEAR(poly.plane.distToPlane(list.mVertexList[list.mIndexList[poly.vertexStart + v]]), 0.0f, 1e-4f);
      // The moved box's centre must lie behind every plane, which catches a plane that was flipped
      // or left untransformed along x.
      EXPECT_LT(poly.plane.distToPlane(Point3F(10, 0, 0)), 0.0f);
   }

   ConvexBrush empty;
   CapturedOutput output;
   EXPECT_FALSE(empty.getPolyList(&list));
   EXPECT_TRUE(output.contains("ConvexBrush::getPolyList(): no verts or faces"));
}

TEST(ConvexBrush, RaysAgainstTheBox)
{
   ConvexBrush brush;
   makeBrush(brush, cubePlanes());
   ASSERT_TRUE(brush.build());
   struct Case
   {
      const char* name;
      Point3F start, end;
      bool hit;
      // The fraction of the way from start to end: from x = -5 to 5 the face at x = -1 is met
      // after 4 of 10 units, so 0.4. Both ends count, as the cases with t = 0 and t = 1 show, but
      // a ray starting inside does not hit.
      F32 t;
      Point3F normal;
      U32 material;
   };
   const Case cases[] = {
      { "through along x", Point3F(-5, 0, 0), Point3F(5, 0, 0), true, 0.4f, Point3F(-1, 0, 0), 1 },
      { "down onto the top", Point3F(0.5f, 0.5f, 3), Point3F(0.5f, 0.5f, -3), true, 1.0f / 3.0f, Point3F(0, 0, 1), 4 },
      { "ending on the top", Point3F(0, 0, 5), Point3F(0, 0, 1), true, 1.0f, Point3F(0, 0, 1), 4 },
      { "starting on the top, going in", Point3F(0, 0, 1), Point3F(0, 0, -5), true, 0.0f, Point3F(0, 0, 1), 4 },
      { "from inside", Point3F(0, 0, 0), Point3F(5, 0, 0), false, 0, Point3F(), 0 },
      { "passing beside", Point3F(-5, 2, 0), Point3F(5, 2, 0), false, 0, Point3F(), 0 },
      { "stopping short", Point3F(-5, 0, 0), Point3F(-2, 0, 0), false, 0, Point3F(), 0 },
      { "starting beyond", Point3F(2, 0, 0), Point3F(5, 0, 0), false, 0, Point3F(), 0 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      RayInfo info;
      ASSERT_EQ(brush.castRay(c.start, c.end, &info), c.hit);
      // On a miss the remaining expectations are only fillers, so info is not compared.
      if (!c.hit)
         continue;
      EXPECT_NEAR(info.t, c.t, 1e-5f);
      EXPECT_EQ(info.normal, c.normal);
      EXPECT_EQ(info.material, c.material);
   }

   // An excluded brush is never hit.
   brush.status = ConvexBrush::Excluded;
   // The same ray as the first case, which hit at 0.4; the geometry is unchanged, so the status
   // alone turns it into a miss.
   EXPECT_FALSE(brush.castRay(Point3F(-5, 0, 0), Point3F(5, 0, 0), nullptr));
}

TEST(ConvexBrush, SupportIsTheFarthestCorner)
{
   ConvexBrush brush;
   makeBrush(brush, cubePlanes());
   ASSERT_TRUE(brush.build());
   // On a box the sign of each component picks the corner: (1, 1, -1) gives 1 + 2 + 3 = 6, the
   // largest dot product. No component is zero in either direction, so there is no tie between
   // corners.
   EXPECT_EQ(brush.support(VectorF(1, 2, -3)), Point3F(1, 1, -1));
   EXPECT_EQ(brush.support(VectorF(-1, -0.5f, 0.1f)), Point3F(-1, -1, 1));
}
