// GBitmap: allocation, mip chains, pixels, the ".dbm" and ".bm8" streams and loading by name.
//
// ".dbm" (all words U32 little-endian):
//   version       4       3 (not checked on reading)
//   format        4       BitmapFormat; a code outside the table counts 1 byte a pixel
//   byteSize      4       N
//   pixels        N       every level, level 0 first
//   width         4
//   height        4
//   mipCount      4       1..12
//   mipOffsets    48      all 12 slots as held in memory
//   palette       1032    Palettized only: the palette's own stream
//
// ".bm8" (always Palettized):
//   byteSize      4       N
//   width         4
//   height        4
//   bytesPerPixel 4       1 (others refused: the format's copies hold 1 byte a pixel)
//   mipCount      4       M, 1..12
//   mipOffsets    4 × M
//   palette       1032
//   pixels        N
#include "dgl/gBitmap.h"

#include <algorithm>
#include <cstring>

#include "dgl/mipFilters.h"
#include "platform/conOutput.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

S32 GBitmap::jpegWriteQuality = 90;

namespace
{
   constexpr U32 DbmVersion = 3;
   // It marks the slots of levels that are not held. Zero could not serve, because it is the true
   // offset of level 0.
   constexpr U32 NoOffset = 0xFFFFFFFF;

   /// Levels from the given size down to 1 × 1, at most the table's 12.
   U32 fullChainLength(U32 width, U32 height)
   {
      // A 64 × 16 image has 7 levels: 64 × 16, 32 × 8, 16 × 4, 8 × 2, 4 × 1, 2 × 1 and 1 × 1. The
      // shorter side stays at 1 while the longer goes on halving.
      U32 levels = 1;
      while ((width > 1 || height > 1) && levels < GBitmap::MaxMipLevels)
      {
         width = std::max<U32>(1, width >> 1);
         height = std::max<U32>(1, height >> 1);
         levels++;
      }
      return levels;
   }

   /// Bytes of a chain of `levels` levels; 64-bit so that no size from a file can wrap it.
   U64 chainBytes(U32 width, U32 height, U32 bpp, U32 levels, U32* offsets)
   {
      // Levels lie one after another without gaps. A 4 × 4 RGB image with three levels takes 48 +
      // 12 + 3 = 63 bytes, with offsets 0, 48 and 60.
      U64 total = 0;
      for (U32 i = 0; i < levels; i++)
      {
         // An offset is narrowed to 32 bits while the total is not, so callers must compare the
         // returned total with their limit or the file's size before relying on the offsets.
         if (offsets)
            offsets[i] = U32(total);
         total += U64(std::max<U32>(1, width >> i)) * std::max<U32>(1, height >> i) * bpp;
      }
      return total;
   }
}

GBitmap::GBitmap()
   : format(RGB), pixels(nullptr), byteSize(0), width(0), height(0), bytesPerPixel(0), mipCount(0), palette(nullptr)
{
   std::fill(std::begin(mipOffsets), std::end(mipOffsets), NoOffset);
}

GBitmap::GBitmap(U32 inWidth, U32 inHeight, bool extrudeMips, BitmapFormat inFormat) : GBitmap()
{
   // The delegated constructor has set pixels to null, which allocateBitmap needs: it copies and
   // frees whatever that pointer holds.
   allocateBitmap(inWidth, inHeight, extrudeMips, inFormat);
}

// The copy gets its own pixel array and its own palette, since each bitmap frees both in
// freeImage. Offsets can be taken over as they are because they count from the start of the array,
// not from an address.
GBitmap::GBitmap(const GBitmap& other) : GBitmap()
{
   format = other.format;
   byteSize = other.byteSize;
   width = other.width;
   height = other.height;
   bytesPerPixel = other.bytesPerPixel;
   mipCount = other.mipCount;
   std::copy(std::begin(other.mipOffsets), std::end(other.mipOffsets), mipOffsets);
   if (other.pixels)
   {
      pixels = static_cast<U8*>(kvMalloc(byteSize));
      std::memcpy(pixels, other.pixels, byteSize);
   }
   if (other.palette)
   {
      palette = new GPalette;
      palette->paletteType = other.palette->paletteType;
      std::copy(std::begin(other.palette->colors), std::end(other.palette->colors), palette->colors);
   }
}

