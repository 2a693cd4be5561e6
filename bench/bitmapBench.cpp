// Decoding a 2048 × 2048 PNG and JPEG and building mip chains. The peers decode the same bytes in
// the same process with libpng's and libjpeg's own simplest calls into one RGB buffer; every figure
// is processor time, and the peers' pixels must equal the engine's.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include "benchCheck.h"

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/mipFilters.h"
#include "platform/platformCPUInfo.h"

namespace
{
   constexpr const char* Convert = "/usr/bin/convert";
   constexpr U32 Side = 2048;

   std::vector<char> gPng, gJpeg;
   std::string gRoot;

   bool run(const std::string& command)
   {
      return std::system(command.c_str()) == 0;
   }

   std::vector<char> readFile(const std::string& path)
   {
      std::vector<char> bytes;
      FILE* f = std::fopen(path.c_str(), "rb");
      if (!f)
         return bytes;
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
         bytes.insert(bytes.end(), buffer, buffer + n);
      std::fclose(f);
      return bytes;
   }

   /// Makes the two files in a scratch folder with ImageMagick: a plasma (smooth with detail) as RGB PNG and JPEG at 90.
   void makeFiles()
   {
      char root[] = "/tmp/kavrelBitmapBenchXXXXXX";
      if (!mkdtemp(root) || chdir(root) != 0)
         std::exit(1);
      gRoot = root;
      const std::string size = std::to_string(Side) + "x" + std::to_string(Side);
      if (!run(std::string(Convert) + " -size " + size + " -seed 7 plasma:fractal PNG24:big.png") ||
          !run(std::string(Convert) + " big.png -quality 90 big.jpg"))
      {
         std::fprintf(stderr, "ImageMagick could not make the files\n");
         std::exit(1);
      }
      gPng = readFile("big.png");
      gJpeg = readFile("big.jpg");
   }

   template <bool (GBitmap::*Reader)(Stream&)> void decode(benchmark::State& state, std::vector<char>& file)
   {
      for (auto _ : state)
      {
         MemStream stream(U32(file.size()), file.data(), true, false);
         GBitmap bitmap;
         if (!(bitmap.*Reader)(stream))
            state.SkipWithError("decode failed");
         benchmark::DoNotOptimize(bitmap.getBits()[bitmap.getByteSize() - 1]);
      }
      state.SetBytesProcessed(state.iterations() * Side * Side * 3);
   }

   void decodePng(benchmark::State& state)
   {
      decode<&GBitmap::readPNG>(state, gPng);
   }
   void decodeJpeg(benchmark::State& state)
   {
      decode<&GBitmap::readJPEG>(state, gJpeg);
   }

   /// libpng's simplified reader: the whole image as 8-bit RGB rows.
   bool libpngDecode(const std::vector<char>& file, std::vector<U8>& pixels)
   {
      png_image image;
      std::memset(&image, 0, sizeof(image));
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
         return false;
      image.format = PNG_FORMAT_RGB;
      pixels.resize(PNG_IMAGE_SIZE(image));
      return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
   }

   struct JpegFailure
   {
      jpeg_error_mgr manager;
      std::jmp_buf jump;
   };

   void jpegFailed(j_common_ptr info)
   {
      std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
   }

