// The plain reference of terrain ray casts: a segment against the two triangles of one square.
#pragma once

#include <cmath>

#include "terrain/terrainFile.h"

/// The first crossing (t in 0..1 along start + t dir) of the two triangles of square (x, y), with
/// corners at grid points times the square size and heights read wrapped; false when none.
inline bool segmentHitsSquare(const TerrainFile& file, F32 squareSize, S32 x, S32 y, const Point3F& start,
                              const Point3F& dir, F32& tHit, F32 edgeSlack = 0.0f)
{
   auto corner = [&](S32 gx, S32 gy)
   { return Point3F(F32(gx) * squareSize, F32(gy) * squareSize, F32(file.height(U32(gx), U32(gy))) / 32.0f); };
   const Point3F p0 = corner(x, y), p1 = corner(x, y + 1), p2 = corner(x + 1, y + 1), p3 = corner(x + 1, y);
   const bool split = file.findSquare(0, U32(x) & 255, U32(y) & 255)->flags & GridSquare::DiagonalSplit;
   const Point3F triangles[2][3] = { { p0, p1, split ? p2 : p3 }, { split ? p0 : p1, p2, p3 } };
   bool hit = false;
   for (const auto& tri : triangles)
   {
      // Moller-Trumbore.
      const Point3F e1 = tri[1] - tri[0], e2 = tri[2] - tri[0];
      const Point3F pv = mCross(dir, e2);
      const F32 det = mDot(e1, pv);
      if (std::fabs(det) < 1e-9f)
         continue;
      const Point3F tv = start - tri[0];
      const F32 u = mDot(tv, pv) / det;
      const Point3F qv = mCross(tv, e1);
      const F32 v = mDot(dir, qv) / det;
      const F32 t = mDot(e2, qv) / det;
      if (u >= -edgeSlack && v >= -edgeSlack && u + v <= 1.0f + edgeSlack && t >= 0.0f && t <= 1.0f &&
          (!hit || t < tHit))
      {
         tHit = t;
         hit = true;
      }
   }
   return hit;
}