GBitmap::~GBitmap()
{
   freeImage();
}

U32 GBitmap::bytesPerPixelOf(U32 format)
{
   switch (format)
   {
      case RGB:
         return 3;
      case RGBA:
         return 4;
      case RGB565:
      case RGB5551:
         return 2;
      default:
         return 1;
   }
}

bool GBitmap::isAllowedSize(U32 w, U32 h, U32 fmt, bool extrudeMips)
{
   // This adds the limit on each side to the limit on bytes; canAllocate alone would accept a
   // long, thin image.
   return w <= MaxSide && h <= MaxSide && canAllocate(w, h, fmt, extrudeMips);
}

bool GBitmap::canAllocate(U32 w, U32 h, U32 fmt, bool extrudeMips)
{
   // Zero is refused here, while allocateBitmap raises a zero side to 1 before it asks.
   if (w == 0 || h == 0)
      return false;
   const U32 levels = extrudeMips ? fullChainLength(w, h) : 1;
   return chainBytes(w, h, bytesPerPixelOf(fmt), levels, nullptr) <= MaxByteSize;
}

bool GBitmap::mayDecode(U32 w, U32 h, U32 fmt)
{
   // Only level 0 is counted, in both tests, since mip levels are not part of what is being
   // decoded.
   if (!isAllowedSize(w, h, fmt, false))
      return false;
   // Every reader that asks names the image it refuses.
   return chainBytes(w, h, bytesPerPixelOf(fmt), 1, nullptr) <= MaxDecodedBytes;
}

// The format, bytes per pixel and offsets keep their old values, but with mipCount at 0 the
// asserts in getBits refuse every level. The readers call this first and again when they fail, so
// a refused file leaves an empty bitmap.
void GBitmap::freeImage()
{
   kvFree(pixels);
   pixels = nullptr;
   delete palette;
   palette = nullptr;
   byteSize = width = height = mipCount = 0;
}

void GBitmap::attachPalette(GPalette* newPalette)
{
   // The bitmap takes ownership of the palette. Attaching the one it already holds must not delete
   // it, and null removes the current one.
   if (newPalette != palette)
      delete palette;
   palette = newPalette;
}

U32 GBitmap::getWidth(U32 level) const
{
   AssertFatal(level < MaxMipLevels, "GBitmap::getWidth: level out of range");
   // The lower bound covers the short side of a long image: height 16 at level 5 would shift to 0.
   // The assert allows levels the bitmap does not hold, because the size follows from level 0
   // alone.
   return std::max<U32>(1, width >> level);
}

U32 GBitmap::getHeight(U32 level) const
{
   AssertFatal(level < MaxMipLevels, "GBitmap::getHeight: level out of range");
   return std::max<U32>(1, height >> level);
}

const U8* GBitmap::getBits(U32 level) const
{
   AssertFatal(level < mipCount, "GBitmap::getBits: level not held");
   // The pointer leads into the one array shared by the levels, so it is invalid after
   // allocateBitmap, extrudeMipLevels on a single level, or freeImage.
   return pixels + mipOffsets[level];
}

U8* GBitmap::getWritableBits(U32 level)
{
   AssertFatal(level < mipCount, "GBitmap::getWritableBits: level not held");
   return pixels + mipOffsets[level];
}

const U8* GBitmap::getAddress(U32 x, U32 y, U32 level) const
{
   // Rows are packed without padding: in an RGB image 10 wide, x 3 and y 2 give (2 × 10 + 3) × 3 =
   // 69. The coordinates are not checked here, so callers must do it.
   return getBits(level) + (U64(y) * getWidth(level) + x) * bytesPerPixel;
}

