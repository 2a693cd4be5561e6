// Script grammar: syntax-error reports, statement rules, precedence and the switch and field-list rewrites.
#include "console/script/scriptCompileTestSupport.h"

#include <string>

#include "console/core/console.h"
#include "console/script/codeBlock.h"

using namespace scriptTest;

namespace
{
   // Grammar cases reach the compiler by two routes. parse() runs the whole compile, prints
   // reports and records the flags, while countStatements() drives the front end itself to look at
   // the list a failed parse leaves behind. Tests of grouping and rewrites use neither: they
   // compare the code words of two spellings of the same script.
   class ScriptGrammarTest : public ScriptCompileTest
   {
   protected:
      void SetUp() override
      {
         ScriptCompileTest::SetUp();
         // Reports are appended to this variable, so text left by an earlier test would break the
         // exact comparisons below. $ScriptErrorHash is not reset, which is why its values are
         // compared relatively.
         Con::setVariable("$ScriptError", "");
      }

      /// Parses and compiles; returns the parse result.
      S32 parse(const char* text, const char* file = "test.cs")
      {
         Compiler::CompileResult result;
         Compiler::compileText(text, file, Compiler::IdentImmediate, result);
         // Copied into the fixture because the result is local. The tests read the returned number
         // as 0 for accepted text, 1 for a syntax error and 2 for nesting that is too deep.
         mSyntaxError = result.syntaxError;
         mEmpty = result.empty;
         return result.parseResult;
      }

      /// Top-level statements the last parse left in the statement list.
      U32 countStatements(const char* text)
      {
         // A flag or nodes left by an earlier parse must not leak into this count, so both are
         // cleared before the scanner gets its text.
         Compiler::setSyntaxError(false);
         Compiler::freeArena();
         const Compiler::FrontEnd& frontEnd = Compiler::getScriptFrontEnd();
         frontEnd.setScanBuffer(text, "count.cs");
         frontEnd.restart(nullptr);
         // The parse result is ignored on purpose: callers pass text that fails, and what matters
         // is the list it leaves.
         frontEnd.parse();
         U32 n = 0;
         for (StmtNode* walk = Compiler::getStatementList(); walk; walk = walk->next)
            n++;
         // Released after the walk, since the walk follows the parsed nodes; the count is a plain
         // number and outlives them.
         Compiler::freeArena();
         return n;
      }

      // Written by parse(); countStatements() leaves it as it was.
      bool mSyntaxError = false;
      bool mEmpty = false;
   };
}

TEST_F(ScriptGrammarTest, SyntaxErrorReport)
{
   PrintedLines capture;
   // Read before the failing parse, with 0 standing in when the variable is not set yet, so the
   // test works whatever ran earlier.
   S32 hash = Con::getIntVariable("$ScriptErrorHash", 0);
   EXPECT_EQ(parse("$a = 1;\n$b = ;\n$c = 3;\n", "scripts/bad.cs"), 1);
   EXPECT_TRUE(mSyntaxError);

   const std::vector<PrintedLines::Line>& lines = capture.lines();
   ASSERT_EQ(lines.size(), 5u);
   EXPECT_EQ(lines[0].text, "scripts/bad.cs Line: 2 - parse error");
   EXPECT_EQ(lines[0].level, Con::Error);
   EXPECT_EQ(lines[1].text, ">>> Advanced script error report.  Line 2.");
   EXPECT_EQ(lines[1].level, Con::Warning);
   EXPECT_EQ(lines[2].text, ">>> Some error context, with ## on sides of error halt:");
   // The reader stands just past the line holding the error.
   EXPECT_EQ(lines[3].text, "$a = 1;\n$b = ;\n##$##c = 3;\n");
   EXPECT_EQ(lines[3].level, Con::Error);
   EXPECT_EQ(lines[4].text, ">>> Error report complete.\n");

   // The variable gets its own wording, "Syntax error.", where the printed line says "parse
   // error".
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "scripts/bad.cs Line: 2 - Syntax error.");
   S32 firstHash = Con::getIntVariable("$ScriptErrorHash", 0);
   EXPECT_GE(firstHash, 1000);
   EXPECT_NE(firstHash, hash);

   // A second failure adds to $ScriptError after a newline instead of replacing it, and moves the
   // hash on by exactly one.
   parse("foo(", "other.cs");
   EXPECT_STREQ(Con::getVariable("$ScriptError"),
                "scripts/bad.cs Line: 2 - Syntax error.\nother.cs Line: 1 - Syntax error.");
   EXPECT_EQ(Con::getIntVariable("$ScriptErrorHash", 0), firstHash + 1);
}

