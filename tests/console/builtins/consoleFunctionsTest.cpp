// The built-in script functions called through the console: strings, lists, tags, output, scripts and files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/core/namespace.h"
#include "console/core/scriptFiles.h"
#include "console/core/variableDictionary.h"
#include "console/objects/fileObject.h"
#include "console/consoleTestSupport.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "console/gameDirectoryTest.h"

namespace
{
   struct Case
   {
      // The function name first, then its arguments, all as text, as a script would pass them.
      std::vector<std::string> call;
      std::string expected;
   };

   // Runs each row through the console and compares the returned text. The arguments are shown in
   // brackets on a failure, so empty ones and those made of blanks stay visible.
   void runTable(const std::vector<Case>& cases)
   {
      for (const Case& c : cases)
      {
         std::string text;
         for (const std::string& arg : c.call)
            text += "[" + arg + "]";
         EXPECT_EQ(callFunction(c.call), c.expected) << text;
      }
   }

   // The byte that starts a tagged string. It is joined to the digits at run time, because in one
   // literal the hex escape would swallow the digits that follow it.
   const std::string Tag = "\x01";
}

// The rows hold the edge cases of each function: empty text, an empty needle or character set,
// offsets outside the text, and bytes above 127. Results are compared as text, so numbers stand
// there as the script sees them.
TEST(ConsoleFunctions, StringFunctions)
{
   // strpos answers an index from the start of the text even with an offset: from 3 on, the "c" of
   // "abcabc" is found at 5. strreplace goes left to right and does not look at its own output
   // again, so "aaaa" with "aa" to "a" gives "aa" and not "a". strchr uses just the first
   // character of its second argument. stripTrailingSpaces takes off underscores as well as
   // spaces.
   runTable({
      { { "strcmp", "a", "b" }, "-1" },
      { { "strcmp", "b", "a" }, "1" },
      { { "strcmp", "", "" }, "0" },
      { { "strcmp", "\xff", "a" }, "1" }, // bytes compare as unsigned
      { { "stricmp", "ABC", "abc" }, "0" },
      { { "strlen", "" }, "0" },
      { { "strlen", "abc" }, "3" },
      { { "strstr", "hello", "ll" }, "2" },
      { { "strstr", "hello", "x" }, "-1" },
      { { "strstr", "", "" }, "0" },
      { { "strpos", "abcabc", "c" }, "2" },
      { { "strpos", "abcabc", "c", "3" }, "5" },
      { { "strpos", "abcabc", "c", "6" }, "-1" },
      { { "strpos", "abc", "c", "-1" }, "-1" },
      { { "strpos", "abc", "c", "100" }, "-1" },
      { { "ltrim", " \t\nab " }, "ab " },
      { { "rtrim", " ab \t\n" }, " ab" },
      { { "trim", " \tab c\n " }, "ab c" },
      { { "trim", " \t\n" }, "" },
      { { "trim", "" }, "" },
      { { "stripChars", "-a-b--c-", "-" }, "abc" },
      { { "stripChars", "abc", "" }, "abc" },
      { { "stripColorCodes", "\x01red\x0f \xc3\xa9" }, "red \xc3\xa9" },
      { { "strlwr", "AbC1" }, "abc1" },
      { { "strupr", "AbC1" }, "ABC1" },
      { { "strchr", "hello", "l" }, "llo" },
      { { "strchr", "hello", "lz" }, "llo" },
      { { "strchr", "hello", "z" }, "" },
      { { "strchr", "hello", "" }, "" },
      { { "strreplace", "aaa", "a", "bb" }, "bbbbbb" },
      { { "strreplace", "abc", "", "x" }, "abc" },
      { { "strreplace", "aaaa", "aa", "a" }, "aa" },
      { { "strreplace", "xabx", "x", "" }, "ab" },
      { { "getSubStr", "hello", "1", "3" }, "ell" },
      { { "getSubStr", "hello", "4", "10" }, "o" },
      { { "getSubStr", "hello", "5", "1" }, "" },
      { { "getSubStr", "hello", "0", "0" }, "" },
      { { "stripTrailingSpaces", "ab _ _" }, "ab" },
      { { "stripTrailingSpaces", " _ " }, "" },
      { { "stripTrailingSpaces", "a b" }, "a b" },
   });
}

TEST(ConsoleFunctions, GetSubStrRefusesNegativeValues)
{
   // Collects what the console prints from here on, so the refusal can be told from an ordinary
   // empty result.
   CapturedOutput output;
   EXPECT_EQ(callFunction({ "getSubStr", "hello", "-1", "2" }), "");
   EXPECT_EQ(callFunction({ "getSubStr", "hello", "1", "-2" }), "");
   EXPECT_TRUE(output.contains(
      "getSubStr(...): error, starting position and desired length must be >= 0: (-1, 2)"));
}

// A word ends at a space, a tab or a newline, and separators are not merged: "a  b" has three
// words, the middle one empty. A separator at the very end closes the last word without opening
// another, so "a b " has two.
TEST(ConsoleFunctions, WordFunctions)
{
   // Setting a word past the end pads with spaces, so index 2 of an empty text gives two spaces
   // and then the word. Removing a word takes one separator with it: the one after it, or for the
   // last word the one before. An index outside the text leaves it unchanged. firstWord splits at
   // a space alone, so "hello\tworld" comes back whole.
   runTable({
      { { "getWord", "a  b", "1" }, "" },
      { { "getWord", "a b c", "2" }, "c" },
      { { "getWord", "a b c", "3" }, "" },
      { { "getWord", "a b c", "-1" }, "" },
      { { "getWord", "", "0" }, "" },
      { { "getWord", " a", "1" }, "a" },
      { { "getWord", "a\tb\nc", "2" }, "c" },
      { { "getWordCount", "a  b" }, "3" },
      { { "getWordCount", "a b " }, "2" },
      { { "getWordCount", " " }, "1" },
      { { "getWordCount", "" }, "0" },
      { { "getWordCount", "a\tb\nc" }, "3" },
      { { "getWords", "a b c d", "1", "2" }, "b c" },
      { { "getWords", "a b c d", "1" }, "b c d" },
      { { "getWords", "a b c d", "3", "10" }, "d" },
      { { "getWords", "a b c d", "2", "1" }, "" },
      { { "getWords", "a b c d", "-1", "2" }, "" },
      { { "getWords", "a b c d", "4" }, "" },
      { { "getWords", "a  b ", "0", "1" }, "a " },
      { { "setWord", "", "2", "x" }, "  x" },
      { { "setWord", "a", "2", "x" }, "a  x" },
      { { "setWord", "a b c", "1", "x" }, "a x c" },
      { { "setWord", "a b c", "0", "" }, " b c" },
      { { "setWord", "a b c", "2", "x y" }, "a b x y" },
      { { "removeWord", "a b c", "2" }, "a b" },
      { { "removeWord", "a b c", "0" }, "b c" },
      { { "removeWord", "a b c", "1" }, "a c" },
      { { "removeWord", "a b c", "5" }, "a b c" },
      { { "removeWord", "a b c", "-1" }, "a b c" },
      { { "removeWord", "a", "0" }, "" },
      { { "removeWord", "", "0" }, "" },
      { { "firstWord", "hello big world" }, "hello" },
      { { "firstWord", "hello\tworld" }, "hello\tworld" },
      { { "restWords", "a b c" }, "b c" },
      { { "restWords", "abc" }, "" },
   });
}

// The same rules as for words, with fewer separators: a field ends at a tab or a newline, and a
// record at a newline alone. Spaces are therefore part of a field, and tabs part of a record.
TEST(ConsoleFunctions, FieldAndRecordFunctions)
{
   // Setters pad with the separator of their own kind, a tab for fields and a newline for records.
   // In "a b\tc\nd" field 2 is "d", since the newline ends a field too.
   runTable({
      { { "getField", "a b\tc", "0" }, "a b" },
      { { "getField", "a b\tc\nd", "2" }, "d" },
      { { "getFieldCount", "a\tb\n" }, "2" },
      { { "getFieldCount", "a b" }, "1" },
      { { "getFields", "a\tb\tc", "1" }, "b\tc" },
      { { "setField", "", "1", "x" }, "\tx" },
      { { "setField", "a\tb", "0", "z" }, "z\tb" },
      { { "removeField", "a\tb\tc", "1" }, "a\tc" },
      { { "getRecord", "l 1\nl\t2", "1" }, "l\t2" },
      { { "getRecordCount", "l1\nl2\n" }, "2" },
      { { "getRecordCount", "\n\n" }, "2" },
      { { "getRecords", "a\nb\nc", "0", "1" }, "a\nb" },
      { { "setRecord", "", "2", "x" }, "\n\nx" },
      { { "setRecord", "a\nb", "1", "c" }, "a\nc" },
      { { "removeRecord", "a\nb", "1" }, "a" },
      { { "removeRecord", "a\nb", "-3" }, "a\nb" },
   });
}

