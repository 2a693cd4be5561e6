// GBitmap: the in-memory image of the rendering base: one pixel format, a size and up to 12 mip levels in one array.
#pragma once

#include "core/resManager.h"
#include "dgl/gPalette.h"
#include "math/color.h"
#include "math/rect.h"
#include "platform/types.h"

class Stream;

/// Pixel formats; the codes are stored in ".dbm" files.
enum BitmapFormat : U32
{
   Palettized = 0,
   Intensity = 1,
   RGB = 2,
   RGBA = 3,
   Alpha = 4,
   RGB565 = 5,
   RGB5551 = 6, ///< little-endian word: red 11-15, green 6-10, blue 1-5, alpha bit 0
   Luminance = 7,
};

class GBitmap : public ResourceInstance
{
public:
   static constexpr U32 MaxMipLevels = 12;
   /// The largest side a file may declare; files declaring more are refused.
   static constexpr U32 MaxSide = 16384;
   /// The largest pixel array (every level) any bitmap may hold.
   static constexpr U32 MaxByteSize = 256u * 1024 * 1024;
   /// The largest image an image file may decode to: 4096 x 4096 RGBA, more than any texture of a
   /// game needs and small enough that a few files cannot exhaust memory.
   static constexpr U32 MaxDecodedBytes = 64u * 1024 * 1024;

   GBitmap();
   GBitmap(U32 width, U32 height, bool extrudeMips = false, BitmapFormat format = RGB);
   GBitmap(const GBitmap& other);
   ~GBitmap() override;
   GBitmap& operator=(const GBitmap&) = delete;

   static U32 bytesPerPixelOf(U32 format);
   /// Whether a bitmap of this size and format (one level, or a full chain) stays within the bounds.
   static bool isAllowedSize(U32 width, U32 height, U32 format, bool extrudeMips);
   /// Whether its pixels fit MaxByteSize: the one bound of a bitmap made in memory, of any side.
   static bool canAllocate(U32 width, U32 height, U32 format, bool extrudeMips);
   /// Whether an image file of this size may be decoded: within the bounds and MaxDecodedBytes. A
   /// refusal past the latter is reported.
   static bool mayDecode(U32 width, U32 height, U32 format);

   void freeImage();
   void attachPalette(GPalette* palette);
   /// (Re)allocates; the old array's leading bytes survive (so level 0 does).
   void allocateBitmap(U32 width, U32 height, bool extrudeMips = false, BitmapFormat format = RGB);
   /// Builds levels 1.. from level 0; with clearBorders each level's outer pixels become 0.
   void extrudeMipLevels(bool clearBorders = false);
   /// An RGB chain whose levels fade towards grey 128.
   void buildDetailMips();
   bool convertToFormat(BitmapFormat format);
   void blitRect(const GBitmap& source, const RectI& sourceRect, const Point2I& destPoint);
   /// A copy padded to powers of two by repeating the last column and row; null when already so.
   GBitmap* makePaddedCopy() const;

   bool getColor(U32 x, U32 y, ColorI& color) const;
   bool setColor(U32 x, U32 y, const ColorI& color);
   bool getColorBGRA(U32 x, U32 y, ColorI& color) const;
   bool setColorBGRA(U32 x, U32 y, const ColorI& color);

   BitmapFormat getFormat() const { return format; }
   U32 getWidth(U32 level = 0) const;
   U32 getHeight(U32 level = 0) const;
   U32 getNumMipLevels() const { return mipCount; }
   U32 getBytesPerPixel() const { return bytesPerPixel; }
   U32 getByteSize() const { return byteSize; }
   U32 getMipOffset(U32 level) const { return mipOffsets[level]; }
   const U8* getBits(U32 level = 0) const;
   U8* getWritableBits(U32 level = 0);
   const U8* getAddress(U32 x, U32 y, U32 level = 0) const;
   U8* getAddress(U32 x, U32 y, U32 level = 0);
   const GPalette* getPalette() const { return palette; }
   GPalette* getPalette() { return palette; }

   // ".dbm" and ".bm8" streams.
   bool read(Stream& stream);
   bool write(Stream& stream) const;
   bool readBM8(Stream& stream);
   bool writeBM8(Stream& stream) const;

   // Outside image formats (bitmapPng.cpp, bitmapJpeg.cpp, bitmapGif.cpp, bitmapBmp.cpp).
   bool readPNG(Stream& stream);
   bool writePNG(Stream& stream, bool compressHard = false) const;
   bool writePNGWith(Stream& stream, U32 zlibLevel, U32 zlibStrategy, U32 filterSet) const;
   bool writePNGStored(Stream& stream) const;
   bool readJPEG(Stream& stream);
   bool writeJPEG(Stream& stream) const;
   bool readGIF(Stream& stream);
   bool writeGIF(Stream& stream) const { return false; }
   bool readBMP(Stream& stream);

   /// The quality of every JPEG written; 90 at start.
   static S32 jpegWriteQuality;

   /// A bitmap resource by name without extension, trying ".jpg", ".png", ".gif" and ".bmp" and
   /// climbing to parent directories; null when none is found.
   static Resource<GBitmap> loadByName(const char* name);

private:
   /// Level offsets for the current size, format and mip count; the total byte size.
   U32 computeMipOffsets(U32 offsets[MaxMipLevels]) const;
   /// Reads the size, mip count and offsets of a stream and checks them against each other.
   bool acceptGeometry(U32 width, U32 height, U32 mipCount, const U32* offsets, U32 byteSize);

   BitmapFormat format;
   U8* pixels;
   U32 byteSize;
   U32 width;
   U32 height;
   U32 bytesPerPixel;
   U32 mipCount;
   U32 mipOffsets[MaxMipLevels];
   GPalette* palette;
};

/// Registers the bitmap extensions with the resource manager (library start-up, after it is made).
void installBitmapResources();
