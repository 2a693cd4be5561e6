// Script scanner: token kinds and values, rule priority, string escapes, comments and lines.
#include "console/script/scriptCompileTestSupport.h"

#include <string>

#include "console/core/console.h"
#include "platform/platformString.h"

using namespace ScriptToken;
using namespace scriptTest;

namespace
{
   // Feeds short script texts to the scanner through scanAll and compares the kinds, values and
   // line numbers of the tokens that come back. The base fixture makes the global string table
   // before each test, which the identifier checks need because they compare interned entries. Two
   // tests go on through Compiler::compileText to see how scanning results surface in a
   // compilation, and TearDown frees the compiler's arena after each test. The last test holds the
   // console's name checks against the scanner, so a change to either side's idea of a name shows
   // up there.
   class ScriptScannerTest : public ScriptCompileTest
   {
   protected:
      void TearDown() override { Compiler::freeArena(); }
   };

   struct KindCase
   {
      const char* text;
      // Expected kinds in order, without End, which scanAll drops. Single-character tokens are
      // listed by their character code.
      std::vector<S32> kinds;
   };
}

TEST_F(ScriptScannerTest, RulePriorityAndLongestMatch)
{
   // Several cases differ by one character to pin where a token stops. "e5" is a name but "e+5" a
   // number; "1." leaves the dot behind while "5.e3" takes it because an exponent follows. "$a:b"
   // is one variable, yet the colons of "$a::" become a separate operator. "%1" splits into '%'
   // and an integer, whereas "%1_x" is a single ILLEGAL token. An unclosed quote is ILLEGAL by
   // itself, and scanning resumes with the text after it.
   const KindCase cases[] = {
      { "$pref::Net::rate", { VARIABLE } },
      { "Foo::bar", { IDENTIFIER, opCOLONCOLON, IDENTIFIER } },
      { "$a::", { VARIABLE, opCOLONCOLON } },
      { "$a:b %x1 %_y", { VARIABLE, VARIABLE, VARIABLE } },
      { "e5", { IDENTIFIER } },
      { "e+5 E-3 .5 1e5 1.5 5.e3", { FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT } },
      { "1.", { INTEGER, '.' } },
      { "5x", { INTEGER, IDENTIFIER } },
      { "0x", { INTEGER, IDENTIFIER } },
      { "0x1F true false", { INTEGER, INTEGER, INTEGER } },
      // Case variants of keywords that no script of this program names an object or a function by: the
      // string table keeps the first spelling of a name it is given.
      { "Else else elsewise", { IDENTIFIER, rwELSE, IDENTIFIER } },
      { "switch$ switch namespace or", { rwSWITCHSTR, rwSWITCH, rwNAMESPACE, rwCASEOR } },
      { "function new datablock package case default do while for else return break continue",
        { rwDEFINE, rwNEW, rwDATABLOCK, rwPACKAGE, rwCASE, rwDEFAULT, rwDO, rwWHILE, rwFOR, rwELSE, rwRETURN,
          rwBREAK, rwCONTINUE } },
      { "NL NLx TAB TABLE SPC @ tab", { opCONCAT, IDENTIFIER, opCONCAT, IDENTIFIER, opCONCAT, opCONCAT, IDENTIFIER } },
      { "!$= != ! $= <<= << <= < >>= >> >= >", { opSTRNE, opNE, '!', opSTREQ, opSLASN, opSHL, opLE, '<', opSRASN,
                                               opSHR, opGE, '>' } },
      { "== && || -- ++ += -= *= /= %= &= ^= |=", { opEQ, opAND, opOR, opMINUSMINUS, opPLUSPLUS, opPLASN, opMIASN,
                                                  opMLASN, opDVASN, opMODASN, opANDASN, opXORASN, opORASN } },
      { "?[]()+-*/|.:;{},&%^~=", { '?', '[', ']', '(', ')', '+', '-', '*', '/', '|', '.', ':', ';', '{', '}', ',',
                                   '&', '%', '^', '~', '=' } },
      { "$0a %1_x # $ \xC3", { ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL } },
      { "%1", { '%', INTEGER } },
      { "5 %x", { INTEGER, VARIABLE } },
      { "\"open", { ILLEGAL, IDENTIFIER } },
      { "'tag' \"str\"", { TAGGED_STRING, STRING } },
   };
   // Whole vectors are compared, so an extra or missing token fails as surely as a wrong kind.
   for (const KindCase& c : cases)
      EXPECT_EQ(kinds(scanAll(c.text)), c.kinds) << c.text;
}

