// PlaneExtractorPolyList: planes of the filled polygons, each kept once.
#include "collision/planeExtractorPolyList.h"

#include "platform/platformAssert.h"

#include <cmath>

// Each polygon puts a placeholder plane at the end of the caller's vector, a plane call overwrites
// it, and end removes it again if an earlier entry is close enough. The vector must be attached
// before begin. Stored points serve only the three-point form of plane.
PlaneExtractorPolyList::PlaneExtractorPolyList() = default;
PlaneExtractorPolyList::~PlaneExtractorPolyList() = default;

void PlaneExtractorPolyList::clear()
{
   mVertexList.clear();
   mPolyPlaneList.clear();
}

U32 PlaneExtractorPolyList::addPoint(const Point3F& p)
{
   mVertexList.push_back(transformPoint(p));
   return mVertexList.size() - 1;
}

U32 PlaneExtractorPolyList::addPlane(const PlaneF& plane)
{
   mPolyPlaneList.push_back(transformPlane(plane));
   return mPolyPlaneList.size() - 1;
}

PlaneF& PlaneExtractorPolyList::currentPlane()
{
   AssertFatal(mPlaneList && !mPlaneList->empty(), "PlaneExtractorPolyList: no polygon begun");
   return mPlaneList->last();
}

void PlaneExtractorPolyList::begin(U32, U32)
{
   AssertFatal(mPlaneList, "PlaneExtractorPolyList::begin: no plane list attached");
   mPlaneList->push_back(PlaneF(0.0f, 0.0f, 1.0f, 0.0f));
}

void PlaneExtractorPolyList::plane(U32 v1, U32 v2, U32 v3)
{
   // addPoint has already transformed these points, so the plane needs no transform of its own.
   currentPlane().set(mVertexList[v1], mVertexList[v2], mVertexList[v3]);
}

void PlaneExtractorPolyList::plane(const PlaneF& p)
{
   currentPlane() = transformPlane(p);
}

void PlaneExtractorPolyList::plane(U32 index)
{
   currentPlane() = mPolyPlaneList[index];
}

void PlaneExtractorPolyList::end()
{
   const PlaneF& added = currentPlane();
   // The bound leaves out the new entry, which would match itself. Planes at distances 10 and 60
   // with normals 10 degrees apart (dot 0.985) merge; at 30 degrees (0.866) both stay.
   for (U32 i = 0; i + 1 < mPlaneList->size(); i++)
   {
      const PlaneF& earlier = (*mPlaneList)[i];
      if (std::fabs(earlier.d - added.d) < DuplicateDistance &&
          mDot(earlier.getNormal(), added.getNormal()) > DuplicateNormalDot)
      {
         mPlaneList->decrement();
         return;
      }
   }
}

const PlaneF& PlaneExtractorPolyList::getIndexedPlane(U32 index)
{
   return mPolyPlaneList[index];
}
