// Glyph strips: exported as PNG, edited by ImageMagick, imported back into the font's sheets.
#include "dgl/fontTestSupport.h"

#include <fstream>
#include <iterator>

namespace
{
   class FontStripTest : public FontTest
   {
   protected:
      /// A font holding "AB" whose strip is exported with the given spacing; the strip's size.
      Resource<GFont> fontWithStrip(U32 padding, U32 kerning, U32& width, U32& height)
      {
         Resource<GFont> font = makeFont();
         font->getTextWidth("AB");
         EXPECT_TRUE(font->exportStrip("fonts/strip.png", padding, kerning));
         std::unique_ptr<GBitmap> strip = load("fonts/strip.png", &GBitmap::readPNG);
         EXPECT_TRUE(strip);
         width = strip ? strip->getWidth() : 0;
         height = strip ? strip->getHeight() : 0;
         return font;
      }

      /// The font's 'A' and 'B' as they are before an import, and A's pixels.
      struct GlyphsAB
      {
         CharInfo a, b;
         std::string aPixels;
      };
      static GlyphsAB glyphsAB(GFont& font)
      {
         GlyphsAB glyphs{ font.getCharInfo('A'), font.getCharInfo('B'), {} };
         glyphs.aPixels = boxPixels(font, glyphs.a);
         return glyphs;
      }

      /// Writes `out`, the exported strip of a font holding "AB" (no spacing) with B's cut filled
      /// with `fill` (ImageMagick's colour name, and its output prefix such as "PNG32:").
      bool fillCutOfB(const GFont& font, const CharInfo& a, const CharInfo& b, const std::string& fill,
                      const std::string& out)
      {
         const S32 bTop = font.getBaseline() - b.originY;
         return convert("fonts/strip.png -fill " + fill + " -draw 'rectangle " + std::to_string(a.width) + "," +
                        std::to_string(bTop) + " " + std::to_string(a.width + b.width - 1) + "," +
                        std::to_string(bTop + b.height - 1) + "' " + out);
      }
   };
}

// The strip is every glyph side by side on one baseline; an edit of one glyph's cut changes that
// glyph and no other, and sizes and advances stay.
TEST_F(FontStripTest, EditedGlyphsComeBackAndOnlyThey)
{
   U32 width, height;
   Resource<GFont> font = fontWithStrip(0, 0, width, height);
   ASSERT_FALSE(font.isNull());
   const GlyphsAB glyphs = glyphsAB(*font);
   const CharInfo &a = glyphs.a, &b = glyphs.b;
   const std::string& aPixels = glyphs.aPixels;
   EXPECT_EQ(width, U32(a.width + b.width));
   EXPECT_EQ(height, U32(font->getBaseline())); // rows from the line's top to the baseline both stand on

   // The strip holds the glyphs as they are: 'B' right after 'A', tops by their origins.
   const std::string grey = decode(path("fonts/strip.png"), "gray");
   ASSERT_EQ(grey.size(), size_t(width * height));
   for (S32 y = 0; y < a.height; y++)
      EXPECT_EQ(grey.substr(size_t((font->getBaseline() - a.originY + y) * S32(width)), size_t(a.width)),
                aPixels.substr(size_t(y * a.width), size_t(a.width)));

   // Fill B's cut with full coverage.
   ASSERT_TRUE(fillCutOfB(*font, a, b, "white", "fonts/edited.png"));
   ASSERT_TRUE(font->importStrip("fonts/edited.png", 0, 0));

   const CharInfo& newA = font->getCharInfo('A');
   const CharInfo& newB = font->getCharInfo('B');
   EXPECT_EQ(boxPixels(*font, newA), aPixels);
   EXPECT_EQ(boxPixels(*font, newB), std::string(size_t(b.width * b.height), char(255)));
   for (const auto& [before, after] : { std::pair(a, newA), std::pair(b, newB) })
   {
      EXPECT_EQ(after.width, before.width);
      EXPECT_EQ(after.height, before.height);
      EXPECT_EQ(after.advance, before.advance);
      EXPECT_EQ(after.originX, before.originX);
      EXPECT_EQ(after.originY, before.originY);
   }
   EXPECT_TRUE(font->isDirty()); // from the glyphs added before the import

   // Glyphs added afterwards go beside the imported ones, not over them.
   const CharInfo& c = font->getCharInfo('C');
   EXPECT_EQ(boxPixels(*font, c), sourceGlyph("DejaVu Sans", 20, 'C').coverage);
   EXPECT_EQ(boxPixels(*font, font->getCharInfo('A')), aPixels);
   EXPECT_EQ(boxPixels(*font, font->getCharInfo('B')), std::string(size_t(b.width * b.height), char(255)));
}

