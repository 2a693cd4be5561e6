// GBitmap: allocation and mip chains, pixels, the ".dbm", ".bm8" and palette streams, and loading by name.
#include "dgl/bitmapTestSupport.h"

#include <cstring>
#include <functional>
#include <vector>

#include "core/memStream.h"
#include "dgl/mipFilters.h"
#include "platform/platformCPUInfo.h"

namespace
{
   /// Reference box filter, written from the level geometry alone: 2 × 2 (or pair) averages per
   /// byte channel, rounded or truncated.
   std::vector<U8> referenceLevel(const U8* source, U32 width, U32 height, U32 bpp, bool truncate = false)
   {
      // Sides halve rounding down and stop at 1, so 13 x 7 gives 6 x 3, then 3 x 1, then 1 x 1.
      // The last column or row of an odd side above 1 is never sampled.
      const U32 w = std::max<U32>(1, width / 2), h = std::max<U32>(1, height / 2);
      std::vector<U8> out(w * h * bpp);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
            for (U32 c = 0; c < bpp; c++)
            {
               U32 sum = 0, count = 0;
               // A side of 1 gives one sample instead of two, which keeps the reads inside the
               // source: the block is 4 pixels, 2 for a one-wide or one-high level, or 1 for 1 x
               // 1.
               for (U32 dy = 0; dy < (height > 1 ? 2u : 1u); dy++)
                  for (U32 dx = 0; dx < (width > 1 ? 2u : 1u); dx++)
                  {
                     sum += source[((2 * y + dy) * width + 2 * x + dx) * bpp + c];
                     count++;
                  }
               // Adding half the count before dividing rounds to nearest. A block of 1, 2, 2, 2
               // sums to 7: (7 + 2) / 4 = 2 rounded, 7 / 4 = 1 truncated.
               out[(y * w + x) * bpp + c] = U8((sum + (truncate ? 0 : count / 2)) / count);
            }
      return out;
   }

   /// Reference for the 16-bit formats: per channel the block's sum over its count, rounded for
   /// RGB565 and truncated for RGB5551, whose alpha bit is set when at least half the block is opaque.
   std::vector<U8> referencePackedLevel(const U8* source, U32 width, U32 height, bool is5551)
   {
      // Bit positions of red, green and blue. RGB5551 keeps bit 0 for alpha, which moves green and
      // blue up by one; RGB565 has a sixth green bit instead.
      const U32 shifts[3] = { 11, is5551 ? 6u : 5u, is5551 ? 1u : 0u };
      const U32 masks[3] = { 31, is5551 ? 31u : 63u, 31 };
      const U32 w = std::max<U32>(1, width / 2), h = std::max<U32>(1, height / 2);
      std::vector<U8> out(w * h * 2);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            U32 sums[3] = {}, opaque = 0, count = 0;
            for (U32 dy = 0; dy < (height > 1 ? 2u : 1u); dy++)
               for (U32 dx = 0; dx < (width > 1 ? 2u : 1u); dx++)
               {
                  const U8* p = source + ((2 * y + dy) * width + 2 * x + dx) * 2;
                  // Pixels are stored low byte first, whatever the byte order of the host.
                  const U32 word = p[0] | p[1] << 8;
                  for (U32 c = 0; c < 3; c++)
                     sums[c] += (word >> shifts[c]) & masks[c];
                  // In RGB565 bit 0 belongs to blue, so this count means something for RGB5551
                  // alone, and the test of is5551 below ignores it otherwise.
                  opaque += word & 1;
                  count++;
               }
            U32 word = 0;
            for (U32 c = 0; c < 3; c++)
               word |= (is5551 ? sums[c] / count : (sums[c] + count / 2) / count) << shifts[c];
            // A tie counts as opaque: two of four pixels set the bit, and so does one of two.
            if (is5551 && 2 * opaque >= count)
               word |= 1;
            out[(y * w + x) * 2] = U8(word);
            out[(y * w + x) * 2 + 1] = U8(word >> 8);
         }
      return out;
   }

   // Fills level 0 with bytes that depend on the seed alone, so a failing test fails again with
   // the same pixels. Other levels stay as they were; callers that need them call extrudeMipLevels
   // afterwards.
   void fillNoise(GBitmap& bitmap, U32 seed)
   {
      U8* p = bitmap.getWritableBits();
      const U32 size = bitmap.getWidth() * bitmap.getHeight() * bitmap.getBytesPerPixel();
      for (U32 i = 0; i < size; i++)
      {
         // A linear congruential step modulo 2^32. The low bits of such a sequence repeat after a
         // few steps, so the byte is taken from bit 20 upwards.
         seed = seed * 1103515245u + 12345u;
         p[i] = U8(seed >> 20);
      }
   }

   // Runs the writer on a 1 MiB memory stream and returns the bytes up to its final position. A
   // writer that fails is reported, but the test goes on with whatever was written.
   std::string streamBytes(const std::function<bool(Stream&)>& writer)
   {
      std::vector<U8> buffer(1 << 20);
      MemStream stream(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(writer(stream));
      return std::string(reinterpret_cast<char*>(buffer.data()), stream.getPosition());
   }

   // Removes the installed mip filters when a test ends, including when an ASSERT returns early.
   // The filters are global, so without this they would stay in place for the tests that run next.
   struct MipFilterReset
   {
      ~MipFilterReset() { removeBitmapMipExtruders(); }
   };
}