// Counts over every text of up to six characters from a letter and the three separators: each
// separator of the kind counts, and one more unit when the text does not end with one.
TEST(ConsoleFunctions, UnitCountsOverEveryShortText)
{
   const char alphabet[] = { 'a', ' ', '\t', '\n' };
   // Each function with the characters that end its unit; the expected count is worked out from
   // these alone.
   const std::pair<const char*, const char*> kinds[] = {
      { "getWordCount", " \t\n" }, { "getFieldCount", "\t\n" }, { "getRecordCount", "\n" } };
   // Counts all mismatches but reports the first ten, so a broken function does not flood the log
   // with thousands of lines.
   U32 differences = 0;
   for (U32 length = 0; length <= 6; length++)
   {
      // 4 to the power of the length. Over the lengths 0 to 6 this makes 5461 texts, each given to
      // three functions.
      U32 combinations = 1;
      for (U32 i = 0; i < length; i++)
         combinations *= 4;
      for (U32 code = 0; code < combinations; code++)
      {
         // Reads code as a number in base 4, lowest digit first. For length 2 and code 6 the
         // digits are 2 and 1, which gives a tab followed by a space.
         std::string text;
         for (U32 i = 0, rest = code; i < length; i++, rest /= 4)
            text += alphabet[rest % 4];
         for (const auto& [function, separators] : kinds)
         {
            S32 expected = 0;
            // The texts hold no NUL, which strchr would find as the end of the separators and
            // count as one.
            for (char c : text)
               expected += std::strchr(separators, c) ? 1 : 0;
            // The check for an empty text comes first, as back() must not be called on one. "a b"
            // gives 1 + 1 = 2 words, while "a " gives just 1.
            if (!text.empty() && !std::strchr(separators, text.back()))
               expected++;
            // The counter goes up only after a mismatch, because && evaluates its right side last.
            if (callFunction({ function, text }) != std::to_string(expected) && ++differences <= 10)
               ADD_FAILURE() << function << " of \"" << text << "\"";
         }
      }
   }
   EXPECT_EQ(differences, 0u);
}

// A negative or far too large index would ask for an unbounded run of padding separators.
TEST(ConsoleFunctions, SettersPadAsFarAsAskedAndLeaveNegativeIndexesAlone)
{
   CapturedOutput output;
   // A negative index changes nothing, down to the smallest 32-bit value.
   runTable({
      { { "setWord", "a b", "-1", "x" }, "a b" },
      { { "setField", "a", "-2147483648", "x" }, "a" },
      { { "setRecord", "a", "-5", "x" }, "a" },
   });
   // Index 1000 of an empty text needs 1000 separators before the new word. The next calls go past
   // 65536 characters, so a result must not be cut at that size.
   EXPECT_EQ(callFunction({ "setWord", "", "1000", "x" }), std::string(1000, ' ') + "x");
   EXPECT_EQ(callFunction({ "setWord", "", "70000", "x" }), std::string(70000, ' ') + "x");
   // The "a" is field 0 already, so 70000 tabs lead from it to field 70000.
   EXPECT_EQ(callFunction({ "setField", "a", "70000", "x" }), "a" + std::string(70000, '\t') + "x");
   EXPECT_EQ(output.all(), "");
}

TEST(ConsoleFunctions, NextTokenStoresTheTokenAndLeavesItsArgumentAlone)
{
   // Starts with delimiters, which are skipped before the token. The token "alpha" goes into the
   // variable, and the result is the rest with the delimiters before it removed as well, ready to
   // be passed in again.
   std::string text = " ,alpha, beta";
   EXPECT_EQ(callFunction({ "NextToken", text, "builtinTok", " ," }), "beta");
   // The variable is named without its "$" in the call and read with it here.
   EXPECT_STREQ(Con::getVariable("$builtinTok"), "alpha");
   EXPECT_EQ(text, " ,alpha, beta");
   EXPECT_EQ(callFunction({ "NextToken", "beta", "builtinTok", " ," }), "");
   EXPECT_STREQ(Con::getVariable("$builtinTok"), "beta");
   // With nothing left the variable is set to empty and does not keep the token of the call
   // before.
   EXPECT_EQ(callFunction({ "NextToken", "", "builtinTok", " ," }), "");
   EXPECT_STREQ(Con::getVariable("$builtinTok"), "");
}

TEST(ConsoleFunctions, TaggedStrings)
{
   // A tagged string is the tag byte, a number, a space and the text. detag gives what follows the
   // space, or nothing when there is no space; getTag gives the number. Text without the tag byte
   // comes back unchanged from both.
   runTable({
      { { "detag", Tag + "12 some text" }, "some text" },
      { { "detag", Tag + "12" }, "" },
      { { "detag", "plain text" }, "plain text" },
      { { "getTag", Tag + "12 some text" }, "12" },
      { { "getTag", Tag + "12" }, "12" },
      { { "getTag", "plain text" }, "plain text" },
   });
}

// Every byte below 32 escapes to four characters ("\x01" or a colour code); the buffer must
// hold all of them.
TEST(ConsoleFunctions, EscapesOfTheWorstCaseFitAndCollapseBack)
{
   std::string controls;
   // Alternates two control bytes that have no short escape such as "\n", so each takes the full
   // four characters: 1000 bytes become 4000.
   for (int i = 0; i < 1000; i++)
      controls += char(i % 2 ? 0x1f : 0x10);
   const std::string escaped = callFunction({ "expandEscape", controls });
   EXPECT_EQ(escaped.size(), controls.size() * 4);
   EXPECT_EQ(escaped.substr(0, 8), "\\x10\\x1F");
   // Collapsing must give back exactly the bytes that were expanded.
   EXPECT_EQ(callFunction({ "collapseEscape", escaped }), controls);

   // Quotes, backslashes and newlines take two characters each, a backslash and one more.
   runTable({
      { { "expandEscape", "a\"b\\c\n" }, "a\\\"b\\\\c\\n" },
      { { "expandEscape", "" }, "" },
      { { "collapseEscape", "tab\\there" }, "tab\there" },
   });
}

TEST(ConsoleFunctions, OutputJoinsItsArgumentsAtTheirLevels)
{
   CapturedOutput output;
   // The arguments are joined with nothing between them, and each call prints one line at its own
   // level.
   callFunction({ "echo", "a", "b", "c" });
   callFunction({ "warn", "careful" });
   callFunction({ "error", "bad", "!" });
   // Stops the test on a wrong count, as the checks below index the lines directly.
   ASSERT_EQ(output.lines().size(), 3u);
   EXPECT_EQ(output.lines()[0].text, "abc");
   EXPECT_EQ(output.lines()[0].level, U32(Con::Normal));
   EXPECT_EQ(output.lines()[1].text, "careful");
   EXPECT_EQ(output.lines()[1].level, U32(Con::Warning));
   EXPECT_EQ(output.lines()[2].text, "bad!");
   EXPECT_EQ(output.lines()[2].level, U32(Con::Error));
}

TEST(ConsoleFunctions, WrongArgumentCountsAreRefusedWithTheUsage)
{
   CapturedOutput output;
   // The name counts as an argument, so this call has one where two are needed. It is refused with
   // an empty result, and the usage text is printed.
   EXPECT_EQ(callFunction({ "strlen" }), "");
   EXPECT_TRUE(output.contains("usage: (string str)Calculate the length of a string in characters."));
   // Five with the name, one more than getWords takes.
   EXPECT_EQ(callFunction({ "getWords", "a", "0", "1", "2" }), "");
}

