// Clipping of windings against planes, the clip planes of a view, and frusta narrowed through portals.
#include "sceneGraph/sgUtil.h"

#include <cmath>

#include "platform/platformAssert.h"

namespace
{
   enum Side
   {
      Outside,
      OnPlane,
      Inside,
   };

   // Points nearer to the plane than the tolerance belong to neither side: a distance of 0.004 is
   // OnPlane, 0.005 is already Inside.
   Side sideOf(const PlaneF& plane, const Point3F& p)
   {
      const F32 d = plane.distToPlane(p);
      if (d >= SGUtil::PlaneEpsilon)
         return Inside;
      if (d <= -SGUtil::PlaneEpsilon)
         return Outside;
      return OnPlane;
   }

   // The two points must lie at different distances from the plane, or the division is by zero.
   // With distances 2 and -6 the divisor is -8 and t is 0.25, a quarter of the way from a to b.
   Point3F crossing(const PlaneF& plane, const Point3F& a, const Point3F& b)
   {
      const Point3F ab = b - a;
      const F32 t = -plane.distToPlane(a) / mDot(plane.getNormal(), ab);
      return a + ab * t;
   }

   /// A plane through `point` with the normalised normal as given.
   PlaneF planeThrough(const Point3F& point, Point3F normal)
   {
      // The plane's offset is computed from the normal, so the normal must have unit length first;
      // otherwise distances would not compare with PlaneEpsilon.
      normal.normalize();
      return PlaneF(normal.x, normal.y, normal.z, -mDot(point, normal));
   }

   // The working values of computePortalFrustum.
   MatrixF gCombined;
   // Filled together with gCombined by computePortalFrustum and read by clipAndProjectPortal,
   // which therefore gives meaningful results only after the former has set them.
   PlaneF gPortalPlanes[5]; // far, left, right, top, bottom
}

// Walks once round the winding from a point that is strictly inside, collects the kept points and
// crossings in a local array, and copies them back at the end. The input array is also altered
// during the walk, by skipOutside.
void SGUtil::clipToPlane(Point3F* points, U32& count, const PlaneF& plane)
{
   const U32 n = count;
   U32 start = 0;
   // Starting inside means that a run of outside points is entered from a point that is kept. A
   // winding that only touches the plane has no such start and becomes empty.
   while (start < n && sideOf(plane, points[start]) != Inside)
      start++;
   if (start == n)
   {
      count = 0;
      return;
   }

   Point3F out[MaxWindingPoints];
   U32 outCount = 0;
   bool overflow = false;
   // Checked before writing, never after.
   auto emit = [&](const Point3F& p)
   {
      if (outCount < MaxWindingPoints)
         out[outCount++] = p;
      else
         overflow = true;
   };
   // Walks b over outside points and replaces the last of them by its crossing into b.
   auto skipOutside = [&](U32& b) -> U32
   {
      // For a square with points 0 and 3 inside and 1 and 2 outside, b moves from 1 to 3 and point
      // 2 becomes the crossing of edge 2-3. The loop ends at the latest at the inside start point.
      U32 last;
      do
      {
         last = b;
         b = (b + 1) % n;
      } while (sideOf(plane, points[b]) == Outside);
      // Overwriting is possible because the walk has already passed this point; as the new a it
      // now lies on the plane and is emitted as an ordinary point.
      points[last] = crossing(plane, points[last], points[b]);
      return last;
   };

   U32 a = start;
   U32 b = (a + 1) % n;
   while (b != start)
   {
      const Side sa = sideOf(plane, points[a]);
      const Side sb = sideOf(plane, points[b]);
      if (sa == Inside && sb == Outside)
      {
         emit(points[a]);
         emit(crossing(plane, points[a], points[b]));
         a = skipOutside(b);
      }
      else if (sa == OnPlane && sb == Outside)
      {
         // The point on the plane serves as the crossing itself, so no second point is computed.
         emit(points[a]);
         a = skipOutside(b);
      }
      else if (sa == Outside)
      {
         // A warning and an empty winding, not a fatal end: bad geometry would end the game.
         AssertWarn(false, "SGUtil::clipToPlane: error in polygon clipper");
         count = 0;
         return;
      }
      else
      {
         emit(points[a]);
         a = b;
         b = (b + 1) % n;
      }
   }
   // The loop stops when b is back at the start, before a has been written, so the last point is
   // added here. For a winding of one point this is the only output.
   emit(points[a]);
   if (overflow)
   {
      // A warning and an empty winding, not a fatal end: bad geometry would end the game.
      AssertWarn(false, "MaxWindingPoints exceeded in scenegraph.  Fatal error.");
      count = 0;
      return;
   }

   for (U32 i = 0; i < outCount; i++)
      points[i] = out[i];
   count = outCount;
}

