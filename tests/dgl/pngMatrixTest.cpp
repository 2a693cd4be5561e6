// Every PNG colour type at every bit depth it allows, with and without tRNS, against ImageMagick's decode.
//
// ImageMagick cannot be told to write some of these (palettes of 1 or 2 bits, grey below 8 bits with
// tRNS), so the files are written here, by a minimal encoder: one IDAT, filter 0 on every row.
#include "dgl/bitmapTestSupport.h"

#include <zlib.h>

namespace
{
   struct Png
   {
      U32 width = 19, height = 11;
      int colorType = 0, depth = 8;
      bool transparency = false;
   };

   void put32(std::string& out, U32 v)
   {
      for (int shift = 24; shift >= 0; shift -= 8)
         out += char(v >> shift);
   }

   void chunk(std::string& out, const char* type, const std::string& data)
   {
      put32(out, U32(data.size()));
      const std::string body = std::string(type, 4) + data;
      out += body;
      put32(out, U32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
   }

   /// Samples of a small set of values, so that the tRNS colour (the first pixel's) recurs.
   std::string encode(const Png& png)
   {
      const int channels = png.colorType == 0 || png.colorType == 3 ? 1
                           : png.colorType == 4                     ? 2
                           : png.colorType == 2                     ? 3
                                                                    : 4;
      const U32 maxSample = (1u << png.depth) - 1;
      U32 seed = U32(png.colorType * 100 + png.depth * 3 + png.transparency);
      auto next = [&seed]()
      {
         seed = seed * 1103515245u + 12345u;
         return seed >> 16;
      };
      std::vector<U32> samples(png.width * png.height * channels);
      std::vector<U32> palette(channels == 1 ? 4 : 3);
      for (U32& v : palette)
         v = next() % (maxSample + 1);
      for (U32 i = 0; i < samples.size(); i++)
         samples[i] = (i / channels) % 5 == 0 ? palette[i % palette.size()] : next() % (maxSample + 1);
      if (png.colorType == 3)
         for (U32& v : samples)
            v %= std::min<U32>(maxSample + 1, 256);

      std::string raw;
      const U32 bitsPerPixel = channels * png.depth;
      for (U32 y = 0; y < png.height; y++)
      {
         raw += '\0';
         std::string row((png.width * bitsPerPixel + 7) / 8, '\0');
         for (U32 x = 0; x < png.width * channels; x++)
         {
            const U32 v = samples[y * png.width * channels + x];
            if (png.depth == 16)
            {
               row[2 * x] = char(v >> 8);
               row[2 * x + 1] = char(v);
            }
            else
            {
               const U32 bit = x * png.depth;
               row[bit / 8] = char(U8(row[bit / 8]) | (v << (8 - png.depth - bit % 8)));
            }
         }
         raw += row;
      }

      std::string out("\x89PNG\r\n\x1a\n", 8);
      std::string header;
      put32(header, png.width);
      put32(header, png.height);
      header += char(png.depth);
      header += char(png.colorType);
      header += std::string(3, '\0');
      chunk(out, "IHDR", header);
      if (png.colorType == 3)
      {
         std::string plte;
         const U32 entries = std::min<U32>(maxSample + 1, 256);
         for (U32 i = 0; i < entries * 3; i++)
            plte += char(next());
         chunk(out, "PLTE", plte);
         if (png.transparency)
         {
            std::string alphas;
            for (U32 i = 0; i < entries / 2 + 1; i++)
               alphas += char(i % 3 == 0 ? 0 : next());
            chunk(out, "tRNS", alphas);
         }
      }
      else if (png.transparency)
      {
         // The first pixel's colour, as 16-bit samples.
         std::string key;
         for (int c = 0; c < channels; c++)
         {
            key += char(samples[c] >> 8);
            key += char(samples[c]);
         }
         chunk(out, "tRNS", key);
      }
      uLongf size = compressBound(uLong(raw.size()));
      std::string compressed(size, '\0');
      compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
               uLong(raw.size()));
      compressed.resize(size);
      chunk(out, "IDAT", compressed);
      chunk(out, "IEND", "");
      return out;
   }

   std::string highSampleBytes(const std::string& samples)
   {
      std::string out;
      for (size_t i = 0; i < samples.size(); i += 2)
         out += samples[i];
      return out;
   }
}

TEST_F(BitmapTest, EveryColourTypeAndDepthReadsAsImageMagickDecodes)
{
   const std::vector<std::pair<int, std::vector<int>>> types = {
      { 0, { 1, 2, 4, 8, 16 } }, { 2, { 8, 16 } }, { 3, { 1, 2, 4, 8 } }, { 4, { 8, 16 } }, { 6, { 8, 16 } }
   };
   int cases = 0;
   for (const auto& [colorType, depths] : types)
      for (int depth : depths)
         for (bool transparency : { false, true })
         {
            if (transparency && (colorType == 4 || colorType == 6))
               continue; // tRNS is not allowed with an alpha channel
            Png png;
            png.colorType = colorType;
            png.depth = depth;
            png.transparency = transparency;
            SCOPED_TRACE(testing::Message()
                         << "colour type " << colorType << ", depth " << depth << (transparency ? ", tRNS" : ""));
            writeFile("case.png", encode(png));
            cases++;

            // Grey without tRNS is Alpha; everything with alpha or tRNS is RGBA; the rest RGB.
            const bool rgba = transparency || colorType == 4 || colorType == 6;
            const BitmapFormat format = colorType == 0 && !transparency ? Alpha : rgba ? RGBA : RGB;
            const char* map = format == Alpha ? "gray" : format == RGBA ? "rgba" : "rgb";

            auto bitmap = load("case.png", &GBitmap::readPNG);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->getFormat(), format);
            // 16-bit samples are stripped to their high byte, where ImageMagick scales them.
            const std::string expected = depth == 16 ? highSampleBytes(decode16("case.png", map)) : decode("case.png", map);
            ASSERT_EQ(expected.size(), png.width * png.height * bitmap->getBytesPerPixel());
            EXPECT_EQ(pixelsOf(*bitmap), expected);
            if (transparency && colorType != 3)
            {
               EXPECT_EQ(bitmap->getBits()[3], 0); // the first pixel is the transparent colour
            }
         }
   EXPECT_EQ(cases, 26);
}