TEST(ConsoleFunctions, MetaScriptingFunctions)
{
   // call looks the function up by the name in its first argument and passes the rest on.
   EXPECT_EQ(callFunction({ "call", "strlen", "abcd" }), "4");
   EXPECT_EQ(callFunction({ "isFunction", "strreplace" }), "1");
   EXPECT_EQ(callFunction({ "isFunction", "noSuchFunctionAnywhere" }), "0");

   // Two variables under one prefix and one under another, to show that the pattern removes just
   // its own.
   Con::setVariable("$builtinTest::a", "one");
   Con::setVariable("$builtinTest::b", "two");
   Con::setVariable("$builtinOther::c", "three");
   EXPECT_EQ(callFunction({ "getVariable", "$builtinTest::a" }), "one");
   callFunction({ "deleteVariables", "$builtinTest::*" });
   EXPECT_STREQ(Con::getVariable("$builtinTest::a"), "");
   EXPECT_STREQ(Con::getVariable("$builtinTest::b"), "");
   EXPECT_STREQ(Con::getVariable("$builtinOther::c"), "three");
   // The character after '*' is compared exactly: a '?' there stands for itself.
   Con::setVariable("$audMatchOne", "1");
   Con::setVariable("$audCase", "2");
   // Neither pattern may match. The first needs a real "?" after the star, and the second a
   // capital "E". Letters before the star match in either case, but the character after it must be
   // the same.
   callFunction({ "deleteVariables", "$audMatch*?" });
   callFunction({ "deleteVariables", "$AUD*E" });
   EXPECT_STREQ(Con::getVariable("$audMatchOne"), "1");
   EXPECT_STREQ(Con::getVariable("$audCase"), "2");
   // With the small "e" the pattern fits "$audCase", although "AUD" differs in case.
   callFunction({ "deleteVariables", "$AUD*e" });
   EXPECT_STREQ(Con::getVariable("$audCase"), "");

   CapturedOutput output;
   callFunction({ "trace", "1" });
   EXPECT_TRUE(gEvalState.isTracing());
   // Tracing is kept in the shared gEvalState, so it has to be turned off again or it would go on
   // in the tests after this one.
   callFunction({ "trace", "0" });
   EXPECT_FALSE(gEvalState.isTracing());
   EXPECT_TRUE(output.contains("Console trace is on."));
   EXPECT_TRUE(output.contains("Console trace is off."));
}

TEST(ConsoleFunctions, FileNameParts)
{
   // The last dot of the file name decides, and dots in directory names do not count:
   // "a/b.c/d.tar.gz" has the extension ".gz" and the base "d.tar". The extension keeps its dot,
   // while the path loses its last slash.
   runTable({
      { { "fileExt", "a/b.c/d.tar.gz" }, ".gz" },
      { { "fileExt", "noext" }, "" },
      { { "fileBase", "a/b.c/d.tar.gz" }, "d.tar" },
      { { "fileBase", "name" }, "name" },
      { { "fileName", "a/b/c.cs" }, "c.cs" },
      { { "fileName", "c.cs" }, "c.cs" },
      { { "filePath", "a/b/c.cs" }, "a/b" },
      { { "filePath", "c.cs" }, "" },
   });
}

//------------------------------------------------------------------------------
// Files of the game directory

using BuiltinFileTest = GameDirectoryTest;

TEST_F(BuiltinFileTest, PathFunctionsWorkInsideTheGameDirectory)
{
   // Makes the directories up to the last slash. The file itself is written separately below.
   EXPECT_EQ(callFunction({ "createPath", "data/sub/file.txt" }), "1");
   EXPECT_TRUE(exists("data/sub"));
   writeFile("data/sub/file.txt", "12345");
   EXPECT_EQ(callFunction({ "fileSize", "data/sub/file.txt" }), "5");
   // An absent file gives -1, which keeps it apart from an empty one of size 0.
   EXPECT_EQ(callFunction({ "fileSize", "data/missing.txt" }), "-1");

   EXPECT_EQ(callFunction({ "pathCopy", "data/sub/file.txt", "data/copy.txt" }), "1");
   EXPECT_EQ(readFile("data/copy.txt"), "12345");
   // No overwrite unless asked for.
   writeFile("data/sub/file.txt", "changed");
   // The third argument, which forbids overwriting, is on when left out. Passing "0" turns it off,
   // and the copy then replaces the file.
   EXPECT_EQ(callFunction({ "pathCopy", "data/sub/file.txt", "data/copy.txt" }), "0");
   EXPECT_EQ(callFunction({ "pathCopy", "data/sub/file.txt", "data/copy.txt", "0" }), "1");
   EXPECT_EQ(readFile("data/copy.txt"), "changed");

   EXPECT_EQ(callFunction({ "fileDelete", "data/copy.txt" }), "1");
   EXPECT_FALSE(exists("data/copy.txt"));
   // The file is gone after the first call, so deleting it again reports 0.
   EXPECT_EQ(callFunction({ "fileDelete", "data/copy.txt" }), "0");
}

TEST_F(BuiltinFileTest, PathFunctionsRefuseNamesOutsideTheGameDirectory)
{
   // Placed beside the game directory, where the calls below try to reach it by several spellings:
   // relative, absolute, climbing out through an inner directory, and with a drive letter.
   writeFile("../outsideVictim.txt", "keep");
   const std::string outside = path() + "/../outsideVictim.txt";
   CapturedOutput output;
   EXPECT_EQ(callFunction({ "fileDelete", "../outsideVictim.txt" }), "0");
   EXPECT_EQ(callFunction({ "fileDelete", outside }), "0");
   EXPECT_EQ(callFunction({ "fileDelete", "data/../../outsideVictim.txt" }), "0");
   EXPECT_EQ(callFunction({ "fileDelete", "c:/outsideVictim.txt" }), "0");
   EXPECT_EQ(callFunction({ "pathCopy", "../outsideVictim.txt", "data/stolen.txt" }), "0");
   EXPECT_EQ(callFunction({ "createPath", "../escapedDir/x" }), "0");
   EXPECT_EQ(callFunction({ "fileSize", "/etc/passwd" }), "-1");
   EXPECT_EQ(callFunction({ "getDirectoryList", "/" }), "");
   EXPECT_EQ(callFunction({ "isWriteableFileName", "../outsideVictim.txt" }), "0");
   // The results alone do not prove that nothing happened, so the file's content and the absence
   // of the copy and the directory are checked as well.
   EXPECT_EQ(readFile("../outsideVictim.txt"), "keep");
   EXPECT_FALSE(exists("data/stolen.txt"));
   EXPECT_FALSE(exists("../escapedDir"));
   // Each refusal is its result alone.
   EXPECT_EQ(output.all(), "");
   // Lies outside the game directory, so the test removes it itself.
   std::remove("../outsideVictim.txt");
}

// A link inside the game directory that leads out of it is not followed by any file function.
TEST_F(BuiltinFileTest, LinksOutOfTheGameDirectoryAreNotFollowed)
{
   ScratchDirectory outside;
   ASSERT_TRUE(outside.create("kavrelOutside"));
   writeFile(outside.path("secret.txt"), "secret");
   writeFile(outside.path("secret.cs"), "$stolen = 1;");
   writeFile(outside.path("sub/deeper.txt"), "d");
   // Two kinds of link: one to a directory, which turns up in the middle of a path, and one to a
   // file, which is the whole name.
   ASSERT_EQ(symlink(outside.path().c_str(), "out"), 0);
   ASSERT_EQ(symlink(outside.path("secret.txt").c_str(), "alias.txt"), 0);
   writeFile("data/mine.txt", "mine");

   CapturedOutput output;
   EXPECT_EQ(callFunction({ "exec", "out/secret.cs" }), "0");
   // The script would set this variable, so an empty value shows that it did not run.
   EXPECT_EQ(Con::getVariable("$stolen")[0], 0);
   EXPECT_EQ(callFunction({ "pathCopy", "out/secret.txt", "data/stolen.txt" }), "0");
   EXPECT_EQ(callFunction({ "pathCopy", "alias.txt", "data/stolen.txt" }), "0");
   // Here the source is an ordinary file and the destination leads through the link; both ends of
   // a copy are checked.
   EXPECT_EQ(callFunction({ "pathCopy", "data/mine.txt", "out/planted.txt" }), "0");
   EXPECT_EQ(callFunction({ "createPath", "out/madeDir/x" }), "0");
   EXPECT_EQ(callFunction({ "fileSize", "out/secret.txt" }), "-1");
   EXPECT_EQ(callFunction({ "getDirectoryList", "out" }), "");
   // The listing of the game directory itself, with a depth of -1, names "data" but not the link
   // beside it.
   EXPECT_EQ(callFunction({ "getDirectoryList", "", "-1" }), "data");
   Con::setVariable("$exported", "1");
   callFunction({ "export", "$exported", "out/vars.cs" });
   // Naming the link as a mod path gives the file functions no way in either, as the two isFile
   // calls after it show.
   EXPECT_EQ(callFunction({ "setModPaths", "out" }), "");
   EXPECT_EQ(callFunction({ "isFile", "out/secret.txt" }), "0");
   EXPECT_EQ(callFunction({ "isFile", "alias.txt" }), "0");

   FileObject* file = new FileObject;
   ASSERT_TRUE(file->registerObject());
   EXPECT_FALSE(file->openForRead("out/secret.txt"));
   EXPECT_FALSE(file->openForRead("alias.txt"));
   EXPECT_FALSE(file->openForWrite("out/written.txt", false));
   EXPECT_FALSE(file->openForWrite("out/secret.txt", true));
   // An ordinary file still opens through the same object, so the refusals above come from the
   // links and not from the object.
   EXPECT_TRUE(file->openForRead("data/mine.txt"));
   file->deleteObject();

   EXPECT_FALSE(exists("data/stolen.txt"));
   // Looks from the other side of the link for each name the calls tried to create there.
   for (const char* name : { "planted.txt", "madeDir", "vars.cs", "written.txt" })
      EXPECT_FALSE(exists(outside.path(name))) << name;
   EXPECT_EQ(readFile(outside.path("secret.txt")), "secret");
}

