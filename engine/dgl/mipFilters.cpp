// The mip filters: plain box filters per format and the processor-specific set.
#include "dgl/mipFilters.h"

#include <cstring>

#include "platform/platformCPUInfo.h"

// Halves images in width and height for mip levels, through a global table of functions that
// installing and removing the processor set changes. The public filters mostly choose a pixel
// format and a rounding for two shared cores: one averages whole bytes, the other unpacks 16-bit
// pixels, averages each channel and packs the result. The cores expect rows without padding and
// drop an odd last row or column. A call through the table uses whichever set was put there last.
MipFilterTable gMipFilters = { mipFilter5551, mipFilterRGB, mipFilterRGBA, mipFilterPalettized, convertRGBTo5551 };

namespace
{
   enum class Rounding
   {
      Nearest,
      Truncate,
   };

   /// Box filter over whole bytes: each of `bpp` channels averaged over a 2 × 2 block, or over a
   /// pair when the source is one pixel wide or high.
   void filterBytes(const U8* source, U8* destination, U32 height, U32 width, U32 bpp, Rounding rounding)
   {
      // Half the divisor is added before the shift to round to nearest: bytes 1, 1, 1, 0 sum to 3,
      // and (3 + 2) >> 2 is 1, while truncating gives 0.
      const U32 pairBias = rounding == Rounding::Nearest ? 1 : 0;
      const U32 blockBias = rounding == Rounding::Nearest ? 2 : 0;
      // The block loop below would run zero times for these sizes, as 1 >> 1 is 0. A 1 × 1 source
      // has no pair, so nothing is written.
      if (height == 1 || width == 1)
      {
         // Pairs along the longer side: pixel k of the destination from source pixels 2k and 2k + 1.
         const U32 count = (height == 1 ? width : height) >> 1;
         for (U32 k = 0; k < count; k++)
         {
            const U8* a = source + 2 * k * bpp;
            for (U32 c = 0; c < bpp; c++)
               destination[k * bpp + c] = U8((a[c] + a[bpp + c] + pairBias) >> 1);
         }
         return;
      }
      // The stride keeps the full source width: a width of 5 gives two pixels per row, and the
      // next row still starts at the right byte.
      const U32 stride = width * bpp;
      const U32 destWidth = width >> 1, destHeight = height >> 1;
      for (U32 y = 0; y < destHeight; y++)
      {
         const U8* row0 = source + 2 * y * stride;
         const U8* row1 = row0 + stride;
         U8* out = destination + y * destWidth * bpp;
         for (U32 x = 0; x < destWidth; x++)
            for (U32 c = 0; c < bpp; c++)
            {
               const U32 at = 2 * x * bpp + c;
               out[x * bpp + c] = U8((row0[at] + row0[at + bpp] + row1[at] + row1[at + bpp] + blockBias) >> 2);
            }
      }
   }

   U16 loadWord(const U8* p)
   {
      // Low byte first whatever the host's byte order, and p needs no alignment.
      return U16(p[0] | (p[1] << 8));
   }
   void storeWord(U8* p, U16 v)
   {
      p[0] = U8(v);
      p[1] = U8(v >> 8);
   }

   /// Channels of a 16-bit pixel: shift and width of each.
   struct WordLayout
   {
      U32 shifts[3];
      U32 bits[3];
   };
   constexpr WordLayout Layout5551 = { { 11, 6, 1 }, { 5, 5, 5 } };
   constexpr WordLayout Layout565 = { { 11, 5, 0 }, { 5, 6, 5 } };

   /// Averages `count` 16-bit pixels channel by channel; for RGB5551 the alpha bit is set when at
   /// least half of them are opaque, so mips of opaque textures stay opaque.
   U16 averageWords(const U8* const* pixels, U32 count, const WordLayout& layout, bool hasAlphaBit, U32 bias)
   {
      U16 result = 0;
      U32 shift = count == 4 ? 2 : 1;
      for (U32 c = 0; c < 3; c++)
      {
         const U32 mask = (1u << layout.bits[c]) - 1;
         // Channels are isolated before summing so that no carry reaches a neighbour. Four 5-bit
         // maxima give at most (124 + 2) >> 2 = 31, which still fits.
         U32 sum = bias;
         for (U32 i = 0; i < count; i++)
            sum += (loadWord(pixels[i]) >> layout.shifts[c]) & mask;
         result |= U16(((sum >> shift) & mask) << layout.shifts[c]);
      }
      if (hasAlphaBit)
      {
         U32 opaque = 0;
         for (U32 i = 0; i < count; i++)
            opaque += loadWord(pixels[i]) & 1;
         // Ties count as opaque: two of four, or one of a pair, set the bit.
         if (2 * opaque >= count)
            result |= 1;
      }
      return result;
   }

