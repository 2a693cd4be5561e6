// The PNG, JPEG, GIF and BMP codecs against ImageMagick: files it makes read with its own pixel values, files we write read back by it.
#include "dgl/bitmapTestSupport.h"

#include <cstring>

#include <zlib.h>

#include "core/memStream.h"

namespace
{
   /// The colour type, bit depth, interlace flag and tRNS presence a PNG file declares.
   struct PngHeader
   {
      // A file too short to parse keeps these -1 values, which match no case in the table, so the
      // header assertions fail instead of passing by chance.
      int depth = -1, colorType = -1, interlace = -1;
      bool transparency = false;
   };

   PngHeader pngHeaderOf(const std::string& bytes)
   {
      PngHeader header;
      // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 of length, 4 of type, 13 of
      // data and 4 of CRC. The data starts at offset 16 with width and height, which puts the
      // depth at 24, the colour type at 25 and the interlace method at 28.
      if (bytes.size() < 33)
         return header;
      header.depth = U8(bytes[24]);
      header.colorType = U8(bytes[25]);
      header.interlace = U8(bytes[28]);
      header.transparency = bytes.find("tRNS") != std::string::npos;
      return header;
   }

   struct PngCase
   {
      const char* name;
      // May hold the word HOLE, which expandHole() replaces, and may end in a prefix such as
      // "PNG24:", which outputName() moves to the file name.
      const char* options; ///< convert options after the source image, before the output name
      // The colour type is PNG's own number: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB
      // with alpha.
      int colorType, depth;
      // Transparency here means a tRNS chunk. Types 4 and 6 carry alpha in the pixels themselves,
      // so their rows say false and still expect RGBA.
      bool transparency, interlaced;
      BitmapFormat format;
      const char* map; ///< ImageMagick's decode to compare with
   };

   // Transparency is a black square made transparent, so the file gets a tRNS chunk.
   constexpr const char* Hole = "-fill black -draw 'rectangle 0,0 5,5' -transparent black";

   // Opaque grey is expected as Alpha at each depth, and opaque palette images as RGB. Either a
   // tRNS chunk or an alpha channel makes the expected format RGBA, even for a grey source.
   const PngCase PngCases[] = {
      { "grey1", "-colorspace Gray -depth 1 -define png:color-type=0 -define png:bit-depth=1", 0, 1, false, false,
        Alpha, "gray" },
      { "grey2", "-colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2", 0, 2, false, false,
        Alpha, "gray" },
      { "grey4", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=4", 0, 4, false, false, Alpha,
        "gray" },
      { "grey8", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8", 0, 8, false, false, Alpha,
        "gray" },
      { "grey16", "-colorspace Gray -depth 16 -define png:color-type=0 -define png:bit-depth=16", 0, 16, false, false,
        Alpha, "gray" },
      { "grey8trns", "-colorspace Gray -depth 8 HOLE -define png:color-type=0 -define png:bit-depth=8", 0, 8, true,
        false, RGBA, "rgba" },
      { "grey16trns", "-colorspace Gray -depth 16 HOLE -define png:color-type=0 -define png:bit-depth=16", 0, 16, true,
        false, RGBA, "rgba" },
      { "rgb8", "PNG24:", 2, 8, false, false, RGB, "rgb" },
      { "rgb16", "-depth 16 PNG48:", 2, 16, false, false, RGB, "rgb" },
      { "rgb8trns", "HOLE -define png:color-type=2 -define png:bit-depth=8", 2, 8, true, false, RGBA, "rgba" },
      { "rgb8interlaced", "-interlace PNG PNG24:", 2, 8, false, true, RGB, "rgb" },
      { "palette2", "-colors 2 +dither -type Palette", 3, 2, false, false, RGB, "rgb" },
      { "palette4", "-colors 4 +dither -type Palette", 3, 4, false, false, RGB, "rgb" },
      { "palette8", "-colors 200 PNG8:", 3, 8, false, false, RGB, "rgb" },
      { "palette8trns", "-colors 16 +dither HOLE -type PaletteAlpha", 3, 8, true, false, RGBA, "rgba" },
      { "greyAlpha8",
        "-colorspace Gray -alpha set -channel A -fx 'j/h' +channel -define png:color-type=4 -define png:bit-depth=8", 4,
        8, false, false, RGBA, "rgba" },
      { "greyAlpha16",
        "-colorspace Gray -depth 16 -alpha set -channel A -fx 'j/h' +channel -define png:color-type=4 -define "
        "png:bit-depth=16",
        4, 16, false, false, RGBA, "rgba" },
      { "rgba8", "-alpha set -channel A -fx 'i/w' +channel PNG32:", 6, 8, false, false, RGBA, "rgba" },
      { "rgba16", "-depth 16 -alpha set -channel A -fx 'i/w' +channel PNG64:", 6, 16, false, false, RGBA, "rgba" },
   };

