// Planes {normal, d} with the signed distance normal . p + d.
#pragma once

#include "math/point.h"

class PlaneF
{
public:
   F32 x, y, z;  ///< normal
   F32 d;

   enum Side
   {
      Front = 1,
      On = 0,
      Back = -1,
   };

   PlaneF() = default;
   constexpr PlaneF(F32 inX, F32 inY, F32 inZ, F32 inD) : x(inX), y(inY), z(inZ), d(inD) {}
   PlaneF(const Point3F& point, const Point3F& normal) { set(point, normal); }
   PlaneF(const Point3F& p1, const Point3F& p2, const Point3F& p3) { set(p1, p2, p3); }

   void set(F32 inX, F32 inY, F32 inZ, F32 inD) { x = inX; y = inY; z = inZ; d = inD; }
   /// The normal is normalised (a zero normal becomes (0, 0, 1)); d = -(point . normal).
   void set(const Point3F& point, const Point3F& normal)
   {
      Point3F n = normal;
      n.normalize();
      x = n.x;
      y = n.y;
      z = n.z;
      d = -mDot(point, n);
   }
   /// normal = normalised (p1 - p2) x (p3 - p2); d = -(p2 . normal).
   void set(const Point3F& p1, const Point3F& p2, const Point3F& p3)
   {
      Point3F n = mCross(p1 - p2, p3 - p2);
      n.normalize();
      x = n.x;
      y = n.y;
      z = n.z;
      d = -mDot(p2, n);
   }

   Point3F getNormal() const { return Point3F(x, y, z); }
   void setNormal(const Point3F& n) { x = n.x; y = n.y; z = n.z; }
   F32 distToPlane(const Point3F& p) const { return x * p.x + y * p.y + z * p.z + d; }
   Side whichSide(const Point3F& p) const
   {
      const F32 dist = distToPlane(p);
      return dist > 0.0f ? Front : (dist < 0.0f ? Back : On);
   }
   void invert() { x = -x; y = -y; z = -z; d = -d; }
   /// The point of the plane nearest p.
   Point3F project(const Point3F& p) const { return p - getNormal() * distToPlane(p); }
};

static_assert(sizeof(PlaneF) == 16);