// The scans take their excluded names from the preference a script sets.
TEST_F(BuiltinFileTest, ExcludedDirectoriesFollowThePreference)
{
   writeFile("data/.svn/a.txt", "a");
   writeFile("data/skipMe/b.txt", "b");
   writeFile("data/keep/c.txt", "c");
   EXPECT_EQ(std::string(Con::getVariable("$Pref::ResourceManager::excludedDirectories")), ".svn;CVS");
   EXPECT_EQ(callFunction({ "getDirectoryList", "data" }), "keep skipMe");

   // Replaces the list rather than adding to it: "skipMe" is now hidden, and ".svn" shows up in
   // the counts and in the listing.
   Con::setVariable("$Pref::ResourceManager::excludedDirectories", "skipMe;other");
   // Sets the mod paths after the preference has changed, so that the counts below are taken with
   // the new names.
   callFunction({ "setModPaths", "data" });
   EXPECT_EQ(callFunction({ "getFileCount", "data/skipMe/*" }), "0");
   EXPECT_EQ(callFunction({ "getFileCount", "data/.svn/*" }), "1");
   EXPECT_EQ(callFunction({ "getFileCount", "data/keep/*" }), "1");
   EXPECT_EQ(callFunction({ "getDirectoryList", "data" }), ".svn keep");
   // The variable is global, so the value checked at the start is put back for the tests that
   // follow.
   Con::setVariable("$Pref::ResourceManager::excludedDirectories", ".svn;CVS");
}

TEST_F(BuiltinFileTest, DirectoryListAndWritableNames)
{
   std::system("mkdir -p a/b/c d");
   EXPECT_EQ(callFunction({ "getDirectoryList", "a/b/c" }), "");
   EXPECT_EQ(callFunction({ "getDirectoryList", "a" }), "b");
   // A depth of 1 goes one level further than the default. The names are relative to the directory
   // asked for: "b/c", not "a/b/c".
   EXPECT_EQ(callFunction({ "getDirectoryList", "a", "1" }), "b b/c");
   EXPECT_EQ(callFunction({ "getDirectoryList", "a/" }), "b");

   // A file that does not exist yet counts as writable when its directory can take it.
   EXPECT_EQ(callFunction({ "isWriteableFileName", "d/new.txt" }), "1");
   writeFile("d/ro.txt", "x");
   chmod("d/ro.txt", 0444);
   // Root may write whatever the permission bits say, so the check of the read-only file is left
   // out for it.
   if (geteuid() != 0)
   {
      EXPECT_EQ(callFunction({ "isWriteableFileName", "d/ro.txt" }), "0");
   }
   EXPECT_EQ(callFunction({ "isWriteableFileName", "/tmp/x.txt" }), "0");
}

// The names no picture, demo, journal or height file is written over: scripts, missions, compiled
// scripts and preferences, however the path reaches them.
TEST_F(BuiltinFileTest, ScriptNamesAreKnownWhateverPathReachesThem)
{
   // The path is resolved before its last name is judged: "main.cs/." is still the script, while
   // "a.cs/../shot.png" is the picture. The last extension decides, in either case of letters, so
   // "main.cs.png" is no script and "valley.MIS" is one. A bare "cs" has no dot and so no
   // extension.
   const std::pair<const char*, const char*> cases[] = {
      { "main.cs", "1" },
      { "./main.cs", "1" },
      { "a/../main.cs", "1" },
      { "main.cs/.", "1" },
      { "a/b/../../main.cs/", "1" },
      { "ui/startScreen.gui", "1" },
      { "missions/valley.MIS", "1" },
      { "prefs.bas", "1" },
      { "main.cs.dso", "1" },
      { "ui/chat.gui.edso", "1" },
      { "shot.png", "0" },
      { "main.cs.png", "0" },
      { "main.cs/..", "0" },
      { "a.cs/../shot.png", "0" },
      { "cs", "0" },
      { "", "0" },
   };
   for (const auto& [name, script] : cases)
      EXPECT_EQ(callFunction({ "isScriptFileName", name }), script) << name;
}

TEST_F(BuiltinFileTest, FindFilesAndCrc)
{
   writeFile("game/a.cs", "a");
   writeFile("game/b.cs", "b");
   writeFile("game/c.txt", "c");
   // Set after the files are written, so that the search below knows them.
   gResourceManager->setModPaths("game");

   EXPECT_EQ(callFunction({ "getFileCount", "game/*.cs" }), "2");
   // Several patterns go in one argument, separated by spaces: two scripts and one text file make
   // 3.
   EXPECT_EQ(callFunction({ "getFileCountMultiExpr", "game/*.cs game/*.txt" }), "3");
   std::vector<std::string> found;
   // The first call starts the search and the next ones go on from where it stands, until an empty
   // name ends it. The pattern is the same in both.
   for (std::string name = callFunction({ "findFirstFile", "game/*.cs" }); !name.empty();
        name = callFunction({ "findNextFile", "game/*.cs" }))
      found.push_back(name);
   // Sorted, so that the test does not depend on the order in which the files are found.
   std::sort(found.begin(), found.end());
   EXPECT_EQ(found, (std::vector<std::string>{ "game/a.cs", "game/b.cs" }));
   EXPECT_EQ(callFunction({ "findFirstFile", "game/*.none" }), "");

   EXPECT_EQ(callFunction({ "isFile", "game/a.cs" }), "1");
   EXPECT_EQ(callFunction({ "isFile", "game/zz.cs" }), "0");
   // CRC-32 of "a" is 0xe8b7be43; without the final inversion 0x174841bc.
   EXPECT_EQ(callFunction({ "getFileCRC", "game/a.cs" }), std::to_string(S32(0x174841bc)));
   // An absent file gives -1.
   EXPECT_EQ(callFunction({ "getFileCRC", "game/zz.cs" }), "-1");
}

TEST_F(BuiltinFileTest, ExportWritesOnlyInsideTheGameDirectory)
{
   Con::setVariable("$builtinExport::value", "42");
   std::system("mkdir -p prefs");
   callFunction({ "export", "$builtinExport::*", "prefs/out.cs" });
   // Searches for the assignment inside the file instead of comparing the whole, so other lines
   // around it do not matter.
   EXPECT_NE(readFile("prefs/out.cs").find("$builtinExport::value = \"42\";"), std::string::npos);

   CapturedOutput output;
   callFunction({ "export", "$builtinExport::*", "../exported.cs" });
   EXPECT_FALSE(exists("../exported.cs"));
   EXPECT_EQ(output.all(), "");
   // Removes the variables again, as they would outlive the test.
   callFunction({ "deleteVariables", "$builtinExport::*" });
}