U8* GBitmap::getAddress(U32 x, U32 y, U32 level)
{
   return getWritableBits(level) + (U64(y) * getWidth(level) + x) * bytesPerPixel;
}

U32 GBitmap::computeMipOffsets(U32 offsets[MaxMipLevels]) const
{
   // The result depends on the current width, height, bytes per pixel and mip count, so these must
   // be set first. Slots past the mip count are not written.
   return U32(chainBytes(width, height, bytesPerPixel, mipCount, offsets));
}

void GBitmap::allocateBitmap(U32 inWidth, U32 inHeight, bool extrudeMips, BitmapFormat inFormat)
{
   inWidth = std::max<U32>(1, inWidth);
   inHeight = std::max<U32>(1, inHeight);
   // A size whose mip chain overflows its byte count would allocate too little and be written past.
   AssertFatal(canAllocate(inWidth, inHeight, inFormat, extrudeMips), "GBitmap::allocateBitmap: size out of range");

   // The old array is held until its bytes are copied below; the fields are overwritten in
   // between.
   U8* oldPixels = pixels;
   const U32 oldSize = byteSize;

   format = inFormat;
   width = inWidth;
   height = inHeight;
   bytesPerPixel = bytesPerPixelOf(format);
   // A side above 2048 would need a 13th level: the chain stops at the table's 12.
   mipCount = extrudeMips ? fullChainLength(width, height) : 1;
   std::fill(std::begin(mipOffsets), std::end(mipOffsets), NoOffset);
   byteSize = computeMipOffsets(mipOffsets);

   pixels = static_cast<U8*>(kvMalloc(byteSize));
   std::memset(pixels, 0xFF, byteSize);
   if (oldPixels)
   {
      // Bytes are copied from the front without regard to rows. They still form the same picture
      // when width and format are unchanged, which is how extrudeMipLevels keeps level 0 while
      // growing the array; in other cases the content is merely carried bytes.
      std::memcpy(pixels, oldPixels, std::min(oldSize, byteSize));
      kvFree(oldPixels);
   }
}

void GBitmap::extrudeMipLevels(bool clearBorders)
{
   AssertFatal(pixels, "GBitmap::extrudeMipLevels: no image");
   // A single level is reallocated to hold the full chain, with level 0 kept at the front. A
   // bitmap that already has a chain keeps its array and has the lower levels computed again.
   if (mipCount == 1)
      allocateBitmap(width, height, true, format);

   // Each level is made from the one before it, so the loop must run from large to small.
   for (U32 i = 1; i < mipCount; i++)
   {
      const U8* source = pixels + mipOffsets[i - 1];
      U8* destination = pixels + mipOffsets[i];
      // These are the size of the source level, and the filters take the height before the width.
      const U32 w = getWidth(i - 1), h = getHeight(i - 1);
      switch (format)
      {
         case RGB5551:
            gMipFilters.filter5551(source, destination, h, w);
            break;
         case RGB:
            gMipFilters.filterRGB(source, destination, h, w);
            break;
         case RGBA:
            gMipFilters.filterRGBA(source, destination, h, w);
            break;
         case Palettized:
            gMipFilters.filterPalettized(source, destination, h, w);
            break;
         // Levels left at the allocation's 0xFF would turn these textures white and opaque from a distance.
         case RGB565:
            mipFilter565(source, destination, h, w);
            break;
         default:
            mipFilter8(source, destination, h, w);
            break;
      }
   }

   if (!clearBorders)
      return;
   // Clearing waits until the whole chain is filtered; otherwise the zeros would be averaged into
   // the smaller levels. Level 0 keeps its border.
   for (U32 i = 1; i < mipCount; i++)
   {
      const U32 w = getWidth(i), h = getHeight(i);
      U8* level = pixels + mipOffsets[i];
      const U32 stride = w * bytesPerPixel;
      // With fewer than 3 pixels on a side there is no interior, so the whole level is border.
      if (w < 3 || h < 3)
      {
         std::memset(level, 0, stride * h);
         continue;
      }
      std::memset(level, 0, stride);
      std::memset(level + (h - 1) * stride, 0, stride);
      // The first and last rows are done, so only the two end pixels of the rows between remain:
      // in an RGB level 8 wide, bytes 0 to 2 and 21 to 23 of the row.
      for (U32 y = 1; y + 1 < h; y++)
      {
         std::memset(level + y * stride, 0, bytesPerPixel);
         std::memset(level + y * stride + stride - bytesPerPixel, 0, bytesPerPixel);
      }
   }
}

