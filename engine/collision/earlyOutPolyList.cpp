// EarlyOutPolyList: the clipping collector that stops at the first thing inside.
#include "collision/earlyOutPolyList.h"

#include "collision/polyClip.h"

EarlyOutPolyList::EarlyOutPolyList()
{
   mIndexList.reserve(100);
}

EarlyOutPolyList::~EarlyOutPolyList() = default;

void EarlyOutPolyList::clear()
{
   mPolyList.clear();
   mVertexList.clear();
   mIndexList.clear();
   mPolyPlaneList.clear();
   mEarlyOut = false;
}

U32 EarlyOutPolyList::addPoint(const Point3F& p)
{
   if (mEarlyOut)
      return 0;
   ClippedPolyList::Vertex v;
   v.point = transformPoint(p);
   v.mask = PolyClip::outsideMask<U32>(mPlaneList, v.point);
   if (!v.mask)
      mEarlyOut = true;
   mVertexList.push_back(v);
   return mVertexList.size() - 1;
}

U32 EarlyOutPolyList::addPlane(const PlaneF& plane)
{
   mPolyPlaneList.push_back(transformPlane(plane));
   return mPolyPlaneList.size() - 1;
}

void EarlyOutPolyList::begin(U32 material, U32 surfaceKey)
{
   if (mEarlyOut)
      return;
   ConcretePolyList::Poly& poly = mPolyList.emplace_back();
   poly.object = mCurrObject;
   poly.material = material;
   poly.vertexStart = mIndexList.size();
   poly.vertexCount = 0;
   poly.surfaceKey = surfaceKey;
}

void EarlyOutPolyList::plane(U32 v1, U32 v2, U32 v3)
{
   if (mEarlyOut)
      return;
   mPolyList.last().plane.set(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point);
}

void EarlyOutPolyList::plane(const PlaneF& p)
{
   if (mEarlyOut)
      return;
   mPolyList.last().plane = transformPlane(p);
}

void EarlyOutPolyList::plane(U32 index)
{
   if (mEarlyOut)
      return;
   mPolyList.last().plane = mPolyPlaneList[index];
}

void EarlyOutPolyList::vertex(U32 vi)
{
   if (mEarlyOut)
      return;
   mIndexList.push_back(vi);
}

void EarlyOutPolyList::dropLastPoly()
{
   mIndexList.setSize(mPolyList.last().vertexStart);
   mPolyList.decrement();
}

void EarlyOutPolyList::end()
{
   if (mEarlyOut)
      return;
   ConcretePolyList::Poly& poly = mPolyList.last();
   if (mDot(poly.plane.getNormal(), mNormal) > 0.0f)
   {
      dropLastPoly();
      return;
   }
   const S32 count = PolyClip::clipPolygon(mVertexList, mIndexList, poly.vertexStart, mPlaneList);
   if (count < 0)
   {
      dropLastPoly();
      return;
   }
   poly.vertexCount = U32(count);
   mEarlyOut = true;
}

const PlaneF& EarlyOutPolyList::getIndexedPlane(U32 index)
{
   return mPolyPlaneList[index];
}