TEST_F(ScriptGrammarTest, SyntaxErrorWithoutFileNamePrintsOnlyTheMessage)
{
   PrintedLines capture;
   EXPECT_EQ(parse("$a = ;", nullptr), 1);
   ASSERT_EQ(capture.lines().size(), 1u);
   EXPECT_EQ(capture.lines()[0].text, "parse error");
   // With no file name there is no position, context or variable update: the text is still the
   // empty one from SetUp.
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "");
}

TEST_F(ScriptGrammarTest, AcceptedAndRejectedStatements)
{
   // Some entries mark easily lost corners: a do loop ends without a semicolon, a keyword such as
   // break can name an object whose field is set, and empty bodies are fine for functions,
   // branches and new objects.
   const char* valid[] = {
      "foo();",
      "Foo::bar(1, 2);",
      "%o.method();",
      "(1 + 2).method();",
      "$a = $b = 3;",
      "$a[1, 2] = 4;",
      "$a++; $a--; $a += 2; $a <<= 1; $a |= 4;",
      "%o.f = 1; %o.f[2] += 3; %o.f++;",
      "%o.f = { 1, 2, 3 };",
      "new Foo();",
      "new Foo(name : Parent, 1, 2) { a = 1; b[0] = 2; datablock = x; new Bar() { c = 3; }; };",
      "new (%class)(%name);",
      "%x = new Foo() {};",
      "datablock Data(Name : Parent) { field = 1; };",
      "if (1) foo(); else { bar(); }",
      "if (1) {} else if (2) {} else {}",
      "while (1) { break; continue; }",
      "do { foo(); } while (1)",
      "for (;;) {}",
      "for ($i = 0; $i < 3; $i++) foo();",
      "switch ($a) { case 1 or 2: foo(); case 3: default: bar(); }",
      "switch$ ($a) { case \"x\": foo(); }",
      "function f() {}",
      "function Ns::f(%a, %b) { return; return %a; }",
      "package P { function f() {} function g() {} };",
      "return;",
      "break.field = 1;",
      "$a = -%o.f;",
      "$a = *%x;",
      "$a = 1 ? 2 : 3 ? 4 : 5;",
   };
   for (const char* text : valid)
   {
      PrintedLines capture;
      EXPECT_EQ(parse(text), 0) << text;
      EXPECT_FALSE(mSyntaxError) << text;
   }

   // Several entries are near misses of accepted ones. A bare value is not a statement, fields
   // must come before nested objects, default must follow a case and come last, a package needs a
   // function inside and a semicolon after it, and the semicolon in "do {} while (1);" is one too
   // many.
   const char* invalid[] = {
      "5;",
      "$a;",
      "%o.f;",
      "(foo());",
      "foo() + 1;",
      "$a = 1",
      "datablock Data(Name) {};",
      "datablock Data(Name) { new Foo(); };",
      "new Foo() { new Bar() {}; a = 1; };",
      "do {} while (1);",
      "Foo::bar;",
      "function f() { function g() {} }",
      "package P { };",
      "package P { function f() {} }",
      "switch (1) { default: foo(); }",
      "switch (1) { case 1: default: case 2: }",
      "$a = \"\\xZZ\";",
      "%o.f = {};",
      "($a) = 1;",
      "$a = 1 @;",
      "namespace();",
      "$0a = 1;",
   };
   for (const char* text : invalid)
   {
      // A fresh capture for each text keeps the message of one failure from satisfying the check
      // for the next.
      PrintedLines capture;
      EXPECT_EQ(parse(text), 1) << text;
      EXPECT_TRUE(mSyntaxError) << text;
      EXPECT_TRUE(capture.containsText("parse error")) << text;
   }
}

TEST_F(ScriptGrammarTest, DeclarationsBeforeAnErrorStayInTheStatementList)
{
   PrintedLines capture;
   EXPECT_EQ(countStatements("foo();\nbar();\nbaz(;"), 2u);
   // A package adds its functions to the list one by one, so this counts 2 and not 1 for the
   // package.
   EXPECT_EQ(countStatements("package P { function f() {} function g() {} };\n$a = ;"), 2u);
   EXPECT_EQ(countStatements("$a = ;"), 0u);

   EXPECT_EQ(parse("$a = ;"), 1);
   // No statement was complete before the error, so the result is reported as empty as well as
   // failed.
   EXPECT_TRUE(mEmpty);
}

