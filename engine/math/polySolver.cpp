// The closed-form solvers for real roots of quadratics, cubics and quartics.
#include "math/polySolver.h"

#include <algorithm>
#include <cmath>

#include "math/mathScalar.h"

namespace
{
   // The intermediate terms are worked in double precision: the discriminants of double roots
   // cancel to a few units of the last place, which in single precision can exceed the zero band.
   constexpr F64 Zero = F64(1e-8f);

   bool isZero(F64 v) { return v > -Zero && v < Zero; }

   /// The cube root of |v| with the sign of v, through pow with the exponent 0.3333333.
   F64 realCubeRoot(F64 v)
   {
      const F64 root = std::pow(std::fabs(v), 0.3333333);
      return v < 0.0 ? -root : root;
   }

   void sortRoots(F32* roots, U32 count) { std::sort(roots, roots + count); }

   U32 quadratic(F32 fa, F32 fb, F32 fc, F32* roots)
   {
      const F64 a = fa, b = fb, c = fc;
      if (isZero(a))
      {
         if (isZero(b))
            return 0;
         roots[0] = F32(-c / b);
         return 1;
      }
      const F64 disc = b * b - 4.0 * a * c;
      if (isZero(disc))
      {
         roots[0] = F32(-b / (2.0 * a));
         return 1;
      }
      if (disc > 0.0)
      {
         const F64 root = std::sqrt(disc);
         F32 r0 = F32((root - b) / (2.0 * a));
         F32 r1 = F32((-b - root) / (2.0 * a));
         if (r1 < r0)
            std::swap(r0, r1);
         roots[0] = r0;
         roots[1] = r1;
         return 2;
      }
      return 0;
   }

   U32 cubic(F32 fa, F32 fb, F32 fc, F32 fd, F32* roots)
   {
      if (isZero(fa))
         return Math::solveQuadratic(fb, fc, fd, roots);

      const F64 A = F64(fb) / fa, B = F64(fc) / fa, C = F64(fd) / fa;
      const F64 p = (B - A * A / 3.0) / 3.0;
      const F64 q = (2.0 * A * A * A / 27.0 - A * B / 3.0 + C) / 2.0;
      const F64 D = q * q + p * p * p;

      F64 r[3];
      U32 count;
      if (isZero(D))
      {
         if (isZero(q))
         {
            r[0] = 0.0;
            count = 1;
         }
         else
         {
            const F64 u = realCubeRoot(-q);
            r[0] = 2.0 * u;
            r[1] = -u;
            count = 2;
         }
      }
      else if (D < 0.0)
      {
         // Rounding can carry the cosine a hair outside [-1, 1], where acos gives NaN roots.
         const F64 cosine = Math::clamp(-q / std::sqrt(-p * p * p), -1.0, 1.0);
         const F64 phi = std::acos(cosine) / 3.0;
         const F64 t = 2.0 * std::sqrt(-p);
         r[0] = t * std::cos(phi);
         r[1] = -t * std::cos(phi + M_PI_D / 3.0);
         r[2] = -t * std::cos(phi - M_PI_D / 3.0);
         count = 3;
      }
      else
      {
         const F64 s = std::sqrt(D);
         r[0] = realCubeRoot(s - q) - realCubeRoot(s + q);
         count = 1;
      }

      for (U32 i = 0; i < count; i++)
         roots[i] = F32(r[i] - A / 3.0);
      sortRoots(roots, count);
      return count;
   }

   U32 quartic(F32 fa, F32 fb, F32 fc, F32 fd, F32 fe, F32* roots)
   {
      if (isZero(fa))
         return Math::solveCubic(fb, fc, fd, fe, roots);

      const F64 A = F64(fb) / fa, B = F64(fc) / fa, C = F64(fd) / fa, D = F64(fe) / fa;
      const F64 A2 = A * A;
      const F64 p = B - 3.0 * A2 / 8.0;
      const F64 q = A2 * A / 8.0 - A * B / 2.0 + C;
      const F64 r = -3.0 * A2 * A2 / 256.0 + A2 * B / 16.0 - A * C / 4.0 + D;

      U32 count = 0;
      if (isZero(r))
      {
         count = Math::solveCubic(1.0f, 0.0f, F32(p), F32(q), roots);
         roots[count++] = 0.0f;
      }
      else
      {
         F32 z3[3];
         const U32 zCount = Math::solveCubic(1.0f, F32(-p / 2.0), F32(-r), F32(r * p / 2.0 - q * q / 8.0), z3);
         // Ferrari's construction needs a resolvent root with 2z - p >= 0 and z^2 - r >= 0. The
         // smallest root has them whenever the quartic has real roots, up to rounding; the larger
         // ones are tried before giving up, since the largest always has them in exact arithmetic.
         bool found = false;
         for (U32 i = 0; i < zCount && !found; i++)
         {
            const F64 z = z3[i];
            F64 uu = z * z - r;
            F64 vv = 2.0 * z - p;
            if (isZero(uu))
               uu = 0.0;
            if (isZero(vv))
               vv = 0.0;
            if (uu < 0.0 || vv < 0.0)
               continue;
            found = true;
            const F64 u = std::sqrt(uu);
            F64 v = std::sqrt(vv);
            if (q < 0.0)
               v = -v;
            count = Math::solveQuadratic(1.0f, F32(v), F32(z - u), roots);
            count += Math::solveQuadratic(1.0f, F32(-v), F32(z + u), roots + count);
         }
         if (!found)
            return 0;
      }

      for (U32 i = 0; i < count; i++)
         roots[i] = F32(roots[i] - A / 4.0);
      sortRoots(roots, count);
      return count;
   }
}

U32 (*Math::solveQuadratic)(F32, F32, F32, F32*) = quadratic;
U32 (*Math::solveCubic)(F32, F32, F32, F32, F32*) = cubic;
U32 (*Math::solveQuartic)(F32, F32, F32, F32, F32, F32*) = quartic;
