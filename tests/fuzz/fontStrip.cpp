// Fuzz target of the glyph strip import: a damaged or mismatched strip leaves the font as it was, an
// accepted one gives glyphs that lie on their sheets and a font that exports and imports itself again.
//
// Input: padding byte, kerning byte (each taken modulo 68, so that a few values lie past the largest
// spacing the import takes), then the PNG file. The target mends the file's chunk CRCs so that mutations
// reach the import instead of stopping at the PNG reader's check (whose own target covers bad CRCs).
#include <vector>

#include "core/fileStream.h"
#include "fontStripFuzz.h"
#include "fuzzSupport.h"

namespace
{
   constexpr const char* StripFile = "strips/strip.png";
   constexpr const char* RoundTripFile = "strips/again.png";

   const std::vector<U8>& fontFile()
   {
      static const std::vector<U8> bytes = [] {
         std::vector<U8> made = FontStripFuzz::makeFontFile();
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
            pixels.insert(pixels.end(), bits, bits + sheet->getWidth() * sheet->getHeight() * sheet->getBytesPerPixel());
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

   bool writeStrip(const uint8_t* data, size_t size)
   {
      std::vector<U8> png(data, data + size);
      FontStripFuzz::mendChunkCrcs(png);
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
      {
         const CharInfo& glyph = font.getGlyph(i);
         if (glyph.sheetIndex < 0)
            continue;
         if (U32(glyph.sheetIndex) >= font.getSheetCount())
            FuzzSupport::fail("a glyph names a sheet that is not there");
         const GBitmap* sheet = font.getSheetBitmap(U32(glyph.sheetIndex));
         if (glyph.sheetX < 0 || glyph.sheetY < 0 || glyph.width < 0 || glyph.height < 0 ||
             U32(glyph.sheetX + glyph.width) > sheet->getWidth() || U32(glyph.sheetY + glyph.height) > sheet->getHeight())
            FuzzSupport::fail("a glyph's box leaves its sheet");
      }
      if (font.getTextExtent(FontStripFuzz::Glyphs) == 0)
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
   FontStripFuzz::initFonts();
   const std::vector<U8>& file = fontFile();
   if (size < 2 || size > 0x100000)
      return 0;
   const U32 padding = data[0] % 68, kerning = data[1] % 68;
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