TEST_F(BitmapTest, AllocationGivesTheLevelGeometry)
{
   // The longer side sets the chain length: 256 halves eight times to reach 1, which makes 9
   // levels.
   GBitmap bitmap(256, 64, true, RGBA);
   ASSERT_EQ(bitmap.getNumMipLevels(), 9u);
   U32 total = 0;
   for (U32 i = 0; i < 9; i++)
   {
      // Levels lie back to back, so an offset is the sum of the sizes before it.
      EXPECT_EQ(bitmap.getMipOffset(i), total);
      total += bitmap.getWidth(i) * bitmap.getHeight(i) * 4;
   }
   // The height reaches 1 at level 6 and stays there while the width goes on to 1 at level 8.
   EXPECT_EQ(bitmap.getWidth(8), 1u);
   EXPECT_EQ(bitmap.getHeight(7), 1u);
   EXPECT_EQ(bitmap.getByteSize(), total);

   // Re-allocating a one-level bitmap with mips keeps level 0 and fills the rest with 0xFF.
   GBitmap single(8, 8, false, RGB);
   fillNoise(single, 3);
   const std::string level0 = pixelsOf(single);
   single.allocateBitmap(8, 8, true, RGB);
   EXPECT_EQ(pixelsOf(single), level0);
   EXPECT_EQ(pixelsOf(single, 1), std::string(4 * 4 * 3, '\xFF'));

   // A side above 2048 would need a 13th level; the chain stops at the 12 the table holds.
   GBitmap wide(4096, 2, true, Alpha);
   EXPECT_EQ(wide.getNumMipLevels(), 12u);
   // 4096 halved eleven times is 2, so this chain ends before 1 x 1. Its last level is 2 x 1 at
   // one byte a pixel, the 2 bytes added below.
   EXPECT_EQ(wide.getWidth(11), 2u);
   EXPECT_EQ(wide.getByteSize(), wide.getMipOffset(11) + 2u);
}

TEST_F(BitmapTest, MipChainsOfEveryFormatMatchTheReference)
{
   // Declared ahead of the install call, so the plain filters return however the test is left.
   MipFilterReset reset;
   Processor::init();
   // The plain pass has to come first: once installed, the selected filters stay until reset is
   // destroyed.
   for (bool selected : { false, true })
   {
      if (selected)
         installBitmapMipExtruders();
      // The selected RGB filter truncates 2 x 2 blocks of sources at least 4 wide (on processors with MMX).
      const bool truncatingRGB = selected && (Processor::getInfo().properties & Processor::PropMMX);
      // The sizes cover square blocks, one-wide and one-high chains that average pairs, and odd
      // sides.
      for (BitmapFormat format : { RGB, RGBA, Intensity, Alpha, Luminance, RGB5551, RGB565 })
         for (auto size : { std::pair<U32, U32>{ 16, 8 }, { 1, 8 }, { 8, 1 }, { 13, 7 } })
         {
            SCOPED_TRACE(testing::Message() << "format " << format << " size " << size.first << "x" << size.second
                                            << (selected ? " selected" : " plain"));
            GBitmap bitmap(size.first, size.second, false, format);
            fillNoise(bitmap, size.first * 31 + format);
            bitmap.extrudeMipLevels(false);
            // The reference is computed from the bitmap's own preceding level, so a wrong level is
            // reported where it arises and does not spoil the comparison of those below it.
            for (U32 i = 1; i < bitmap.getNumMipLevels(); i++)
            {
               const U32 w = bitmap.getWidth(i - 1), h = bitmap.getHeight(i - 1);
               // Decided per level, not per bitmap. In the 16 x 8 chain the sources 16 x 8, 8 x 4
               // and 4 x 2 truncate, while the last step from 2 x 1 rounds.
               const bool truncate = format == RGB && truncatingRGB && w >= 4 && h > 1;
               const std::vector<U8> expected =
                  bitmap.getBytesPerPixel() == 2
                     ? referencePackedLevel(bitmap.getBits(i - 1), w, h, format == RGB5551)
                     : referenceLevel(bitmap.getBits(i - 1), w, h, bitmap.getBytesPerPixel(), truncate);
               EXPECT_EQ(pixelsOf(bitmap, i), std::string(expected.begin(), expected.end())) << "level " << i;
            }
         }
   }
}

