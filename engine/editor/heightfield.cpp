/*
 * Keeps a square, tiling height grid in one row-major array and finds neighbours through
 * precomputed index offsets. The constructor fills nine offset records, and neighbours picks one
 * by whether the point lies on a first, inner or last row and column.
 */
#include "editor/heightfield.h"

#include "platform/platformAssert.h"

#include <algorithm>

Heightfield::Heightfield(S32 number, U32 blockSize) : registerNumber(number), mask(blockSize - 1), shift(0)
{
   AssertFatal(blockSize >= 1 && (blockSize & (blockSize - 1)) == 0, "Heightfield: blockSize not a power of two");
   while ((1u << shift) < blockSize)
      shift++;
   data.assign(size_t(blockSize) * blockSize, 0.0f);

   // Each record is computed for a representative point of its class, so a stencil never wraps by hand.
   const U32 last = mask;
   const U32 sample[3] = { 0, 1, last };
   for (U32 r = 0; r < 3; r++)
      for (U32 c = 0; c < 3; c++)
      {
         const U32 x = sample[c], y = sample[r];
         const S64 self = S64(index(x, y));
         for (U32 k = 0; k < 9; k++)
         {
            // Adding mask equals subtracting 1 after the wrap: with 256 columns, x = 0 and k = 0
            // give 255.
            const U32 nx = (x + (k % 3) + mask) & mask; // x - 1 + k % 3, wrapped
            const U32 ny = (y + (k / 3) + mask) & mask;
            offsets[r * 3 + c][k] = S64(index(nx, ny)) - self;
         }
      }
}

const S64* Heightfield::neighbours(size_t at) const
{
   const U32 x = U32(at) & mask, y = U32(at >> shift);
   const U32 column = x == 0 ? 0 : x == mask ? 2 : 1;
   const U32 row = y == 0 ? 0 : y == mask ? 2 : 1;
   return offsets[row * 3 + column];
}

void Heightfield::copy(const Heightfield& from)
{
   // Only the heights are copied; mask, shift and the offsets stay, so both registers must have
   // the same size.
   if (&from != this)
      data = from.data;
}

void Heightfield::fill(F32 v)
{
   std::fill(data.begin(), data.end(), v);
}

void Heightfield::getMinMax(F32& min, F32& max) const
{
   min = max = data[0];
   for (F32 v : data)
   {
      min = std::min(min, v);
      max = std::max(max, v);
   }
}
