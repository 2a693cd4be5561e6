// Geometry helpers: orientations from directions, random cone directions, yaw and pitch, box transforms.
#include "math/mathUtils.h"

#include <algorithm>
#include <cmath>

#include "math/mRandomGenerator.h"
#include "math/quaternionF.h"

namespace
{
   // One generator serves the calls to randomDirectionInCone, and each call takes two numbers from
   // it, so a direction depends on how many were drawn before it. It starts from this fixed seed,
   // and setRandomConeSeed restarts it.
   MRandomLCG sConeRandom(S32(0xdeadbeef));

   // The slab test shared by both forms of intersectSegmentBox.
   bool segmentBox(const Box3F& box, const Point3F& start, const Point3F& end, F32& t, Point3F& normal)
   {
      // entry and exit bound the part of the segment that lies inside the slabs tested so far.
      // Starting at 0 and 1 limits the hit to the segment itself.
      F32 entry = 0.0f;
      F32 exit = 1.0f;
      normal.zero();
      for (U32 i = 0; i < 3; i++)
      {
         const F32 s = start[i];
         const F32 e = end[i];
         const F32 lo = box.min[i];
         const F32 hi = box.max[i];
         F32 axisEntry = 0.0f, axisExit = 1.0f, axisNormal;
         // With s equal to e the segment runs parallel to this slab. The return below then leaves
         // only s within [lo, hi], so neither division by e - s is reached with a zero divisor.
         if (s >= e)
         {
            if (e > hi || s < lo)
               return false;
            // For s = 4, e = 0 and a slab from 1 to 2, the entry is (2 - 4) / (0 - 4) = 0.5 and
            // the exit (1 - 4) / (0 - 4) = 0.75.
            if (s > hi)
               axisEntry = (hi - s) / (e - s);
            if (e < lo)
               axisExit = (lo - s) / (e - s);
            axisNormal = 1.0f;
         }
         else
         {
            if (s > hi || e < lo)
               return false;
            if (s < lo)
               axisEntry = (lo - s) / (e - s);
            if (e > hi)
               axisExit = (hi - s) / (e - s);
            axisNormal = -1.0f;
         }
         // The comparison is strict, so on a tie the earlier axis keeps the normal. A start lying
         // exactly on a face enters at 0 and leaves the normal zero.
         if (axisEntry > entry)
         {
            entry = axisEntry;
            normal.zero();
            normal[i] = axisNormal;
         }
         if (axisExit < exit)
            exit = axisExit;
         if (exit < entry)
            return false;
      }
      // t is written only on a hit, while normal is cleared or set on a miss too.
      t = entry;
      return true;
   }
}