TEST_F(BitmapTest, MipChainsOfSixteenBitFormats)
{
   // RGB5551: truncated channel averages; the alpha bit stays set where at least half the block is opaque.
   GBitmap bitmap(2, 2, false, RGB5551);
   // The components are 5-bit values, stored unscaled. Red sums to 123, green to 15 and blue to 3;
   // over 4 they truncate to 30, 3 and 0, where rounding would give 31, 4 and 1. Two of the four
   // alphas are set, which is just enough for an opaque result.
   const ColorI block[4] = { { 31, 3, 0, 255 }, { 31, 4, 1, 255 }, { 31, 4, 1, 0 }, { 30, 4, 1, 0 } };
   for (U32 i = 0; i < 4; i++)
      ASSERT_TRUE(bitmap.setColor(i % 2, i / 2, block[i]));
   bitmap.extrudeMipLevels(false);
   const U8* level1 = bitmap.getBits(1);
   const U16 word = U16(level1[0] | (level1[1] << 8));
   EXPECT_EQ(word >> 11, 30);
   EXPECT_EQ((word >> 6) & 31, 3);
   EXPECT_EQ((word >> 1) & 31, 0);
   EXPECT_EQ(word & 1, 1);

   GBitmap transparent(2, 1, false, RGB5551);
   transparent.setColor(0, 0, ColorI(10, 10, 10, 0));
   transparent.setColor(1, 0, ColorI(20, 20, 20, 0));
   transparent.extrudeMipLevels(false);
   EXPECT_EQ(transparent.getBits(1)[0] & 1, 0);
   // A pair, not a block of four: (10 + 20) / 2 = 15.
   EXPECT_EQ((transparent.getBits(1)[1] << 8 | transparent.getBits(1)[0]) >> 11, 15);

   // RGB565: rounded channel averages, no more 0xFF levels.
   GBitmap rgb565(2, 2, false, RGB565);
   // Red is 1, 2, 2, 2, green 2, 3, 3, 3 and blue 3, 4, 4, 4. Rounded, they give 9 / 4 = 2, 13 / 4
   // = 3 and 17 / 4 = 4; truncated, they would give 1, 2 and 3.
   const U16 words[4] = { U16(1 << 11 | 2 << 5 | 3), U16(2 << 11 | 3 << 5 | 4), U16(2 << 11 | 3 << 5 | 4),
                          U16(2 << 11 | 3 << 5 | 4) };
   std::memcpy(rgb565.getWritableBits(), words, sizeof(words));
   rgb565.extrudeMipLevels(false);
   const U16 averaged = U16(rgb565.getBits(1)[0] | rgb565.getBits(1)[1] << 8);
   EXPECT_EQ(averaged, U16(2 << 11 | 3 << 5 | 4));

   // Palettised levels are index 0.
   GBitmap palettised(4, 4, false, Palettized);
   // Level 0 is all index 7, so the zeros expected in level 1 cannot come from averaging or
   // copying indices.
   std::memset(palettised.getWritableBits(), 7, 16);
   palettised.extrudeMipLevels(false);
   EXPECT_EQ(pixelsOf(palettised, 1), std::string(4, '\0'));
}

TEST_F(BitmapTest, ProcessorMipFiltersTruncate)
{
   MipFilterReset reset;
   Processor::init();
   installBitmapMipExtruders();
   // The expectations depend on the processor: without MMX the plain rounding result is the right
   // one for the wide source too.
   const bool mmx = Processor::getInfo().properties & Processor::PropMMX;

   // A 4 × 2 source takes the truncating path; 2 × 2 goes to the plain filter.
   const U8 wide[4 * 2 * 3] = { 1, 1, 1, 2, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 2, 9, 9, 9, 9, 9, 9 };
   U8 out[2 * 3];
   // The height comes before the width. The first block holds 1, 2, 2, 2 in each channel, sum 7,
   // which is 1 truncated and 2 rounded; the second is all 9 and comes out the same either way.
   gMipFilters.filterRGB(wide, out, 2, 4);
   EXPECT_EQ(out[0], mmx ? 1 : 2);
   EXPECT_EQ(out[3], 9);
   const U8 square[2 * 2 * 3] = { 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2 };
   gMipFilters.filterRGB(square, out, 2, 2);
   // The same sum of 7 rounds to 2 here on any processor, because a source 2 wide is below the
   // truncating path's minimum of 4.
   EXPECT_EQ(out[0], 2);

   // The conversion gives the plain result.
   U8 plain[9] = { 255, 0, 8, 16, 24, 32, 7, 200, 100 }, fast[9];
   // The conversion works in place, so each version needs its own copy. Three pixels shrink from 9
   // bytes to 6, and the bytes after those are not compared.
   std::memcpy(fast, plain, sizeof(plain));
   convertRGBTo5551(plain, 3);
   gMipFilters.convertRGBTo5551(fast, 3);
   EXPECT_EQ(0, std::memcmp(plain, fast, 6));
   // The first pixel 255, 0, 8 loses three bits a channel and becomes 31, 0, 1, with the alpha bit
   // set.
   EXPECT_EQ(plain[0] | plain[1] << 8, 31 << 11 | 1 << 1 | 1);
}