void GBitmap::buildDetailMips()
{
   AssertFatal(format == RGB && pixels, "GBitmap::buildDetailMips: RGB bitmaps only");
   if (mipCount == 1)
      allocateBitmap(width, height, true, format);
   // The chain is completed before any fading, because each level must be filtered from an unfaded
   // one; otherwise the fading would add up from level to level.
   for (U32 i = 1; i < mipCount; i++)
      gMipFilters.filterRGB(pixels + mipOffsets[i - 1], pixels + mipOffsets[i], getHeight(i - 1), getWidth(i - 1));
   for (U32 i = 1; i + 1 < mipCount; i++)
   {
      U8* level = pixels + mipOffsets[i];
      const U32 count = getWidth(i) * getHeight(i) * 3;
      // Level i keeps 1/2^i of its detail and moves the rest towards 128. A value of 200 becomes
      // (200 + 128) >> 1 = 164 at level 1 and (200 + 384) >> 2 = 146 at level 2, while 128 stays
      // 128 at each level.
      const U32 bias = 128 * ((1u << i) - 1);
      for (U32 k = 0; k < count; k++)
         level[k] = U8((level[k] + bias) >> i);
   }
   // The smallest level is left out of the loop above and becomes plain mid-grey, with no detail
   // at all.
   if (mipCount > 1)
      std::memset(pixels + mipOffsets[mipCount - 1], 128, 3 * getWidth(mipCount - 1) * getHeight(mipCount - 1));
}

bool GBitmap::convertToFormat(BitmapFormat newFormat)
{
   if (newFormat == format)
      return true;
   if (format != RGB)
      return false;
   if (newFormat == RGB5551)
   {
      // Level by level, each packed to the front of its own 3-byte slot; offsets are then redone.
      U32 newOffsets[MaxMipLevels];
      // computeMipOffsets reads the member, so it is set to 2 for the one call and put back,
      // keeping the object consistent with its 3-byte pixels until they are converted.
      const U32 oldBytesPerPixel = bytesPerPixel;
      bytesPerPixel = 2;
      computeMipOffsets(newOffsets);
      bytesPerPixel = oldBytesPerPixel;
      // Going from the front is required: a level's new place is never beyond its old one, so no
      // level still to be read is overwritten. For 4 × 4 with three levels the offsets go from 0,
      // 48, 60 to 0, 32, 40. Old and new places may overlap, hence memmove.
      for (U32 i = 0; i < mipCount; i++)
      {
         const U32 count = getWidth(i) * getHeight(i);
         gMipFilters.convertRGBTo5551(pixels + mipOffsets[i], count);
         std::memmove(pixels + newOffsets[i], pixels + mipOffsets[i], count * 2);
      }
      format = RGB5551;
      bytesPerPixel = 2;
   }
   // The array keeps its length; the byte size is that of the levels it now holds.
   byteSize = computeMipOffsets(mipOffsets);
   return true;
}

