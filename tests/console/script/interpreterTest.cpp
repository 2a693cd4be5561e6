// The byte-code interpreter: operators and conversions, calls and their caching, native results, limits.
#include <gtest/gtest.h>
#include <pthread.h>
#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "console/script/codeBlock.h"
#include "console/core/scriptFiles.h"
#include "console/core/namespace.h"
#include "console/objects/simBase.h"
#include "console/objects/simEvents.h"
#include "console/script/stringStack.h"
#include "console/core/variableDictionary.h"
#include "console/consoleTestSupport.h"

namespace
{
   class InterpreterTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         CodeBlock::installScriptEngine();
         if (!Sim::isActive())
         {
            Sim::init();
            mStartedSim = true;
         }
      }
      void TearDown() override
      {
         if (mStartedSim)
            Sim::shutdown();
         CodeBlock::removeScriptEngine();
      }

      static std::string eval(const std::string& text) { return Con::evaluate(text.c_str(), false, nullptr); }

      /// `function(arg)` of `source` (evaluated as `file`) run with a breakpoint on every line: its
      /// result, and in `lines` the lines it stopped on.
      static std::string runWithEveryBreak(const char* file, const char* source, const char* function,
                                           const char* arg, std::vector<U32>& lines)
      {
         struct Recorder : public ScriptDebugger
         {
            std::vector<U32> lines;
            void executionStopped(CodeBlock*, U32 line) override { lines.push_back(line); }
         } recorder;
         Con::evaluate(source, false, file);
         CodeBlock* block = CodeBlock::find(gStringTable->insert(file));
         EXPECT_NE(block, nullptr) << file;
         if (!block)
            return std::string();
         CodeBlock::setDebugger(&recorder);
         block->setAllBreaks();
         std::string result = Con::executef(function, arg);
         block->clearAllBreaks();
         CodeBlock::setDebugger(nullptr);
         lines = recorder.lines;
         return result;
      }

      bool mStartedSim = false;
   };

   struct ExprCase
   {
      const char* expression;
      const char* expected;
   };
}

TEST_F(InterpreterTest, OperatorsAndConversions)
{
   const ExprCase cases[] = {
      { "1 + 2", "3" },
      { "10 / 4", "2.5" },
      { "1 / 0", "inf" },
      { "7 % 0", "0" },
      { "7 % 3", "1" },
      { "-7 % 3", "-1" },
      { "2 * 3 - 1", "5" },
      { "1 - 2 - 3", "-4" },
      { "0.1 + 0.2", "0.3" },
      { "1 << 4", "16" },
      { "-8 >> 1", "-4" },
      { "1 << 70", "0" },
      { "~0", "-1" },
      { "6 & 3", "2" },
      { "6 | 3", "7" },
      { "6 ^ 3", "5" },
      { "!0", "1" },
      { "!\"abc\"", "1" },
      { "!\"1.5\"", "0" },
      { "2 < 3", "1" },
      { "3 <= 2", "0" },
      { "\"2\" == 2.0", "1" },
      { "2 != 2", "0" },
      { "1 && 0", "0" },
      { "0 || 3", "3" },
      { "2 && 5", "5" },
      { "\"abc\" $= \"ABC\"", "1" },
      { "\"abc\" !$= \"abd\"", "1" },
      { "3 @ 4", "34" },
      { "\"a\" SPC \"b\"", "a b" },
      { "\"a\" TAB \"b\"", "a\tb" },
      { "\"a\" NL \"b\"", "a\nb" },
      { "1 + 2 @ 3", "33" },
      { "1 ? 2 : 3", "2" },
      { "0 ? 2 : 0 ? 4 : 5", "5" },
      { "\"12abc\" + 1", "13" },
      { "-\"3\"", "-3" },
      { "1e20 * 10", "1e+21" },
      { "5 / 2 * 2", "5" },
      { "(1 + 2) * 3", "9" },
      { "\"\" $= \"\"", "1" },
   };
   for (const ExprCase& c : cases)
      EXPECT_EQ(eval(std::string("return ") + c.expression + ";"), c.expected) << c.expression;
}

TEST_F(InterpreterTest, VariablesArraysAndAssignment)
{
   CapturedOutput output;
   eval(
      "$t::a[1, 2] = 5; $t::s = \"x\"; $t::s = $t::s @ \"y\"; $t::n = 3; $t::n += 4; $t::n *= 2; $t::i = 7; $t::i %= 4;"
      "$t::j = 1; $t::j++; $t::j--; $t::j--; $t::k = $t::m = 9;");
   EXPECT_EQ(eval("return $t::a1_2;"), "5");
   EXPECT_EQ(eval("return $t::a[\"1_2\"];"), "5");
   EXPECT_EQ(eval("return $t::s;"), "xy");
   EXPECT_EQ(eval("return $t::n;"), "14");
   EXPECT_EQ(eval("return $t::i;"), "3");
   EXPECT_EQ(eval("return $t::j;"), "0");
   EXPECT_EQ(eval("return $t::k @ $t::m;"), "99");
   EXPECT_EQ(eval("return $t::neverSet @ \"|\";"), "|");
   // $a -= 2 computes $a - 2.
   EXPECT_EQ(eval("$t::d = 10; $t::d -= 2; return $t::d;"), "8");

   // Locals need a frame: top-level text evaluated while no call frame exists selects no local, says
   // so and changes nothing.
   output.clear();
   EXPECT_EQ(eval("%x = 5; return %x @ \"|\";"), "|");
   EXPECT_TRUE(output.contains("Accessing local variable in global scope... failed: %x")) << output.all();
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}

// A line typed at the console and a scheduled "eval" run from a sim event, with no call frame: a local
// they assign prints the warning and changes nothing, so a loop over one counts nothing (the guard
// ends it). Text evaluated inside a function shares that function's frame.
TEST_F(InterpreterTest, TopLevelCodeWithoutAFrameSelectsNoLocal)
{
   auto consoleLine = [](const char* line)
   {
      const char* argv[] = { "eval", line };
      Sim::postEvent(SimObjectId(RootGroupId), new SimConsoleEvent(2, argv, false), Sim::getCurrentTime());
      Sim::advanceTime(0);
   };
   CapturedOutput output;
   eval("$itLine = \"\"; $itGuard = 0;");
   consoleLine("%z = 4; $itLine = \"[\" @ %z @ \"]\";");
   EXPECT_EQ(eval("return $itLine;"), "[]");
   EXPECT_TRUE(output.contains("Accessing local variable in global scope... failed: %z")) << output.all();
   consoleLine("for (%i = 0; %i < 3 && $itGuard++ < 20; %i++) $itLine = $itLine @ %i;");
   EXPECT_EQ(eval("return $itLine SPC $itGuard;"), "[] 20");
   output.clear();
   consoleLine("%a[1] = \"one\"; %n++; $itLine = \"(\" @ %a1 @ %n @ \")\";");
   EXPECT_EQ(eval("return $itLine;"), "()");
   EXPECT_TRUE(output.contains("Accessing local variable in global scope... failed: %a1")) << output.all();
   EXPECT_TRUE(output.contains("Accessing local variable in global scope... failed: %n")) << output.all();

   // A schedule's eval is the same.
   output.clear();
   eval("schedule(0, 0, \"eval\", \"%s = 3; $itLine = %s @ \\\"|\\\";\");");
   Sim::advanceTime(1);
   EXPECT_EQ(eval("return $itLine;"), "|");
   EXPECT_TRUE(output.contains("Accessing local variable in global scope... failed: %s")) << output.all();

   // Inside a function, eval shares its frame.
   output.clear();
   eval("function itShares() { %n = 2; eval(\"%n += 7;\"); return %n; }");
   EXPECT_EQ(eval("return itShares();"), "9");
   EXPECT_FALSE(output.contains("Accessing local variable in global scope")) << output.all();
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}

