// Text drawing on a real GL context: glyphs where the font puts them, colour codes, the colour stack and tabs.
#include "dgl/pixelTestSupport.h"

#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gFont.h"
#include "platform/platformFont.h"
#include "support/testFonts.h"

namespace
{
   const ColorI TextRed(255, 0, 0, 255), TextGreen(0, 255, 0, 255), TextBlue(0, 0, 255, 255),
      TextYellow(255, 255, 0, 255);
   const ColorI Table[10] = { TextRed, TextGreen, TextBlue, TextYellow, TextRed,
                              TextRed, TextRed,   TextRed,  TextRed,    TextRed };

   class TextPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         useTestFonts();
         PlatformFont::setSourceEnabled(true);
         installFontResources();
         dgl::setBitmapModulation(ColorF(1, 1, 1, 1));
         font = GFont::create("DejaVu Sans", 12, "fonts", 0);
         ASSERT_FALSE(font.isNull());
      }

      void TearDown() override
      {
         font = Resource<GFont>();
         gResourceManager->purgeAll(); // the fonts save themselves while their textures exist
         PixelTest::TearDown();
      }

      /// The screen box of the glyph of `code` when the pen stands at penX of text drawn at `point`.
      RectI glyphBox(const Point2I& point, S32 penX, UTF16 code)
      {
         const CharInfo& glyph = font->getCharInfo(code);
         return RectI(point.x + penX + glyph.originX, point.y + font->getBaseline() - glyph.originY, glyph.width,
                      glyph.height);
      }

      /// The brightest pixel inside a box of the frame (by its channel sum).
      static ColorI brightest(const GBitmap& frame, const RectI& box)
      {
         ColorI best(0, 0, 0, 0);
         for (S32 y = box.point.y; y < box.point.y + box.extent.y; y++)
            for (S32 x = box.point.x; x < box.point.x + box.extent.x; x++)
            {
               ColorI c;
               if (frame.getColor(U32(x), U32(y), c) && c.red + c.green + c.blue > best.red + best.green + best.blue)
                  best = c;
            }
         return best;
      }

      S32 advance(UTF16 code) { return font->getCharInfo(code).advance; }

      /// The reference "dglText" frame: colour codes, the colour stack and a tab, one line each.
      struct SampleWidths
      {
         U32 line1, line2;
      };
      SampleWidths drawSample()
      {
         beginFrame();
         dgl::setBitmapModulation(ColorF(1, 1, 1, 1)); // the text before the first code is white
         SampleWidths widths;
         // b takes entry 1, c entry 2.
         widths.line1 = DrawText_UTF8(font, line1,
                                      "a\x02"
                                      "b\x03"
                                      "c",
                                      5, Table, 9, 0.0f);
         // A tab is three spaces.
         widths.line2 = dgl::drawText(font, line2, "x\ty", Table, 9);
         // Remember red, draw green, return to red.
         dgl::drawText(font, line3, "\x01R\x10\x02G\x11R", Table, 9);
         // Entry 1 lies past the highest index allowed: g keeps the colour before.
         dgl::drawText(font, line4, "\x01r\x02g", Table, 0);
         return widths;
      }
      const Point2I line1{ 2, 1 }, line2{ 2, 16 }, line3{ 2, 31 }, line4{ 2, 46 };

      Resource<GFont> font;
   };
}

TEST_F(TextPixelTest, ColourCodesStackAndTabs)
{
   const SampleWidths widths = drawSample();
   const U32 width1 = widths.line1, width2 = widths.line2;
   std::unique_ptr<GBitmap> frame = readFrame();

   EXPECT_EQ(width1, U32(advance('a') + advance('b') + advance('c')));
   EXPECT_EQ(width2, U32(advance('x') + 3 * advance(' ') + advance('y')));

   auto near = [](const ColorI& c, const ColorI& want)
   {
      // The glyph's brightest pixel is nearly full coverage of its colour.
      return std::abs(c.red - want.red) < 60 && std::abs(c.green - want.green) < 60 &&
             std::abs(c.blue - want.blue) < 60;
   };
   const ColorI White(255, 255, 255, 255);
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line1, 0, 'a')), White));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line1, advance('a'), 'b')), TextGreen));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line1, advance('a') + advance('b'), 'c')), TextBlue));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line2, advance('x') + 3 * advance(' '), 'y')), TextBlue));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line3, 0, 'R')), TextRed));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line3, advance('R'), 'G')), TextGreen));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line3, advance('R') + advance('G'), 'R')), TextRed));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line4, 0, 'r')), TextRed));
   EXPECT_TRUE(near(brightest(*frame, glyphBox(line4, advance('r'), 'g')), TextRed));
   // The last colour a code set stays in the modulation.
   ColorI modulation;
   dgl::getBitmapModulation(modulation);
   EXPECT_EQ(modulation, TextRed);

   EXPECT_TRUE(frameMatches("dglText"));
}

