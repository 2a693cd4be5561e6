// Reading every member of a ~100 MB zip volume through the resource manager, against `unzip -p` of the same archive.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/zip/zipAggregate.h"

namespace
{
   std::string gRoot;                       // the scratch folder, our working directory
   std::vector<ResourceObject*> gMembers;   // every member of game/vol.zip
   U64 gTotalBytes = 0;
   std::vector<char> gBuffer;               // as large as the largest member
   std::vector<double> gManagerPasses;      // seconds of every pass of each side
   std::vector<double> gUnzipPasses;

   bool run(const std::string& command)
   {
      return std::system(command.c_str()) == 0;
   }

   struct Random
   {
      U64 state;
      U64 next()
      {
         state ^= state << 13;
         state ^= state >> 7;
         state ^= state << 17;
         return state;
      }
   };

   /// Word soup over a small vocabulary, in lines: deflates to about a third.
   std::string makeText(size_t size, Random& random)
   {
      static std::vector<std::string> words;
      if (words.empty())
      {
         Random w{0x9E3779B97F4A7C15ull};
         for (int i = 0; i < 400; i++)
         {
            std::string word;
            const int length = 2 + int(w.next() % 9);
            for (int c = 0; c < length; c++)
               word += char('a' + w.next() % 26);
            words.push_back(word);
         }
      }
      std::string s;
      s.reserve(size + 16);
      while (s.size() < size)
      {
         const U64 r = random.next();
         s += words[r % words.size()];
         s += (r >> 32) % 12 == 0 ? '\n' : ' ';
      }
      s.resize(size);
      return s;
   }

   std::string makeNoise(size_t size, Random& random)
   {
      std::string s(size, '\0');
      for (size_t i = 0; i < size; i += 8)
      {
         const U64 r = random.next();
         for (size_t b = 0; b < 8 && i + b < size; b++)
            s[i + b] = char(r >> (8 * b));
      }
      return s;
   }

   void writeFile(const std::string& path, const std::string& data)
   {
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size())
      {
         std::fprintf(stderr, "cannot write %s\n", path.c_str());
         std::exit(1);
      }
      std::fclose(f);
   }

   /// Makes src/ with about 100 MB of members and game/vol.zip from it with Info-ZIP zip: levels 1,
   /// 6 and 9 in three folders; .txt deflated, .dat (text) and .bin (noise) stored with -n, .rnd
   /// (noise) left to zip, which stores what does not shrink.
   void makeArchive()
   {
      const size_t sizes[] = {700, 3000, 17000, 64000, 250000, 900000, 2500000, 6000000};
      const char* kinds[] = {"txt", "bin", "txt", "dat", "rnd", "txt"};
      const char* levels[] = {"1", "6", "9"};
      Random random{12345};
      size_t total = 0;
      for (const char* level : levels)
         run(std::string("mkdir -p src/level") + level + "/deep/er");
      run("mkdir -p game");
      for (U32 i = 0; total < 100u * 1000 * 1000; i++)
      {
         const size_t size = sizes[(i * 5 + i / 8) % 8] + random.next() % 1000;
         const char* kind = kinds[i % 6];
         const bool text = kind[0] == 't' || kind[0] == 'd';
         const std::string folder = std::string("src/level") + levels[i % 3] + (i % 4 == 0 ? "/deep/er" : "");
         writeFile(folder + "/m" + std::to_string(i) + "." + kind, text ? makeText(size, random) : makeNoise(size, random));
         total += size;
      }
      for (const char* level : levels)
      {
         if (!run(std::string("cd src && zip -q -r -") + level + " -n .dat:.bin ../game/vol.zip level" + level))
         {
            std::fprintf(stderr, "zip failed\n");
            std::exit(1);
         }
      }
   }

   void setUp()
   {
      char pattern[] = "/tmp/kavrelZipBenchXXXXXX";
      if (!mkdtemp(pattern) || chdir(pattern) != 0)
      {
         std::fprintf(stderr, "cannot make a scratch folder\n");
         std::exit(1);
      }
      gRoot = pattern;
      makeArchive();

      StringTable::create();
      ResourceManager::create();
      if (!gResourceManager->setModPaths("game"))
         std::exit(1);
      size_t largest = 0;
      for (ResourceObject* obj = gResourceManager->getFirstEntry(); obj; obj = ResourceManager::getNextEntry(obj))
      {
         if (!(obj->flags & ResourceObject::VolumeBlock))
            continue;
         gMembers.push_back(obj);
         gTotalBytes += obj->fileSize;
         largest = std::max<size_t>(largest, obj->fileSize);
      }
      gBuffer.resize(largest);

      ZipAggregate zip;
      U32 deflated = 0;
      U64 compressed = 0;
      if (zip.open("game/vol.zip"))
      {
         for (const ZipAggregate::FileEntry& e : zip.getEntries())
         {
            deflated += (e.flags & ZipAggregate::FileEntry::Compressed) ? 1 : 0;
            compressed += e.compressedSize;
         }
      }
      std::printf("volume: %zu members (%u deflated, %zu stored), %.1f MB uncompressed, %.1f MB in the archive\n",
                  gMembers.size(), deflated, gMembers.size() - deflated, gTotalBytes / 1e6, compressed / 1e6);
   }

   void tearDown()
   {
      ResourceManager::destroy();
      StringTable::destroy();
      if (chdir("/") == 0)
         run("rm -rf " + gRoot);
   }

   double now()
   {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
   }

   double median(std::vector<double> passes)
   {
      std::sort(passes.begin(), passes.end());
      return passes.empty() ? 0 : passes[passes.size() / 2];
   }
}

/// Open, read whole, close, for every member; the inflating streams check each CRC-32.
static void BM_ResourceManager(benchmark::State& state)
{
   for (auto _ : state)
   {
      const double start = now();
      U64 bytes = 0;
      for (ResourceObject* obj : gMembers)
      {
         Stream* stream = gResourceManager->openStream(obj);
         if (!stream || (obj->fileSize && !stream->read(obj->fileSize, gBuffer.data())))
         {
            state.SkipWithError("a member did not read");
            break;
         }
         bytes += obj->fileSize;
         gResourceManager->closeStream(stream);
      }
      benchmark::DoNotOptimize(gBuffer.data());
      gManagerPasses.push_back(now() - start);
      if (bytes != gTotalBytes)
         state.SkipWithError("short read");
   }
   state.SetBytesProcessed(int64_t(state.iterations() * gTotalBytes));
}
// A pass takes a few tenths of a second: three seconds give every round the passes a median needs.
BENCHMARK(BM_ResourceManager)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

/// Info-ZIP unzip extracting every member to a pipe that discards it (one process per pass).
static void BM_Unzip(benchmark::State& state)
{
   for (auto _ : state)
   {
      const double start = now();
      if (!run("unzip -p game/vol.zip > /dev/null"))
      {
         state.SkipWithError("unzip failed");
         break;
      }
      gUnzipPasses.push_back(now() - start);
   }
   state.SetBytesProcessed(int64_t(state.iterations() * gTotalBytes));
}
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
   setUp();
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   const double manager = median(gManagerPasses);
   const double unzip = median(gUnzipPasses);
   if (manager > 0 && unzip > 0)
      std::printf("median pass: resource manager %.1f ms (%zu passes), unzip %.1f ms (%zu passes), "
                  "ratio %.2f (below 1 is faster than unzip)\n",
                  manager * 1e3, gManagerPasses.size(), unzip * 1e3, gUnzipPasses.size(), manager / unzip);
   tearDown();
   return 0;
}
