// Script interpreter speed: calls and recursion, arithmetic loops, string building, native calls, objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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

   /// Runs `text` and requires its last answer to be `answer`.
   void runScript(benchmark::State& state, const char* text, const std::string& answer)
   {
      startConsole();
      const char* result = "";
      for (auto _ : state)
         benchmark::DoNotOptimize(result = Con::evaluate(text));
      if (answer != result)
      {
         std::fprintf(stderr, "%s gave \"%s\", not \"%s\"\n", text, result, answer.c_str());
         Bench::fail("a script's answer is wrong");
      }
   }
}

static void BM_RecursiveCalls(benchmark::State& state)
{
   runScript(state, "return benchFib(18);", "2584");
}
BENCHMARK(BM_RecursiveCalls);

// 2i mod 7 over seven i in a row sums to 21: 1,428 such weeks and 0 + 2 + 4 + 6.
static void BM_ArithmeticLoop(benchmark::State& state)
{
   runScript(state, "return benchLoop(10000);", "30000");
}
BENCHMARK(BM_ArithmeticLoop);

// The digits of 0 to 1999: 10 + 90 * 2 + 900 * 3 + 1000 * 4.
static void BM_StringBuilding(benchmark::State& state)
{
   runScript(state, "return benchConcat(2000);", "6890");
}
BENCHMARK(BM_StringBuilding);

// "abc" 5,000 times, and the digits of 0 to 4999: 10 + 90 * 2 + 900 * 3 + 4000 * 4.
static void BM_NativeCalls(benchmark::State& state)
{
   runScript(state, "return benchNative(5000);", "33890");
}
BENCHMARK(BM_NativeCalls);

static void BM_ObjectFields(benchmark::State& state)
{
   startConsole();
   Con::evaluate("BenchObject.count = 0;");
   // Each run counts the field up 5,000 more.
   runScript(state, "return benchFields(BenchObject, 5000);", std::to_string(5000 * state.max_iterations));
}
BENCHMARK(BM_ObjectFields);

// The last i below 5,000 that leaves 3 over 16: 4995.
static void BM_ArrayGlobals(benchmark::State& state)
{
   runScript(state, "return benchGlobals(5000);", "4995");
}
BENCHMARK(BM_ArrayGlobals);

static void BM_CompileAndRun(benchmark::State& state)
{
   runScript(state, "function benchTiny(%a) { return %a + 1; } return benchTiny(1) @ \"x\";", "2x");
}
BENCHMARK(BM_CompileAndRun);

BENCHMARK_MAIN();
