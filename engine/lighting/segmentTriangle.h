// Segment-against-triangle tests for the light-map shadow rays, in single and double precision.
#pragma once

#include "math/point.h"

inline F64 mDot(const Point3D& a, const Point3D& b)
{
   return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline void mCross(const Point3D& a, const Point3D& b, Point3D* out)
{
   out->set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

/// Whether start + s * dir, s in 0..1, meets triangle ABC from either side. On a hit `t` holds s
/// and uv the barycentric weights of B and C; t and uv are written once the segment crosses the
/// triangle's plane inside it, also when s then falls outside 0..1.
bool intersectSegmentTriangle(Point3F start, Point3F dir, Point3F A, Point3F B, Point3F C, F32* t, F32* uv);
/// The same test in double precision, without outputs.
bool intersectSegmentTriangleD(const Point3D& start, const Point3D& dir, const Point3D& A, const Point3D& B,
                               const Point3D& C);
