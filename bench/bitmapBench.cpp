// Decoding a 2048 × 2048 PNG and JPEG and building mip chains, against ImageMagick's decode of the same files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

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

   /// Makes the two files in a scratch folder: a plasma (smooth with detail) as RGB PNG and JPEG at 90.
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

   /// ImageMagick's whole run: start, decode to raw RGB, write it to /dev/null. The 1 × 1 run gives
   /// the start-up cost alone.
   void imageMagick(benchmark::State& state, const char* file)
   {
      const std::string command = std::string(Convert) + " " + file + " -depth 8 rgb:/dev/null";
      for (auto _ : state)
      {
         const auto start = std::chrono::steady_clock::now();
         if (!run(command))
            state.SkipWithError("convert failed");
         state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
   }

   void imageMagickPng(benchmark::State& state)
   {
      imageMagick(state, "big.png");
   }
   void imageMagickJpeg(benchmark::State& state)
   {
      imageMagick(state, "big.jpg");
   }
   void imageMagickStartup(benchmark::State& state)
   {
      if (!run(std::string(Convert) + " -size 1x1 xc:red PNG24:tiny.png"))
         state.SkipWithError("convert failed");
      imageMagick(state, "tiny.png");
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
BENCHMARK(imageMagickPng)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(decodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(imageMagickJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(imageMagickStartup)->UseManualTime()->Unit(benchmark::kMillisecond);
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
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   run("rm -rf " + gRoot);
   return 0;
}