TEST_F(InterpreterTest, FunctionsRecursionAndParameters)
{
   eval("function itFib(%n) { if (%n < 2) return %n; return itFib(%n - 1) + itFib(%n - 2); }"
        "function itParams($itGlobal, %b) { return %b @ \"/\" @ $itGlobal; }"
        "function itNoValue() { %a = 1; }"
        "function itEmpty() {}");
   EXPECT_EQ(eval("return itFib(15);"), "610");
   EXPECT_EQ(eval("return itParams(\"g\");"), "/g");
   EXPECT_EQ(eval("return $itGlobal;"), "g");
   EXPECT_EQ(eval("return itEmpty() @ \"!\";"), "!");
   EXPECT_EQ(eval("return itParams(1, 2, 3, 4);"), "2/1");
   // Called from native code.
   EXPECT_STREQ(Con::executef("itFib", "10"), "55");
}

TEST_F(InterpreterTest, CallsStartWithFreshLocalsAndSeeDeletedGlobalsGo)
{
   // Frames are reused from call to call: nothing of an earlier call's locals is left.
   eval("function itFresh(%set) { if (%set) { %left = \"old\"; %n = 5; } %n++; return %left @ \"|\" @ %n; }"
        "function itDepth(%d) { %mine = %d; if (%d > 0) itDepth(%d - 1); return %mine; }");
   EXPECT_EQ(eval("return itFresh(1);"), "old|6");
   EXPECT_EQ(eval("return itFresh(0);"), "|1");
   EXPECT_EQ(eval("return itDepth(20) @ itFresh(0);"), "20|1");

   // A global deleted while a function runs reads as undefined afterwards, and a new one of the
   // same name is a fresh variable.
   eval("function itDeleted() { $itDel::a = 5; %before = $itDel::a; deleteVariables(\"$itDel::*\");"
        "   %after = $itDel::a; $itDel::a = 7; return %before @ \"/\" @ %after @ \"/\" @ $itDel::a; }");
   EXPECT_EQ(eval("return itDeleted();"), "5//7");
   EXPECT_EQ(eval("return $itDel::a;"), "7");

   // Variables named through arrays at run time are the same ones as written out.
   EXPECT_EQ(eval("function itArray() { for (%i = 0; %i < 3; %i++) %v[%i] = %i * 2; return %v0 @ %v1 @ %v[2]; }"
                  "return itArray();"),
             "024");
}

TEST_F(InterpreterTest, RunawayRecursionIsStoppedAndUnwound)
{
   eval("function itRunaway(%n) { return itRunaway(%n + 1) @ \"x\"; }"
        "function itRunawayFloat(%n) { return itRunawayFloat(%n + 1) + 1; }"
        "function itViaEval(%n) { eval(\"itViaEval(\" @ %n + 1 @ \");\"); }"
        "function itTwice(%n) { itTwice(%n + 1); itTwice(%n + 1); }");
   const char* scripts[] = { "return itRunaway(0);", "return itRunawayFloat(0);", "itViaEval(0); return \"\";",
                             "itTwice(0); return \"\";" };
   for (const char* script : scripts)
   {
      CapturedOutput output;
      EXPECT_EQ(eval(script), "") << script;
      EXPECT_NE(output.all().find("Stack overflow"), std::string::npos) << script;
      // Everything was unwound: the interpreter runs normally afterwards.
      EXPECT_EQ(gEvalState.getStackDepth(), 0u);
      EXPECT_EQ(getStringStack().getFrameCount(), 0u);
      EXPECT_EQ(eval("return 40 + 2;"), "42");
   }
}

// Eval recursing on a thread whose stack is too small for the nesting limit stops with the same
// error before the machine stack runs out, and unwinds.
TEST_F(InterpreterTest, RunawayRecursionOnASmallStackIsStoppedBeforeTheStackEnds)
{
   eval("function itSmallStack(%n) { eval(\"itSmallStack(\" @ %n + 1 @ \");\"); }");
   struct Run
   {
      std::string result;
      std::string output;
      U32 depthAfter;
   } run = { "unset", "", 99 };
   pthread_attr_t attributes;
   ASSERT_EQ(pthread_attr_init(&attributes), 0);
   ASSERT_EQ(pthread_attr_setstacksize(&attributes, 2 * 1024 * 1024), 0);
   pthread_t thread;
   ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void*
                {
                   Run* r = static_cast<Run*>(argument);
                   CapturedOutput output;
                   r->result = eval("itSmallStack(0); return \"done\";");
                   r->output = output.all();
                   r->depthAfter = gEvalState.getStackDepth();
                   return nullptr;
                },
                &run),
             0);
   pthread_join(thread, nullptr);
   pthread_attr_destroy(&attributes);
   // The outermost script goes on after the calls it made were given up.
   EXPECT_EQ(run.result, "done");
   EXPECT_NE(run.output.find("Stack overflow"), std::string::npos) << run.output.substr(0, 400);
   EXPECT_EQ(run.depthAfter, 0u);
   EXPECT_EQ(eval("return 40 + 2;"), "42");
}

// An active debugger is told of every call's frame and of its end, also for calls that run in
// their caller's dispatch loop and when the script unwinds from the nesting limit.
TEST_F(InterpreterTest, ActiveDebuggerSeesEveryCallFrame)
{
   struct Frames : public ScriptDebugger
   {
      U32 pushes = 0;
      U32 depth = 0;
      U32 deepest = 0;
      explicit Frames(bool active) { setActive(active); }
      void activate(bool active) { setActive(active); }
      void pushStackFrame() override
      {
         pushes++;
         deepest = std::max(deepest, ++depth);
      }
      void popStackFrame() override { depth--; }
   };
   eval("function itDbgDown(%n) { if (%n <= 0) return 0; return itDbgDown(%n - 1) + 1; }"
        "function itDbgRunaway(%n) { return new ScriptObject() { v = itDbgRunaway(%n + 1); }; }"
        "function ItDbgObject::down(%this, %n) { if (%n <= 0) return 0; %m = %n - 1; return %this.down(%m) + 1; }"
        "function itDbgMethods(%n) { %o = new ScriptObject() { class = \"ItDbgObject\"; };"
        "   %r = %o.down(%n) @ %o.down(%n); %o.delete(); return %r; }");

   Frames frames(true);
   CodeBlock::setDebugger(&frames);
   EXPECT_STREQ(Con::executef("itDbgDown", "10"), "10");
   EXPECT_EQ(frames.pushes, 11u);
   EXPECT_EQ(frames.deepest, 11u);
   EXPECT_EQ(frames.depth, 0u);
   {
      CapturedOutput output;
      // The outermost call goes on with its object, the failed call's result empty.
      Con::executef("itDbgRunaway", "0");
      EXPECT_NE(output.all().find("Stack overflow"), std::string::npos);
   }
   EXPECT_EQ(frames.depth, 0u);
   EXPECT_GT(frames.deepest, 900u);

   Frames inactive(false);
   CodeBlock::setDebugger(&inactive);
   EXPECT_STREQ(Con::executef("itDbgDown", "5"), "5");
   EXPECT_EQ(inactive.pushes, 0u);
   // Made active while installed (a client that connects later), then quiet again.
   inactive.activate(true);
   EXPECT_STREQ(Con::executef("itDbgDown", "5"), "5");
   EXPECT_EQ(inactive.pushes, 6u);
   EXPECT_EQ(inactive.depth, 0u);
   inactive.activate(false);
   EXPECT_STREQ(Con::executef("itDbgDown", "5"), "5");
   EXPECT_EQ(inactive.pushes, 6u);
   // Method call sites that calls made while it was quiet marked for the lean start still show it
   // every frame once it is active.
   EXPECT_STREQ(Con::executef("itDbgMethods", "5"), "55");
   EXPECT_EQ(inactive.pushes, 6u);
   inactive.activate(true);
   EXPECT_STREQ(Con::executef("itDbgMethods", "5"), "55");
   EXPECT_EQ(inactive.pushes, 6u + 1u + 2u * 6u);
   EXPECT_EQ(inactive.depth, 0u);
   inactive.activate(false);
   CodeBlock::setDebugger(nullptr);
}