void GBitmap::blitRect(const GBitmap& source, const RectI& sourceRect, const Point2I& destPoint)
{
   // Equal formats mean equal bytes per pixel, so rows can be copied as they are. Any refused blit
   // leaves the destination unchanged and gives no message.
   if (source.format != format || !pixels || !source.pixels)
      return;
   // Negative corners or extents would address memory outside both bitmaps.
   if (sourceRect.point.x < 0 || sourceRect.point.y < 0 || sourceRect.extent.x < 0 || sourceRect.extent.y < 0 ||
       destPoint.x < 0 || destPoint.y < 0)
      return;
   // The sums are made in 64 bits because a corner and an extent near the 32-bit limit would wrap
   // and pass the test. The rectangle must fit as a whole; it is not clipped.
   if (S64(sourceRect.point.x) + sourceRect.extent.x > S64(source.width) ||
       S64(sourceRect.point.y) + sourceRect.extent.y > S64(source.height) ||
       S64(destPoint.x) + sourceRect.extent.x > S64(width) || S64(destPoint.y) + sourceRect.extent.y > S64(height))
      return;
   const U32 rowBytes = U32(sourceRect.extent.x) * bytesPerPixel;
   for (S32 y = 0; y < sourceRect.extent.y; y++)
      std::memcpy(getAddress(destPoint.x, destPoint.y + y),
                  source.getAddress(sourceRect.point.x, sourceRect.point.y + y), rowBytes);
}

GBitmap* GBitmap::makePaddedCopy() const
{
   AssertFatal(pixels, "GBitmap::makePaddedCopy: no image");
   auto nextPow2 = [](U32 v)
   {
      U32 p = 1;
      while (p < v)
         p <<= 1;
      return p;
   };
   const U32 paddedWidth = nextPow2(width), paddedHeight = nextPow2(height);
   // Null means that no padding is needed, so the caller goes on with this bitmap. Otherwise the
   // caller receives a new bitmap that it must delete.
   if (paddedWidth == width && paddedHeight == height)
      return nullptr;
   GBitmap* copy = new GBitmap(paddedWidth, paddedHeight, false, format);
   for (U32 y = 0; y < paddedHeight; y++)
   {
      // Rows below the image repeat its last row, and the loop below repeats the last pixel to the
      // right. A 5 × 3 image becomes 8 × 4 with columns 5 to 7 equal to column 4 and row 3 equal
      // to row 2. Without this the allocation's 0xFF would border the picture.
      const U8* sourceRow = getAddress(0, std::min(y, height - 1));
      U8* row = copy->getAddress(0, y);
      std::memcpy(row, sourceRow, width * bytesPerPixel);
      for (U32 x = width; x < paddedWidth; x++)
         std::memcpy(row + x * bytesPerPixel, sourceRow + (width - 1) * bytesPerPixel, bytesPerPixel);
   }
   return copy;
}

bool GBitmap::getColor(U32 x, U32 y, ColorI& color) const
{
   // A false result leaves the caller's colour untouched.
   if (x >= width || y >= height || !pixels || (format == Palettized && !palette))
      return false;
   const U8* p = getAddress(x, y);
   switch (format)
   {
      case Palettized:
         color = palette->colors[p[0]];
         return true;
      case Intensity:
      case Alpha:
      case Luminance:
         // The single byte goes to all four channels, alpha included.
         color.set(p[0], p[0], p[0], p[0]);
         return true;
      case RGB:
         color.set(p[0], p[1], p[2], 255);
         return true;
      case RGBA:
         color.set(p[0], p[1], p[2], p[3]);
         return true;
      case RGB5551:
      {
         // The low byte is stored first. Red is in bits 11 to 15, green in 6 to 10, blue in 1 to 5
         // and alpha in bit 0. The channels come out as 0 to 31 without scaling: 0xF801 gives red
         // 31, green 0, blue 0 and alpha 255.
         const U16 word = U16(p[0] | (p[1] << 8));
         color.set((word >> 11) & 31, (word >> 6) & 31, (word >> 1) & 31, (word & 1) ? 255 : 0);
         return true;
      }
      default:
         return false;
   }
}

