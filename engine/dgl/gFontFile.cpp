// The font cache file ".uft": a font's metrics, glyph records, sheets and code map.
//
// Little-endian 32-bit words unless noted:
//
// | field                                          | size     | notes                                         |
// |------------------------------------------------|----------|-----------------------------------------------|
// | version                                        | 4        | 3                                             |
// | face name                                      | 1 + n    | length byte, n characters                     |
// | size, charset, height, baseline, ascent, descent | 6 × 4  |                                               |
// | glyph count N                                  | 4        | at most 65536                                 |
// | glyph records                                  | N × 30   | sheet index (16-bit signed), sheet x, sheet y, |
// |                                                |          | width, height, origin x, origin y, advance    |
// | sheet count S                                  | 4        | at most MaxSheets                             |
// | sheets                                         | S × PNG  | 256 × 256 images, grey or colour              |
// | cursor x, cursor y, cursor sheet               | 3 × 4    |                                               |
// | first mapped code F                            | 4        | 0x7FFFFFFF when none                          |
// | last mapped code L                             | 4        | 0 when none                                   |
// | compressed size C                              | 4        | only when L >= F                              |
// | remap                                          | C        | only when L >= F: zlib data of the glyph      |
// |                                                |          | indices of codes F to L, 32-bit big-endian    |
#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "console/core/console.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"

namespace
{
   constexpr U32 NoCodeFirst = 0x7FFFFFFF;
   /// Room for the compressed map of every code, with zlib's worst-case growth.
   constexpr U32 MaxCompressedRemap = 0x80000;

   /// Refuses a file with the reason.
   bool refuse(const char* reason)
   {
      Con::errorf("GFont::read - %s", reason);
      return false;
   }

   bool inRange(S32 value, S32 low, S32 high)
   {
      return value >= low && value <= high;
   }

   /// The size a PNG declares, read from its header without decoding it (the stream is put back);
   /// false when the stream cannot go back or is too short.
   bool peekPngSize(Stream& stream, U32& width, U32& height)
   {
      if (!stream.hasCapability(Stream::StreamPosition))
         return false;
      const U32 start = stream.getPosition();
      U8 header[24];
      const bool read = stream.read(sizeof(header), header);
      stream.setPosition(start);
      if (!read)
         return false;
      auto bigEndian = [&](U32 at) {
         return (U32(header[at]) << 24) | (U32(header[at + 1]) << 16) | (U32(header[at + 2]) << 8) |
                U32(header[at + 3]);
      };
      width = bigEndian(16);
      height = bigEndian(20);
      return true;
   }
}

bool GFont::read(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version))
      return refuse("file ends in its header");
   if (version != FileVersion)
      return false;

   char faceName[256];
   stream.readString(faceName);
   mFaceName = gStringTable->insert(faceName);
   U32 size = 0, charset = 0;
   S32 height = 0, baseline = 0, ascent = 0, descent = 0;
   stream.read(&size);
   stream.read(&charset);
   stream.read(&height);
   stream.read(&baseline);
   stream.read(&ascent);
   stream.read(&descent);
   if (stream.getStatus() != Stream::StreamOk)
      return refuse("file ends in its header");
   if (!faceName[0] || charset > MaxCharset || size == 0 || size > PlatformFont::MaxSize ||
       !inRange(height, 1, S32(PlatformFont::MaxSize)) || !inRange(baseline, 0, height) ||
       !inRange(ascent, 0, height) || !inRange(descent, 0, height))
      return refuse("invalid font metrics");
   mSize = size;
   mCharset = charset;
   mHeight = height;
   mBaseline = baseline;
   mAscent = ascent;
   mDescent = descent;

   U32 glyphCount = 0;
   if (!stream.read(&glyphCount) || glyphCount > MaxGlyphs)
      return refuse("invalid glyph count");
   // Records are appended as they arrive, so a short file costs no more than its length.
   for (U32 i = 0; i < glyphCount; i++)
   {
      CharInfo glyph;
      stream.read(&glyph.sheetIndex);
      stream.read(&glyph.sheetX);
      stream.read(&glyph.sheetY);
      stream.read(&glyph.width);
      stream.read(&glyph.height);
      stream.read(&glyph.originX);
      stream.read(&glyph.originY);
      stream.read(&glyph.advance);
      if (stream.getStatus() != Stream::StreamOk)
         return refuse("file ends in its glyph records");
      mGlyphs.push_back(glyph);
   }

   U32 sheetCount = 0;
   if (!stream.read(&sheetCount) || sheetCount > MaxSheets)
      return refuse("invalid sheet count");
   for (U32 i = 0; i < sheetCount; i++)
   {
      // Where the stream lets the header be peeked at, a sheet of the wrong size is never decoded.
      U32 width = 0, sheetHeight = 0;
      if (peekPngSize(stream, width, sheetHeight) && (width != SheetSize || sheetHeight != SheetSize))
         return refuse("a glyph sheet is not a 256 x 256 image");
      GBitmap* sheet = new GBitmap;
      if (!sheet->readPNG(stream) || sheet->getWidth() != SheetSize || sheet->getHeight() != SheetSize)
      {
         delete sheet;
         return refuse("a glyph sheet cannot be read");
      }
      addSheet(sheet);
   }

   stream.read(&mCurrentX);
   stream.read(&mCurrentY);
   stream.read(&mCurrentSheet);
   U32 first = 0, last = 0;
   stream.read(&first);
   stream.read(&last);
   if (stream.getStatus() != Stream::StreamOk)
      return refuse("file ends before its code map");

   if (last >= first)
   {
      U32 compressedSize = 0;
      if (last >= CodeCount || !stream.read(&compressedSize) || compressedSize == 0 ||
          compressedSize > MaxCompressedRemap)
         return refuse("invalid remap table data!");
      const U32 count = last - first + 1;
      U8* compressed = new U8[compressedSize];
      U8* unpacked = new U8[count * 4];
      uLongf unpackedSize = count * 4;
      const bool good = stream.read(compressedSize, compressed) &&
                        uncompress(unpacked, &unpackedSize, compressed, compressedSize) == Z_OK &&
                        unpackedSize == count * 4;
      for (U32 i = 0; good && i < count; i++)
      {
         const U8* b = unpacked + i * 4;
         mRemap[first + i] = S32((U32(b[0]) << 24) | (U32(b[1]) << 16) | (U32(b[2]) << 8) | U32(b[3]));
      }
      delete[] compressed;
      delete[] unpacked;
      if (!good)
      {
         std::fill(mRemap, mRemap + CodeCount, -1);
         return refuse("invalid remap table data!");
      }
   }
   else if (first != NoCodeFirst || last != 0)
      return refuse("invalid remap table data!");

   if (stream.getStatus() != Stream::StreamOk)
      return refuse("file ends in its code map");
   return validateRead(glyphCount);
}

