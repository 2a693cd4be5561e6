// ConcretePolyList: the plain store of filled polygons.
#include "collision/concretePolyList.h"

#include "collision/polyListRender.h"

// Keeps points in list space and closes each polygon by counting its indices.
ConcretePolyList::ConcretePolyList() = default;
ConcretePolyList::~ConcretePolyList() = default;

U32 ConcretePolyList::addPoint(const Point3F& p)
{
   mVertexList.push_back(transformPoint(p));
   return mVertexList.size() - 1;
}

void ConcretePolyList::end()
{
   Poly& poly = mPolyList.last();
   // A polygon's indices are contiguous: one starting at 8 with 12 now stored has 4 vertices.
   poly.vertexCount = mIndexList.size() - poly.vertexStart;
}

void ConcretePolyList::render()
{
   PolyListRender::renderRuns(mVertexList.address(), sizeof(Point3F), mIndexList.address(), mPolyList, true);
}