bool GBitmap::setColor(U32 x, U32 y, const ColorI& color)
{
   if (x >= width || y >= height || !pixels || (format == Palettized && !palette))
      return false;
   U8* p = getAddress(x, y);
   switch (format)
   {
      case Palettized:
      {
         // The nearest palette entry by squared distance over the four channels.
         U32 best = 0, bestDistance = U32_MAX;
         // The search stops at an exact match, and on a tie the lower index stays. The largest
         // distance, 4 × 255 × 255 = 260100, fits easily.
         for (U32 i = 0; i < GPalette::ColorCount && bestDistance; i++)
         {
            const ColorI& c = palette->colors[i];
            const S32 d[4] = { c.red - color.red, c.green - color.green, c.blue - color.blue, c.alpha - color.alpha };
            const U32 distance = U32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
            if (distance < bestDistance)
            {
               bestDistance = distance;
               best = i;
            }
         }
         p[0] = U8(best);
         return true;
      }
      case Intensity:
      case Alpha:
      case Luminance:
         // The one stored byte is the alpha, not a mix of the colours, so getColor afterwards
         // returns that alpha in all four channels.
         p[0] = color.alpha;
         return true;
      case RGB:
         p[0] = color.red;
         p[1] = color.green;
         p[2] = color.blue;
         return true;
      case RGBA:
         p[0] = color.red;
         p[1] = color.green;
         p[2] = color.blue;
         p[3] = color.alpha;
         return true;
      case RGB5551:
      {
         // The channels must already be 0 to 31, as getColor returns them; larger values would run
         // into the neighbouring bits. Red 31 with alpha 255 packs to 31 << 11 = 0xF800, and the
         // alpha bit makes it 0xF801.
         U16 word = U16(((color.red << 5 | color.green) << 5 | color.blue) << 1);
         if (color.alpha > 0)
            word |= 1;
         p[0] = U8(word);
         p[1] = U8(word >> 8);
         return true;
      }
      default:
         return false;
   }
}

bool GBitmap::getColorBGRA(U32 x, U32 y, ColorI& color) const
{
   if (!getColor(x, y, color))
      return false;
   std::swap(color.red, color.blue);
   return true;
}

bool GBitmap::setColorBGRA(U32 x, U32 y, const ColorI& color)
{
   // The caller's colour is const, so the swap is done on a copy.
   ColorI swapped = color;
   std::swap(swapped.red, swapped.blue);
   return setColor(x, y, swapped);
}

//------------------------------------------------------------------------------
// Streams

bool GBitmap::acceptGeometry(U32 w, U32 h, U32 levels, const U32* offsets, U32 size)
{
   // A file's sizes are checked against its own bytes so that no level lies outside the pixels.
   if (w == 0 || h == 0 || w > MaxSide || h > MaxSide || levels == 0 || levels > MaxMipLevels)
      return false;
   // The offsets are recomputed from the sizes with the member bytesPerPixel, which the caller
   // must set first. Those in the file must match exactly: 4 × 4 RGB with three levels is accepted
   // only with size 63 and offsets 0, 48 and 60. The bitmap's sizes change only on success.
   U32 expected[MaxMipLevels];
   const U64 total = chainBytes(w, h, bytesPerPixel, levels, expected);
   if (total != size || !std::equal(expected, expected + levels, offsets))
      return false;
   width = w;
   height = h;
   mipCount = levels;
   return true;
}

namespace
{
   /// Whether the stream still holds `size` bytes (streams that cannot tell are trusted to fail reads).
   bool streamHolds(Stream& stream, U64 size)
   {
      if (!stream.hasCapability(Stream::StreamPosition))
         return true;
      const U32 position = stream.getPosition(), total = stream.getStreamSize();
      // The position is compared first because the unsigned difference would wrap if it lay past
      // the end.
      return position <= total && U64(total - position) >= size;
   }
}

