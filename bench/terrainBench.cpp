// Terrain ray casts: the grid-level walk of TerrainBlock::castRay against a plain square-by-square
// walk over the same rays, on one 256 x 256 block of rolling hills.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "benchCheck.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "terrain/blender.h"
#include "terrain/randomSources.h"
#include "terrain/terrainBlock.h"
#include "terrain/triangleReference.h"

namespace
{
   struct Ray
   {
      Point3F start, end;
   };

   F32 hills(U32 x, U32 y)
   {
      // The height lies between 20 and 106. Stored at 32 steps a unit, the highest is 3,392, well
      // inside 16 bits. The long rays start at 130 or more, above every hill.
      return 60.0f + 40.0f * std::sin(F32(x) * 0.15f) * std::cos(F32(y) * 0.11f) + F32((x * 7 + y * 13) % 5) * 1.5f;
   }

   /// The block and the rays, made once: half short rays near the ground, half long ones across it.
   struct Scene
   {
      Scene()
      {
         char directory[] = "/tmp/kavrelTerrainBenchXXXXXX";
         if (!mkdtemp(directory) || chdir(directory) != 0)
            std::abort();
         StringTable::create();
         Con::init();
         Sim::installObjectSystem();
         Sim::init();
         ResourceManager::create();
         installTerrainResource();
         TerrainFile* file = new TerrainFile;
         for (U32 y = 0; y < 256; y++)
            for (U32 x = 0; x < 256; x++)
               file->heightMap[TerrainFile::index(x, y)] = U16(hills(x, y) * 32.0f);
         // Runs after the height loop so that it works from finished heights.
         file->buildGridMap();
         // The block gets its terrain by name through the resource manager, so the heights go to
         // disk first and this temporary copy can be deleted.
         file->save("bench/hills.ter");
         delete file;
         block = new TerrainBlock;
         block->setFileName("bench/hills.ter");
         if (!block->registerObject())
            std::abort();

         // The fixed seed gives the same rays on every run of one build, so that timings can be
         // compared.
         std::mt19937 random(99);
         std::uniform_real_distribution<F32> across(0.0f, 2048.0f), unit(0.0f, 1.0f);
         for (U32 i = 0; i < 4096; i++)
         {
            Ray ray;
            // Odd rays are the long ones and even rays the short ones, 2,048 of each.
            if (i & 1)
            {
               ray.start.set(across(random), across(random), 130.0f + 40.0f * unit(random));
               ray.end.set(across(random), across(random), 20.0f + 60.0f * unit(random));
            }
            else
            {
               ray.start.set(across(random), across(random), 0.0f);
               // The ground under the start is looked up first, then the ray is lifted 2 to 32
               // units above it.
               F32 ground = 0.0f;
               block->getHeight(Point2F(ray.start.x, ray.start.y), &ground);
               ray.start.z = ground + 2.0f + 30.0f * unit(random);
               // A random heading over a full turn, with 5 to 65 units of ground track. The drop
               // is at most the length of the track, so a short ray is level or falls by up to 45
               // degrees.
               const F32 angle = 6.2832f * unit(random), length = 5.0f + 60.0f * unit(random);
               ray.end =
                  ray.start + Point3F(std::cos(angle) * length, std::sin(angle) * length, -length * unit(random));
            }
            rays.push_back(ray);
         }
      }

      TerrainBlock* block = nullptr;
      std::vector<Ray> rays;
   };

   // Made on first use, so a run filtered down to the blends never builds the block. main tests
   // this pointer to know whether there is a block to delete.
   Scene* gScene = nullptr;
   Scene& scene()
   {
      if (!gScene)
         gScene = new Scene;
      return *gScene;
   }

