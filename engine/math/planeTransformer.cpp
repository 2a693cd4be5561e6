// PlaneTransformer: planes carried through a transform and a scale.
#include "math/planeTransformer.h"

void PlaneTransformer::set(const MatrixF& transform, const Point3F& scale)
{
   mTransform = transform;
   mScale = scale;

   MatrixF scaleMatrix(true);
   scaleMatrix.m[0] = scale.x;
   scaleMatrix.m[5] = scale.y;
   scaleMatrix.m[10] = scale.z;
   MathKernel::mul(&transform, &scaleMatrix, &mNormalTransform);
   MathKernel::transpose(&mNormalTransform);
   MathKernel::inverse(&mNormalTransform);
}

void PlaneTransformer::transform(const PlaneF& in, PlaneF& out) const
{
   const Point3F n = in.getNormal();
   Point3F normal;
   mNormalTransform.mulV(n, &normal);
   MathKernel::normalizePoint3F(&normal);

   // The plane's point nearest the origin, divided by |n|^2: for a normal not of unit length -d * n lies off
   // the plane and the plane would move.
   const F32 lenSquared = n.lenSquared();
   Point3F point = n * (lenSquared != 0.0f ? -in.d / lenSquared : 0.0f);
   point *= mScale;
   mTransform.mulP(point);

   out.set(normal.x, normal.y, normal.z, -mDot(normal, point));
}

void PlaneTransformer::getIdentity(PlaneTransformer& out)
{
   static const PlaneTransformer identity = [] {
      PlaneTransformer t;
      t.set(MatrixF(true), Point3F(1.0f, 1.0f, 1.0f));
      return t;
   }();
   out = identity;
}