   void filterWords(const U8* source, U8* destination, U32 height, U32 width, const WordLayout& layout,
                    bool hasAlphaBit, Rounding rounding)
   {
      if (height == 1 || width == 1)
      {
         const U32 count = (height == 1 ? width : height) >> 1;
         for (U32 k = 0; k < count; k++)
         {
            const U8* pair[2] = { source + 4 * k, source + 4 * k + 2 };
            storeWord(destination + 2 * k,
                      averageWords(pair, 2, layout, hasAlphaBit, rounding == Rounding::Nearest ? 1 : 0));
         }
         return;
      }
      const U32 stride = width * 2;
      const U32 destWidth = width >> 1, destHeight = height >> 1;
      for (U32 y = 0; y < destHeight; y++)
         for (U32 x = 0; x < destWidth; x++)
         {
            const U8* a = source + 2 * y * stride + 4 * x;
            const U8* block[4] = { a, a + 2, a + stride, a + stride + 2 };
            storeWord(destination + 2 * (y * destWidth + x),
                      averageWords(block, 4, layout, hasAlphaBit, rounding == Rounding::Nearest ? 2 : 0));
         }
   }

   U32 destinationPixels(U32 height, U32 width)
   {
      // A side of 1 stays 1 instead of becoming 0, so 8 × 1 gives 4 pixels.
      const U32 w = width > 1 ? width >> 1 : 1;
      const U32 h = height > 1 ? height >> 1 : 1;
      return w * h;
   }
}

void mipFilterRGB(const U8* source, U8* destination, U32 height, U32 width)
{
   filterBytes(source, destination, height, width, 3, Rounding::Nearest);
}

void mipFilterRGBA(const U8* source, U8* destination, U32 height, U32 width)
{
   filterBytes(source, destination, height, width, 4, Rounding::Nearest);
}

void mipFilter8(const U8* source, U8* destination, U32 height, U32 width)
{
   filterBytes(source, destination, height, width, 1, Rounding::Nearest);
}

void mipFilter565(const U8* source, U8* destination, U32 height, U32 width)
{
   filterWords(source, destination, height, width, Layout565, false, Rounding::Nearest);
}

void mipFilter5551(const U8* source, U8* destination, U32 height, U32 width)
{
   // Channels round down here, unlike in mipFilter565.
   filterWords(source, destination, height, width, Layout5551, true, Rounding::Truncate);
}

void mipFilterPalettized(const U8* source, U8* destination, U32 height, U32 width)
{
   std::memset(destination, 0, destinationPixels(height, width));
}

void convertRGBTo5551(U8* pixels, U32 count)
{
   // Each 3-byte pixel becomes a 2-byte word at or before its own start, so in order is safe.
   for (U32 i = 0; i < count; i++)
   {
      const U8* p = pixels + 3 * i;
      // The word is complete before it is stored, because pixel 1 is read from bytes 3 to 5 and
      // written to bytes 2 and 3. Bytes 255, 128, 0 give 0xFC01: each channel loses its low 3 bits
      // and the alpha bit is set.
      const U16 word = U16(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) | 1);
      storeWord(pixels + 2 * i, word);
   }
}

void mipFilter5551ByDestination(const U8* source, U8* destination, U32 height, U32 width)
{
   filterWords(source, destination, height, width, Layout5551, true, Rounding::Truncate);
}

void mipFilterRGB_MMX(const U8* source, U8* destination, U32 height, U32 width)
{
   // These sizes use the rounding filter; the others truncate, so a channel can come out one lower
   // than from mipFilterRGB.
   if (height == 1 || width < 4)
      mipFilterRGB(source, destination, height, width);
   else
      filterBytes(source, destination, height, width, 3, Rounding::Truncate);
}

void convertRGBTo5551_MMX(U8* pixels, U32 count)
{
   convertRGBTo5551(pixels, count);
}

void installBitmapMipExtruders()
{
   gMipFilters.filter5551 = mipFilter5551ByDestination;
   // Without MMX the RGB entries keep what the table already held.
   if (Processor::getInfo().properties & Processor::PropMMX)
   {
      gMipFilters.filterRGB = mipFilterRGB_MMX;
      gMipFilters.convertRGBTo5551 = convertRGBTo5551_MMX;
   }
}

void removeBitmapMipExtruders()
{
   // Must list the same functions in the same order as the table's initializer, or removal would
   // not restore the starting state.
   gMipFilters = { mipFilter5551, mipFilterRGB, mipFilterRGBA, mipFilterPalettized, convertRGBTo5551 };
}
