// ClippedPolyList: keeps the parts of the filled polygons inside a set of clip planes.
#pragma once

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class ClippedPolyList : public AbstractPolyList
{
public:
   struct Poly
   {
      PlaneF plane;
      SceneObject* object;
      U32 material;
      U32 vertexStart; ///< position of its first index in the index list
      U32 vertexCount;
      U32 surfaceKey;
      U32 polyFlags; ///< bit 0: blocks what lies behind it in a depth partition
   };

   struct Vertex
   {
      Point3F point;
      U32 mask; ///< bit i set when the point is outside clip plane i
   };

   /// Copied into every polygon begun; whoever changes it restores it before the next fill.
   static bool newPolyFlag;

   /// At most the first 32 take effect. A point is outside a plane when its distance is above 0.
   Vector<PlaneF> mPlaneList;
   /// Polygons whose normal has a positive dot product with it are dropped; zero drops nothing.
   VectorF mNormal = VectorF(0.0f);

   Vector<Poly> mPolyList;
   Vector<Vertex> mVertexList;
   Vector<U32> mIndexList;
   Vector<PlaneF> mPolyPlaneList;

   ClippedPolyList();
   ~ClippedPolyList() override;

   /// Empties the polygons, vertices, indices and stored planes; the clip planes and normal stay.
   void clear();
   void render();

   bool isEmpty() const override { return mPolyList.empty(); }
   U32 addPoint(const Point3F& p) override;
   U32 addPlane(const PlaneF& plane) override;
   void begin(U32 material, U32 surfaceKey) override;
   void plane(U32 v1, U32 v2, U32 v3) override;
   void plane(const PlaneF& p) override;
   void plane(U32 index) override;
   void vertex(U32 vi) override;
   void end() override;

protected:
   const PlaneF& getIndexedPlane(U32 index) override;
   /// Drops the last polygon and its indices.
   void dropLastPoly();
};