void SGUtil::buildFrustumPlanes(const F64* frustum, const MatrixF& cameraToWorld, const Point3F& camera,
                                PlaneF& farPlane, PlaneF& leftPlane, PlaneF& rightPlane, PlaneF& topPlane,
                                PlaneF& bottomPlane)
{
   const F32 left = F32(frustum[0]), right = F32(frustum[1]), bottom = F32(frustum[2]), top = F32(frustum[3]);
   const F32 nearPlane = F32(frustum[4]), farDist = F32(frustum[5]);
   // Corners far out along the edges keep the planes accurate for small near distances.
   Point3F lt(left * 1000.0f, nearPlane * 1000.0f, top * 1000.0f);
   // All three coordinates are scaled alike, so each corner stays on its ray from the eye and the
   // side planes keep their position.
   Point3F rt(right * 1000.0f, nearPlane * 1000.0f, top * 1000.0f);
   Point3F lb(left * 1000.0f, nearPlane * 1000.0f, bottom * 1000.0f);
   Point3F rb(right * 1000.0f, nearPlane * 1000.0f, bottom * 1000.0f);
   Point3F farPoint(0.0f, farDist, 0.0f);
   cameraToWorld.mulP(lt);
   cameraToWorld.mulP(rt);
   cameraToWorld.mulP(lb);
   cameraToWorld.mulP(rb);
   cameraToWorld.mulP(farPoint);

   // The normal runs from the far point back to the camera, so the view lies on the positive side.
   farPlane = planeThrough(farPoint, camera - farPoint);
   leftPlane = planeThrough(lt, mCross(camera - lt, lb - lt));
   rightPlane.set(camera, rb, rt);
   topPlane.set(camera, rt, lt);
   bottomPlane.set(camera, lb, rb);
}

void SGUtil::getFarCorners(const F64* frustum, F64 nearPlane, F64 farPlane, const MatrixF& modelview, Point3F* corners)
{
   // Similar triangles: with near 0.1 and far 100 the factor is 1000, and a left edge of -0.1
   // becomes -100 at the far distance. The near distance must not be zero.
   const F64 f = farPlane / nearPlane;
   corners[0].set(F32(frustum[0] * f), F32(farPlane), F32(frustum[3] * f));
   corners[1].set(F32(frustum[0] * f), F32(farPlane), F32(frustum[2] * f));
   corners[2].set(F32(frustum[1] * f), F32(farPlane), F32(frustum[3] * f));
   corners[3].set(F32(frustum[1] * f), F32(farPlane), F32(frustum[2] * f));
   MatrixF toWorld = modelview;
   toWorld.fullInverse();
   for (U32 i = 0; i < 4; i++)
      toWorld.mulP(corners[i]);
}

void SGUtil::buildClipPlanes(PlaneF* planes, const Point3F& camera, const Point3F& c0, const Point3F& c1,
                             const Point3F& c2, const Point3F& c3)
{
   planes[0] = planeThrough(c0, mCross(camera - c0, c1 - c0));
   planes[1] = planeThrough(c2, mCross(camera - c2, c0 - c2));
   planes[2] = planeThrough(c3, mCross(camera - c3, c2 - c3));
   planes[3] = planeThrough(c1, mCross(camera - c1, c3 - c1));
   // The side planes all pass through the camera, so only the far plane can tell whether the
   // winding is reversed.
   planes[4].set(c0, c2, c3);
   // A mirrored view winds the corners the other way round.
   if (planes[4].distToPlane(camera) <= -PlaneEpsilon)
      for (U32 i = 0; i < 5; i++)
         planes[i].invert();
}

