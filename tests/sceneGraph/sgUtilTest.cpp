// Clipping windings against planes, the clip planes of views and the frusta narrowed through portals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sceneGraph/sgUtil.h"

namespace
{
   struct ClipCase
   {
      const char* what;
      std::vector<Point3F> winding;
      PlaneF plane;
      std::vector<Point3F> expected;
   };

   // The plane x = 0 keeping x >= 0, and a tilted one.
   const PlaneF kRight(1.0f, 0.0f, 0.0f, 0.0f);

   void expectNear(const Point3F& a, const Point3F& b)
   {
      EXPECT_NEAR(a.x, b.x, 1e-4f);
      EXPECT_NEAR(a.y, b.y, 1e-4f);
      EXPECT_NEAR(a.z, b.z, 1e-4f);
   }
}

TEST(SGUtilTest, ClipToPlaneKeepsTheFrontSide)
{
   const std::vector<ClipCase> cases = {
      { "wholly in front stays as it is",
        { { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 } },
        kRight,
        { { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 } } },
      { "a vertex 0.001 behind lies on the plane and stays",
        { { -0.001f, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 } },
        kRight,
        { { 2, 0, 0 }, { 2, 1, 0 }, { -0.001f, 0, 0 } } },
      { "wholly behind vanishes", { { -1, 0, 0 }, { -2, 0, 0 }, { -2, 1, 0 } }, kRight, {} },
      { "within the epsilon band vanishes", { { 0.001f, 0, 0 }, { -0.001f, 1, 0 }, { 0.002f, 1, 1 } }, kRight, {} },
      { "a quad cut through two edges stays a quad",
        { { -1, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { -1, 1, 0 } },
        kRight,
        { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 0 } } },
      { "a quad losing one corner becomes a pentagon",
        { { -1, 0, 0 }, { 1, 0, 0 }, { 1, 2, 0 }, { -1, 2, 0 } },
        PlaneF(-1.0f, -1.0f, 0.0f, 2.0f), // keeps x + y <= 2
        { { -1, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 2, 0 }, { -1, 2, 0 } } },
      { "the first point behind: the output starts at the first point in front",
        { { -1, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } },
        kRight,
        { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 0.5f, 0 }, { 0, 0, 0 } } },
   };
   for (const ClipCase& c : cases)
   {
      SCOPED_TRACE(c.what);
      Point3F points[SGUtil::MaxWindingPoints];
      U32 count = U32(c.winding.size());
      for (U32 i = 0; i < count; i++)
         points[i] = c.winding[i];
      SGUtil::clipToPlane(points, count, c.plane);
      ASSERT_EQ(count, c.expected.size());
      for (U32 i = 0; i < count; i++)
         expectNear(points[i], c.expected[i]);
      for (U32 i = 0; i < count; i++)
         EXPECT_GT(c.plane.distToPlane(points[i]), -SGUtil::PlaneEpsilon);
   }
}

TEST(SGUtilTest, AWindingOf128PointsIsClippedAndOneGrowingPast128IsRefused)
{
   // A regular 128-gon of radius 100 in z = 0, its vertices half a step either side of +x.
   const F32 step = 2.0f * 3.14159265f / 128.0f;
   auto polygon = [&](Point3F* points)
   {
      for (U32 i = 0; i < 128; i++)
         points[i].set(100.0f * std::cos((F32(i) + 0.5f) * step), 100.0f * std::sin((F32(i) + 0.5f) * step), 0.0f);
   };
   struct Row
   {
      const char* what;
      PlaneF plane;
      U32 expected;
   };
   const Row rows[] = {
      { "wholly in front: all 128 kept", PlaneF(1.0f, 0.0f, 0.0f, 100.0f), 128 },
      // Keeps x <= 99.9: the two vertices at +-half a step (x 99.97) go, two crossings come.
      { "two vertices cut: still 128", PlaneF(-1.0f, 0.0f, 0.0f, 99.9f), 128 },
      { "half cut away", PlaneF(1.0f, 0.0f, 0.0f, 0.0f), 66 },
      // Only the first vertex (100 along the normal; its neighbours 99.88) goes: 129 points.
      { "one vertex cut: 129 points are refused", PlaneF(-std::cos(0.5f * step), -std::sin(0.5f * step), 0.0f, 99.95f),
        0 },
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.what);
      Point3F points[SGUtil::MaxWindingPoints];
      polygon(points);
      U32 count = 128;
      SGUtil::clipToPlane(points, count, row.plane);
      EXPECT_EQ(count, row.expected);
      for (U32 i = 0; i < count; i++)
         EXPECT_GT(row.plane.distToPlane(points[i]), -SGUtil::PlaneEpsilon);
   }
}

TEST(SGUtilTest, ClipPlanesOfAViewHoldItsInsideOnTheirPositiveSide)
{
   // Camera at the origin looking along +y; far corners at y = 10, half-width 10.
   const Point3F camera(0, 0, 0);
   const Point3F lt(-10, 10, 10), lb(-10, 10, -10), rt(10, 10, 10), rb(10, 10, -10);
   PlaneF planes[5];
   SGUtil::buildClipPlanes(planes, camera, lt, lb, rt, rb);
   struct Probe
   {
      Point3F p;
      S32 outsidePlane; ///< -1: inside all
   };
   const Probe probes[] = {
      { { 0, 5, 0 }, -1 }, { { -6, 5, 0 }, 0 }, { { 0, 5, 6 }, 1 },
      { { 6, 5, 0 }, 2 },  { { 0, 5, -6 }, 3 }, { { 0, 11, 0 }, 4 },
   };
   for (const Probe& probe : probes)
      for (S32 i = 0; i < 5; i++)
         EXPECT_EQ(planes[i].distToPlane(probe.p) < 0.0f, i == probe.outsidePlane)
            << "plane " << i << " at " << probe.p.x << "," << probe.p.y << "," << probe.p.z;

   // Mirrored corners (left and right swapped) wind the other way; the planes turn round.
   PlaneF mirrored[5];
   SGUtil::buildClipPlanes(mirrored, camera, rt, rb, lt, lb);
   EXPECT_GT(mirrored[4].distToPlane(Point3F(0, 5, 0)), 0.0f);
   EXPECT_GT(mirrored[0].distToPlane(Point3F(0, 5, 0)), 0.0f);
}