// What a shipped game shows: the font loaded from the cache its first run wrote, with no glyph
// source, draws the same pixels. Loading asks for the face and its fallback once; drawing never asks.
TEST_F(TextPixelTest, CachedFontDrawsTheSamePixelsWithoutTheGlyphSource)
{
   drawSample();
   const std::unique_ptr<GBitmap> fromSource = readFrame();
   font.purge(); // the last user: the dirty font writes its cache
   ASSERT_TRUE(exists(path("fonts/DejaVu Sans 12 (ansi).uft")));

   PlatformFont::setSourceEnabled(false);
   const U32 asked = PlatformFont::getCreateCount();
   font = GFont::create("DejaVu Sans", 12, "fonts", 0);
   ASSERT_FALSE(font.isNull());
   drawSample();
   const std::unique_ptr<GBitmap> fromCache = readFrame();
   EXPECT_EQ(PlatformFont::getCreateCount(), asked + 2) << "the glyph source was asked while drawing";
   ASSERT_EQ(fromCache->getBytesPerPixel(), fromSource->getBytesPerPixel());
   const size_t size = size_t(FrameSize) * FrameSize * fromSource->getBytesPerPixel();
   size_t differing = 0;
   for (size_t i = 0; i < size; i++)
      differing += fromCache->getBits()[i] != fromSource->getBits()[i];
   EXPECT_EQ(differing, 0u) << "bytes of the frame drawn from the cache differ";
   EXPECT_TRUE(frameMatches("dglText"));
   PlatformFont::setSourceEnabled(true);
}

TEST_F(TextPixelTest, EmptyTextColourCodesAndCodesTheFaceLacks)
{
   beginFrame();
   EXPECT_EQ(dgl::drawText(font, Point2I(2, 2), ""), 0u);
   EXPECT_EQ(DrawText_UTF8(font, Point2I(2, 2), "abc", 0, nullptr, 0, 0.0f), 0u);
   // Colour codes without a table do nothing.
   EXPECT_EQ(dgl::drawText(font, Point2I(2, 2), "\x02\x0b"), 0u);
   std::unique_ptr<GBitmap> frame = readFrame();
   EXPECT_EQ(brightest(*frame, RectI(0, 0, FrameSize, FrameSize)), ColorI(0, 0, 0, 0));

   // A code the face lacks draws the face's missing-glyph picture and advances by it.
   beginFrame();
   dgl::setBitmapModulation(ColorF(1, 1, 1, 1));
   EXPECT_EQ(dgl::drawText(font, Point2I(2, 2), "\xef\xbf\xbf"), U32(advance(0xFFFF)));
   ASSERT_GT(advance(0xFFFF), 0);
   frame = readFrame();
   EXPECT_GT(brightest(*frame, glyphBox(Point2I(2, 2), 0, 0xFFFF)).red, 0); // on black
   // A count shorter than the text draws only its first characters; UTF-8 counts bytes.
   EXPECT_EQ(DrawText_UTF8(font, Point2I(2, 2), "\xc3\xa9xyz", 3, nullptr, 0, 0.0f), U32(advance(0xE9) + advance('x')));
}

// Glyphs from different sheets in one text each draw from their own sheet; a long text goes in
// several batches and measures as the font does.
TEST_F(TextPixelTest, SheetsAndBatches)
{
   Resource<GFont> big = GFont::create("DejaVu Sans", 40, "fonts", 0);
   ASSERT_FALSE(big.isNull());
   for (UTF16 code = 0x21; code < 0x100; code++)
      big->getCharInfo(code);
   ASSERT_GT(big->getSheetCount(), 1u);
   UTF16 late = 0;
   for (UTF16 code = 0xFF; code > 0x21 && !late; code--)
      if (big->getRemap(code) >= 0 && big->getCharInfo(code).sheetIndex > 0 && big->getCharInfo(code).width > 4)
         late = code;
   ASSERT_NE(late, 0);
   ASSERT_EQ(big->getCharInfo('I').sheetIndex, 0);

   beginFrame();
   const UTF16 text[] = { 'I', late, 0 };
   const Point2I at(0, 0);
   dgl::drawText(big, at, text);
   std::unique_ptr<GBitmap> frame = readFrame();
   for (const auto& [code, penX] : { std::pair(UTF16('I'), 0), std::pair(late, big->getCharInfo('I').advance) })
   {
      const CharInfo& glyph = big->getCharInfo(code);
      const RectI box(at.x + penX + glyph.originX, at.y + big->getBaseline() - glyph.originY, glyph.width,
                      glyph.height);
      const ColorI c = brightest(*frame, box);
      EXPECT_GT(c.red + c.green + c.blue, 600) << "code " << U32(code);
   }

   std::string longText;
   for (U32 i = 0; i < 3000; i++)
      longText += char('a' + i % 26);
   EXPECT_EQ(dgl::drawText(font, Point2I(0, 0), longText.c_str()), font->getTextWidth(longText.c_str()));
}

// A turn of 180 degrees about the point puts the text up and to the left of it.
TEST_F(TextPixelTest, RotationTurnsAboutThePoint)
{
   const Point2I centre(FrameSize / 2, FrameSize / 2);
   for (const F32 rotation : { 0.0f, 180.0f })
   {
      beginFrame();
      DrawText_UTF8(font, centre, "HH", 2, nullptr, 0, rotation);
      std::unique_ptr<GBitmap> frame = readFrame();
      const RectI after(centre.x, centre.y, FrameSize - centre.x, FrameSize - centre.y);
      const RectI before(0, 0, centre.x, centre.y);
      const ColorI inAfter = brightest(*frame, after), inBefore = brightest(*frame, before);
      EXPECT_EQ(inAfter.red > 200, rotation == 0.0f) << rotation;
      EXPECT_EQ(inBefore.red > 200, rotation != 0.0f) << rotation;
   }
}
