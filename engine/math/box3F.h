// Axis-aligned boxes and spheres.
#pragma once

#include "math/point.h"

class MatrixF;

class Box3F
{
public:
   Point3F min, max;

   Box3F() = default;
   /// With `mustBeSorted` the corners are taken as min and max unchanged; without it each axis is
   /// sorted so that min <= max.
   Box3F(const Point3F& a, const Point3F& b, bool mustBeSorted = false)
   {
      if (mustBeSorted)
      {
         min = a;
         max = b;
      }
      else
      {
         min.set(getMin(a.x, b.x), getMin(a.y, b.y), getMin(a.z, b.z));
         max.set(getMax(a.x, b.x), getMax(a.y, b.y), getMax(a.z, b.z));
      }
   }
   constexpr Box3F(F32 xMin, F32 yMin, F32 zMin, F32 xMax, F32 yMax, F32 zMax)
      : min(xMin, yMin, zMin), max(xMax, yMax, zMax)
   {
   }

   F32 len_x() const { return max.x - min.x; }
   F32 len_y() const { return max.y - min.y; }
   F32 len_z() const { return max.z - min.z; }
   Point3F getCenter() const { return (min + max) * 0.5f; }
   Point3F getExtents() const { return max - min; }

   /// True when each min is at most the other's max on all three axes (touching overlaps).
   bool isOverlapped(const Box3F& b) const
   {
      return min.x <= b.max.x && min.y <= b.max.y && min.z <= b.max.z &&
             b.min.x <= max.x && b.min.y <= max.y && b.min.z <= max.z;
   }
   bool isContained(const Point3F& p) const
   {
      return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
   }
   void extend(const Point3F& p) { min.setMin(p); max.setMax(p); }
   void intersect(const Box3F& b) { min.setMax(b.min); max.setMin(b.max); }

   /// Separating-axis test against a box of `halfExtents` centred at the transform's translation and
   /// turned by its rotation; touching counts as overlapping.
   bool overlapsOrientedBox(const Point3F& halfExtents, const MatrixF& transform) const;

   bool operator==(const Box3F& b) const { return min == b.min && max == b.max; }
};

class SphereF
{
public:
   Point3F center;
   F32 radius;

   SphereF() = default;
   /// A negative radius becomes 0.
   SphereF(const Point3F& c, F32 r) : center(c), radius(r < 0.0f ? 0.0f : r) {}

   bool isContained(const Point3F& p) const { return (p - center).lenSquared() <= radius * radius; }
};

static_assert(sizeof(Box3F) == 24 && sizeof(SphereF) == 16);
