// The segment-triangle tests of the light-map shadow rays, in both precisions.
#include <gtest/gtest.h>

#include "lighting/segmentTriangle.h"

namespace segmentTriangleTest
{
   // Runs the float and double segment-triangle tests over one table of segments against a fixed
   // triangle. The float version is also checked for its parameter and uv outputs, the double
   // version for its verdict alone, under both windings. Two further tests cover a crossing past
   // the segment's end and precision far from the origin.
   struct Case
   {
      const char* name;
      // dir spans the whole segment and is not a unit direction: the far end is start + dir, so s
      // runs from 0 to 1.
      Point3F start, dir;
      bool hit;
      F32 s; ///< expected segment parameter on a hit
   };

   // The triangle (0,0,0) (1,0,0) (0,1,0) in the plane z = 0.
   const Point3F A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);

   // Edges, corners and both segment ends count as hits, while a segment parallel to the plane
   // misses even when it lies in it.
   const Case cases[] = {
      { "through the middle from above", Point3F(0.25f, 0.25f, 1), Point3F(0, 0, -2), true, 0.5f },
      { "from below (no culling)", Point3F(0.25f, 0.25f, -1), Point3F(0, 0, 2), true, 0.5f },
      { "ends exactly on it", Point3F(0.25f, 0.25f, 1), Point3F(0, 0, -1), true, 1.0f },
      { "stops short of it", Point3F(0.25f, 0.25f, 1), Point3F(0, 0, -0.5f), false, 0 },
      { "starts on it", Point3F(0.25f, 0.25f, 0), Point3F(0, 0, -1), true, 0.0f },
      { "behind its start", Point3F(0.25f, 0.25f, -0.5f), Point3F(0, 0, -1), false, 0 },
      { "on the edge AB (v = 0)", Point3F(0.5f, 0, 1), Point3F(0, 0, -2), true, 0.5f },
      { "on the edge BC (u + v = 1)", Point3F(0.5f, 0.5f, 1), Point3F(0, 0, -2), true, 0.5f },
      { "on a corner", Point3F(1, 0, 1), Point3F(0, 0, -2), true, 0.5f },
      { "beside the edge BC", Point3F(0.6f, 0.6f, 1), Point3F(0, 0, -2), false, 0 },
      { "outside past A", Point3F(-0.1f, 0.5f, 1), Point3F(0, 0, -2), false, 0 },
      { "in the plane, crossing", Point3F(-1, 0.25f, 0), Point3F(3, 0, 0), false, 0 },
      { "parallel above", Point3F(-1, 0.25f, 1), Point3F(3, 0, 0), false, 0 },
      { "slanted hit", Point3F(0, 0, 1), Point3F(0.5f, 0.25f, -2), true, 0.5f },
   };

   TEST(SegmentTriangle, CaseTableInBothPrecisions)
   {
      for (const Case& c : cases)
      {
         F32 t = -1, uv[2] = { -1, -1 };
         EXPECT_EQ(intersectSegmentTriangle(c.start, c.dir, A, B, C, &t, uv), c.hit) << c.name;
         if (c.hit)
         {
            EXPECT_NEAR(t, c.s, 1e-6f) << c.name;
            // The hit point is rebuilt along the segment and from uv; uv[0] must weigh B and uv[1]
            // C. The slanted row gives (0.25, 0.125, 0) both ways.
            const Point3F at = c.start + c.dir * t, onTriangle = A + (B - A) * uv[0] + (C - A) * uv[1];
            EXPECT_NEAR((at - onTriangle).len(), 0.0f, 1e-5f) << c.name;
         }
         EXPECT_EQ(intersectSegmentTriangleD(Point3D(c.start), Point3D(c.dir), Point3D(A), Point3D(B), Point3D(C)),
                   c.hit)
            << c.name;
         // The winding does not matter either.
         EXPECT_EQ(intersectSegmentTriangleD(Point3D(c.start), Point3D(c.dir), Point3D(A), Point3D(C), Point3D(B)),
                   c.hit)
            << c.name;
      }
   }

   TEST(SegmentTriangle, ParameterIsWrittenBeyondTheSegmentEnd)
   {
      F32 t = -1, uv[2];
      // The plane is reached where 2 - t = 0, so t is 2 although the segment ends at 1.
      EXPECT_FALSE(intersectSegmentTriangle(Point3F(0.25f, 0.25f, 2), Point3F(0, 0, -1), A, B, C, &t, uv));
      EXPECT_FLOAT_EQ(t, 2.0f);
   }

   TEST(SegmentTriangle, DoublePrecisionFarFromTheOrigin)
   {
      // Ten million units out, a miss by 1e-7 past an edge still misses.
      const Point3D a(1.0e7, 0, 0), b(1.0e7 + 1, 0, 0), c(1.0e7, 1, 0);
      EXPECT_TRUE(intersectSegmentTriangleD(Point3D(1.0e7 + 0.5, 0.25, 1), Point3D(0, 0, -2), a, b, c));
      // Here u + v = 0.7500001 + 0.25, just over 1. F32 values this far out are a whole unit apart
      // and could not hold the offset.
      EXPECT_FALSE(intersectSegmentTriangleD(Point3D(1.0e7 + 0.7500001, 0.25, 1), Point3D(0, 0, -2), a, b, c));
   }
}
