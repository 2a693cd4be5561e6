// EarlyOutPolyList: answers only whether anything reached inside a set of clip planes.
#pragma once

#include "collision/clippedPolyList.h"

/// Once something reached inside (a point inside every plane, or a polygon surviving the clip),
/// every further addition returns at once, so the rest of a fill costs nothing.
class EarlyOutPolyList : public PolyRunList<PolyListPoly, ClippedPolyListVertex>
{
public:
   /// The clip planes and the back-face normal, as in ClippedPolyList.
   Vector<PlaneF> mPlaneList;
   VectorF mNormal = VectorF(0.0f);
   bool mEarlyOut = false;

   EarlyOutPolyList();
   ~EarlyOutPolyList() override;

   /// Also forgets that something reached inside.
   void clear();

   bool isEmpty() const override { return !mEarlyOut; }
   U32 addPoint(const Point3F& p) override;
   void begin(U32 material, U32 surfaceKey) override;
   void plane(U32 v1, U32 v2, U32 v3) override;
   void plane(const PlaneF& p) override;
   void plane(U32 index) override;
   void vertex(U32 vi) override;
   void end() override;
};