// Web pages go to the browser as one argument; only http and https addresses are opened.
TEST_F(BuiltinFileTest, GotoWebPageHandsOnlyWebAddressesToTheBrowser)
{
   // A small script that takes the place of the browser opener. It logs each argument in brackets
   // on a line of its own, so an address split into several arguments would show up as several
   // lines.
   writeFile("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> " + path() + "/browser.log; done\n");
   // Without the execute bit the search through PATH would not run it.
   chmod("bin/xdg-open", 0755);
   const char* previous = getenv("PATH");
   // Copied, because the pointer from getenv may not stay valid once setenv changes the variable.
   const std::string savedPath = previous ? previous : "";
   setenv("PATH", (path() + "/bin:" + savedPath).c_str(), 1);

   CapturedOutput output;
   // Holds characters with a meaning in a shell (";", "$(...)" and "&"), which must arrive
   // unchanged.
   callFunction({ "gotoWebPage", "https://example.com/a;rm$(x)&b" });
   callFunction({ "gotoWebPage", "file:///etc/passwd" });
   // Has no scheme, and is opened with the http one put in front.
   callFunction({ "gotoWebPage", "example.org" });
   setenv("PATH", savedPath.c_str(), 1);

   // The openers run on their own, in any order; wait for both lines (up to a minute: a loaded
   // machine starts processes slowly).
   const std::vector<std::string> expected = { "[http://example.org]", "[https://example.com/a;rm$(x)&b]" };
   std::vector<std::string> lines;
   // 6000 rounds of 10 ms make the minute. The loop ends as soon as both lines are there.
   for (int i = 0; i < 6000 && lines.size() < expected.size(); i++)
   {
      usleep(10000);
      // The log is read from its start each time, so lines of the round before have to go first.
      lines.clear();
      std::istringstream log(readFile("browser.log"));
      for (std::string line; std::getline(log, line);)
         lines.push_back(line);
   }
   std::sort(lines.begin(), lines.end());
   // Two lines and not three: the file address is not among them.
   EXPECT_EQ(lines, expected);
   EXPECT_TRUE(output.lines().empty()) << output.all(); // another scheme is refused silently
}

//------------------------------------------------------------------------------
// exec and compile, through a stand-in for the code blocks

namespace
{
   /// Writes compiled files holding the version word and the source, and records what runs.
   class RecordingScriptFiles : public ConsoleScriptEngine
   {
   public:
      // The calls in the order they came. The tests compare the whole list, so an extra or
      // repeated compile shows up too.
      std::vector<std::string> log;

      // Writes the version word and then the source text as it stands, with no length before it.
      // That lets execCompiled show which text a compiled file was made from.
      bool compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script) override
      {
         log.push_back(std::string("compile ") + codeFileName);
         FileStream stream;
         // A file that cannot be opened for writing is reported as a failed compile.
         if (!gResourceManager->openFileForWrite(stream, codeFileName))
            return false;
         stream.write(CompiledVersion);
         stream.write(Str::length(script), script);
         return true;
      }
      /// A compiled file whose text starts with "damaged" cannot be read.
      bool execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls, const char** damage) override
      {
         char text[256] = {};
         // Takes at most 255 bytes of the zeroed 256, so the text keeps its terminator. Longer
         // scripts would be cut in the log.
         stream.read(getMin(U32(255), stream.getStreamSize() - stream.getPosition()), text);
         if (!std::strncmp(text, "damaged", 7))
         {
            log.push_back(std::string("damaged ") + fileName);
            // The reason is written only when the caller asks for one; the pointer may be null.
            if (damage)
               *damage = "cut short";
            return false;
         }
         log.push_back(std::string("load ") + fileName + " " + text + (noCalls ? " nocalls" : ""));
         return true;
      }
      // Runs source with no compiled file in between. The log entry leaves noCalls out, unlike
      // that of execCompiled.
      bool compileExec(StringTableEntry fileName, const char* script, bool noCalls) override
      {
         log.push_back(std::string("run ") + fileName + " " + script);
         return true;
      }
   };

   class BuiltinExecTest : public GameDirectoryTest
   {
   protected:
      void SetUp() override
      {
         GameDirectoryTest::SetUp();
         // The base SetUp comes first. The engine in use is remembered before it is replaced, so
         // TearDown can put it back.
         mPreviousEngine = Con::getScriptEngine();
         Con::setScriptEngine(&mFiles);
      }
      void TearDown() override
      {
         // Put back before the fixture goes away, because the console would otherwise hold a
         // pointer to a destroyed mFiles.
         Con::setScriptEngine(mPreviousEngine);
         // Some tests set this preference, and it is global, so it is emptied here even when such
         // a test ended early.
         Con::setVariable("$Scripts::ignoreDSOs", "");
         GameDirectoryTest::TearDown();
      }

      /// Moves a file's modification time by seconds.
      static void shiftTime(const std::string& path, long seconds)
      {
         struct stat st;
         ASSERT_EQ(stat(path.c_str(), &st), 0);
         // utime sets both times at once, so the access time is moved by the same amount.
         struct utimbuf times = { st.st_atime + seconds, st.st_mtime + seconds };
         ASSERT_EQ(utime(path.c_str(), &times), 0);
      }

      // A member of the fixture, so each test starts with an empty log.
      RecordingScriptFiles mFiles;
      ConsoleScriptEngine* mPreviousEngine = nullptr;
   };
}

TEST_F(BuiltinExecTest, CompiledFilesAreUsedUntilTheSourceIsNewer)
{
   writeFile("game/main.cs", "v1");
   CapturedOutput output;
   EXPECT_EQ(callFunction({ "exec", "game/main.cs" }), "1");
   // There is no compiled file yet, so the script is compiled first and then loaded from the file
   // just written, not run from its source.
   ASSERT_EQ(mFiles.log, (std::vector<std::string>{ "compile game/main.cs.dso", "load game/main.cs v1" }));
   EXPECT_TRUE(output.contains("Compiling game/main.cs..."));
   EXPECT_TRUE(output.contains("Loading compiled script game/main.cs."));

   // The compiled file is newer: no compiling.
   mFiles.log.clear();
   // Moved ten seconds back so the source is clearly the older one, even where two files written
   // in quick succession get the same time.
   shiftTime("game/main.cs", -10);
   // The second argument asks for no calls, and it reaches the engine as "nocalls" in the log.
   EXPECT_EQ(callFunction({ "exec", "game/main.cs", "1" }), "1");
   EXPECT_EQ(mFiles.log, (std::vector<std::string>{ "load game/main.cs v1 nocalls" }));

   // The source is touched: it compiles again.
   mFiles.log.clear();
   writeFile("game/main.cs", "v2");
   // Twenty seconds ahead, which makes the source newer than the compiled file whatever the
   // clock's resolution.
   shiftTime("game/main.cs", 20);
   EXPECT_EQ(callFunction({ "exec", "game/main.cs" }), "1");
   EXPECT_EQ(mFiles.log, (std::vector<std::string>{ "compile game/main.cs.dso", "load game/main.cs v2" }));
}

// A compiled file that cannot be read is an old one while its source is there: compiled again.
// Without a source it is refused.
TEST_F(BuiltinExecTest, DamagedCompiledFilesAreCompiledAgainFromTheirSource)
{
   writeFile("game/cut.cs", "fresh");
   {
      // The inner block closes the stream before exec opens the file.
      FileStream stream;
      ASSERT_TRUE(stream.open("game/cut.cs.dso", FileStream::Write));
      // The version is the current one, so the file passes that check and the damage is found only
      // when its content is read.
      stream.write(ConsoleScriptEngine::CompiledVersion);
      stream.write(7, "damaged");
   }
   // The source is made the older one, so the compiled file is tried first.
   shiftTime("game/cut.cs", -10);
   CapturedOutput output;
   EXPECT_EQ(callFunction({ "exec", "game/cut.cs" }), "1");
   EXPECT_EQ(output.all().find("damaged DSO"), std::string::npos) << output.all(); // compiled again, silently
   // The whole path: the compiled file is tried and fails, the source is compiled over it, and the
   // new file is loaded.
   EXPECT_EQ(mFiles.log,
             (std::vector<std::string>{ "damaged game/cut.cs", "compile game/cut.cs.dso", "load game/cut.cs fresh" }));

   // Only a compiled file, damaged: nothing runs.
   {
      FileStream stream;
      ASSERT_TRUE(stream.open("game/alone.cs.dso", FileStream::Write));
      stream.write(ConsoleScriptEngine::CompiledVersion);
      stream.write(7, "damaged");
   }
   mFiles.log.clear();
   output.clear();
   // With no source to compile from, the failed load is the end of it: one attempt in the log and
   // 0 as the result.
   EXPECT_EQ(callFunction({ "exec", "game/alone.cs" }), "0");
   EXPECT_EQ(mFiles.log, (std::vector<std::string>{ "damaged game/alone.cs" }));
   EXPECT_EQ(output.all().find("Found a damaged DSO"), std::string::npos) << output.all();
}

