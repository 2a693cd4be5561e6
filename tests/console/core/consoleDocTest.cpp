// Self-documentation dumps and the text escapes they and the variable export rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/consoleObject.h"
#include "console/core/namespace.h"
#include "console/consoleTestSupport.h"

// The parenthesised part of the usage becomes the parameter list and the rest the doc text. The
// space after the closing parenthesis is kept, which is why the dump shows two spaces before
// "Finds". The argument limits count the function name too, so 2 means one argument.
ConsoleFunction(docFindFn, const char*, 2, 2, "(string name) Finds it.")
{
   return "";
}

// Without parentheses the whole usage is doc text and the dumped parameter list is empty.
ConsoleFunction(docNoParens, void, 1, 1, "Just words.")
{
}

// What stands before the parenthesis, here "obj.docDotted", is dropped from the dump; the name
// printed is the registered one.
ConsoleFunction(docDotted, S32, 3, 3, "obj.docDotted(a, b) Adds.")
{
   return 0;
}

class DocTestClass : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   S32 value = 0;
   DECLARE_CONOBJECT(DocTestClass);
   // The class dump test expects this exact order: the field inside its group, then the deprecated
   // one after the group has closed.
   static void declareFields()
   {
      addGroup("Doc Group", "Grouped fields.");
      addField("value", TypeS32, Offset(value, DocTestClass), "The value.");
      endGroup("Doc Group");
      addDeprecatedField("gone");
   }
};
IMPLEMENT_CONOBJECT(DocTestClass);

namespace
{
   std::vector<std::string> lines(const CapturedOutput& out)
   {
      std::vector<std::string> result;
      for (const CapturedOutput::Line& line : out.lines())
         result.push_back(line.text);
      return result;
   }

   /// Whether `expected` appears as consecutive lines.
   bool hasSequence(const std::vector<std::string>& all, const std::vector<std::string>& expected)
   {
      // Written as a sum because the sizes are unsigned: all.size() - expected.size() would wrap
      // when the output is shorter than the sequence.
      for (size_t i = 0; i + expected.size() <= all.size(); i++)
      {
         size_t j = 0;
         while (j < expected.size() && all[i + j] == expected[j])
            j++;
         if (j == expected.size())
            return true;
      }
      return false;
   }
}

TEST(ConsoleDoc, FunctionDumpSplitsUsageIntoArgumentsAndDoc)
{
   // Registered without code or usage, so the dump has only the name to go by and prints the
   // return type as "Script".
   Namespace::global()->addFunction(gStringTable->insert("docScriptFn"), nullptr, 0);
   CapturedOutput out;
   Con::executef("dumpConsoleFunctions");
   std::vector<std::string> all = lines(out);
   ASSERT_FALSE(all.empty());
   EXPECT_EQ(all.front(), "namespace Global {");
   EXPECT_TRUE(hasSequence(all, { "   /*!  Finds it. */", "   virtual string docFindFn(string name) {}" }));
   EXPECT_TRUE(hasSequence(all, { "   /*! Just words. */", "   virtual void docNoParens() {}" }));
   EXPECT_TRUE(hasSequence(all, { "   /*!  Adds. */", "   virtual int docDotted(a, b) {}" }));
   EXPECT_TRUE(hasSequence(all, { "   virtual Script docScriptFn() {}" }));
   EXPECT_TRUE(hasSequence(all, { "", "   /*! @name ConsoleDoc", "   " }));
   EXPECT_TRUE(hasSequence(all, { "};", "" }));

   // The clipboard functions and "cls" are the members of the group "Clipboard".
   size_t open = 0;
   // Cuts out the lines from the group's header to the first closing marker, so that the check
   // below proves membership in the group and not just presence somewhere in the dump.
   while (open < all.size() && all[open] != "   /*! @name Clipboard")
      open++;
   ASSERT_LT(open, all.size());
   size_t close = open;
   while (close < all.size() && all[close] != "   /// @}")
      close++;
   std::vector<std::string> members(all.begin() + open, all.begin() + close);
   // Each line is looked up as a sequence of its own, so the order of the members doesn't matter.
   for (const char* line : { "   virtual string getClipboard() {}", "   virtual bool setClipboard(string text) {}",
                             "   virtual void cls() {}" })
      EXPECT_TRUE(hasSequence(members, { line })) << line;
}

