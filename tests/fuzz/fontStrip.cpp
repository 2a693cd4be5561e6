// Fuzz target of the glyph strip import: a damaged or mismatched strip leaves the font as it was, an
// accepted one gives glyphs that lie on their sheets and a font that exports and imports itself again.
//
// Input:
//   padding, kerning   1 byte each, scaled to 0-258 so that a few values lie past the largest spacing (256)
//   form               1 byte: even, a PNG file follows; odd, an image the engine's PNG writer makes
//   PNG file           the rest; its chunk CRCs are mended so that mutations reach the import instead of
//                      stopping at the reader's check (the PNG reader's own target covers bad CRCs)
//   made image         width (2 bytes, little-endian, 1 + value modulo 1024), height (1 + byte), format
//                      (byte modulo 3: grey, RGB, RGBA), then pixel bytes repeated over the image, so
//                      that strip sizes and formats vary freely around the font's own
#include <vector>

#include "core/fileStream.h"
#include "fontFuzz.h"
#include "fuzzSupport.h"

namespace
{
   constexpr const char* StripFile = "strips/strip.png";
   constexpr const char* RoundTripFile = "strips/again.png";

   const std::vector<U8>& fontFile()
   {
      static const std::vector<U8> bytes = []
      {
         std::vector<U8> made = FontFuzz::makeFontFile();
         if (made.empty())
            FuzzSupport::fail("no font to import strips into (is fonts-dejavu-core installed?)");
         // From here on only the file's glyphs: the import must not reach the machine's fonts.
         PlatformFont::setSourceEnabled(false);
         return made;
      }();
      return bytes;
   }

   bool sameGlyph(const CharInfo& a, const CharInfo& b)
   {
      return a.sheetIndex == b.sheetIndex && a.sheetX == b.sheetX && a.sheetY == b.sheetY && a.width == b.width &&
             a.height == b.height && a.originX == b.originX && a.originY == b.originY && a.advance == b.advance;
   }

   /// Every glyph and every sheet pixel, to tell that a refused strip changed nothing.
   struct Snapshot
   {
      std::vector<CharInfo> glyphs;
      std::vector<U8> pixels;

      explicit Snapshot(const GFont& font)
      {
         for (U32 i = 0; i < font.getGlyphCount(); i++)
            glyphs.push_back(font.getGlyph(i));
         for (U32 i = 0; i < font.getSheetCount(); i++)
         {
            const GBitmap* sheet = font.getSheetBitmap(i);
            const U8* bits = sheet->getBits();
            pixels.insert(pixels.end(), bits,
                          bits + sheet->getWidth() * sheet->getHeight() * sheet->getBytesPerPixel());
         }
      }

      bool operator==(const Snapshot& other) const
      {
         if (glyphs.size() != other.glyphs.size() || pixels != other.pixels)
            return false;
         for (size_t i = 0; i < glyphs.size(); i++)
            if (!sameGlyph(glyphs[i], other.glyphs[i]))
               return false;
         return true;
      }
   };

   /// The made image's PNG file; empty when the writer refuses it.
   std::vector<U8> madeImage(const uint8_t* data, size_t size)
   {
      if (size < 4)
         return {};
      static constexpr BitmapFormat formats[] = { Alpha, RGB, RGBA };
      GBitmap image(1 + (U32(data[0]) | (U32(data[1]) << 8)) % 1024, 1 + U32(data[2]), false, formats[data[3] % 3]);
      const U8* pixels = data + 4;
      const size_t count = size - 4;
      U8* bits = image.getWritableBits();
      const U32 bytes = image.getWidth() * image.getHeight() * image.getBytesPerPixel();
      for (U32 i = 0; i < bytes; i++)
         bits[i] = count ? pixels[i % count] : 0;
      std::vector<U8> png(bytes * 2 + 4096);
      MemStream stream(U32(png.size()), png.data());
      if (!image.writePNG(stream))
         return {};
      png.resize(stream.getPosition());
      return png;
   }

   bool writeStrip(const uint8_t* data, size_t size)
   {
      std::vector<U8> png;
      if (data[0] & 1)
         png = madeImage(data + 1, size - 1);
      else
      {
         png.assign(data + 1, data + size);
         FontFuzz::mendChunkCrcs(png);
      }
      FileStream stream;
      if (!gResourceManager->openFileForWrite(stream, StripFile))
         return false;
      const bool written = png.empty() || stream.write(U32(png.size()), png.data());
      stream.close();
      return written;
   }

   void checkAccepted(GFont& font, U32 glyphCount)
   {
      if (font.getGlyphCount() != glyphCount)
         FuzzSupport::fail("the import changed the number of glyphs");
      if (font.getSheetCount() == 0 || font.getSheetCount() > GFont::MaxSheets)
         FuzzSupport::fail("the import left no sheets or too many");
      for (U32 i = 0; i < font.getGlyphCount(); i++)
         FontFuzz::checkGlyphBox(font, font.getGlyph(i));
      if (font.getTextExtent(FontFuzz::Glyphs) == 0)
         FuzzSupport::fail("the imported glyphs measure nothing");
      // The font's own strip of what it now holds must come back in.
      if (!font.exportStrip(RoundTripFile, 0, 0))
         FuzzSupport::fail("an imported font does not export its strip");
      if (!font.importStrip(RoundTripFile, 0, 0) || font.getGlyphCount() != glyphCount)
         FuzzSupport::fail("an imported font's own strip does not import");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::enterScratchDirectory();
   FontFuzz::initFonts();
   const std::vector<U8>& file = fontFile();
   if (size < 3 || size > 0x100000)
      return 0;
   const U32 padding = U32(data[0]) * 260 / 256, kerning = U32(data[1]) * 260 / 256;
   if (!writeStrip(data + 2, size - 2))
      FuzzSupport::fail("the strip could not be written");
   {
      GFont font;
      MemStream stream(U32(file.size()), const_cast<U8*>(file.data()), true, false);
      if (!font.read(stream))
         FuzzSupport::fail("the font's own cache file does not read");
      const Snapshot before(font);
      if (font.importStrip(StripFile, padding, kerning))
         checkAccepted(font, U32(before.glyphs.size()));
      else if (!(Snapshot(font) == before))
         FuzzSupport::fail("a refused strip changed the font");
   }
   if (FrameAllocator::getWaterMark() != 0)
      FuzzSupport::fail("the import left frame memory taken");
   return 0;
}
