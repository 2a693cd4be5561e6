// The portable math kernels, the table that holds them, and the start-up choice of replacements.
#include "math/mathKernel.h"

#include <cstring>
#include <strings.h>
#include <utility>

#include "math/matrixF.h"
#include "platform/conOutput.h"
#include "platform/platformAssert.h"
#include "platform/platformCPUInfo.h"

namespace
{
   // The widened product is at most 2^62 in magnitude, so it never overflows; only the quotient
   // can leave 32 bits. For example 2000000000 * 3 / 2 is 3000000000 and comes back as S32_MAX,
   // and so does S32_MIN * 1 / -1.
   S32 mulDivSC(S32 a, S32 b, S32 c)
   {
      const S64 product = S64(a) * S64(b);
      // This test must come before the division. A zero product over zero has no sign to saturate
      // toward and gives 0.
      if (c == 0)
         return product > 0 ? S32_MAX : (product < 0 ? S32_MIN : 0);
      const S64 q = product / c;
      return q > S32_MAX ? S32_MAX : (q < S32_MIN ? S32_MIN : S32(q));
   }

   U32 mulDivUC(U32 a, U32 b, U32 c)
   {
      const U64 product = U64(a) * U64(b);
      if (c == 0)
         return product ? U32_MAX : 0;
      const U64 q = product / c;
      return q > U32_MAX ? U32_MAX : U32(q);
   }

