// MatrixF: the full inverse, the transpose and the Euler angles of a rotation.
#include "math/matrixF.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
   /// The 16 cofactors of `m` over its determinant into `out`, worked in T; returns the determinant
   /// and writes `out` only when its size is not below 0.00001.
   template <class T> T cofactorInverse(const F32* m, F32* out)
   {
      T a[16];
      for (U32 i = 0; i < 16; i++)
         a[i] = m[i];
      T inv[16];
      inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
               a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
      inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
               a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
      inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
               a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
      inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
                a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
      inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
               a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
      inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
               a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
      inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
               a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
      inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
                a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
      inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
               a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
      inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
               a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
      inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
                a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
      inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
                a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
      inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
               a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
      inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
               a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
      inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
                a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
      inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
                a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

      const T det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
      if (std::fabs(det) < T(0.00001f))
         return det;
      const T invDet = T(1) / det;
      for (U32 i = 0; i < 16; i++)
         out[i] = F32(inv[i] * invDet);
      return det;
   }
}

bool MatrixF::fullInverse()
{
   F32 out[16];
   const F32 det = cofactorInverse<F32>(m, out);
   // Finite elements whose products pass the float range (an inertia of mass 1e37) give an endless
   // determinant and an inverse of no number: that case alone is worked in double.
   if (std::isinf(det) && std::all_of(m, m + 16, [](F32 v) { return std::isfinite(v); }))
   {
      if (std::fabs(cofactorInverse<F64>(m, out)) < 0.00001f)
         return false;
   }
   else if (std::fabs(det) < 0.00001f)
      return false;
   std::memcpy(m, out, sizeof(out));
   return true;
}

void MatrixF::transposeTo(F32* out) const
{
   for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
         out[c * 4 + r] = m[r * 4 + c];
}

Euler3F MatrixF::toEuler() const
{
   // Rounding can push a unit element a hair past 1, where asin has no value.
   const F32 s = Math::clamp(m[6], -1.0f, 1.0f);
   Euler3F e;
   e.x = std::asin(s);
   if (std::cos(e.x) != 0.0f)
   {
      e.y = std::atan2(-m[2], m[10]);
      e.z = std::atan2(-m[4], m[5]);
   }
   else
   {
      e.y = 0.0f;
      e.z = std::atan2(m[1], m[0]);
   }
   return e;
}
