// Registrations, native calls both ways, evaluation through the script-engine seam, file-name expansion.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "console/core/console.h"
#include "console/core/namespace.h"
#include "console/core/variableDictionary.h"
#include "console/consoleTestSupport.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

namespace
{
   // Nothing sets these counters back between tests, so a test saves the current value first and
   // compares against that rather than against an absolute number.
   S32 gRangeCalls = 0;
   S32 gVoidCalls = 0;
   // whoAmI fills this and gSeenId on each call, so a test must read them before it calls the
   // method again.
   SimObject* gSeenObject = nullptr;
   std::string gSeenId;
}

// Both limits count the function name in argv[0], so 2 to 3 means one or two script arguments.
// Returning argc lets a test see that count: a call with "a" answers "2".
ConsoleFunction(testRangeFn, S32, 2, 3, "(a [, b]) Counts its arguments.")
{
   gRangeCalls++;
   return argc;
}

// A maximum of 0 stands for no upper limit, not for zero arguments. The minimum of 1 is met by the
// name alone.
ConsoleFunction(testAnyArgs, S32, 1, 0, "any number of arguments")
{
   return argc;
}

ConsoleFunction(testFloatFn, F32, 2, 2, "(x)")
{
   return F32(Str::toFloat(argv[1]) * 2.0);
}

ConsoleFunction(testBoolFn, bool, 2, 2, "(x)")
{
   return Str::toBool(argv[1]);
}

// The text is built in a buffer obtained from the console because a local array would be gone once
// the callback returns. The 64 bytes given to format must match the size requested.
ConsoleFunction(testStringFn, const char*, 2, 2, "(x)")
{
   char* buffer = Con::getReturnBuffer(64);
   Str::format(buffer, 64, "<%s>", argv[1]);
   return buffer;
}

ConsoleFunction(testVoidFn, void, 1, 1, "()")
{
   gVoidCalls++;
}

// The begin and end macros each leave a GroupMarker entry in the global entry list, which the
// group test searches for. The function between them is still called by its plain name.
ConsoleFunctionGroupBegin(TestCallGroup, "A group for tests.");

ConsoleFunction(testGroupedFn, S32, 1, 1, "()")
{
   return 7;
}

ConsoleFunctionGroupEnd(TestCallGroup);

// In a method argv[1] holds the object's id, so 2 to 3 means none or one script argument. With
// argc 3 the script argument is argv[2]; with argc 2 the answer is "none".
ConsoleNamespaceFunction(TestCallSpace, whoAmI, const char*, 2, 3, "(arg)")
{
   gSeenObject = object;
   gSeenId = argv[1];
   return argc == 3 ? argv[2] : "none";
}

namespace
{
   // The vector's size becomes argc, so the first element has to be the function name. The pointer
   // array lives no longer than this call.
   const char* call(std::vector<const char*> argv)
   {
      return Con::executeFunction(S32(argv.size()), argv.data());
   }

   /// Records what the console asks of the script language.
   class RecordingScriptEngine : public ConsoleScriptEngine
   {
   public:
      // Construction installs the recorder and destruction sets the engine to null, not to
      // whichever engine was there before. Two recorders should therefore not overlap in one
      // scope.
      RecordingScriptEngine() { Con::setScriptEngine(this); }
      ~RecordingScriptEngine() override { Con::setScriptEngine(nullptr); }

      const char* evaluate(const char* text, StringTableEntry fileName, S32 setFrame) override
      {
         evaluated.push_back(text);
         lastFile = fileName;
         lastSetFrame = setFrame;
         return "evaluated";
      }
      const char* callScriptFunction(Namespace* ns, StringTableEntry name, CodeBlock* code, U32 offset,
                                     StringTableEntry package, S32 argc, const char** argv) override
      {
         lastScriptCall = name;
         lastOffset = offset;
         lastArgc = argc;
         return "from script";
      }
      // The pair keeps a running balance and ignores the pointer, which allows a test to pass a
      // CodeBlock address that has no real code block behind it.
      void acquireCode(CodeBlock*) override { references++; }
      void releaseCode(CodeBlock*) override { references--; }
      StringTableEntry getCurrentFileName() override { return currentFile; }

      std::vector<std::string> evaluated;
      StringTableEntry lastFile = nullptr;
      // Starts at a value that differs from the 0 and -1 the test expects, so a missing evaluate
      // call can't pass for a correct one.
      S32 lastSetFrame = 99;
      std::string lastScriptCall;
      U32 lastOffset = 0;
      S32 lastArgc = 0;
      S32 references = 0;
      StringTableEntry currentFile = nullptr;
   };
}