TEST_F(ScriptGrammarTest, DeepNestingReportsStackOverflowInsteadOfCrashing)
{
   PrintedLines capture;
   std::string nested = "$a = " + std::string(20000, '(') + "1" + std::string(20000, ')') + ";";
   // The result is 2, not the 1 of an ordinary syntax error, so callers can tell the two apart.
   EXPECT_EQ(parse(nested.c_str()), 2);
   EXPECT_TRUE(capture.containsText("parser stack overflow"));

   // Length alone can reach the limit: this chain has no parentheses, yet 20000 operators give 2,
   // while the 2000 additions further down are accepted.
   std::string chain = "$a = 1";
   for (int i = 0; i < 20000; i++)
      chain += " @ 1";
   chain += ";";
   EXPECT_EQ(parse(chain.c_str()), 2);

   // Ordinary depths are fine.
   std::string fine = "$a = 1";
   for (int i = 0; i < 2000; i++)
      fine += " + 1";
   fine += ";";
   EXPECT_EQ(parse(fine.c_str()), 0);
}

TEST_F(ScriptGrammarTest, NestedStatementsAndConditionalsReportStackOverflow)
{
   // Genuine nesting, deeper than the limit: statements, switches inside cases, braced else-blocks,
   // and the conditional's middle operand, in both front ends.
   const U32 depth = 1100;
   std::string ifs, whiles, switches, elses, middles, basIfs, basMiddles;
   for (U32 i = 0; i < depth; i++)
   {
      ifs += "if (1) ";
      whiles += "while (1) ";
      switches += "switch (1) { case 1: ";
      elses += "if (1) {} else { ";
      basIfs += "if 1 then\n";
   }
   ifs += "f();";
   whiles += "f();";
   // The switch and else forms open a brace per level and need as many closing ones; the if and
   // while prefixes nest without braces.
   switches += "f();" + std::string(depth, '}');
   elses += "f();" + std::string(depth, '}');
   basIfs += "f()\n";
   for (U32 i = 0; i < depth; i++)
      basIfs += "end\n";
   std::string conditional;
   // Two rounds would give "1 ? 1 ? 1 : 2 : 2", where each ": 2" closes the innermost open
   // conditional, so all the nesting sits in the middle operand.
   for (U32 i = 0; i < 100000; i++)
      conditional += "1 ? ";
   conditional += "1";
   for (U32 i = 0; i < 100000; i++)
      conditional += " : 2";
   middles = "$a = " + conditional + ";";
   basMiddles = "$a = " + conditional + "\n";
   // A chain in the else position does not nest, but its tree is as deep as it is long.
   std::string elseChain = "$a = 1";
   // Conditionals group to the left, so "1 ? 1 : 2 ? 1 : 2" is "(1 ? 1 : 2) ? 1 : 2" and every
   // round wraps the tree once more.
   for (U32 i = 0; i < 100000; i++)
      elseChain += " ? 1 : 2";
   elseChain += ";";
   // Values joined by "or" become comparisons nested to the right, so a list of 100000 values
   // makes an equally deep tree, unlike a long run of separate cases.
   std::string values = "switch ($a) { case 0";
   for (U32 i = 1; i < 100000; i++)
      values += " or " + std::to_string(i);
   values += ": f(); }";

   struct Case
   {
      // A reference, so the large texts are not copied; the strings are locals of the test and
      // outlive the table.
      const std::string& text;
      const char* file;
   };
   const Case cases[] = {
      { ifs, "test.cs" },     { whiles, "test.cs" },    { switches, "test.cs" },   { elses, "test.cs" },
      { middles, "test.cs" }, { elseChain, "test.cs" }, { values, "test.cs" },     { basIfs, "test.bas" },
      { basMiddles, "test.bas" },
   };
   for (const Case& c : cases)
   {
      // The file extension picks the front end. For the .bas texts just the result and the flag
      // are checked, not the message.
      PrintedLines capture;
      EXPECT_EQ(parse(c.text.c_str(), c.file), 2) << c.text.substr(0, 60);
      EXPECT_TRUE(mSyntaxError) << c.text.substr(0, 60);
      if (std::string(c.file) == "test.cs")
      {
         EXPECT_TRUE(capture.containsText("parser stack overflow")) << c.text.substr(0, 60);
      }
   }
}

