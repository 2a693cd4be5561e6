// Script interpreter speed: calls and recursion, arithmetic loops, string building, native calls, objects.
#include <benchmark/benchmark.h>

#include "benchSupport.h"
#include "console/script/codeBlock.h"
#include "console/core/console.h"
#include "console/core/scriptFiles.h"
#include "console/objects/simBase.h"
#include "core/stringTable.h"

namespace
{
   void startConsole()
   {
      static bool started = false;
      if (started)
         return;
      started = true;
      Bench::startEngine(Bench::Scripts | Bench::Objects);
      Con::evaluate("function benchFib(%n) { if (%n < 2) return %n; return benchFib(%n - 1) + benchFib(%n - 2); }"
                    "function benchLoop(%n) { %s = 0; for (%i = 0; %i < %n; %i++) %s += %i * 2 % 7; return %s; }"
                    "function benchConcat(%n) { %s = \"\"; for (%i = 0; %i < %n; %i++) %s = %s @ %i; return strlen(%s); }"
                    "function benchNative(%n) { %s = 0; for (%i = 0; %i < %n; %i++) %s += strlen(\"abc\" @ %i); return %s; }"
                    "function benchFields(%o, %n) { for (%i = 0; %i < %n; %i++) %o.count = %o.count + 1; return %o.count; }"
                    "function benchGlobals(%n) { for (%i = 0; %i < %n; %i++) $benchArray[%i % 16] = %i; return $benchArray3; }",
                    false, "bench/interpreter.cs");
      Con::evaluate("new ScriptObject(BenchObject) { count = 0; };");
   }

   void runScript(benchmark::State& state, const char* text)
   {
      startConsole();
      for (auto _ : state)
         benchmark::DoNotOptimize(Con::evaluate(text));
   }
}

static void BM_RecursiveCalls(benchmark::State& state) { runScript(state, "return benchFib(18);"); }
BENCHMARK(BM_RecursiveCalls);

static void BM_ArithmeticLoop(benchmark::State& state) { runScript(state, "return benchLoop(10000);"); }
BENCHMARK(BM_ArithmeticLoop);

static void BM_StringBuilding(benchmark::State& state) { runScript(state, "return benchConcat(2000);"); }
BENCHMARK(BM_StringBuilding);

static void BM_NativeCalls(benchmark::State& state) { runScript(state, "return benchNative(5000);"); }
BENCHMARK(BM_NativeCalls);

static void BM_ObjectFields(benchmark::State& state) { runScript(state, "return benchFields(BenchObject, 5000);"); }
BENCHMARK(BM_ObjectFields);

static void BM_ArrayGlobals(benchmark::State& state) { runScript(state, "return benchGlobals(5000);"); }
BENCHMARK(BM_ArrayGlobals);

static void BM_CompileAndRun(benchmark::State& state)
{
   runScript(state, "function benchTiny(%a) { return %a + 1; } return benchTiny(1) @ \"x\";");
}
BENCHMARK(BM_CompileAndRun);

BENCHMARK_MAIN();
