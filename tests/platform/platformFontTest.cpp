// The glyph source on the system's fonts: faces chosen by name with fallbacks, metrics and coverage of known glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/platformFont.h"
#include "support/testFonts.h"

namespace
{
   class PlatformFontTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PlatformFont::setSourceEnabled(true);
      }

      static std::unique_ptr<PlatformFont> make(const char* face, U32 size)
      {
         return std::unique_ptr<PlatformFont>(PlatformFont::createFont(face, size, 0));
      }

      /// A glyph's record with its coverage in a string (the record itself is reused by the next call).
      struct Glyph
      {
         CharInfo info;
         std::string coverage;
      };
      static Glyph glyph(const PlatformFont& font, UTF16 code)
      {
         Glyph g{ font.getCharInfo(code), {} };
         if (g.info.coverage)
         {
            g.coverage.assign(reinterpret_cast<const char*>(g.info.coverage), size_t(g.info.width * g.info.height));
            delete[] g.info.coverage;
            g.info.coverage = nullptr;
         }
         return g;
      }
   };
}

// The cell is the size asked for; glyphs of DejaVu Sans at 20 pixels stand where the face puts them.
TEST_F(PlatformFontTest, MetricsOfKnownGlyphs)
{
   auto font = make("DejaVu Sans", 20);
   ASSERT_TRUE(font);
   EXPECT_EQ(font->getHeight(), 20);
   EXPECT_EQ(font->getBaseline(), 16); // ascent 1901 of 2384 units

   // Capitals sit on the baseline; 'g' and 'j' reach below it, 'j' left of the pen.
   const Glyph a = glyph(*font, 'A');
   EXPECT_EQ(a.info.sheetIndex, -1);
   EXPECT_EQ(a.info.height, 13);
   EXPECT_EQ(a.info.originY, a.info.height);
   EXPECT_EQ(a.info.advance, 12);
   const Glyph g = glyph(*font, 'g');
   EXPECT_LT(g.info.originY, g.info.height);
   const Glyph j = glyph(*font, 'j');
   EXPECT_LT(j.info.originX, 0);
   EXPECT_GT(j.info.height - j.info.originY, 0);

   // Coverage: rows top first, empty to full; the vertical stem of 'l' is solid somewhere on every row.
   const Glyph l = glyph(*font, 'l');
   ASSERT_EQ(l.coverage.size(), size_t(l.info.width * l.info.height));
   for (S32 row = 0; row < l.info.height; row++)
   {
      U8 darkest = 0;
      for (S32 x = 0; x < l.info.width; x++)
         darkest = std::max(darkest, U8(l.coverage[size_t(row * l.info.width + x)]));
      EXPECT_GE(darkest, 200) << "row " << row;
   }
   // 'A' is empty at the top corners and inked along its bottom row's feet.
   ASSERT_EQ(a.coverage.size(), size_t(a.info.width * a.info.height));
   EXPECT_EQ(U8(a.coverage[0]), 0);
   EXPECT_EQ(U8(a.coverage[size_t(a.info.width - 1)]), 0);
   EXPECT_GT(U8(a.coverage[size_t((a.info.height - 1) * a.info.width)]), 0);

   // Proportional widths.
   EXPECT_GT(glyph(*font, 'M').info.advance, glyph(*font, 'i').info.advance);
}

