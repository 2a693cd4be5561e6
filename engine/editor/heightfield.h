// One terraformer register: a square of blockSize x blockSize heights that tiles at its edges.
#pragma once

#include "platform/types.h"

#include <vector>

class Heightfield
{
public:
   /// `blockSize` a power of two; the values start at 0.
   Heightfield(S32 registerNumber, U32 blockSize);

   S32 registerNumber;
   U32 mask;  ///< blockSize - 1
   U32 shift; ///< log2(blockSize)
   std::vector<F32> data;

   U32 size() const { return mask + 1; }
   size_t count() const { return data.size(); }
   size_t index(U32 x, U32 y) const { return size_t(x & mask) + (size_t(y & mask) << shift); }
   F32& at(U32 x, U32 y) { return data[index(x, y)]; }
   F32 at(U32 x, U32 y) const { return data[index(x, y)]; }

   /// Offsets from a point's index to its 3 x 3 neighbours (row-major, (x-1, y-1) first), wrapped:
   /// record r * 3 + c serves points in row class r and column class c (0 first, 1 inner, 2 last).
   const S64* neighbours(size_t index) const;

   void copy(const Heightfield& from);
   void fill(F32 v);
   void getMinMax(F32& min, F32& max) const;
   /// 1 / (max - min), or 0 for a flat register, whose ratio is undefined.
   static F32 inverseRange(F32 min, F32 max) { return max > min ? 1.0f / (max - min) : 0.0f; }
   /// A coordinate truncated toward zero and wrapped by the mask.
   static U32 wrapCoordinate(F32 v, U32 mask)
   {
      // No number, and values past S32, have no defined conversion: they take 0 and the nearer end.
      if (!(v == v))
         return 0;
      const S32 whole = v >= 2147483648.0f ? S32_MAX : v < -2147483648.0f ? S32_MIN : S32(v);
      return U32(whole) & mask;
   }
   /// trunc(v) clamped to 0..255; NaN counts as 0.
   static U8 toByte(F32 v) { return !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : U8(v); }

private:
   // Wide enough for the wrap of a register of 2^16 rows and more.
   S64 offsets[9][9];
};