TEST(ConsoleCalls, WrongArgumentCountWarnsTwiceAndSkipsTheCallback)
{
   struct Case
   {
      std::vector<const char*> argv;
   };
   // With limits 2 and 3, the first case has argc 1 and falls one short, and the second has argc 4
   // and is one too many.
   const Case cases[] = {
      { { "testRangeFn" } },
      { { "testRangeFn", "a", "b", "c" } },
   };
   for (const Case& c : cases)
   {
      CapturedOutput out;
      S32 before = gRangeCalls;
      EXPECT_STREQ(call(c.argv), "");
      EXPECT_EQ(gRangeCalls, before);
      ASSERT_EQ(out.lines().size(), 2u) << out.all();
      // The function was registered without a namespace, and "(null)" is what the message shows in
      // that position.
      EXPECT_EQ(out.lines()[0].text, "(null)::testRangeFn - wrong number of arguments.");
      EXPECT_EQ(out.lines()[1].text, "usage: (a [, b]) Counts its arguments.");
      EXPECT_EQ(out.lines()[0].level, U32(Con::Warning));
      EXPECT_EQ(out.lines()[1].level, U32(Con::Warning));
   }

   EXPECT_STREQ(call({ "testRangeFn", "a" }), "2");
   EXPECT_STREQ(call({ "testRangeFn", "a", "b" }), "3");
}

TEST(ConsoleCalls, MaximumZeroAcceptsAnyCount)
{
   std::vector<const char*> argv(40, "x");
   argv[0] = "testAnyArgs";
   EXPECT_STREQ(call(argv), "40");
   // executef works out the count itself, and the name is part of it, so a call without arguments
   // answers "1".
   EXPECT_STREQ(Con::executef("testAnyArgs"), "1");
}

TEST(ConsoleCalls, ResultsAreConvertedByKind)
{
   EXPECT_STREQ(Con::executef("testFloatFn", "1.25"), "2.5");
   EXPECT_STREQ(Con::executef("testBoolFn", "true"), "1");
   EXPECT_STREQ(Con::executef("testBoolFn", "0"), "0");
   EXPECT_STREQ(Con::executef("testStringFn", "abc"), "<abc>");
   S32 before = gVoidCalls;
   EXPECT_STREQ(Con::executef("testVoidFn"), "");
   EXPECT_EQ(gVoidCalls, before + 1);
   // executeFunctionf is told the count by the caller, name included: one name and two arguments
   // make 3.
   EXPECT_STREQ(Con::executeFunctionf(3, "testRangeFn", "a", "b"), "3");
}

TEST(ConsoleCalls, NumericResultsShareOneBuffer)
{
   const char* first = Con::executef("testFloatFn", "1");
   const char* second = Con::executef("testFloatFn", "2");
   // Both calls return the same address, so the second result replaces the first: the text was "2"
   // and now reads "4". Code that needs a numeric result beyond the next call must copy it.
   EXPECT_EQ(first, second);
   EXPECT_STREQ(first, "4");
}

TEST(ConsoleCalls, UnknownFunctionWarns)
{
   CapturedOutput out;
   EXPECT_STREQ(Con::executef("noSuchFunctionAnywhere", "1"), "");
   ASSERT_EQ(out.lines().size(), 1u);
   EXPECT_EQ(out.lines()[0].text, "noSuchFunctionAnywhere: Unknown command.");
   EXPECT_EQ(out.lines()[0].level, U32(Con::Warning));
}

TEST(ConsoleCalls, GroupMarkersCarryTheGroupDocAndRefuseCalls)
{
   Namespace::Entry* open = nullptr;
   Namespace::Entry* close = nullptr;
   for (Namespace::Entry* e = Namespace::global()->mEntryList; e; e = e->mNext)
   {
      // compare gives nonzero when the names differ, so other groups are skipped. The first match
      // lands in open and a later one in close. Which marker comes first in the list doesn't
      // matter, since both are expected to carry the same doc text.
      if (e->mType != Namespace::Entry::GroupMarker || Str::compare(e->mGroupName, "TestCallGroup"))
         continue;
      (open ? close : open) = e;
   }
   ASSERT_TRUE(open && close);
   EXPECT_STREQ(open->mUsage, "A group for tests.");
   EXPECT_STREQ(close->mUsage, "A group for tests.");
   // The 14 characters compared are "TestCallGroup" plus the underscore. What follows them in the
   // marker's name is left open.
   EXPECT_EQ(Str::compareN(open->mFunctionName, "TestCallGroup_", 14), 0);

   CapturedOutput out;
   // A marker is found by name like a function, but calling it ends in the wrong-argument-count
   // messages instead of running anything.
   EXPECT_STREQ(call({ open->mFunctionName }), "");
   ASSERT_EQ(out.lines().size(), 2u);
   EXPECT_EQ(out.lines()[0].text, std::string("(null)::") + open->mFunctionName + " - wrong number of arguments.");
   EXPECT_STREQ(Con::executef("testGroupedFn"), "7");
}