   /// Steps square by square along the ray's ground track, nearest first.
   bool squareWalk(const TerrainFile& file, F32 s, const Point3F& start, const Point3F& end, F32& t)
   {
      const Point3F dir = end - start;
      // floor and not a plain cast, which would round toward zero and put -0.5 in square 0 instead
      // of -1.
      S32 x = S32(std::floor(start.x / s)), y = S32(std::floor(start.y / s));
      const S32 ex = S32(std::floor(end.x / s)), ey = S32(std::floor(end.y / s));
      const S32 stepX = dir.x >= 0 ? 1 : -1, stepY = dir.y >= 0 ? 1 : -1;
      // nextX and nextY are the fractions of the ray at which it crosses its next grid line on
      // each axis, and the deltas are the fractions from line to line. With squares of 8, a start
      // at x = 10 and dir.x = 16, the line at 16 is met at 6 / 16 = 0.375 and the one at 24 at
      // 0.875. An axis without movement gets 1e20, so the other one is stepped.
      F32 nextX = dir.x != 0 ? ((F32(x + (stepX > 0)) * s) - start.x) / dir.x : 1e20f;
      F32 nextY = dir.y != 0 ? ((F32(y + (stepY > 0)) * s) - start.y) / dir.y : 1e20f;
      const F32 deltaX = dir.x != 0 ? std::fabs(s / dir.x) : 1e20f, deltaY = dir.y != 0 ? std::fabs(s / dir.y) : 1e20f;
      // The cap ends the walk should rounding carry it past the end square, where the test for
      // equality would never succeed.
      for (U32 steps = 0; steps < 2048; steps++)
      {
         // Tested before the end check, so the last square counts too. Squares come in ray order,
         // so the first hit is the nearest.
         if (segmentHitsSquare(file, s, x, y, start, dir, t))
            return true;
         if (x == ex && y == ey)
            return false;
         if (nextX < nextY)
         {
            x += stepX;
            nextX += deltaX;
         }
         else
         {
            y += stepY;
            nextY += deltaY;
         }
      }
      return false;
   }

   /// Hit points within this distance of each other (world units) are the same answer.
   constexpr F32 HitTolerance = 0.01f;

   Bench::RayAnswer castByGridLevels(Scene& s, const Ray& ray)
   {
      RayInfo info;
      const bool hit = s.block->castRay(ray.start, ray.end, &info);
      // A miss always reports 0, so two misses compare equal and info is read only after a hit.
      return { hit, hit ? info.t : 0.0f };
   }

   Bench::RayAnswer castSquareBySquare(Scene& s, const Ray& ray)
   {
      // Left unset here; it is read only when squareWalk reports a hit.
      F32 t;
      const bool hit = squareWalk(*s.block->getFile(), s.block->getSquareSize(), ray.start, ray.end, t);
      return { hit, hit ? t : 0.0f };
   }

   /// The rays' hits, once both walks have given every ray the same answer.
   U64 checkedHits()
   {
      // The static runs the comparison once, on the first call, and later calls reuse the count.
      // The third function gives each ray's length, which turns a difference in t into a distance:
      // 0.0001 on a ray of 50 units is 0.005, within the tolerance.
      static const U64 hits = Bench::checkedHits(
         scene().rays.size(), [](size_t i) { return castByGridLevels(scene(), scene().rays[i]); },
         [](size_t i) { return castSquareBySquare(scene(), scene().rays[i]); },
         [](size_t i) { return (scene().rays[i].end - scene().rays[i].start).len(); }, HitTolerance,
         "the grid-level walk and the square walk answer a ray differently");
      return hits;
   }

   // The walk is a template argument, so each benchmark calls its own directly and not through a
   // pointer chosen at run time.
   template <Bench::RayAnswer (*Cast)(Scene&, const Ray&)> void castRays(benchmark::State& state)
   {
      Scene& s = scene();
      // Fetched before the loop, which keeps building the scene and comparing the walks out of the
      // timing.
      const U64 expected = checkedHits();
      U64 hits = 0;
      for (auto _ : state)
         for (const Ray& ray : s.rays)
            hits += Cast(s, ray).hit;
      // Checking the sum also makes the hits a used result, so the casts cannot be optimised away.
      Bench::require(hits == expected * state.iterations(), "the rays hit as often in every pass");
      state.SetItemsProcessed(S64(state.iterations()) * S64(s.rays.size()));
      state.counters["hitRate"] = F64(hits) / F64(state.iterations() * s.rays.size());
   }

