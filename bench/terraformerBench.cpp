// The terraformer's erosion on a 256 x 256 register against a plain 3 x 3 ping-pong stencil of as many
// passes: the erosions should stay within twice the stencil.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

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
   }
   BENCHMARK(BM_PlainStencil)->Unit(benchmark::kMillisecond);

   void BM_ErodeThermal(benchmark::State& state)
   {
      for (auto _ : state)
         former().erodeThermal(0, 1, 20.0f, 10.0f, Passes);
   }
   BENCHMARK(BM_ErodeThermal)->Unit(benchmark::kMillisecond);

   void BM_ErodeHydraulic(benchmark::State& state)
   {
      for (auto _ : state)
         former().erodeHydraulic(0, 1, Passes);
   }
   BENCHMARK(BM_ErodeHydraulic)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