   // At t = 0 the sum reduces to p1 and at t = 1 to p2; p0 and p3 only shape the slopes there,
   // which are (p2 - p0) / 2 and (p3 - p1) / 2. t is not clamped, so values outside 0..1 run on
   // along the same cubic.
   F32 catmullRomC(F32 t, F32 p0, F32 p1, F32 p2, F32 p3)
   {
      const F32 t2 = t * t;
      const F32 t3 = t2 * t;
      return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                     (3.0f * p1 - 3.0f * p2 + p3 - p0) * t3);
   }

   // Needs a vector of non-zero length: there is no fallback direction here as there is in
   // normalizePoint3FC.
   void normalizePoint2FC(Point2F* p)
   {
      const F32 factor = 1.0f / std::sqrt(p->x * p->x + p->y * p->y);
      p->x *= factor;
      p->y *= factor;
   }

   // Rescales in one step: (3, 4) with len 10 has length 5, so the factor is 2 and the result (6,
   // 8). A negative len also reverses the direction.
   void normalizePoint2FToC(Point2F* p, F32 len)
   {
      const F32 factor = len / std::sqrt(p->x * p->x + p->y * p->y);
      p->x *= factor;
      p->y *= factor;
   }

   void normalizePoint2DC(Point2D* p)
   {
      const F64 factor = 1.0 / std::sqrt(p->x * p->x + p->y * p->y);
      p->x *= factor;
      p->y *= factor;
   }

   void normalizePoint2DToC(Point2D* p, F64 len)
   {
      const F64 factor = len / std::sqrt(p->x * p->x + p->y * p->y);
      p->x *= factor;
      p->y *= factor;
   }

   void normalizePoint3FC(Point3F* p)
   {
      const F32 squared = p->x * p->x + p->y * p->y + p->z * p->z;
      // The test is on the squared length, so a vector so short that its squares underflow to 0
      // also takes the fallback direction +z instead of dividing by zero.
      if (squared != 0.0f)
      {
         const F32 factor = 1.0f / std::sqrt(squared);
         p->x *= factor;
         p->y *= factor;
         p->z *= factor;
      }
      else
         p->set(0.0f, 0.0f, 1.0f);
   }

   void normalizePoint3FToC(Point3F* p, F32 len)
   {
      const F32 factor = len / std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
      p->x *= factor;
      p->y *= factor;
      p->z *= factor;
   }

   // All three sums are computed before out is written, so out may be a or b. t is not clamped;
   // values outside 0..1 extrapolate.
   void lerpPoint3FC(const Point3F* a, const Point3F* b, F32 t, Point3F* out)
   {
      const F32 s = 1.0f - t;
      out->set(s * a->x + t * b->x, s * a->y + t * b->y, s * a->z + t * b->z);
   }

   void normalizePoint3DC(Point3D* p)
   {
      const F64 factor = 1.0 / std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
      p->x *= factor;
      p->y *= factor;
      p->z *= factor;
   }

   void lerpPoint3DC(const Point3D* a, const Point3D* b, F64 t, Point3D* out)
   {
      const F64 s = 1.0 - t;
      out->set(s * a->x + t * b->x, s * a->y + t * b->y, s * a->z + t * b->z);
   }

   // Strided arrays need not keep the point's alignment, so each point is copied out.
   Point3F readPoint(const void* base, U64 offset)
   {
      Point3F p;
      std::memcpy(&p, static_cast<const U8*>(base) + offset, sizeof(p));
      return p;
   }

   void dotArrayC(const Point3F* v, const void* base, U32 count, U32 stride, F32* out)
   {
      // The index is widened before the multiplication so that large arrays do not wrap the byte
      // offset at 32 bits. The stride is in bytes: with a stride of 16, element 3 is read at byte
      // 48. The results are packed without gaps, and a count of 0 writes nothing.
      for (U32 i = 0; i < count; i++)
         out[i] = mDot(*v, readPoint(base, U64(i) * stride));
   }

   void dotArrayIndexedC(const Point3F* v, const void* base, U32 count, U32 stride, const U32* indices,
                         F32* out)
   {
      // Results follow the order of the index list, not of the points: out[i] belongs to
      // indices[i], and an index may occur repeatedly. The indices are not range-checked, so the
      // caller must keep them within the array.
      for (U32 i = 0; i < count; i++)
         out[i] = mDot(*v, readPoint(base, U64(indices[i]) * stride));
   }

   void identityC(MatrixF* out)
   {
      F32* m = out->m;
      std::memset(m, 0, sizeof(out->m));
      // Elements are stored row by row, as row * 4 + column, so the diagonal is every fifth one.
      m[0] = m[5] = m[10] = m[15] = 1.0f;
   }

   // Expects a unit quaternion, since nothing is normalized here. The signs agree with
   // eulerToMatrixC: a quarter turn about z, (0, 0, 0.7071, 0.7071), has wz = zz = 1 and gives
   // m[1] = 1 and m[4] = -1, just as an Euler angle of z = pi/2 does.
   void quatToMatrixC(F32 x, F32 y, F32 z, F32 w, MatrixF* out)
   {
      F32* m = out->m;
      const F32 xs = x * 2.0f, ys = y * 2.0f, zs = z * 2.0f;
      const F32 wx = w * xs, wy = w * ys, wz = w * zs;
      const F32 xx = x * xs, xy = x * ys, xz = x * zs;
      const F32 yy = y * ys, yz = y * zs, zz = z * zs;

      m[0] = 1.0f - (yy + zz);
      m[1] = xy + wz;
      m[2] = xz - wy;
      m[4] = xy - wz;
      m[5] = 1.0f - (xx + zz);
      m[6] = yz + wx;
      m[8] = xz + wy;
      m[9] = yz - wx;
      m[10] = 1.0f - (xx + yy);
      m[3] = m[7] = m[11] = 0.0f;
      m[12] = m[13] = m[14] = 0.0f;
      m[15] = 1.0f;
   }

   void eulerToMatrixC(const Euler3F* e, MatrixF* out)
   {
      F32* m = out->m;
      // A single non-zero angle writes its plane rotation directly; the general formula gives
      // the same matrix.
      const U32 axes = (e->x != 0.0f ? 1 : 0) | (e->y != 0.0f ? 2 : 0) | (e->z != 0.0f ? 4 : 0);
      // Has to run before any branch: the code below writes only rotation elements and relies on
      // this for the translation column, the bottom row and, in the single-axis cases, the
      // untouched axis.
      identityC(out);
      if (axes == 0)
         return;

      F32 sx, cx, sy, cy, sz, cz;
      // The mask must equal one bit exactly. Angles about both x and z give 1 | 4 = 5, which
      // matches none of the three shortcuts and falls through to the general formula.
      if (axes == 1)
      {
         Math::sinCos(e->x, sx, cx);
         m[5] = cx;
         m[6] = sx;
         m[9] = -sx;
         m[10] = cx;
         return;
      }
      if (axes == 2)
      {
         Math::sinCos(e->y, sy, cy);
         m[0] = cy;
         m[2] = -sy;
         m[8] = sy;
         m[10] = cy;
         return;
      }
      if (axes == 4)
      {
         Math::sinCos(e->z, sz, cz);
         m[0] = cz;
         m[1] = sz;
         m[4] = -sz;
         m[5] = cz;
         return;
      }

      Math::sinCos(e->x, sx, cx);
      Math::sinCos(e->y, sy, cy);
      Math::sinCos(e->z, sz, cz);
      // The product Ry * Rx * Rz of the three plane rotations above: a column vector is turned
      // about z first, then x, then y. Changing that order changes every matrix built from more
      // than one angle.
      m[0] = cy * cz - sx * sy * sz;
      m[1] = cy * sz + sx * sy * cz;
      m[2] = -cx * sy;
      m[4] = -cx * sz;
      m[5] = cx * cz;
      m[6] = sx;
      m[8] = sy * cz + sx * cy * sz;
      m[9] = sy * sz - sx * cy * cz;
      m[10] = cx * cy;
   }

   void eulerPointToMatrixC(const Euler3F* e, const Point3F* p, MatrixF* out)
   {
      // Must come before the position is stored, because it rewrites the whole matrix and clears
      // the translation column. The call goes through the table, so a replaced eulerToMatrix is
      // used here too.
      MathKernel::eulerToMatrix(e, out);
      out->m[3] = p->x;
      out->m[7] = p->y;
      out->m[11] = p->z;
   }

   // Cofactor expansion along the first row. Translation and the bottom row play no part.
   F32 determinantC(const MatrixF* matrix)
   {
      const F32* m = matrix->m;
      return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
             m[2] * (m[4] * m[9] - m[5] * m[8]);
   }

   // Inverts the 3x3 part, then sets the translation to minus that inverse times the old
   // translation. With a uniform scale of 2 and a translation of (4, 0, 0) the determinant is 8,
   // r[0] is 4 / 8 = 0.5 and the new m[3] is -2. The bottom row is neither read nor changed, so it
   // has to be 0 0 0 1 for the result to be a true inverse.
   void inverseC(MatrixF* matrix)
   {
      F32* m = matrix->m;
      const F32 invDet = 1.0f / MathKernel::determinant(matrix);
      // Collected apart from the matrix because each cofactor reads elements that writing in place
      // would already have replaced.
      F32 r[9];
      r[0] = invDet * (m[5] * m[10] - m[6] * m[9]);
      r[1] = invDet * (m[2] * m[9] - m[1] * m[10]);
      r[2] = invDet * (m[1] * m[6] - m[2] * m[5]);
      r[3] = invDet * (m[6] * m[8] - m[4] * m[10]);
      r[4] = invDet * (m[0] * m[10] - m[2] * m[8]);
      r[5] = invDet * (m[2] * m[4] - m[0] * m[6]);
      r[6] = invDet * (m[4] * m[9] - m[5] * m[8]);
      r[7] = invDet * (m[1] * m[8] - m[0] * m[9]);
      r[8] = invDet * (m[0] * m[5] - m[1] * m[4]);
      // Saved first, since the loop overwrites one of these per row while later rows still need
      // all three.
      const F32 tx = m[3], ty = m[7], tz = m[11];
      for (U32 row = 0; row < 3; row++)
      {
         m[row * 4 + 0] = r[row * 3 + 0];
         m[row * 4 + 1] = r[row * 3 + 1];
         m[row * 4 + 2] = r[row * 3 + 2];
         m[row * 4 + 3] = -(r[row * 3 + 0] * tx + r[row * 3 + 1] * ty + r[row * 3 + 2] * tz);
      }
   }

   // Transposes the 3x3 part in place of inverting it, which is right only for a pure rotation; a
   // matrix with scale or shear needs inverseC. The swaps come first because the new translation
   // is computed with the transposed rows. For a quarter turn about z with m[1] = 1, m[4] = -1 and
   // translation (5, 0, 0), the swap makes m[4] = 1, and the new translation is (0, -5, 0).
   void affineInverseC(MatrixF* matrix)
   {
      F32* m = matrix->m;
      std::swap(m[1], m[4]);
      std::swap(m[2], m[8]);
      std::swap(m[6], m[9]);
      const F32 tx = m[3], ty = m[7], tz = m[11];
      m[3] = -(m[0] * tx + m[1] * ty + m[2] * tz);
      m[7] = -(m[4] * tx + m[5] * ty + m[6] * tz);
      m[11] = -(m[8] * tx + m[9] * ty + m[10] * tz);
   }

   // Swaps the six pairs across the diagonal of the full 4x4 matrix, so a translation moves into
   // the bottom row. Applying it twice restores the matrix.
   void transposeC(MatrixF* matrix)
   {
      F32* m = matrix->m;
      std::swap(m[1], m[4]);
      std::swap(m[2], m[8]);
      std::swap(m[3], m[12]);
      std::swap(m[6], m[9]);
      std::swap(m[7], m[13]);
      std::swap(m[11], m[14]);
   }

   // Scales the first three columns, which equals multiplying by a scale matrix on the right:
   // points are scaled before the matrix's own rotation, and the translation column stays as it
   // is.
   void scaleC(MatrixF* matrix, const Point3F* s)
   {
      F32* m = matrix->m;
      for (U32 row = 0; row < 4; row++)
      {
         m[row * 4 + 0] *= s->x;
         m[row * 4 + 1] *= s->y;
         m[row * 4 + 2] *= s->z;
      }
   }

   // The x axis keeps its direction, y loses its component along x, and the old z is ignored and
   // rebuilt. Columns (1, 0, 0) and (1, 1, 0) give z = (0, 0, 1) and y = (0, 1, 0). A mirrored
   // matrix therefore comes out unmirrored. The first two columns must not be parallel, or the
   // cross product has no direction.
   void orthonormalizeC(MatrixF* matrix)
   {
      Point3F x = matrix->getColumn(0);
      Point3F y = matrix->getColumn(1);
      Point3F z = mCross(x, y);
      y = mCross(z, x);
      MathKernel::normalizePoint3F(&x);
      MathKernel::normalizePoint3F(&y);
      MathKernel::normalizePoint3F(&z);
      matrix->setColumn(0, x);
      matrix->setColumn(1, y);
      matrix->setColumn(2, z);
   }

   void mulC(const MatrixF* a, const MatrixF* b, MatrixF* out)
   {
      // Results are stored while the inputs are still being read: with out equal to b, the first
      // row written would already spoil the rows that follow.
      AssertFatal(out != a && out != b, "MathKernel::mul - the output must not be one of the inputs");
      const F32* x = a->m;
      const F32* y = b->m;
      F32* r = out->m;
      for (U32 row = 0; row < 4; row++)
         for (U32 col = 0; col < 4; col++)
            r[row * 4 + col] = x[row * 4 + 0] * y[col] + x[row * 4 + 1] * y[4 + col] +
                               x[row * 4 + 2] * y[8 + col] + x[row * 4 + 3] * y[12 + col];
   }

   void mulPoint4FC(const MatrixF* matrix, const Point4F* v, Point4F* out)
   {
      const F32* m = matrix->m;
      // Copied because out->x is written before the other rows read the input, which may be the
      // same point.
      const Point4F p = *v;
      out->x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
      out->y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7] * p.w;
      out->z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11] * p.w;
      out->w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15] * p.w;
   }

   void transformPlaneC(const MatrixF* matrix, const Point3F* scale, const PlaneF* in, PlaneF* out)
   {
      const Point3F n = in->getNormal();
      // Normals scale by the reciprocal of the factors that scale points, which keeps them
      // perpendicular to a stretched surface. Each scale component must therefore be non-zero. The
      // length changes in the process, hence the normalization after the rotation.
      Point3F normal(n.x / scale->x, n.y / scale->y, n.z / scale->z);
      matrix->mulV(normal);
      MathKernel::normalizePoint3F(&normal);

      // The plane's point nearest the origin; the division keeps planes with a normal that is not
      // of unit length where they are.
      const F32 lenSquared = n.lenSquared();
      // Points on the plane satisfy n . p + d = 0. For n = (0, 0, 1) and d = -2 the point is (0,
      // 0, 2); a z scale of 3 moves it to (0, 0, 6), and under an identity matrix the new d is -6.
      // A zero normal falls back to the origin.
      Point3F point = n * (lenSquared != 0.0f ? -in->d / lenSquared : 0.0f);
      point *= *scale;
      matrix->mulP(point);

      out->set(normal.x, normal.y, normal.z, -mDot(normal, point));
   }

   // Finds the bounds without visiting the eight corners: each output axis starts at the
   // translation and adds, per input axis, the smaller product to lo and the larger to hi. With a
   // single coefficient of -2, a translation of 1 and a range of 0..3, the products are 0 and -6,
   // giving -5..1. The bottom row is ignored.
   void transformBoxC(const MatrixF* matrix, F32* min, F32* max)
   {
      const F32* m = matrix->m;
      // Both corners are copied because every output axis reads all three input axes, while min
      // and max are overwritten one axis at a time.
      const F32 oldMin[3] = { min[0], min[1], min[2] };
      const F32 oldMax[3] = { max[0], max[1], max[2] };
      for (U32 i = 0; i < 3; i++)
      {
         F32 lo = m[i * 4 + 3];
         F32 hi = lo;
         for (U32 j = 0; j < 3; j++)
         {
            const F32 a = m[i * 4 + j] * oldMin[j];
            const F32 b = m[i * 4 + j] * oldMax[j];
            lo += a < b ? a : b;
            hi += a < b ? b : a;
         }
         min[i] = lo;
         max[i] = hi;
      }
   }
}

