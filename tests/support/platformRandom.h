// Follows the platform's own random generator from the floats it hands out: single precision keeps
// 24 of a draw's 31 bits, so a float names a few whole values, of which the Park-Miller steps pick one.
#pragma once

#include <vector>

#include "platform/types.h"

namespace PlatformRandom
{
   inline F32 asFloat(U32 whole)
   {
      return F32(F64(whole) * (1.0 / 2147483648.0));
   }

   inline U32 step(U32 whole)
   {
      return U32(U64(whole) * 16807u % 0x7fffffffu);
   }

   /// The whole draws that give `value`.
   inline std::vector<U32> wholesOf(F32 value)
   {
      std::vector<U32> wholes;
      const S64 centre = S64(F64(value) * 2147483648.0);
      for (S64 x = centre - 256; x <= centre + 256; x++)
         if (x >= 1 && x < 0x7fffffff && asFloat(U32(x)) == value)
            wholes.push_back(U32(x));
      return wholes;
   }

   /// The whole draws of `first` from which `steps` more draws give `later` and `steps` + 1 give
   /// `afterThat`.
   inline std::vector<U32> startsLeadingTo(F32 first, U32 steps, F32 later, F32 afterThat)
   {
      std::vector<U32> starts;
      for (U32 x : wholesOf(first))
      {
         U32 y = x;
         for (U32 i = 0; i < steps; i++)
            y = step(y);
         if (asFloat(y) == later && asFloat(step(y)) == afterThat)
            starts.push_back(x);
      }
      return starts;
   }
}
