// OptimizedPolyList: point and plane merging, polygon copying and its debug drawing.
#include "collision/optimizedPolyList.h"

#include "platform/platformAssert.h"

#include "dgl/glBinding.h"
#include "math/mRandomGenerator.h"

#include <cmath>

namespace
{
   // The tolerance is absolute and applies to each coordinate by itself, so it means the same at
   // any distance from the origin until float spacing exceeds it.
   bool near(F32 a, F32 b)
   {
      return std::fabs(a - b) < OptimizedPolyList::MergeTolerance;
   }
}

OptimizedPolyList::OptimizedPolyList()
{
   mIndexList.reserve(100);
}

OptimizedPolyList::~OptimizedPolyList() = default;

// Polygons refer to points, indices and planes by position, so the four lists have to be emptied
// together.
void OptimizedPolyList::clear()
{
   mPolyList.clear();
   mPoints.clear();
   mIndexList.clear();
   mPlaneList.clear();
}

U32 OptimizedPolyList::addPoint(const Point3F& p)
{
   const Point3F v = transformPoint(p);
   // The first stored point within tolerance wins and keeps its own coordinates, so the result can
   // depend on the order of adding. The scan is linear, and a large list makes each new point
   // dearer.
   for (U32 i = 0; i < mPoints.size(); i++)
      if (near(mPoints[i].x, v.x) && near(mPoints[i].y, v.y) && near(mPoints[i].z, v.z))
         return i;
   mPoints.push_back(v);
   return mPoints.size() - 1;
}

// Expects a plane already in the list's space; addPlane transforms first and then comes here.
U32 OptimizedPolyList::mergePlane(const PlaneF& p)
{
   for (U32 i = 0; i < mPlaneList.size(); i++)
   {
      const PlaneF& q = mPlaneList[i];
      if (near(q.x, p.x) && near(q.y, p.y) && near(q.z, p.z) && near(q.d, p.d))
         return i;
   }
   mPlaneList.push_back(p);
   return mPlaneList.size() - 1;
}

U32 OptimizedPolyList::addPlane(const PlaneF& plane)
{
   return mergePlane(transformPlane(plane));
}

void OptimizedPolyList::begin(U32 material, U32 surfaceKey)
{
   Poly& poly = mPolyList.emplace_back();
   poly.plane = 0;
   poly.object = mCurrObject;
   poly.material = material;
   // A polygon's indices are one unbroken run in mIndexList, so a polygon has to be ended before
   // the next one begins. Its count stays 0 until end.
   poly.vertexStart = mIndexList.size();
   poly.vertexCount = 0;
   poly.surfaceKey = surfaceKey;
}

void OptimizedPolyList::plane(U32 v1, U32 v2, U32 v3)
{
   // The stored points are in the list's space already: transforming the plane again would misplace it.
   mPolyList.last().plane = mergePlane(PlaneF(mPoints[v1], mPoints[v2], mPoints[v3]));
}

void OptimizedPolyList::plane(const PlaneF& p)
{
   mPolyList.last().plane = addPlane(p);
}

void OptimizedPolyList::plane(U32 index)
{
   mPolyList.last().plane = index;
}

void OptimizedPolyList::vertex(U32 vi)
{
   mIndexList.push_back(vi);
}

void OptimizedPolyList::end()
{
   Poly& poly = mPolyList.last();
   // If the run began at 8 and four vertices followed, the count is 12 - 8 = 4.
   poly.vertexCount = mIndexList.size() - poly.vertexStart;
}

const PlaneF& OptimizedPolyList::getIndexedPlane(U32 index)
{
   return mPlaneList[index];
}

void OptimizedPolyList::copyPolyToList(OptimizedPolyList* target, U32 polyIndex) const
{
   // With the list itself as target, emplace_back could move mPolyList and leave source dangling.
   AssertFatal(target && target != this, "OptimizedPolyList::copyPolyToList: bad target");
   const Poly& source = mPolyList[polyIndex];
   Poly& poly = target->mPolyList.emplace_back();
   poly.object = source.object;
   poly.material = source.material;
   poly.surfaceKey = source.surfaceKey;
   poly.vertexCount = source.vertexCount;
   // The plane and points pass through the target's own transform and merging, so they get new
   // indices there. The vertex count carries over even when points merge, because one index is
   // still pushed per source vertex.
   poly.plane = target->addPlane(mPlaneList[source.plane]);
   poly.vertexStart = target->mIndexList.size();
   for (U32 i = 0; i < source.vertexCount; i++)
      target->mIndexList.push_back(target->addPoint(mPoints[mIndexList[source.vertexStart + i]]));
}

void OptimizedPolyList::extractPoly(U32 polyIndex, ExtractedPoly& out) const
{
   const Poly& poly = mPolyList[polyIndex];
   out.plane = mPlaneList[poly.plane];
   out.object = poly.object;
   out.material = poly.material;
   out.surfaceKey = poly.surfaceKey;
   out.indices.clear();
   out.points.clear();
   for (U32 i = 0; i < poly.vertexCount; i++)
   {
      const Point3F& p = mPoints[mIndexList[poly.vertexStart + i]];
      // Points are shared here on equality, without the tolerance of addPoint. Vertices A, B, A
      // give the points A, B and the indices 0, 1, 0.
      S32 found = out.points.find_next(p);
      if (found < 0)
      {
         out.points.push_back(p);
         found = S32(out.points.size() - 1);
      }
      out.indices.push_back(U32(found));
   }
}

// The inverse of extractPoly, except that this list's current transform is applied to the plane
// and points on the way in.
void OptimizedPolyList::addExtractedPoly(const ExtractedPoly& extracted)
{
   Poly& poly = mPolyList.emplace_back();
   poly.object = extracted.object;
   poly.material = extracted.material;
   poly.surfaceKey = extracted.surfaceKey;
   poly.plane = addPlane(extracted.plane);
   poly.vertexStart = mIndexList.size();
   poly.vertexCount = extracted.indices.size();
   for (U32 index : extracted.indices)
      mIndexList.push_back(addPoint(extracted.points[index]));
}

void OptimizedPolyList::render()
{
   for (const Poly& poly : mPolyList)
   {
      // Fewer than three vertices make no triangle; this also passes over a polygon that was begun
      // but not ended, whose count is still 0.
      if (poly.vertexCount <= 2)
         continue;
      // Debug colours: the effects' generator, so drawing cannot shift the simulation's numbers.
      const GLfloat colour[4] = { gEffectRandGen.randF(), gEffectRandGen.randF(), gEffectRandGen.randF(), 1.0f };
      glColor4fv(colour);
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
      const PlaneF& plane = mPlaneList[poly.plane];
      // The fan spreads from the first vertex, which fills a convex polygon correctly.
      glBegin(GL_TRIANGLE_FAN);
      glNormal3f(plane.x, plane.y, plane.z);
      for (U32 i = 0; i < poly.vertexCount; i++)
      {
         const Point3F& p = mPoints[mIndexList[poly.vertexStart + i]];
         glVertex3f(p.x, p.y, p.z);
      }
      glEnd();
   }
}