TEST_F(ScriptScannerTest, TokenValues)
{
   std::vector<ScriptTokenValue> tokens = scanAll("0x1F true false 42 1e5 .5 NL TAB SPC @ $Pref::A foo");
   ASSERT_EQ(tokens.size(), 12u);
   EXPECT_EQ(tokens[0].intValue, 31);
   EXPECT_EQ(tokens[1].intValue, 1);
   EXPECT_EQ(tokens[2].intValue, 0);
   EXPECT_EQ(tokens[3].intValue, 42);
   EXPECT_DOUBLE_EQ(tokens[4].floatValue, 100000.0);
   EXPECT_DOUBLE_EQ(tokens[5].floatValue, 0.5);
   // NL, TAB, SPC and @ all have the kind opCONCAT; the value tells them apart by carrying the
   // character to put between the operands, with 0 for @, which joins them directly.
   EXPECT_EQ(tokens[6].intValue, '\n');
   EXPECT_EQ(tokens[7].intValue, '\t');
   EXPECT_EQ(tokens[8].intValue, ' ');
   EXPECT_EQ(tokens[9].intValue, 0);
   // Interned without regard to case, prefix included.
   EXPECT_EQ(tokens[10].ident, gStringTable->insert("$pref::a"));
   // Compares table entries, not text: "foo" and "FOO" must lead to the same entry.
   EXPECT_EQ(tokens[11].ident, gStringTable->insert("FOO"));

   // 32-bit readings: hexadecimal as unsigned, both saturating.
   tokens = scanAll("0xFFFFFFFF 0x1FFFFFFFF 99999999999");
   EXPECT_EQ(U32(tokens[0].intValue), 0xFFFFFFFFu);
   EXPECT_EQ(U32(tokens[1].intValue), 0xFFFFFFFFu);
   // 99999999999 is above the largest signed 32-bit value, so the decimal reading stops at
   // 2147483647.
   EXPECT_EQ(tokens[2].intValue, 2147483647);
}

TEST_F(ScriptScannerTest, StringEscapes)
{
   struct EscapeCase
   {
      const char* literal;
      std::string value;
   };
   // The colour escapes do not map to consecutive codes: \c6 is 0x07 but \c7 is 0x0b, and \c9 is
   // 0x0e, which leaves out tab, newline and carriage return. A \c0 that opens the string gets
   // 0x02 in front of its 0x01; after other text, as in "x\c0", it is 0x01 alone. An escaped
   // character with no special meaning stands for itself, so \q gives q.
   const EscapeCase cases[] = {
      { "\"a\\nb\\rc\\td\"", "a\nb\rc\td" },
      { "\"\\x41\\x6a\\x7A\"", "Ajz" },
      { "\"\\c0x\"", std::string("\x02\x01x") },
      { "\"x\\c0\"", std::string("x\x01") },
      { "\"\\c1\\c2\\c3\\c4\\c5\\c6\\c7\\c8\\c9\"", std::string("\x02\x03\x04\x05\x06\x07\x0b\x0c\x0e") },
      { "\"\\cr\\cp\\co\"", std::string("\x0f\x10\x11") },
      { "\"\\q\\\\\\\"\\'\"", "q\\\"'" },
      { "'tag\\n'", "tag\n" },
   };
   for (const EscapeCase& c : cases)
   {
      std::vector<ScriptTokenValue> tokens = scanAll(c.literal);
      // Must stop the test on failure, since the checks below index the first token.
      ASSERT_EQ(tokens.size(), 1u) << c.literal;
      EXPECT_FALSE(tokens[0].badEscape) << c.literal;
      EXPECT_EQ(std::string(tokens[0].str), c.value) << c.literal;
   }

   // A malformed escape does not break up the literal: it still scans as one token, with badEscape
   // set. In the second and last cases the closing quote comes where the escape wants another
   // character, and it still ends the string.
   for (const char* bad : { "\"\\xZ1\"", "\"\\x4\"", "\"\\cz\"", "\"\\c\"" })
   {
      std::vector<ScriptTokenValue> tokens = scanAll(bad);
      ASSERT_EQ(tokens.size(), 1u) << bad;
      EXPECT_TRUE(tokens[0].badEscape) << bad;
   }

   // A literal may not run over a line break.
   EXPECT_EQ(kinds(scanAll("\"ab\ncd\"")), (std::vector<S32>{ ILLEGAL, IDENTIFIER, IDENTIFIER, ILLEGAL }));
}