// Function addresses are constant initializers, so the table is already filled when constructors
// of global objects run, before Math::init. A kernel added here also needs its line in
// installCKernels.
S32 (*MathKernel::mulDivS)(S32, S32, S32) = mulDivSC;
U32 (*MathKernel::mulDivU)(U32, U32, U32) = mulDivUC;
F32 (*MathKernel::catmullRom)(F32, F32, F32, F32, F32) = catmullRomC;
void (*MathKernel::normalizePoint2F)(Point2F*) = normalizePoint2FC;
void (*MathKernel::normalizePoint2FTo)(Point2F*, F32) = normalizePoint2FToC;
void (*MathKernel::normalizePoint2D)(Point2D*) = normalizePoint2DC;
void (*MathKernel::normalizePoint2DTo)(Point2D*, F64) = normalizePoint2DToC;
void (*MathKernel::normalizePoint3F)(Point3F*) = normalizePoint3FC;
void (*MathKernel::normalizePoint3FTo)(Point3F*, F32) = normalizePoint3FToC;
void (*MathKernel::lerpPoint3F)(const Point3F*, const Point3F*, F32, Point3F*) = lerpPoint3FC;
void (*MathKernel::normalizePoint3D)(Point3D*) = normalizePoint3DC;
void (*MathKernel::lerpPoint3D)(const Point3D*, const Point3D*, F64, Point3D*) = lerpPoint3DC;
void (*MathKernel::dotArray)(const Point3F*, const void*, U32, U32, F32*) = dotArrayC;
void (*MathKernel::dotArrayIndexed)(const Point3F*, const void*, U32, U32, const U32*, F32*) = dotArrayIndexedC;
void (*MathKernel::quatToMatrix)(F32, F32, F32, F32, MatrixF*) = quatToMatrixC;
void (*MathKernel::eulerToMatrix)(const Euler3F*, MatrixF*) = eulerToMatrixC;
void (*MathKernel::eulerPointToMatrix)(const Euler3F*, const Point3F*, MatrixF*) = eulerPointToMatrixC;
void (*MathKernel::identity)(MatrixF*) = identityC;
void (*MathKernel::inverse)(MatrixF*) = inverseC;
void (*MathKernel::affineInverse)(MatrixF*) = affineInverseC;
void (*MathKernel::transpose)(MatrixF*) = transposeC;
void (*MathKernel::scale)(MatrixF*, const Point3F*) = scaleC;
void (*MathKernel::orthonormalize)(MatrixF*) = orthonormalizeC;
F32 (*MathKernel::determinant)(const MatrixF*) = determinantC;
void (*MathKernel::mul)(const MatrixF*, const MatrixF*, MatrixF*) = mulC;
void (*MathKernel::mulPoint4F)(const MatrixF*, const Point4F*, Point4F*) = mulPoint4FC;
void (*MathKernel::transformPlane)(const MatrixF*, const Point3F*, const PlaneF*, PlaneF*) = transformPlaneC;
void (*MathKernel::transformBox)(const MatrixF*, F32*, F32*) = transformBoxC;

