// PolyRunList: the storage and bookkeeping shared by the collectors that keep polygons as runs of
// one index list.
#pragma once

#include "collision/abstractPolyList.h"
#include "collision/polyClip.h"
#include "core/tVector.h"

/// A collected polygon: its vertices are indexList[vertexStart .. vertexStart + vertexCount).
struct PolyListPoly
{
   PlaneF plane;
   SceneObject* object;
   U32 material;
   U32 vertexStart;
   U32 vertexCount;
   U32 surfaceKey;
};

/// Points and planes arrive through the list's transform; the subclass stores points (addPoint)
/// and decides at end what becomes of each polygon.
template <class PolyT, class VertexT> class PolyRunList : public AbstractPolyList
{
public:
   typedef PolyT Poly;

   Vector<PolyT> mPolyList;
   Vector<VertexT> mVertexList;
   Vector<U32> mIndexList;
   Vector<PlaneF> mPolyPlaneList;

   /// Empties the polygons, vertices, indices and stored planes.
   void clear()
   {
      mPolyList.clear();
      mVertexList.clear();
      mIndexList.clear();
      mPolyPlaneList.clear();
   }

   U32 addPlane(const PlaneF& plane) override
   {
      mPolyPlaneList.push_back(transformPlane(plane));
      return mPolyPlaneList.size() - 1;
   }
   void begin(U32 material, U32 surfaceKey) override
   {
      PolyT& poly = mPolyList.emplace_back();
      poly.object = mCurrObject;
      poly.material = material;
      poly.vertexStart = mIndexList.size();
      poly.vertexCount = 0;
      poly.surfaceKey = surfaceKey;
   }
   void plane(U32 v1, U32 v2, U32 v3) override
   {
      mPolyList.last().plane.set(pointOf(mVertexList[v1]), pointOf(mVertexList[v2]), pointOf(mVertexList[v3]));
   }
   void plane(const PlaneF& p) override { mPolyList.last().plane = transformPlane(p); }
   void plane(U32 index) override { mPolyList.last().plane = mPolyPlaneList[index]; }
   void vertex(U32 vi) override { mIndexList.push_back(vi); }

protected:
   PolyRunList() { mIndexList.reserve(100); }

   const PlaneF& getIndexedPlane(U32 index) override { return mPolyPlaneList[index]; }
   /// Drops the last polygon and its indices (vertices made for it stay).
   void dropLastPoly()
   {
      mIndexList.setSize(mPolyList.last().vertexStart);
      mPolyList.decrement();
   }

   /// The end of a polygon in a clipping list: dropped when it faces along `normal` (positive
   /// dot) or lies outside, else clipped by the planes. Whether it was kept.
   bool clipLastPoly(const Vector<PlaneF>& planes, const VectorF& normal)
   {
      PolyT& poly = mPolyList.last();
      const S32 count = mDot(poly.plane.getNormal(), normal) > 0.0f
                           ? -1
                           : PolyClip::clipPolygon(mVertexList, mIndexList, poly.vertexStart, planes);
      if (count < 0)
      {
         dropLastPoly();
         return false;
      }
      poly.vertexCount = U32(count);
      return true;
   }

   static const Point3F& pointOf(const Point3F& p) { return p; }
   template <class V> static const Point3F& pointOf(const V& v) { return v.point; }
};
