// BMP files: uncompressed 8-bit palettised and 24-bit images with an info header of 40 bytes or more.
//
// File header, 14 bytes:            Info header, 40 bytes (longer ones are skipped past):
//   type         U16  "BM"            size          U32  40 or more
//   size         U32  (unused)        width         S32
//   reserved     2 × U16              height        S32  negative: rows stored top first
//   pixelOffset  U32                  planes        U16
//                                     bitCount      U16  8 or 24
//                                     compression   U32  0 (none)
//                                     imageSize, xResolution, yResolution  U32 (unused)
//                                     colorsUsed    U32  8-bit: palette entries, 0 for 256
//                                     colorsImportant U32 (unused)
// Then for 8-bit files the palette (blue, green, red, reserved per entry), then the rows, bottom
// first unless the height is negative, each padded to a multiple of 4 bytes.
#include "dgl/gBitmap.h"

#include <cstring>

#include "platform/conOutput.h"
#include "platform/platformMemory.h"

namespace
{
   constexpr U32 InfoHeaderSize = 40;
   constexpr U32 MaxInfoHeaderSize = 1024;

   bool refuse(const char* why, U32 value)
   {
      Con::errorf("GBitmap::readBMP - %s (%u)", why, value);
      return false;
   }

   bool skipBytes(Stream& stream, U32 count)
   {
      U8 scratch[256];
      while (count)
      {
         const U32 n = count < sizeof(scratch) ? count : U32(sizeof(scratch));
         if (!stream.read(n, scratch))
            return false;
         count -= n;
      }
      return true;
   }
}

bool GBitmap::readBMP(Stream& stream)
{
   freeImage();
   U16 type = 0, reserved1 = 0, reserved2 = 0, planes = 0, bitCount = 0;
   U32 fileSize = 0, pixelOffset = 0, infoSize = 0, compression = 0, imageSize = 0, xResolution = 0, yResolution = 0,
       colorsUsed = 0, colorsImportant = 0;
   S32 fileWidth = 0, fileHeight = 0;
   stream.read(&type);
   stream.read(&fileSize);
   stream.read(&reserved1);
   stream.read(&reserved2);
   stream.read(&pixelOffset);
   stream.read(&infoSize);
   stream.read(&fileWidth);
   stream.read(&fileHeight);
   stream.read(&planes);
   stream.read(&bitCount);
   stream.read(&compression);
   stream.read(&imageSize);
   stream.read(&xResolution);
   stream.read(&yResolution);
   stream.read(&colorsUsed);
   stream.read(&colorsImportant);
   if (stream.getStatus() != Stream::StreamOk)
      return false;

   if (type != 0x4D42)
      return refuse("not a bitmap file", type);
   if (infoSize < InfoHeaderSize || infoSize > MaxInfoHeaderSize)
      return refuse("unsupported info header size", infoSize);
   if (bitCount != 8 && bitCount != 24)
      return refuse("unsupported bit count", bitCount);
   if (compression != 0)
      return refuse("compressed bitmaps are not supported", compression);
   const bool topDown = fileHeight < 0;
   const U32 width = fileWidth > 0 ? U32(fileWidth) : 0;
   const U32 height = fileHeight == S32_MIN ? 0 : U32(topDown ? -fileHeight : fileHeight);
   const BitmapFormat bitmapFormat = bitCount == 8 ? Palettized : RGB;
   if (!mayDecode(width, height, bitmapFormat))
      return refuse("unsupported size, width", U32(fileWidth));
   if (!skipBytes(stream, infoSize - InfoHeaderSize))
      return false;

   GPalette* newPalette = nullptr;
   if (bitCount == 8)
   {
      const U32 count = colorsUsed ? colorsUsed : GPalette::ColorCount;
      if (count > GPalette::ColorCount)
         return refuse("too many palette colours", colorsUsed);
      U8 entries[4 * GPalette::ColorCount];
      if (!stream.read(4 * count, entries))
         return false;
      newPalette = new GPalette;
      for (U32 i = 0; i < GPalette::ColorCount; i++)
      {
         if (i < count)
            newPalette->colors[i].set(entries[4 * i + 2], entries[4 * i + 1], entries[4 * i], 255);
         else
            newPalette->colors[i].set(0, 0, 0, 255);
      }
   }

   // The pixels may start past the headers and palette (some writers leave a gap).
   if (stream.hasCapability(Stream::StreamPosition) && pixelOffset > stream.getPosition() &&
       !stream.setPosition(pixelOffset))
   {
      delete newPalette;
      return false;
   }

   const U32 bpp = bitCount / 8;
   const U32 rowBytes = width * bpp;
   const U32 storedRowBytes = (rowBytes + 3) & ~3u;
   if (stream.hasCapability(Stream::StreamPosition) &&
       U64(stream.getStreamSize()) < U64(stream.getPosition()) + U64(storedRowBytes) * height)
   {
      delete newPalette;
      return refuse("the file is shorter than its rows, height", height);
   }

   allocateBitmap(width, height, false, bitmapFormat);
   attachPalette(newPalette);
   U8* row = static_cast<U8*>(kvMalloc(storedRowBytes));
   for (U32 k = 0; k < height; k++)
   {
      if (!stream.read(storedRowBytes, row))
      {
         kvFree(row);
         freeImage();
         return false;
      }
      std::memcpy(getAddress(0, topDown ? k : height - 1 - k), row, rowBytes);
   }
   kvFree(row);

   if (bitmapFormat == RGB)
      for (U8 *p = getAddress(0, 0), *end = p + U64(width) * height * 3; p < end; p += 3)
      {
         const U8 blue = p[0];
         p[0] = p[2];
         p[2] = blue;
      }
   return true;
}
