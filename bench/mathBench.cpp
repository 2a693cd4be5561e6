// Math kernels: the portable routines against the ones chosen for this processor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "benchCheck.h"
#include "math/mRandomGenerator.h"
#include "math/mathTypes.h"
#include "platform/conOutput.h"
#include "platform/platformCPUInfo.h"

namespace
{
   // One set of routines, kept as copies of the MathKernel pointers so that two sets can be held
   // side by side.
   struct Kernels
   {
      void (*mul)(const MatrixF*, const MatrixF*, MatrixF*);
      void (*mulPoint4F)(const MatrixF*, const Point4F*, Point4F*);
   };

   // Stands in as the console output while the kernels are installed, and drops every message.
   void quietSink(Con::ConsoleLogLevel, Con::ConsoleLogEntryType, const char*, va_list) {}

   // Both installs write to the same MathKernel pointers, so each set has to be copied out before
   // the next install replaces it. After construction the selected routines are the ones left
   // installed.
   struct KernelTables
   {
      Kernels portable, selected;

      KernelTables()
      {
         const Platform::ConsoleHooks previous = Platform::getConsoleHooks();
         // Starting from a copy of the present hooks changes the output alone and leaves the
         // others as they were.
         Platform::ConsoleHooks quiet = previous;
         quiet.output = quietSink;
         Platform::setConsoleHooks(quiet);
         Processor::init();
         Math::installCKernels();
         portable = { MathKernel::mul, MathKernel::mulPoint4F };
         // Runs after Processor::init, since the choice of routines depends on the processor, and
         // after the portable pointers have been saved.
         Math::init(0);
         selected = { MathKernel::mul, MathKernel::mulPoint4F };
         Platform::setConsoleHooks(previous);
      }
   };

   const Kernels& kernels(bool selected)
   {
      // The tables are built on the first call only; later calls just pick one of the two sets.
      static const KernelTables tables;
      return selected ? tables.selected : tables.portable;
   }

   // 256 matrices and points: small enough to stay in the first-level cache, many enough that the
   // loop does not fold into one repeated product.
   constexpr U32 Count = 256;

   std::vector<MatrixF> randomMatrices()
   {
      // The seed is fixed and the generator local, so every call returns the same 256 matrices,
      // and the portable and selected runs work on equal input.
      MRandomLCG rng(99);
      std::vector<MatrixF> out(Count);
      for (MatrixF& m : out)
         for (F32& v : m.m)
            v = rng.randF(-2.0f, 2.0f);
      return out;
   }

   void matrixMultiply(benchmark::State& state, bool selected)
   {
      // Taking the pointer here keeps the one-time building of the tables out of the timed loop.
      const auto mul = kernels(selected).mul;
      const std::vector<MatrixF> a = randomMatrices();
      std::vector<MatrixF> b = randomMatrices();
      std::vector<MatrixF> out(Count);
      for (auto _ : state)
      {
         // `a` and `b` hold equal matrices, so the shift by one multiplies each matrix by its
         // neighbour instead of by itself. The modulo pairs the last, 255, with 0.
         for (U32 i = 0; i < Count; i++)
            mul(&a[i], &b[(i + 1) % Count], &out[i]);
         // These two calls make the compiler treat the results as read, so it cannot drop the
         // products or move them out of the loop.
         benchmark::DoNotOptimize(out.data());
         benchmark::ClobberMemory();
      }
      // The products add up in the portable order: the same bits as the portable multiply.
      for (U32 i = 0; i < Count; i++)
      {
         MatrixF expected;
         kernels(false).mul(&a[i], &b[(i + 1) % Count], &expected);
         // The comparison is of bits, not values: even 0 against -0 fails. `out` still holds the
         // last pass, and checking it here costs no measured time.
         Bench::require(std::memcmp(expected.m, out[i].m, sizeof(expected.m)) == 0,
                        "a product differs from the portable multiply's");
      }
      state.SetItemsProcessed(state.iterations() * Count);
   }

   void pointTransform(benchmark::State& state, bool selected)
   {
      const auto mulPoint4F = kernels(selected).mulPoint4F;
      const std::vector<MatrixF> m = randomMatrices();
      std::vector<Point4F> points(Count);
      MRandomLCG rng(7);
      // A w of 1 makes the matrix's translation count in the result.
      for (Point4F& p : points)
         p.set(rng.randF(-10, 10), rng.randF(-10, 10), rng.randF(-10, 10), 1.0f);
      std::vector<Point4F> out(Count);
      for (auto _ : state)
      {
         for (U32 i = 0; i < Count; i++)
            mulPoint4F(&m[i], &points[i], &out[i]);
         benchmark::DoNotOptimize(out.data());
         benchmark::ClobberMemory();
      }
      for (U32 i = 0; i < Count; i++)
      {
         Point4F expected;
         kernels(false).mulPoint4F(&m[i], &points[i], &expected);
         // Unlike the matrix products, points may differ by rounding. The allowance grows with the
         // value: 0.00001 near 0, and 0.00021 for an expected 20. A NaN fails, because the
         // comparison is then false.
         for (U32 c = 0; c < 4; c++)
            Bench::require(std::fabs(expected[c] - out[i][c]) <= 1e-5f * (1.0f + std::fabs(expected[c])),
                           "a transformed point differs from the portable transform's");
      }
      state.SetItemsProcessed(state.iterations() * Count);
   }

   // The inline three-row transform most callers use, for scale.
   void pointTransformInline(benchmark::State& state)
   {
      const std::vector<MatrixF> m = randomMatrices();
      std::vector<Point3F> points(Count), out(Count);
      // The same seed and ranges as in pointTransform, so the timings are for like input.
      MRandomLCG rng(7);
      for (Point3F& p : points)
         p.set(rng.randF(-10, 10), rng.randF(-10, 10), rng.randF(-10, 10));
      for (auto _ : state)
      {
         for (U32 i = 0; i < Count; i++)
            m[i].mulP(points[i], &out[i]);
         benchmark::DoNotOptimize(out.data());
         benchmark::ClobberMemory();
      }
      for (U32 i = 0; i < Count; i++)
      {
         Point4F expected;
         // The portable routine takes four components, so the point is widened with w = 1 to get
         // the translation that mulP applies.
         const Point4F point(points[i].x, points[i].y, points[i].z, 1.0f);
         kernels(false).mulPoint4F(&m[i], &point, &expected);
         // Only x, y and z are compared, as the inline transform yields no w.
         for (U32 c = 0; c < 3; c++)
            Bench::require(std::fabs(expected[c] - out[i][c]) <= 1e-5f * (1.0f + std::fabs(expected[c])),
                           "an inline transformed point differs from the portable transform's");
      }
      state.SetItemsProcessed(state.iterations() * Count);
   }
}

// The captured name tells the runs apart in the report, as in matrixMultiply/portable, and the
// flag picks the set of kernels.
BENCHMARK_CAPTURE(matrixMultiply, portable, false);
BENCHMARK_CAPTURE(matrixMultiply, selected, true);
BENCHMARK_CAPTURE(pointTransform, portable, false);
BENCHMARK_CAPTURE(pointTransform, selected, true);
BENCHMARK(pointTransformInline);

BENCHMARK_MAIN();