TEST_F(ScriptScannerTest, CommentsAndLines)
{
   std::vector<ScriptTokenValue> tokens = scanAll("a // comment x y\r\nb /* one\ntwo\n*/ c\n\n d");
   ASSERT_EQ(tokens.size(), 4u);
   EXPECT_EQ(tokens[0].line, 1);
   EXPECT_EQ(tokens[1].line, 2);
   EXPECT_EQ(tokens[2].line, 4);
   EXPECT_EQ(tokens[3].line, 6);

   // "//*" is a line comment, "/=" an operator, "/ *" two tokens.
   EXPECT_EQ(kinds(scanAll("//* x\n/= / *")), (std::vector<S32>{ opDVASN, '/', '*' }));
}

TEST_F(ScriptScannerTest, OpenBlockCommentIsReportedWithTheLastLine)
{
   // Has to exist before the compilation starts, so that the error is captured when it is printed.
   PrintedLines capture;
   Compiler::CompileResult result;
   Compiler::compileText("$a = 1;\n/* open\n\n", "comment.cs", Compiler::IdentImmediate, result);
   EXPECT_TRUE(result.syntaxError);
   EXPECT_EQ(capture.occurrences("comment.cs Line: 4 - unexpected end of file found in comment"), 1);
   // The statement before the comment still parsed.
   EXPECT_FALSE(result.empty);
}

TEST_F(ScriptScannerTest, TokensOfAnyLengthAreScanned)
{
   // A token far longer than a line buffer is still one token (never a fault that ends the process).
   std::string text = "\"" + std::string(100000, 'x') + "\" " + std::string(50000, 'y');
   std::vector<ScriptTokenValue> tokens = scanAll(text.c_str());
   ASSERT_EQ(tokens.size(), 2u);
   EXPECT_EQ(tokens[0].kind, STRING);
   // The full length shows that the string was not cut short, beyond its being a single token.
   EXPECT_EQ(std::string(tokens[0].str).size(), 100000u);
   EXPECT_EQ(tokens[1].kind, IDENTIFIER);

   std::string script = "$a = \"" + std::string(40000, 'z') + "\";";
   Compiler::CompileResult result;
   EXPECT_TRUE(Compiler::compileText(script.c_str(), nullptr, Compiler::IdentImmediate, result));
   EXPECT_FALSE(result.syntaxError);
}

// The writers of script text put a name down bare only when the console's checks pass: the scanner
// must then read back exactly that one name.
TEST_F(ScriptScannerTest, PlainNamesAreWhatTheScannerReadsAsOneName)
{
   // Walks the scanner's own keyword table, so a keyword added there is checked here without
   // editing this test.
   const ScriptScanner::Dialect& dialect = ScriptScanner::scriptDialect();
   for (U32 i = 0; i < dialect.keywordCount; i++)
      EXPECT_FALSE(Con::isPlainIdentifier(dialect.keywords[i].text)) << dialect.keywords[i].text;

   // Mixes names that pass with ones that fail for different reasons: keywords, a leading digit,
   // separators, non-ASCII bytes and the empty string, which yields no token. "Else" and "False"
   // pass because keywords match by exact case.
   const char* const names[] = {
      "a",         "_",       "Else", "iffy", "news", "NLx",  "TABLE", "tab", "False",
      "x9",        "Plain_9", "e5",  "new",  "true", "false", "NL",    "SPC", "or",
      "datablock", "9lives",  "a b", "a::b", "a;",   "",      "x)",    "a\"", "\xC3\xA9t\xC3\xA9",
   };
   for (const char* name : names)
   {
      const std::vector<ScriptTokenValue> tokens = scanAll(name);
      // The length test rejects a text of which only part became the identifier, such as a name
      // with a trailing blank. Lengths are compared instead of text because the string table may
      // return an earlier spelling in another case.
      const bool oneName =
         tokens.size() == 1 && tokens[0].kind == IDENTIFIER && Str::length(tokens[0].ident) == Str::length(name);
      EXPECT_EQ(Con::isPlainIdentifier(name), oneName) << name;
   }

   const char* const variables[] = {
      "$a",     "$pref::Video::mode",
      "$a:b",   "$a_::b",
      "$_9",    "$a::",
      "$a:::b", "$9",
      "$",      "a",
      "$a b",   "$a[1]",
      "$a\"",   "$a::b c",
      "$a.b",
   };
   for (const char* name : variables)
   {
      const std::vector<ScriptTokenValue> tokens = scanAll(name);
      const U32 length = Con::variableNameLength(name);
      // Only the first token counts, because variableNameLength measures the variable at the start
      // and ignores what follows: "$a[1]" gives 2 and "$a::b c" gives 5. Where no variable starts
      // the text, the length must be 0.
      if (!tokens.empty() && tokens[0].kind == VARIABLE)
         EXPECT_EQ(length, Str::length(tokens[0].ident)) << name;
      else
         EXPECT_EQ(length, 0u) << name;
   }
}