// An import does not mark the font for writing: a font loaded clean from its cache stays clean,
// and the cache file is left as it was when the font goes.
TEST_F(FontStripTest, AnImportLeavesTheCacheFileAlone)
{
   const std::string cacheFile = path("fonts/DejaVu Sans 20 (ansi).uft");
   CharInfo a, b;
   {
      U32 width, height;
      Resource<GFont> font = fontWithStrip(0, 0, width, height);
      ASSERT_FALSE(font.isNull());
      a = font->getCharInfo('A');
      b = font->getCharInfo('B');
      ASSERT_TRUE(fillCutOfB(*font, a, b, "white", "fonts/edited.png"));
      font.purge(); // the last user: the font, dirty with its new glyphs, writes its cache
   }
   const std::string cached = ScratchDirectory::readFile(cacheFile);
   ASSERT_FALSE(cached.empty());

   {
      Resource<GFont> font = makeFont();
      ASSERT_FALSE(font.isNull());
      font->getTextWidth("AB");
      ASSERT_FALSE(font->isDirty());
      ASSERT_TRUE(font->importStrip("fonts/edited.png", 0, 0));
      EXPECT_EQ(boxPixels(*font, font->getCharInfo('B')), std::string(size_t(b.width * b.height), char(255)));
      EXPECT_FALSE(font->isDirty());
      font.purge();
   }
   EXPECT_EQ(ScratchDirectory::readFile(cacheFile), cached);
}

// With padding and kerning every box grows by its margins, the glyph's pixels sit inside them,
// and the origin moves so that the glyph draws where it did; the advance grows by the kerning.
TEST_F(FontStripTest, PaddingAndKerningKeepGlyphsInPlace)
{
   const U32 padding = 2, kerning = 1;
   U32 width, height;
   Resource<GFont> font = fontWithStrip(padding, kerning, width, height);
   ASSERT_FALSE(font.isNull());
   const CharInfo a = font->getCharInfo('A');
   const CharInfo b = font->getCharInfo('B');
   const std::string pixels[] = { boxPixels(*font, a), boxPixels(*font, b) };
   EXPECT_EQ(width, U32(a.width + b.width) + 2 * (2 * padding + kerning));
   ASSERT_TRUE(font->importStrip("fonts/strip.png", padding, kerning));

   const CharInfo* before[] = { &a, &b };
   const UTF16 codes[] = { 'A', 'B' };
   for (U32 i = 0; i < 2; i++)
   {
      const CharInfo& old = *before[i];
      const CharInfo& now = font->getCharInfo(codes[i]);
      EXPECT_EQ(now.width, old.width + S32(2 * padding + kerning));
      EXPECT_EQ(now.height, old.height + S32(2 * padding));
      EXPECT_EQ(now.advance, old.advance + S32(kerning));
      EXPECT_EQ(now.originX + S32(padding + kerning), old.originX);
      EXPECT_EQ(now.originY - S32(padding), old.originY);
      // The old pixels inside, nothing in the margins.
      const std::string box = boxPixels(*font, now);
      std::string inner, margins;
      for (S32 y = 0; y < now.height; y++)
         for (S32 x = 0; x < now.width; x++)
         {
            const bool inside = x >= S32(padding + kerning) && x < S32(padding + kerning) + old.width &&
                                y >= S32(padding) && y < S32(padding) + old.height;
            (inside ? inner : margins) += box[size_t(y * now.width + x)];
         }
      EXPECT_EQ(inner, pixels[i]);
      EXPECT_EQ(margins, std::string(margins.size(), '\0'));
   }
}