// Sizes that wrapped the text buffer: sparse files, so they take no room on the disk.
TEST_F(BuiltinExecTest, ScriptsTooLargeToLoadAreRefused)
{
   // Makes a file of the given size by extending an empty one, with no data written. The
   // assertions end just this helper on a failure, not the test that calls it.
   auto makeSparse = [](const char* name, U64 size) {
      const int fd = ::open(name, O_CREAT | O_TRUNC | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
      ::close(fd);
   };
   // The largest 32-bit size: one more byte for a terminator would wrap it to 0. The next file has
   // 4294967297 bytes, whose low 32 bits are just 1. The last is a single byte over the load
   // limit.
   makeSparse("wraps.cs", 0xFFFFFFFFull);
   makeSparse("past4g.cs", 0x100000001ull);
   makeSparse("over.cs", U64(ResourceManager::smMaxLoadSize) + 1);
   writeFile("small.cs", "$small = 1;");

   CapturedOutput output;
   for (const char* name : { "wraps.cs", "past4g.cs", "over.cs" })
      EXPECT_EQ(callFunction({ "exec", name }), "0") << name;
   // Refused, without a message of the reading's own.
   EXPECT_EQ(output.all().find("too large to load"), std::string::npos) << output.all();
   EXPECT_TRUE(output.contains("FileStream: past4g.cs is too large to open (4294967297 bytes)")) << output.all();
   // The engine was not reached for any of the three.
   EXPECT_TRUE(mFiles.log.empty());

   FileObject* file = new FileObject;
   ASSERT_TRUE(file->registerObject());
   EXPECT_FALSE(file->openForRead("over.cs"));

   // The preference moves the limit.
   Con::setVariable("$Pref::ResourceManager::maxLoadSize", "4");
   EXPECT_FALSE(file->openForRead("small.cs"));
   EXPECT_EQ(callFunction({ "exec", "small.cs" }), "0");
   Con::setVariable("$Pref::ResourceManager::maxLoadSize", "1000");
   EXPECT_TRUE(file->openForRead("small.cs"));

   // Asked for, a file past the limit is read a window (64 KiB) at a time: its lines come whole, a
   // line longer than the window cut to it, and the lines after it follow.
   Con::setVariable("$Pref::ResourceManager::maxLoadSize", "4");
   // Holds line ends of both kinds, a line of 70000 characters, an empty line and a last line
   // without an end.
   writeFile("lines.cs", "first\r\n" + std::string(70000, 'x') + "\r\nsecond\n\nlast");
   ASSERT_TRUE(file->openForReadLarge("lines.cs"));
   EXPECT_STREQ(file->readLine(), "first");
   // The first 65536 characters come back and the other 4464 are dropped, so the next read starts
   // at "second" and not in the rest of this line.
   EXPECT_EQ(std::string(file->readLine()), std::string(65536, 'x'));
   EXPECT_STREQ(file->readLine(), "second");
   EXPECT_STREQ(file->readLine(), "");
   // An empty line and the end of the file both read as empty text; isEOF is what tells them
   // apart.
   EXPECT_FALSE(file->isEOF());
   EXPECT_STREQ(file->readLine(), "last");
   EXPECT_TRUE(file->isEOF());
   // A zeroed block longer than the window that ends at a line start (a torn file): the line after
   // it is read whole.
   writeFile("torn.cs", "first\r\n" + std::string(100000, '\0') + "after\r\nend");
   ASSERT_TRUE(file->openForReadLarge("torn.cs"));
   // The run of 100000 zero bytes gives no line of its own, and no part of "after" is lost with
   // it.
   EXPECT_STREQ(file->readLine(), "first");
   EXPECT_STREQ(file->readLine(), "after");
   EXPECT_STREQ(file->readLine(), "end");
   EXPECT_TRUE(file->isEOF());
   // Back to the default limit, as the preference is global and 4 bytes would refuse nearly all
   // scripts of later tests.
   Con::setVariable("$Pref::ResourceManager::maxLoadSize", std::to_string(ResourceManager::DefaultMaxLoadSize).c_str());
   file->deleteObject();
}

TEST_F(BuiltinExecTest, MissionsAndIgnoredCompiledFilesRunFromSource)
{
   writeFile("game/level.mis", "mission");
   writeFile("game/tool.ed.cs", "editor");
   CapturedOutput output;
   EXPECT_EQ(callFunction({ "exec", "game/level.mis" }), "1");
   // A mission leaves no compiled file behind, whatever the preference says.
   EXPECT_FALSE(exists("game/level.mis.dso"));
   EXPECT_TRUE(output.contains("Executing game/level.mis."));

   // With the preference on, a script that could be compiled runs from its source. Turned off
   // again, the same script is compiled, and for a name in ".ed.cs" the file ends in ".edso".
   Con::setVariable("$Scripts::ignoreDSOs", "1");
   EXPECT_EQ(callFunction({ "exec", "game/tool.ed.cs" }), "1");
   Con::setVariable("$Scripts::ignoreDSOs", "0");
   EXPECT_EQ(callFunction({ "exec", "game/tool.ed.cs" }), "1");
   EXPECT_EQ(mFiles.log, (std::vector<std::string>{ "run game/level.mis mission", "run game/tool.ed.cs editor",
                                                     "compile game/tool.ed.cs.edso",
                                                     "load game/tool.ed.cs editor" }));
}

TEST_F(BuiltinExecTest, OldCompiledFilesAreIgnoredAndErrorsReported)
{
   writeFile("game/old.cs", "fresh");
   {
      FileStream stream;
      ASSERT_TRUE(stream.open("game/old.cs.dso", FileStream::Write));
      // Just a version word, one below the current 36. The version is checked before the content,
      // so nothing needs to follow it.
      stream.write(U32(35));
   }
   // By its time the compiled file would be the one to use; its version alone rules it out.
   shiftTime("game/old.cs", -10);
   CapturedOutput output;
   EXPECT_EQ(callFunction({ "exec", "game/old.cs" }), "1");
   EXPECT_TRUE(output.contains("exec: Found an old DSO (game/old.cs.dso, ver 35 < 36), ignoring."));
   // The old file is written over by the new compile, with no attempt to load it first.
   EXPECT_EQ(mFiles.log, (std::vector<std::string>{ "compile game/old.cs.dso", "load game/old.cs fresh" }));

   // Four ways to fail, each with a message of its own: a name without an extension, a file that
   // is not there, an empty script, and compile without a source.
   EXPECT_EQ(callFunction({ "exec", "game/noextension" }), "0");
   EXPECT_TRUE(output.contains("exec: invalid script file name game/noextension."));
   EXPECT_EQ(callFunction({ "exec", "game/missing.cs" }), "0");
   EXPECT_TRUE(output.contains("Missing file: game/missing.cs!"));
   writeFile("game/empty.cs", "");
   EXPECT_EQ(callFunction({ "exec", "game/empty.cs" }), "0");
   EXPECT_TRUE(output.contains("exec: invalid script file game/empty.cs."));
   EXPECT_EQ(callFunction({ "compile", "game/missing.cs" }), "0");
   EXPECT_TRUE(output.contains("compile: invalid script file game/missing.cs."));
}

// A script holding a NUL byte is compiled as the text it is: the part before the byte.
TEST_F(BuiltinExecTest, ScriptsWithANulByteRunAsText)
{
   // The length is given because a string made from the literal alone would stop at the NUL: 6 + 1
   // + 5 = 12 bytes. The mission has 7 + 1 + 4 = 12 as well.
   writeFile("game/torn.cs", std::string("before\0after", 12));
   writeFile("game/level.mis", std::string("mission\0rest", 12));
   CapturedOutput output;
   EXPECT_EQ(callFunction({ "compile", "game/torn.cs" }), "1");
   EXPECT_EQ(callFunction({ "exec", "game/level.mis" }), "1");
   // The mission's entry shows the text that was run: "mission", without the part after the byte.
   EXPECT_EQ(mFiles.log, (std::vector<std::string>{ "compile game/torn.cs.dso", "run game/level.mis mission" }));
   EXPECT_EQ(output.all(), "Compiling game/torn.cs...\nExecuting game/level.mis.");
}

TEST_F(BuiltinExecTest, CompileWritesTheCompiledFile)
{
   writeFile("game/ui.ed.gui", "gui");
   EXPECT_EQ(callFunction({ "compile", "game/ui.ed.gui" }), "1");
   // compile writes the file and stops there; nothing is loaded or run.
   EXPECT_EQ(mFiles.log, (std::vector<std::string>{ "compile game/ui.ed.gui.edso" }));
   EXPECT_TRUE(exists("game/ui.ed.gui.edso"));
}

//------------------------------------------------------------------------------
// The script functions and methods as registered: argument limits (the name counts as one, 0 is no
// bound) and usage texts, character for character.

namespace
{
   struct Registration
   {
      const char* className; ///< null: a global function
      const char* name;
      // For a method the object counts as well as the name, so a method without parameters has 2
      // here and a global function without parameters has 1.
      S32 minArgs;
      S32 maxArgs;
      // Compared character by character, so odd spacing and spelling in the table are part of what
      // is expected. Long texts are written as several literals, which the compiler joins.
      const char* usage;
   };

   // Works in one direction: each row must be registered as listed, but a function that is
   // registered and has no row here goes unnoticed. A new function needs its row added by hand.
   const Registration Registrations[] = {
      { nullptr, "getClipboard", 1, 1, "Get text from the clipboard." },
      { nullptr, "setClipboard", 2, 2, "(string text)Set the system clipboard." },
      { "SimObject", "save", 3, 4, "obj.save(fileName, <selectedOnly>)" },
      { "SimObject", "setName", 3, 3, "obj.setName(newName)" },
      { "SimObject", "getName", 2, 2, "obj.getName()" },
      { "SimObject", "getClassName", 2, 2, "obj.getClassName()" },
      { "SimObject", "getFieldValue", 3, 3, "obj.getFieldValue(fieldName);" },
      { "SimObject", "setFieldValue", 4, 4, "obj.setFieldValue(fieldName,value);" },
      { "SimObject", "setInternalName", 3, 3, "string InternalName" },
      { "SimObject", "getInternalName", 2, 2, "getInternalName returns the objects internal name" },
      { "SimObject", "dumpClassHierarchy", 2, 2, "obj.dumpClassHierarchy()" },
      { "SimObject", "isMemberOfClass", 3, 3,
        " isMemberOfClass(string classname) -- returns true if this object is a member of the specified class" },
      { "SimObject", "getId", 2, 2, "obj.getId()" },
      { "SimObject", "getGroup", 2, 2, "obj.getGroup()" },
      { "SimObject", "delete", 2, 2, "obj.delete()" },
      { "SimObject", "schedule", 4, 0, "object.schedule(time, command, <arg1...argN>);" },
      { "SimObject", "getDynamicFieldCount", 2, 2, "obj.getDynamicFieldCount()" },
      { "SimObject", "getDynamicField", 3, 3, "obj.getDynamicField(index)" },
      { "SimObject", "dump", 2, 2, "obj.dump()" },
      { "SimObject", "getType", 2, 2, "obj.getType()" },
      { "SimObject", "isMethod", 3, 3, "obj.isMethod(string method name)" },
      { "SimObject", "isChildOfGroup", 3, 3,
        " returns true, if we are in the specified simgroup - or a subgroup thereof" },
      { "SimSet", "listObjects", 2, 2, "set.listObjects();" },
      { "SimSet", "add", 3, 0, "set.add(obj1,...)" },
      { "SimSet", "remove", 3, 0, "set.remove(obj1,...)" },
      { "SimSet", "clear", 2, 2, "set.clear()" },
      { "SimSet", "reorderChild", 4, 4,
        " (child1, child2) uses simset reorder to push child 1 before child 2 - both must already be child controls of "
        "this control" },
      { "SimSet", "getCount", 2, 2, "set.getCount()" },
      { "SimSet", "getObject", 3, 3, "set.getObject(objIndex)" },
      { "SimSet", "isMember", 3, 3, "set.isMember(object)" },
      { "SimSet", "bringToFront", 3, 3, "set.bringToFront(object)" },
      { "SimSet", "pushToBack", 3, 3, "set.pushToBack(object)" },
      { "SimSet", "reorder", 4, 4, "set.reorder(obj1, obj2)" },
      { "SimGroup", "findObjectByInternalName", 3, 4, "string InternalName" },
      { nullptr, "nameToID", 2, 2, "nameToID(object)" },
      { nullptr, "isObject", 2, 2, "isObject(object)" },
      { nullptr, "cancel", 2, 2, "cancel(eventId)" },
      { nullptr, "isEventPending", 2, 2, "isEventPending(%scheduleId);" },
      { nullptr, "getEventTimeLeft", 2, 2,
        "getEventTimeLeft(scheduleId) Get the time left in ms until this event will trigger." },
      { nullptr, "getScheduleDuration", 2, 2, "getScheduleDuration(%scheduleId);" },
      { nullptr, "getTimeSinceStart", 2, 2, "getTimeSinceStart(%scheduleId);" },
      { nullptr, "expandFilename", 2, 2, "(string filename)" },
      { nullptr, "strcmp", 3, 3, "(string one, string two)Case sensitive string compare." },
      { nullptr, "stricmp", 3, 3, "(string one, string two)Case insensitive string compare." },
      { nullptr, "strlen", 2, 2, "(string str)Calculate the length of a string in characters." },
      { nullptr, "strstr", 3, 3,
        "(string one, string two) Returns the start of the sub string two in one or -1 if not found." },
      { nullptr, "strpos", 3, 4,
        "(string hay, string needle, int offset=0) Find needle in hay, starting offset bytes in." },
      { nullptr, "ltrim", 2, 2, "(string value)" },
      { nullptr, "rtrim", 2, 2, "(string value)" },
      { nullptr, "trim", 2, 2, "(string)" },
      { nullptr, "stripChars", 3, 3, "(string value, string chars) Remove all the characters in chars from value." },
      { nullptr, "stripColorCodes", 2, 2, "(stringtoStrip) - remove KavrelML color codes from the string." },
      { nullptr, "strlwr", 2, 2, "(string) Convert string to lower case." },
      { nullptr, "strupr", 2, 2, "(string) Convert string to upper case." },
      { nullptr, "strchr", 3, 3, "(string,char)" },
      { nullptr, "strreplace", 4, 4, "(string source, string from, string to)" },
      { nullptr, "getSubStr", 4, 4,
        "getSubStr(string str, int start, int numChars) Returns the substring of str, starting at start, and "
        "continuing to either the end of the string, or numChars characters, whichever comes first." },
      { nullptr, "stripTrailingSpaces", 2, 2, "stripTrailingSpaces( string )" },
      { nullptr, "firstWord", 2, 2, "firstWord(text)" },
      { nullptr, "restWords", 2, 2, "restWords(text)" },
      { nullptr, "NextToken", 4, 4, "nextToken(str,token,delim)" },
      { nullptr, "detag", 2, 2, "detag(textTagString)" },
      { nullptr, "getTag", 2, 2, "getTag(textTagString)" },
      { nullptr, "echo", 2, 0, "echo(text [, ... ])" },
      { nullptr, "warn", 2, 0, "warn(text [, ... ])" },
      { nullptr, "error", 2, 0, "error(text [, ... ])" },
      { nullptr, "expandEscape", 2, 2, "expandEscape(text)" },
      { nullptr, "collapseEscape", 2, 2, "collapseEscape(text)" },
      { nullptr, "setLogMode", 2, 2, "setLogMode(mode);" },
      { nullptr, "setEchoFileLoads", 2, 2, "setEchoFileLoads(bool);" },
      { nullptr, "quitWithErrorMessage", 2, 2,
        "quitWithErrorMessage(msg) - Quit, showing the provided error message. This is equivalent to an AssertISV." },
      { nullptr, "gotoWebPage", 2, 2, "( address ) - Open a URL in the user's favorite web browser." },
      { nullptr, "restartInstance", 1, 1, "restartInstance()" },
      { nullptr, "call", 2, 0, "call(funcName [,args ...])" },
      { nullptr, "compile", 2, 2, "compile(fileName)" },
      { nullptr, "exec", 2, 4, "exec(fileName [, nocalls [,journalScript]])" },
      { nullptr, "eval", 2, 2, "eval(consoleString)" },
      { nullptr, "getVariable", 2, 2, "(string varName)" },
      { nullptr, "isFunction", 2, 2, "(string funcName)" },
      { nullptr, "export", 2, 4, "export(searchString [, fileName [,append]])" },
      { nullptr, "deleteVariables", 2, 2, "deleteVariables(wildCard)" },
      { nullptr, "trace", 2, 2, "trace(bool)" },
      { nullptr, "deactivateDirectInput", 1, 1,
        "Deactivate input. (ie, ungrab the mouse so the user can do other things." },
      { nullptr, "activateDirectInput", 1, 1,
        "Activate input. (ie, grab the mouse again so the user can play our game." },
      { nullptr, "findFirstFile", 2, 2,
        "(string pattern) Returns the first file in the directory system matching the given pattern." },
      { nullptr, "findNextFile", 2, 2,
        "(string pattern) Returns the next file matching a search begun in findFirstFile." },
      { nullptr, "getFileCount", 2, 2,
        "(string pattern)returns the number of files in the directory tree that match the given pattern" },
      { nullptr, "findFirstFileMultiExpr", 2, 2,
        "(string pattern) Returns the first file in the directory system matching the given pattern." },
      { nullptr, "findNextFileMultiExpr", 2, 2,
        "(string pattern) Returns the next file matching a search begun in findFirstFile." },
      { nullptr, "getFileCountMultiExpr", 2, 2,
        "(string pattern)returns the number of files in the directory tree that match the given pattern" },
      { nullptr, "getFileCRC", 2, 2, "getFileCRC(filename)" },
      { nullptr, "isFile", 2, 2, "isFile(fileName)" },
      { nullptr, "isWriteableFileName", 2, 2, "isWriteableFileName(fileName)" },
      { nullptr, "fileExt", 2, 2, "fileExt(fileName)" },
      { nullptr, "fileBase", 2, 2, "fileBase(fileName)" },
      { nullptr, "fileName", 2, 2, "fileName(filePathName)" },
      { nullptr, "filePath", 2, 2, "filePath(fileName)" },
      { nullptr, "pathCopy", 3, 4, "pathCopy(fromFile, toFile [, nooverwrite = true])" },
      { nullptr, "getDirectoryList", 2, 3, "getDirectoryList(%path, %depth)" },
      { nullptr, "fileSize", 2, 2, "fileSize(fileName) returns filesize or -1 if no file" },
      { nullptr, "getWorkingDirectory", 1, 1, "getWorkingDirectory()" },
      { nullptr, "getExecutableName", 1, 1, "getExecutableName()" },
      { nullptr, "createPath", 2, 2,
        "createPath(\"file name or path name\");  creates the path or path to the file name" },
      { nullptr, "fileDelete", 2, 2, "fileDelete('path')" },
      { nullptr, "deleteDataBlocks", 1, 1,
        "Delete all the datablocks we've downloaded. This is usually done in preparation of downloading a new set of "
        "datablocks,  such as occurs on a mission change, but it's also good post-mission cleanup." },
      { "ConsoleLogger", "attach", 2, 2, "() Attaches this object to the console and begins logging" },
      { "ConsoleLogger", "detach", 2, 2, "() Detaches this object from the console and stops logging" },
      { nullptr, "cls", 1, 1, "Clear the screen." },
      { nullptr, "backtrace", 1, 1, "Print the call stack." },
      { nullptr, "isPackage", 2, 2, "isPackage(packageName)" },
      { nullptr, "activatePackage", 2, 2, "activatePackage(packageName)" },
      { nullptr, "deactivatePackage", 2, 2, "deactivatePackage(packageName)" },
      { nullptr, "dumpConsoleClasses", 1, 1, "() dumps all declared console classes to the console." },
      { nullptr, "dumpConsoleFunctions", 1, 1, "() dumps all declared console functions to the console." },
      { "FileObject", "openForRead", 3, 3, "(string filename)" },
      { "FileObject", "openForWrite", 3, 3, "(string filename)" },
      { "FileObject", "openForAppend", 3, 3, "(string filename)" },
      { "FileObject", "isEOF", 2, 2, "Are we at the end of the file?" },
      { "FileObject", "readLine", 2, 2, "Read a line from the file." },
      { "FileObject", "writeLine", 3, 3, "(string text)Write a line to the file, if it was opened for writing." },
      { "FileObject", "close", 2, 2, "Close the file." },
      { "FileObject", "writeObject", 3, 4, "FileObject.writeObject(SimObject, object prepend)" },
      { nullptr, "getWord", 3, 3, "(string text, int index)" },
      { nullptr, "getWords", 3, 4, "(string text, int index, int endIndex=INF)" },
      { nullptr, "setWord", 4, 4, "newText = setWord(text, index, replace)" },
      { nullptr, "removeWord", 3, 3, "newText = removeWord(text, index)" },
      { nullptr, "getWordCount", 2, 2, "getWordCount(text)" },
      { nullptr, "getField", 3, 3, "getField(text, index)" },
      { nullptr, "getFields", 3, 4, "getFields(text, index [,endIndex])" },
      { nullptr, "setField", 4, 4, "newText = setField(text, index, replace)" },
      { nullptr, "removeField", 3, 3, "newText = removeField(text, index)" },
      { nullptr, "getFieldCount", 2, 2, "getFieldCount(text)" },
      { nullptr, "getRecord", 3, 3, "getRecord(text, index)" },
      { nullptr, "getRecords", 3, 4, "getRecords(text, index [,endIndex])" },
      { nullptr, "setRecord", 4, 4, "newText = setRecord(text, index, replace)" },
      { nullptr, "removeRecord", 3, 3, "newText = removeRecord(text, index)" },
      { nullptr, "getRecordCount", 2, 2, "getRecordCount(text)" },
      { nullptr, "telnetSetParameters", 4, 5,
        "(int port, string consolePass, string listenPass)Initialize and open the telnet console.\n\n@param port       "
        " Port to listen on for console connections (0 will shut down listening).\n@param consolePass Password for "
        "read/write access to console.\n@param listenPass  Password for read access to console.@param remoteEcho  "
        "[optional] Enable echoing back to the client, off by default." },
      { nullptr, "dbgSetParameters", 3, 4,
        "(int port, string password, bool waitForClient)Open a debug server port on the specified port, requiring the "
        "specified password, and optionally waiting for the debug client to connect." },
      { nullptr, "dbgIsConnected", 1, 1,
        "()Returns true if a script debugging client is connected else return false." },
      { nullptr, "dbgDisconnect", 1, 1, "()Forcibly disconnects any attached script debugging client." },
      // Not one of the program's own texts: the large-file read the game's preferences reader needs.
      { "FileObject", "openForReadLarge", 3, 3,
        "(string filename) As openForRead; a file larger than the load limit is read a window at a time." },
   };
}

TEST(RegistrationTable, LimitsAndUsageTextsAreAsRegistered)
{
   for (const Registration& r : Registrations)
   {
      // Labels failures with the class and the function, as in "SimObject::save". A global
      // function has nothing before the colons.
      SCOPED_TRACE(std::string(r.className ? r.className : "") + "::" + r.name);
      // Class and function names go through the string table first, as the lookups take its
      // entries and not plain text.
      Namespace* ns = r.className ? Namespace::find(gStringTable->insert(r.className)) : Namespace::global();
      ASSERT_NE(ns, nullptr);
      Namespace::Entry* entry = ns->lookup(gStringTable->insert(r.name));
      // Guards the reads below. An absent function ends the whole test here, so the rows after it
      // are not checked, while a wrong limit or text lets the loop go on.
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->mMinArgs, r.minArgs);
      EXPECT_EQ(entry->mMaxArgs, r.maxArgs);
      EXPECT_STREQ(entry->mUsage, r.usage);
   }
}
