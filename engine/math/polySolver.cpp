// The closed-form solvers for real roots of quadratics, cubics and quartics.
#include "math/polySolver.h"

#include <algorithm>
#include <cmath>

#include "math/mathScalar.h"

namespace
{
   // An absolute tolerance, not scaled to the coefficients: a leading coefficient of 1e-9 drops
   // the equation to the next lower degree.
   constexpr F32 Zero = 1e-8f;

   // Not-a-number fails both comparisons and so is not zero; quartic counts on that before its
   // square roots.
   bool isZero(F32 v) { return v > -Zero && v < Zero; }

   /// The cube root of |v| with the sign of v, through pow with the exponent 0.3333333.
   F32 realCubeRoot(F32 v)
   {
      // pow gives not-a-number for a negative base with a fractional exponent, hence the absolute
      // value.
      const F32 root = std::pow(std::fabs(v), 0.3333333f);
      return v < 0.0f ? -root : root;
   }

   void sortRoots(F32* roots, U32 count) { std::sort(roots, roots + count); }

   U32 quadratic(F32 a, F32 b, F32 c, F32* roots)
   {
      if (isZero(a))
      {
         // With a and b both zero no root is reported, even when c is zero too.
         if (isZero(b))
            return 0;
         roots[0] = -c / b;
         return 1;
      }
      const F32 disc = b * b - 4.0f * a * c;
      // A double root is reported once.
      if (isZero(disc))
      {
         roots[0] = -b / (2.0f * a);
         return 1;
      }
      if (disc > 0.0f)
      {
         const F32 root = std::sqrt(disc);
         // x^2 - 3x + 2 has disc 1 and gives r0 = 2 and r1 = 1, which are swapped. A negative a
         // yields them in ascending order already.
         F32 r0 = (root - b) / (2.0f * a);
         F32 r1 = (-b - root) / (2.0f * a);
         if (r1 < r0)
            std::swap(r0, r1);
         roots[0] = r0;
         roots[1] = r1;
         return 2;
      }
      return 0;
   }

   U32 cubic(F32 a, F32 b, F32 c, F32 d, F32* roots)
   {
      if (isZero(a))
         return Math::solveQuadratic(b, c, d, roots);

      const F32 A = b / a, B = c / a, C = d / a;
      const F32 A2 = A * A;
      // Substituting x = y - A / 3 leaves y^3 + 3py + 2q = 0. The sign of D then decides: negative
      // means three real roots, positive one, and near zero repeated roots.
      const F32 p = (B - A2 / 3.0f) / 3.0f;
      const F32 q = (2.0f * (A2 * A) / 27.0f - A * B / 3.0f + C) / 2.0f;
      const F32 D = q * q + p * p * p;

      U32 count = 0;
      if (isZero(D))
      {
         if (isZero(q))
         {
            roots[0] = 0.0f;
            count = 1;
         }
         else
         {
            // One single and one double root, the double listed once: y^3 - 3y + 2 has p = -1, q =
            // 1 and u = -1, giving -2 and 1.
            const F32 u = realCubeRoot(-q);
            roots[0] = 2.0f * u;
            roots[1] = -u;
            count = 2;
         }
      }
      else if (D < 0.0f)
      {
         // Rounding can carry the cosine a hair outside [-1, 1], where acos gives NaN roots.
         const F32 cosine = Math::clamp(-q / std::sqrt(-p * p * p), -1.0f, 1.0f);
         // D below zero forces p below zero, so the square roots are of positive values. For x^3 -
         // 6x^2 + 11x - 6, q is 0, phi is pi / 6 and y is 1, 0 and -1; adding 2 gives 3, 2 and 1.
         const F32 phi = std::acos(cosine) / 3.0f;
         const F32 t = 2.0f * std::sqrt(-p);
         roots[0] = t * std::cos(phi);
         roots[1] = -t * std::cos(phi + M_PI_F / 3.0f);
         roots[2] = -t * std::cos(phi - M_PI_F / 3.0f);
         count = 3;
      }
      else if (D > 0.0f)
      {
         const F32 s = std::sqrt(D);
         roots[0] = realCubeRoot(s - q) - realCubeRoot(s + q);
         count = 1;
      }

      for (U32 i = 0; i < count; i++)
         roots[i] -= A / 3.0f;
      sortRoots(roots, count);
      return count;
   }

   U32 quartic(F32 a, F32 b, F32 c, F32 d, F32 e, F32* roots)
   {
      if (isZero(a))
         return Math::solveCubic(b, c, d, e, roots);

      const F32 A = b / a, B = c / a, C = d / a, D = e / a;
      const F32 A2 = A * A, A3 = A2 * A, A4 = A3 * A;
      // Substituting x = y - A / 4 leaves y^4 + py^2 + qy + r = 0.
      const F32 p = B - 3.0f * A2 / 8.0f;
      const F32 q = A3 / 8.0f - A * B / 2.0f + C;
      const F32 r = -3.0f * A4 / 256.0f + A2 * B / 16.0f - A * C / 4.0f + D;

      U32 count = 0;
      if (isZero(r))
      {
         // Without r a factor y splits off, leaving a cubic and the root 0. When q is zero as
         // well, 0 can appear twice.
         count = Math::solveCubic(1.0f, 0.0f, p, q, roots);
         roots[count++] = 0.0f;
      }
      else
      {
         F32 resolvent[3];
         // A coefficient that is not a number leaves the resolvent without a root to read.
         if (Math::solveCubic(1.0f, -p / 2.0f, -r, r * p / 2.0f - q * q / 8.0f, resolvent) == 0)
            return 0;
         const F32 z = resolvent[0];
         // The quartic splits into (y^2 + vy + z - u)(y^2 - vy + z + u), which requires u^2 = z^2
         // - r, v^2 = 2z - p and 2uv = q.
         const F32 uu = z * z - r;
         const F32 vv = 2.0f * z - p;
         F32 u = 0.0f, v = 0.0f;
         // A value that is not a number counts with the negatives.
         if (!isZero(uu))
         {
            if (!(uu > 0.0f))
               return 0;
            u = std::sqrt(uu);
         }
         if (!isZero(vv))
         {
            if (!(vv > 0.0f))
               return 0;
            v = std::sqrt(vv);
         }
         // Both square roots are non-negative, so v takes the sign of q to keep 2uv = q.
         if (q < 0.0f)
            v = -v;
         count = Math::solveQuadratic(1.0f, v, z - u, roots);
         // Appends after the first pair, so roots needs room for four. The two pairs may
         // interleave, hence the sort at the end.
         count += Math::solveQuadratic(1.0f, -v, z + u, roots + count);
      }

      for (U32 i = 0; i < count; i++)
         roots[i] -= A / 4.0f;
      sortRoots(roots, count);
      return count;
   }
}

// cubic and quartic call the lower degrees through these pointers, so replacing one also changes
// the solvers above it.
U32 (*Math::solveQuadratic)(F32, F32, F32, F32*) = quadratic;
U32 (*Math::solveCubic)(F32, F32, F32, F32, F32*) = cubic;
U32 (*Math::solveQuartic)(F32, F32, F32, F32, F32, F32*) = quartic;
