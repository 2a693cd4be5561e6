// Moller-Trumbore without back-face culling: the determinant's sign picks which inequalities the
// unscaled barycentrics must meet, so no division happens before a hit is certain.
#include "lighting/segmentTriangle.h"

#include <cmath>

namespace
{
   /// Below this the segment counts as parallel to the triangle's plane.
   constexpr F64 ParallelTolerance = 0.00001;

   template <typename P, typename R>
   bool segmentTriangle(const P& start, const P& dir, const P& A, const P& B, const P& C, R* sOut, R* uOut, R* vOut)
   {
      const P e1 = B - A, e2 = C - A;
      P p, q;
      mCross(dir, e2, &p);
      const R det = R(mDot(e1, p));
      if (std::fabs(det) <= R(ParallelTolerance))
         return false;
      const P s0 = start - A;
      const R u = R(mDot(s0, p));
      mCross(s0, e1, &q);
      const R v = R(mDot(dir, q));
      if (det > 0)
      {
         if (u < 0 || u > det || v < 0 || u + v > det)
            return false;
      }
      else if (u > 0 || u < det || v > 0 || u + v < det)
         return false;
      const R s = R(mDot(e2, q)) / det;
      if (sOut)
      {
         *sOut = s;
         *uOut = u / det;
         *vOut = v / det;
      }
      return s >= 0 && s <= 1;
   }
}

bool intersectSegmentTriangle(Point3F start, Point3F dir, Point3F A, Point3F B, Point3F C, F32* t, F32* uv)
{
   return segmentTriangle<Point3F, F32>(start, dir, A, B, C, t, &uv[0], &uv[1]);
}

bool intersectSegmentTriangleD(const Point3D& start, const Point3D& dir, const Point3D& A, const Point3D& B,
                               const Point3D& C)
{
   return segmentTriangle<Point3D, F64>(start, dir, A, B, C, nullptr, nullptr, nullptr);
}
