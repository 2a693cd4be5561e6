// Fonts: a font read from its ".uft" cache against the same glyphs rasterised by FreeType, and text measuring.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "benchCheck.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "platform/platformFont.h"

namespace
{
   constexpr const char* Face = "DejaVu Sans";
   constexpr U32 Size = 14;
   const char* const Ascii = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                             "abcdefghijklmnopqrstuvwxyz{|}~";

   /// The engine state fonts need (no GL: sheets stay bitmaps), in a scratch working directory; the
   /// ".uft" image of the font holding every printable ASCII glyph.
   std::vector<U8> gCacheFile;
   Resource<GFont>* gFont = nullptr;

   bool start()
   {
      static bool started = false, good = false;
      if (started)
         return good;
      started = true;
      std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrelFontBench";
      std::filesystem::create_directories(dir);
      std::filesystem::current_path(dir);
      StringTable::create();
      Con::init();
      FrameAllocator::init(3 * 1024 * 1024);
      ResourceManager::create();
      installBitmapResources();
      installFontResources();
      TextureManager::create();
      gFont = new Resource<GFont>(GFont::create(Face, Size, "fonts", 0));
      if (gFont->isNull())
         return false;
      (*gFont)->getTextWidth(Ascii);
      gCacheFile.resize(1 << 20);
      MemStream stream(U32(gCacheFile.size()), gCacheFile.data());
      if (!(*gFont)->write(stream))
         return false;
      gCacheFile.resize(stream.getPosition());
      good = true;
      return good;
   }

   /// The peer: what a font without its cache does for the same glyphs, FreeType opening the face
   /// and rasterising each.
   void rasteriseAscii(benchmark::State& state)
   {
      if (!start())
         return state.SkipWithError("no font");
      for (auto _ : state)
      {
         std::unique_ptr<PlatformFont> font(PlatformFont::createFont(Face, Size, 0));
         for (const char* c = Ascii; *c; c++)
         {
            const CharInfo& glyph = font->getCharInfo(UTF16(*c));
            benchmark::DoNotOptimize(glyph.coverage);
            delete[] glyph.coverage;
         }
      }
      state.SetItemsProcessed(state.iterations() * S64(std::strlen(Ascii)));
   }

   bool sameGlyph(const CharInfo& a, const CharInfo& b)
   {
      return a.sheetIndex == b.sheetIndex && a.sheetX == b.sheetX && a.sheetY == b.sheetY && a.width == b.width &&
             a.height == b.height && a.originX == b.originX && a.originY == b.originY && a.advance == b.advance;
   }

   /// Ends the program unless `read` holds what the cache was written from: every ASCII glyph's record
   /// under the same code, and the same sheet pixels.
   void requireWholeFont(const GFont& read)
   {
      const GFont& original = **gFont;
      Bench::require(read.getGlyphCount() == original.getGlyphCount() &&
                        read.getSheetCount() == original.getSheetCount(),
                     "the font read from its cache has every glyph and sheet written");
      for (const char* c = Ascii; *c; c++)
      {
         const S32 index = read.getRemap(UTF16(*c));
         Bench::require(index >= 0 && index == original.getRemap(UTF16(*c)) &&
                           sameGlyph(read.getGlyph(U32(index)), original.getGlyph(U32(index))),
                        "each ASCII glyph read from the cache is the one written");
      }
      for (U32 i = 0; i < read.getSheetCount(); i++)
      {
         const GBitmap* a = read.getSheetBitmap(i);
         const GBitmap* b = original.getSheetBitmap(i);
         Bench::require(a && b && a->getByteSize() == b->getByteSize() &&
                           std::memcmp(a->getBits(), b->getBits(), a->getByteSize()) == 0,
                        "the glyph sheets read from the cache hold the pixels written");
      }
   }

   /// The same glyphs from the cache file in memory: records, the sheet PNG and the code map.
   void readCacheAscii(benchmark::State& state)
   {
      if (!start())
         return state.SkipWithError("no font");
      const U32 glyphs = (*gFont)->getGlyphCount();
      for (auto _ : state)
      {
         GFont font;
         MemStream stream(U32(gCacheFile.size()), gCacheFile.data(), true, false);
         // The counts each round (a read cut short holds fewer); the glyphs and pixels once, below.
         Bench::require(font.read(stream) && font.getGlyphCount() == glyphs, "the cache reads whole");
      }
      GFont font;
      MemStream stream(U32(gCacheFile.size()), gCacheFile.data(), true, false);
      Bench::require(font.read(stream), "the cache reads");
      requireWholeFont(font);
      state.SetItemsProcessed(state.iterations() * S64(std::strlen(Ascii)));
   }

   /// Measuring a 64-character line on a font that holds its glyphs: one table lookup per character.
   void textWidth(benchmark::State& state)
   {
      if (!start())
         return state.SkipWithError("no font");
      const char* line = "The quick brown fox jumps over the lazy dog, 0123456789 times!!";
      for (auto _ : state)
         benchmark::DoNotOptimize((*gFont)->getTextWidth(line));
      state.SetItemsProcessed(state.iterations() * S64(std::strlen(line)));
   }
}

BENCHMARK(rasteriseAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK(readCacheAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK(textWidth);

BENCHMARK_MAIN();
