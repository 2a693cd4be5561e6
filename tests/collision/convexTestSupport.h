// Convexes placed by the tests themselves, without scene objects: a box and a sphere.
#pragma once

#include "collision/convex.h"

namespace ConvexTest
{
   /// A box of half size `half` whose own space is placed by `transform`.
   class PlacedBox : public BoxConvex
   {
   public:
      PlacedBox(const Point3F& position, const Point3F& half)
      {
         transform.setPosition(position);
         mSize = half;
      }

      const MatrixF& getTransform() const override { return transform; }
      const Point3F& getScale() const override { return scale; }
      Box3F getBoundingBox(const MatrixF& m, const Point3F& s) const override
      {
         Box3F box(mCenter - mSize, mCenter + mSize, true);
         box.min *= s;
         box.max *= s;
         m.mul(box);
         return box;
      }
      Box3F getBoundingBox() const override { return getBoundingBox(transform, scale); }

      MatrixF transform = MatrixF(true);
      Point3F scale = Point3F(1.0f);
   };

   /// A sphere about the origin of its own space.
   class PlacedSphere : public PlacedBox
   {
   public:
      PlacedSphere(const Point3F& position, F32 r) : PlacedBox(position, Point3F(r)), radius(r) {}

      Point3F support(const VectorF& v) const override
      {
         const F32 len = v.len();
         return len > 0.0f ? v * (radius / len) : Point3F(0.0f);
      }

      F32 radius;
   };
}
