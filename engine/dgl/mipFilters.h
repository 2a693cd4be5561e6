// The mip filter table: the routines that build each mip level and convert RGB to RGB5551, replaceable at start-up.
#pragma once

#include "platform/types.h"

/// Makes one level from the level above it. Every entry is given the source level's height and
/// width; the destination is max(1, side / 2) on each side (an odd last row or column is dropped).
/// The RGB5551 entry too: from a destination size alone it cannot tell a source one pixel wide
/// and would read past it.
typedef void (*MipFilterFn)(const U8* source, U8* destination, U32 height, U32 width);
/// Converts `count` RGB pixels to RGB5551 words over the start of the same buffer.
typedef void (*ConvertRGBTo5551Fn)(U8* pixels, U32 count);

struct MipFilterTable
{
   MipFilterFn filter5551;
   MipFilterFn filterRGB;
   MipFilterFn filterRGBA;
   MipFilterFn filterPalettized;
   ConvertRGBTo5551Fn convertRGBTo5551;
};

/// The table GBitmap calls through; the plain routines until installBitmapMipExtruders.
extern MipFilterTable gMipFilters;

// The plain routines: 2 × 2 block averages rounded to nearest, pairs where a side is 1.
void mipFilterRGB(const U8* source, U8* destination, U32 height, U32 width);
void mipFilterRGBA(const U8* source, U8* destination, U32 height, U32 width);
void mipFilter5551(const U8* source, U8* destination, U32 height, U32 width);
void mipFilterPalettized(const U8* source, U8* destination, U32 height, U32 width);
void convertRGBTo5551(U8* pixels, U32 count);
/// One-byte formats (Intensity, Alpha, Luminance) and RGB565; not in the table.
void mipFilter8(const U8* source, U8* destination, U32 height, U32 width);
void mipFilter565(const U8* source, U8* destination, U32 height, U32 width);

// The processor-specific set, in portable code that keeps their results: the RGB block average
// truncates instead of rounding, so mips differ from the plain filter by at most one step.
void mipFilter5551ByDestination(const U8* source, U8* destination, U32 height, U32 width);
void mipFilterRGB_MMX(const U8* source, U8* destination, U32 height, U32 width);
void convertRGBTo5551_MMX(U8* pixels, U32 count);

/// Installs the processor-specific set when the processor reports MMX (processor start-up).
void installBitmapMipExtruders();
/// Puts the plain routines back (shutdown and tests).
void removeBitmapMipExtruders();