// A function run with calls suppressed makes none, also through call sites that earlier calls made
// lean (number, variable and text arguments); calls are made again once it is over.
TEST_F(InterpreterTest, ARunWithoutCallsSkipsCallSitesMadeLean)
{
   eval("function itNcInner(%n) { $itNcRan = $itNcRan + 1; return %n; }"
        "function itNcOuter(%n) { return itNcInner(%n + 1) @ \"|\" @ itNcInner(%n) @ \"|\" @ itNcInner(\"t\" @ %n) @ \"|\" @ itNcNested(); }"
        "function itNcNested() { return eval(\"return itNcInner(7);\"); }");
   Con::setVariable("$itNcRan", "0");
   EXPECT_STREQ(Con::executef("itNcOuter", "1"), "2|1|t1|7");
   EXPECT_STREQ(Con::executef("itNcOuter", "1"), "2|1|t1|7");
   EXPECT_STREQ(Con::getVariable("$itNcRan"), "8");

   Namespace::Entry* entry = Namespace::global()->lookup(gStringTable->insert("itNcOuter"));
   ASSERT_TRUE(entry && entry->mCode);
   const char* argv[] = { "itNcOuter", "1" };
   Con::setVariable("$itNcRan", "0");
   EXPECT_STREQ(entry->mCode->exec(entry->mFunctionOffset, "itNcOuter", nullptr, 2, argv, true, nullptr, -1), "|||");
   EXPECT_STREQ(Con::getVariable("$itNcRan"), "0");
   // The calls are made again once the run without calls is over.
   EXPECT_STREQ(Con::executef("itNcOuter", "2"), "3|2|t2|7");
   EXPECT_STREQ(Con::getVariable("$itNcRan"), "4");
}

namespace
{
   S32 gNativeArgc = 0;
   std::vector<std::string> gNativeArgs;

   S32 nativeInt(SimObject*, S32 argc, const char** argv)
   {
      gNativeArgc = argc;
      gNativeArgs.assign(argv, argv + argc);
      return -5;
   }
   F32 nativeFloat(SimObject*, S32, const char**)
   {
      return 2.5f;
   }
   bool nativeBool(SimObject*, S32, const char**)
   {
      return true;
   }
   void nativeVoid(SimObject*, S32, const char**)
   {
   }
   const char* nativeString(SimObject*, S32 argc, const char** argv)
   {
      char* buffer = Con::getReturnBuffer(600);
      std::string text = std::string(argv[1]) + std::string(590, '.');
      std::snprintf(buffer, 600, "%s", text.c_str());
      return buffer;
   }
   const char* nativeSmall(SimObject*, S32, const char** argv)
   {
      char* buffer = Con::getReturnBuffer(64);
      std::snprintf(buffer, 64, "<%s>", argv[1]);
      return buffer;
   }
}

TEST_F(InterpreterTest, NativeCallsConvertArgumentsAndResults)
{
   Con::addCommand(nullptr, "itNativeInt", nativeInt, "itNativeInt(a, b)", 2, 0);
   Con::addCommand(nullptr, "itNativeRange", nativeInt, "itNativeRange(a [, b])", 2, 3);
   Con::addCommand(nullptr, "itNativeFloat", nativeFloat, "", 1, 1);
   Con::addCommand(nullptr, "itNativeBool", nativeBool, "", 1, 1);
   Con::addCommand(nullptr, "itNativeVoid", nativeVoid, "", 1, 1);
   Con::addCommand(nullptr, "itNativeString", nativeString, "", 2, 2);
   Con::addCommand(nullptr, "itNativeSmall", nativeSmall, "", 2, 2);

   // Results straight to the stack the next instruction wants, or as text.
   EXPECT_EQ(eval("return itNativeInt(1) * 2;"), "-10");
   EXPECT_EQ(eval("return itNativeInt(1) % 3;"), "-2");
   EXPECT_EQ(eval("return itNativeInt(1) @ \"\";"), "-5");
   EXPECT_EQ(eval("return itNativeFloat() + 1;"), "3.5");
   EXPECT_EQ(eval("return itNativeFloat() | 0;"), "2");
   EXPECT_EQ(eval("return itNativeFloat();"), "2.5");
   EXPECT_EQ(eval("return itNativeBool() + 1;"), "2");
   EXPECT_EQ(eval("return itNativeSmall(\"q\") @ itNativeSmall(\"r\");"), "<q><r>");
   std::string longResult = eval("return itNativeString(\"L\");");
   EXPECT_EQ(longResult, "L" + std::string(590, '.'));

   // 25 arguments pass the first 20.
   eval("itNativeInt(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25);");
   EXPECT_EQ(gNativeArgc, 21);
   EXPECT_EQ(gNativeArgs[0], "itNativeInt");
   EXPECT_EQ(gNativeArgs[20], "20");

   CapturedOutput output;
   EXPECT_EQ(eval("return itNativeRange() @ \"|\";"), "|");
   EXPECT_TRUE(output.contains("<input> (1): ::itNativeRange - wrong number of arguments.")) << output.all();
   EXPECT_TRUE(output.contains("<input> (1): usage: itNativeRange(a [, b])")) << output.all();
   output.clear();
   eval("$t::v = itNativeVoid();");
   EXPECT_NE(output.all().find("uses result of void function call."), std::string::npos) << output.all();
   output.clear();
   eval("itNativeVoid();");
   EXPECT_EQ(output.all().find("void function"), std::string::npos) << output.all();
   output.clear();
   EXPECT_EQ(eval("return itNoSuchFunction(1) @ \"|\";"), "|");
   EXPECT_TRUE(output.contains("<input> (1): Unable to find function itNoSuchFunction")) << output.all();
}

TEST_F(InterpreterTest, ResolvedCallSitesFollowPackagesAndRedefinitions)
{
   eval("function itTarget() { return \"base\"; }"
        "function itCaller() { return itTarget(); }"
        "package itPackage { function itTarget() { return \"pkg+\" @ Parent::itTarget(); } };");
   EXPECT_EQ(eval("return itCaller();"), "base");
   EXPECT_EQ(eval("activatePackage(itPackage); return itCaller();"), "pkg+base");
   EXPECT_EQ(eval("deactivatePackage(itPackage); return itCaller();"), "base");
   eval("function itTarget() { return \"redefined\"; }");
   EXPECT_EQ(eval("return itCaller();"), "redefined");
}

TEST_F(InterpreterTest, SyntaxErrorRunsTheCompleteStatementsBeforeIt)
{
   CapturedOutput output;
   eval("$t::half = 1;");
   eval("$t::half = 2; $t::other = ;");
   EXPECT_EQ(eval("return $t::half;"), "2");
   EXPECT_FALSE(output.lines().empty());
   // An error before the first complete statement: nothing runs.
   EXPECT_EQ(eval("$t::other = ; $t::half = 3;"), "");
   EXPECT_EQ(eval("return $t::half;"), "2");
}

TEST_F(InterpreterTest, LongConcatenationGrowsTheStringStack)
{
   // The buffer grows many times while values computed before stay intact.
   EXPECT_EQ(eval("function itLong() { %s = \"\"; for (%i = 0; %i < 3000; %i++) %s = %s @ \"abcdefghij\";"
                  " return %s; } return strlen(itLong() @ itLong());"),
             "60000");
}

