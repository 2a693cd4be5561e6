// The clip step shared by the clipping collectors: a polygon's run of indices cut plane by plane.
#pragma once

#include "core/tVector.h"
#include "math/planeF.h"

namespace PolyClip
{
   /// How a vertex made on plane i is marked against the later planes.
   enum class LaterPlanes
   {
      First, ///< only the first later plane it lies outside of
      All,   ///< every later plane it lies outside of
   };

   /// Cuts the run indexList[start..end) by each plane whose bit is in cutMask, in ascending
   /// order; each cut appends its new run (and the crossing vertices) at the ends of the lists. A
   /// vertex is outside plane i when bit i of its mask is set. False when some run kept fewer than
   /// three vertices; else the final run is indexList[runStart..end).
   template <class Vertex, class Mask> bool clipRuns(Vector<Vertex>& vertexList, Vector<U32>& indexList, U32 start,
                                                     const Vector<PlaneF>& planes, Mask cutMask, LaterPlanes later,
                                                     U32& runStart)
   {
      constexpr U32 maskBits = sizeof(Mask) * 8;
      const U32 planeCount = planes.size() < maskBits ? planes.size() : maskBits;
      runStart = start;
      U32 runEnd = indexList.size();
      for (U32 i = 0; i < planeCount; i++)
      {
         const Mask bit = Mask(1) << i;
         if (!(cutMask & bit))
            continue;
         const PlaneF& plane = planes[i];
         const U32 newStart = indexList.size();
         U32 previous = indexList[runEnd - 1];
         for (U32 k = runStart; k < runEnd; k++)
         {
            const U32 current = indexList[k];
            const Vertex p = vertexList[previous];
            const Vertex c = vertexList[current];
            if ((p.mask ^ c.mask) & bit)
            {
               const Point3F delta = c.point - p.point;
               const F32 t = -plane.distToPlane(p.point) / mDot(plane.getNormal(), delta);
               Vertex made;
               made.point = p.point + delta * t;
               made.mask = 0;
               for (U32 j = i + 1; j < planeCount; j++)
                  if (planes[j].distToPlane(made.point) > 0.0f)
                  {
                     made.mask |= Mask(1) << j;
                     if (later == LaterPlanes::First)
                        break;
                  }
               indexList.push_back(vertexList.size());
               vertexList.push_back(made);
            }
            if (!(c.mask & bit))
               indexList.push_back(current);
            previous = current;
         }
         if (indexList.size() - newStart < 3)
            return false;
         runStart = newStart;
         runEnd = indexList.size();
      }
      return true;
   }

   /// clipRuns, then the final run copied down to start and the index list cut after it: its
   /// length, or 0 when the polygon was clipped away (the lists are then left grown).
   template <class Vertex, class Mask> U32 clipRun(Vector<Vertex>& vertexList, Vector<U32>& indexList, U32 start,
                                                   const Vector<PlaneF>& planes, Mask cutMask, LaterPlanes later)
   {
      U32 runStart;
      if (!clipRuns(vertexList, indexList, start, planes, cutMask, later, runStart))
         return 0;
      const U32 count = indexList.size() - runStart;
      if (runStart != start)
      {
         for (U32 k = 0; k < count; k++)
            indexList[start + k] = indexList[runStart + k];
         indexList.setSize(start + count);
      }
      return count;
   }

   /// Bit i set when the point lies outside plane i (distance above 0) of the first mask-width planes.
   template <class Mask> Mask outsideMask(const Vector<PlaneF>& planes, const Point3F& p)
   {
      constexpr U32 maskBits = sizeof(Mask) * 8;
      const U32 planeCount = planes.size() < maskBits ? planes.size() : maskBits;
      Mask mask = 0;
      for (U32 i = 0; i < planeCount; i++)
         if (planes[i].distToPlane(p) > 0.0f)
            mask |= Mask(1) << i;
      return mask;
   }

   /// A polygon's end in a clipping collector (32-bit masks): the number of vertices kept, its run
   /// in place from start, or -1 when the polygon is to be dropped. Wholly inside: kept as it is,
   /// even with fewer than three vertices; wholly outside one plane: dropped; else clipped.
   template <class Vertex>
   S32 clipPolygon(Vector<Vertex>& vertexList, Vector<U32>& indexList, U32 start, const Vector<PlaneF>& planes)
   {
      U32 orMask = 0;
      U32 andMask = ~0U;
      for (U32 i = start; i < indexList.size(); i++)
      {
         const U32 mask = vertexList[indexList[i]].mask;
         orMask |= mask;
         andMask &= mask;
      }
      if (!orMask)
         return S32(indexList.size() - start);
      if (andMask)
         return -1;
      const U32 count = clipRun(vertexList, indexList, start, planes, orMask & ~andMask, LaterPlanes::First);
      return count ? S32(count) : -1;
   }
}