// The strip is as wide as every glyph's cut, a space's (no box) too; only boxed glyphs are cut
// from it, so the space's share stays empty at the right end and the strip imports again.
TEST_F(FontStripTest, BoxlessGlyphsWidenTheStripAtItsEnd)
{
   Resource<GFont> font = makeFont("DejaVu Sans", 24);
   ASSERT_FALSE(font.isNull());
   font->getTextWidth("A B");
   const CharInfo a = font->getCharInfo('A'), b = font->getCharInfo('B');
   ASSERT_EQ(font->getCharInfo(' ').width, 0);
   const U32 padding = 2, kerning = 1;
   ASSERT_TRUE(font->exportStrip("fonts/spaced.png", padding, kerning));
   std::unique_ptr<GBitmap> strip = load("fonts/spaced.png", &GBitmap::readPNG);
   ASSERT_TRUE(strip);
   EXPECT_EQ(strip->getWidth(), U32(a.width + b.width) + 3 * (2 * padding + kerning));
   const U32 used = U32(a.width + b.width) + 2 * (2 * padding + kerning);
   for (U32 y = 0; y < strip->getHeight(); y++)
      for (U32 x = used; x < strip->getWidth(); x++)
         ASSERT_EQ(*strip->getAddress(x, y), 0) << x << "," << y;
   EXPECT_TRUE(font->importStrip("fonts/spaced.png", padding, kerning));
   EXPECT_EQ(font->getCharInfo('B').width, b.width + S32(2 * padding + kerning));
}

// A strip that does not hold the font's glyphs, or no image at all, leaves the font as it was.
TEST_F(FontStripTest, UnfitStripsAreRefused)
{
   U32 width, height;
   Resource<GFont> font = fontWithStrip(0, 0, width, height);
   ASSERT_FALSE(font.isNull());
   const auto recordsBefore = records(*font);
   const auto sheetsBefore = sheetPixels(*font);

   ASSERT_TRUE(convert("-size 4x4 xc:black fonts/small.png"));
   EXPECT_FALSE(font->importStrip("fonts/small.png", 0, 0));
   EXPECT_FALSE(errorPrinted("GFont::importStrip"));         // refused, and only a file that will not load is said
   EXPECT_FALSE(font->importStrip("fonts/strip.png", 3, 0)); // the spacing it was not made with
   ScratchDirectory::writeFile(path("fonts/junk.png"), "not an image at all");
   clearErrors();
   EXPECT_FALSE(font->importStrip("fonts/junk.png", 0, 0));
   EXPECT_TRUE(errorPrinted("GFont::importStrip - could not load file 'fonts/junk.png'!"));
   EXPECT_FALSE(font->importStrip("fonts/missing.png", 0, 0));
   clearErrors();
   EXPECT_FALSE(font->importStrip("fonts/strip.png", 1000, 0));
   EXPECT_FALSE(errorPrinted("GFont::importStrip"));
   // A strip of more bytes than a bitmap can hold is not made, and nothing is said of it.
   EXPECT_FALSE(font->exportStrip("fonts/wide.png", 0, 100000000));
   EXPECT_FALSE(errorPrinted("GFont::exportStrip"));
   EXPECT_FALSE(font->exportStrip("/tmp/outside.png", 0, 0));
   EXPECT_EQ(records(*font), recordsBefore);
   EXPECT_EQ(sheetPixels(*font), sheetsBefore);
}

