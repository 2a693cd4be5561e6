// Second front end: its tokens, its grammar, and the same code as the equivalent ".cs" text.
#include "console/script/scriptCompileTestSupport.h"

#include <cstring>

#include "console/script/basScanner.h"
#include "console/core/console.h"

using namespace Compiler;
using namespace ScriptToken;
using namespace scriptTest;

namespace
{
   class BasFrontEndTest : public ScriptCompileTest
   {
   protected:
      // Runs after a failed ASSERT too, so what one test left in the arena does not reach the
      // next.
      void TearDown() override { freeArena(); }
   };

   // Compiles both texts and compares the results piece by piece. A failed ASSERT leaves only this
   // helper; the calling test goes on with its next pair.
   void expectSameCode(const char* bas, const char* cs)
   {
      CompileResult basResult;
      CompileResult csResult;
      // No front end is passed here, so the extension in the name is what picks the language.
      EXPECT_TRUE(compileText(bas, "same.bas", IdentFile, basResult));
      EXPECT_TRUE(compileText(cs, "same.cs", IdentFile, csResult));
      EXPECT_FALSE(basResult.syntaxError) << bas;
      EXPECT_FALSE(csResult.syntaxError) << cs;
      EXPECT_EQ(words(basResult), words(csResult)) << bas;
      // The sizes must match before the memcmp, which reads csResult's size from both buffers.
      // Empty tables skip it, since memcmp must not be given a null pointer even for zero bytes.
      ASSERT_EQ(basResult.globalStringsSize, csResult.globalStringsSize);
      if (csResult.globalStringsSize)
      {
         EXPECT_EQ(0, std::memcmp(basResult.globalStrings, csResult.globalStrings, csResult.globalStringsSize));
      }
      ASSERT_EQ(basResult.functionStringsSize, csResult.functionStringsSize);
      if (csResult.functionStringsSize)
      {
         EXPECT_EQ(0, std::memcmp(basResult.functionStrings, csResult.functionStrings, csResult.functionStringsSize));
      }
      // Only the number of floats is compared, so a wrong value in a table of the right length
      // would pass here.
      ASSERT_EQ(basResult.globalFloatCount, csResult.globalFloatCount);
      ASSERT_EQ(basResult.functionFloatCount, csResult.functionFloatCount);
      // Has to stop on a mismatch, because the loop indexes both lists by the length of the
      // second.
      ASSERT_EQ(basResult.identifiers.size(), csResult.identifiers.size());
      for (U32 i = 0; i < csResult.identifiers.size(); i++)
         EXPECT_EQ(basResult.identifiers[i].positions.size(), csResult.identifiers[i].positions.size());
   }
}

TEST_F(BasFrontEndTest, Tokens)
{
   std::vector<ScriptTokenValue> tokens =
      scanAll("rem comment x\nx remark REM y /* .5 E+0 1.5 2e3 sub begin namespace then end cfor to step function "
              "do true // rest\n$a::b",
              basDialect());
   // Lower-case "rem" opens a comment, while "remark" and "REM" are plain identifiers. There are
   // no block comments and no floats with a leading dot: ".5" gives '.' and INTEGER, "E+0" gives
   // three tokens. "sub" shares a token with "function", and "begin" with "do".
   EXPECT_EQ(kinds(tokens),
             (std::vector<S32>{ IDENTIFIER, IDENTIFIER, IDENTIFIER, IDENTIFIER, '/', '*', '.', INTEGER, IDENTIFIER,
                                '+', INTEGER, FLOAT, FLOAT, rwDEFINE, rwDO, IDENTIFIER, rwTHEN, rwEND, rwCFOR, rwTO,
                                rwSTEP, rwDEFINE, rwDO, INTEGER, VARIABLE }));
   EXPECT_EQ(tokens[0].line, 2);
   EXPECT_EQ(tokens[23].intValue, 1);
}

TEST_F(BasFrontEndTest, FrontEndByExtension)
{
   // The extension is matched without regard to case, and only the last one counts: "x.bas.cs" is
   // script.
   EXPECT_EQ(&getFrontEndForFile("x.BAS"), &getBasFrontEnd());
   EXPECT_EQ(&getFrontEndForFile("dir/x.bas"), &getBasFrontEnd());
   EXPECT_EQ(&getFrontEndForFile("a/b.ed.cs"), &getScriptFrontEnd());
   EXPECT_EQ(&getFrontEndForFile("x.bas.cs"), &getScriptFrontEnd());
   EXPECT_EQ(&getFrontEndForFile("noext"), &getScriptFrontEnd());
   // A null name falls back to the script front end, like a name without an extension.
   EXPECT_EQ(&getFrontEndForFile(nullptr), &getScriptFrontEnd());
   EXPECT_STREQ(getBasFrontEnd().extension, "bas");
   EXPECT_STREQ(getScriptFrontEnd().extension, "cs");
}

