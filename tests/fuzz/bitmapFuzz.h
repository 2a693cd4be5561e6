// Shared body of the bitmap reader fuzz targets: read, then use what was accepted as the engine would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "fuzzSupport.h"

namespace BitmapFuzz
{
   /// A bitmap the reader accepted must hold exactly its level geometry, answer every pixel query,
   /// build its mips and write itself out in the engine's own stream and read that back the same.
   inline void checkAccepted(GBitmap& bitmap)
   {
      U32 total = 0;
      for (U32 i = 0; i < bitmap.getNumMipLevels(); i++)
      {
         if (bitmap.getMipOffset(i) != total)
            FuzzSupport::fail("a mip offset does not follow the level before it");
         total += bitmap.getWidth(i) * bitmap.getHeight(i) * bitmap.getBytesPerPixel();
      }
      if (total != bitmap.getByteSize() || bitmap.getNumMipLevels() == 0)
         FuzzSupport::fail("the byte size does not match the levels");

      ColorI color;
      U32 sum = 0;
      for (U32 y = 0; y < bitmap.getHeight(); y += 7)
         for (U32 x = 0; x < bitmap.getWidth(); x += 7)
            if (bitmap.getColor(x, y, color))
               sum += color.red + color.alpha;
      if (bitmap.getColor(bitmap.getWidth(), 0, color))
         FuzzSupport::fail("a pixel past the width was answered");

      // A ".bm8" keeps the bytes per pixel it stores; a ".dbm" derives them from the format, so only
      // a bitmap whose size follows its format can come back from one.
      if (bitmap.getBytesPerPixel() == GBitmap::bytesPerPixelOf(bitmap.getFormat()))
      {
         std::vector<U8> buffer(bitmap.getByteSize() + 2048);
         MemStream out(U32(buffer.size()), buffer.data());
         bitmap.write(out);
         GBitmap copy;
         MemStream in(out.getPosition(), buffer.data(), true, false);
         if (!copy.read(in) || copy.getByteSize() != bitmap.getByteSize() || copy.getFormat() != bitmap.getFormat())
            FuzzSupport::fail("an accepted bitmap does not read back from its own stream");
      }

      if (bitmap.getWidth() * bitmap.getHeight() <= 1024 * 1024)
         bitmap.extrudeMipLevels(sum & 1);
   }

   /// Runs one reader over the input.
   inline int run(const uint8_t* data, size_t size, bool (GBitmap::*reader)(Stream&))
   {
      FuzzSupport::initCore();
      if (!FrameAllocator::isInitialized())
         FrameAllocator::init(3 * 1024 * 1024);
      if (size > 0x100000)
         return 0;
      MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
      GBitmap bitmap;
      if ((bitmap.*reader)(stream))
         checkAccepted(bitmap);
      if (FrameAllocator::getWaterMark() != 0)
         FuzzSupport::fail("the reader left frame memory taken");
      return 0;
   }
}