   // Expects two bytes per sample with the high one first, as decode16() delivers them. A sample
   // of 0x12FF gives 0x12, where scaling to 8 bits with rounding would give 0x13.
   std::string highBytes(const std::string& samples)
   {
      std::string out;
      for (size_t i = 0; i < samples.size(); i += 2)
         out += samples[i];
      return out;
   }

   // Hole is a pointer and not a literal, so it cannot be joined to the neighbouring strings in
   // the table; the placeholder is filled in here at run time. The first HOLE is replaced, and no
   // row has more than one.
   std::string expandHole(std::string options)
   {
      const size_t at = options.find("HOLE");
      if (at != std::string::npos)
         options.replace(at, 4, Hole);
      return options;
   }

   /// The option text with an output prefix ("PNG24:") split off.
   std::string outputName(std::string& options, const std::string& file)
   {
      // For "-interlace PNG PNG24:" the last colon ends the text, so the options become
      // "-interlace PNG" and the name gets "PNG24:" in front. In "-define png:bit-depth=8" the
      // last colon is followed by more text, so nothing is split off.
      const size_t colon = options.rfind(':');
      if (colon != std::string::npos && colon + 1 == options.size())
      {
         // Without a space the whole text is the prefix: "PNG24:" alone leaves the options empty.
         const size_t space = options.rfind(' ', colon);
         const std::string prefix = options.substr(space == std::string::npos ? 0 : space + 1);
         options.resize(space == std::string::npos ? 0 : space);
         return prefix + file;
      }
      return file;
   }

   // save() takes a plain function pointer of bitmap and stream, so the member writers and their
   // compression flag are wrapped in free functions.
   bool writePngPlain(const GBitmap& bitmap, Stream& stream)
   {
      return bitmap.writePNG(stream, false);
   }
   bool writePngHard(const GBitmap& bitmap, Stream& stream)
   {
      return bitmap.writePNG(stream, true);
   }
   bool writeJpeg(const GBitmap& bitmap, Stream& stream)
   {
      return bitmap.writeJPEG(stream);
   }

   /// The mean difference of two equally long byte strings; 256 when the lengths differ.
   double meanDifference(const std::string& a, const std::string& b)
   {
      // Empty strings count as a mismatch too. When a decode fails it yields no bytes, and the
      // result of 256, above any real byte difference, then fails the caller's limit.
      if (a.size() != b.size() || a.empty())
         return 256;
      double sum = 0;
      for (size_t i = 0; i < a.size(); i++)
         sum += std::abs(int(U8(a[i])) - int(U8(b[i])));
      return sum / double(a.size());
   }

   /// A bitmap of a smooth pattern with some noise, in one of the writable formats.
   GBitmap makePattern(U32 width, U32 height, BitmapFormat format, bool noisy = true)
   {
      // The writable bits are filled in one run from the first byte, row after row with no
      // padding, which is the same layout pixelsOf() reads back.
      GBitmap bitmap(width, height, false, format);
      U8* p = bitmap.getWritableBits();
      // A fixed start value gives the same bytes on each run, so a failure can be repeated. The
      // multiplication below wraps in 32 bits, which is part of the generator.
      U32 seed = 12345;
      for (U32 y = 0; y < height; y++)
         for (U32 x = 0; x < width; x++)
            for (U32 c = 0; c < bitmap.getBytesPerPixel(); c++)
            {
               // The noisy form stays at or below 199 + 3 = 202. The smooth form has no modulo, so
               // the size must keep it under 256: 48 by 32 in RGB peaks at 94 + 62 + 60 = 216,
               // while a larger image would wrap and gain hard edges.
               seed = seed * 1103515245u + 12345u;
               *p++ = U8(noisy ? (x * 2 + y * 3 + c * 50) % 200 + ((seed >> 16) & 3) : x * 2 + y * 2 + c * 30);
            }
      return bitmap;
   }