TEST(ConsoleCalls, IsFunctionSeesRegisteredNamesOnly)
{
   EXPECT_TRUE(Con::isFunction("testRangeFn"));
   EXPECT_TRUE(Con::isFunction("TESTRANGEFN"));
   EXPECT_FALSE(Con::isFunction("a name never interned anywhere 1234"));
   // whoAmI exists in TestCallSpace, and a lookup by bare name covers the global namespace, so it
   // isn't found.
   EXPECT_FALSE(Con::isFunction("whoAmI"));
}

TEST(ConsoleCalls, MethodCallsGoThroughTheObjectsNamespace)
{
   FakeObjectSystem sim;
   SimObject* plain = sim.add(42, "plainObject");
   SimObject* thing = sim.add(77, "thing", Con::lookupNamespace("TestCallSpace"));

   {
      CapturedOutput out;
      // The count passed is 1, which leaves out the slot for the object's id. Such a call answers
      // with empty text and prints no message.
      const char* argv[] = { "whoAmI", "" };
      EXPECT_STREQ(Con::execute(thing, 1, argv), "");
      EXPECT_TRUE(out.lines().empty());
   }
   {
      CapturedOutput out;
      EXPECT_STREQ(Con::executef(plain, "whoAmI"), "");
      EXPECT_TRUE(out.contains("Con::execute - 42 has no namespace: whoAmI")) << out.all();
   }

   // Cleared beforehand so that the check after the call shows thisObject is back at its earlier
   // value.
   gEvalState.thisObject = nullptr;
   // The id is put between name and argument, so the callback sees "whoAmI", "77", "hello" with
   // argc 3 and returns argv[2].
   EXPECT_STREQ(Con::executef(thing, "whoAmI", "hello"), "hello");
   EXPECT_EQ(gSeenObject, thing);
   EXPECT_EQ(gSeenId, "77");
   EXPECT_EQ(gEvalState.thisObject, nullptr);
   // The count given here covers the name and script arguments but not the id: 1 reaches the
   // callback as argc 2, and 2 as argc 3.
   EXPECT_STREQ(Con::executeMethodf(thing, 1, "whoAmI"), "none");
   EXPECT_STREQ(Con::executeMethodf(thing, 2, "whoAmI", "x"), "x");

   CapturedOutput out;
   EXPECT_STREQ(Con::executef(thing, "noSuchMethod"), "");
   // An unknown method stays silent, whereas an unknown global function prints a warning.
   EXPECT_TRUE(out.lines().empty());
}

TEST(ConsoleCalls, EvaluationWithoutScriptEngineAnswersEmptyAndPrintsNothing)
{
   ConsoleScriptEngine* installed = Con::getScriptEngine();
   Con::setScriptEngine(nullptr);
   CapturedOutput out;
   const char* result = Con::evaluate("echo(1);");
   // Puts back the engine that was found at the start, so later tests meet the same setup.
   Con::setScriptEngine(installed);
   EXPECT_STREQ(result, "");
   EXPECT_TRUE(out.lines().empty());
}

TEST(ConsoleCalls, EvaluationAndScriptFunctionsUseTheScriptEngine)
{
   RecordingScriptEngine engine;
   {
      CapturedOutput out;
      EXPECT_STREQ(Con::evaluate("foo();", true), "evaluated");
      EXPECT_TRUE(out.contains("% foo();")) << out.all();
      // Without a file name the engine gets frame 0; the call further down that names a file gets
      // -1.
      EXPECT_EQ(engine.lastSetFrame, 0);
      EXPECT_EQ(engine.lastFile, nullptr);
   }
   Con::evaluate("bar();", false, "game/main.cs");
   EXPECT_EQ(engine.lastSetFrame, -1);
   EXPECT_STREQ(engine.lastFile, "game/main.cs");
   Con::evaluatef("x(%d);", 5);
   EXPECT_EQ(engine.evaluated.back(), "x(5);");

   CodeBlock* code = reinterpret_cast<CodeBlock*>(&engine);
   StringTableEntry name = gStringTable->insert("testScriptDefined");
   Namespace::global()->addFunction(name, code, 12);
   EXPECT_EQ(engine.references, 1);
   EXPECT_STREQ(Con::executef("testScriptDefined", "a"), "from script");
   EXPECT_EQ(engine.lastScriptCall, "testScriptDefined");
   EXPECT_EQ(engine.lastOffset, 12u);
   EXPECT_EQ(engine.lastArgc, 2);

   // Redefining drops the old code reference.
   Namespace::global()->addFunction(name, nullptr, 0);
   // This step must come before the recorder goes out of scope, as the global namespace outlives
   // it and would otherwise keep an entry pointing at a destroyed object.
   EXPECT_EQ(engine.references, 0);
   EXPECT_STREQ(Con::executef("testScriptDefined"), "");
}