bool SGUtil::clipAndProjectPortal(const PortalPolygon* portal, F64* bounds)
{
   Point3F points[MaxWindingPoints];
   // The count is limited to the size of the points array in PortalPolygon. A convex outline grows
   // by at most one point per plane, so 32 points and five planes stay well below
   // MaxWindingPoints.
   U32 count = portal->numPoints < 32 ? portal->numPoints : 32;
   for (U32 i = 0; i < count; i++)
      points[i] = portal->points[i];
   for (const PlaneF& plane : gPortalPlanes)
   {
      // A portal that is clipped away returns before bounds is touched, so what earlier portals
      // added stays valid.
      clipToPlane(points, count, plane);
      if (count == 0)
         return false;
   }
   for (U32 i = 0; i < count; i++)
   {
      Point4F p(points[i].x, points[i].y, points[i].z, 1.0f);
      // The last row of the projection puts the forward distance into w. With near 1 and a frustum
      // from -1 to 1, a point 1 to the right and 2 ahead gives 1 / 2 = 0.5.
      gCombined.mul(p);
      const F64 x = F64(p.x) / F64(p.w);
      const F64 y = F64(p.y) / F64(p.w);
      // The bounds grow over all portals of the call, so the result is one rectangle around them
      // all, gaps included.
      bounds[0] = std::fmin(bounds[0], x);
      bounds[1] = std::fmax(bounds[1], x);
      bounds[2] = std::fmin(bounds[2], y);
      bounds[3] = std::fmax(bounds[3], y);
   }
   // Points within the plane tolerance survive clipping although they can lie slightly outside the
   // view, so the bounds are brought back to the range -1 to 1.
   for (U32 i = 0; i < 4; i++)
      bounds[i] = std::fmin(1.0, std::fmax(-1.0, bounds[i]));
   return true;
}

