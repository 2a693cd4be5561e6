// ClippedPolyList: clipping at each polygon's end, and its debug drawing.
#include "collision/clippedPolyList.h"

#include "collision/polyClip.h"
#include "collision/polyListRender.h"

bool ClippedPolyList::newPolyFlag = true;

ClippedPolyList::ClippedPolyList()
{
   mIndexList.reserve(100);
}

ClippedPolyList::~ClippedPolyList() = default;

void ClippedPolyList::clear()
{
   mPolyList.clear();
   mVertexList.clear();
   mIndexList.clear();
   mPolyPlaneList.clear();
}

U32 ClippedPolyList::addPoint(const Point3F& p)
{
   Vertex v;
   v.point = transformPoint(p);
   v.mask = PolyClip::outsideMask<U32>(mPlaneList, v.point);
   mVertexList.push_back(v);
   return mVertexList.size() - 1;
}

U32 ClippedPolyList::addPlane(const PlaneF& plane)
{
   mPolyPlaneList.push_back(transformPlane(plane));
   return mPolyPlaneList.size() - 1;
}

void ClippedPolyList::begin(U32 material, U32 surfaceKey)
{
   Poly& poly = mPolyList.emplace_back();
   poly.object = mCurrObject;
   poly.material = material;
   poly.vertexStart = mIndexList.size();
   poly.vertexCount = 0;
   poly.surfaceKey = surfaceKey;
   poly.polyFlags = newPolyFlag ? 1 : 0;
}

void ClippedPolyList::plane(U32 v1, U32 v2, U32 v3)
{
   mPolyList.last().plane.set(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point);
}

void ClippedPolyList::plane(const PlaneF& p)
{
   mPolyList.last().plane = transformPlane(p);
}

void ClippedPolyList::plane(U32 index)
{
   mPolyList.last().plane = mPolyPlaneList[index];
}

void ClippedPolyList::vertex(U32 vi)
{
   mIndexList.push_back(vi);
}

void ClippedPolyList::dropLastPoly()
{
   mIndexList.setSize(mPolyList.last().vertexStart);
   mPolyList.decrement();
}

void ClippedPolyList::end()
{
   Poly& poly = mPolyList.last();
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
}

const PlaneF& ClippedPolyList::getIndexedPlane(U32 index)
{
   return mPolyPlaneList[index];
}

void ClippedPolyList::render()
{
   PolyListRender::renderRuns(mVertexList.address(), sizeof(Vertex), mIndexList.address(), mPolyList, false);
}