TEST(ConsoleCalls, ScriptFilenamesExpandAgainstTheRunningScript)
{
   RecordingScriptEngine engine;
   char buffer[64];

   struct Case
   {
      const char* running;
      const char* name;
      U32 size;
      bool ok;
      const char* result;
      const char* error;
   };
   // "~" becomes the first directory of the running script and "." its own directory: from
   // game/x/b.cs they give game and game/x. The size includes the terminator, so the 11 characters
   // of game/x/a.cs fail at 11 and fit at 12. A script such as main.cs has no directory to put in
   // place of "~".
   const Case cases[] = {
      { nullptr, "~/a.cs", 64, true, "~/a.cs", nullptr },
      { "game/x/b.cs", "~/a.cs", 64, true, "game/a.cs", nullptr },
      { "game/x/b.cs", "./a.cs", 64, true, "game/x/a.cs", nullptr },
      { "game/x/b.cs", "other/a.cs", 64, true, "other/a.cs", nullptr },
      { "main.cs", "~/a.cs", 64, false, "", "Illegal CodeBlock path detected (no mod directory): main.cs" },
      { "game/x/b.cs", "./a.cs", 11, false, "", "Buffer overflow attempting to expand filename: ./a.cs" },
      { "game/x/b.cs", "./a.cs", 12, true, "game/x/a.cs", nullptr },
      { nullptr, "a/very/long/name.cs", 8, false, "", "Buffer overflow attempting to expand filename: a/very/long/name.cs" },
   };
   for (const Case& c : cases)
   {
      engine.currentFile = c.running ? gStringTable->insert(c.running) : nullptr;
      CapturedOutput out;
      EXPECT_EQ(Con::expandScriptFilename(buffer, c.size, c.name), c.ok) << c.name;
      // The buffer is reused from round to round, so a failed expansion has to empty it; otherwise
      // the previous round's path would still be there.
      EXPECT_STREQ(buffer, c.result) << c.name;
      if (c.error)
      {
         EXPECT_TRUE(out.contains(c.error)) << out.all();
      }
      else
      {
         EXPECT_TRUE(out.lines().empty()) << out.all();
      }
   }
}

TEST(ConsoleCalls, CallsFromAnotherThreadAreHandedToTheMainThread)
{
   struct MarshallingSystem : FakeObjectSystem
   {
      const char* executeOnMainThread(S32 argc, const char** argv) override
      {
         marshalled = argv[0];
         return "marshalled";
      }
      std::string marshalled;
   } sim;

   EXPECT_TRUE(Con::isMainThread());
   std::string result;
   bool otherIsMain = true;
   // The thread writes to locals captured by reference, so they must outlive it and may be read
   // only after join. Run directly, testRangeFn would answer "2"; "marshalled" shows the call went
   // through the override instead.
   std::thread worker([&] {
      otherIsMain = Con::isMainThread();
      result = Con::executef("testRangeFn", "a");
   });
   worker.join();
   EXPECT_FALSE(otherIsMain);
   EXPECT_EQ(result, "marshalled");
   EXPECT_EQ(sim.marshalled, "testRangeFn");
}

TEST(ConsoleHooks, InstallAndRemoveTakeTheWholeSeamBelow)
{
   Con::removeHooks();
   {
      CapturedOutput out;
      Con::printf("a line printed while the console is not installed");
      EXPECT_TRUE(out.lines().empty());
      EXPECT_EQ(Platform::getConsoleHooks().isActive, nullptr);
      EXPECT_EQ(Platform::getConsoleHooks().getVariable, nullptr);
   }

   // The hooks are shared by the whole process, so they must be installed again before the other
   // tests rely on console output.
   Con::installHooks();
   CapturedOutput out;
   Con::printf("a line printed through the console");
   EXPECT_TRUE(out.contains("a line printed through the console"));

   const Platform::ConsoleHooks& hooks = Platform::getConsoleHooks();
   // A fatal check, because the lines below call through these pointers and a null one would crash
   // the test run.
   ASSERT_TRUE(hooks.isActive && hooks.assertsDisabled && hooks.getVariable && hooks.directInputWanted);
   EXPECT_TRUE(hooks.isActive());
   EXPECT_STREQ(hooks.getVariable("Con::Prompt"), "% ");
   Con::setVariable("$enableDirectInput", "1");
   EXPECT_TRUE(hooks.directInputWanted());
   // An empty value reads as false, which also leaves direct input switched off for whatever runs
   // next.
   Con::setVariable("$enableDirectInput", "");
   EXPECT_FALSE(hooks.directInputWanted());
}
