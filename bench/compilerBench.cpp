// Script compiler speed on large generated scripts: many distinct names, strings and statements.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "benchSupport.h"
#include "console/core/console.h"
#include "console/script/compiler.h"
#include "core/stringTable.h"

namespace
{
   /// `count` lines, each made by `statement(i)`.
   template <class Make>
   std::string lines(U32 count, Make statement)
   {
      std::string text;
      // snprintf cuts a line at 255 characters, which would also lose its newline. The statements
      // made below are far shorter; a longer one needs a bigger buffer.
      char line[256];
      for (U32 i = 0; i < count; i++)
      {
         statement(line, sizeof(line), i);
         text += line;
      }
      return text;
   }

   std::string distinctGlobals(U32 count)
   {
      return lines(count, [](char* line, size_t size, U32 i) { std::snprintf(line, size, "$name%u = %u;\n", i, i); });
   }

   // Every line assigns to the same variable $s and only the string differs, which separates the
   // cost of string constants from that of names.
   std::string distinctStrings(U32 count)
   {
      return lines(count, [](char* line, size_t size, U32 i) { std::snprintf(line, size, "$s = \"text %u\";\n", i); });
   }

   /// A call with a distinct name, string and float per statement.
   std::string distinctCalls(U32 count)
   {
      // For i = 205 the line is fn205("a205", 205.5, $g5); the global repeats after 100 names
      // while the function, string and float stay distinct.
      return lines(count, [](char* line, size_t size, U32 i) {
         std::snprintf(line, size, "fn%u(\"a%u\", %u.5, $g%u);\n", i, i, i, i % 100);
      });
   }

   /// One function whose body holds all the statements (function tables, one long statement list).
   std::string functionBody(U32 count)
   {
      // This literal is not a format string, so its % stands alone. In the snprintf format below
      // each script % is written %%, and i = 7 gives %v7 = %a @ "s7";
      std::string text = "function big(%a) {\n";
      text += lines(count, [](char* line, size_t size, U32 i) {
         std::snprintf(line, size, "   %%v%u = %%a @ \"s%u\";\n", i, i);
      });
      return text + "}\n";
   }

   /// A switch of `count` cases in a function.
   std::string longSwitch(U32 count)
   {
      // Cases run from 0 to count - 1 and each returns its own string, so no case falls through to
      // the next.
      std::string text = "function sw(%v) {\n   switch (%v) {\n";
      text += lines(count, [](char* line, size_t size, U32 i) {
         std::snprintf(line, size, "      case %u: return \"r%u\";\n", i, i);
      });
      return text + "      default: return \"none\";\n   }\n}\n";
   }

   /// An if with `count` - 1 else-if branches in a function.
   std::string elseIfChain(U32 count)
   {
      // The opening if is branch 0 and the generated lines continue from 1: a count of 3 tests 0,
      // 1 and 2. The count must be at least 1, as count - 1 is unsigned and would wrap to over
      // four billion. Values and results match longSwitch, so equal counts can be compared.
      std::string text = "function chain(%v) {\n   if (%v == 0) return \"r0\";\n";
      text += lines(count - 1, [](char* line, size_t size, U32 i) {
         std::snprintf(line, size, "   else if (%%v == %u) return \"r%u\";\n", i + 1, i + 1);
      });
      return text + "   else return \"none\";\n}\n";
   }

   // The caller builds the text before this function is entered, so generating the script is not
   // timed. The benchmark must be registered with an Arg, as range(0) is taken as the number of
   // statements in the text.
   void compile(benchmark::State& state, const std::string& text, Compiler::IdentMode mode)
   {
      // Starting the console comes before the first compile and outside the timed loop.
      Bench::startEngine(Bench::ConsoleOnly);
      Compiler::CompileResult result;
      for (auto _ : state)
      {
         // A compile passes only if the call returns true and the result carries no syntax error;
         // both are tested. The same result object goes to every compile, so after the loop it
         // describes the last one.
         bool parsed = Compiler::compileText(text.c_str(), "bench.cs", mode, result);
         if (!parsed || result.syntaxError)
            state.SkipWithError("the script did not compile");
         benchmark::DoNotOptimize(result.code);
      }
      // Items are statements, not scripts: 10 iterations over 10000 statements count as 100000
      // items. The rate is therefore comparable between sizes, and a falling rate shows cost
      // growing faster than the script.
      state.SetItemsProcessed(state.iterations() * state.range(0));
      state.counters["codeWords"] = result.codeSize;
      // Every statement (or case, or branch) compiles to one code word at least.
      Bench::require(result.code && result.codeSize >= U32(state.range(0)), "the script compiled to too little code");
   }
}

static void BM_DistinctGlobals(benchmark::State& state)
{
   compile(state, distinctGlobals(U32(state.range(0))), Compiler::IdentImmediate);
}
BENCHMARK(BM_DistinctGlobals)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Compiles the same text as BM_DistinctGlobals, so the gap between the two at equal sizes comes
// from the identifier mode.
static void BM_DistinctGlobalsToFile(benchmark::State& state)
{
   compile(state, distinctGlobals(U32(state.range(0))), Compiler::IdentFile);
}
BENCHMARK(BM_DistinctGlobalsToFile)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_DistinctStrings(benchmark::State& state)
{
   compile(state, distinctStrings(U32(state.range(0))), Compiler::IdentImmediate);
}
BENCHMARK(BM_DistinctStrings)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_DistinctCallsToFile(benchmark::State& state)
{
   compile(state, distinctCalls(U32(state.range(0))), Compiler::IdentFile);
}
BENCHMARK(BM_DistinctCallsToFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_FunctionBody(benchmark::State& state)
{
   compile(state, functionBody(U32(state.range(0))), Compiler::IdentImmediate);
}
BENCHMARK(BM_FunctionBody)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_SwitchCases(benchmark::State& state)
{
   compile(state, longSwitch(U32(state.range(0))), Compiler::IdentImmediate);
}
// The small size gives a rate for a switch of ordinary length, against which the two large ones
// show how the cost per case grows.
BENCHMARK(BM_SwitchCases)->Arg(500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Takes the same sizes as BM_SwitchCases. Here each branch spells out its own comparison with %v,
// where the switch names it once.
static void BM_ElseIfChain(benchmark::State& state)
{
   compile(state, elseIfChain(U32(state.range(0))), Compiler::IdentImmediate);
}
BENCHMARK(BM_ElseIfChain)->Arg(500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