bool GFont::validateRead(U32 glyphCount)
{
   const S32 sheetSize = S32(SheetSize);
   const S32 sheetCount = S32(mSheets.size());
   for (const CharInfo& glyph : mGlyphs)
   {
      if (!inRange(glyph.width, 0, sheetSize) || !inRange(glyph.height, 0, sheetSize) ||
          !inRange(glyph.originX, -MaxGlyphOffset, MaxGlyphOffset) ||
          !inRange(glyph.originY, -MaxGlyphOffset, MaxGlyphOffset) ||
          !inRange(glyph.advance, -MaxGlyphOffset, MaxGlyphOffset))
         return refuse("invalid glyph record");
      if (glyph.sheetIndex < -1)
         return refuse("invalid glyph record");
      // A glyph on a sheet (blank ones too: text drawing looks their sheet up) lies inside it.
      if (glyph.sheetIndex >= 0 &&
          (glyph.sheetIndex >= sheetCount || !inRange(glyph.sheetX, 0, sheetSize - glyph.width) ||
           !inRange(glyph.sheetY, 0, sheetSize - glyph.height)))
         return refuse("a glyph lies outside its sheets");
   }
   for (U32 code = 0; code < CodeCount; code++)
      if (mRemap[code] < -1 || mRemap[code] >= S32(glyphCount))
      {
         std::fill(mRemap, mRemap + CodeCount, -1);
         return refuse("invalid remap table data!");
      }
   if (mCurrentSheet == -1 ? (mCurrentX != -1 || mCurrentY != -1)
                           : (!inRange(mCurrentSheet, 0, sheetCount - 1) || !inRange(mCurrentX, 0, sheetSize) ||
                              !inRange(mCurrentY, 0, sheetSize)))
      return refuse("invalid packing cursor");

   // The tallest glyph on the cursor's row keeps later rows clear of it.
   mRowHeight = 0;
   for (const CharInfo& glyph : mGlyphs)
      if (glyph.sheetIndex == mCurrentSheet && glyph.sheetY == mCurrentY && glyph.width > 0)
         mRowHeight = std::max(mRowHeight, glyph.height);
   return true;
}

bool GFont::write(Stream& stream)
{
   stream.write(U32(FileVersion));
   stream.writeString(mFaceName);
   stream.write(mSize);
   stream.write(mCharset);
   stream.write(mHeight);
   stream.write(mBaseline);
   stream.write(mAscent);
   stream.write(mDescent);

   stream.write(U32(mGlyphs.size()));
   for (const CharInfo& glyph : mGlyphs)
   {
      stream.write(glyph.sheetIndex);
      stream.write(glyph.sheetX);
      stream.write(glyph.sheetY);
      stream.write(glyph.width);
      stream.write(glyph.height);
      stream.write(glyph.originX);
      stream.write(glyph.originY);
      stream.write(glyph.advance);
   }

   stream.write(U32(mSheets.size()));
   for (const TextureHandle& sheet : mSheets)
      sheet.getBitmap()->writePNG(stream);

   stream.write(mCurrentX);
   stream.write(mCurrentY);
   stream.write(mCurrentSheet);

   U32 first = NoCodeFirst, last = 0;
   for (U32 code = 0; code < CodeCount; code++)
      if (mRemap[code] != -1)
      {
         first = std::min(first, code);
         last = code;
      }
   stream.write(first);
   stream.write(last);
   if (last >= first)
   {
      const U32 count = last - first + 1;
      U8* packed = new U8[count * 4];
      for (U32 i = 0; i < count; i++)
      {
         const U32 value = U32(mRemap[first + i]);
         packed[i * 4] = U8(value >> 24);
         packed[i * 4 + 1] = U8(value >> 16);
         packed[i * 4 + 2] = U8(value >> 8);
         packed[i * 4 + 3] = U8(value);
      }
      uLongf compressedSize = compressBound(count * 4);
      U8* compressed = new U8[compressedSize];
      if (compress2(compressed, &compressedSize, packed, count * 4, 9) == Z_OK)
      {
         stream.write(U32(compressedSize));
         stream.write(U32(compressedSize), compressed);
      }
      else
         stream.write(U32(0));
      delete[] compressed;
      delete[] packed;
   }
   return stream.getStatus() == Stream::StreamOk;
}