namespace MathUtils
{

void createOrientFromDirection(MatrixF& out, const Point3F& direction)
{
   Point3F side(direction.y, -direction.x, 0.0f);
   // The test is on squares, so a direction whose x and y are both within about 0.01 of zero
   // counts as vertical.
   if ((side.x * side.x <= POINT_EPSILON && side.y * side.y <= POINT_EPSILON) || side.len() == 0.0f)
      side.set(0.0f, -1.0f, 0.0f);
   if (side.len() > POINT_EPSILON)
      side.normalize();
   // Side has unit length and direction keeps its own, so for a horizontal direction up is as long
   // as direction. (0, 1, 0) gives side (1, 0, 0) and up (0, 0, 1), the identity.
   const Point3F up = mCross(side, direction);

   // setColumn with a Point3F writes three rows only; the bottom row and the translation come from
   // here.
   out.identity();
   out.setColumn(0, side);
   out.setColumn(1, direction);
   out.setColumn(2, up);
}

void randomDirectionInCone(Point3F& out, const Point3F& axis, F32 thetaMin, F32 thetaMax, F32 phiMin,
                           F32 phiMax)
{
   // The draws stand in separate statements to fix their order, theta first, so a seed repeats the
   // same directions.
   const F32 r1 = sConeRandom.randF();
   const F32 r2 = sConeRandom.randF();
   const F32 theta = Math::degToRad(thetaMin + r1 * (thetaMax - thetaMin));
   const F32 phi = Math::degToRad(phiMin + r2 * (phiMax - phiMin));

   MatrixF orient;
   createOrientFromDirection(orient, axis);
   const Point3F side = orient.getColumn(0);

   MatrixF rotation;
   AngAxisF(side, theta).setMatrix(&rotation);
   Point3F tilted;
   rotation.mulV(axis, &tilted);

   // A rotation about an axis that is not of unit length would also scale.
   Point3F spin = axis;
   spin.normalize();
   AngAxisF(spin, phi).setMatrix(&rotation);
   // The output is written last and from a local, so out may be the same object as axis.
   rotation.mulV(tilted, &out);
}

void setRandomConeSeed(S32 seed)
{
   sConeRandom.setSeed(seed);
}

void anglesFromVector(const Point3F& v, F32& yaw, F32& pitch)
{
   // Yaw is 0 along +Y and grows towards +X: (1, 0, 0) gives pi / 2, and (-1, 0, 0) gives -pi / 2,
   // which wraps to 3 pi / 2.
   yaw = std::atan2(v.x, v.y);
   if (yaw < 0.0f)
      yaw += M_2PI_F;
   // (3, 4, 4) gives atan2(4, 4) = pi / 4, although its horizontal length is 5.
   pitch = std::atan2(std::fabs(v.z), std::max(std::fabs(v.x), std::fabs(v.y)));
   if (v.z < 0.0f)
      pitch = -pitch;
}

void vectorFromAngles(Point3F& out, F32 yaw, F32 pitch)
{
   F32 sy, cy, sp, cp;
   Math::sinCos(yaw, sy, cy);
   Math::sinCos(pitch, sp, cp);
   out.set(sy * cp, cy * cp, sp);
}

void transformBoxWithScale(const Box3F& box, const MatrixF& matrix, F32 sx, F32 sy, F32 sz, Box3F& out)
{
   for (U32 corner = 0; corner < 8; corner++)
   {
      // Bits 0, 1 and 2 of corner pick max over min on x, y and z: corner 5 is max x, min y, max
      // z. A negative scale needs no special case because all eight corners are gathered.
      Point3F p((corner & 1 ? box.max.x : box.min.x) * sx, (corner & 2 ? box.max.y : box.min.y) * sy,
                (corner & 4 ? box.max.z : box.min.z) * sz);
      matrix.mulP(p);
      // The first corner replaces whatever out held. Later corners still read box, so out must be
      // a different object.
      if (corner == 0)
         out.min = out.max = p;
      else
         out.extend(p);
   }
}

bool intersectSegmentBox(const Box3F& box, const Point3F& start, const Point3F& end, F32& t, Point3F& normal)
{
   return segmentBox(box, start, end, t, normal);
}

bool intersectSegmentBox(const Box3F& box, const Point3F& start, const Point3F& end)
{
   F32 t;
   Point3F normal;
   return segmentBox(box, start, end, t, normal);
}

}

// A separating-axis test over 15 directions: three world axes, three box axes and their nine cross
// products. It returns at the first gap found, and boxes that just touch count as overlapping
// because the comparisons are strict.
bool Box3F::overlapsOrientedBox(const Point3F& halfExtents, const MatrixF& transform) const
{
   const Point3F a = (max - min) * 0.5f;
   const Point3F& b = halfExtents;
   const Point3F t = transform.getPosition() - getCenter();

   // r[i][j]: component i (world axis) of the box's axis j. The small term added to the absolute
   // values keeps the cross-product axes of nearly parallel edges from separating by rounding.
   F32 r[3][3], absR[3][3];
   for (U32 j = 0; j < 3; j++)
   {
      const Point3F axis = transform.getColumn(j);
      for (U32 i = 0; i < 3; i++)
      {
         r[i][j] = axis[i];
         absR[i][j] = std::fabs(axis[i]) + 1e-6f;
      }
   }

   // The world axes.
   for (U32 i = 0; i < 3; i++)
      if (std::fabs(t[i]) > a[i] + b.x * absR[i][0] + b.y * absR[i][1] + b.z * absR[i][2])
         return false;

   // The box's axes.
   for (U32 j = 0; j < 3; j++)
   {
      const F32 dist = t.x * r[0][j] + t.y * r[1][j] + t.z * r[2][j];
      if (std::fabs(dist) > a.x * absR[0][j] + a.y * absR[1][j] + a.z * absR[2][j] + b[j])
         return false;
   }

   // World axis i crossed with box axis j.
   for (U32 i = 0; i < 3; i++)
   {
      // For i = 0 the direction is (0, -r[2][j], r[1][j]), so the centre offset projects to t[2] *
      // r[1][j] - t[1] * r[2][j], and ra and rb are the two boxes' half-widths along it.
      const U32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      for (U32 j = 0; j < 3; j++)
      {
         const U32 j1 = (j + 1) % 3, j2 = (j + 2) % 3;
         const F32 ra = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
         const F32 rb = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
         const F32 dist = t[i2] * r[i1][j] - t[i1] * r[i2][j];
         if (std::fabs(dist) > ra + rb)
            return false;
      }
   }
   return true;
}
