// EarlyOutPolyList: the clipping collector that stops at the first thing inside.
#include "collision/earlyOutPolyList.h"

EarlyOutPolyList::EarlyOutPolyList() = default;
EarlyOutPolyList::~EarlyOutPolyList() = default;

void EarlyOutPolyList::clear()
{
   PolyRunList::clear();
   // Left set, the flag would make the next fill skip every addition and still report something
   // inside.
   mEarlyOut = false;
}

U32 EarlyOutPolyList::addPoint(const Point3F& p)
{
   // The zero is only a placeholder; vertex() ignores whatever index it is given from now on.
   if (mEarlyOut)
      return 0;
   ClippedPolyListVertex v;
   v.point = transformPoint(p);
   v.mask = PolyClip::outsideMask<U32>(mPlaneList, v.point);
   // The mask marks the planes the point is outside of, so zero means inside them all.
   if (!v.mask)
      mEarlyOut = true;
   mVertexList.push_back(v);
   return mVertexList.size() - 1;
}

void EarlyOutPolyList::begin(U32 material, U32 surfaceKey)
{
   if (!mEarlyOut)
      PolyRunList::begin(material, surfaceKey);
}

void EarlyOutPolyList::plane(U32 v1, U32 v2, U32 v3)
{
   if (!mEarlyOut)
      PolyRunList::plane(v1, v2, v3);
}

void EarlyOutPolyList::plane(const PlaneF& p)
{
   if (!mEarlyOut)
      PolyRunList::plane(p);
}

void EarlyOutPolyList::plane(U32 index)
{
   if (!mEarlyOut)
      PolyRunList::plane(index);
}

void EarlyOutPolyList::vertex(U32 vi)
{
   if (!mEarlyOut)
      PolyRunList::vertex(vi);
}

void EarlyOutPolyList::end()
{
   if (mEarlyOut)
      return;
   // Needed because a polygon can pass through the volume with all its corners outside.
   if (clipLastPoly(mPlaneList, mNormal))
      mEarlyOut = true;
}