TEST_F(BitmapTest, ExtrusionClearsBorders)
{
   GBitmap bitmap(64, 64, false, RGBA);
   fillNoise(bitmap, 9);
   for (U32 i = 0; i < 64 * 64 * 4; i += 4)
      bitmap.getWritableBits()[i + 3] = 200; // no pixel entirely 0
   // Taken before extrusion, since clearing borders must leave level 0 as it was, edges included.
   const std::string level0 = pixelsOf(bitmap);
   bitmap.extrudeMipLevels(true);
   ASSERT_EQ(bitmap.getNumMipLevels(), 7u);
   EXPECT_EQ(pixelsOf(bitmap), level0);
   for (U32 i = 1; i < 7; i++)
   {
      const U32 w = bitmap.getWidth(i);
      for (U32 y = 0; y < w; y++)
         for (U32 x = 0; x < w; x++)
         {
            // The levels are square, so w stands for the height too. At 2 x 2 and 1 x 1 every
            // pixel is on the border and the whole level is zero. Inside the border alpha must
            // still be 200, the average of equal values.
            const bool border = w < 3 || x == 0 || y == 0 || x == w - 1 || y == w - 1;
            const U8* p = bitmap.getAddress(x, y, i);
            const bool zero = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
            if (border)
               ASSERT_TRUE(zero) << "level " << i << " at " << x << "," << y;
            else
               ASSERT_EQ(p[3], 200);
         }
   }
}

