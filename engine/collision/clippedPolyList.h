// ClippedPolyList: keeps the parts of the filled polygons inside a set of clip planes.
#pragma once

#include "collision/polyRunList.h"

struct ClippedPolyListPoly : public PolyListPoly
{
   U32 polyFlags; ///< bit 0: blocks what lies behind it in a depth partition
};

struct ClippedPolyListVertex
{
   Point3F point;
   U32 mask; ///< bit i set when the point is outside clip plane i
};

class ClippedPolyList : public PolyRunList<ClippedPolyListPoly, ClippedPolyListVertex>
{
public:
   typedef ClippedPolyListVertex Vertex;

   /// Copied into every polygon begun; whoever changes it restores it before the next fill.
   static bool newPolyFlag;

   /// At most the first 32 take effect. A point is outside a plane when its distance is above 0.
   Vector<PlaneF> mPlaneList;
   /// Polygons whose normal has a positive dot product with it are dropped; zero drops nothing.
   VectorF mNormal = VectorF(0.0f);

   ClippedPolyList();
   ~ClippedPolyList() override;

   void render();

   bool isEmpty() const override { return mPolyList.empty(); }
   U32 addPoint(const Point3F& p) override;
   void begin(U32 material, U32 surfaceKey) override;
   void end() override;
};