   /// libjpeg's memory source and its defaults, a row at a time into one RGB buffer.
   bool libjpegDecode(const std::vector<char>& file, std::vector<U8>& pixels)
   {
      jpeg_decompress_struct info;
      JpegFailure failure;
      info.err = jpeg_std_error(&failure.manager);
      failure.manager.error_exit = jpegFailed;
      if (setjmp(failure.jump))
      {
         jpeg_destroy_decompress(&info);
         return false;
      }
      jpeg_create_decompress(&info);
      jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), file.size());
      jpeg_read_header(&info, TRUE);
      jpeg_start_decompress(&info);
      const size_t stride = size_t(info.output_width) * info.output_components;
      pixels.resize(stride * info.output_height);
      while (info.output_scanline < info.output_height)
      {
         JSAMPROW row = pixels.data() + stride * info.output_scanline;
         jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      jpeg_destroy_decompress(&info);
      return true;
   }

   template <bool (*Decoder)(const std::vector<char>&, std::vector<U8>&)>
   void library(benchmark::State& state, const std::vector<char>& file)
   {
      std::vector<U8> pixels;
      for (auto _ : state)
      {
         if (!Decoder(file, pixels))
            state.SkipWithError("the library's decode failed");
         benchmark::DoNotOptimize(pixels.data());
      }
      state.SetBytesProcessed(state.iterations() * Side * Side * 3);
   }

   void libpngPng(benchmark::State& state)
   {
      library<libpngDecode>(state, gPng);
   }
   void libjpegJpeg(benchmark::State& state)
   {
      library<libjpegDecode>(state, gJpeg);
   }

   /// The engine's pixels and the peer's for one file: the same work only if they are equal.
   template <bool (GBitmap::*Reader)(Stream&)>
   void checkSameDecode(std::vector<char>& file, bool (*decoder)(const std::vector<char>&, std::vector<U8>&),
                        const char* what)
   {
      MemStream stream(U32(file.size()), file.data(), true, false);
      GBitmap bitmap;
      std::vector<U8> pixels;
      Bench::require((bitmap.*Reader)(stream) && decoder(file, pixels), what);
      Bench::require(bitmap.getWidth() == Side && bitmap.getHeight() == Side && pixels.size() == size_t(Side) * Side * 3 &&
                        std::memcmp(bitmap.getBits(), pixels.data(), pixels.size()) == 0,
                     what);
   }

   /// A full chain from a decoded level 0; the bitmap is re-allocated to one level each time so
   /// that every iteration builds all levels.
   void extrude(benchmark::State& state, BitmapFormat format, bool processorFilters)
   {
      if (processorFilters)
         installBitmapMipExtruders();
      else
         removeBitmapMipExtruders();
      MemStream stream(U32(gPng.size()), gPng.data(), true, false);
      GBitmap source;
      source.readPNG(stream);
      GBitmap bitmap(Side, Side, false, format);
      for (U32 y = 0; y < Side; y++)
         for (U32 x = 0; x < Side; x++)
         {
            ColorI color;
            source.getColor(x, y, color);
            color.alpha = U8(x ^ y);
            bitmap.setColor(x, y, color);
         }
      for (auto _ : state)
      {
         bitmap.extrudeMipLevels(false);
         benchmark::DoNotOptimize(bitmap.getBits(bitmap.getNumMipLevels() - 1)[0]);
         state.PauseTiming();
         bitmap.allocateBitmap(Side, Side, false, format); // back to level 0 alone
         state.ResumeTiming();
      }
      // The chain reaches 1 x 1, and the extruders chosen for the processor build the portable
      // code's first level, but for rounding (their averages may round a half the other way; the
      // levels below build on that, and drift further).
      GBitmap portable(bitmap);
      removeBitmapMipExtruders();
      portable.extrudeMipLevels(false);
      installBitmapMipExtruders();
      bitmap.extrudeMipLevels(false);
      Bench::require(bitmap.getNumMipLevels() == portable.getNumMipLevels() &&
                        bitmap.getWidth(bitmap.getNumMipLevels() - 1) == 1 &&
                        bitmap.getByteSize() == portable.getByteSize(),
                     "the mip chain is not whole");
      const size_t levelOne = size_t(bitmap.getWidth(1)) * bitmap.getHeight(1) * bitmap.getBytesPerPixel();
      for (size_t i = 0; i < levelOne; i++)
         Bench::require(std::abs(int(bitmap.getBits(1)[i]) - int(portable.getBits(1)[i])) <= 1,
                        "the first mip level differs from the portable code's");
      removeBitmapMipExtruders();
   }

   void mipsRGBPlain(benchmark::State& state)
   {
      extrude(state, RGB, false);
   }
   void mipsRGBSelected(benchmark::State& state)
   {
      extrude(state, RGB, true);
   }
   void mipsRGBA(benchmark::State& state)
   {
      extrude(state, RGBA, false);
   }
   void mipsRGB5551(benchmark::State& state)
   {
      extrude(state, RGB5551, true);
   }
}

BENCHMARK(decodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(libpngPng)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(libjpegJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(mipsRGBPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(mipsRGBSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(mipsRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(mipsRGB5551)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   StringTable::create();
   FrameAllocator::init(3 * 1024 * 1024);
   Processor::init();
   makeFiles();
   checkSameDecode<&GBitmap::readPNG>(gPng, libpngDecode, "the PNG decodes alike through the engine and libpng");
   checkSameDecode<&GBitmap::readJPEG>(gJpeg, libjpegDecode, "the JPEG decodes alike through the engine and libjpeg");
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   run("rm -rf " + gRoot);
   return 0;
}