   void gridLevelWalk(benchmark::State& state)
   {
      castRays<castByGridLevels>(state);
   }

   void squareBySquare(benchmark::State& state)
   {
      castRays<castSquareBySquare>(state);
   }
}

namespace
{
   /// Four materials over every square, random textures and light: one level-2 texture a blend.
   struct BlendScene
   {
      BlendScene()
      {
         std::mt19937 random(5);
         file = new TerrainFile;
         for (U32 m = 0; m < 4; m++)
         {
            U8* map = file->ensureAlphaMap(m);
            // Each weight is 16 to 63, so no material is absent from a square, and the four
            // together reach at most 252, still within a byte.
            for (U32 i = 0; i < 65536; i++)
               map[i] = U8(16 + random() % 48);
         }
         file->buildGridMap();
         blender = new Blender(4, 5, file->alphaMaps);
         addRandomSources(*blender, 4, random);
         light.resize(512 * 512);
         for (U16& v : light)
            v = U16(random() | 1);
         // Eight levels from 128 x 128 down to 1 x 1. out points into these vectors, so they must
         // not be resized afterwards.
         for (U32 l = 0; l < 8; l++)
         {
            levels[l].resize((128 >> l) * (128 >> l));
            out[l] = levels[l].data();
         }
      }
      TerrainFile* file;
      Blender* blender;
      std::vector<U16> light;
      std::vector<U16> levels[8];
      U16* out[8];
   };

   /// Both ways blend the same squares to the same texels, every level; the program ends otherwise.
   void checkBlends(BlendScene& s)
   {
      static bool checked = false;
      if (checked)
         return;
      checked = true;
      // Steps through x = 0, 4, up to 252, which is 64 blends, all in row 0.
      for (U32 square = 0; square < 4 * 64; square += 4)
      {
         std::vector<U16> plain[8];
         // The plain way must come first: its levels are kept in plain and the SSE2 pass, which
         // writes to the same buffers, is compared with them.
         for (bool sse2 : { false, true })
         {
            Blender::smUseSSE2 = sse2;
            s.blender->blend(S32(square & 255), S32((square >> 8) & 255), 2, *s.file, s.light.data(), s.out);
            for (U32 l = 0; l < 8; l++)
               if (!sse2)
                  plain[l] = s.levels[l];
               else
                  Bench::require(plain[l] == s.levels[l], "the SSE2 blend differs from the plain one");
         }
      }
      Blender::smUseSSE2 = true;
   }

   void blend(benchmark::State& state, bool sse2)
   {
      static BlendScene s;
      checkBlends(s);
      // Set after checkBlends, which leaves the flag on. The flag is shared by all blenders, so it
      // is put back at the end.
      Blender::smUseSSE2 = sse2;
      U32 square = 0;
      for (auto _ : state)
      {
         // The low byte of square is x and the next one y: 252 is (252, 0), 256 is (0, 1), and at
         // 65,536 the walk is back at (0, 0).
         s.blender->blend(S32(square & 255), S32((square >> 8) & 255), 2, *s.file, s.light.data(), s.out);
         square += 4;
         benchmark::DoNotOptimize(s.levels[0].data());
      }
      state.SetItemsProcessed(S64(state.iterations()));
      Blender::smUseSSE2 = true;
   }
   void blendPlain(benchmark::State& state)
   {
      blend(state, false);
   }
   void blendSSE2(benchmark::State& state)
   {
      blend(state, true);
   }
}

BENCHMARK(gridLevelWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(blendPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(blendSSE2)->Unit(benchmark::kMicrosecond);
BENCHMARK(squareBySquare)->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   // The block leaves its container before the containers go.
   if (gScene)
      gScene->block->deleteObject();
   return 0;
}