TEST_F(InterpreterTest, MethodsOnObjectsAndUnknownObjects)
{
   CapturedOutput output;
   EXPECT_EQ(eval("return itNoObject.itNeverNamedElsewhere() @ \"|\";"), "|");
   EXPECT_TRUE(output.contains(
      "<input> (1): Unable to find object: 'itNoObject' attempting to call function 'itNeverNamedElsewhere'"))
      << output.all();

   eval("function ScriptObject::itDescribe(%this, %x) { return %this.getName() @ \":\" @ %x @ \":\" @ %this.value; }"
        "new ScriptObject(ItObject) { value = 7; };");
   EXPECT_EQ(eval("return ItObject.itDescribe(3);"), "ItObject:3:7");
   EXPECT_EQ(eval("ItObject.value += 5; ItObject.list[1, 2] = \"z\"; return ItObject.value @ ItObject.list1_2;"),
             "12z");
   output.clear();
   EXPECT_EQ(eval("return ItObject.itNoMethod() @ \"|\";"), "|");
   EXPECT_TRUE(output.contains("<input> (1): Unknown command itNoMethod.")) << output.all();
   // The object line gives the id as a signed number: the root group's is -1.
   output.clear();
   eval("RootGroup.itNoMethod();");
   EXPECT_TRUE(output.contains("  Object RootGroup(-1) SimGroup -> SimSet -> SimObject")) << output.all();
   eval("ItObject.delete();");
   EXPECT_EQ(eval("return isObject(ItObject);"), "0");
}

// Objects named by ids held as texts (a list's words), several in turn at one site: each field step
// and method call finds the object the text names, with "this" the same digits, until one is deleted.
TEST_F(InterpreterTest, ObjectsNamedByIdTextsInTurn)
{
   eval("function ScriptObject::itTag(%this) { return %this @ \"=\" @ %this.tag; }"
        "function itWalkTexts(%list, %rounds) { %out = \"\";"
        "  for (%r = 0; %r < %rounds; %r++) for (%i = 0; %i < getWordCount(%list); %i++)"
        "  { %o = getWord(%list, %i); %out = %out @ %o.tag @ \",\" @ %o.itTag() @ \";\"; }"
        "  return %out; }"
        "new ScriptObject(ItTagA) { tag = \"a\"; }; new ScriptObject(ItTagB) { tag = \"b\"; };"
        "new ScriptObject(ItTagC) { tag = \"c\"; };");
   const std::string a = eval("return ItTagA.getId();");
   const std::string b = eval("return ItTagB.getId();");
   const std::string c = eval("return ItTagC.getId();");
   const std::string list = a + " " + b + " 0" + c + " ItTagC 999999 " + a;
   auto round = [&](bool withB)
   {
      return "a," + a + "=a;" + (withB ? "b," + b + "=b;" : std::string(",;")) + "c,0" + c + "=c;c,ItTagC=c;,;a," +
             a + "=a;";
   };
   CapturedOutput output;
   EXPECT_EQ(eval("return itWalkTexts(\"" + list + "\", 3);"), round(true) + round(true) + round(true));
   eval("ItTagB.delete();");
   EXPECT_EQ(eval("return itWalkTexts(\"" + list + "\", 2);"), round(false) + round(false));
   EXPECT_TRUE(output.contains("<input> (1): Unable to find object: '" + b + "' attempting to call function 'itTag'"))
      << output.all();
   eval("ItTagA.delete(); ItTagC.delete();");
}

TEST_F(InterpreterTest, FloatTextMatchesPrintfG)
{
   // The integer fast path must print exactly what "%g" prints.
   const F64 values[] = { 0.0,       -0.0,         1.0,           -3.0,          0.5,          999999.0,
                          -999999.0, 1000000.0,    -1000000.0,    999999.5,      123456.5,     1e-7,
                          -1e-300,   2147483648.0, -2147483648.0, -2147483649.0, 4294967297.0, 1e300,
                          3.0e-320,  HUGE_VAL,     -HUGE_VAL,     2147483000.0,  -2147483000.0 };
   StringStack& stack = getStringStack();
   for (F64 value : values)
   {
      char expected[64];
      std::snprintf(expected, sizeof(expected), "%g", value);
      stack.setFloatValue(value);
      EXPECT_STREQ(stack.getStringValue(), expected) << expected;
   }
   stack.setEmpty();
}

// The number a current value was written from is only trusted while the text is still exactly its
// "%d": fractions, minus zero and anything that changes the current value forget it.
TEST_F(InterpreterTest, StringStackKeepsTheNumberOnlyWhileTheTextIsIt)
{
   StringStack& stack = getStringStack();
   S32 number = 0;
   struct Case
   {
      F64 value;
      bool kept;
   };
   const Case floats[] = { { 12.0, true },  { -999999.0, true }, { 0.5, false },
                           { -0.0, false }, { 1e6, false },      { std::nan(""), false } };
   for (const Case& c : floats)
   {
      stack.setFloatValue(c.value);
      EXPECT_EQ(stack.getIntForm(number), c.kept) << stack.getStringValue();
      if (c.kept)
      {
         EXPECT_EQ(F64(number), c.value);
      }
   }
   stack.setIntValue(S32_MIN);
   ASSERT_TRUE(stack.getIntForm(number));
   EXPECT_EQ(number, S32_MIN);
   stack.setStringValue(stack.getStringValue()); // the same text: still the number
   EXPECT_TRUE(stack.getIntForm(number));
   stack.getReturnBuffer(8)[0] = '7'; // native code writing over it
   EXPECT_FALSE(stack.getIntForm(number));
   stack.setIntValue(5);
   ASSERT_TRUE(stack.advanceChar('1'));
   ASSERT_TRUE(stack.rewind()); // "51"
   EXPECT_FALSE(stack.getIntForm(number));
   stack.setIntValue(5);
   stack.setStringValue("6");
   EXPECT_FALSE(stack.getIntForm(number));
   stack.setEmpty();
   // Through a script call the caller reads the callee's number, and the text stays what it was.
   EXPECT_EQ(eval("function itPass(%v) { return %v + 0; } return itPass(7) + itPass(-2) SPC itPass(2.5) * 2;"), "5 5");
}

// The in-memory fused instructions do what their parts do: operand order, 32-bit float variables,
// NaN in compare-and-branch both ways, compound assignment at top level, and a breakpoint on every
// line still met (no run spans a line start).
TEST_F(InterpreterTest, FusedInstructionsBehaveAsTheirParts)
{
   eval("function itFused(%x, %y)\n"
        "{\n"
        "   %d = %x - %y;\n"
        "   %q = %x / %y;\n"
        "   %s = 0.1;\n"
        "   %s += 0.2;\n"
        "   %s *= %y;\n"
        "   %s -= 1;\n"
        "   %s /= 4;\n"
        "   %n = 0;\n"
        "   for (%i = 0; %i < %x; %i++)\n"
        "      %n += 2;\n"
        "   return %d SPC %q SPC %s SPC %n SPC %i;\n"
        "}\n"
        "function itNan(%v)\n"
        "{\n"
        "   %r = \"\";\n"
        "   if (%v == 1) %r = %r @ \"eq \";\n"
        "   if (%v != 1) %r = %r @ \"ne \";\n"
        "   if (%v < 1) %r = %r @ \"lt \";\n"
        "   if (%v <= 1) %r = %r @ \"le \";\n"
        "   if (%v > 1) %r = %r @ \"gt \";\n"
        "   if (%v >= 1) %r = %r @ \"ge \";\n"
        "   %k = 0;\n"
        "   do { %k++; } while (%v < 1 && %k < 3)\n"
        "   return %r @ %k;\n"
        "}\n");
   // %s goes through 32-bit floats at every store, as variables keep them.
   EXPECT_EQ(eval("return itFused(10, 4);"), "6 2.5 0.05 20 10");
   EXPECT_EQ(eval("return itNan(0 / 0);"), "eq lt le 3");
   EXPECT_EQ(eval("return itNan(2);"), "ne gt ge 1");
   EXPECT_EQ(eval("return itNan(1);"), "eq le ge 1");

   // At top level without a frame a compound assignment to a local changes nothing; in a file's frame
   // of its own it works.
   CapturedOutput output;
   EXPECT_EQ(eval("%t += 1; %t *= 3; %t -= 1; return %t @ \"|\";"), "|");
   EXPECT_TRUE(output.contains("Accessing local variable in global scope... failed: %t")) << output.all();
   EXPECT_EQ(std::string(Con::evaluate("%t += 1; %t *= 3; %t -= 1; return %t @ \"|\";", false, "test/fusedTop.cs")),
             "2|");

   std::vector<U32> lines;
   EXPECT_EQ(runWithEveryBreak("test/fusedLines.cs",
                               "function itLines(%a)\n"
                               "{\n"
                               "   %b = %a * 2;\n"
                               "   %b += %a;\n"
                               "   if (%b < 10)\n"
                               "      %b = %b - 1;\n"
                               "   return %b;\n"
                               "}\n",
                               "itLines", "3", lines),
             "8");
   EXPECT_EQ(lines, (std::vector<U32>{ 3, 4, 5, 6, 7 }));
   EXPECT_STREQ(Con::executef("itLines", "5"), "15");
}