TEST_F(ScriptGrammarTest, CaseListsAndElseIfChainsAreNotNesting)
{
   // Each else-if is the else-block of the one before, as when written with braces.
   EXPECT_EQ(compileWords("if ($a) f(); else if ($b) g(); else if ($c) h(); else i();"),
             compileWords("if ($a) f(); else { if ($b) g(); else { if ($c) h(); else i(); } }"));

   // A case list and an else-if chain far longer than the nesting limit compile to the same code.
   const U32 count = 20000;
   std::string switchText = "switch ($a) {";
   std::string chainText;
   for (U32 i = 0; i < count; i++)
   {
      switchText += " case " + std::to_string(i) + ": f" + std::to_string(i) + "();";
      // The first round opens the chain with "if" and later ones continue it with "else if",
      // giving "if ($a == 0) f0(); else if ($a == 1) f1();" and so on.
      chainText += (i ? " else if ($a == " : "if ($a == ") + std::to_string(i) + ") f" + std::to_string(i) + "();";
   }
   switchText += " default: g(); }";
   chainText += " else g();";
   EXPECT_EQ(parse(switchText.c_str()), 0);
   EXPECT_EQ(parse(chainText.c_str()), 0);
   std::vector<U64> switchWords = compileWords(switchText.c_str());
   // Two empty or cut-off results would also compare equal, so the size is checked first: more
   // than 200000 words for 20000 cases.
   EXPECT_GT(switchWords.size(), count * 10);
   EXPECT_EQ(switchWords, compileWords(chainText.c_str()));
}

namespace
{
   // Unlike the compile-only fixture, this one runs scripts, so it installs the script engine for
   // each test and removes it afterwards.
   class LongChainRunTest : public ::testing::Test
   {
   protected:
      void SetUp() override { CodeBlock::installScriptEngine(); }
      void TearDown() override { CodeBlock::removeScriptEngine(); }
      static std::string eval(const std::string& text) { return Con::evaluate(text.c_str(), false, nullptr); }
   };
}

TEST_F(LongChainRunTest, TwentyThousandCasesAndBranchesRun)
{
   const U32 count = 20000;
   std::string numeric = "function longSwitch(%v) { switch (%v) {";
   std::string text = "function longSwitchStr(%v) { switch$ (%v) {";
   std::string chain = "function longChain(%v) { if (%v == 0) return \"b0\";";
   for (U32 i = 0; i < count; i++)
   {
      std::string n = std::to_string(i);
      // Case 5 reads "case 5 or 100005" and returns "n5". The offset of 100000 exceeds the count,
      // so no value appears twice, and the prefixes n, s and b show which function answered.
      numeric += " case " + n + " or " + std::to_string(i + 100000) + ": return \"n" + n + "\";";
      text += " case \"k" + n + "\": return \"s" + n + "\";";
      // Branch 0 is already in the function's opening text.
      if (i)
         chain += " else if (%v == " + n + ") return \"b" + n + "\";";
   }
   numeric += " default: return \"none\"; } }";
   // This switch has no default, so an unmatched text has to fall out of it and reach the return
   // that follows; the numeric one tests default instead.
   text += " } return \"none\"; }";
   chain += " else return \"none\"; }";
   eval(numeric);
   eval(text);
   eval(chain);

   // Both ends with their neighbours, and the middle, where a wrong jump over a long stretch of
   // code would show.
   const U32 probes[] = { 0, 1, 9999, 19998, 19999 };
   for (U32 i : probes)
   {
      std::string n = std::to_string(i);
      EXPECT_EQ(eval("return longSwitch(" + n + ");"), "n" + n);
      EXPECT_EQ(eval("return longSwitch(" + std::to_string(i + 100000) + ");"), "n" + n);
      EXPECT_EQ(eval("return longSwitchStr(\"k" + n + "\");"), "s" + n);
      // The capital K still matches, because switch$ compares with $=, which ignores case.
      EXPECT_EQ(eval("return longSwitchStr(\"K" + n + "\");"), "s" + n);
      EXPECT_EQ(eval("return longChain(" + n + ");"), "b" + n);
   }
   // One past the last first value and well below 100000, the smallest second value, so no case
   // matches.
   EXPECT_EQ(eval("return longSwitch(20000);"), "none");
   EXPECT_EQ(eval("return longSwitchStr(\"k20000\");"), "none");
   EXPECT_EQ(eval("return longChain(-1);"), "none");
}