// Padding and kerning have no limit of their own: every glyph's cut grows by them, also past
// 16384 pixels (the size is read from the PNG header, as no image file that wide is read back).
TEST_F(FontStripTest, WideSpacingWidensTheStrip)
{
   U32 width, height;
   Resource<GFont> font = fontWithStrip(0, 0, width, height);
   ASSERT_FALSE(font.isNull());
   const U32 glyphs = font->getGlyphCount();
   ASSERT_GT(glyphs, 0u);
   auto headerWord = [](const std::string& bytes, size_t at)
   {
      U32 value = 0;
      for (size_t i = at; i < at + 4 && i < bytes.size(); i++)
         value = value << 8 | U8(bytes[i]);
      return value;
   };
   const struct
   {
      U32 padding, kerning;
   } rows[] = { { 0, 1000 }, { 300, 0 }, { 257, 257 }, { 0, 20000 } };
   for (const auto& row : rows)
   {
      EXPECT_TRUE(font->exportStrip("fonts/wide.png", row.padding, row.kerning)) << row.padding << " " << row.kerning;
      std::ifstream file("fonts/wide.png", std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      ASSERT_GE(bytes.size(), 24u);
      EXPECT_EQ(bytes.substr(12, 4), "IHDR");
      EXPECT_EQ(headerWord(bytes, 16), width + glyphs * (2 * row.padding + row.kerning));
      EXPECT_EQ(headerWord(bytes, 20), height + 2 * row.padding);
   }
}

// Sheets are made in the strip's format: a coloured strip stays coloured, in the font, in glyphs
// added after it, and in the font's cache file.
TEST_F(FontStripTest, ColouredStripsStayColoured)
{
   U32 width, height;
   Resource<GFont> font = fontWithStrip(0, 0, width, height);
   ASSERT_FALSE(font.isNull());
   const GlyphsAB glyphs = glyphsAB(*font);
   const CharInfo &a = glyphs.a, &b = glyphs.b;
   const std::string& aPixels = glyphs.aPixels;

   // B's cut painted red, saved with colour and alpha.
   ASSERT_TRUE(fillCutOfB(*font, a, b, "red", "PNG32:fonts/red.png"));
   ASSERT_TRUE(font->importStrip("fonts/red.png", 0, 0));
   ASSERT_GE(font->getSheetCount(), 1u);
   for (U32 i = 0; i < font->getSheetCount(); i++)
      EXPECT_EQ(font->getSheetBitmap(i)->getFormat(), RGBA);

   auto colorAt = [&](const CharInfo& glyph, S32 x, S32 y)
   {
      ColorI c;
      EXPECT_TRUE(
         font->getSheetBitmap(U32(glyph.sheetIndex))->getColor(U32(glyph.sheetX + x), U32(glyph.sheetY + y), c));
      return c;
   };
   auto expectColours = [&](const CharInfo& newA, const CharInfo& newB)
   {
      for (S32 y = 0; y < newB.height; y++)
         for (S32 x = 0; x < newB.width; x++)
            ASSERT_EQ(colorAt(newB, x, y), ColorI(255, 0, 0, 255)) << x << "," << y;
      for (S32 y = 0; y < newA.height; y++)
         for (S32 x = 0; x < newA.width; x++)
         {
            const U8 g = U8(aPixels[size_t(y * newA.width + x)]);
            ASSERT_EQ(colorAt(newA, x, y), ColorI(g, g, g, 255)) << x << "," << y;
         }
   };
   expectColours(font->getCharInfo('A'), font->getCharInfo('B'));

   // A glyph added afterwards lies on a colour sheet as white of its coverage.
   const CharInfo c = font->getCharInfo('C');
   const std::string coverage = sourceGlyph("DejaVu Sans", 20, 'C').coverage;
   ASSERT_EQ(coverage.size(), size_t(c.width * c.height));
   for (S32 y = 0; y < c.height; y++)
      for (S32 x = 0; x < c.width; x++)
         ASSERT_EQ(colorAt(c, x, y), ColorI(255, 255, 255, U8(coverage[size_t(y * c.width + x)])));
   // Sheets opened for later glyphs take the same format, so every glyph goes into a strip.
   for (UTF16 code = 0x21; code < 0x250; code++)
      font->getCharInfo(code);
   ASSERT_GT(font->getSheetCount(), 1u);
   for (U32 i = 0; i < font->getSheetCount(); i++)
      EXPECT_EQ(font->getSheetBitmap(i)->getFormat(), RGBA) << i;

   // The cache file keeps the colour.
   font.purge(); // the last user: the dirty font writes its cache
   Resource<GFont> reloaded = makeFont();
   ASSERT_FALSE(reloaded.isNull());
   font = reloaded;
   EXPECT_EQ(font->getSheetBitmap(0)->getFormat(), RGBA);
   expectColours(font->getCharInfo('A'), font->getCharInfo('B'));
}