bool SGUtil::computePortalFrustum(const F64* frustum, F64 nearPlane, F64 farPlane, const RectI& viewport,
                                  const PortalPolygon* portals, U32 numPortals, const MatrixF& modelview,
                                  F64* newFrustum, RectI& newViewport, bool flip)
{
   const F64 left = frustum[0], right = frustum[1], bottom = frustum[2], top = frustum[3];
   // The perspective projection of the old frustum, written out for the engine's camera space
   // (x right, y forward, z up): clip x and z against w = y, as GL's frustum does after the
   // axis turn.
   MatrixF projection(true);
   // A point at the left edge on the near plane gets clip x = -near with w = near, hence -1; the
   // right edge gives +1.
   projection.setRow(0, Point3F(F32(2.0 * nearPlane / (right - left)), F32(-(right + left) / (right - left)), 0.0f));
   projection.setRow(1, Point3F(0.0f, F32(-(top + bottom) / (top - bottom)), F32(2.0 * nearPlane / (top - bottom))));
   projection.setRow(2, Point3F(0.0f, F32((farPlane + nearPlane) / (farPlane - nearPlane)), 0.0f));
   projection(2, 3) = F32(-2.0 * farPlane * nearPlane / (farPlane - nearPlane));
   projection.setRow(3, Point3F(0.0f, 1.0f, 0.0f));
   // The identity matrix left a 1 here, which would add 1 to the forward distance in w.
   projection(3, 3) = 0.0f;
   // Camera transform and projection in one matrix, so that portal points in world space can be
   // projected in one step.
   gCombined.mul(projection, modelview);

   MatrixF inverse = modelview;
   inverse.fullInverse();
   const Point3F camera = inverse.getPosition();
   Point3F lt{ F32(left), F32(nearPlane), F32(top) };
   Point3F rt{ F32(right), F32(nearPlane), F32(top) };
   Point3F lb{ F32(left), F32(nearPlane), F32(bottom) };
   Point3F rb{ F32(right), F32(nearPlane), F32(bottom) };
   Point3F farPoint{ 0.0f, F32(farPlane), 0.0f };
   inverse.mulP(lt);
   inverse.mulP(rt);
   inverse.mulP(lb);
   inverse.mulP(rb);
   inverse.mulP(farPoint);

   gPortalPlanes[0] = planeThrough(farPoint, camera - farPoint);
   gPortalPlanes[1] = planeThrough(lt, mCross(camera - lt, lb - lt));
   gPortalPlanes[2] = planeThrough(rb, mCross(camera - rb, rt - rb));
   gPortalPlanes[3] = planeThrough(rt, mCross(camera - rt, lt - rt));
   gPortalPlanes[4].set(camera, lb, rb);
   // The loop starts at 1: mirroring reverses the winding that the side planes are built from, but
   // the far plane's normal is taken directly towards the camera.
   if (flip)
      for (U32 i = 1; i < 5; i++)
         gPortalPlanes[i].invert();

   // The limits start reversed, so the first projected point replaces all four.
   F64 bounds[4] = { 1e10, -1e10, 1e10, -1e10 };
   bool visible = false;
   // The operator does not short-circuit, so later portals still widen the bounds after one has
   // been found visible.
   for (U32 i = 0; i < numPortals; i++)
      visible |= clipAndProjectPortal(&portals[i], bounds);
   if (!visible)
      return false;

   const F64 width = right - left;
   const F64 height = top - bottom;
   // Maps -1 to 1 onto the old frustum: with left -1 and right 3 the width is 4, and a bound of 0
   // gives 1.
   newFrustum[0] = left + width * (bounds[0] + 1.0) / 2.0;
   newFrustum[1] = left + width * (bounds[1] + 1.0) / 2.0;
   newFrustum[2] = bottom + height * (bounds[2] + 1.0) / 2.0;
   newFrustum[3] = bottom + height * (bounds[3] + 1.0) / 2.0;
   fixUpViewport(frustum, viewport, newFrustum, newViewport);
   return true;
}

// Converts the new edges to pixels, rounds them outward, and moves the edges by the same
// fractions, so that frustum and viewport still match exactly.
void SGUtil::fixUpViewport(const F64* frustum, const RectI& viewport, F64* newFrustum, RectI& newViewport)
{
   const F64 l0 = frustum[0], r0 = frustum[1], b0 = frustum[2], t0 = frustum[3];
   F64& l = newFrustum[0];
   F64& r = newFrustum[1];
   F64& b = newFrustum[2];
   F64& t = newFrustum[3];
   const F64 x = viewport.point.x, y = viewport.point.y, w = viewport.extent.x, h = viewport.extent.y;

   // With a viewport 640 wide at 0 and an old frustum from -1 to 1, a left edge of -0.499 gives
   // 160.32. It rounds down to 160, and the edge moves by 0.32 pixels to -0.5.
   const F64 xl = x + w * (l - l0) / (r0 - l0);
   // Measured from the right side, so an unchanged right edge gives exactly x + w and rounding up
   // cannot add a pixel.
   const F64 xr = x + w - w * (r0 - r) / (r0 - l0);
   const F64 xL = std::floor(xl), xR = std::ceil(xr);
   // One pixel of the old view: the new frustum shares its scale, so the widened edges must
   // move by whole old pixels, whatever the portal's width.
   const F64 u = (r0 - l0) / w;
   r = r + (xR - xr) * u;
   l = l - (xl - xL) * u;
   newViewport.point.x = S32(xL);
   newViewport.extent.x = S32(xR - xL);

   // Viewport rows grow downward from the frustum's top.
   const F64 yb = y + h * (t0 - t) / (t0 - b0);
   const F64 yt = y + h - h * (b - b0) / (t0 - b0);
   const F64 yB = std::floor(yb), yT = std::ceil(yt);
   const F64 v = (t0 - b0) / h;
   t = t + (yb - yB) * v;
   b = b - (yT - yt) * v;
   newViewport.point.y = S32(yB);
   newViewport.extent.y = S32(yT - yB);
}
