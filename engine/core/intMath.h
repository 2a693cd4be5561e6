// Integer helpers that size bit fields and textures.
#pragma once

#include "platform/types.h"

/// Index of the highest set bit; -1 for 0.
constexpr S32 floorLog2(U32 x)
{
   return x == 0 ? -1 : 31 - __builtin_clz(x);
}

/// The smallest power of two >= x. 0 gives 0x80000000: the full 32-bit range of a ranged value,
/// whose count wraps to 0, then takes 31 bits.
constexpr U32 nextPowerOfTwo(U32 x)
{
   if (x == 0)
      return 0x80000000u;
   if ((x & (x - 1)) == 0)
      return x;
   const S32 exponent = floorLog2(x) + 1;
   return exponent >= 32 ? 0u : U32(1) << exponent;
}

/// The low 64 bits of trunc(v), which a field of fewer bits takes its low bits from (a value out of
/// its range wraps). No number and magnitudes from 2^63 have no integer (the conversion is
/// undefined): taken as 0.
inline U64 truncatedBits(F32 v)
{
   return v > -9.2233720368547758e18f && v < 9.2233720368547758e18f ? U64(S64(v)) : 0;
}
