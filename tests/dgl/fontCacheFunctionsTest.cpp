// The font cache's script functions: filling fonts, reporting, writing, copying, and strips by script.
#include "dgl/fontTestSupport.h"

#include "console/core/console.h"
#include "support/printedLines.h"

namespace
{
   // Adds a live console and the font cache variable to FontTest, so each test drives the cache
   // through script calls and then looks at the fonts, files and printed lines they leave.
   class FontCacheFunctionsTest : public FontTest
   {
   protected:
      void SetUp() override
      {
         // The base set-up comes first: it registers the font resource types and turns the
         // platform font source back on, which a test here may have turned off.
         FontTest::SetUp();
         // This test program's console environment (png2jpgTest.cpp) started the console.
         ASSERT_TRUE(Con::isActive());
         // The script calls pass a face and a size but no directory. Setting the variable to the
         // directory makeFont() uses makes both reach the same font.
         Con::setVariable("$GUI::fontCacheDirectory", CacheDir);
      }

      // Every argument goes as text, numbers too, the way a script would pass it. Results are
      // judged by their effects, not by a return value.
      template <class... Args> static void call(const char* name, Args... args) { Con::executef(name, args...); }
   };
}

TEST_F(FontCacheFunctionsTest, PopulateByStringAndRange)
{
   call("populateFontCacheRange", "DejaVu Sans", "20", "65", "68");
   Resource<GFont> font = makeFont();
   ASSERT_FALSE(font.isNull());
   EXPECT_GE(font->getRemap('A'), 0);
   EXPECT_GE(font->getRemap('B'), 0);
   EXPECT_GE(font->getRemap('C'), 0);
   // The platform font does have 'D', so -1 also shows that getRemap() only looks a code up and
   // does not add its glyph.
   EXPECT_EQ(font->getRemap('D'), -1); // the end is not included

   call("populateFontCacheString", "DejaVu Sans", "20", "xyz");
   // `font` was taken before this call, so finding 'y' in it shows that the script function fills
   // the shared font, not a second copy.
   EXPECT_GE(font->getRemap('y'), 0);

   PrintedLines printed;
   call("populateFontCacheRange", "DejaVu Sans", "20", "70", "65");
   EXPECT_TRUE(printed.containsText("populateFontCacheRange - range start is after end!", Con::Error));
   // Every code but 0 is one the platform font has.
   call("populateFontCacheRange", "DejaVu Sans", "20", "0", "2");
   EXPECT_TRUE(printed.containsText("populateFontCacheRange - skipping invalid char 0x0", Con::Warning));
   // Code 0 is skipped without ending the loop, so code 1 is still added.
   EXPECT_GE(font->getRemap(1), 0);
   // Past the plane every code is taken by its low 16 bits: 0x10000 is code 0, 0x1116F is 0x116F.
   call("populateFontCacheRange", "DejaVu Sans", "20", "65534", "70000");
   // The range runs from 0xFFFE to 69999, which is 0x1116F; the end, 70000, is left out.
   EXPECT_GE(font->getRemap(0xFFFF), 0);
   EXPECT_TRUE(printed.containsText("populateFontCacheRange - skipping invalid char 0x10000", Con::Warning));
   EXPECT_GE(font->getRemap(0x116F), 0);
   EXPECT_FALSE(printed.containsText("0x10001"));
   // Hex digits print in lower case, so this prefix would match a warning for 0xfffe or 0xffff.
   EXPECT_FALSE(printed.containsText("skipping invalid char 0xf"));
   call("populateAllFontCacheRange", "9", "1");
   EXPECT_TRUE(printed.containsText("populateAllFontCacheRange - range start is after end!", Con::Error));

   // With the source off, a face that has no cache file cannot be loaded from anywhere. TearDown()
   // turns it on again.
   PlatformFont::setSourceEnabled(false);
   call("populateFontCacheString", "Absent Face", "20", "abc");
   EXPECT_TRUE(printed.containsText("populateFontCacheString - could not load font 'Absent Face 20'!", Con::Error));
}

