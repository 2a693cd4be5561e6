// Glyph strips: a font's glyphs side by side in one PNG for an image editor, and the way back into sheets.
//
// Only glyphs with a sheet and a box take part, in glyph order. Glyph i of a strip occupies a cut
// (width + 2 × padding + kerning) × (height + 2 × padding) starting where the cuts before it end;
// the glyph's pixels lie padding + kerning from the cut's left edge and padding from its top. Rows
// are placed by the baseline, so that every glyph stands on one line in the strip. The strip is
// as wide as every glyph's cut together, boxless glyphs' too, which leaves room at its right end.
#include <algorithm>
#include <cstring>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"

namespace
{
   /// Spacing beyond a sheet's side is refused silently on import: no cut that wide fits a sheet,
   /// and the cut arithmetic would overflow.
   constexpr U32 MaxSpacing = GFont::SheetSize;

   bool hasBox(const CharInfo& glyph)
   {
      return glyph.sheetIndex >= 0 && glyph.width > 0 && glyph.height > 0;
   }

   /// The strip's vertical extent around the baseline: top (<= 0) and bottom (>= 0) over every glyph.
   /// Rows are counted from the top, not from the line's top: a glyph reaching above the line
   /// (an accent on a capital) would otherwise fall off the strip and be lost.
   void stripRows(const Vector<CharInfo>& glyphs, S32 baseline, S32& top, S32& bottom)
   {
      top = 0;
      bottom = 0;
      for (const CharInfo& glyph : glyphs)
      {
         top = std::min(top, baseline - glyph.originY);
         bottom = std::max(bottom, baseline - glyph.originY + glyph.height);
      }
   }
}

bool GFont::exportStrip(const char* fileName, U32 padding, U32 kerning)
{
   // The strip takes the first sheet's format: without one there is none to take.
   if (mSheets.empty())
      return false;
   S32 top, bottom;
   stripRows(mGlyphs, mBaseline, top, bottom);
   U64 stripWidth = 0;
   for (const CharInfo& glyph : mGlyphs)
      stripWidth += U64(glyph.width) + 2 * U64(padding) + kerning;
   const U64 stripHeight = U64(bottom - top) + 2 * U64(padding);
   const BitmapFormat format = getSheetBitmap(0)->getFormat();
   // A strip of no pixels or more than a bitmap can hold would end the program in its allocation.
   if (stripWidth == 0 || stripWidth > U32(~0u) || stripHeight > U32(~0u) ||
       !GBitmap::canAllocate(U32(stripWidth), std::max(U32(stripHeight), 1u), format, false))
      return false;

   GBitmap strip(U32(stripWidth), U32(stripHeight), false, format);
   std::memset(strip.getWritableBits(), 0, strip.getWidth() * strip.getHeight() * strip.getBytesPerPixel());
   S32 penX = S32(padding + kerning);
   for (const CharInfo& glyph : mGlyphs)
   {
      if (!hasBox(glyph))
         continue;
      const RectI box(glyph.sheetX, glyph.sheetY, glyph.width, glyph.height);
      strip.blitRect(*getSheetBitmap(U32(glyph.sheetIndex)), box,
                     Point2I(penX, mBaseline - glyph.originY - top + S32(padding)));
      penX += S32(2 * padding + kerning) + glyph.width;
   }

   FileStream stream;
   if (!gResourceManager->openFileForWrite(stream, fileName))
   {
      Con::errorf("GFont::exportStrip - failed to open '%s' for writing.", fileName);
      return false;
   }
   const bool written = strip.writePNG(stream);
   stream.close();
   return written;
}

bool GFont::importStrip(const char* fileName, U32 padding, U32 kerning)
{
   if (padding > MaxSpacing || kerning > MaxSpacing)
      return false;
   Resource<GBitmap> loaded = GBitmap::loadByName(fileName);
   if (loaded.isNull())
   {
      Con::errorf("GFont::importStrip - could not load file '%s'!", fileName);
      return false;
   }
   GBitmap* strip = new GBitmap(*loaded);
   loaded.purge(); // an edited file read again must not come from the cache

   // Cut and check everything before the font changes: a strip that does not match leaves it as it was.
   struct Cut
   {
      U32 glyph;
      S32 x, y, width, height; // in the strip
      S32 sheet, sheetX, sheetY;
   };
   Vector<Cut> cuts;
   S32 top, bottom;
   stripRows(mGlyphs, mBaseline, top, bottom);
   const S32 sheetSize = S32(SheetSize);
   S64 x = 0;
   bool fits = true;
   for (U32 i = 0; i < mGlyphs.size() && fits; i++)
   {
      const CharInfo& glyph = mGlyphs[i];
      if (!hasBox(glyph))
         continue;
      Cut cut = { i,
                  S32(x),
                  mBaseline - glyph.originY - top,
                  glyph.width + S32(2 * padding + kerning),
                  glyph.height + S32(2 * padding),
                  0,
                  0,
                  0 };
      fits = cut.width <= sheetSize && cut.height <= sheetSize && cut.y >= 0 &&
             x + cut.width <= S64(strip->getWidth()) && S64(cut.y) + cut.height <= S64(strip->getHeight());
      cuts.push_back(cut);
      x += cut.width;
   }
   // Refused silently before the sheets are emptied: cuts outside the strip would lose the glyphs.
   if (!fits)
   {
      delete strip;
      return false;
   }

   // Shelves, tallest cuts first.
   std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.height > b.height; });
   S32 sheet = 0, rowX = 0, rowY = 0, rowHeight = 0;
   for (Cut& cut : cuts)
   {
      if (rowX + cut.width > sheetSize)
      {
         rowY += rowHeight;
         rowX = rowHeight = 0;
      }
      if (rowY + cut.height > sheetSize)
      {
         sheet++;
         rowX = rowY = rowHeight = 0;
      }
      cut.sheet = sheet;
      cut.sheetX = rowX;
      cut.sheetY = rowY;
      rowHeight = std::max(rowHeight, cut.height);
      rowX += cut.width;
   }
   // Refused silently: sheets past the font's table would be lost with their glyphs.
   if (U32(sheet) + 1 > MaxSheets)
   {
      delete strip;
      return false;
   }

   releaseSheets();
   for (S32 i = 0; i <= sheet; i++)
      addSheet(nullptr, strip->getFormat(), false);
   for (const Cut& cut : cuts)
   {
      mSheets[U32(cut.sheet)].getBitmap()->blitRect(*strip, RectI(cut.x, cut.y, cut.width, cut.height),
                                                    Point2I(cut.sheetX, cut.sheetY));
      CharInfo& glyph = mGlyphs[cut.glyph];
      glyph.sheetIndex = S16(cut.sheet);
      glyph.sheetX = cut.sheetX;
      glyph.sheetY = cut.sheetY;
      glyph.width = cut.width;
      glyph.height = cut.height;
      glyph.advance += S32(kerning);
      // The box grew by the margins; the origin moves with it so the glyph draws where it did.
      glyph.originX -= S32(padding + kerning);
      glyph.originY += S32(padding);
   }
   for (U32 i = 0; i < mSheets.size(); i++)
      refreshSheet(i);
   delete strip;

   // New glyphs continue the last shelf instead of overwriting imported ones.
   mCurrentSheet = sheet;
   mCurrentX = rowX;
   mCurrentY = rowY;
   mRowHeight = rowHeight;
   return true;
}