// A space has nothing to draw: a blank glyph on sheet 0 that only advances. Every code but 0 has
// a glyph: one the face lacks is the face's missing-glyph picture.
TEST_F(PlatformFontTest, BlankAndMissingGlyphs)
{
   auto font = make("DejaVu Sans", 20);
   ASSERT_TRUE(font);
   const Glyph space = glyph(*font, ' ');
   EXPECT_EQ(space.info.sheetIndex, 0);
   EXPECT_EQ(space.info.width, 0);
   EXPECT_TRUE(space.coverage.empty());
   EXPECT_GT(space.info.advance, 0);

   struct Case
   {
      UTF16 code;
      bool has;
   };
   const Case cases[] = {
      { u'A', true }, { u'\u00e9', true }, { u'\t', true },     { u'\n', true },
      { 1, true },    { u'\uffff', true }, { u'\ufffe', true }, { 0, false },
   };
   for (const Case& c : cases)
      EXPECT_EQ(font->hasChar(c.code), c.has) << U32(c.code);

   // Two codes the face lacks draw one and the same visible box that advances.
   const Glyph missing = glyph(*font, u'\uffff');
   EXPECT_EQ(missing.info.sheetIndex, -1);
   EXPECT_GT(missing.info.advance, 0);
   EXPECT_FALSE(missing.coverage.empty());
   EXPECT_EQ(glyph(*font, u'\ufffe').coverage, missing.coverage);
   EXPECT_NE(glyph(*font, u'A').coverage, missing.coverage);
   // Code 0 gives nothing.
   const Glyph zero = glyph(*font, 0);
   EXPECT_EQ(zero.info.sheetIndex, -1);
   EXPECT_EQ(zero.info.advance, 0);
   EXPECT_TRUE(zero.coverage.empty());

   // The UTF-8 forms read the first character.
   EXPECT_TRUE(font->hasChar("\xc3\xa9t\xc3\xa9"));
   const CharInfo& a = font->getCharInfo("Ab");
   EXPECT_EQ(a.advance, 12);
   delete[] a.coverage;
}

// Face names go through fontconfig: a face the machine has is used, one it lacks stands in by
// kind, a fixed-width request with a fixed-width face.
TEST_F(PlatformFontTest, FacesAndTheirStandIns)
{
   struct Case
   {
      const char* face;
      bool monospace;
      const char* sameAs; // the face whose glyphs it must draw
   };
   const Case cases[] = {
      { "DejaVu Sans Mono", true, "DejaVu Sans Mono" }, { "Lucida Console", true, "DejaVu Sans Mono" },
      { "courier new", true, "DejaVu Sans Mono" },      { "Some Terminal Mono", true, "DejaVu Sans Mono" },
      { "Times New Roman", false, "DejaVu Serif" },     { "Arial", false, "DejaVu Sans" },
      { "NoSuchFace", false, "DejaVu Sans" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.face);
      auto font = make(c.face, 24);
      auto reference = make(c.sameAs, 24);
      ASSERT_TRUE(font);
      ASSERT_TRUE(reference);
      EXPECT_EQ(glyph(*font, 'i').info.advance == glyph(*font, 'M').info.advance, c.monospace);
      EXPECT_EQ(glyph(*font, 'Q').coverage, glyph(*reference, 'Q').coverage);
   }
   // The serif and sans faces really differ, so the comparisons above tell them apart.
   EXPECT_NE(glyph(*make("DejaVu Serif", 24), 'Q').coverage, glyph(*make("DejaVu Sans", 24), 'Q').coverage);
}

TEST_F(PlatformFontTest, RefusedRequests)
{
   EXPECT_FALSE(make("", 20));
   EXPECT_FALSE(make(nullptr, 20));
   EXPECT_FALSE(make("DejaVu Sans", 0));
   EXPECT_TRUE(make("DejaVu Sans", 161));
   EXPECT_TRUE(make("DejaVu Sans", 200));
   EXPECT_TRUE(make("DejaVu Sans", PlatformFont::MaxSize));
   // Past the bound a glyph's bitmap would exhaust memory.
   EXPECT_FALSE(make("DejaVu Sans", PlatformFont::MaxSize + 1));
   EXPECT_FALSE(make("DejaVu Sans", 100000));

   const U32 asked = PlatformFont::getCreateCount();
   PlatformFont::setSourceEnabled(false);
   EXPECT_FALSE(make("DejaVu Sans", 20));
   PlatformFont::setSourceEnabled(true);
   EXPECT_EQ(PlatformFont::getCreateCount(), asked + 1);
}

// Letting go of the font library waits for the fonts still alive; fonts made afterwards start it again.
TEST_F(PlatformFontTest, ShutdownAndRestart)
{
   auto font = make("DejaVu Sans", 20);
   ASSERT_TRUE(font);
   PlatformFont::shutdown();
   EXPECT_EQ(glyph(*font, 'A').info.advance, 12);
   font.reset();
   PlatformFont::shutdown();
   auto again = make("DejaVu Sans", 20);
   ASSERT_TRUE(again);
   EXPECT_EQ(glyph(*again, 'A').info.advance, 12);
}