TEST(SGUtilTest, FrustumPlanesFaceTheInside)
{
   const F64 frustum[6] = { -0.1, 0.1, -0.05, 0.05, 0.1, 100.0 };
   MatrixF cameraToWorld(true);
   cameraToWorld.setPosition(Point3F(5, 0, 0));
   PlaneF farPlane, leftPlane, rightPlane, topPlane, bottomPlane;
   SGUtil::buildFrustumPlanes(frustum, cameraToWorld, Point3F(5, 0, 0), farPlane, leftPlane, rightPlane, topPlane,
                              bottomPlane);
   const Point3F inside(5, 50, 0);
   for (const PlaneF* plane : { &farPlane, &leftPlane, &rightPlane, &topPlane, &bottomPlane })
      EXPECT_GT(plane->distToPlane(inside), 0.0f);
   EXPECT_LT(farPlane.distToPlane(Point3F(5, 101, 0)), 0.0f);
   EXPECT_LT(leftPlane.distToPlane(Point3F(5 - 60, 50, 0)), 0.0f);
   EXPECT_LT(rightPlane.distToPlane(Point3F(5 + 60, 50, 0)), 0.0f);
   EXPECT_LT(topPlane.distToPlane(Point3F(5, 50, 30)), 0.0f);
   EXPECT_LT(bottomPlane.distToPlane(Point3F(5, 50, -30)), 0.0f);
}

namespace
{
   SGUtil::PortalPolygon quadAt(F32 y, F32 x0, F32 x1, F32 z0, F32 z1)
   {
      SGUtil::PortalPolygon portal;
      portal.points[0].set(x0, y, z0);
      portal.points[1].set(x1, y, z0);
      portal.points[2].set(x1, y, z1);
      portal.points[3].set(x0, y, z1);
      portal.numPoints = 4;
      return portal;
   }
}

TEST(SGUtilTest, PortalFrustumNarrowsTheViewToWholePixels)
{
   // 90 degrees at near 1: the view at y = 10 spans x and z from -10 to 10 over 64 x 64 pixels.
   const F64 frustum[4] = { -1.0, 1.0, -1.0, 1.0 };
   const RectI viewport(0, 0, 64, 64);
   const MatrixF modelview(true);
   F64 narrowed[4];
   RectI newViewport;

   SGUtil::PortalPolygon filling = quadAt(10.0f, -20.0f, 20.0f, -20.0f, 20.0f);
   ASSERT_TRUE(SGUtil::computePortalFrustum(frustum, 1.0, 100.0, viewport, &filling, 1, modelview, narrowed,
                                            newViewport, false));
   for (U32 i = 0; i < 4; i++)
      EXPECT_NEAR(narrowed[i], frustum[i], 1e-6);
   EXPECT_EQ(newViewport, viewport);

   // The right half of the view from x = 0, and z from 0 to 10 (the top half): pixels 32..63
   // across and rows 0..31 from the top.
   SGUtil::PortalPolygon quarter = quadAt(10.0f, 0.0f, 10.0f, 0.0f, 10.0f);
   ASSERT_TRUE(SGUtil::computePortalFrustum(frustum, 1.0, 100.0, viewport, &quarter, 1, modelview, narrowed,
                                            newViewport, false));
   EXPECT_NEAR(narrowed[0], 0.0, 1e-5);
   EXPECT_NEAR(narrowed[1], 1.0, 1e-5);
   EXPECT_NEAR(narrowed[2], 0.0, 1e-5);
   EXPECT_NEAR(narrowed[3], 1.0, 1e-5);
   EXPECT_EQ(newViewport, RectI(32, 0, 32, 32));

   // A portal edge between pixels: the frustum grows to the pixel edge, keeping the old view's
   // scale (frustum width per pixel 2 / 64).
   SGUtil::PortalPolygon offGrid = quadAt(10.0f, 0.1f, 10.0f, -10.0f, 10.0f);
   ASSERT_TRUE(SGUtil::computePortalFrustum(frustum, 1.0, 100.0, viewport, &offGrid, 1, modelview, narrowed,
                                            newViewport, false));
   EXPECT_EQ(newViewport, RectI(32, 0, 32, 64));
   EXPECT_NEAR(narrowed[0], 0.0, 1e-5);
   EXPECT_NEAR((narrowed[1] - narrowed[0]) / newViewport.extent.x, 2.0 / 64.0, 1e-9);
   EXPECT_NEAR((narrowed[3] - narrowed[2]) / newViewport.extent.y, 2.0 / 64.0, 1e-9);

   // Behind the camera, beyond the far plane, or off to the side: nothing is visible.
   SGUtil::PortalPolygon hidden[3] = { quadAt(-10.0f, -1.0f, 1.0f, -1.0f, 1.0f),
                                       quadAt(200.0f, -1.0f, 1.0f, -1.0f, 1.0f),
                                       quadAt(10.0f, 30.0f, 40.0f, -1.0f, 1.0f) };
   EXPECT_FALSE(
      SGUtil::computePortalFrustum(frustum, 1.0, 100.0, viewport, hidden, 3, modelview, narrowed, newViewport, false));
}