// Over every cached font: the report, writing them all, filling them all.
TEST_F(FontCacheFunctionsTest, AllFonts)
{
   {
      PrintedLines printed;
      call("writeFontCache");
      // No font has been made yet in this test, hence the count of 0.
      EXPECT_TRUE(printed.contains("   Writing font cache to disk (0 fonts found)"));
   }
   call("populateFontCacheString", "DejaVu Sans", "20", "ab");
   call("populateFontCacheString", "DejaVu Sans Mono", "12", "a");

   PrintedLines printed;
   call("populateAllFontCacheString", "Q");
   EXPECT_TRUE(printed.contains("Populating font cache with string 'Q' (2 fonts found)"));
   call("dumpFontCacheStatus");
   EXPECT_TRUE(printed.contains("   Font Cache Usage Report (2 fonts found)"));
   EXPECT_TRUE(printed.contains("   'DejaVu Sans' 20pt"));
   EXPECT_TRUE(printed.contains("      - 1 texture sheets, 3 mapped characters."));
   // 'Q' is 0x51, 'a' 0x61 and 'b' 0x62: three characters, with the lowest and highest as the
   // range.
   EXPECT_TRUE(printed.contains("      - Codepoints range from 0x51 to 0x62."));
   EXPECT_TRUE(printed.contains("      - Platform font is present."));
   call("writeFontCache");
   EXPECT_TRUE(printed.contains("      o Writing 'fonts/DejaVu Sans 20 (ansi).uft' to disk..."));
   EXPECT_TRUE(exists(path("fonts/DejaVu Sans Mono 12 (ansi).uft")));

   call("populateAllFontCacheRange", "48", "50");
   EXPECT_TRUE(printed.contains("Populating font cache with range 0x30 to 0x32 (2 fonts found)"));
   Resource<GFont> mono = makeFont("DejaVu Sans Mono", 12);
   // The cache file was written before '1' was added, so finding it here means makeFont() returned
   // the font in memory.
   EXPECT_GE(mono->getRemap('1'), 0);
   EXPECT_EQ(mono->getRemap('2'), -1);
}

// A copy under a new name keeps the old face name; strips go out and back by script.
TEST_F(FontCacheFunctionsTest, DuplicateAndStrips)
{
   call("populateFontCacheString", "DejaVu Sans", "20", "Hi");
   call("duplicateCachedFont", "DejaVu Sans", "20", "Copy");
   ASSERT_TRUE(exists(path("fonts/Copy 20 (ansi).uft")));
   {
      // Loaded by path, since "Copy" is only a file name and the face stored inside is still the
      // old one.
      Resource<GFont> copy(gResourceManager->load("fonts/Copy 20 (ansi).uft"));
      ASSERT_FALSE(copy.isNull());
      EXPECT_STREQ(copy->getFaceName(), "DejaVu Sans");
      EXPECT_EQ(copy->getGlyphCount(), 2u);
   }
   // A path past 256 characters is written like any other.
   const std::string longFace = std::string(120, 'a') + "/" + std::string(120, 'b') + "/Copy";
   call("duplicateCachedFont", "DejaVu Sans", "20", longFace.c_str());
   EXPECT_TRUE(exists(path("fonts/" + longFace + " 20 (ansi).uft")));

   call("exportCachedFont", "DejaVu Sans", "20", "fonts/hi.png", "1", "0");
   ASSERT_TRUE(exists(path("fonts/hi.png")));
   Resource<GFont> font = makeFont();
   // Copied out as a number because the import changes the glyph's record.
   const S32 width = font->getCharInfo('H').width;
   call("importCachedFont", "DejaVu Sans", "20", "fonts/hi.png", "1", "0");
   // Padding 1 and kerning 0 widen each box by 2 * 1 + 0 = 2.
   EXPECT_EQ(font->getCharInfo('H').width, width + 2);

   PlatformFont::setSourceEnabled(false);
   PrintedLines printed;
   call("exportCachedFont", "Absent Face", "20", "fonts/x.png", "0", "0");
   EXPECT_TRUE(printed.containsText("could not load font 'Absent Face 20'!", Con::Error));
   call("duplicateCachedFont", "Absent Face", "20", "Other");
   EXPECT_TRUE(printed.containsText(" o Couldn't find font : fonts/Other 20 (ansi).uft", Con::Error));
}