// Each pair must compile to the same code: the first groups as the second says.
TEST_F(ScriptGrammarTest, PrecedenceAndAssociativity)
{
   struct Grouping
   {
      const char* implicit;
      const char* explicitly;
      const char* wrong;   // a grouping the text must not have (or null)
   };
   // The less expected rows: @ binds tighter than == and < but looser than + and <<, $= and @
   // group from left to right, and an assignment inside an expression takes everything to its
   // right.
   const Grouping cases[] = {
      { "1 + 2 * 3", "1 + (2 * 3)", "(1 + 2) * 3" },
      { "1 - 2 - 3", "(1 - 2) - 3", "1 - (2 - 3)" },
      { "1 * 2 % 3", "(1 * 2) % 3", "1 * (2 % 3)" },
      { "$a ? $b : $c ? $d : $e", "($a ? $b : $c) ? $d : $e", "$a ? $b : ($c ? $d : $e)" },
      { "$a ? $b ? 1 : 2 : 3", "$a ? ($b ? 1 : 2) : 3", nullptr },
      { "$a || $b ? 1 : 2", "($a || $b) ? 1 : 2", nullptr },
      { "-$a.b", "-($a.b)", nullptr },
      { "1 + 2 @ 3", "(1 + 2) @ 3", "1 + (2 @ 3)" },
      { "$a == 1 @ 2", "$a == (1 @ 2)", "($a == 1) @ 2" },
      { "1 < 2 @ 3", "1 < (2 @ 3)", "(1 < 2) @ 3" },
      { "$a $= $b @ $c", "($a $= $b) @ $c", "$a $= ($b @ $c)" },
      { "1 @ 2 << 3", "1 @ (2 << 3)", "(1 @ 2) << 3" },
      { "1 << 2 + 3", "1 << (2 + 3)", "(1 << 2) + 3" },
      { "1 == 2 < 3", "1 == (2 < 3)", "(1 == 2) < 3" },
      { "1 & 2 == 3", "1 & (2 == 3)", "(1 & 2) == 3" },
      { "1 ^ 2 & 3", "1 ^ (2 & 3)", "(1 ^ 2) & 3" },
      { "1 | 2 ^ 3", "1 | (2 ^ 3)", "(1 | 2) ^ 3" },
      { "1 && 2 | 3", "1 && (2 | 3)", "(1 && 2) | 3" },
      { "1 || 2 && 3", "1 || (2 && 3)", "(1 || 2) && 3" },
      { "!$a + 1", "(!$a) + 1", "!($a + 1)" },
      { "~$a * 2", "(~$a) * 2", "~($a * 2)" },
      { "-2 * 3", "(-2) * 3", nullptr },
      { "$b = 1 + 2", "$b = (1 + 2)", nullptr },
      { "1 + $b = 2 + 3", "1 + ($b = (2 + 3))", nullptr },
      { "$a NL $b TAB $c SPC $d", "(($a NL $b) TAB $c) SPC $d", "$a NL ($b TAB ($c SPC $d))" },
      { "%o.f.g", "(%o.f).g", nullptr },
      { "%o.m().n()", "(%o.m()).n()", nullptr },
   };
   for (const Grouping& c : cases)
   {
      // The assignment makes the expression a statement, as a bare one is rejected.
      std::string a = std::string("$x = ") + c.implicit + ";";
      std::string b = std::string("$x = ") + c.explicitly + ";";
      EXPECT_EQ(compileWords(a.c_str()), compileWords(b.c_str())) << c.implicit;
      if (c.wrong)
      {
         std::string w = std::string("$x = ") + c.wrong + ";";
         // Shows that the code words do reflect grouping; without it, the equality above could
         // hold for the wrong reason.
         EXPECT_NE(compileWords(a.c_str()), compileWords(w.c_str())) << c.implicit;
      }
   }
}