   /// The largest difference between two equally long byte strings; 256 when the lengths differ.
   int maxDifference(const std::string& a, const std::string& b)
   {
      // The result serves as text in failure messages; the tests decide by comparing the strings
      // themselves.
      if (a.size() != b.size())
         return 256;
      int most = 0;
      for (size_t i = 0; i < a.size(); i++)
         most = std::max(most, std::abs(int(U8(a[i])) - int(U8(b[i]))));
      return most;
   }
}

// The parameter interface is mixed in beside BitmapTest, so each case gets that fixture's own
// set-up and tear-down.
class PngMatrixTest : public BitmapTest, public ::testing::WithParamInterface<PngCase>
{
};

TEST_P(PngMatrixTest, ReadsWithImageMagicksPixels)
{
   const PngCase& c = GetParam();
   // A width of 37 leaves the last byte of a packed row partly used: 37 one-bit samples take 5
   // bytes with 3 bits spare, and 37 four-bit samples take 19 bytes with half a byte spare. The
   // fixed seed keeps the image the same for each case.
   ASSERT_TRUE(convert("-size 37x23 -seed 3 plasma:fractal base.png"));
   std::string options = expandHole(c.options);
   // Must come before the command is built, because outputName() also cuts the prefix out of
   // options.
   const std::string target = outputName(options, std::string(c.name) + ".png");
   ASSERT_TRUE(convert("base.png " + options + " " + target));
   const std::string file = std::string(c.name) + ".png";

   // The file is what the case claims to be.
   const PngHeader header = pngHeaderOf(readFile(file));
   // These are assertions because ImageMagick picks the final encoding. If it chose another colour
   // type or depth, the pixel comparison below would pass without covering the case named in the
   // table.
   ASSERT_EQ(header.colorType, c.colorType);
   ASSERT_EQ(header.depth, c.depth);
   ASSERT_EQ(header.transparency, c.transparency);
   ASSERT_EQ(header.interlace, c.interlaced ? 1 : 0);

   auto bitmap = load(file, &GBitmap::readPNG);
   ASSERT_TRUE(bitmap);
   EXPECT_EQ(bitmap->getFormat(), c.format);
   EXPECT_EQ(bitmap->getWidth(), 37u);
   EXPECT_EQ(bitmap->getHeight(), 23u);
   EXPECT_EQ(bitmap->getNumMipLevels(), 1u);
   // 16-bit samples are stripped to their high byte, not rounded as ImageMagick scales them.
   const std::string expected = c.depth == 16 ? highBytes(decode16(file, c.map)) : decode(file, c.map);
   // A failed convert prints nothing to the pipe and its messages are discarded, so the size check
   // catches an empty decode before the pixels are compared.
   ASSERT_EQ(expected.size(), 37u * 23u * bitmap->getBytesPerPixel());
   // Compared as a bool so that a failure prints one number instead of two long binary strings.
   EXPECT_TRUE(pixelsOf(*bitmap) == expected) << "largest difference " << maxDifference(pixelsOf(*bitmap), expected);
}

