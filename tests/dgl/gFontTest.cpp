// Fonts: glyphs packed into sheets, text widths and line breaks, the ".uft" cache written and read back, damaged caches refused.
#include "dgl/fontTestSupport.h"

#include <zlib.h>

#include <set>

#include "core/memStream.h"
#include "support/printedLines.h"

namespace
{
   /// A font's ".uft" bytes.
   std::string fontFileBytes(GFont& font)
   {
      std::vector<U8> buffer(4 * 1024 * 1024);
      MemStream stream(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(font.write(stream));
      return std::string(reinterpret_cast<const char*>(buffer.data()), stream.getPosition());
   }

   bool readBytes(GFont& font, const std::string& bytes)
   {
      std::string copy = bytes;
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      return font.read(stream);
   }

   void putU32(std::string& bytes, size_t at, U32 value)
   {
      for (U32 i = 0; i < 4; i++)
         bytes[at + i] = char(U8(value >> (8 * i)));
   }
   U32 getU32(const std::string& bytes, size_t at)
   {
      U32 value = 0;
      for (U32 i = 0; i < 4; i++)
         value |= U32(U8(bytes[at + i])) << (8 * i);
      return value;
   }

   /// Where the fields of a ".uft" image lie.
   struct Layout
   {
      size_t glyphCount; // N
      size_t records;    // first glyph record
      size_t sheetCount; // S
      size_t cursor;     // cursor x, y, sheet, then F, L
      size_t remapSize;  // C
   };
   Layout layoutOf(const std::string& bytes)
   {
      Layout layout;
      layout.glyphCount = 4 + 1 + U8(bytes[4]) + 24;
      layout.records = layout.glyphCount + 4;
      layout.sheetCount = layout.records + 30 * size_t(getU32(bytes, layout.glyphCount));
      // The sheets are PNGs: the cursor follows the last image's end chunk and its CRC.
      layout.cursor = bytes.rfind("IEND") + 8;
      layout.remapSize = layout.cursor + 20;
      return layout;
   }
}

// A new font takes its metrics from the face and packs the first glyph at the top left of its first sheet.
TEST_F(FontTest, NewFontAndItsFirstGlyph)
{
   Resource<GFont> font = makeFont();
   ASSERT_FALSE(font.isNull());
   EXPECT_EQ(font->getHeight(), 20);
   EXPECT_EQ(font->getBaseline(), 16);
   EXPECT_EQ(font->getAscent(), 16);
   EXPECT_EQ(font->getDescent(), 4);
   EXPECT_STREQ(font->getCacheFile(), "fonts/DejaVu Sans 20 (ansi).uft");
   EXPECT_EQ(font->getSheetCount(), 1u);
   EXPECT_FALSE(font->isDirty());

   const CharInfo& a = font->getCharInfo('A');
   EXPECT_EQ(a.sheetIndex, 0);
   EXPECT_EQ(a.sheetX, 0);
   EXPECT_EQ(a.sheetY, 0);
   EXPECT_EQ(font->getRemap('A'), 0);
   EXPECT_TRUE(font->isDirty());
   const SourceGlyph source = sourceGlyph("DejaVu Sans", 20, 'A');
   EXPECT_EQ(a.advance, source.info.advance);
   EXPECT_EQ(boxPixels(*font, a), source.coverage);

   // A code the face lacks is the face's missing-glyph picture; only code 0 gives an all-zero
   // record and stays unmapped.
   const CharInfo& lacking = font->getCharInfo(0xFFFF);
   EXPECT_EQ(lacking.advance, sourceGlyph("DejaVu Sans", 20, 0xFFFF).info.advance);
   EXPECT_GT(lacking.width, 0);
   EXPECT_GE(font->getRemap(0xFFFF), 0);
   const CharInfo& none = font->getCharInfo(0);
   EXPECT_EQ(none.advance, 0);
   EXPECT_EQ(none.width, 0);
   EXPECT_EQ(font->getRemap(0), -1);

   // The same face and size from the resource manager is the same font.
   Resource<GFont> again = makeFont();
   EXPECT_EQ(again.getObject(), font.getObject());
}

// Hundreds of glyphs over several sheets: every box lies inside its sheet, no two overlap, and
// each holds exactly the face's coverage for its code.
TEST_F(FontTest, PackedGlyphsStayApartAndWhole)
{
   Resource<GFont> font = makeFont("DejaVu Sans", 48);
   ASSERT_FALSE(font.isNull());
   std::unique_ptr<PlatformFont> source(PlatformFont::createFont("DejaVu Sans", 48, 0));
   ASSERT_TRUE(source);
   for (UTF16 code = 0x21; code < 0x180; code++)
      font->getCharInfo(code);
   ASSERT_GT(font->getSheetCount(), 3u);

   struct Box
   {
      S32 sheet, x0, y0, x1, y1;
   };
   std::vector<Box> boxes;
   for (UTF16 code = 0x21; code < 0x180; code++)
   {
      const S32 index = font->getRemap(code);
      if (index < 0)
         continue;
      const CharInfo& glyph = font->getGlyph(U32(index));
      if (glyph.width == 0)
         continue;
      ASSERT_GE(glyph.sheetIndex, 0);
      ASSERT_LE(glyph.sheetX + glyph.width, 256);
      ASSERT_LE(glyph.sheetY + glyph.height, 256);
      const CharInfo& expected = source->getCharInfo(code);
      const std::string coverage(reinterpret_cast<const char*>(expected.coverage),
                                 size_t(expected.width * expected.height));
      delete[] expected.coverage;
      EXPECT_EQ(boxPixels(*font, glyph), coverage) << "code " << U32(code);
      boxes.push_back(
         { glyph.sheetIndex, glyph.sheetX, glyph.sheetY, glyph.sheetX + glyph.width, glyph.sheetY + glyph.height });
   }
   for (size_t i = 0; i < boxes.size(); i++)
      for (size_t j = i + 1; j < boxes.size(); j++)
      {
         const Box& a = boxes[i];
         const Box& b = boxes[j];
         const bool apart = a.sheet != b.sheet || a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
         ASSERT_TRUE(apart) << "glyph boxes " << i << " and " << j << " overlap";
      }
}

TEST_F(FontTest, WidthsAndExtents)
{
   Resource<GFont> font = makeFont();
   ASSERT_FALSE(font.isNull());
   const S32 a = sourceGlyph("DejaVu Sans", 20, 'A').info.advance;
   const S32 b = sourceGlyph("DejaVu Sans", 20, 'B').info.advance;
   const S32 eAcute = sourceGlyph("DejaVu Sans", 20, 0xE9).info.advance;
   const S32 tab = sourceGlyph("DejaVu Sans", 20, '\t').info.advance;
   const S32 lacking = sourceGlyph("DejaVu Sans", 20, 0xFFFF).info.advance;

   EXPECT_EQ(font->getTextWidth("AB"), U32(a + b));
   EXPECT_EQ(font->getTextWidth(""), 0u);
   EXPECT_EQ(font->getTextWidth(nullptr), 0u);
   // With a platform font the tab's own glyph counts, and so does a code the face lacks.
   EXPECT_EQ(font->getTextWidth("A\tB"), U32(a + tab + b));
   EXPECT_EQ(font->getTextWidth("A\xef\xbf\xbf"
                                "B"),
             U32(a + lacking + b));
   // UTF-8 is measured by characters; n counts UTF-16 units.
   EXPECT_EQ(font->getTextWidth("\xc3\xa9\xc3\xa9"), U32(2 * eAcute));
   const UTF16 units[] = { 'A', 'B', 'A', 0 };
   EXPECT_EQ(font->getTextWidthN(units, 2), U32(a + b));
   EXPECT_EQ(font->getTextWidthN(units, 10), U32(2 * a + b));

   // An 'f' reaches past its advance: the extent of text ending in it adds the overhang.
   const SourceGlyph f = sourceGlyph("DejaVu Sans", 20, 'f');
   ASSERT_GT(f.info.width, f.info.advance);
   EXPECT_EQ(font->getTextExtent("Af"), U32(a + f.info.width));
   EXPECT_EQ(font->getTextExtent("fA"), U32(f.info.advance + a));

   // Without a platform font and without a tab glyph, the tab counts three spaces; a code the
   // font does not map counts nothing.
   {
      Resource<GFont> unused = makeFont("DejaVu Sans", 22);
      ASSERT_FALSE(unused.isNull());
      unused->getTextWidth("A B");
      unused.purge(); // the last user: the dirty font writes its cache
   }
   PlatformFont::setSourceEnabled(false);
   Resource<GFont> cached = makeFont("DejaVu Sans", 22);
   PlatformFont::setSourceEnabled(true);
   ASSERT_FALSE(cached.isNull());
   ASSERT_FALSE(cached->hasPlatformFont());
   const S32 a22 = sourceGlyph("DejaVu Sans", 22, 'A').info.advance;
   const S32 b22 = sourceGlyph("DejaVu Sans", 22, 'B').info.advance;
   const S32 space22 = sourceGlyph("DejaVu Sans", 22, ' ').info.advance;
   EXPECT_EQ(cached->getTextWidth("A\tB"), U32(a22 + 3 * space22 + b22));
   EXPECT_EQ(cached->getTextWidth("AzB"), U32(a22 + b22));
}

TEST_F(FontTest, LineBreaks)
{
   Resource<GFont> font = makeFont("DejaVu Sans Mono", 20);
   ASSERT_FALSE(font.isNull());
   const U32 advance = U32(font->getCharInfo('a').advance);
   const UTF16 text[] = { 'a', 'b', ' ', 'c', 'd', 0 };
   EXPECT_EQ(font->findLineBreak(text, 5, 4 * advance, true), 3u);
   EXPECT_EQ(font->findLineBreak(text, 5, 4 * advance, false), 4u);
   EXPECT_EQ(font->findLineBreak(text, 5, 5 * advance, true), 5u);
   EXPECT_EQ(font->findLineBreak(text, 9, 50 * advance, true), 5u); // stops at the terminator
   EXPECT_EQ(font->findLineBreak(text, 5, 0, true), 0u);
   const UTF16 tabbed[] = { 'a', '\t', 'b', 'c', 0 };
   EXPECT_EQ(font->findLineBreak(tabbed, 4, 3 * advance, true), 2u); // a tab breaks like a space

   Vector<U32> starts, lengths;
   font->wrapString("one two three\nfour", 9 * advance, starts, lengths);
   ASSERT_EQ(starts.size(), 3u);
   EXPECT_EQ(starts[0], 0u);
   EXPECT_EQ(lengths[0], 7u); // "one two"
   EXPECT_EQ(starts[1], 8u);
   EXPECT_EQ(lengths[1], 5u); // "three", ended by the newline
   EXPECT_EQ(starts[2], 14u);
   EXPECT_EQ(lengths[2], 4u);                                    // "four"
   font->wrapString("abcdefghij", 4 * advance, starts, lengths); // no blank: cut where it stops fitting
   ASSERT_EQ(starts.size(), 3u);
   EXPECT_EQ(lengths[0], 4u);
   EXPECT_EQ(starts[2], 8u);
   EXPECT_EQ(lengths[2], 2u);
   font->wrapString("abc", 1, starts, lengths); // narrower than 'W': nothing
   EXPECT_EQ(starts.size(), 0u);
}

// A font saved as its cache and loaded again is the same font. Loading it asks the system for its
// platform font at once: switched off, the face and its fallback are asked once each there and
// never again; switched on, glyphs the cache lacks are added.
TEST_F(FontTest, CacheReloadsWithItsPlatformFont)
{
   std::vector<std::string> sheets;
   std::vector<std::vector<S32>> glyphRecords;
   std::vector<S32> remap;
   U32 width = 0;
   const char* text = "Hello, World! 0123456789 \xc3\xa9\xc3\xa0";
   {
      Resource<GFont> font = makeFont();
      ASSERT_FALSE(font.isNull());
      width = font->getTextExtent(text);
      sheets = sheetPixels(*font);
      glyphRecords = records(*font);
      for (U32 code = 0; code < GFont::CodeCount; code++)
         remap.push_back(font->getRemap(UTF16(code)));
      font.purge(); // the last user: the dirty font writes its cache
   }
   ASSERT_TRUE(exists(path("fonts/DejaVu Sans 20 (ansi).uft")));

   {
      PlatformFont::setSourceEnabled(false);
      const U32 asked = PlatformFont::getCreateCount();
      clearErrors();
      Resource<GFont> font = makeFont();
      ASSERT_FALSE(font.isNull());
      EXPECT_EQ(PlatformFont::getCreateCount(), asked + 2);
      EXPECT_TRUE(errorPrinted("Font fallback utterly failed."));
      EXPECT_FALSE(font->hasPlatformFont());
      EXPECT_EQ(font->getTextExtent(text), width);
      EXPECT_EQ(sheetPixels(*font), sheets);
      EXPECT_EQ(records(*font), glyphRecords);
      for (U32 code = 0; code < GFont::CodeCount; code++)
         ASSERT_EQ(font->getRemap(UTF16(code)), remap[code]) << code;
      EXPECT_EQ(font->getHeight(), 20);
      EXPECT_EQ(font->getBaseline(), 16);
      EXPECT_STREQ(font->getFaceName(), "DejaVu Sans");

      // A glyph the cache lacks is not made, and the system is not asked again.
      EXPECT_EQ(font->getCharInfo('Z').advance, 0);
      EXPECT_EQ(font->getRemap('Z'), -1);
      EXPECT_EQ(PlatformFont::getCreateCount(), asked + 2);
      EXPECT_FALSE(font->isDirty());
      font.purge();
   }

   PlatformFont::setSourceEnabled(true);
   const U32 asked = PlatformFont::getCreateCount();
   Resource<GFont> font = makeFont();
   ASSERT_FALSE(font.isNull());
   EXPECT_EQ(PlatformFont::getCreateCount(), asked + 1);
   EXPECT_TRUE(font->hasPlatformFont());
   EXPECT_EQ(records(*font), glyphRecords);
   EXPECT_EQ(font->getCharInfo('Z').advance, sourceGlyph("DejaVu Sans", 20, 'Z').info.advance);
   EXPECT_GE(font->getRemap('Z'), 0);
   EXPECT_TRUE(font->isDirty());
}

TEST_F(FontTest, FontWithoutCodesRoundTrips)
{
   Resource<GFont> font = makeFont();
   ASSERT_FALSE(font.isNull());
   const std::string bytes = fontFileBytes(*font);
   const Layout layout = layoutOf(bytes);
   EXPECT_EQ(getU32(bytes, layout.cursor + 12), 0x7FFFFFFFu);
   EXPECT_EQ(getU32(bytes, layout.cursor + 16), 0u);
   EXPECT_EQ(bytes.size(), layout.cursor + 20); // no remap block

   GFont copy;
   ASSERT_TRUE(readBytes(copy, bytes));
   for (U32 code = 0; code < GFont::CodeCount; code++)
      ASSERT_EQ(copy.getRemap(UTF16(code)), -1);
   EXPECT_EQ(copy.getSheetCount(), 1u);
}

// Every damaged cache is refused with a console error: wrong version, cuts anywhere, counts,
// boxes and indices that do not fit, a broken code map.
TEST_F(FontTest, DamagedCachesAreRefused)
{
   std::string good;
   {
      Resource<GFont> font = makeFont();
      ASSERT_FALSE(font.isNull());
      font->getTextWidth("AB");
      good = fontFileBytes(*font);
   }
   {
      GFont check;
      ASSERT_TRUE(readBytes(check, good));
      EXPECT_EQ(check.getGlyphCount(), 2u);
   }
   const Layout layout = layoutOf(good);
   ASSERT_EQ(getU32(good, layout.cursor + 12), U32('A'));
   ASSERT_EQ(getU32(good, layout.cursor + 16), U32('B'));

   auto compressedMap = [](std::vector<S32> entries)
   {
      std::string raw;
      for (S32 e : entries)
         for (S32 shift = 24; shift >= 0; shift -= 8)
            raw += char(U8(U32(e) >> shift));
      std::vector<U8> out(compressBound(uLong(raw.size())));
      uLongf size = out.size();
      compress2(out.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
      return std::string(reinterpret_cast<const char*>(out.data()), size);
   };
   auto withMap = [&](U32 first, U32 last, const std::string& data)
   {
      std::string bytes = good.substr(0, layout.cursor + 12);
      bytes.resize(bytes.size() + 12);
      putU32(bytes, layout.cursor + 12, first);
      putU32(bytes, layout.cursor + 16, last);
      putU32(bytes, layout.cursor + 20, U32(data.size()));
      return bytes + data;
   };
   auto patched = [&](size_t at, U32 value)
   {
      std::string bytes = good;
      putU32(bytes, at, value);
      return bytes;
   };

   struct Case
   {
      const char* what;
      std::string bytes;
   };
   // A file of another version is refused, as nothing the reader needs to report.
   for (const U32 version : { 2u, 4u })
   {
      clearErrors();
      GFont font;
      EXPECT_FALSE(readBytes(font, patched(0, version))) << version;
      EXPECT_TRUE(errors().empty()) << version;
   }

   std::vector<Case> cases = {
      { "zero height", patched(layout.glyphCount - 16, 0) },
      { "charset past the table", patched(layout.glyphCount - 20, 19) },
      { "glyph count past any font", patched(layout.glyphCount, 0xFFFFFFF0u) },
      { "more glyphs than the file holds", patched(layout.glyphCount, 3) },
      { "glyph outside its sheet", patched(layout.records + 2, 250) },
      { "glyph on a sheet that is not there", patched(layout.records, 0x00050005u) },
      { "glyph height past a sheet", patched(layout.records + 14, 300) },
      { "sheet count past the bound", patched(layout.sheetCount, 100000) },
      { "more sheets than the file holds", patched(layout.sheetCount, 2) },
      { "cursor on a sheet that is not there", patched(layout.cursor + 8, 7) },
      { "last code past the code space", withMap('A', 0x10000, compressedMap({ 0, 1 })) },
      { "no codes but a last code", withMap(0x7FFFFFFF, 5, "") },
      { "map of the wrong length", withMap('A', 'C', compressedMap({ 0, 1 })) },
      { "map naming a glyph that is not there", withMap('A', 'B', compressedMap({ 0, 99 })) },
      { "map of damaged data", withMap('A', 'B', "\x78\xda\x01\x02\x03\x04\x05\x06") },
      { "compressed size past the bound", patched(layout.remapSize, 0x7FFFFFFF) },
   };
   // Every cut of the file, a few bytes apart.
   for (size_t cut = 0; cut < good.size(); cut += 37)
      cases.push_back({ "cut", good.substr(0, cut) });
   // A sheet that is not a PNG.
   {
      std::string bytes = good;
      bytes[layout.sheetCount + 4 + 1] = 'X';
      cases.push_back({ "damaged sheet", bytes });
   }

   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      clearErrors();
      GFont font;
      EXPECT_FALSE(readBytes(font, c.bytes));
      EXPECT_FALSE(errors().empty());
      for (U32 code = 0; code < GFont::CodeCount; code += 97)
         ASSERT_LT(font.getRemap(UTF16(code)), S32(font.getGlyphCount()));
   }

   // Through the resource manager a damaged cache is no font, and GFont::create makes a new one over it.
   ScratchDirectory::writeFile(path("fonts/DejaVu Sans 22 (ansi).uft"), good.substr(0, good.size() / 2));
   clearErrors();
   EXPECT_EQ(gResourceManager->load("fonts/DejaVu Sans 22 (ansi).uft"), nullptr);
   EXPECT_TRUE(errorPrinted("GFont::read"));
   Resource<GFont> remade = makeFont("DejaVu Sans", 22);
   ASSERT_FALSE(remade.isNull());
   EXPECT_EQ(remade->getGlyphCount(), 0u);
}

// The font's own fallbacks when the system cannot make a face: lucida console, Monaco, Courier,
// then Helvetica, which is the last.
TEST_F(FontTest, PlatformFontFallbacks)
{
   PlatformFont::setSourceEnabled(false);
   const U32 asked = PlatformFont::getCreateCount();
   PrintedLines printed;
   EXPECT_EQ(GFont::createPlatformFont("Lucida Console", 20, 0), nullptr);
   EXPECT_EQ(PlatformFont::getCreateCount(), asked + 4);
   EXPECT_EQ(printed.occurrences("Loading platform font failed, trying font fallbacks..."), 4);
   EXPECT_EQ(printed.occurrences("Font fallback utterly failed."), 1);
   EXPECT_EQ(GFont::createPlatformFont("Tahoma", 20, 0), nullptr);
   EXPECT_EQ(PlatformFont::getCreateCount(), asked + 6);
   EXPECT_TRUE(makeFont().isNull());

   PlatformFont::setSourceEnabled(true);
   std::unique_ptr<PlatformFont> font(GFont::createPlatformFont("Lucida Console", 20, 0));
   EXPECT_TRUE(font);
}
