// Geometry helpers: orientations from directions, random cone directions, yaw and pitch, box
// transforms and segment-box hits.
#pragma once

#include "math/box3F.h"
#include "math/matrixF.h"

namespace MathUtils
{
   /// Columns X = side (direction x up, normalised), Y = direction (as given), Z = side x direction;
   /// a vertical direction takes the side (0, -1, 0). Translation 0.
   void createOrientFromDirection(MatrixF& out, const Point3F& direction);

   /// `axis` tilted by theta about its side axis, then turned by phi about itself; the angles are
   /// drawn uniformly from the ranges, in degrees. Keeps the axis's length.
   void randomDirectionInCone(Point3F& out, const Point3F& axis, F32 thetaMin, F32 thetaMax,
                              F32 phiMin, F32 phiMax);
   /// Restarts the cone directions' own generator (tests that draw random shapes).
   void setRandomConeSeed(S32 seed);

   /// Yaw = atan2(x, y) in [0, 2 pi); pitch = atan2(|z|, max(|x|, |y|)), negative below the
   /// horizontal plane. The horizontal measure is the larger component, not the horizontal length,
   /// so this inverts vectorFromAngles only when x or y is 0.
   void anglesFromVector(const Point3F& v, F32& yaw, F32& pitch);
   /// (sin yaw cos pitch, cos yaw cos pitch, sin pitch).
   void vectorFromAngles(Point3F& out, F32 yaw, F32 pitch);

   /// The bounds of the box's 8 corners, each scaled component-wise and then transformed.
   void transformBoxWithScale(const Box3F& box, const MatrixF& matrix, F32 sx, F32 sy, F32 sz, Box3F& out);

   /// Slab test: on a hit, t is the entry fraction along start..end and normal the face's outward
   /// normal, (0, 0, 0) when the segment starts inside.
   bool intersectSegmentBox(const Box3F& box, const Point3F& start, const Point3F& end, F32& t, Point3F& normal);
   bool intersectSegmentBox(const Box3F& box, const Point3F& start, const Point3F& end);
}