// A loop's step and its test between two variables run as one step when both are locals: the same
// results for every cell type (integer, float, text, empty), for values past 2^24 and F32 rounding, a
// test whose left operand is not the stepped variable, a jump into the run's middle (continue without
// a step), a counter or a bound changed by eval, and a breakpoint on every line still met.
TEST_F(InterpreterTest, LoopStepsAndTestsAsOneStep)
{
   struct Case
   {
      const char* body;
      const char* expected; ///< count, the stepped variable, its integer % 100000
   };
   const Case cases[] = {
      { "%n = 5; for (%i = 0; %i < %n; %i++) %c++;", "5 5 5" }, // integers
      { "%n = 2.5; for (%i = 0.25; %i <= %n; %i++) %c++;", "3 3.25 3" }, // floats
      { "%n = \"3 apples\"; for (%i = 0; %i < %n; %i++) %c++;", "3 3 3" }, // a text bound
      { "%i = \"1\"; %i = %i @ \"\"; %n = 4; for (%i = %i; %i < %n; %i++) %c++;", "3 4 4" }, // a text stepped
      { "for (%i = 3; %i > %never; %i--) %c++;", "3 0 0" }, // an empty bound
      { "%n = 16777300; for (%i = 16777216; %i < %n; %i++) { %c++; if (%c >= 4) break; }", "4 1.67772e+07 77216" }, // past 2^24: + 1 is lost
      { "%n = 16777300; for (%i = 16777216; %i < %n; %i += 2) { %c++; if (%c >= 4) break; }", "4 1.67772e+07 77222" }, // past 2^24 by 2
      { "%n = 16777300; for (%i = 16777217; %i < %n; %i += 3) { %c++; if (%c >= 4) break; }", "4 1.67772e+07 77228" }, // an integer past 2^24
      { "%n = 2147483647; for (%i = 2147483000; %i < %n; %i += 100) %c++;", "5 2.14748e+09 83647" }, // near the top of the S32 range
      { "%n = 1; for (%i = 0.1; %i < %n; %i += 0.1) %c++;", "9 1 1" }, // F32 rounding
      { "%n = 0.3; for (%i = 0; %i <= %n; %i += 0.1) %c++;", "4 0.4 0" }, // F32 rounding
      { "%j = 0; %n = 3; for (%i = 0; %j < %n; %i++) %j++;", "0 3 3" }, // another left operand
      { "%n = 1; for (%i = 5; %i >= %n; %i -= 2) %c++;", "3 -1 -1" }, // >=
      { "%n = 0; for (%i = 5; %i != %n; %i--) %c++;", "5 0 0" }, // !=
      { "%n = 1; for (%i = 0; %i == %n; %i++) %c++;", "0 0 0" }, // ==
      { "%n = -2; for (%i = 2; %i > %n; %i--) %c++;", "4 -2 -2" }, // >
      { "%n = 3; for (%i = 0; %i <= %n; %i++) %c++;", "4 4 4" }, // <=
      { "%n = \"nan\"; for (%i = 0; %i < %n; %i++) { %c++; if (%c >= 3) break; }", "3 2 2" }, // NaN counts as less
      { "%n = 3; for (%i = 0; %i < %n;) { %c++; if (%c % 2) continue; %i++; }", "6 3 3" }, // continue jumps into the run's middle
      { "%n = 3; for (%i = 0; %i < %n; %i++) { %c++; %i = %i @ \"\"; }", "3 3 3" }, // the stepped one made a text
      { "%n = 3; for (%i = 0; %i < %n; %i++) { %c++; %i = %i | 0; }", "3 3 3" }, // the stepped one made an integer
      { "%n = 3; for (%i = 0; %i < %n; %i++) { %c++; %n = %n @ \"\"; }", "3 3 3" }, // the bound made a text
      { "%n = \"6\"; %x = %n + 0; for (%i = 0; %i < %n; %i++) %c++;", "6 6 6" }, // a text bound read before
      { "%n = 3; for (%i = 0; %i < %n; %i++) { %c++; %n = %n + 0.5; }", "6 6 6" }, // the bound made a float
      { "%n = 6; for (%i = 0; %i < %n; %i++) { %c++; eval(\"%i++;\"); }", "3 6 6" }, // eval steps the counter
      { "%n = 6; for (%i = 0; %i < %n; %i++) { %c++; if (%c == 1) eval(\"%i = \\\"4x\\\";\"); }", "2 6 6" }, // eval makes it a text
      { "%n = 6; for (%i = 0; %i < %n; %i++) { %c++; eval(\"%n = \\\"2\\\";\"); }", "2 2 2" }, // eval makes the bound a text
   };
   for (const Case& c : cases)
   {
      eval(std::string("function itStepCase()\n{\n   %c = 0;\n   ") + c.body +
           "\n   return %c SPC %i SPC %i % 100000;\n}\n");
      EXPECT_EQ(eval("return itStepCase();"), c.expected) << c.body;
   }
   // Globals (no cells) take the general way.
   EXPECT_EQ(eval("$itN = 3; $itC = 0; for ($itI = 0; $itI < $itN; $itI++) $itC++; return $itC SPC $itI;"), "3 3");

   std::vector<U32> lines;
   EXPECT_EQ(runWithEveryBreak("test/stepLines.cs",
                               "function itStepLines(%n)\n"
                               "{\n"
                               "   %c = 0;\n"
                               "   for (%i = 0; %i < %n; %i++)\n"
                               "      %c += 2;\n"
                               "   %i = 0;\n"
                               "   do {\n"
                               "      %c++; %i++; } while (%i < %n)\n"
                               "   return %c;\n"
                               "}\n",
                               "itStepLines", "2", lines),
             "6");
   EXPECT_EQ(lines, (std::vector<U32>{ 3, 4, 5, 5, 6, 8, 8, 8, 8, 9 }));
   EXPECT_STREQ(Con::executef("itStepLines", "3"), "9");
}