bool GBitmap::read(Stream& stream)
{
   freeImage();
   U32 version = 0, fileFormat = 0, size = 0;
   stream.read(&version);
   stream.read(&fileFormat);
   stream.read(&size);
   // The 60 bytes are what follows the pixels in each file: three words and twelve offsets of 4
   // bytes. Checking before the allocation keeps a false size from claiming memory the stream
   // cannot fill.
   if (stream.getStatus() != Stream::StreamOk || size > MaxByteSize || !streamHolds(stream, U64(size) + 60))
      return false;
   format = BitmapFormat(fileFormat);
   // acceptGeometry computes with this value, so it has to be set before that call.
   bytesPerPixel = bytesPerPixelOf(format);
   // A size of 0 still gets one byte here and is refused afterwards, since acceptGeometry's total
   // is at least one byte.
   pixels = static_cast<U8*>(kvMalloc(std::max<U32>(size, 1)));
   byteSize = size;
   stream.read(size, pixels);

   U32 w = 0, h = 0, levels = 0, offsets[MaxMipLevels] = {};
   stream.read(&w);
   stream.read(&h);
   stream.read(&levels);
   for (U32& offset : offsets)
      stream.read(&offset);
   if (stream.getStatus() != Stream::StreamOk || !acceptGeometry(w, h, levels, offsets, size))
   {
      freeImage();
      return false;
   }
   // Slots past the mip count are kept as stored, so the file writes back the same.
   std::copy(std::begin(offsets), std::end(offsets), mipOffsets);

   if (format == Palettized)
   {
      palette = new GPalette;
      if (!palette->read(stream))
      {
         freeImage();
         return false;
      }
   }
   return stream.getStatus() == Stream::StreamOk;
}

bool GBitmap::write(Stream& stream) const
{
   stream.write(DbmVersion);
   stream.write(U32(format));
   stream.write(byteSize);
   if (byteSize)
      stream.write(byteSize, pixels);
   stream.write(width);
   stream.write(height);
   stream.write(mipCount);
   for (U32 offset : mipOffsets)
      stream.write(offset);
   if (format == Palettized)
   {
      // read expects a palette after every Palettized image, so a default one is written when none
      // is attached.
      if (palette)
         palette->write(stream);
      else
         GPalette().write(stream);
   }
   return true;
}

bool GBitmap::readBM8(Stream& stream)
{
   freeImage();
   U32 size = 0, w = 0, h = 0, bpp = 0, levels = 0;
   stream.read(&size);
   stream.read(&w);
   stream.read(&h);
   stream.read(&bpp);
   stream.read(&levels);
   // The offset table has 12 slots; other than 1 byte a pixel, a copy in the Palettized format overflows.
   if (stream.getStatus() != Stream::StreamOk || levels == 0 || levels > MaxMipLevels || bpp != 1)
      return false;
   U32 offsets[MaxMipLevels];
   // The file stores only the levels it holds, so the remaining slots must be filled here before
   // the table is copied whole.
   std::fill(std::begin(offsets), std::end(offsets), NoOffset);
   for (U32 i = 0; i < levels; i++)
      stream.read(&offsets[i]);
   format = Palettized;
   bytesPerPixel = 1;
   // A short file is refused rather than leaving pixels that were never read.
   if (stream.getStatus() != Stream::StreamOk || !acceptGeometry(w, h, levels, offsets, size) ||
       !streamHolds(stream, U64(size) + GPalette::StreamSize))
   {
      // acceptGeometry may have succeeded before the length test failed, so the sizes it stored
      // are cleared again.
      freeImage();
      return false;
   }
   std::copy(std::begin(offsets), std::end(offsets), mipOffsets);

   // The palette comes before the pixels here, the reverse of the order in read.
   palette = new GPalette;
   palette->read(stream);
   pixels = static_cast<U8*>(kvMalloc(size));
   byteSize = size;
   stream.read(size, pixels);
   if (stream.getStatus() != Stream::StreamOk)
   {
      freeImage();
      return false;
   }
   return true;
}

bool GBitmap::writeBM8(Stream& stream) const
{
   // Without a palette there is nothing to write; a failed write is reported, not called a success.
   if (format != Palettized || !palette || !pixels)
      return false;
   stream.write(byteSize);
   stream.write(width);
   stream.write(height);
   stream.write(bytesPerPixel);
   stream.write(mipCount);
   // Only the held levels are written, unlike the .dbm stream with its 12 slots; the reader takes
   // the count from the word before.
   for (U32 i = 0; i < mipCount; i++)
      stream.write(mipOffsets[i]);
   palette->write(stream);
   stream.write(byteSize, pixels);
   return stream.getStatus() == Stream::StreamOk;
}

