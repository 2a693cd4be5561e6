// Shared by the font fuzz targets and their seeds: the check of a glyph's box, the glyph strip target's
// font (a small face with a few glyphs, as cache file bytes) and the mending of PNG chunk CRCs.
#pragma once

#include <vector>

#include <zlib.h>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "fuzzSupport.h"
#include "platform/platformFont.h"
#include "support/testFonts.h"

namespace FontFuzz
{
   /// A glyph with a sheet names one the font has and lies inside it.
   inline void checkGlyphBox(const GFont& font, const CharInfo& glyph)
   {
      if (glyph.sheetIndex < 0)
         return;
      if (U32(glyph.sheetIndex) >= font.getSheetCount())
         FuzzSupport::fail("a glyph names a sheet that is not there");
      const GBitmap* sheet = font.getSheetBitmap(U32(glyph.sheetIndex));
      if (glyph.sheetX < 0 || glyph.sheetY < 0 || glyph.width < 0 || glyph.height < 0 ||
          U32(glyph.sheetX + glyph.width) > sheet->getWidth() || U32(glyph.sheetY + glyph.height) > sheet->getHeight())
         FuzzSupport::fail("a glyph's box leaves its sheet");
   }

   /// A descender, an accent above the line and a space, which has no box and so no cut.
   constexpr const char* Glyphs = "Ag \xc3\xa9|";

   /// Font and bitmap resources, frame memory and textures (without a GL context sheets only keep
   /// their bitmaps); needs the resource manager.
   inline void initFonts()
   {
      static bool done = false;
      if (done)
         return;
      done = true;
      if (!FrameAllocator::isInitialized())
         FrameAllocator::init(3 * 1024 * 1024);
      if (!TextureManager::isCreated())
         TextureManager::create();
      installBitmapResources();
      installFontResources();
   }

   /// The ".uft" bytes of the pinned DejaVu Sans at 10 holding Glyphs; empty when the face cannot be
   /// made. The font is never saved: its cache directory is one the resource manager refuses.
   inline std::vector<U8> makeFontFile()
   {
      initFonts();
      useTestFonts();
      const bool sourceWas = PlatformFont::isSourceEnabled();
      PlatformFont::setSourceEnabled(true);
      std::vector<U8> bytes;
      {
         Resource<GFont> font = GFont::create("DejaVu Sans", 10, "/unwritten", 0);
         if (!font.isNull())
         {
            font->getTextWidth(Glyphs);
            bytes.resize(1 << 20);
            MemStream stream(U32(bytes.size()), bytes.data());
            font->write(stream);
            bytes.resize(stream.getPosition());
            font.purge();
         }
      }
      // Fontconfig's state would otherwise stay to the end and show as a leak.
      PlatformFont::shutdown();
      PlatformFont::setSourceEnabled(sourceWas);
      return bytes;
   }

   inline U32 bigEndian(const U8* at)
   {
      return (U32(at[0]) << 24) | (U32(at[1]) << 16) | (U32(at[2]) << 8) | U32(at[3]);
   }

   /// Every whole chunk after the 8-byte signature (length, type, data, CRC of type and data) gets
   /// the CRC its type and data have.
   inline void mendChunkCrcs(std::vector<U8>& png)
   {
      size_t at = 8;
      while (at + 12 <= png.size())
      {
         const U32 length = bigEndian(&png[at]);
         if (length > png.size() - at - 12)
            break;
         const U32 crc = U32(crc32(0, &png[at + 4], uInt(length + 4)));
         U8* out = &png[at + 8 + length];
         for (U32 i = 0; i < 4; i++)
            out[i] = U8(crc >> (24 - 8 * i));
         at += 12 + size_t(length);
      }
   }
}