// `%a = %b <operation> %c;` runs as one step when all three are locals that exist: the same results
// for every cell type of operands and target (integer, float, text, empty, a long text), values past
// 2^24 and F32 rounding.
TEST_F(InterpreterTest, LocalArithmeticStatementsAsOneStep)
{
   struct Case
   {
      const char* body;
      const char* expected; ///< the target, its integer % 100000
   };
   const Case cases[] = {
      { "%b = 2; %c = 3; %a = %b + %c;", "5 5" }, // integers
      { "%b = 0.1; %c = 0.2; %a = %b + %c;", "0.3 0" }, // F32 rounding
      { "%b = \"4x\"; %c = 2; %a = %b * %c;", "8 8" }, // a text operand
      { "%c = 2; %a = %never - %c;", "-2 -2" }, // an empty operand
      { "%a = \"text\"; %b = 1; %c = 2; %a = %b - %c;", "-1 -1" }, // a text target
      { "%b = 1; %c = 0; %a = %b / %c;", "inf 83647" }, // division by zero
      { "%b = 7; %c = 2; %a = %b / %c;", "3.5 3" }, // a fraction
      { "%b = 16777217; %c = 1; %a = %b + %c;", "1.67772e+07 77216" }, // an integer past 2^24
      { "%b = 16777216; %c = 1; %a = %c + %b;", "1.67772e+07 77216" }, // past 2^24: + 1 is lost
      { "%b = 2147483647; %c = 2; %a = %b * %c;", "4.29497e+09 83647" }, // past the S32 range
      { "%a = 3; %a = %a * %a;", "9 9" }, // one variable three times
      { "%b = 5; %c = 1; %a = \"\"; for (%i = 0; %i < 30; %i++) %a = %a @ \"0123456789\"; %a = %b - %c;", "4 4" }, // a target with a long text
      { "%b = \"nan\"; %c = 1; %a = %b + %c;", "nan 0" }, // NaN
      { "%b = 1; %c = 2; %a = %b - %c; %a = %a @ \"|\";", "-1| -1" }, // the result read as text
   };
   for (const Case& c : cases)
   {
      eval(std::string("function itOpCase()\n{\n   ") + c.body + "\n   return %a SPC %a % 100000;\n}\n");
      EXPECT_EQ(eval("return itOpCase();"), c.expected) << c.body;
   }
   // Globals (no cells) take the general way.
   EXPECT_EQ(eval("$itB = 0.5; $itC = 2; $itA = $itB * $itC; return $itA;"), "1");
}

// `%a = (%b <operation> <value>) % <divisor>;` and `%a = (%b +/- %c * k) % <divisor>;` as one step:
// integers, fractions, texts (read and not read yet), NaN and values past every range, by zero, minus
// one and negatives, an empty operand, a text target, a long text target, the result read as text,
// globals (no cells). The results are those of the parts.
TEST_F(InterpreterTest, LocalRemainderStatementsAsOneStep)
{
   const ExprCase cases[] = {
      { "%a = 5; %b = 7; %a = (%a + %b) % 5;", "2" },
      { "%a = 10; %a = (%a - 13) % 4;", "-3" },
      { "%a = 0; %b = 3; %a = (%b * 7) % 4;", "1" },
      { "%a = 0; %b = 7; %a = (%b / 2) % 2;", "1" },
      { "%a = 0; %b = 7; %a = (%b + 1) % 0;", "0" },
      { "%a = 0; %b = -2147483648; %a = (%b + 0) % -1;", "0" },
      { "%a = 0; %b = 2147483647; %a = (%b + 1) % 10;", "9" },   // the F32 form past 2^24
      { "%a = 0; %b = 16777217; %a = (%b + 0) % 1000;", "216" },
      { "%a = 0; %b = \"nan\"; %a = (%b + 1) % 7;", "-1" },
      { "%a = 0; %b = 1e30; %a = (%b * 10) % 7;", "-1" },
      { "%a = 0; %b = \"12abc\"; %a = (%b - 2) % 7;", "3" },
      { "%a = 1; %a = (%never + 5) % 3;", "2" },
      { "%a = \"text\"; %b = 9; %a = (%b + 1) % 7;", "3" },
      { "%b = 9; %a = \"\"; for (%i = 0; %i < 30; %i++) %a = %a @ \"0123456789\"; %a = (%b + 1) % 7;", "3" },
      { "%a = 0; for (%i = 0; %i < 100; %i++) %a = (%a + %i * 3) % 1000003;", "14850" },
      { "%a = 0; %b = 8; %a = (%b + 2) % 5; %a = %a @ \"|\";", "0|" },
      { "%a = 0; %b = 7; %a = (%b + 0) % -3;", "1" },
      { "%a = 0; %b = -7.5; %a = (%b - 0.25) % 3;", "-1" },
      { "%a = 0; %b = 3; %a = (%b * 1e10) % 1000;", "0" },
      { "%a = 0; %b = 4; %c = 0.5; %a = (%b / %c) % 5;", "3" },
      // `%a = (%b +/- %c * k) % d;`: integers, floats, texts read and not read yet, an empty operand,
      // values past 2^24 and 2^31, NaN, by zero, text targets, the result read as text
      { "%a = 5; %b = 7; %a = (%a + %b * 3) % 5;", "1" },
      { "%a = 10; %b = 4; %a = (%a - %b * 3) % 7;", "-2" },
      { "%a = 1; %b = \"12abc\"; %a = (%a + %b * 2) % 100;", "25" },
      { "%a = \"5\"; %x = %a + 0; %b = 1; %a = (%a + %b * 3) % 7;", "1" },
      { "%a = 0; %b = 0.5; %a = (%a + %b * 3) % 4;", "1" },
      { "%a = -7; %b = 2; %a = (%a - %b * 0.25) % 3;", "-1" },
      { "%a = 1; %b = 3; %a = (%a + %b * 0.5) % 10;", "2" },
      { "%a = 2147483647; %b = 2147483647; %a = (%a + %b * 2) % 1000;", "944" },
      { "%a = 0; %b = 16777217; %a = (%a + %b * 1) % 1000;", "216" },
      { "%a = 0; %b = \"nan\"; %b = %b + 0; %a = (%a + %b * 2) % 7;", "-1" },
      { "%a = 3; %b = 2; %a = (%a + %b * 3) % 0;", "0" },
      { "%a = 1; %a = (%a + %never * 3) % 7;", "1" },
      { "%a = 1; %a = (%never + %a * 3) % 7;", "3" },
      { "%a = 4; %a = (%a - %a * 3) % 5;", "-3" },
      { "%a = \"x\"; %b = 3; %c = 4; %a = (%b + %c * 2) % 5;", "1" },
      // (A text of 256 bytes or more reads as 0.)
      { "%a = \"\"; for (%i = 0; %i < 30; %i++) %a = %a @ \"0123456789\"; %b = 3; %a = (%a + %b * 2) % 5;", "1" },
      { "%a = 0; for (%i = 0; %i < 100; %i++) %a = (%a - %i * 7) % 1000;", "-650" },
      { "%a = 1; %b = 2; %a = (%a + %b * 3) % 5; %a = %a @ \"|\";", "2|" },
   };
   for (const ExprCase& c : cases)
   {
      eval(std::string("function itRemCase()\n{\n   ") + c.expression + "\n   return %a;\n}\n");
      EXPECT_EQ(eval("return itRemCase();"), c.expected) << c.expression;
   }
   EXPECT_EQ(eval("$itR = 5; $itR = ($itR + 1) % 4; return $itR;"), "2");
   EXPECT_EQ(eval("$itR = 5; $itR = ($itR + $itR * 3) % 7; return $itR;"), "6");
}