TEST(ConsoleDoc, ClassDumpListsClassesFieldsAndStubs)
{
   // These three are bare namespaces with no class behind them. DocMiddle gets no functions
   // either, so it has nothing to show, yet DocLeaf needs it as a parent: that is the case for
   // which the dump writes a stub.
   Namespace* root = Namespace::find(gStringTable->insert("DocRoot"));
   Namespace* middle = Namespace::find(gStringTable->insert("DocMiddle"));
   Namespace* leaf = Namespace::find(gStringTable->insert("DocLeaf"));
   ASSERT_TRUE(middle->linkToParent(root));
   ASSERT_TRUE(leaf->linkToParent(middle));
   root->addFunction(gStringTable->insert("rootFn"), nullptr, 0);
   leaf->addFunction(gStringTable->insert("leafFn"), nullptr, 0);

   CapturedOutput out;
   Con::executef("dumpConsoleClasses");
   std::vector<std::string> all = lines(out);

   EXPECT_TRUE(hasSequence(all, { "class  DocRoot {", "  public:", "   virtual Script rootFn() {}", "};", "" }));
   EXPECT_TRUE(hasSequence(all, {
      "/// Stub class",
      "/// ",
      "/// @note This is a stub class to ensure a proper class hierarchy. No ",
      "///       information was available for this class.",
      "class  DocMiddle : public DocRoot {",
      "  public:",
      "};",
   }));
   EXPECT_TRUE(hasSequence(all, { "class  DocLeaf : public DocMiddle {", "  public:", "   virtual Script leafFn() {}" }));
   // TypeS32 is printed as "int", and the deprecated field has the word "deprecated" in place of a
   // type. The group closes before it, as in declareFields.
   EXPECT_TRUE(hasSequence(all, {
      "class  DocTestClass {",
      "  public:",
      "",
      "   /*! @name Doc Group",
      "   ",
      "   Grouped fields.",
      "   @{ */",
      "   /*!",
      "   The value.",
      "   ",
      "    */",
      "   int value;",
      "   /// @}",
      "",
      "   /*!",
      "   @deprecated This member is deprecated, which means that its value is always undefined.",
      "    */",
      "   deprecated gone;",
      "};",
   }));

   // Ancestors come before their descendants.
   auto at = [&](const char* text) {
      // rfind with position 0 matches only at the start of a line, so DocRoot named as the parent
      // in "class  DocMiddle : public DocRoot {" doesn't count. A class that isn't found gives
      // all.size().
      for (size_t i = 0; i < all.size(); i++)
         if (all[i].rfind(text, 0) == 0)
            return i;
      return all.size();
   };
   EXPECT_LT(at("class  DocRoot"), at("class  DocMiddle"));
   EXPECT_LT(at("class  DocMiddle"), at("class  DocLeaf"));
   // Lookups still work afterwards.
   EXPECT_NE(leaf->lookup(gStringTable->insert("rootFn")), nullptr);
}

TEST(ConsoleEscapes, ExpandAndCollapseAreInverse)
{
   struct Case
   {
      std::string raw;
      std::string escaped;
   };
   // Some literals are split because a hex escape in C++ takes in all hex digits that follow:
   // "\x02c1" would be one character. Bytes 0x10 and 0x11 expand to hex, although collapsing also
   // reads \cp and \co as these bytes.
   const Case cases[] = {
      { "plain text", "plain text" },
      { "tab\there", "tab\\there" },
      { "line\nfeed\rreturn", "line\\nfeed\\rreturn" },
      { "quote\" single' back\\", "quote\\\" single\\' back\\\\" },
      { "\x02" "c1\x0b" "c7\x0e" "c9", "\\c1c1\\c7c7\\c9c9" },
      { "reset\x0f", "reset\\cr" },
      { "bytes\x08\x10\x11\x1f", "bytes\\x08\\x10\\x11\\x1F" },
      { "caf\xc3\xa9", "caf\xc3\xa9" },
   };
   for (const Case& c : cases)
   {
      char buffer[128];
      // The length returned leaves out the terminator, while expandEscapeSize counts it:
      // "tab\there" has 8 characters, expands to 9 and needs a buffer of 10.
      EXPECT_EQ(Con::expandEscape(buffer, sizeof(buffer), c.raw.c_str()), U32(c.escaped.size()));
      EXPECT_EQ(std::string(buffer), c.escaped);
      EXPECT_EQ(Con::expandEscapeSize(c.raw.c_str()), U32(c.escaped.size() + 1));

      // Collapsing works in place and shortens the text, so it needs a writable copy. The string
      // object keeps its old size, hence the comparison through c_str(), which stops at the new
      // terminator.
      std::string copy = c.escaped;
      EXPECT_TRUE(Con::collapseEscape(copy.data()));
      EXPECT_EQ(std::string(copy.c_str()), c.raw);
   }
}

TEST(ConsoleEscapes, ExpansionNeverCutsAnEscapeAndCollapseRefusesBadOnes)
{
   char small[6];
   // The full expansion is 2 + 3 + 2 = 7 characters, and that is returned however little fits. Six
   // bytes leave 5 usable, just enough for "ab\c0".
   EXPECT_EQ(Con::expandEscape(small, sizeof(small), "ab\x01zz"), 7u);
   EXPECT_STREQ(small, "ab\\c0");
   // With 4 usable bytes the escape no longer fits. Output stops there: the "zz" after it would
   // fit but isn't written either.
   EXPECT_EQ(Con::expandEscape(small, 5, "ab\x01zz"), 7u);
   EXPECT_STREQ(small, "ab");

   // In turn: a digit that isn't hex, only one hex digit, an unknown colour letter, and text that
   // ends right after \c.
   const char* bad[] = { "\\xZ1", "\\x1", "\\cq", "x\\c" };
   for (const char* text : bad)
   {
      std::string copy = text;
      EXPECT_FALSE(Con::collapseEscape(copy.data())) << text;
   }

   // An unknown letter after a backslash just loses the backslash, and a lone backslash at the end
   // is kept.
   std::string other = "\\q\\";
   EXPECT_TRUE(Con::collapseEscape(other.data()));
   EXPECT_STREQ(other.c_str(), "q\\");
   std::string hex = "\\x41\\x6a";
   EXPECT_TRUE(Con::collapseEscape(hex.data()));
   EXPECT_STREQ(hex.c_str(), "Aj");

   // Byte 1 first would mark tagged text: colour 0 at the start gets byte 2 before it.
   std::string color = "\\c0red\\cp\\co";
   // The extra byte still fits in place, since \c0 takes three characters and yields two bytes
   // here.
   EXPECT_TRUE(Con::collapseEscape(color.data()));
   EXPECT_STREQ(color.c_str(), "\x02\x01red\x10\x11");
}