//------------------------------------------------------------------------------
// Resources

namespace
{
   constexpr U32 NameBufferSize = 512;
   const char* const BitmapExtensions[] = { ".jpg", ".png", ".gif", ".bmp" };

   /// The name as given, then with each bitmap extension; the full name found is left in `buffer`.
   ResourceObject* findBitmapResource(char* buffer)
   {
      // The buffer must have NameBufferSize bytes, as extensions are written into it.
      if (ResourceObject* obj = gResourceManager->find(buffer))
         return obj;
      const size_t length = std::strlen(buffer);
      for (const char* extension : BitmapExtensions)
      {
         // The comparison leaves room for the terminating zero. The extensions are equally long,
         // so when one does not fit, none will.
         if (length + std::strlen(extension) >= NameBufferSize)
            break;
         // Writing at the original length replaces the extension tried before it.
         std::strcpy(buffer + length, extension);
         if (ResourceObject* obj = gResourceManager->find(buffer))
            return obj;
      }
      // The name is restored because loadByName goes on to cut a directory out of it.
      buffer[length] = '\0';
      return nullptr;
   }

   // The reader is a template argument, so each format gets a plain function with the same
   // signature, as registerExtension takes it. A failed read deletes the bitmap and returns null.
   template <bool (GBitmap::*Reader)(Stream&)> ResourceInstance* createBitmap(Stream* stream)
   {
      GBitmap* bitmap = new GBitmap;
      if (!(bitmap->*Reader)(*stream))
      {
         delete bitmap;
         return nullptr;
      }
      return bitmap;
   }
}

Resource<GBitmap> GBitmap::loadByName(const char* name)
{
   AssertFatal(gResourceManager, "GBitmap::loadByName: no resource manager");
   char buffer[NameBufferSize];
   // A null name or one that does not fit with its terminator gives an empty resource.
   if (!name || std::strlen(name) >= NameBufferSize)
      return Resource<GBitmap>();
   std::strcpy(buffer, name);

   // Each turn drops the directory nearest the file, so the search ends. For a/b/c/wall it tries
   // that name, then a/b/wall, then a/wall, each with the extensions. The topmost directory is not
   // dropped, so wall alone is not tried.
   for (;;)
   {
      // The buffer now holds the full name that was found, extension included, and load is given
      // that.
      if (findBitmapResource(buffer))
         return Resource<GBitmap>(gResourceManager->load(buffer));

      // a/b/c becomes a/c: cut at the last '/', then after the one before it, and put the file back.
      char* fileSlash = std::strrchr(buffer, '/');
      if (!fileSlash)
         return Resource<GBitmap>();
      char fileName[NameBufferSize];
      std::strcpy(fileName, fileSlash + 1);
      *fileSlash = '\0';
      char* dirSlash = std::strrchr(buffer, '/');
      if (!dirSlash)
         return Resource<GBitmap>();
      std::strcpy(dirSlash + 1, fileName);
   }
}

void installBitmapResources()
{
   // The resource manager must exist before this runs. loadByName does not append .dbm or .bm8, so
   // those two are found only when the name includes the extension.
   AssertFatal(gResourceManager, "installBitmapResources: no resource manager");
   gResourceManager->registerExtension(".jpg", createBitmap<&GBitmap::readJPEG>);
   gResourceManager->registerExtension(".png", createBitmap<&GBitmap::readPNG>);
   gResourceManager->registerExtension(".gif", createBitmap<&GBitmap::readGIF>);
   gResourceManager->registerExtension(".dbm", createBitmap<&GBitmap::read>);
   gResourceManager->registerExtension(".bmp", createBitmap<&GBitmap::readBMP>);
   gResourceManager->registerExtension(".bm8", createBitmap<&GBitmap::readBM8>);
}