// The case name becomes the test's name, so it must be unique and made of letters, digits or
// underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(EveryColourType, PngMatrixTest, ::testing::ValuesIn(PngCases),
                         [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

TEST_F(BitmapTest, PngWrittenReadsBackLosslesslyInImageMagick)
{
   struct Case
   {
      BitmapFormat format;
      const char* map;
      bool hard;
   };
   for (const Case& c : { Case{ RGB, "rgb", false }, Case{ RGBA, "rgba", false }, Case{ Alpha, "gray", false },
                          Case{ RGBA, "rgba", true } })
   {
      SCOPED_TRACE(c.map);
      const GBitmap bitmap = makePattern(45, 31, c.format);
      ASSERT_TRUE(save(bitmap, "out.png", c.hard ? writePngHard : writePngPlain));
      // ImageMagick judges the file independently. The round trip through readPNG below could not
      // do that alone, since a channel swap in both writer and reader would cancel out.
      EXPECT_EQ(decode("out.png", c.map), pixelsOf(bitmap));
      auto back = load("out.png", &GBitmap::readPNG);
      ASSERT_TRUE(back);
      // The format has to survive as well: Alpha must come back as one grey channel and not
      // widened to RGB.
      EXPECT_EQ(back->getFormat(), c.format);
      EXPECT_EQ(pixelsOf(*back), pixelsOf(bitmap));
   }
}

TEST_F(BitmapTest, PngHardCompressionIsNoLargerThanTheDefault)
{
   const GBitmap bitmap = makePattern(64, 48, RGB);
   ASSERT_TRUE(save(bitmap, "plain.png", writePngPlain));
   ASSERT_TRUE(save(bitmap, "hard.png", writePngHard));
   // Equal sizes are allowed, as stronger compression need not find anything more to save. The
   // decode after it shows that the smaller file still holds the same pixels.
   EXPECT_LE(readFile("hard.png").size(), readFile("plain.png").size());
   EXPECT_EQ(decode("hard.png", "rgb"), pixelsOf(bitmap));
}

TEST_F(BitmapTest, PngWriterRefusesWhatItCannotHold)
{
   U8 buffer[4096];
   MemStream stream(sizeof(buffer), buffer);
   // RGB is a format the writer accepts elsewhere, so here it is the size that is refused. The two
   // 4 by 4 bitmaps below are small and are refused for their formats.
   EXPECT_FALSE(GBitmap(4, 4096, false, RGB).writePNG(stream));
   EXPECT_FALSE(GBitmap(4, 4, false, RGB565).writePNG(stream));
   EXPECT_FALSE(GBitmap(4, 4, false, Palettized).writePNG(stream));
}

TEST_F(BitmapTest, PngDeclaringMoreThanAnImageMayHoldIsRefusedOnItsHeader)
{
   // A small file whose header declares the size: no decoding, so a refusal costs nothing.
   ASSERT_TRUE(convert("-size 64x64 xc:red PNG32:small.png"));
   const std::string small = readFile("small.png");
   // The patches below write up to offset 32, the last byte of the IHDR chunk's CRC.
   ASSERT_GT(small.size(), 33u);
   struct Case
   {
      U32 width, height;
      bool tooLarge;
   };
   // The cases lie on both sides of 16777216 pixels. 4096 x 4096 and 16384 x 1024 hit it exactly
   // and pass the header check; 4096 x 4097 and 16384 x 1025 are one row over. The two shapes show
   // that the area decides, not one side.
   const Case cases[] = {
      { 8192, 8192, true }, { 16384, 1025, true }, { 4096, 4097, true }, { 4096, 4096, false }, { 16384, 1024, false },
   };
   for (const Case& c : cases)
   {
      std::string bytes = small;
      for (U32 i = 0; i < 4; i++)
      {
         // PNG integers have the high byte first: 8192 is 0x2000 and is stored as 00 00 20 00.
         bytes[16 + i] = char(c.width >> (24 - 8 * i));
         bytes[20 + i] = char(c.height >> (24 - 8 * i));
      }
      // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset
      // 12. Without a matching CRC the file would be rejected as damaged, and the size check would
      // not be what is tested.
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
      for (U32 i = 0; i < 4; i++)
         bytes[29 + i] = char(crc >> (24 - 8 * i));
      writeFile("declared.png", bytes);
      // Drops the lines of the previous case, so the check below sees what this load printed.
      clearErrors();
      // Either way the few bytes of pixels cannot fill the image.
      EXPECT_FALSE(load("declared.png", &GBitmap::readPNG)) << c.width << " x " << c.height;
      // Refused on the header: the reader's one line says so.
      EXPECT_EQ(errorPrinted("image size or row layout not supported"), c.tooLarge) << c.width << " x " << c.height;
   }
}

TEST_F(BitmapTest, TallPngReadsWhole)
{
   // Taller than the row table of old; every row must land in place.
   ASSERT_TRUE(convert("-size 3x2500 gradient:red-blue PNG24:tall.png"));
   auto bitmap = load("tall.png", &GBitmap::readPNG);
   ASSERT_TRUE(bitmap);
   EXPECT_EQ(bitmap->getHeight(), 2500u);
   // The gradient changes colour from top to bottom, so rows that land in the wrong place show up
   // as different pixels.
   EXPECT_EQ(pixelsOf(*bitmap), decode("tall.png", "rgb"));
}

TEST_F(BitmapTest, PngWorkFallsBackToTheHeapWhenFrameMemoryRunsShort)
{
   ASSERT_TRUE(convert("-size 300x200 -seed 5 plasma:fractal PNG24:image.png"));
   const std::string expected = decode("image.png", "rgb");
   // A row takes 300 x 3 = 900 bytes and the image 180000. So there is room for nothing, for less
   // than one row, or for about 44 rows but not the whole image.
   for (U32 room : { 0u, 200u, 40000u })
   {
      SCOPED_TRACE(room);
      const U32 mark = FrameAllocator::getWaterMark();
      // Takes all frame memory except the chosen room, so the reader meets a nearly full
      // allocator.
      ASSERT_TRUE(FrameAllocator::alloc(FrameAllocator::getFreeRoom() - room));
      const U32 taken = FrameAllocator::getWaterMark();
      clearErrors();
      auto bitmap = load("image.png", &GBitmap::readPNG);
      ASSERT_TRUE(bitmap);
      EXPECT_EQ(pixelsOf(*bitmap), expected);
      EXPECT_TRUE(errors().empty());
      // The reader must hand back whatever frame memory it took, leaving the mark where the test
      // put it.
      EXPECT_EQ(FrameAllocator::getWaterMark(), taken);
      // Releases the filler block. Otherwise the next round would find too little free room to
      // subtract from, and TearDown() would find a water mark other than 0.
      FrameAllocator::setWaterMark(mark);
   }
}

TEST_F(BitmapTest, DamagedPngsFailWithAnError)
{
   ASSERT_TRUE(convert("-size 40x30 -seed 5 plasma:fractal PNG24:good.png"));
   const std::string good = readFile("good.png");

   // Cut short, a corrupted data chunk, and a header claiming a huge size.
   std::string cut = good.substr(0, good.size() / 2);
   std::string corrupt = good;
   // The search finds the chunk's type, and its data begins 4 bytes later. Starting at +8 leaves
   // the first 4 data bytes intact and damages the 32 that follow. XOR with a nonzero value
   // changes each of them, whatever it held.
   const size_t idat = corrupt.find("IDAT");
   for (size_t i = idat + 8; i < idat + 40; i++)
      corrupt[i] = char(corrupt[i] ^ 0x5A);
   std::string huge = good;
   huge[16] = char(0x7F); // width > 2^30; the header CRC no longer matches either way

   for (const std::string& bytes : { cut, corrupt, huge })
   {
      writeFile("bad.png", bytes);
      clearErrors();
      EXPECT_FALSE(load("bad.png", &GBitmap::readPNG));
      EXPECT_TRUE(errorPrinted("Error reading PNG file:"));
   }
   // For a file without the PNG signature the test requires failure alone and does not ask for a
   // message.
   writeFile("bad.png", "not a png at all");
   EXPECT_FALSE(load("bad.png", &GBitmap::readPNG));
}

//------------------------------------------------------------------------------
// JPEG

TEST_F(BitmapTest, JpegGreyAndColourReadWithImageMagicksPixels)
{
   // 41 by 27 is no multiple of the 8-pixel JPEG block (5 x 8 + 1 and 3 x 8 + 3), so the right and
   // bottom blocks are partly outside the image and must be cropped.
   ASSERT_TRUE(convert("-size 41x27 -seed 3 plasma:fractal -quality 85 colour.jpg"));
   ASSERT_TRUE(convert("-size 41x27 -seed 3 plasma:fractal -colorspace Gray -quality 85 grey.jpg"));
   ASSERT_TRUE(convert("-size 41x27 -seed 3 plasma:fractal -interlace JPEG -quality 85 progressive.jpg"));

   struct Case
   {
      const char* file;
      BitmapFormat format;
      const char* map;
   };
   for (const Case& c :
        { Case{ "colour.jpg", RGB, "rgb" }, Case{ "grey.jpg", Alpha, "gray" }, Case{ "progressive.jpg", RGB, "rgb" } })
   {
      SCOPED_TRACE(c.file);
      auto bitmap = load(c.file, &GBitmap::readJPEG);
      ASSERT_TRUE(bitmap);
      EXPECT_EQ(bitmap->getFormat(), c.format);
      EXPECT_EQ(bitmap->getWidth(), 41u);
      EXPECT_EQ(bitmap->getHeight(), 27u);
      const std::string expected = decode(c.file, c.map);
      // JPEG loses detail when written, but both sides decode the same file here, so the pixels
      // must agree exactly and no tolerance is given.
      EXPECT_TRUE(pixelsOf(*bitmap) == expected) << "largest difference " << maxDifference(pixelsOf(*bitmap), expected);
   }
}

TEST_F(BitmapTest, JpegCmykAndDamagedFilesFailWithoutEndingTheProcess)
{
   ASSERT_TRUE(convert("-size 20x20 -seed 3 plasma:fractal -colorspace CMYK cmyk.jpg"));
   clearErrors();
   EXPECT_FALSE(load("cmyk.jpg", &GBitmap::readJPEG));
   // Another colour space is a plain false.
   EXPECT_FALSE(errorPrinted("GBitmap::readJPEG"));

   ASSERT_TRUE(convert("-size 64x64 -seed 3 plasma:fractal good.jpg"));
   const std::string good = readFile("good.jpg");
   std::string corrupt = good;
   // Starts at 2 to keep the FF D8 start marker, so the file still begins as a JPEG and fails
   // further in.
   for (size_t i = 2; i < 200 && i < corrupt.size(); i += 3)
      corrupt[i] = char(0xFF); // markers everywhere in the headers
   // In turn: a file cut after 300 bytes, one with overwritten headers, and one that ends right
   // after the start marker and a single FF.
   for (const std::string& bytes : { good.substr(0, 300), corrupt, std::string("\xFF\xD8\xFF") })
   {
      writeFile("bad.jpg", bytes);
      clearErrors();
      // A decoder that ended the process on a fatal error would stop the whole test program here,
      // not just fail this check.
      EXPECT_FALSE(load("bad.jpg", &GBitmap::readJPEG));
      EXPECT_TRUE(errorPrinted("GBitmap::readJPEG"));
   }
}

TEST_F(BitmapTest, JpegWrittenAtTheSetQuality)
{
   // The quality is a static shared by all bitmaps, so it is saved here and put back after the
   // loop for the tests that follow.
   const S32 before = GBitmap::jpegWriteQuality;
   for (S32 quality : { 90, 40 })
   {
      GBitmap::jpegWriteQuality = quality;
      // The smooth pattern is used because JPEG discards fine noise, which would swamp the small
      // differences allowed below.
      const GBitmap bitmap = makePattern(48, 32, RGB, false);
      ASSERT_TRUE(save(bitmap, "out.jpg", writeJpeg));
      // JPEG files have no quality field; identify works the number out from the quantisation
      // tables, so this shows that the setting reached the encoder.
      EXPECT_EQ(capture(std::string("/usr/bin/identify -format %Q out.jpg")), std::to_string(quality));
      // Coarser quantisation at quality 40 earns a wider limit: a mean of 5 levels per sample
      // instead of 2. A failed decode counts as 256 and exceeds both.
      EXPECT_LE(meanDifference(decode("out.jpg", "rgb"), pixelsOf(bitmap)), quality >= 90 ? 2.0 : 5.0);
   }
   GBitmap::jpegWriteQuality = before;

   const GBitmap grey = makePattern(16, 16, Alpha);
   ASSERT_TRUE(save(grey, "grey.jpg", writeJpeg));
   // A grey bitmap must be stored with one channel, not expanded to three equal ones.
   EXPECT_EQ(capture("/usr/bin/identify -format %[channels] grey.jpg"), "gray");

   U8 buffer[4096];
   MemStream stream(sizeof(buffer), buffer);
   // Refused for its alpha channel, as the size is small; the next one has an accepted format and
   // is refused for its height.
   EXPECT_FALSE(GBitmap(4, 4, false, RGBA).writeJPEG(stream));
   EXPECT_FALSE(GBitmap(4, 4096, false, RGB).writeJPEG(stream));
}

//------------------------------------------------------------------------------
// GIF

TEST_F(BitmapTest, GifReadsWithImageMagicksPixels)
{
   // A comment extension before the image, a background colour that is in the table, interlaced or not.
   ASSERT_TRUE(convert("-size 33x21 -seed 3 plasma:fractal -colors 16 -background '#ff0000' -comment hello plain.gif"));
   ASSERT_TRUE(convert("-size 33x21 -seed 3 plasma:fractal -colors 16 -interlace GIF interlaced.gif"));
   // A background index that is not 0 no longer makes the image transparent: only a graphics
   // control extension's transparent index does.
   std::string background = readFile("plain.gif");
   // The background index follows the 6-byte signature, the width and height of 2 bytes each and a
   // flags byte, hence offset 11. It must be 0 here so that the patched copy really differs; 5 is
   // still within the 16 colours.
   ASSERT_EQ(background[11], 0);
   background[11] = 5;
   writeFile("background.gif", background);
   for (const char* file : { "plain.gif", "interlaced.gif", "background.gif" })
   {
      SCOPED_TRACE(file);
      auto bitmap = load(file, &GBitmap::readGIF);
      ASSERT_TRUE(bitmap);
      EXPECT_EQ(bitmap->getFormat(), RGB);
      EXPECT_EQ(bitmap->getWidth(), 33u);
      EXPECT_EQ(bitmap->getHeight(), 21u);
      EXPECT_EQ(pixelsOf(*bitmap), decode(file, "rgb"));
   }
}

TEST_F(BitmapTest, GifTransparentIndexComesFromTheGraphicsControlExtension)
{
   ASSERT_TRUE(convert(std::string("-size 33x21 -seed 3 plasma:fractal -colors 16 ") + Hole + " holed.gif"));
   auto bitmap = load("holed.gif", &GBitmap::readGIF);
   ASSERT_TRUE(bitmap);
   ASSERT_EQ(bitmap->getFormat(), RGBA);
   const std::string reference = decode("holed.gif", "rgba");
   ASSERT_EQ(reference.size(), 33u * 21u * 4u);
   std::string expected = reference;
   U32 transparent = 0;
   for (size_t i = 0; i < expected.size(); i += 4)
      if (expected[i + 3] == 0)
      {
         // The table may give the transparent index any colour, and ImageMagick reports that
         // colour with alpha 0. The reader is expected to return four zero bytes, so the reference
         // is brought to the same form.
         expected.replace(i, 4, 4, '\0');
         transparent++;
      }
   // The rectangle from 0,0 to 5,5 includes both corners, so it covers 6 x 6 = 36 pixels. The
   // count also shows that nothing else in the picture became transparent.
   EXPECT_EQ(transparent, 36u);
   EXPECT_EQ(pixelsOf(*bitmap), expected);
}

TEST_F(BitmapTest, DamagedGifsFail)
{
   ASSERT_TRUE(convert("-size 30x30 -seed 3 plasma:fractal -colors 16 good.gif"));
   const std::string good = readFile("good.gif");
   std::string huge = good;
   huge[6] = huge[7] = char(0xFF); // screen width 65535
   // The 13-byte piece is just the 6-byte signature and the 7-byte screen descriptor, so it ends
   // before the colour table and any image.
   for (const std::string& bytes : { good.substr(0, good.size() / 2), huge, good.substr(0, 13) })
   {
      writeFile("bad.gif", bytes);
      clearErrors();
      EXPECT_FALSE(load("bad.gif", &GBitmap::readGIF));
      // One line names the refusal, whichever check refused it.
      EXPECT_EQ(errors().size(), 1u) << bytes.size() << ": " << ::testing::PrintToString(errors());
   }
}

//------------------------------------------------------------------------------
// BMP

TEST_F(BitmapTest, BmpEightAndTwentyFourBitReadWithImageMagicksPixels)
{
   // BMP rows are padded to 4 bytes, and these widths need it: 37 pixels take 111 bytes and 1 of
   // padding, 3 pixels take 9 and 3 of padding. A reader that ignored the padding would skew the
   // rows.
   ASSERT_TRUE(convert("-size 37x23 -seed 3 plasma:fractal -type TrueColor BMP3:true.bmp"));
   // Compression is switched off because the reader refuses compressed files, as the damage test
   // below expects.
   ASSERT_TRUE(convert("-size 37x23 -seed 3 plasma:fractal -colors 40 -type Palette -compress None BMP3:palette.bmp"));
   ASSERT_TRUE(convert("-size 3x2 -seed 3 plasma:fractal -type TrueColor BMP3:small.bmp"));

   for (const char* file : { "true.bmp", "small.bmp" })
   {
      auto bitmap = load(file, &GBitmap::readBMP);
      ASSERT_TRUE(bitmap);
      EXPECT_EQ(bitmap->getFormat(), RGB);
      EXPECT_EQ(pixelsOf(*bitmap), decode(file, "rgb"));
   }

   auto palettised = load("palette.bmp", &GBitmap::readBMP);
   ASSERT_TRUE(palettised);
   // The pixels stay palette indices, so pixelsOf() could not be compared with an RGB decode. The
   // loop looks each one up through getColor() and builds the RGB bytes itself.
   ASSERT_EQ(palettised->getFormat(), Palettized);
   std::string rgb;
   for (U32 y = 0; y < palettised->getHeight(); y++)
      for (U32 x = 0; x < palettised->getWidth(); x++)
      {
         ColorI color;
         ASSERT_TRUE(palettised->getColor(x, y, color));
         EXPECT_EQ(color.alpha, 255);
         rgb += char(color.red);
         rgb += char(color.green);
         rgb += char(color.blue);
      }
   EXPECT_EQ(rgb, decode("palette.bmp", "rgb"));
}

TEST_F(BitmapTest, BmpOtherBitCountsAndDamageAreRefused)
{
   ASSERT_TRUE(convert("-size 8x8 -seed 3 plasma:fractal -type TrueColor BMP3:good.bmp"));
   const std::string good = readFile("good.bmp");
   // The bit count is at offset 28, 14 bytes into the info header that follows the 14-byte file
   // header. Checking for 24 confirms the offset before it is patched.
   ASSERT_EQ(good[28], 24);

   // Once read as 24-bit whatever they said; now refused.
   for (char bits : { 1, 4, 16, 32 })
   {
      std::string other = good;
      other[28] = bits;
      writeFile("other.bmp", other);
      clearErrors();
      EXPECT_FALSE(load("other.bmp", &GBitmap::readBMP));
      EXPECT_TRUE(errorPrinted("unsupported bit count"));
   }

   std::string huge = good;
   // The width is little-endian at offset 18. Three FF bytes under a zero top byte make it
   // 0x00FFFFFF, a positive 16777215.
   huge[18] = huge[19] = huge[20] = char(0xFF); // width
   std::string compressed = good;
   // Offset 30 is the compression field, where 1 means run-length coding.
   compressed[30] = 1;
   // An 8 by 8 image holds 192 bytes of pixels, so dropping 10 cuts into the last stored row,
   // while 20 bytes end inside the headers.
   for (const std::string& bytes : { huge, compressed, good.substr(0, good.size() - 10), good.substr(0, 20) })
   {
      writeFile("bad.bmp", bytes);
      EXPECT_FALSE(load("bad.bmp", &GBitmap::readBMP));
   }
}