// Values through script calls and locals: numbers keep their text and rounding through several call
// levels, recursion keeps each frame's locals, locals reached by name (eval, computed names) are the
// same variables the function's own code uses, and the trace lines stay as they were.
TEST_F(InterpreterTest, ValuesThroughCallsAndLocals)
{
   const char* const script = R"SCRIPT(function pass(%v) { return %v; }
function twice(%v) { return pass(pass(%v)); }
function addOne(%v) { return %v + 1; }
function intOf(%v) { return %v | 0; }
function half(%v) { return %v / 2; }

echo(twice(2147483647) SPC twice(-2147483648) SPC intOf(2147483647) SPC intOf(-5));
echo(twice(999999) + 1 SPC twice(1000000) * 3 SPC addOne(999999) SPC addOne(-1000001));
echo(twice(-0) SPC half(-0) SPC -0 * 1 SPC twice(0.1) SPC addOne(0.1) SPC half(3) SPC half(1e7 + 1));
echo(pass(1 / 3) * 3 SPC pass(0.1) + pass(0.2) SPC intOf(half(7)) SPC intOf(-7.9));
$nan = 0 / 0;
echo(twice($nan) SPC (twice($nan) == twice($nan)) SPC (addOne($nan) < 1) SPC intOf($nan));
function stored(%v) { %w = %v * 1; return %w; }
echo(stored(0.1) SPC stored(16777217) SPC stored(123456789) SPC stored(-0.5) SPC stored(1e20));
echo(twice("12abc") + 1 SPC twice("0x10") + 1 SPC twice(" 7") * 2 SPC twice("") + 1);

function depth(%n)
{
   %mine = "d" @ %n;
   if (%n > 0)
      %inner = depth(%n - 1);
   return %mine @ (%n > 0 ? "," @ %inner : "");
}
echo(depth(5));

function evalLocal()
{
   %x = 1;
   eval("%x = 5;");
   eval("%y = %x + 1;");
   %z = %x + %y;
   eval("%z = %z * 10;");
   return %x SPC %y SPC %z;
}
echo(evalLocal());

function computed(%n)
{
   for (%i = 0; %i < %n; %i++)
      %a[%i] = %i * %i;
   %b = %a2;
   %a3 = "set";
   %k = "a";
   return %b SPC %a[3] SPC %a[%n - 1] SPC %a1;
}
echo(computed(5));

function params(%a, %b, %c)
{
   %b = %b + %a;
   return %a SPC %b SPC "[" @ %c @ "]";
}
echo(params(1, 2) SPC params(3, 4, 5, 6));

function traced(%a, %b) { return %a * %b; }
trace(true);
traced(6, 7);
traced(0.5, "x");
trace(false);)SCRIPT";
   const char* const expected = R"OUT(2147483647 -2.14748e+09 2147483647 -5
1e+06 3e+06 1e+06 -999999
-0 -0 -0 0.1 1.1 1.5 5e+06
0.999999 0.3 3 -7
-nan 1 1 0
0.1 1.67772e+07 1.23457e+08 -0.5 1e+20
13 17 14 1
d5,d4,d3,d2,d1,d0
5 6 110
4 set 16 1
1 3 [] 3 7 [5]
Console trace is on.
Entering traced(6, 7)
Leaving traced() - return 42
Entering traced(0.5, x)
Leaving traced() - return 0
Console trace is off.)OUT";
   CapturedOutput output;
   eval(script);
   EXPECT_EQ(output.all(), expected);
}

namespace
{
   /// evalInCaller(text): the text run in the frame of the script function's caller, as the debugger's
   /// EVAL of frame 1 runs it.
   const char* evalInCaller(SimObject*, S32, const char** argv)
   {
      return Con::getScriptEngine()->evaluate(argv[1], nullptr, 1);
   }
}

// Locals read and written by name from outside their function: by a callee's evaluation in its
// caller's frame (locals already set, set later, never set, array elements), and through deep
// recursion of functions with many locals, whose cells go on past a block.
TEST_F(InterpreterTest, LocalsSeenByNameFromCalleesAndDeepCalls)
{
   Con::addCommand(nullptr, "itEvalInCaller", evalInCaller, "itEvalInCaller(text)", 2, 2);
   const char* const script = R"SCRIPT(function itPeek(%text) { %own = "callee"; return itEvalInCaller(%text); }
function itCaller(%p)
{
   %set = 5;
   %seen = itPeek("return %p @ \"/\" @ %set @ \"/\" @ %later @ \"/\" @ %own;");
   %later = "x";
   itPeek("%set = %set + 10; %later = %later @ \"y\"; %never = \"made\"; %arr[2] = %p * 2; %own = \"caller\";");
   %after = %set SPC %later SPC %never SPC %arr[2] SPC %arr2 SPC %own;
   itPeek("%set = \"text\"; %extra = 1;");
   return %seen SPC %after SPC %set SPC %extra;
}
echo(itCaller(21));
echo(itCaller("b"));

function itWide(%n)
{
   %a0 = %n; %a1 = %n + 1; %a2 = %n + 2; %a3 = %n + 3; %a4 = %n + 4; %a5 = %n + 5; %a6 = %n + 6;
   %a7 = %n + 7; %a8 = %n + 8; %a9 = %n + 9; %t = "t" @ %n;
   %e[%n] = %n;
   if (%n > 0)
      %inner = itWide(%n - 1);
   else
      %inner = eval("return %t @ %e[0];");
   return %inner + %a0 + %a1 + %a2 + %a3 + %a4 + %a5 + %a6 + %a7 + %a8 + %a9 - 10 * %n - 45 + %e[%n];
}
echo(itWide(600));
function itDeepLocals(%n)
{
   %mine = %n;
   %r = itDeepLocals(%n + 1);
   return %mine;
}
echo("[" @ itDeepLocals(0) @ "]");
echo(itWide(3) SPC itCaller(1));)SCRIPT";
   CapturedOutput output;
   eval(script);
   // (The callee's own %own is not the caller's; the overflow unwinds to the outermost execution,
   // which goes on with the failed call's result empty.)
   EXPECT_EQ(output.all(), "21/5// 15 xy made 42 42 caller text 1\n"
                           "b/5// 15 xy made 0 0 caller text 1\n"
                           "180300\n"
                           "<input> (30): Stack overflow: more than 1000 nested script calls (calling itDeepLocals); "
                           "unwinding the script.\n"
                           "[]\n"
                           "6 1/5// 15 xy made 2 2 caller text 1");
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}

// An identifier given to a variable (`%a = Name;`, one step in memory) is that text in every use: as
// text, as numbers, passed on, compared, as the object of a method, in a bound global.
TEST_F(InterpreterTest, IdentifiersGivenToVariables)
{
   S32 bound = 7;
   Con::addVariable("$itIdentBound", TypeS32, &bound);
   eval("function ItIdent::twice(%this, %v) { return %v * 2 @ %this.getName(); }"
        "function itIdentEcho(%x) { return %x; }"
        "new ScriptObject(ItIdentObject) { class = \"ItIdent\"; };"
        "function itIdents()"
        "{"
        "   %r = \"\";"
        "   for (%i = 0; %i < 2; %i++)"
        "   {"
        "      %a = ItIdentObject;"
        "      %r = %r @ %a SPC strlen(%a) SPC %a.twice(21) SPC (%a $= \"itidentobject\") SPC %a + 1 SPC itIdentEcho(%a);"
        "      %a = %a @ %i;"
        "      %r = %r SPC %a @ \";\";"
        "   }"
        "   return %r;"
        "}");
   const std::string expected = "ItIdentObject 13 42ItIdentObject 1 1 ItIdentObject ItIdentObject0;"
                                "ItIdentObject 13 42ItIdentObject 1 1 ItIdentObject ItIdentObject1;";
   EXPECT_EQ(eval("return itIdents();"), expected);
   // (A local at top level needs the frame of a file.)
   EXPECT_EQ(std::string(Con::evaluate("%a = ItIdentObject; $itIdent = ItIdentObject; "
                                       "return %a.twice(1) SPC $itIdent.twice(2);",
                                       false, "test/itIdents.cs")),
             "2ItIdentObject 4ItIdentObject");
   EXPECT_EQ(eval("$itIdentBound = ItIdentObject; return $itIdentBound;"), "0");
   EXPECT_EQ(bound, 0);
   Con::removeVariable("itIdentBound");
}