TEST_F(BitmapTest, PixelsAndRectangles)
{
   GBitmap rgb(4, 3, false, RGB);
   ColorI color;
   // Coordinates run from 0 to side - 1; one past either side is refused.
   EXPECT_FALSE(rgb.getColor(4, 0, color));
   EXPECT_FALSE(rgb.getColor(0, 3, color));
   ASSERT_TRUE(rgb.setColor(1, 2, ColorI(10, 20, 30, 40)));
   ASSERT_TRUE(rgb.getColor(1, 2, color));
   // RGB stores no alpha, so the 40 is lost and the pixel reads back as 255.
   EXPECT_EQ(color, ColorI(10, 20, 30, 255));
   ASSERT_TRUE(rgb.getColorBGRA(1, 2, color));
   EXPECT_EQ(color, ColorI(30, 20, 10, 255));

   GBitmap packed(2, 2, false, RGB5551);
   // The word is 0xA65B: red 20, green 25, blue 13, alpha bit set. Reading and writing it back
   // must give the same two bytes, which holds because neither direction scales the 5-bit
   // channels.
   packed.getWritableBits()[0] = 0x5B;
   packed.getWritableBits()[1] = 0xA6;
   ASSERT_TRUE(packed.getColor(0, 0, color));
   ASSERT_TRUE(packed.setColor(1, 1, color));
   EXPECT_EQ(0, std::memcmp(packed.getAddress(1, 1), packed.getAddress(0, 0), 2));
   // ((red << 5 | green) << 5 | blue) << 1, plus 1 for any alpha.
   ASSERT_TRUE(packed.setColor(1, 0, ColorI(1, 2, 3, 0)));
   // ((1 << 5 | 2) << 5 | 3) = 1091, and shifted left once 2182, which is 0x0886. Any non-zero
   // alpha, such as the 9 below, adds 1.
   EXPECT_EQ(packed.getAddress(1, 0)[0] | packed.getAddress(1, 0)[1] << 8, 0x0886);
   ASSERT_TRUE(packed.setColor(1, 0, ColorI(1, 2, 3, 9)));
   EXPECT_EQ(packed.getAddress(1, 0)[0] | packed.getAddress(1, 0)[1] << 8, 0x0887);
   EXPECT_FALSE(GBitmap(2, 2, false, RGB565).getColor(0, 0, color));
   EXPECT_FALSE(GBitmap(2, 2, false, Palettized).getColor(0, 0, color)); // no palette

   // A rectangle ending at the edge copies; one pixel further copies nothing.
   GBitmap source(4, 4, false, Alpha), target(4, 4, false, Alpha);
   fillNoise(source, 5);
   std::memset(target.getWritableBits(), 0, 16);
   // Three rows from row 2 would end at row 5 of 4. The copy is refused as a whole, not clipped,
   // so even the rows that fit stay zero.
   target.blitRect(source, RectI(Point2I(1, 1), Point2I(3, 3)), Point2I(1, 2));
   EXPECT_EQ(pixelsOf(target), std::string(16, '\0'));
   // From (1, 1) the 3 x 3 rectangle ends exactly at the edge in source and target, which is
   // allowed.
   target.blitRect(source, RectI(Point2I(1, 1), Point2I(3, 3)), Point2I(1, 1));
   EXPECT_EQ(*target.getAddress(3, 3), *source.getAddress(3, 3));
   EXPECT_EQ(*target.getAddress(1, 1), *source.getAddress(1, 1));
   EXPECT_EQ(*target.getAddress(0, 0), 0);
   target.blitRect(GBitmap(4, 4, false, RGB), RectI(Point2I(0, 0), Point2I(1, 1)), Point2I(0, 0));
   EXPECT_EQ(*target.getAddress(0, 0), 0); // formats differ

   // Padding repeats the last column and row.
   GBitmap odd(3, 3, false, Alpha);
   for (U32 i = 0; i < 9; i++)
      odd.getWritableBits()[i] = U8(i);
   // The caller owns the returned copy. Both sides grow from 3 to 4; when they are already powers
   // of two, as in the 4 x 8 case below, there is no copy and the result is null.
   std::unique_ptr<GBitmap> padded(odd.makePaddedCopy());
   ASSERT_TRUE(padded);
   EXPECT_EQ(pixelsOf(*padded), std::string("\x00\x01\x02\x02\x03\x04\x05\x05\x06\x07\x08\x08\x06\x07\x08\x08", 16));
   EXPECT_EQ(GBitmap(4, 8, false, RGB).makePaddedCopy(), nullptr);

   // RGB to RGB5551 over a chain.
   GBitmap convert(4, 4, true, RGB);
   fillNoise(convert, 2);
   convert.extrudeMipLevels(false);
   ColorI before;
   convert.getColor(2, 1, before);
   ASSERT_TRUE(convert.convertToFormat(RGB5551));
   EXPECT_EQ(convert.getBytesPerPixel(), 2u);
   // Offsets shrink with the pixel size: level 0 takes 4 * 4 * 2 = 32 bytes after the conversion,
   // where RGB needed 48.
   EXPECT_EQ(convert.getMipOffset(1), 32u);
   convert.getColor(2, 1, color);
   // Each channel keeps its top five bits and is read back unscaled; the converted pixels are
   // opaque.
   EXPECT_EQ(color, ColorI(before.red >> 3, before.green >> 3, before.blue >> 3, 255));
   EXPECT_FALSE(GBitmap(2, 2, false, RGBA).convertToFormat(RGB));
}

TEST_F(BitmapTest, DetailMipsFadeToGrey)
{
   GBitmap bitmap(8, 8, false, RGB);
   // A black source makes the result pure fade, so the bytes below show just the weight of the
   // grey.
   std::memset(bitmap.getWritableBits(), 0, 8 * 8 * 3);
   bitmap.buildDetailMips();
   ASSERT_EQ(bitmap.getNumMipLevels(), 4u);
   EXPECT_EQ(bitmap.getBits(1)[0], 64); // (0 + 128) >> 1
   EXPECT_EQ(bitmap.getBits(2)[0], 96); // (0 + 384) >> 2
   // The last level is plain grey 128. The formula of the levels above would give (0 + 896) >> 3 =
   // 112 here.
   EXPECT_EQ(pixelsOf(bitmap, 3), std::string(3, '\x80'));
}

