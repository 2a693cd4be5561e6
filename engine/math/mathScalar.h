// Scalar math: constants, angle conversions, fast rounding, modulo, sine-cosine and guarded mulDiv.
#pragma once

#include <cmath>

#include "platform/types.h"

constexpr F32 M_PI_F      = 3.14159265358979323846f;
constexpr F32 M_2PI_F     = 6.28318530717958647692f;
constexpr F32 M_HALFPI_F  = 1.57079632679489661923f;
constexpr F64 M_PI_D      = 3.14159265358979323846;
constexpr F64 M_2PI_D     = 6.28318530717958647692;

/// Squares and lengths at most this count as zero in the safe point routines.
constexpr F32 POINT_EPSILON = 0.0001f;

namespace Math
{
   inline F32 degToRad(F32 degrees) { return degrees * (M_PI_F / 180.0f); }
   inline F32 radToDeg(F32 radians) { return radians * (180.0f / M_PI_F); }
   inline F64 degToRad(F64 degrees) { return degrees * (M_PI_D / 180.0); }
   inline F64 radToDeg(F64 radians) { return radians * (180.0 / M_PI_D); }

   template <class T> inline T clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

   /// Whether each of `count` values is a finite number (readers of packets check this first).
   inline bool allFinite(const F32* values, U32 count)
   {
      for (U32 i = 0; i < count; i++)
         if (!std::isfinite(values[i]))
            return false;
      return true;
   }

   /// `value` clamped to [lo, hi] in floating point before the conversion, which is undefined for
   /// a float beyond the integer's range; a value that is no number gives `lo`.
   inline S32 clampToInt(F32 value, S32 lo, S32 hi)
   {
      if (!(value > F32(lo)))
         return lo;
      if (!(value < F32(hi)))
         return hi;
      return S32(value);
   }

   /// trunc(`value`) where a U32 holds it, else 0: a count or duration of no number, below 0 or
   /// past the range is none (the conversion is undefined there).
   inline U32 truncatedU32(F32 value)
   {
      return value > -1.0f && value < 4294967296.0f ? U32(value) : 0;
   }

   // Exact ceiling and floor: adding 0.5 - epsilon and rounding to nearest, as done in extended
   // precision, rounds wrongly in single precision (3 + 0.49999994 is 3.5 there).
   // Exact: the add-0.49999994-and-round trick in float gives 0 as the ceiling of 1e-8, a plainly wrong integer.
   inline F32 fastCeil(F32 x)  { return std::ceil(x); }
   inline F64 fastCeil(F64 x)  { return std::ceil(x); }
   inline F32 fastFloor(F32 x) { return std::floor(x); }
   inline F64 fastFloor(F64 x) { return std::floor(x); }

   /// |x| mod |y| with the sign of x; a negative zero gives the positive result.
   inline F32 fastMod(F32 x, F32 y)
   {
      const F32 ay = std::fabs(y);
      const F32 q = std::fabs(x) / ay;
      const F32 r = (q - fastFloor(q)) * ay;
      return x < 0.0f ? -r : r;
   }
   inline F64 fastMod(F64 x, F64 y)
   {
      const F64 ay = std::fabs(y);
      const F64 q = std::fabs(x) / ay;
      const F64 r = (q - fastFloor(q)) * ay;
      return x < 0.0 ? -r : r;
   }

   inline void sinCos(F32 angle, F32& s, F32& c) { s = std::sin(angle); c = std::cos(angle); }
   inline void sinCos(F64 angle, F64& s, F64& c) { s = std::sin(angle); c = std::cos(angle); }

   /// (a * b) / c with a 64-bit product, truncating. A zero divisor or a quotient beyond 32 bits
   /// saturates (toward the sign of a * b) instead of trapping.
   S32 mulDiv(S32 a, S32 b, S32 c);
   U32 mulDiv(U32 a, U32 b, U32 c);
}