TEST_F(ScriptGrammarTest, SwitchBecomesAChainOfComparisons)
{
   EXPECT_EQ(compileWords("switch ($a) { case 1 or 2: f(); case 3: g(); default: h(); }"),
             compileWords("if ($a == 1 || $a == 2) f(); else if ($a == 3) g(); else h();"));
   // Further values nest to the right.
   EXPECT_EQ(compileWords("switch ($a) { case 1 or 2 or 3: f(); }"),
             compileWords("if ($a == 1 || ($a == 2 || $a == 3)) f();"));
   // The string form differs in its comparison operator alone: $= takes the place of ==.
   EXPECT_EQ(compileWords("switch$ ($a) { case \"x\" or \"y\": f(); }"),
             compileWords("if ($a $= \"x\" || $a $= \"y\") f();"));
}

TEST_F(ScriptGrammarTest, FieldListAssignsItsFirstValueOnly)
{
   // The values after the first are parsed but never compiled: no call of theirs runs.
   EXPECT_EQ(compileWords("%o.f = { \"a\", \"b\", \"c\" };"), compileWords("%o.f = \"a\";"));
   // The call g() leaves no trace in the code, which shows that dropped values are not evaluated.
   EXPECT_EQ(compileWords("%o.f[3] = { \"a\", g() };"), compileWords("%o.f[3] = \"a\";"));
   EXPECT_EQ(compileWords("%o.f[%i] = { \"a\", \"b\" };"), compileWords("%o.f[%i] = \"a\";"));
   EXPECT_EQ(compileWords("%o.f = { \"a\" };"), compileWords("%o.f = \"a\";"));
   // Used as a value, the first value is the result.
   EXPECT_EQ(compileWords("$x = %o.f = { \"a\", \"b\" };"), compileWords("$x = %o.f = \"a\";"));
   // The others must still parse.
   Compiler::CompileResult result;
   // The missing second value would have been dropped anyway, yet it still makes the whole text
   // fail.
   Compiler::compileText("%o.f = { 1, ; };", "test.cs", Compiler::IdentImmediate, result);
   EXPECT_TRUE(result.syntaxError);
   result.freeAll();
}

TEST_F(ScriptGrammarTest, PackageNamesItsFunctions)
{
   std::vector<U64> code = compileWords("package Pk { function f() {} function Ns::g() {} };");
   // FUNC_DECL name namespace package ...
   EXPECT_EQ(code[0], U64(Compiler::FUNC_DECL));
   EXPECT_EQ(code[1], ident("f"));
   // A function without a namespace holds 0 in that word.
   EXPECT_EQ(code[2], 0u);
   EXPECT_EQ(code[3], ident("Pk"));
   // Word 5 of a declaration holds the index just past its body, which here is where the second
   // declaration starts.
   U64 second = code[5];
   EXPECT_EQ(code[second], U64(Compiler::FUNC_DECL));
   EXPECT_EQ(code[second + 1], ident("g"));
   EXPECT_EQ(code[second + 2], ident("Ns"));
   EXPECT_EQ(code[second + 3], ident("Pk"));
}

TEST_F(ScriptGrammarTest, CallTypes)
{
   std::vector<U64> code = compileWords("Parent::f(); PARENT::g(); Ns::h(); i(); %o.j();");
   std::vector<U64> callTypes;
   // Looks at each word as a possible call: opcode, name, namespace, call type. All the functions
   // called have one-letter names, so requiring a name of that length drops words that merely
   // equal an opcode. Adding 3 to the index, rather than subtracting it from the unsigned size,
   // keeps short code from wrapping around.
   for (size_t i = 0; i + 3 < code.size(); i++)
      if ((code[i] == Compiler::CALL || code[i] == Compiler::CALL_RESOLVE) && code[i + 1] &&
          Compiler::wordToIdent(code[i + 1])[1] == 0)
         callTypes.push_back(code[i] * 10 + code[i + 3]);
   // Opcode and type are packed as opcode * 10 + type. Parent calls get type 2 in either letter
   // case, plain and namespace calls type 0 with the resolving opcode, and the method call type 1.
   EXPECT_EQ(callTypes, (std::vector<U64>{ Compiler::CALL * 10 + 2, Compiler::CALL * 10 + 2,
                                            Compiler::CALL_RESOLVE * 10 + 0, Compiler::CALL_RESOLVE * 10 + 0,
                                            Compiler::CALL * 10 + 1 }));
}