// A file's top-level locals, kept in slots, are the variables its callees reach by name in its frame
// (as the debugger's EVAL does): read before and after they exist, written, made, and as array
// elements; the file then reads what they left.
TEST_F(InterpreterTest, FileLocalsSeenByNameFromCallees)
{
   Con::addCommand(nullptr, "itEvalInCaller", evalInCaller, "itEvalInCaller(text)", 2, 2);
   const char* const script = R"SCRIPT(function itPeekFile(%text) { %own = "callee"; return itEvalInCaller(%text); }
%set = 5;
%seen = itPeekFile("return %set @ \"/\" @ %later @ \"/\" @ %own;");
%later = "x";
itPeekFile("%set = %set + 10; %later = %later @ \"y\"; %never = \"made\"; %arr[2] = %set * 2; %own = \"file\";");
for (%i = 0; %i < 2; %i++)
   itPeekFile("%i++;");
echo(%seen SPC %set SPC %later SPC %never SPC %arr[2] SPC %arr2 SPC %own SPC %i);)SCRIPT";
   CapturedOutput output;
   Con::evaluate(script, false, "test/fileLocals.cs");
   EXPECT_EQ(output.all(), "5// 15 xy made 30 30 file 2");
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}

// A call nesting level's frame keeps the names of the function that took it last: the same function
// taking it again, another one (other locals, another namespace), a reader by name arriving in a
// frame taken again, a frame named by a reader and taken again, the trace's general start at a level
// and the lean one after it; then an unwinding through a nested execution from deep levels, with
// values waiting on every stack, after which calls run as before.
TEST_F(InterpreterTest, LevelFramesShowTheFunctionThatTookThem)
{
   const char* const script = R"SCRIPT(function itLvOne(%x) { %y = %x * 2; if (%x % 2) return eval("return %x @ \"-\" @ %y @ \"-\" @ %z;"); return %x @ "-" @ %y; }
function itLvTwo(%p, %q) { %z = %p @ %q; if (%p % 2) return %z; return eval("return %z @ \"/\" @ %x @ \"/\" @ %p;"); }
function itLvPlain(%x) { %w = %x + 1; return %w @ %y @ %set; }
function itLvSetter(%x) { %was = %set; eval("%set = \"named\" @ %x;"); return %was @ %set @ itLvBack(""); }
function itLvBack(%a) { backtrace(); return %a; }
function ItLvNs::back(%a) { backtrace(); return %a; }
function itLvDriver(%n)
{
   for (%i = 0; %i < %n; %i++)
   {
      %out = %out @ itLvOne(%i) @ ";" @ itLvOne(%i + 1) @ ";" @ itLvTwo(%i, "q") @ ";" @ itLvPlain(%i) @ ";";
      %out = %out @ itLvSetter(%i) @ itLvSetter(%i + 1) @ ";" @ itLvPlain(%i) @ ";" @ itLvBack(%i) @ ItLvNs::back(%i) @ " ";
   }
   return %out;
}
echo(itLvDriver(3));
trace(1);
echo(itLvPlain(7));
trace(0);
echo(itLvOne(8) @ itLvPlain(8) @ itLvDriver(1));
function itLvDeep(%n) { return (itLvDeep(%n + 1) * 2 + 1) @ "d" @ %n; }
function itLvMid(%m) { return (eval("return itLvDeep(0);") * 2 + %m) @ "m" @ %m; }
echo((itLvMid(1) * 3 + 10) @ "<" @ 2 * 3);
echo(itLvDriver(1));)SCRIPT";
   CapturedOutput output;
   eval(script);
   const std::string backtraces = "BackTrace: ->itLvDriver->itLvSetter->itLvBack\n"
                                  "BackTrace: ->itLvDriver->itLvSetter->itLvBack\n"
                                  "BackTrace: ->itLvDriver->itLvBack\n"
                                  "BackTrace: ->itLvDriver->ItLvNs::back\n";
   EXPECT_EQ(output.all(), backtraces + backtraces + backtraces +
                              "0-0;1-2-;0q//0;1;named0named1;1;00 1-2-;2-4;1q;2;named1named2;2;11 2-4;3-6-;2q//2;3;named2named3;3;22 \n"
                              "Console trace is on.\n"
                              "Entering itLvPlain(7)\n"
                              "Leaving itLvPlain() - return 8\n"
                              "8\n"
                              "Console trace is off.\n" +
                              backtraces + "8-1690-0;1-2-;0q//0;1;named0named1;1;00 \n" +
                              "<input> (21): Stack overflow: the script stack is full; unwinding the script.\n"
                              "10<6\n" +
                              backtraces + "0-0;1-2-;0q//0;1;named0named1;1;00 ");
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
   EXPECT_EQ(getStringStack().getFrameCount(), 0u);
}

// Call sites that started their function the lean way see at once a function defined again (in the
// same block and in another), a package activated and deactivated, the trace turned on and off and an
// unwinding, each in the middle of a loop of calls.
TEST_F(InterpreterTest, LeanCallSitesFollowDefinitionsPackagesAndTheTrace)
{
   const char* const script = R"SCRIPT(function itKeyF(%x) { return %x + 1; }
function itKeyG(%x) { %w = %x; return %w - 1; }
function itKeyLoop(%n, %mode)
{
   for (%i = 0; %i < %n; %i++)
   {
      %out = %out @ itKeyF(%i) @ "," @ itKeyF(%i - 1) @ "," @ itKeyG(%i + 2) @ ";";
      if (%i == 1 && %mode $= "trace")
         trace(1);
      if (%i == 2 && %mode $= "trace")
         trace(0);
      if (%i == 1 && %mode $= "package")
         activatePackage(ItKeyPkg);
      if (%i == 2 && %mode $= "package")
         deactivatePackage(ItKeyPkg);
      if (%i == 1 && %mode $= "deep")
         %out = %out @ "[" @ itKeyDeep(0) @ "]";
   }
   return %out;
}
function itKeyDeep(%n) { return itKeyDeep(%n + 1); }
package ItKeyPkg { function itKeyF(%x) { return "p" @ %x; } };
echo(itKeyLoop(4, ""));
echo(itKeyLoop(4, "trace"));
echo(itKeyLoop(4, "package"));
echo(itKeyLoop(4, "deep"));
echo(itKeyLoop(2, ""));
function itKeyF(%x) { return %x * 10; }
echo(itKeyLoop(3, ""));
eval("function itKeyG(%x) { return \"e\" @ %x; }");
echo(itKeyLoop(3, ""));)SCRIPT";
   CapturedOutput output;
   eval(script);
   EXPECT_EQ(output.all(), "1,0,1;2,1,2;3,2,3;4,3,4;\n"
                           "   Console trace is on.\n"
                           "   Entering itKeyF(2)\n"
                           "   Leaving itKeyF() - return 3\n"
                           "   Entering itKeyF(1)\n"
                           "   Leaving itKeyF() - return 2\n"
                           "   Entering itKeyG(4)\n"
                           "   Leaving itKeyG() - return 3\n"
                           "Console trace is off.\n"
                           "1,0,1;2,1,2;3,2,3;4,3,4;\n"
                           "1,0,1;2,1,2;p2,p1,3;4,3,4;\n"
                           "<input> (21): Stack overflow: more than 1000 nested script calls (calling itKeyDeep); "
                           "unwinding the script.\n"
                           "\n"
                           "1,0,1;2,1,2;\n"
                           "0,-10,1;10,0,2;20,10,3;\n"
                           "0,-10,e2;10,0,e3;20,10,e4;");
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}
