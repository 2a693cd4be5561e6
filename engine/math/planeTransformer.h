// Transforms planes by a transform and a scale, as every polygon collector does.
#pragma once

#include "math/matrixF.h"

class PlaneTransformer
{
public:
   /// Stores both and derives the normal transform: the inverse transpose of transform * scale.
   void set(const MatrixF& transform, const Point3F& scale);
   /// The plane's normal through the normal transform (normalised), its point through scale and
   /// transform; out may be in.
   void transform(const PlaneF& in, PlaneF& out) const;
   /// A copy of the transformer of the identity and the scale (1, 1, 1).
   static void getIdentity(PlaneTransformer& out);

private:
   MatrixF mTransform;
   Point3F mScale;
   MatrixF mNormalTransform;
};