TEST_F(BitmapTest, EngineStreamsRoundTripByteExact)
{
   GBitmap palettised(16, 8, true, Palettized);
   fillNoise(palettised, 4);
   GPalette* palette = new GPalette;
   // A non-zero type makes it visible that the RIFF form does not carry it: the palette read back
   // from RIFF has type 0.
   palette->paletteType = 7;
   for (U32 i = 0; i < 256; i++)
      palette->colors[i].set(U8(i), U8(255 - i), U8(i * 3), U8(i ^ 0x55));
   palettised.attachPalette(palette);

   GBitmap rgba(8, 8, true, RGBA);
   fillNoise(rgba, 6);
   rgba.extrudeMipLevels(false);

   for (const GBitmap* bitmap : { &palettised, &rgba })
   {
      const std::string bytes = streamBytes([&](Stream& s) { return bitmap->write(s); });
      // 12 bytes of version, format and byte size come first, then the pixels, then 60 bytes of
      // width, height, mip count and 12 offsets, and for a palettised bitmap 1032 of palette. The
      // 16 x 8 chain has 171 pixels, so its stream is 12 + 171 + 60 + 1032 = 1275 bytes.
      EXPECT_EQ(bytes.size(), 12 + bitmap->getByteSize() + 60 + (bitmap == &palettised ? 1032u : 0u));
      GBitmap back;
      MemStream in(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
      ASSERT_TRUE(back.read(in));
      EXPECT_EQ(back.getFormat(), bitmap->getFormat());
      EXPECT_EQ(back.getNumMipLevels(), bitmap->getNumMipLevels());
      // Writing the copy again compares pixels, offsets and palette in one step.
      EXPECT_EQ(streamBytes([&](Stream& s) { return back.write(s); }), bytes);
   }

   const std::string bm8 = streamBytes([&](Stream& s) { return palettised.writeBM8(s); });
   // Five words, one offset a level, the palette, then the pixels. Unlike the ".dbm", offsets are
   // written for existing levels only: 20 + 4 * 5 + 1032 + 171 = 1243 bytes.
   EXPECT_EQ(bm8.size(), 20 + 4 * palettised.getNumMipLevels() + 1032 + palettised.getByteSize());
   GBitmap back;
   MemStream in(U32(bm8.size()), const_cast<char*>(bm8.data()), true, false);
   ASSERT_TRUE(back.readBM8(in));
   ASSERT_TRUE(back.getPalette());
   EXPECT_EQ(back.getPalette()->colors[9], palette->colors[9]);
   EXPECT_EQ(streamBytes([&](Stream& s) { return back.writeBM8(s); }), bm8);

   // Palettes: own form exactly, RIFF with alpha dropped.
   const std::string own = streamBytes([&](Stream& s) { return palette->write(s); });
   // Two words and 256 colours of 4 bytes: 8 + 1024.
   ASSERT_EQ(own.size(), 1032u);
   const std::string riff = streamBytes([&](Stream& s) { return palette->writeRIFF(s); });
   // A 24-byte header followed by the 1024 bytes of colours. The comparison after the second write
   // covers that header.
   ASSERT_EQ(riff.size(), 1048u);
   EXPECT_EQ(riff.substr(0, 4), "RIFF");
   EXPECT_EQ(riff.substr(8, 8), "PAL data");
   GPalette fromRiff;
   MemStream riffIn(U32(riff.size()), const_cast<char*>(riff.data()), true, false);
   ASSERT_TRUE(fromRiff.readRIFF(riffIn));
   EXPECT_EQ(fromRiff.paletteType, 0u);
   // Blue was stored as U8(600), which wraps to 88. Alpha was 200 ^ 0x55 = 157 and comes back as
   // 0.
   EXPECT_EQ(fromRiff.colors[200], ColorI(200, 55, U8(600), 0));
   EXPECT_EQ(streamBytes([&](Stream& s) { return fromRiff.writeRIFF(s); }).substr(0, 24), riff.substr(0, 24));

   ASSERT_TRUE(palette->writeRIFF("pal.riff"));
   GPalette fromFile;
   ASSERT_TRUE(fromFile.readRIFF("pal.riff"));
   EXPECT_FALSE(fromFile.readRIFF("missing.riff"));
}

TEST_F(BitmapTest, DamagedEngineStreamsAreRefused)
{
   GBitmap rgb(8, 4, true, RGB);
   const std::string good = streamBytes([&](Stream& s) { return rgb.write(s); });
   // Takes the string by value because the stream needs a writable pointer; the caller's bytes
   // stay as they are.
   auto readDbm = [](std::string bytes)
   {
      GBitmap bitmap;
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      return bitmap.read(in);
   };
   // Overwrites one 32-bit field in a copy, so each case carries a single fault and good can be
   // used again.
   auto patched = [&](size_t at, U32 value)
   {
      std::string bytes = good;
      std::memcpy(&bytes[at], &value, 4);
      return bytes;
   };
   // The fields after the pixels start here: width, height at 4, mip count at 8 and the offsets
   // from 12, so the offset of level 1 is at 16.
   const size_t tail = 12 + rgb.getByteSize();
   EXPECT_TRUE(readDbm(good));
   EXPECT_FALSE(readDbm(good.substr(0, good.size() - 1)));
   // The RGB chain has 43 pixels in 129 bytes; counted at one byte a pixel it would need 43.
   EXPECT_FALSE(readDbm(patched(4, 99)));            // format 99 counts 1 byte a pixel: the bytes no longer match
   EXPECT_FALSE(readDbm(patched(8, 0x7FFFFFFF)));    // byte size past the file
   EXPECT_FALSE(readDbm(patched(tail, 9)));          // width no longer matches the bytes
   EXPECT_FALSE(readDbm(patched(tail + 8, 13)));     // mip count past the table
   EXPECT_FALSE(readDbm(patched(tail + 12 + 4, 1))); // offset of level 1

   GBitmap palettised(4, 4, false, Palettized);
   palettised.attachPalette(new GPalette);
   const std::string bm8 = streamBytes([&](Stream& s) { return palettised.writeBM8(s); });
   auto readBm8 = [](std::string bytes)
   {
      GBitmap bitmap;
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      return bitmap.readBM8(in);
   };
   EXPECT_TRUE(readBm8(bm8));
   // The pixels end a ".bm8", so dropping the last byte cuts them and leaves the header whole.
   EXPECT_FALSE(readBm8(bm8.substr(0, bm8.size() - 1))); // short pixels
   std::string levels = bm8;
   // Byte 16 is the low byte of the mip count, whose other bytes are 0, so setting it to 13 makes
   // the count 13, one more than the table holds.
   levels[16] = 13;
   EXPECT_FALSE(readBm8(levels));
   std::string wide = bm8;
   wide[12] = 3; // bytes per pixel other than 1
   EXPECT_FALSE(readBm8(wide));
   std::string none = bm8;
   none[12] = 0; // a pixel of no bytes
   EXPECT_FALSE(readBm8(none));
   // The readers fail without a message.
   EXPECT_TRUE(errors().empty());

   GPalette palette;
   std::string notRiff = "RIFF\x10\x04\x00\x00WAVEdata";
   MemStream in(U32(notRiff.size()), notRiff.data(), true, false);
   EXPECT_FALSE(palette.readRIFF(in));
}

// Streams built by hand: a format code outside the table counts 1 byte a pixel, a ".dbm" may hold
// levels past its size's own chain (each at least 1 x 1), and a ".bm8" of 2 bytes a pixel is refused.
TEST_F(BitmapTest, EngineStreamsBuiltByHand)
{
   auto words = [](std::initializer_list<U32> values)
   {
      std::string out;
      for (U32 v : values)
         out.append(reinterpret_cast<const char*>(&v), 4);
      return out;
   };
   // Offset slots past the mip count hold this value.
   const U32 none = 0xFFFFFFFF;
   // version, format 9, byte size 5, the pixels of 2 x 2 and 1 x 1, width, height, mip count, 12 offsets.
   const std::string dbm = words({ 3, 9, 5 }) + std::string("\x01\x02\x03\x04\x05", 5) + words({ 2, 2, 2 }) +
                           words({ 0, 4, none, none, none, none, none, none, none, none, none, none });
   GBitmap unknown;
   MemStream dbmIn(U32(dbm.size()), const_cast<char*>(dbm.data()), true, false);
   ASSERT_TRUE(unknown.read(dbmIn));
   // The unknown code is kept, not replaced, so that writing the bitmap again gives the same
   // bytes, unused offsets included.
   EXPECT_EQ(U32(unknown.getFormat()), 9u);
   EXPECT_EQ(unknown.getBytesPerPixel(), 1u);
   EXPECT_EQ(unknown.getNumMipLevels(), 2u);
   EXPECT_EQ(*unknown.getAddress(1, 1), 4);
   EXPECT_EQ(*unknown.getAddress(0, 0, 1), 5);
   EXPECT_EQ(streamBytes([&](Stream& s) { return unknown.write(s); }), dbm);

   // A 1 x 1 RGB bitmap of 2 levels, both 1 x 1, at offsets 0 and 3.
   const std::string twoLevels = words({ 3, 2, 6 }) + std::string("\x01\x02\x03\x04\x05\x06", 6) + words({ 1, 1, 2 }) +
                                 words({ 0, 3, none, none, none, none, none, none, none, none, none, none });
   GBitmap tiny;
   MemStream tinyIn(U32(twoLevels.size()), const_cast<char*>(twoLevels.data()), true, false);
   ASSERT_TRUE(tiny.read(tinyIn));
   // The size 1 x 1 has a chain of one level by itself, yet the stated count of 2 is kept, and the
   // second level is read from its own offset 3.
   EXPECT_EQ(tiny.getNumMipLevels(), 2u);
   EXPECT_EQ(tiny.getWidth(1), 1u);
   EXPECT_EQ(*tiny.getAddress(0, 0, 1), 4);

   // byte size 258, width 129, height 1, 2 bytes per pixel, 1 level at 0, a palette, the pixels: a
   // bitmap of this format copied into another holds 1 byte a pixel, so the file is refused.
   std::string palette = words({ 1, 0 });
   for (U32 i = 0; i < 256; i++)
      palette += words({ 0xFF000000u | i });
   // The byte size agrees with 129 * 1 * 2 = 258 and the pixels are all there, so the refusal
   // comes from the 2 bytes a pixel and not from a mismatch in length.
   const std::string bm8 = words({ 258, 129, 1, 2, 1, 0 }) + palette + std::string(258, '\x01');
   GBitmap wide;
   MemStream bm8In(U32(bm8.size()), const_cast<char*>(bm8.data()), true, false);
   EXPECT_FALSE(wide.readBM8(bm8In));
   // A refused stream leaves the bitmap without pixels.
   EXPECT_EQ(wide.getByteSize(), 0u);
   EXPECT_TRUE(errors().empty());
}

TEST_F(BitmapTest, LoadByNameClimbsToParentDirectories)
{
   ASSERT_TRUE(run("mkdir -p art/sub/deeper"));
   ASSERT_TRUE(convert("-size 4x4 xc:red PNG24:art/red.png"));
   ASSERT_TRUE(convert("-size 2x2 xc:blue art/blue.gif"));
   gResourceManager->setModPaths("art");

   // The name has no extension and art/sub holds no such picture; the search goes on in the parent
   // and finds red.png there.
   Resource<GBitmap> red = GBitmap::loadByName("art/sub/red");
   ASSERT_FALSE(red.isNull());
   EXPECT_EQ(red->getWidth(), 4u);
   EXPECT_STREQ(red.getFileName(), "red.png");

   // Two steps up, from deeper through sub to art, and with another extension than the first
   // picture.
   Resource<GBitmap> blue = GBitmap::loadByName("art/sub/deeper/blue");
   ASSERT_FALSE(blue.isNull());
   ColorI color;
   ASSERT_TRUE(blue->getColor(0, 0, color));
   EXPECT_EQ(color, ColorI(0, 0, 255, 255));

   EXPECT_TRUE(GBitmap::loadByName("art/sub/green").isNull());
   // The search climbs and never descends: a bare name has no directory to start from, so art is
   // not looked into.
   EXPECT_TRUE(GBitmap::loadByName("red").isNull());
   // A name far longer than usual paths must end in a null resource like any other miss.
   EXPECT_TRUE(GBitmap::loadByName(std::string(600, 'a').c_str()).isNull());
}

TEST_F(BitmapTest, EveryBitmapExtensionLoadsThroughTheResourceManager)
{
   ASSERT_TRUE(run("mkdir -p art"));
   ASSERT_TRUE(convert("-size 6x5 xc:orange PNG24:art/a.png"));
   ASSERT_TRUE(convert("-size 6x5 xc:orange art/a.jpg"));
   ASSERT_TRUE(convert("-size 6x5 xc:orange art/a.gif"));
   ASSERT_TRUE(convert("-size 6x5 xc:orange -type TrueColor BMP3:art/a.bmp"));
   // The engine's own two formats are written by the bitmaps themselves, as the converter makes
   // just the common ones. The palettised bitmap needs a palette attached before writeBM8, since
   // the format contains one.
   GBitmap dbm(6, 5, true, RGB);
   GBitmap bm8(6, 5, false, Palettized);
   bm8.attachPalette(new GPalette);
   {
      // One stream serves both files, hence the close between them. The enclosing block ends its
      // life before anything is loaded.
      FileStream stream;
      ASSERT_TRUE(stream.open("art/a.dbm", FileStream::Write));
      dbm.write(stream);
      stream.close();
      ASSERT_TRUE(stream.open("art/a.bm8", FileStream::Write));
      bm8.writeBM8(stream);
   }
   writeFile("art/bad.png", "broken");
   gResourceManager->setModPaths("art");

   for (const char* name : { "art/a.png", "art/a.jpg", "art/a.gif", "art/a.bmp", "art/a.dbm", "art/a.bm8" })
   {
      SCOPED_TRACE(name);
      // The full name with its extension is given here, so each file goes through the loader for
      // its own type, with no search by name.
      Resource<GBitmap> bitmap = gResourceManager->load(name);
      ASSERT_FALSE(bitmap.isNull());
      EXPECT_EQ(bitmap->getWidth(), 6u);
      EXPECT_EQ(bitmap->getHeight(), 5u);
   }
   // The extension picks a loader, but the contents are not a PNG: the result is null, not an
   // empty bitmap.
   EXPECT_EQ(gResourceManager->load("art/bad.png"), nullptr);
}