namespace Math
{

S32 mulDiv(S32 a, S32 b, S32 c)
{
   return MathKernel::mulDivS(a, b, c);
}

U32 mulDiv(U32 a, U32 b, U32 c)
{
   return MathKernel::mulDivU(a, b, c);
}

// Resets every entry of the table, so a later installation with fewer flags also removes
// replacements left by an earlier one.
void installCKernels()
{
   MathKernel::mulDivS = mulDivSC;
   MathKernel::mulDivU = mulDivUC;
   MathKernel::catmullRom = catmullRomC;
   MathKernel::normalizePoint2F = normalizePoint2FC;
   MathKernel::normalizePoint2FTo = normalizePoint2FToC;
   MathKernel::normalizePoint2D = normalizePoint2DC;
   MathKernel::normalizePoint2DTo = normalizePoint2DToC;
   MathKernel::normalizePoint3F = normalizePoint3FC;
   MathKernel::normalizePoint3FTo = normalizePoint3FToC;
   MathKernel::lerpPoint3F = lerpPoint3FC;
   MathKernel::normalizePoint3D = normalizePoint3DC;
   MathKernel::lerpPoint3D = lerpPoint3DC;
   MathKernel::dotArray = dotArrayC;
   MathKernel::dotArrayIndexed = dotArrayIndexedC;
   MathKernel::quatToMatrix = quatToMatrixC;
   MathKernel::eulerToMatrix = eulerToMatrixC;
   MathKernel::eulerPointToMatrix = eulerPointToMatrixC;
   MathKernel::identity = identityC;
   MathKernel::inverse = inverseC;
   MathKernel::affineInverse = affineInverseC;
   MathKernel::transpose = transposeC;
   MathKernel::scale = scaleC;
   MathKernel::orthonormalize = orthonormalizeC;
   MathKernel::determinant = determinantC;
   MathKernel::mul = mulC;
   MathKernel::mulPoint4F = mulPoint4FC;
   MathKernel::transformPlane = transformPlaneC;
   MathKernel::transformBox = transformBoxC;
}

void installX86Kernels()
{
   // A 64-bit build multiplies and divides in 64 bits natively: the portable routines compile to
   // the same instructions a hand-written version would use, and unlike it they never trap.
   MathKernel::mulDivS = mulDivSC;
   MathKernel::mulDivU = mulDivUC;
}

void install3DNowKernels()
{
   // The 3DNow! instructions exist on no 64-bit processor this engine runs on; the SSE multiply
   // covers every processor that could have used them.
}

void init(U32 extensions)
{
   const U32 properties = Processor::getInfo().properties;
   // Zero means "all" only in the request. If the request and the processor have no flag in
   // common, the 0 passed on installs just the portable routines.
   installExtensions(extensions == 0 ? properties : (extensions & properties));
}

// Order matters: the portable routines go in first and later steps overwrite single entries, so
// the last installer to set a pointer wins. MathC is not tested, because the portable set is
// installed whatever the flags.
void installExtensions(U32 flags)
{
   Con::printf("Math Init:");
   Con::printf("   Installing Standard C extensions");
   installCKernels();
   Con::printf("   Installing Assembly extensions");
   installX86Kernels();

   // This flag only adds a line to the report; no kernel depends on it.
   if (flags & MathFPU)
      Con::printf("   Installing FPU extensions");
   if (flags & MathMMX)
   {
      Con::printf("   Installing MMX extensions");
      // Nested on purpose of the flags' meaning here: Math3DNow without MathMMX is passed over
      // without a report line.
      if (flags & Math3DNow)
      {
         Con::printf("   Installing 3DNow extensions");
         install3DNowKernels();
      }
   }
   if (flags & MathSSE)
   {
      Con::printf("   Installing SSE extensions");
      installSSEKernels();
   }
   Con::printf(" ");
}

// Every element from argv[0] on is taken as an extension word, so the caller passes the arguments
// without the command's name. "SSE" and "mmx" together give 16 | 4 = 20.
U32 parseExtensions(S32 argc, const char* const* argv)
{
   static const struct
   {
      const char* word;
      U32 flag;
   } words[] = {
      { "C", MathC }, { "FPU", MathFPU }, { "MMX", MathMMX }, { "3DNOW", Math3DNow }, { "SSE", MathSSE },
   };

   U32 flags = 0;
   for (S32 i = 0; i < argc; i++)
   {
      // strcasecmp needs a real string, so a null argument is replaced before the comparisons.
      const char* arg = argv[i] ? argv[i] : "";
      // Returns at once, dropping flags collected from earlier words; words after it are not
      // looked at or reported.
      if (strcasecmp(arg, "DETECT") == 0)
         return 0;
      bool known = false;
      for (const auto& w : words)
         if (strcasecmp(arg, w.word) == 0)
         {
            flags |= w.flag;
            known = true;
            break;
         }
      if (!known)
         Con::printf("Error: MathInit(): ignoring unknown math extension '%s'", arg);
   }
   // Still 0 when no word was recognized, which init treats like "DETECT": everything the
   // processor offers. Asking for "C" alone gives a non-zero request that selects no replacement.
   return flags;
}

}
