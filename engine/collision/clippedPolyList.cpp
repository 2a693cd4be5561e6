// ClippedPolyList: clipping at each polygon's end, and its debug drawing.
#include "collision/clippedPolyList.h"

#include "collision/polyListRender.h"

// Moves each point into list space and marks there which clip planes it lies outside, then clips
// each polygon as it ends.
bool ClippedPolyList::newPolyFlag = true;

ClippedPolyList::ClippedPolyList() = default;
ClippedPolyList::~ClippedPolyList() = default;

U32 ClippedPolyList::addPoint(const Point3F& p)
{
   Vertex v;
   v.point = transformPoint(p);
   // Tested against the planes present now, so mPlaneList must be filled before the first point is
   // added.
   v.mask = PolyClip::outsideMask<U32>(mPlaneList, v.point);
   mVertexList.push_back(v);
   return mVertexList.size() - 1;
}

void ClippedPolyList::begin(U32 material, U32 surfaceKey)
{
   PolyRunList::begin(material, surfaceKey);
   mPolyList.last().polyFlags = newPolyFlag ? 1 : 0;
}

void ClippedPolyList::end()
{
   clipLastPoly(mPlaneList, mNormal);
}

void ClippedPolyList::render()
{
   PolyListRender::renderRuns(mVertexList.address(), sizeof(Vertex), mIndexList.address(), mPolyList, false);
}