TEST_F(BasFrontEndTest, SameCodeAsTheScriptLanguage)
{
   // The for header is split by commas here and by semicolons in the script text. In "new Sub()
   // end end" the first "end" closes Sub and the second Foo, so even an object without fields
   // needs its own.
   expectSameCode("function f(%a)\n"
                  "  if %a then\n"
                  "    return 1\n"
                  "  else\n"
                  "    return 2\n"
                  "  end\n"
                  "end\n"
                  "$x = f(3)\n"
                  "while $x < 10 do $x++ end\n"
                  "for $i = 0, $i < 3, $i++ begin echo($i); end\n"
                  "switch $x case 1 or 2: echo(\"a\") default: echo(\"b\") end\n"
                  "switch$ $y case \"q\": echo(\"c\") end\n"
                  "%o = new Foo(bar) x = 1; y[2] = \"z\" new Sub() end end\n"
                  "datablock D(N : P) f = 1 end\n"
                  "package P function g() end sub h(%q) return %q end end\n"
                  "%o.f = { 1, 2 }\n"
                  "Parent::m(%o.g[1, 2] @ 'tag')\n",
                  "function f(%a) { if (%a) { return 1; } else { return 2; } }\n"
                  "$x = f(3);\n"
                  "while ($x < 10) { $x++; }\n"
                  "for ($i = 0; $i < 3; $i++) { echo($i); }\n"
                  "switch ($x) { case 1 or 2: echo(\"a\"); default: echo(\"b\"); }\n"
                  "switch$ ($y) { case \"q\": echo(\"c\"); }\n"
                  "%o = new Foo(bar) { x = 1; y[2] = \"z\"; new Sub() {}; };\n"
                  "datablock D(N : P) { f = 1; };\n"
                  "package P { function g() {} function h(%q) { return %q; } };\n"
                  "%o.f = { 1, 2 };\n"
                  "Parent::m(%o.g[1, 2] @ 'tag');\n");
}

TEST_F(BasFrontEndTest, StatementEnds)
{
   // No ";" needed; several in a row are allowed.
   expectSameCode("$a = 1\n$b = 2;;;\n$c = 3", "$a = 1; $b = 2; $c = 3;");
   // Line breaks produce no token, so it is the "end" that shows this return has no value.
   expectSameCode("function f()\nreturn\nend", "function f() { return; }");

   CompileResult result;
   EXPECT_TRUE(compileText("sub f() end", "s.bas", IdentImmediate, result));
   // The empty body still gets a RETURN of its own; the last one ends the top-level code.
   EXPECT_EQ(words(result), (std::vector<U64>{ FUNC_DECL, ident("f"), 0, 0, 0, 8, 0, RETURN, RETURN }));
}

TEST_F(BasFrontEndTest, SyntaxErrors)
{
   Con::setVariable("$ScriptError", "");
   const char* invalid[] = {
      "for $i = 0 to 3 do end",
      "cfor $i = 0, 1, 2 do end",
      "%o = new Foo()\n",
      "if 1 then $a = 1\n",
      "do $a = 1 end while 1",
      "if (1) { $a = 1; }",
      "$a = 1 /* c */",
   };
   for (const char* text : invalid)
   {
      // Declared inside the loop so that each text is held to exactly one printed line of its own.
      PrintedLines capture;
      CompileResult result;
      compileText(text, "f.bas", IdentImmediate, result);
      EXPECT_TRUE(result.syntaxError) << text;
      ASSERT_EQ(capture.lines().size(), 1u) << text;
      EXPECT_EQ(capture.lines()[0].level, Con::Error);
      EXPECT_NE(capture.lines()[0].text.find("f.bas Line: "), std::string::npos) << text;
      EXPECT_NE(capture.lines()[0].text.find(" - Syntax error."), std::string::npos) << text;
   }
   // Still as set before the loop: the errors above were reported through the console alone.
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "");

   PrintedLines capture;
   CompileResult result;
   // Without a file name the front end is passed explicitly, as a null name would select the
   // script one. The message then has neither name nor line.
   compileText(getBasFrontEnd(), "$a = ;", nullptr, IdentImmediate, result);
   ASSERT_EQ(capture.lines().size(), 1u);
   EXPECT_EQ(capture.lines()[0].text, "Syntax error in input.");

   PrintedLines second;
   compileText("$a = 1\n\n$b = ;", "g.bas", IdentImmediate, result);
   ASSERT_EQ(second.lines().size(), 1u);
   EXPECT_EQ(second.lines()[0].text, "g.bas Line: 3 - Syntax error.");
}
