// The plain answer to a segment against a mesh: every triangle tested, for the shape tests and the
// shape benchmark to check the engine's casts against.
#pragma once

#include <cmath>

#include "math/point.h"
#include "ts/tsMesh.h"

namespace ShapeTest
{
   /// Whether the segment from `start` to `end` crosses one of the triangles `tris` of `mesh` (its
   /// barycentric bounds widened by `slack`, or narrowed by a negative one); `bestT` is the nearest
   /// crossing along the segment (0 at its start, 1 at its end), 2 when none.
   inline bool crossesTriangles(const TSMesh& mesh, const Vector<U16>& tris, const Point3F& start, const Point3F& end,
                                F32 slack, F32& bestT)
   {
      const Point3F dir = end - start;
      bool hit = false;
      bestT = 2.0f;
      for (U32 i = 0; i + 2 < tris.size(); i += 3)
      {
         const Point3F& a = mesh.vertices[tris[i]];
         const Point3F e1 = mesh.vertices[tris[i + 1]] - a, e2 = mesh.vertices[tris[i + 2]] - a;
         const Point3F p = mCross(dir, e2);
         const F32 det = mDot(e1, p);
         if (std::fabs(det) < 1e-12f)
            continue;
         const Point3F s = start - a;
         const F32 u = mDot(s, p) / det;
         if (u < -slack)
            continue;
         const Point3F q = mCross(s, e1);
         const F32 v = mDot(dir, q) / det;
         const F32 t = mDot(e2, q) / det;
         if (v < -slack || u + v > 1.0f + slack || t < 0.0f || t > 1.0f)
            continue;
         if (t < bestT)
            bestT = t;
         hit = true;
      }
      return hit;
   }
}
