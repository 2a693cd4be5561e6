// The terraformer's erosion on a 256 x 256 register against a plain 3 x 3 ping-pong stencil of as many
// passes: the erosions should stay within twice the stencil.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "benchCheck.h"
#include "editor/terraformer.h"

namespace
{
   constexpr U32 Size = 256;
   constexpr S32 Passes = 50;

   Terraformer& former()
   {
      static Terraformer* tf = []
      {
         Terraformer* t = new Terraformer;
         t->setTerrainInfo(S32(Size), 8, 50, 300, 0.2f);
         t->fBm(0, 4, 0.5f, "High", 7);
         return t;
      }();
      return *tf;
   }

   F64 total(const std::vector<F32>& heights)
   {
      F64 sum = 0;
      for (F32 h : heights)
         sum += h;
      return sum;
   }

   /// Register 1 made a copy of the source, so that an operation that leaves it alone shows.
   const Heightfield& resetTarget()
   {
      const Heightfield& source = *former().getRegister(0);
      former().getRegister(1)->copy(source);
      return source;
   }

   /// The thermal erosion's known way: material slides down and a tenth of what moves is lost, so the
   /// highest peak comes down and the total falls.
   void requireEroded(const Heightfield& source, const Heightfield& eroded)
   {
      F32 sourceMin, sourceMax, min, max;
      source.getMinMax(sourceMin, sourceMax);
      eroded.getMinMax(min, max);
      Bench::require(max < sourceMax, "the highest peak did not come down");
      Bench::require(total(eroded.data) < total(source.data), "no material lost");
   }

   void BM_PlainStencil(benchmark::State& state)
   {
      const Heightfield& source = *former().getRegister(0);
      std::vector<F32> a(source.data), b(a.size());
      for (auto _ : state)
      {
         for (S32 pass = 0; pass < Passes; pass++)
         {
            for (U32 y = 0; y < Size; y++)
               for (U32 x = 0; x < Size; x++)
               {
                  F32 sum = 0.0f;
                  for (U32 k = 0; k < 9; k++)
                     sum += a[((x + k % 3 + Size - 1) & (Size - 1)) + ((y + k / 3 + Size - 1) & (Size - 1)) * Size];
                  b[x + y * Size] = sum * (1.0f / 9.0f);
               }
            std::swap(a, b);
         }
         benchmark::DoNotOptimize(a.data());
      }
      // A mean over the wrapped 3 x 3 keeps the total and pulls the peaks down.
      F32 sourceMin, sourceMax;
      source.getMinMax(sourceMin, sourceMax);
      Bench::require(*std::max_element(a.begin(), a.end()) < sourceMax, "the stencil did not smooth");
      Bench::require(std::fabs(total(a) - total(source.data)) <= 1e-4 * std::fabs(total(source.data)) + 1.0,
                     "the stencil lost material");
   }
   BENCHMARK(BM_PlainStencil)->Unit(benchmark::kMillisecond);

   void BM_ErodeThermal(benchmark::State& state)
   {
      const Heightfield& source = resetTarget();
      for (auto _ : state)
         Bench::require(former().erodeThermal(0, 1, 20.0f, 10.0f, Passes), "erosion refused");
      requireEroded(source, *former().getRegister(1));
   }
   BENCHMARK(BM_ErodeThermal)->Unit(benchmark::kMillisecond);

   void BM_ErodeHydraulic(benchmark::State& state)
   {
      const Heightfield& source = resetTarget();
      for (auto _ : state)
         Bench::require(former().erodeHydraulic(0, 1, Passes), "erosion refused");
      // Water carries material downhill: the field changed.
      Bench::require(former().getRegister(1)->data != source.data, "the hydraulic erosion changed nothing");
   }
   BENCHMARK(BM_ErodeHydraulic)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
