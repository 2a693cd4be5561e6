// ConcretePolyList: the plain store of filled polygons.
#include "collision/concretePolyList.h"

#include "collision/polyListRender.h"

ConcretePolyList::ConcretePolyList()
{
   mIndexList.reserve(100);
}

ConcretePolyList::~ConcretePolyList() = default;

void ConcretePolyList::clear()
{
   mPolyList.clear();
   mVertexList.clear();
   mIndexList.clear();
   mPolyPlaneList.clear();
}

U32 ConcretePolyList::addPoint(const Point3F& p)
{
   mVertexList.push_back(transformPoint(p));
   return mVertexList.size() - 1;
}

U32 ConcretePolyList::addPlane(const PlaneF& plane)
{
   mPolyPlaneList.push_back(transformPlane(plane));
   return mPolyPlaneList.size() - 1;
}

void ConcretePolyList::begin(U32 material, U32 surfaceKey)
{
   Poly& poly = mPolyList.emplace_back();
   poly.object = mCurrObject;
   poly.material = material;
   poly.vertexStart = mIndexList.size();
   poly.vertexCount = 0;
   poly.surfaceKey = surfaceKey;
}

void ConcretePolyList::plane(U32 v1, U32 v2, U32 v3)
{
   mPolyList.last().plane.set(mVertexList[v1], mVertexList[v2], mVertexList[v3]);
}

void ConcretePolyList::plane(const PlaneF& p)
{
   mPolyList.last().plane = transformPlane(p);
}

void ConcretePolyList::plane(U32 index)
{
   mPolyList.last().plane = mPolyPlaneList[index];
}

void ConcretePolyList::vertex(U32 vi)
{
   mIndexList.push_back(vi);
}

void ConcretePolyList::end()
{
   Poly& poly = mPolyList.last();
   poly.vertexCount = mIndexList.size() - poly.vertexStart;
}

const PlaneF& ConcretePolyList::getIndexedPlane(U32 index)
{
   return mPolyPlaneList[index];
}

void ConcretePolyList::render()
{
   PolyListRender::renderRuns(mVertexList.address(), sizeof(Point3F), mIndexList.address(), mPolyList, true);
}
